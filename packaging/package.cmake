# CPack: the Linux program as a Debian package (brisquel_<version>_amd64.deb), the Windows program
# as a zip archive (Brisquel-<version>-win32.zip), both with the project's version and a SHA-256
# file beside them. scripts/package.sh makes both from builds of their own.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brisquel developers")
set(CPACK_PACKAGE_CONTACT "The Brisquel developers <developers@brisquel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera remote-release cable tester for serial ports")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Brisquel)
  set(CPACK_PACKAGE_FILE_NAME Brisquel-${PROJECT_VERSION}-win32)
  install(TARGETS Brisquel brisquel-shutter RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME brisquel)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://brisquel.org/)
  # The extended description, after the summary; each line a line of the Description field.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brisquel tries out a camera's wired remote-release cable driven from a
computer's serial port. The cable is wired to the port's two modem-control
outputs: raising RTS and DTR is a press, dropping both a release.
.
Pick or type a device name, open the port, press and release with two
buttons, and close it again. No data byte is ever sent or read.
.
brisquel-shutter does the same from the command line, without a display:
timed exposures and sequences of them (count, gap, delay, mirror lock-up)
on absolute deadlines, with a cancel that always releases.")
  # Stripped as dh_strip strips: also the compiler's .comment and the .note section.
  find_program(BRISQUEL_STRIP NAMES strip REQUIRED)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-notes.cmake)
  set(CPACK_BRISQUEL_STRIP ${BRISQUEL_STRIP})
endif()

include(CPack)
