# Display tests run once per desktop: on a bare Xvfb, under openbox, xfwm4, mutter and kwin_x11,
# and on Xwayland under mutter and under Weston as Wayland compositors.
# Each run gets a private Xvfb of its own (and its window manager), which with_display.py starts
# before the test and stops after it, so runs in parallel never share a display or its keyboard.
set(BRISQUEL_WITH_DISPLAY ${CMAKE_SOURCE_DIR}/tests/support/with_display.py)
set(BRISQUEL_DESKTOPS bare openbox xfwm4 mutter kwin xwayland weston)

# brisquel_add_display_test(NAME name [TIMEOUT seconds] COMMAND command...): tests name.bare,
# name.openbox, name.xfwm4, name.mutter, name.kwin, name.xwayland and name.weston, labelled x11.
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
