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

(cd build && ctest --output-on-failure --parallel "$(nproc)" "$@")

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
cmake --build build-asan --parallel "$(nproc)" --target "${sanitized[@]}"
pattern="^($(IFS='|'; echo "${sanitized[*]}"))\$"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure --parallel "$(nproc)" -R "$pattern")
