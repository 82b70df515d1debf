#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs each for a bounded time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] (default 60).
# Seeds: fuzz/corpus/<target> and the golden files; what a run finds goes to
# build/fuzz/corpus/<target>, and a crashing input to build/fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
scripts/deps.sh clang libclang-rt-14-dev

# The "fuzz" preset of CMakePresets.json: build/fuzz.
build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/crashes"
failed=()
for target in parse_address_line list_loader regfile writers import_file; do
    work="$build/corpus/$target"
    mkdir -p "$work"
    dict=()
    if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi
    echo "== fuzz_$target: $seconds s"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
        "${dict[@]}" "$work" "fuzz/corpus/$target" tests/golden >"$build/fuzz-$target.log" 2>&1
    then
        failed+=("$target")
        tail -n 40 "$build/fuzz-$target.log"
    else
        grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$target.log" || true
    fi
done

if ((${#failed[@]})); then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in $build/crashes/)"
    exit 1
fi
echo "Fuzzing: no faults found."
