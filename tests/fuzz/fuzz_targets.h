// The fuzz targets: each runs one input, decoded into a sequence of host calls, against a fresh
// effect instance and checks the invariants after every call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbivox::fuzz {

int au_component(const uint8_t* data, size_t size); // component-entry calls of the Audio Unit
int au_state(const uint8_t* data, size_t size);     // bytes as a saved state into the restore path
int vst_effect(const uint8_t* data, size_t size);   // binary-interface calls of orbivox_vst.so

} // namespace orbivox::fuzz
