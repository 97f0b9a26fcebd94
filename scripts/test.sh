#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen, with settings, home and
# desktop redirected into a temporary folder so that no test touches the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

sandbox=$(mktemp -d /tmp/kv-test.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/runtime" "$sandbox/data"
chmod 700 "$sandbox/runtime"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$sandbox/runtime"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$sandbox/config"
export XDG_DATA_HOME="$sandbox/data"
export XDG_CONFIG_DIRS="$sandbox/config-system"
export KV_TESTDATA="${KV_TESTDATA:-$(cd .. && pwd)/shared/testdata}"

cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
