#!/usr/bin/env bash
# Builds an optimised tree without sanitizers and runs every benchmark (or builds and runs only
# those named).
# --contended runs them on a busy 2-core machine: the benchmark and two busy loops all pinned
# to cores 0 and 1 (the loops end with the script).
set -euo pipefail
cd "$(dirname "$0")/.."
contended=0
if [ "${1:-}" = "--contended" ]; then
  contended=1
  shift
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUM_LTO=ON -DVELUM_TESTS=OFF >/dev/null
if [ $# -eq 0 ]; then
  cmake --build build/bench --target bench
else
  cmake --build build/bench --target "$@"
fi
run=()
if [ "$contended" = 1 ]; then
  loops=()
  trap 'kill "${loops[@]}" 2>/dev/null || true' EXIT
  for _ in 1 2; do
    taskset -c 0,1 sh -c 'while :; do :; done' &
    loops+=("$!")
  done
  run=(taskset -c 0,1)
fi
for b in build/bench/bench/bench_*; do
  name=$(basename "$b")
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$name"; then
    echo "== $name${run:+ (contended)}"; "${run[@]}" "$b" --benchmark_min_time=0.2
  fi
done
