#!/usr/bin/env bash
# Builds and starts one program: scripts/run.sh Kestrum | Vennick [arguments...]
# Only the program is built (and, for Vennick, the maker of its demo data), not the tests and
# benchmarks, so that the first start does not wait for the whole project.
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:-}"
case "$name" in
  Kestrum|Vennick) shift ;;
  *) echo "usage: scripts/run.sh Kestrum|Vennick [arguments...]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
if [ "$name" = "Vennick" ]; then
  bash scripts/build.sh Vennick kv_make_demo_data
  bash scripts/demo-data.sh
else
  bash scripts/build.sh Kestrum
fi
exec "build/bin/$name" "$@"
