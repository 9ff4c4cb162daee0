// libFuzzer's entry, bound to one target by ORBIVOX_FUZZ_TARGET.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orbivox::fuzz::ORBIVOX_FUZZ_TARGET(data, size);
}
