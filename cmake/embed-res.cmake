# Compiled resources (.res) as bytes inside a Linux program, between afx_embedded_res_begin and
# afx_embedded_res_end: the program's own resources and the tests' malformed ones alike.
enable_language(ASM)

# brisquel_embed_res(<out-var> <res-file>): writes an assembler source that .incbin's the file
# (rebuilt when the file changes) and names it in <out-var>, for add_library or add_executable.
function(brisquel_embed_res out_var res_file)
  cmake_path(GET res_file STEM stem)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${stem}_embedded_res.S)
  file(WRITE ${source}
    "    .section .rodata\n"
    "    .balign 16\n"
    "    .global afx_embedded_res_begin\n"
    "    .global afx_embedded_res_end\n"
    "afx_embedded_res_begin:\n"
    "    .incbin \"${res_file}\"\n"
    "afx_embedded_res_end:\n"
    "    .section .note.GNU-stack,\"\",@progbits\n")
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${res_file})
  set(${out_var} ${source} PARENT_SCOPE)
endfunction()
