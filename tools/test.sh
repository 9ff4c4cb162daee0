#!/usr/bin/env bash
# Builds everything and runs the whole test suite: a plain build, a Release build, then ASan+UBSan and
# TSan builds.
# Usage: tools/test.sh [plain|release|address|thread|fuzz ...]   (default: all five)
# plain (the default build type, RelWithDebInfo) also runs the ten-minute soak; release builds and tests
# at full optimisation, with the benchmarks, which are read at that optimisation; fuzz: a clang build of
# the libFuzzer targets, each run on its seed corpus for FUZZ_RUNS inputs (default 4000) from a fixed seed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(plain release address thread fuzz)

status=0
for v in "${variants[@]}"; do
  if [ "$v" = fuzz ]; then
    echo "== fuzz build (build-fuzz)"
    if [ ! -f tools/run_fuzzers.sh ]; then echo "no fuzz targets yet"; continue; fi
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -DORBIVOX_FUZZ=ON -DORBIVOX_BENCH=OFF -DORBIVOX_HEADLESS=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j "$jobs" --target fuzz_targets >/dev/null 2>build-fuzz.build.log || { cat build-fuzz.build.log >&2; exit 1; }
    # A fixed number of inputs from a fixed seed, so that every run of CI fuzzes the same inputs.
    # FUZZ_FINDINGS_FAIL=0 reports a new finding (its input stays in build-fuzz/fuzz-artifacts) without
    # failing the run; the inputs already found replay as tests in every build either way.
    if ! FUZZ_RUNS="${FUZZ_RUNS:-4000}" bash tools/run_fuzzers.sh 60 build-fuzz; then
      if [ "${FUZZ_FINDINGS_FAIL:-1}" = 1 ]; then
        status=1
      else
        echo "== fuzz: NEW FINDING above; add its input to tests/fuzz/regressions with a named test"
      fi
    fi
    continue
  fi
  type=""
  case "$v" in
    plain) dir=build; sanitize="" ;;
    release) dir=build-release; sanitize=""; type=Release ;;
    address) dir=build-asan; sanitize=address ;;
    thread) dir=build-tsan; sanitize=thread ;;
    *) echo "test.sh: unknown variant $v" >&2; exit 2 ;;
  esac
  echo "== $v build ($dir)"
  cmake -S . -B "$dir" -DORBIVOX_SANITIZE="$sanitize" ${type:+-DCMAKE_BUILD_TYPE=$type} \
    -DORBIVOX_BENCH=$([ -z "$sanitize" ] && echo ON || echo OFF) >/dev/null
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
