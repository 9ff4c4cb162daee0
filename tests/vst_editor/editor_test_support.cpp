/*
 * Defines the static pointer to the current log, null at start.
 */
#include "editor_test_support.h"

namespace orbivox::test {
HostLog* HostLog::current = nullptr;
} // namespace orbivox::test
