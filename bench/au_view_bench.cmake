# The editor view's scenes need the view and the host session; a build without editors leaves them out.
if(TARGET orbivox_au_view)
  target_link_libraries(au_view_bench PRIVATE orbivox_host orbivox_au_view)
  target_include_directories(au_view_bench PRIVATE ${PROJECT_SOURCE_DIR}/au)
else()
  set_target_properties(au_view_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
