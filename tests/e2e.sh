#!/usr/bin/env bash
# End to end: the real sorina on a virtual display with a window manager, driven by real key
# presses (xdotool). Run through scripts/with_wm.sh:
#   scripts/with_wm.sh tests/e2e.sh SORINA SORINA_TR
# SORINA is copied into a scratch folder it owns, so its working files are found there.
set -euo pipefail
sorina_built="$1"
sorina_tr="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/sorina-e2e-XXXXXX")"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "e2e: FAILED: $*" >&2
  for log in "$scratch"/log*; do [ -e "$log" ] && sed "s|^|  $(basename "$log"): |" "$log" >&2; done
  exit 1
}
mkdir -p "$scratch/bin" "$scratch/home"
cp "$sorina_built" "$scratch/bin/sorina"
chmod 0755 "$scratch/bin"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/share" XDG_CONFIG_HOME="$scratch/home/config"
export SORINA_STARTUP_REPORT=1 LANG=C.UTF-8
app="$scratch/bin"
title='ソリナ語日本語　相互翻訳ツール'

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths="$1"
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
start() {  # log file, arguments; sets $win to the new window
  local log="$1" before
  shift
  before="$(xdotool search --name "$title" 2>/dev/null | sort || true)"
  "$app/sorina" "$@" 2>"$log" &
  pids+=($!)
  wait_for 300 grep -q 'start page shown' "$log" || fail "no start page in $log"
  win=""
  for _ in $(seq 100); do
    win="$(comm -13 <(echo "$before") <(xdotool search --name "$title" 2>/dev/null | sort) | head -1)"
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window for $log"
  xdotool windowactivate --sync "$win"
  wait_for 50 [ "$(xdotool getactivewindow)" = "$win" ] || fail "window $win not active"
}
keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
paste_text() {  # replaces the text box's text with $1 through the clipboard and Ctrl+V
  printf '%s' "$1" | xclip -selection clipboard -i
  keys ctrl+Home ctrl+shift+End Delete ctrl+v
}
clipboard() { xclip -selection clipboard -o; }
plain_title() { [ "$(xdotool getwindowname "$1")" = "$title" ]; }
newer() { [ -f "$1" ] && [ "$1" -nt "$2" ]; }
same_bytes() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; }
contains_bytes() {  # file, bytes as printf writes them, what
  local want
  want="$(printf '%s' "$2" | od -An -tx1 | tr -d ' \n')"
  od -An -tx1 "$1" | tr -d ' \n' | grep -q "$want" || fail "$3: $1 lacks the bytes $want"
}

japanese='こんにちは、せかい。カタカナもひらがなも'
cipher="$(printf '%s' "$japanese" | "$sorina_tr" --to-sorina -t utf-8)"
[ "$cipher" != "$japanese" ] || fail "sorina-tr did not translate"
back="$(printf '%s' "$cipher" | "$sorina_tr" --to-japanese -t utf-8)"
cipher_sjis="$(printf '%s' "$japanese" | "$sorina_tr" --to-sorina -t cp932 | od -An -tx1 | tr -d ' \n')"

# 1. First window: paste Japanese, Ctrl+J, the page written and shown, the title back.
touch "$scratch/mark"
start "$scratch/log1"
first="$win"
xprop -id "$first" _NET_WM_ICON | grep -q 'Icon (48 x 48)' || fail "the window has no icon of its own"
[ "$(xprop -id "$first" WM_CLASS)" = 'WM_CLASS(STRING) = "sorina", "sorina"' ] || fail "WM_CLASS, the desktop entry's StartupWMClass"
paste_text "$japanese"
keys ctrl+j
wait_for 100 newer "$app/temp.html" "$scratch/mark" || fail "Ctrl+J wrote no temp.html"
wait_for 50 plain_title "$first" || fail "title is $(xdotool getwindowname "$first")"
od -An -tx1 "$app/temp.html" | tr -d ' \n' | grep -q "$cipher_sjis" || fail "temp.html lacks the translation"

# 2. Ctrl+C copies the result, not the box's selection.
printf 'old' | xclip -selection clipboard -i
keys ctrl+c
wait_for 30 [ "$(clipboard)" = "$cipher" ] || fail "clipboard holds '$(clipboard)'"

