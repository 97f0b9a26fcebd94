#!/usr/bin/env bash
# Writes a demo data folder of the estimating product beside Vennick (build/bin), so that a new
# user sees real projects at the first start: Vennick falls back to its own folder when no
# DataPath is configured. Runs only when no data is there yet; a user's data is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
maker=build/tools/kv_make_demo_data
target=build/bin
[ -x "$maker" ] || exit 0
if [ -e "$target/System/ProjName.db" ] || [ -e "$target/System" ] || [ -e "$target/Projects" ]; then
  exit 0
fi
mkdir -p "$target"
"$maker" "$target"
