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
# On a display of its own with a window manager, as a desktop frames the window.
exec ./scripts/with_wm.sh env QT_QPA_PLATFORM=xcb ${BENCH_PREFIX:-} build/default/bench/window/sorina_window_bench "$@"
