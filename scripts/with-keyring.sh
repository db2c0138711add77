#!/usr/bin/env bash
# Runs the given command with a secret service of its own: inside a private
# session bus (start it under dbus-run-session), a gnome-keyring daemon whose
# keyrings live in a throw-away folder, its login keyring created and unlocked
# with a fixed test password. The daemon ends with the bus.
#
# An empty unlock password makes the daemon ask a graphical prompter to create
# the login keyring, which fails without a display; a non-empty one does not.
set -uo pipefail
keyring_dir=""
if command -v gnome-keyring-daemon >/dev/null && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  keyring_dir=$(mktemp -d)
  trap 'rm -rf "$keyring_dir"' EXIT
  if output=$(printf 'zelvano-test' | XDG_DATA_HOME="$keyring_dir" \
      gnome-keyring-daemon --unlock --components=secrets 2>/dev/null); then
    eval "$output"
    export GNOME_KEYRING_CONTROL
  else
    echo "with-keyring: gnome-keyring-daemon did not start; keychain tests will skip" >&2
  fi
fi
"$@"
