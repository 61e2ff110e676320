#!/usr/bin/env bash
# Runs the window benchmark as a user sees the window: on an X display (Xvfb) with a window
# manager, the web engine drawing its frames. Arguments go to sorina_window_bench (one part, as
# its opening comment lists them; none: everything). BUILD_DIR names another build folder of
# the default preset's kind (build/default unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh --bench
corpus=bench/corpus/ja-100m.txt
[ -f "$corpus" ] || python3 bench/make_corpus.py --chars 100000000 --out "$corpus" --stats
build=${BUILD_DIR:-build/default}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target sorina_window_bench
export SORINA_CORPUS="$PWD/$corpus"
# On a display of its own with a window manager, as a desktop frames the window.
exec ./scripts/with_wm.sh env QT_QPA_PLATFORM=xcb ${BENCH_PREFIX:-} "$build/bench/window/sorina_window_bench" "$@"
