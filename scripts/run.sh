#!/usr/bin/env bash
# Builds Vorn and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

# The "release" preset of CMakePresets.json: build/release.
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/app/vorn "$@"
