# Display tests run once per desktop: on a bare Xvfb, under openbox, xfwm4, mutter and kwin_x11,
# and on Xwayland under mutter as a Wayland compositor.
# Each run gets a private Xvfb of its own (and its window manager), which with_display.py starts
# before the test and stops after it, so runs in parallel never share a display or its keyboard.
set(BRISQUEL_WITH_DISPLAY ${CMAKE_SOURCE_DIR}/tests/support/with_display.py)
set(BRISQUEL_DESKTOPS bare openbox xfwm4 mutter)
# Under KWin, on a loaded machine, a new dialog is sometimes reported at 0,0 for a moment before
# its place: not yet understood, so KWin's runs are also on request.
option(BRISQUEL_KWIN_TESTS "Run the display tests under kwin_x11 too" OFF)
if(BRISQUEL_KWIN_TESTS)
  list(APPEND BRISQUEL_DESKTOPS kwin)
endif()
# The Xwayland desktop is not yet steady enough for every run: under load its nested compositor
# can take more than its start-up time, and two at once can pick the same X display number.
option(BRISQUEL_XWAYLAND_TESTS "Run the display tests on the Xwayland desktop too" OFF)
if(BRISQUEL_XWAYLAND_TESTS)
  list(APPEND BRISQUEL_DESKTOPS xwayland)
endif()

# brisquel_add_display_test(NAME name [TIMEOUT seconds] COMMAND command...): tests name.bare,
# name.openbox, name.xfwm4, name.mutter (and name.kwin, name.xwayland), labelled x11.
function(brisquel_add_display_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TIMEOUT" "COMMAND")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 240)
  endif()
  foreach(desktop IN LISTS BRISQUEL_DESKTOPS)
    set(wm ${desktop})
    if(desktop STREQUAL "bare")
      set(wm none)
    endif()
    add_test(NAME ${ARG_NAME}.${desktop}
             COMMAND ${Python3_EXECUTABLE} ${BRISQUEL_WITH_DISPLAY} --wm ${wm} ${ARG_COMMAND})
    set_tests_properties(${ARG_NAME}.${desktop} PROPERTIES LABELS x11 TIMEOUT ${ARG_TIMEOUT})
  endforeach()
endfunction()
