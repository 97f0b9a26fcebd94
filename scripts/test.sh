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

status=0
(cd build && ctest --output-on-failure --parallel "${KV_JOBS:-$(nproc)}" "$@") || status=$?

# The picture readers and their tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, since they meet files made to break them. Only these targets are
# built, in a folder of their own. Qt's own image plugins are not instrumented.
sanitized=(test_PictureIO test_exif_pictures test_damaged_pictures test_jpeg2000_thumbs)
if [ ! -f build-asan/CMakeCache.txt ]; then
  flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
fi
cmake --build build-asan --parallel "${KV_JOBS:-$(nproc)}" --target "${sanitized[@]}"
pattern="^($(IFS='|'; echo "${sanitized[*]}"))\$"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "${KV_JOBS:-$(nproc)}" -R "$pattern") || status=$?

if [ ! -d "$KV_TESTDATA" ]; then
  echo "FAILED: the real test data folder $KV_TESTDATA is missing, so the tests that read real" \
       "files were skipped; put it there or name it in KV_TESTDATA."
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
