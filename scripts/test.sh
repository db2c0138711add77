#!/usr/bin/env bash
# Builds from scratch with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

"$root/scripts/deps.sh"

rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The keychain tests need a session bus and a secret service of their own.
if command -v dbus-run-session >/dev/null && [ -x "$root/scripts/with-keyring.sh" ]; then
  runner=(dbus-run-session -- "$root/scripts/with-keyring.sh")
else
  runner=()
fi
"${runner[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600

if [ -x "$root/fuzz/run.sh" ]; then
  "$root/fuzz/run.sh" 20
fi
