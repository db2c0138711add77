#!/usr/bin/env bash
# Builds from scratch with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, then the fuzz targets, then every bench once on a release
# build. Every step runs even when an earlier one failed, so one red run shows
# all that is wrong; exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"

"$root/scripts/deps.sh"

rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime misreads the dynamic
# thread-local storage of libraries loaded after start under Debian 12's glibc.
# Qt's jpeg image plugin, loaded on the first image decoded, brings libjpeg and
# its TLS block; at exit LeakSanitizer's tracer then walks a nonsense range
# ("DTLS 11 at 0x...abe-0x000800001bc0") and dies with "Tracer caught signal 11",
# failing a test that passed. Leak detection itself stays on; only pointers held
# solely in such libraries' thread-locals go unscanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The keychain tests need a session bus and a secret service of their own.
if command -v dbus-run-session >/dev/null && [ -x "$root/scripts/with-keyring.sh" ]; then
  runner=(dbus-run-session -- "$root/scripts/with-keyring.sh")
else
  runner=()
fi
status=0
"${runner[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 || status=1

if [ -x "$root/fuzz/run.sh" ]; then
  "$root/fuzz/run.sh" 20 || status=1
fi

# Every benchmark once at its smallest size, built for release as benches are
# meant to run: a bench that crashes, hangs or reports an error fails the run.
bench_build="$root/build-bench"
rm -rf "$bench_build"
if cmake -S "$root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
     -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=ON > /dev/null &&
   cmake --build "$bench_build" --parallel "$(nproc)"; then
  "${runner[@]}" python3 "$root/scripts/bench-once.py" "$bench_build" || status=1
else
  echo "bench: the benches do not build" >&2
  status=1
fi
exit "$status"
