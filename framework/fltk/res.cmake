# The .res reader: parses compiled resources; res::Embedded() needs brisquel_resources at link time.
add_library(brisquel_res_reader STATIC
  ${CMAKE_CURRENT_LIST_DIR}/res.cpp
  ${CMAKE_CURRENT_LIST_DIR}/res_embedded.cpp)
target_link_libraries(brisquel_res_reader PRIVATE brisquel_warnings)
