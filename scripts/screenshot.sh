#!/usr/bin/env bash
# Takes the README's and the metainfo's picture of the real window after a translation:
# the program on a virtual display with a window manager, a Japanese text pasted, Ctrl+J,
# then the framed window captured. Usage: scripts/screenshot.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-data/screenshots/sorina-main.png}"
./scripts/deps.sh
command -v import >/dev/null || { echo "screenshot.sh needs ImageMagick's import (apt-get install imagemagick)" >&2; exit 1; }
cmake --preset default >/dev/null
cmake --build --preset default --target sorina
scratch="$(mktemp -d "${TMPDIR:-/tmp}/sorina-shot-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/home"
cp build/default/app/sorina "$scratch/bin/"
text='吾輩は猫である。名前はまだ無い。
どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。'
HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/share" SORINA_STARTUP_REPORT=1 LANG=C.UTF-8 \
  ./scripts/with_wm.sh bash -c '
  set -euo pipefail
  # Japanese for Qt too: its context menus and dialogs.
  LANG=ja_JP.UTF-8 "$1/bin/sorina" 2>"$1/log" &
  pid=$!
  for _ in $(seq 300); do grep -q "start page shown" "$1/log" && break; sleep 0.1; done
  win="$(xdotool search --sync --onlyvisible --class sorina | head -1)"
  xdotool windowactivate --sync "$win"
  printf "%s" "$2" | xclip -selection clipboard -i
  xdotool key --clearmodifiers ctrl+v ctrl+j
  for _ in $(seq 100); do [ -f "$1/bin/temp.html" ] && break; sleep 0.1; done
  sleep 1.5  # the pane paints the page
  import -frame -window "$win" "$3"
  xdotool key --clearmodifiers alt+F4
  wait "$pid"' _ "$scratch" "$text" "$(realpath -m "$out")"
identify -format '%f: %w x %h\n' "$out"
