#!/usr/bin/env bash
# Inside a private session bus: starts an unlocked gnome-keyring with an empty
# test password, then runs the given command.
set -uo pipefail
if command -v gnome-keyring-daemon >/dev/null; then
  export XDG_DATA_HOME=$(mktemp -d)
  eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
fi
"$@"
