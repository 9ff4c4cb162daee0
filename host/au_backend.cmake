# The Audio Unit host layer and the `au` backend: the backend opens the effect through the
# entry that orbivox_au exports.
add_library(au_host STATIC ${CMAKE_CURRENT_SOURCE_DIR}/au_host.cpp)
target_include_directories(au_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(au_host PUBLIC orbivox_output_file audiounit parameter_listener corefoundation component_manager ${CMAKE_DL_LIBS})
target_link_libraries(orbivox_host PUBLIC au_host)
target_include_directories(orbivox_host PRIVATE ${PROJECT_SOURCE_DIR}/au)
