# brisquel-shutter in the hardware guest: the command itself, built from its own targets'
# sources, statically, on the guest's port module. Included from this folder's CMakeLists.txt.
set(guest_shutter_sources)
foreach(target brisquel-shutter brisquel_shutter_plan)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    list(APPEND guest_shutter_sources ${source})
  endforeach()
endforeach()
add_executable(guest_shutter ${guest_shutter_sources})
brisquel_guest_target(guest_shutter)
# Static: the accounts from the local files, not through the name service (see open_error.cpp).
target_compile_definitions(guest_shutter PRIVATE BRISQUEL_VERSION="${PROJECT_VERSION}" BRISQUEL_STATIC_ACCOUNTS)
target_link_libraries(guest_shutter PRIVATE guest_port)
target_link_options(guest_shutter PRIVATE -static)

if(NOT BRISQUEL_SANITIZE)
  foreach(device 16550 ftdi acm)
    add_test(NAME hardware.shutter-${device}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/shutter_test.py ${device}
                     $<TARGET_FILE:guest_shutter> ${CMAKE_CURRENT_BINARY_DIR}/runs)
    set_tests_properties(hardware.shutter-${device} PROPERTIES
                         LABELS hardware FIXTURES_REQUIRED hardware_kernel SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
