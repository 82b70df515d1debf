#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (the CMake preset
# "asan", in build/asan) and runs the whole test suite, the windows' tests included, on
# the offscreen platform. Leak detection is on, with no suppressions: Qt and fontconfig
# report nothing here. The tests on the X11 platform (tst_placement, screenreader, screenreader_marks) have
# their own, for two system libraries (tests/gui/CMakeLists.txt). The tests run one at a time, as several
# start hundreds of processes and each sanitized process costs a leak check at its exit.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

cmake --workflow --preset asan
