# Included by host/CMakeLists.txt when the VST plug-in is built: the strict VST test host, which
# the tests use as well, and the plug-in's path for the vst backend.
add_library(vst_host STATIC ${CMAKE_CURRENT_SOURCE_DIR}/vst_host.cpp)
target_include_directories(vst_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vst_host PUBLIC vst2_abi ${CMAKE_DL_LIBS})
target_link_libraries(orbivox_host PUBLIC vst_host orbivox_vst_formats)
target_compile_definitions(orbivox_host PRIVATE ORBIVOX_VST_PLUGIN_PATH="$<TARGET_FILE:orbivox_vst>")
