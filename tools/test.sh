#!/usr/bin/env bash
# Builds everything and runs the whole test suite: a plain build, then ASan+UBSan and TSan builds.
# Usage: tools/test.sh [plain|address|thread|fuzz ...]   (default: all four)
# plain also runs the ten-minute soak; fuzz: a clang build of the libFuzzer targets, each run for
# FUZZ_SECONDS (default 60) on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(plain address thread fuzz)

status=0
for v in "${variants[@]}"; do
  if [ "$v" = fuzz ]; then
    echo "== fuzz build (build-fuzz)"
    if [ ! -f tools/run_fuzzers.sh ]; then echo "no fuzz targets yet"; continue; fi
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DORBIVOX_FUZZ=ON -DORBIVOX_BENCH=OFF -DORBIVOX_HEADLESS=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzz_targets >/dev/null 2>build-fuzz.build.log || { cat build-fuzz.build.log >&2; exit 1; }
    bash tools/run_fuzzers.sh "${FUZZ_SECONDS:-60}" build-fuzz || status=1
    continue
  fi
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
  # The plain build also runs the soak of both builds for ten minutes of audio each.
  if [ "$v" = plain ] && ctest --test-dir "$dir" -N -R 'SoakTest.EveryFormat' | grep -q 'Total Tests: [1-9]'; then
    echo "== soak: ten minutes of audio per build"
    ORBIVOX_SOAK_SECONDS=600 ctest --test-dir "$dir" -R 'SoakTest.EveryFormat' -j 2 --output-on-failure --timeout 1800 \
      || status=1
  fi
done
exit $status
