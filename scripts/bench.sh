#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the table: each case, its floor measured in
# the same run, and the ratio. Progress goes to standard error, the table to standard
# output. Extra arguments go to Google Benchmark, e.g. --benchmark_filter=loader.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh libbenchmark-dev time

build=${BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF \
    -DVORN_BUILD_BENCH=ON >&2
cmake --build "$build" --parallel 2 >&2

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
