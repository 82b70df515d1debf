#!/usr/bin/env bash
# Checks the formatting, builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/check-format.sh

# The "test" preset of CMakePresets.json: build/test.
cmake --workflow --preset test
