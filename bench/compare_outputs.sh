#!/usr/bin/env bash
# Compares the outputs of two sorina-tr builds on the manual-page corpus of bench/cli_bench.sh,
# in every pair of encodings and both directions (and with --read-kanji on its first
# megabytes): prints "same" or where the two first differ, and for a pair that differs how
# many lines do. A change meant to leave other inputs alone shows "same" on every row.
#
#   bench/compare_outputs.sh BEFORE AFTER [MEGABYTES_FOR_READ_KANJI]
set -euo pipefail
cd "$(dirname "$0")/.."
before=$1
after=$2
kanji_mb=${3:-2}
work=bench/corpus/cli
[ -s "$work/ja.utf-8" ] || { echo "no corpus: run bench/cli_bench.sh first" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The corpus in each encoding the converter reads.
declare -A input=(
  [cp932]="$work/ja.cp932" [utf-8]="$work/ja.utf-8" [euc-jp]="$work/ja.euc-jp" [iso-2022-jp]="$work/ja.iso-2022-jp"
)
iconv -f UTF-8 -t UTF-16LE "$work/ja.utf-8" > "$tmp/ja.utf-16le"
input[utf-16le]="$tmp/ja.utf-16le"
differing=0
compare() {  # name, then the arguments of both runs
  local name=$1
  shift
  "$before" "$@" > "$tmp/before" 2> "$tmp/before.err" || true
  "$after" "$@" > "$tmp/after" 2> "$tmp/after.err" || true
  if cmp -s "$tmp/before" "$tmp/after"; then
    printf '%-48s same\n' "$name"
  else
    differing=$((differing + 1))
    printf '%-48s DIFFERS: %s, %s lines\n' "$name" "$(cmp "$tmp/before" "$tmp/after" 2>&1 | head -1)" \
      "$(diff -a "$tmp/before" "$tmp/after" | grep -c '^<' || true)"
  fi
  if ! cmp -s "$tmp/before.err" "$tmp/after.err"; then
    printf '%-48s messages differ: %s | %s\n' "" "$(head -c 150 "$tmp/before.err")" "$(head -c 150 "$tmp/after.err")"
  fi
}
for from in cp932 utf-8 euc-jp iso-2022-jp utf-16le; do
  for to in cp932 utf-8 euc-jp iso-2022-jp utf-16le; do
    for direction in to-sorina to-japanese; do
      compare "$from -> $to --$direction" "--$direction" --from "$from" --to "$to" "${input[$from]}"
    done
    compare "$from -> $to detected" --to-sorina --to "$to" "${input[$from]}"
  done
  head -c $((kanji_mb * 1000000)) "${input[$from]}" > "$tmp/head"
  # Cut at a line end, so that no character is cut off.
  python3 - "$tmp/head" <<'PY'
import sys
p = sys.argv[1]
b = open(p, "rb").read()
open(p, "wb").write(b[: b.rfind(b"\n\x00" if p.endswith("16le") else b"\n") + 1])
PY
  [ "$from" = utf-16le ] && continue
  compare "$from -> utf-8 --read-kanji (${kanji_mb} MB)" --to-sorina --read-kanji --from "$from" --to utf-8 "$tmp/head"
done
echo "pairs that differ: $differing"
