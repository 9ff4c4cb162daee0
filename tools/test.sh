#!/usr/bin/env bash
# Builds everything and runs the whole test suite: a plain build, then ASan+UBSan and TSan builds.
# Usage: tools/test.sh [plain|address|thread ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(plain address thread)

status=0
for v in "${variants[@]}"; do
  case "$v" in
    plain) dir=build; sanitize="" ;;
    address) dir=build-asan; sanitize=address ;;
    thread) dir=build-tsan; sanitize=thread ;;
    *) echo "test.sh: unknown variant $v" >&2; exit 2 ;;
  esac
  echo "== $v build ($dir)"
  cmake -S . -B "$dir" -DORBIVOX_SANITIZE="$sanitize" -DORBIVOX_BENCH=$([ "$v" = plain ] && echo ON || echo OFF) >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null 2>"$dir.build.log" || { cat "$dir.build.log" >&2; exit 1; }
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900; then
    status=1
  fi
done
exit $status
