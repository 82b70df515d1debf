#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the table: each case, its floor measured in
# the same run, and the ratio. Progress goes to standard error, the table to standard
# output. Extra arguments go to Google Benchmark, e.g. --benchmark_filter=loader.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh libbenchmark-dev time

# The "bench" preset of CMakePresets.json: build/bench.
build=build/bench
cmake --preset bench >&2
cmake --build --preset bench >&2

# The windows run on the offscreen platform; their scratch files go to a temporary folder.
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
json=${BENCH_JSON:-$build/bench.json}
echo "JSON: $json" >&2
"$build/bench/vornbench" --benchmark_out="$json" --benchmark_out_format=json "$@"
