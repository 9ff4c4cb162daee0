# Included by host/CMakeLists.txt when the VST plug-in is built: the host side of an editor window (X11,
# and Cairo for the screenshot) for `orbivox editor --build vst`. A headless build has no editor to show.
if(ORBIVOX_HEADLESS)
  target_compile_definitions(orbivox_host PRIVATE ORBIVOX_NO_EDITOR_WINDOW)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(VST_EDITOR_HOST_DEPS REQUIRED IMPORTED_TARGET cairo cairo-xlib x11)
target_sources(orbivox_host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/x11_host_window.cpp)
target_link_libraries(orbivox_host PUBLIC PkgConfig::VST_EDITOR_HOST_DEPS)
if(TARGET orbivox_vst_pictures)
  add_dependencies(orbivox_host orbivox_vst_pictures)
endif()
