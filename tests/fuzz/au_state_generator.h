// The source lists that the au_state target draws, for a check that the restore takes them.
#pragma once

#include "core_foundation.h"
#include "fuzz_input.h"

namespace orbivox::fuzz {

// A new source list drawn from the input; the caller releases it.
CFTypeRef drawSourceList(FuzzInput& in);

} // namespace orbivox::fuzz
