# The VST benchmark drives the effect library directly.
target_link_libraries(${stem} PRIVATE orbivox_vst_effect)
