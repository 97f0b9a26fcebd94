#!/usr/bin/env bash
# Configures build/ once, then builds incrementally: everything, or only the targets named
# (scripts/build.sh Kestrum). KV_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "${KV_JOBS:-$(nproc)}" ${targets[@]+"${targets[@]}"}
