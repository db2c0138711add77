#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-webengine-dev
  libsqlite3-dev zlib1g-dev libxml2-dev libicu-dev libssl-dev
  libplist-dev libzip-dev qtkeychain-qt6-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3
  clang libclang-rt-14-dev
  dbus dbus-x11 gnome-keyring libsecret-tools
  xvfb xauth
  # The second-start test: the program on a private X server, typed to through xdotool,
  # its windows placed by a small window manager.
  xdotool twm
  fonts-dejavu-core poppler-utils desktop-file-utils xdg-utils
  shared-mime-info libfile-mimeinfo-perl
  libfinance-qif-perl ofx python3-ofxparse jq libxml2-utils
  python3-jinja2
  # Legacy v4 documents: TIFF icons in archived images, plistutil for the fixture dump.
  qt6-image-formats-plugins libplist-utils
  # Local-network peers: Avahi's client library, its daemon and tools (discovery
  # integration test), curl (the HTTP server connection's tests)
  libavahi-client-dev avahi-daemon avahi-utils curl
  # The one-shot location request: Qt Positioning and its sources (GeoClue 2)
  qt6-positioning-dev libqt6positioning6-plugins
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
