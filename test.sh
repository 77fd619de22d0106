#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test.
set -euo pipefail
cd "$(dirname "$0")"

source tools/packages.sh
velum_install_packages "${velum_test_packages[@]}"

jobs=$(nproc)
build=build/test
# Line tables are all the sanitizers' reports need; full debug info would make every object and
# link several times larger. Unity builds, precompiled test-framework headers and lld cut the
# clean build on a 2-core machine, and Clang compiles the sanitized sources in about half the
# time GCC takes (the program itself, ./run.sh, stays a GCC build).
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DVELUM_SANITIZE=ON -DVELUM_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DVELUM_UNITY=ON -DVELUM_LLD=ON -DVELUM_PCH=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"
