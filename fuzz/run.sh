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
if ! pkg-config --exists Qt6Core icu-uc icu-i18n zlib; then
  echo "fuzz: Qt6Core, ICU or zlib development files not found, fuzzing skipped"
  exit 0
fi

mkdir -p "$build"
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/framework" $(pkg-config --cflags Qt6Core icu-uc icu-i18n zlib))
libs=($(pkg-config --libs Qt6Core icu-uc icu-i18n zlib))
common=("$root/framework/platform/QBError.cpp" "$root/framework/platform/QBLogging.cpp")

declare -A sources
sources[CsvReaderFuzzer]="fuzz/CsvReaderFuzzer.cpp framework/foundation/QBCSVReader.cpp framework/foundation/QBCSVWriter.cpp
  framework/foundation/QBArrayExtensions.cpp framework/foundation/QBStringExtensions.cpp
  framework/foundation/QBTextEncoding.cpp
  framework/foundation/QBDecimal.cpp"
sources[GzipInflateFuzzer]="fuzz/GzipInflateFuzzer.cpp framework/foundation/QBDataExtensions.cpp"

status=0
for target in CsvReaderFuzzer GzipInflateFuzzer; do
  files=()
  for file in ${sources[$target]}; do files+=("$root/$file"); done
  echo "fuzz: building $target"
  if ! clang++ "${flags[@]}" "${files[@]}" "${common[@]}" "${libs[@]}" -o "$build/$target"; then
    echo "fuzz: $target does not build" >&2
    exit 1
  fi
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  echo "fuzz: running $target for ${seconds}s"
  if ! (cd "$build" && ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
        "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 "$corpus" > "$build/$target.log" 2>&1); then
    echo "fuzz: $target failed; see $build/$target.log" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$target.log" | tail -n 2 || true
  fi
done
exit $status
