#!/usr/bin/env bash
# Builds Zelvano, registers its document types and icon for the user, and starts it.
# The program's own exit status is the script's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_BUILD_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"

program="$build/app/zelvano"
if [ ! -x "$program" ]; then
  echo "The Zelvano program was not built; see the build output above." >&2
  exit 1
fi

# Registration is a convenience: a failure is reported, never a reason not to start.
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
register() {
  mkdir -p "$data_home/mime/packages" "$data_home/applications" \
           "$data_home/icons/hicolor/scalable/apps" "$data_home/icons/hicolor/scalable/mimetypes"
  cp "$root/resources/mime/zelvano.xml" "$data_home/mime/packages/zelvano.xml"
  cp "$root/resources/shell/icons/zelvano.svg" "$data_home/icons/hicolor/scalable/apps/"
  cp "$root/resources/shell/icons/application-x-zelvano-zdb.svg" "$data_home/icons/hicolor/scalable/mimetypes/"
  sed "s|^Exec=zelvano|Exec=$program|" "$root/resources/shell/zelvano.desktop" \
    > "$data_home/applications/zelvano.desktop"
  update-mime-database "$data_home/mime"
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$data_home/applications"
  fi
}
if ! register; then
  echo "Zelvano's document types could not be registered; starting anyway." >&2
fi

exec "$program" "$@"
