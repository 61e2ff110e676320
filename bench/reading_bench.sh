#!/usr/bin/env bash
# sorina-tr --read-kanji on the manual page corpus (UTF-8) on one thread and on eight, beside
# the plain mode and MeCab's own program (mecab -Owakati and -Oyomi, and eight of them on
# eighths of the corpus) in the same run; then the peak memory of --read-kanji streaming 1 GB
# from a pipe. The commands take turns, one round after another, so that a load that comes
# and goes on the machine falls on all of them; prints each one's median over the rounds in
# MB/s of input, and the ratios of the medians, all from this one run.
#
#   bench/reading_bench.sh [--repeat N] [--chars N] [--stream-bytes N]
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=3
chars=8000000          # about 20 MB in UTF-8
stream_bytes=$((1 << 30))
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --chars) chars=$2; shift 2 ;;
    --stream-bytes) stream_bytes=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

./scripts/deps.sh --bench
tr_bin=${SORINA_TR:-build/default/cli/sorina-tr}
if [ ! -x "$tr_bin" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target sorina-tr -j5
fi

work=bench/corpus/reading
mkdir -p "$work"
corpus="$work/ja.utf-8"
if [ ! -s "$corpus" ] || [ "$(cat "$corpus.chars" 2>/dev/null)" != "$chars" ]; then
  python3 bench/make_corpus.py --chars "$chars" --encoding utf-8 --out "$corpus"
  echo "$chars" > "$corpus.chars"
fi
bytes=$(stat -c %s "$corpus")

# Each command once per round, in turn; its wall seconds appended to its file.
names=(plain one eight)
run_plain() { "$tr_bin" --to-sorina "$corpus"; }
run_one() { "$tr_bin" --to-sorina --read-kanji --jobs 1 "$corpus"; }
run_eight() { "$tr_bin" --to-sorina --read-kanji --jobs 8 "$corpus"; }
if command -v mecab >/dev/null; then
  # MeCab itself on the same text, with the dictionary it finds on its own.
  split -n l/8 -d "$corpus" "$work/eighth."
  names+=(wakati yomi wakati8)
fi
run_wakati() { mecab -b 1048576 -Owakati "$corpus"; }
run_yomi() { mecab -b 1048576 -Oyomi "$corpus"; }
run_wakati8() {
  for part in "$work"/eighth.0*; do mecab -b 1048576 -Owakati "$part" > /dev/null & done
  wait
}
for n in "${names[@]}"; do : > "$work/times.$n"; done
for _ in $(seq "$repeat"); do
  for n in "${names[@]}"; do
    s=$(date +%s.%N); "run_$n" > "$work/out" 2>/dev/null; e=$(date +%s.%N)
    echo "$e - $s" | bc -l >> "$work/times.$n"
  done
done
median() { sort -g "$work/times.$1" | awk '{t[NR] = $1} END {print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2}'; }
plain=$(median plain) one=$(median one) eight=$(median eight)

"$tr_bin" --to-sorina --read-kanji --jobs 1 "$corpus" > "$work/one" 2>/dev/null
"$tr_bin" --to-sorina --read-kanji --jobs 8 "$corpus" > "$work/eight" 2>/dev/null
cmp -s "$work/one" "$work/eight" || { echo "1 and 8 threads differ" >&2; exit 1; }
mbs() { echo "$bytes / $1 / 1000000" | bc -l; }
printf 'median of %d rounds, the commands in turn within each\n' "$repeat"
printf '%-28s %8.3f s %9.1f MB/s\n' "plain" "$plain" "$(mbs "$plain")"
printf '%-28s %8.3f s %9.1f MB/s\n' "--read-kanji --jobs 1" "$one" "$(mbs "$one")"
printf '%-28s %8.3f s %9.1f MB/s   %.1f x one thread\n' "--read-kanji --jobs 8" "$eight" "$(mbs "$eight")" \
  "$(echo "$one / $eight" | bc -l)"

if [ -s "$work/times.wakati" ]; then
  wakati=$(median wakati) yomi=$(median yomi) wakati8=$(median wakati8)
  rm -f "$work"/eighth.0*
  printf '%-28s %8.3f s %9.1f MB/s\n' "mecab -Owakati" "$wakati" "$(mbs "$wakati")"
  printf '%-28s %8.3f s %9.1f MB/s\n' "mecab -Oyomi" "$yomi" "$(mbs "$yomi")"
  printf '%-28s %8.3f s %9.1f MB/s\n' "8 x mecab -Owakati, eighths" "$wakati8" "$(mbs "$wakati8")"
  printf 'ratios: --jobs 1 / mecab -Owakati %.2f, / mecab -Oyomi %.2f; --jobs 8 / 8 x mecab -Owakati %.2f\n' \
    "$(echo "$one / $wakati" | bc -l)" "$(echo "$one / $yomi" | bc -l)" "$(echo "$eight / $wakati8" | bc -l)"
fi
rm -f "$work"/times.* "$work"/eighth.0*

# Peak memory streaming from a pipe: the corpus over and over, cut at stream_bytes.
# The loop ends when head has taken enough and cat's writes fail.
/usr/bin/time -o "$work/peak.txt" -f '%M' "$tr_bin" --to-sorina --read-kanji --jobs 8 \
  < <(while cat "$corpus"; do :; done 2>/dev/null | head -c "$stream_bytes") > /dev/null 2>&1
peak=$(tail -1 "$work/peak.txt")
printf 'peak memory streaming %d MB through --read-kanji --jobs 8: %.1f MB\n' \
  "$((stream_bytes / 1000000))" "$(echo "$peak / 1024" | bc -l)"
rm -f "$work/out" "$work/one" "$work/eight"
