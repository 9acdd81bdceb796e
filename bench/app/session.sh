#!/usr/bin/env bash
# Runs a command on a fresh virtual desktop with a session bus whose
# accessibility bus is already up, as on a desktop where the user is logged
# in. Without them GTK's accessibility bridge starts a bus of its own at
# every launch: about 0.3 s of each start here.
#   session.sh <command...>
set -euo pipefail
cd "$(dirname "$0")/../.."
exec bash scripts/desktop.sh run -- dbus-run-session -- bash -c \
  'gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress >/dev/null 2>&1 || true; exec "$@"' \
  session "$@"