# 3. Ctrl+A on the cipher text gives the Japanese back.
paste_text "$cipher"
cp "$app/temp.html" "$scratch/page.before"
keys ctrl+a
wait_for 100 eval '! cmp -s "$app/temp.html" "$scratch/page.before"' || fail "Ctrl+A wrote no new page"
keys ctrl+c
wait_for 30 [ "$(clipboard)" = "$back" ] || fail "Ctrl+A gave '$(clipboard)'"

# 4. Ctrl+H saves through the real dialog; the saved file is the page, byte for byte.
keys ctrl+h
wait_for 50 xdotool search --name 'HTMLファイルの保存' >/dev/null || fail "no save dialog"
xdotool type --delay 20 "$scratch/saved.html"
keys Return
wait_for 50 [ -f "$scratch/saved.html" ] || fail "nothing saved"
keys Return  # the confirmation box
same_bytes "$scratch/saved.html" "$app/temp.html" "saved page"

# 5. A file through the real dialog of the file command; the focus is back in the box, so
# what is typed next goes into the text.
printf '\x82\xb1\x82\xea\x82\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\r\n' >"$scratch/input.txt"  # これはファイル
cp "$app/temp.html" "$scratch/page.before"
keys alt+v f j
wait_for 50 xdotool search --name 'テキストファイルの翻訳' >/dev/null || fail "no open dialog"
xdotool type --delay 20 "$scratch/input.txt"
keys Return
wait_for 100 eval '! cmp -s "$app/temp.html" "$scratch/page.before"' || fail "the file command wrote no page"
wait_for 50 plain_title "$first" || fail "title after the file command"
expected_file="$(printf 'これはファイル' | "$sorina_tr" --to-sorina -t cp932 | od -An -tx1 | tr -d ' \n')"
od -An -tx1 "$app/temp.html" | tr -d ' \n' | grep -q "$expected_file" || fail "the file's page lacks its translation"
sleep 0.3
keys ctrl+End
xdotool type --delay 40 'typed'
cp "$app/temp.html" "$scratch/page.before"
keys ctrl+j
wait_for 100 eval '! cmp -s "$app/temp.html" "$scratch/page.before"' || fail "no page after typing"
contains_bytes "$app/temp.html" 'typed' "text typed after the file command"

# 6. A second window with a file given as its argument: read into its box, not translated;
# its pages go to a folder of its own, and the first window's page stays as it was. The name
# is Shift_JIS, as in an old archive: not valid UTF-8, it still opens.
cp "$app/temp.html" "$scratch/first.page"
arg="$scratch/$(printf '\x83\x5c\x83\x8a\x83\x69').txt"  # ソリナ.txt
printf '\xef\xbb\xbf\xe3\x81\x82\xe3\x81\x84\n' >"$arg"  # UTF-8: あい
start "$scratch/log2" "$arg"
second="$win"
own="$(find "$XDG_DATA_HOME/sorina" -mindepth 1 -maxdepth 1 -type d -name 'window-*')"
[ -n "$own" ] && [ "$(stat -c %a "$own")" = 700 ] || fail "no private folder for the second window"
[ ! -e "$own/temp.html" ] || fail "the file argument was translated"
keys ctrl+j
wait_for 100 [ -f "$own/temp.html" ] || fail "the second window wrote no page of its own"
contains_bytes "$own/temp.html" "$(printf 'あい' | "$sorina_tr" --to-sorina -t cp932)" "second window's page"
same_bytes "$app/temp.html" "$scratch/first.page" "first window's page after the second's run"

# 7. Closing: each window deletes its own files, the second its folder, and both end.
xdotool windowactivate --sync "$second"
keys alt+F4
wait_for 50 [ ! -e "$own" ] || fail "the second window's folder is left"
[ -f "$app/temp.html" ] || fail "the second window deleted the first one's page"
xdotool windowactivate --sync "$first"
keys alt+F4
wait_for 50 [ ! -e "$app/temp.html" ] || fail "temp.html is left"
for p in "${pids[@]}"; do
  wait_for 50 eval "! kill -0 $p 2>/dev/null" || fail "a window's process did not end"
done
[ ! -e "$app/web.html" ] && [ ! -e "$app/sorina.lock" ] || fail "working files are left: $(ls "$app")"
pids=()
echo "e2e: passed"
