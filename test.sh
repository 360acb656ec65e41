#!/usr/bin/env bash
# Sets everything up on Debian 12, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test on the offscreen platform. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSENTINEX_SANITIZE=ON >/dev/null
cmake --build build-asan
# The Debian package of this build, so that its test checks a real one.
cmake --build build-asan --target package >/dev/null
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-asan
ctest --output-on-failure "$@"
