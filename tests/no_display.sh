#!/usr/bin/env bash
# sorina without a display: one clear line on standard error and exit code 1, not Qt's
# plugin abort; --help and --version print and exit 0 without one.
set -uo pipefail
sorina="$1"
version="$2"
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
check() {  # expected code, what, command...
  local want="$1" what="$2" rc
  shift 2
  "$@" >/dev/null 2>"$err"
  rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAILED: $what: exit code $rc, expected $want"; cat "$err"; exit 1
  fi
}
check 1 "no DISPLAY" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$sorina"
[ "$(wc -l <"$err")" -eq 1 ] && grep -q '^sorina: no display' "$err" || { echo "FAILED: message: $(cat "$err")"; exit 1; }
check 1 "a display nobody serves" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:989 "$sorina" file.txt
[ "$(wc -l <"$err")" -eq 1 ] || { echo "FAILED: message: $(cat "$err")"; exit 1; }
for opt in --help --version; do
  check 0 "$opt" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$sorina" "$opt"
  [ ! -s "$err" ] || { echo "FAILED: $opt wrote to standard error: $(cat "$err")"; exit 1; }
done
out="$(env -u DISPLAY "$sorina" --version)"
[ "$out" = "sorina $version" ] || { echo "FAILED: --version printed '$out'"; exit 1; }
echo "passed"
