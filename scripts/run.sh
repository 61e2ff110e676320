#!/usr/bin/env bash
# Builds the program (only what it starts) and starts its window with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): start it in a desktop session." >&2
  echo "        For a window on a virtual display, e.g. to take a picture of it: scripts/screenshot.sh" >&2
  exit 1
fi
./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target sorina
exec build/default/app/sorina "$@"
