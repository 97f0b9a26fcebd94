#!/usr/bin/env bash
# Builds and starts one program: scripts/run.sh Kestrum | Vennick [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:-}"
case "$name" in
  Kestrum|Vennick) shift ;;
  *) echo "usage: scripts/run.sh Kestrum|Vennick [arguments...]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
bash scripts/build.sh
if [ "$name" = "Vennick" ] && [ -x build/tools/kv_make_demo_data ] && [ -x scripts/demo-data.sh ]; then
  bash scripts/demo-data.sh
fi
exec "build/bin/$name" "$@"
