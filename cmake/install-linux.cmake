# Installs the Linux program: brisquel, its desktop entry and its icon as PNGs in the hicolor
# theme's sizes, drawn from the compiled resources' icon group at build time.
include(GNUInstallDirs)
find_package(PNG REQUIRED)

add_executable(brisquel_icon_png ${CMAKE_SOURCE_DIR}/resources/linux/icon_png.cpp)
target_link_libraries(brisquel_icon_png PRIVATE brisquel_res_reader PNG::PNG brisquel_warnings)

set(brisquel_icon_sizes 16 32 48)
set(brisquel_icon_requests)
set(brisquel_icon_files)
foreach(size IN LISTS brisquel_icon_sizes)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/apps/brisquel.png)
  list(APPEND brisquel_icon_requests ${size}:${png})
  list(APPEND brisquel_icon_files ${png})
endforeach()
add_custom_command(
  OUTPUT ${brisquel_icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/16x16/apps
          ${CMAKE_CURRENT_BINARY_DIR}/icons/32x32/apps ${CMAKE_CURRENT_BINARY_DIR}/icons/48x48/apps
  COMMAND brisquel_icon_png ${BRISQUEL_RES_FILE} 128 ${brisquel_icon_requests}
  DEPENDS brisquel_icon_png brisquel_res ${BRISQUEL_RES_FILE}
  COMMENT "Writing the icon's hicolor PNGs from the compiled resources")
add_custom_target(brisquel_icons ALL DEPENDS ${brisquel_icon_files})

install(TARGETS brisquel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/linux/brisquel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
