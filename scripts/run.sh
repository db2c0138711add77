#!/usr/bin/env bash
# Builds Zelvano and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"

if [ ! -x "$build/app/Zelvano" ]; then
  echo "The Zelvano program was not built; see the build output above." >&2
  exit 1
fi
exec "$build/app/Zelvano" "$@"
