# The INDI driver on the same drivers, across a network: indiserver and the driver in the guest,
# the clients here through a forwarded loopback port. Included from this folder's CMakeLists.txt.
if(TARGET indi_brisquel_shutter AND NOT BRISQUEL_SANITIZE)
  # The driver as built: the guest carries it with its shared objects (see indi_test.py).
  brisquel_add_guest_tests(indi indi_test.py $<TARGET_FILE:indi_brisquel_shutter> 16550 ftdi)
endif()
