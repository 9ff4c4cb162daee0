# The soak benchmark drives both builds through their strict hosts (tests/hosts/validation).
target_link_libraries(soak_bench PRIVATE host_effects)
