#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen, with settings, home and
# desktop redirected into a temporary folder so that no test touches the user's own.
# The real files written by other software are looked for in KV_TESTDATA, by default
# ../shared/testdata beside the checkout; without them the tests that read them skip, and the
# run fails at its end, saying so.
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
status=0
ctest --output-on-failure --parallel "${KV_JOBS:-$(nproc)}" "$@" || status=$?
if [ ! -d "$KV_TESTDATA" ]; then
  echo "FAILED: the real test data folder $KV_TESTDATA is missing, so the tests that read real" \
       "files were skipped; put it there or name it in KV_TESTDATA."
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
