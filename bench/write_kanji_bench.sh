#!/usr/bin/env bash
# --write-kanji: accuracy on the hand-written sentences of engine/writing/testdata (text →
# --to-sorina --read-kanji → --to-japanese --write-kanji, compared with the text) for the four
# held-out parts and the development part, and the speed of the mode over the held-out text
# repeated. Mozc runs as the unprivileged test user when root (tests/as_test_user.sh).
# The wrong sentences are listed for the development part only, which the rules are written
# from; SHOW_HELD_OUT=1 lists the held-out ones too.
#   bench/write_kanji_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build/default}")"
tr_bin="$build/cli/sorina-tr"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
for part in held_out held_out_2 held_out_3 held_out_4 development; do
  grep -v '^#' "$root/engine/writing/testdata/$part.tsv" | cut -f2 >"$work/$part.txt"
  "$tr_bin" --to-sorina --read-kanji "$work/$part.txt" >"$work/$part.cipher"
  chmod 644 "$work/$part.cipher"
  "$root/tests/as_test_user.sh" "$tr_bin" --to-japanese --write-kanji "$work/$part.cipher" >"$work/$part.out"
  python3 - "$part" "$work/$part.txt" "$work/$part.out" "${SHOW_HELD_OUT:-0}" <<'PY'
import difflib, re, sys
part, want_path, got_path, show_held_out = sys.argv[1:]
want = open(want_path, encoding='utf-8').read().splitlines()
got = open(got_path, encoding='utf-8').read().splitlines()
assert len(want) == len(got), (len(want), len(got))
kana = re.compile(r'^[\u3041-\u309f\u30fc]*$')
number = re.compile(r'[0-9]+(?:[万億][0-9]*)*[^\u3041-\u309f。、]?')
exact = chars = total = no_wrong = num_cases = num_right = 0
wrong = []
for w, g in zip(want, got):
    total += len(w)
    sm = difflib.SequenceMatcher(None, w, g, autojunk=False)
    chars += sum(b.size for b in sm.get_matching_blocks())
    if w == g:
        exact += 1
        no_wrong += 1
    else:
        # A word only written in kana where the text has kanji (or the reverse) is not wrong.
        if all(op == 'equal' or kana.match(w[i1:i2]) or kana.match(g[j1:j2]) for op, i1, i2, j1, j2 in sm.get_opcodes()):
            no_wrong += 1
        wrong.append((w, g))
    for m in number.finditer(w):
        num_cases += 1
        num_right += m.group(0) in g
n = len(want)
print(f'{part}: {n} sentences, exact {exact} ({100*exact/n:.1f} %), characters {100*chars/total:.1f} %, '
      f'no wrong word {no_wrong} ({100*no_wrong/n:.1f} %), numbers with counters {num_right}/{num_cases} '
      f'({100*num_right/max(num_cases,1):.1f} %)')
if part == 'development' or show_held_out == '1':
    for w, g in wrong:
        print(f'  {w}  →  {g}')
PY
done
# Speed: the held-out cipher text repeated 60 times (about 470 KB, as much decoded).
for _ in $(seq 60); do cat "$work/held_out.cipher"; done >"$work/big.cipher"
chmod 644 "$work/big.cipher"
bytes=$("$tr_bin" --to-japanese "$work/big.cipher" | wc -c)
start=$(date +%s.%N)
"$root/tests/as_test_user.sh" "$tr_bin" --to-japanese --write-kanji "$work/big.cipher" >/dev/null
end=$(date +%s.%N)
python3 -c "b=$bytes; t=$end-$start; print(f'speed: {b} bytes of decoded text in {t:.2f} s: {b/t/1e6:.3f} MB/s')"
# The converter's share of the run: sorina-tr's own processor time, read from /proc while it
# runs, against the time the run takes.
cat >"$work/share.py" <<'PY'
import os, subprocess, sys, time
start = time.time()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
tick = os.sysconf('SC_CLK_TCK')
own = 0.0
while p.poll() is None:
    try:
        fields = open(f'/proc/{p.pid}/stat').read().rsplit(')', 1)[1].split()
        own = (int(fields[11]) + int(fields[12])) / tick
    except OSError:
        pass
    time.sleep(0.05)
wall = time.time() - start
print(f"share: sorina-tr's own processor time {own:.2f} s of {wall:.2f} s; the converter's share {100 * (wall - own) / wall:.1f} %")
PY
chmod 644 "$work/share.py"
"$root/tests/as_test_user.sh" python3 "$work/share.py" "$tr_bin" --to-japanese --write-kanji "$work/big.cipher"
# The window: a 100 K-character text, the longest time without events and the cancel.
window_bench="$build/bench/write_kanji_window/sorina_write_kanji_window_bench"
if [ -x "$window_bench" ]; then
  "$root/tests/as_test_user.sh" env QT_QPA_PLATFORM=offscreen "$window_bench" "$work/held_out.cipher" 100000 2>/dev/null
fi
