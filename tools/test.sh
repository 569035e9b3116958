#!/usr/bin/env bash
# Builds what changed and runs the whole test suite with the offscreen platform.
#   tools/test.sh             the plain build in build/
#   tools/test.sh --sanitize  a build of its own in build-sanitize/ with AddressSanitizer,
#                             UndefinedBehaviorSanitizer and LeakSanitizer, every test under them
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # GCC 12 with AddressSanitizer warns "may be used uninitialized" inside std::regex and
  # std::function (its headers, instantiated by the tests): false alarms of that pairing.
  flags=(-DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize -Wno-maybe-uninitialized"
         -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined")
  # Leaks inside the system libraries are theirs, not ours: see the file for each one.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}"
cmake --build "$build" --parallel
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600
