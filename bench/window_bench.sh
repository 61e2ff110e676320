#!/usr/bin/env bash
# Runs the window benchmark as a user sees the window: on an X display (Xvfb) with a window
# manager, the web engine drawing its frames. Arguments go to sorina_window_bench (one part, as
# its opening comment lists them; none: everything).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh --bench
corpus=bench/corpus/ja-100m.txt
[ -f "$corpus" ] || python3 bench/make_corpus.py --chars 100000000 --out "$corpus" --stats
cmake --preset default >/dev/null
cmake --build --preset default --target sorina_window_bench
export SORINA_CORPUS="$PWD/$corpus"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# A display of its own, whichever number is free.
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null)
xvfb=$!
read -r display <&3
trap 'kill "$wm" "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
${BENCH_PREFIX:-} build/default/bench/window/sorina_window_bench "$@"
