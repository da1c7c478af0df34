# Run by CPack on the staged files, before the .deb is made: drops the sections a plain strip
# leaves in the program (the compilers' .comment, the .note section), as Debian's dh_strip does.
# Every package's programs: one folder a package when each is made from a component of its own.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/bin/[^/]+$")
foreach(program IN LISTS staged)
  execute_process(COMMAND ${CPACK_BRISQUEL_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
