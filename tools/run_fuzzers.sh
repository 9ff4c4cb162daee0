#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time on a copy of its seed corpus and prints the
# executions per second and the total executions of each.
# Usage: tools/run_fuzzers.sh [SECONDS_EACH (default 60)] [BUILD_DIR (default build-fuzz)]
# The build folder is configured with
#   cmake -S . -B build-fuzz -DORBIVOX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DORBIVOX_BENCH=OFF
#   cmake --build build-fuzz -j8 --target fuzz_targets
# A crash leaves its input in BUILD_DIR/fuzz-artifacts/<target>/ and makes the script fail; add
# that file to tests/fuzz/regressions/<target>/ with a named test in tests/fuzz/corpus_replay_test.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
# FUZZ_RUNS=N runs each target for N inputs from seed FUZZ_SEED (default 1) instead of for a time:
# the same inputs on every run, as CI needs.
if [ -n "${FUZZ_RUNS:-}" ]; then
  budget=(-runs="$FUZZ_RUNS" -seed="${FUZZ_SEED:-1}")
  budget_text="$FUZZ_RUNS runs from seed ${FUZZ_SEED:-1}"
else
  budget=(-max_total_time="$seconds")
  budget_text="${seconds}s"
fi
build=${2:-build-fuzz}
corpus_root=tests/fuzz/corpus
work="$build/fuzz-work"
artifacts="$build/fuzz-artifacts"

targets=()
for exe in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$exe" ] && [ -f "$exe" ] || continue
  name=$(basename "$exe")
  name=${name#fuzz_}
  [ "$name" = corpus_replay_test ] || [ "$name" = seed_writer ] && continue
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzzers: no fuzz targets in $build/tests/fuzz (configure with -DORBIVOX_FUZZ=ON under clang)" >&2
  exit 2
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
summary=()
for t in "${targets[@]}"; do
  rm -rf "${work:?}/$t"
  mkdir -p "$work/$t" "$artifacts/$t"
  [ -d "$corpus_root/$t" ] && cp -r "$corpus_root/$t/." "$work/$t/"
  log="$work/$t.log"
  echo "== $t: $budget_text"
  rc=0
  "$build/tests/fuzz/fuzz_$t" "${budget[@]}" -print_final_stats=1 -timeout=20 -rss_limit_mb=4096 \
    -max_len=8192 -artifact_prefix="$artifacts/$t/" "$work/$t" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  units=$(find "$work/$t" -type f | wc -l)
  if [ $rc -ne 0 ]; then
    status=1
    echo "   FAILED (exit $rc); last lines of $log:"
    tail -30 "$log" | sed 's/^/   /'
  fi
  summary+=("$(printf '%-14s %12s exec/s %14s executions %6s corpus files  %s' "$t" "${rate:-?}" "${execs:-?}" "$units" \
    "$([ $rc -eq 0 ] && echo ok || echo FAILED)")")
done

echo "== summary ($budget_text each)"
printf '%s\n' "${summary[@]}"
exit $status
