#!/usr/bin/env bash
# Builds an optimised tree without sanitizers and runs every benchmark (or those named).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUM_TESTS=OFF >/dev/null
cmake --build build/bench --target bench
for b in build/bench/bench/bench_*; do
  name=$(basename "$b")
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then
    echo "== $name"; "$b" --benchmark_min_time=0.2
  fi
done
