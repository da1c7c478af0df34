# brisquel-shutter in the hardware guest: the command itself, built from its own targets'
# sources, statically.
brisquel_sources_of(guest_shutter_sources brisquel-shutter brisquel_shutter_command brisquel_exposure)
brisquel_guest_program(guest_shutter ${guest_shutter_sources})
# Static: the accounts from the local files, not through the name service (see open_error.cpp).
target_compile_definitions(guest_shutter PRIVATE BRISQUEL_VERSION="${PROJECT_VERSION}" BRISQUEL_STATIC_ACCOUNTS)

if(NOT BRISQUEL_SANITIZE)
  brisquel_add_guest_tests(shutter shutter_test.py $<TARGET_FILE:guest_shutter> 16550 ftdi acm)
endif()
