# The Audio Unit effect through its component entry.
if(TARGET au_host)
  target_link_libraries(${stem} PRIVATE au_effect au_host)
else()
  set_target_properties(${stem} PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
