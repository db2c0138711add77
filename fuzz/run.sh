#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer and AddressSanitizer) into
# build-fuzz/ and runs each for the given number of seconds. Exits non-zero
# when a target crashes, leaks or hangs; does nothing without clang.
set -euo pipefail
seconds="${1:-20}"
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, fuzzing skipped"
  exit 0
fi

targets=()
for source in "$root"/fuzz/*Fuzzer.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

# The framework is built with clang, instrumented for coverage and AddressSanitizer.
echo "fuzz: building ${targets[*]}"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZV_FUZZ=ON > "$build/configure.log" 2>&1 &&
       cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" > "$build/build.log" 2>&1; }; then
  echo "fuzz: the fuzz targets do not build; see $build/configure.log and $build/build.log" >&2
  tail -n 40 "$build/build.log" "$build/configure.log" >&2 2>/dev/null || true
  exit 1
fi

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  echo "fuzz: running $target for ${seconds}s"
  if ! (cd "$build" && ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
        "./fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$corpus" > "$build/$target.log" 2>&1); then
    echo "fuzz: $target failed; see $build/$target.log" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$target.log" | tail -n 2 || true
  fi
done
exit $status
