# Installs the Linux programs: brisquel and brisquel-shutter, the latter's bash completion, the desktop entry, AppStream metainfo, manual page, icons
# in the hicolor theme's sizes (drawn from the compiled resources' icon group at build time), and
# the copyright and changelog a Debian package carries. `cmake --install ... --strip` strips it.
include(GNUInstallDirs)
# Everything here is the brisquel package's (the INDI driver installs into a package of its own).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME brisquel)
find_package(PNG REQUIRED)
find_program(BRISQUEL_GZIP gzip REQUIRED)

add_executable(brisquel_icon_png ${CMAKE_SOURCE_DIR}/resources/linux/icon_png.cpp)
target_link_libraries(brisquel_icon_png PRIVATE brisquel_res_reader PNG::PNG brisquel_warnings)

# 16, 32 and 48 are the group's own images; the larger ones its pixel art scaled up by whole pixels.
set(brisquel_icon_sizes 16 32 48 64 128 256)
set(brisquel_icon_requests)
set(brisquel_icon_files)
set(brisquel_icon_dirs)
foreach(size IN LISTS brisquel_icon_sizes)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/apps)
  list(APPEND brisquel_icon_dirs ${dir})
  list(APPEND brisquel_icon_requests ${size}:${dir}/brisquel.png)
  list(APPEND brisquel_icon_files ${dir}/brisquel.png)
endforeach()
add_custom_command(
  OUTPUT ${brisquel_icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${brisquel_icon_dirs}
  COMMAND brisquel_icon_png ${BRISQUEL_RES_FILE} 128 ${brisquel_icon_requests}
  DEPENDS brisquel_icon_png brisquel_res ${BRISQUEL_RES_FILE}
  COMMENT "Writing the icon's hicolor PNGs from the compiled resources")

# Texts that carry the project's version, and the gzip -9n copies Debian wants (no name or time
# stamp inside, so two builds give the same bytes).
set(linux_dir ${CMAKE_SOURCE_DIR}/resources/linux)
set(brisquel_metainfo ${CMAKE_CURRENT_BINARY_DIR}/org.brisquel.brisquel.metainfo.xml)
configure_file(${linux_dir}/org.brisquel.brisquel.metainfo.xml ${brisquel_metainfo} @ONLY)
configure_file(${linux_dir}/brisquel.1 ${CMAKE_CURRENT_BINARY_DIR}/brisquel.1 @ONLY)
configure_file(${linux_dir}/brisquel-shutter.1 ${CMAKE_CURRENT_BINARY_DIR}/brisquel-shutter.1 @ONLY)

# The changelog's newest entry is the version being built: a new version needs a new entry.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^brisquel \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with '${changelog_head}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()

set(brisquel_gzipped)
foreach(pair "brisquel.1=${CMAKE_CURRENT_BINARY_DIR}/brisquel.1"
             "brisquel-shutter.1=${CMAKE_CURRENT_BINARY_DIR}/brisquel-shutter.1"
             "changelog=${CMAKE_SOURCE_DIR}/packaging/debian/changelog")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/gz/${name}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/gz
    COMMAND ${BRISQUEL_GZIP} -9nc ${source} > ${out}
    DEPENDS ${source}
    COMMENT "Compressing ${name}")
  list(APPEND brisquel_gzipped ${out})
endforeach()
add_custom_target(brisquel_install_files ALL DEPENDS ${brisquel_icon_files} ${brisquel_gzipped})

install(TARGETS brisquel brisquel-shutter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${linux_dir}/brisquel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${brisquel_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gz/brisquel.1.gz ${CMAKE_CURRENT_BINARY_DIR}/gz/brisquel-shutter.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${linux_dir}/brisquel-shutter.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME brisquel-shutter)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/gz/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brisquel)
