# CPack: the Linux program as a Debian package (brisquel_<version>_amd64.deb), the Windows program
# as a zip archive (Brisquel-<version>-win32.zip), both with the project's version and a SHA-256
# file beside them. scripts/package.sh makes both from builds of their own.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Brisquel developers")
set(CPACK_PACKAGE_CONTACT "The Brisquel developers <developers@brisquel.org>")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "camera remote-release cable tester for serial ports")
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
  # One package a component: brisquel (the dialog and the command), and where libindi is, the INDI
  # driver as brisquel-indi, as Debian packages INDI drivers apart from their library.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL brisquel)
  set(CPACK_DEBIAN_BRISQUEL_PACKAGE_NAME brisquel)
  # Each package's summary, then its extended description; each line a line of the Description
  # field. (CPack would put its one project-wide summary before every package's.)
  set(CPACK_DEBIAN_BRISQUEL_DESCRIPTION "camera remote-release cable tester for serial ports
Brisquel tries out a camera's wired remote-release cable driven from a
computer's serial port. The cable is wired to the port's two modem-control
outputs: raising RTS and DTR is a press, dropping both a release.
.
Pick or type a device name, open the port, press and release with two
buttons, and close it again. No data byte is ever sent or read.
.
brisquel-shutter does the same from the command line, without a display:
timed exposures and sequences of them (count, gap, delay, mirror lock-up)
on absolute deadlines, with a cancel that always releases.")
  if(TARGET indi_brisquel_shutter)
    list(APPEND CPACK_COMPONENTS_ALL indi)
    set(CPACK_DEBIAN_INDI_PACKAGE_NAME brisquel-indi)
    set(CPACK_DEBIAN_INDI_PACKAGE_SECTION science)
    set(CPACK_DEBIAN_INDI_PACKAGE_SOURCE brisquel)
    set(CPACK_DEBIAN_INDI_PACKAGE_RECOMMENDS indi-bin)
    set(CPACK_DEBIAN_INDI_DESCRIPTION "INDI driver for a camera's remote-release cable on a serial port
indi_brisquel_shutter makes a camera's wired remote release, wired to a
serial port's RTS and DTR lines, an INDI device: KStars/Ekos or any other
INDI client drives it over the network through indiserver, with a bulb
exposure, sequences (count, gap, delay, mirror lock-up) on absolute
deadlines, abort and stop-after-this-shot, and a saved configuration.")
  endif()
  # Stripped as dh_strip strips: also the compiler's .comment and the .note section.
  find_program(BRISQUEL_STRIP NAMES strip REQUIRED)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-notes.cmake)
  set(CPACK_BRISQUEL_STRIP ${BRISQUEL_STRIP})
endif()

include(CPack)
