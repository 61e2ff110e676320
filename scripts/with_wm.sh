#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb) with a window manager (openbox), as
# a desktop would frame and focus the window; both end with the command.
set -euo pipefail
if [ -z "${SORINA_WM_INNER:-}" ]; then
  export SORINA_WM_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
unset SORINA_WM_INNER
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
unset QT_QPA_PLATFORM
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
"$@"
