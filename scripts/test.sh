#!/usr/bin/env bash
# Checks the formatting and the shell scripts, builds everything with warnings as errors and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh shellcheck
scripts/check-format.sh
# Every finding counts, notes and style included. The sourced xsession.sh says its shell.
shellcheck scripts/*.sh .ci/run

# The "test" preset of CMakePresets.json: build/test.
cmake --workflow --preset test
# What Orca, the desktop's screen reader, says of the windows driven from the keyboard.
tests/gui/orca.sh build/test/app/vorn
