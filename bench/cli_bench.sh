#!/usr/bin/env bash
# Times sorina-tr against the tools people would use instead for the same kana-for-kana
# substitution -- perl tr///, python3 str.translate, ICU uconv -x, GNU sed y/// -- and against
# cat, on a Japanese corpus built from manpages-ja, in code page 932 and in UTF-8. Every tool
# writes to a file; all outputs must be byte-identical. Prints seconds (best of the runs),
# MB/s of input, and each tool's time as a multiple of sorina-tr's, all from this one run.
# cat and sorina-tr run twice: into a fresh file, and replacing the file of their last run, as
# a user re-running a command does. On ext4 both pay for the old file's pages and wait for
# the new file's data to be handed to the disk (cat when it closes the file it truncated,
# sorina-tr when it renames its new file over the old); the replace rows show that cost.
#
# Then the runs through pipes against `cat FILE | cat`, 1 MB and 10 MB inputs against cat, and
# every pair of encodings against iconv converting alone and against iconv, perl tr/// and
# iconv back in a pipeline.
#
#   bench/cli_bench.sh [--repeat N] [--slow-repeat N] [--both-directions] [--no-memory]
#                      [--no-pipes] [--no-pairs] [--no-tools]
#
# SORINA_TR names the binary (default build/default/cli/sorina-tr, built if missing);
# SORINA_TR_BEFORE, if set, another build timed beside it in the same run (rows "before").
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=3        # runs of cat and sorina-tr
slow_repeat=1   # runs of the other tools, which take seconds each
directions=(to-sorina)
memory=1
pipes=1
pairs=1
tools=1
chars=41000000  # about 70 MB in code page 932, 100 MB in UTF-8
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat) repeat=$2; shift 2 ;;
    --slow-repeat) slow_repeat=$2; shift 2 ;;
    --both-directions) directions=(to-sorina to-japanese); shift ;;
    --no-memory) memory=0; shift ;;
    --no-pipes) pipes=0; shift ;;
    --no-pairs) pairs=0; shift ;;
    --no-tools) tools=0; shift ;;
    --chars) chars=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

./scripts/deps.sh --bench
tr_bin=${SORINA_TR:-build/default/cli/sorina-tr}
if [ ! -x "$tr_bin" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target sorina-tr
fi
python=/usr/bin/python3

work=bench/corpus/cli
mkdir -p "$work/out"
for enc in cp932 utf-8; do
  corpus="$work/ja.$enc"
  if [ ! -s "$corpus" ] || [ "$(cat "$corpus.chars" 2>/dev/null)" != "$chars" ]; then
    echo "Building the $enc corpus ($chars characters)..."
    "$python" bench/make_corpus.py --chars "$chars" --encoding "$enc" --out "$corpus" --stats
    echo "$chars" > "$corpus.chars"
  fi
done

# sed reads code page 932 only in a locale of that charset; glibc builds one from its
# WINDOWS-31J charmap into a folder of our own.
locales="$work/locale"
if [ ! -d "$locales/ja_JP.WINDOWS-31J" ]; then
  mkdir -p "$locales"
  localedef -i ja_JP -f WINDOWS-31J "$locales/ja_JP.WINDOWS-31J" 2>/dev/null || true
fi

# The substitution the others are given: the 80 pairs typed in, and from them every form
# the engine folds onto a row -- katakana, and half-width katakana (as NFKC composes them)
# -- since sorina-tr translates those too and the outputs must match.
pairs() {
  "$python" - "$1" <<'EOF'
import sys, unicodedata
JA = ("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
      "がぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽっゃゅょぁぃぅぇぉ")
SO = ("ワミフネトアチルテヨラキヌヘホサヒユセソハシスメオマリクケロヤイツレコタヲモナニウエノカムン"
      "ダジヅデゾバギブゲボガビグベゴザヂズゼドプペパポピッャュョァィゥェォ")
assert len(JA) == len(SO) == 80
def forms(hiragana):
    katakana = chr(ord(hiragana) + 0x60)
    half = [chr(c) for c in range(0xFF66, 0xFF9E)
            if c != 0xFF70 and unicodedata.normalize("NFKC", chr(c)) == katakana]
    return [hiragana, katakana] + half
src, dst = [], []
for row, (ja, so) in enumerate(zip(JA, SO)):
    if sys.argv[1] == "to-sorina":
        keys, value = forms(ja), so
    else:
        # The eight small kana rows match their full-width katakana alone.
        keys, value = (forms(chr(ord(so) - 0x60)) if row < 72 else [so]), ja
    src += keys
    dst += [value] * len(keys)
print("".join(src))
print("".join(dst))
EOF
}

best() {  # best of N runs of a command, in seconds; the output file is removed before each
  local n=$1 out=$2; shift 2
  local best_s="" s e d
  for _ in $(seq "$n"); do
    [ "${keep_output:-0}" = 1 ] || rm -f "$out"
    sync
    s=$EPOCHREALTIME
    "$@"
    e=$EPOCHREALTIME
    d=$(echo "$e - $s" | bc -l)
    if [ -z "$best_s" ] || [ "$(echo "$d < $best_s" | bc -l)" = 1 ]; then best_s=$d; fi
  done
  echo "$best_s"
}

status=0
# --no-tools leaves out these rows, the tools against sorina-tr on the whole corpus.
if [ "$tools" = 1 ]; then
for dir in "${directions[@]}"; do
  mapfile -t pr < <(pairs "$dir")
  from=${pr[0]}; to=${pr[1]}
  rules=$("$python" -c 'import sys; print(" ".join(f"{a} > {b};" for a, b in zip(sys.argv[1], sys.argv[2])))' "$from" "$to")
  for enc in cp932 utf-8; do
    corpus="$work/ja.$enc"
    out="$work/out"
    bytes=$(stat -c %s "$corpus")
    mb=$(echo "$bytes / 1000000" | bc -l)
    cat "$corpus" > /dev/null  # warm the cache
    if [ "$enc" = cp932 ]; then
      perl_layers='BEGIN { binmode STDIN, ":encoding(cp932)"; binmode STDOUT, ":encoding(cp932)" }'
      perl_flags=(); sed_env=(LOCPATH="$locales" LC_ALL=ja_JP.WINDOWS-31J)
      sed_from=$(printf %s "$from" | iconv -f UTF-8 -t CP932); sed_to=$(printf %s "$to" | iconv -f UTF-8 -t CP932)
      icu=windows-31j
    else
      perl_layers=''; perl_flags=(-CSD); sed_env=(LC_ALL=C.UTF-8)
      sed_from=$from; sed_to=$to
      icu=utf-8
    fi
    declare -A time=()
    time[cat]=$(best "$repeat" "$out/cat" sh -c 'cat "$1" > "$2"' sh "$corpus" "$out/cat")
    time[sorina-tr]=$(best "$repeat" "$out/sorina-tr" "$tr_bin" "--$dir" -o "$out/sorina-tr" "$corpus")
    # The same again, each run replacing the output the last one left.
    time[cat-replace]=$(keep_output=1 best "$repeat" "$out/cat" sh -c 'cat "$1" > "$2"' sh "$corpus" "$out/cat")
    time[sorina-tr-replace]=$(keep_output=1 best "$repeat" "$out/sorina-tr" "$tr_bin" "--$dir" -o "$out/sorina-tr" \
      "$corpus")
    tools=(sorina-tr sorina-tr-replace)
    if [ -n "${SORINA_TR_BEFORE:-}" ]; then
      time[before]=$(best "$repeat" "$out/before" "$SORINA_TR_BEFORE" "--$dir" -o "$out/before" "$corpus")
      time[before-replace]=$(keep_output=1 best "$repeat" "$out/before" "$SORINA_TR_BEFORE" "--$dir" -o "$out/before" \
        "$corpus")
      tools+=(before before-replace)
    fi
    time[perl]=$(best "$slow_repeat" "$out/perl" sh -c 'in=$1 out=$2; shift 2; perl -Mutf8 "$@" < "$in" > "$out"' \
      sh "$corpus" "$out/perl" "${perl_flags[@]}" -0777 -pe "$perl_layers tr/$from/$to/")
    time[python3]=$(best "$slow_repeat" "$out/python3" "$python" -c '
import sys
src, dst, enc, inp, outp = sys.argv[1:]
table = str.maketrans(src, dst)
with open(inp, encoding=enc, newline="") as f, open(outp, "w", encoding=enc, newline="") as o:
    o.write(f.read().translate(table))' "$from" "$to" "$enc" "$corpus" "$out/python3")
    time[uconv]=$(best "$slow_repeat" "$out/uconv" sh -c 'uconv -f "$1" -t "$1" -x "$2" < "$3" > "$4"' sh \
      "$icu" "$rules" "$corpus" "$out/uconv")
    time[sed]=$(best "$slow_repeat" "$out/sed" env "${sed_env[@]}" sh -c 'sed "y/$1/$2/" < "$3" > "$4"' sh \
      "$sed_from" "$sed_to" "$corpus" "$out/sed")

    printf '\n%s, %s: %.1f MB\n' "$dir" "$enc" "$mb"
    printf '  %-18s %9s %10s %12s  %s\n' tool seconds MB/s "x sorina-tr" output
    fastest_other=""
    for tool in "${tools[@]}" cat cat-replace perl python3 uconv sed; do
      t=${time[$tool]}
      same=""
      case "$tool" in
        sorina-tr) ;;
        sorina-tr-replace|before-replace) same="(replacing its last output)" ;;
        before) if cmp -s "$out/before" "$out/sorina-tr"; then same="identical"; else same="DIFFERS"; status=1; fi ;;
        cat) same="(the input)" ;;
        cat-replace) same="(the input, replacing its last output)" ;;
        *) if cmp -s "$out/$tool" "$out/sorina-tr"; then same="identical"; else same="DIFFERS"; status=1; fi ;;
      esac
      printf '  %-18s %9.3f %10.0f %12.2f  %s\n' "$tool" "$t" "$(echo "$mb / $t" | bc -l)" \
        "$(echo "$t / ${time[sorina-tr]}" | bc -l)" "$same"
      case "$tool" in
        sorina-tr*|cat*|before*) ;;
        *) if [ -z "$fastest_other" ] || [ "$(echo "$t < ${time[$fastest_other]}" | bc -l)" = 1 ]; then
             fastest_other=$tool
           fi ;;
      esac
    done
    for mode in "" -replace; do
      what=${mode:+replacing the last output}; what=${what:-into a fresh file}
      printf '  %s:\n' "$what"
      printf '    goal: at least 15 times faster than the fastest other tool (%s, into a fresh file): %.1f times\n' \
        "$fastest_other" "$(echo "${time[$fastest_other]} / ${time[sorina-tr$mode]}" | bc -l)"
      printf '    goal: at most 2 times the time of cat: %.2f times\n' \
        "$(echo "${time[sorina-tr$mode]} / ${time[cat$mode]}" | bc -l)"
    done
    printf '  replacing costs sorina-tr %.0f ms and cat %.0f ms more than a fresh file\n' \
      "$(echo "(${time[sorina-tr-replace]} - ${time[sorina-tr]}) * 1000" | bc -l)" \
      "$(echo "(${time[cat-replace]} - ${time[cat]}) * 1000" | bc -l)"
    unset time
  done
done
fi

# sorina-tr and, when set, the build before it, each under its row name.
trs=(sorina-tr "$tr_bin")
[ -n "${SORINA_TR_BEFORE:-}" ] && trs+=(before "$SORINA_TR_BEFORE")

ratio() { echo "$1 / $2" | bc -l; }

# One run of a command, in seconds; the file named first (if any) is removed before it.
once() {
  local out=$1 s e
  shift
  [ -z "$out" ] || rm -f "$out"
  sync
  s=$EPOCHREALTIME
  "$@"
  e=$EPOCHREALTIME
  echo "$e - $s" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
least() { printf '%s\n' "$@" | sort -g | head -1; }
# cat with the redirect made by this shell, as sorina-tr runs with -o: no shell of its own.
cat_to() { cat "$1" > "$2"; }

if [ "$pipes" = 1 ]; then
  # The runs of a row take turns with cat's, round after round, so that a moment when the
  # machine is busy falls on all of them alike; the median and the best of the rounds.
  rounds=$((repeat * 3))
  for enc in cp932 utf-8; do
    corpus="$work/ja.$enc"
    cat "$corpus" > /dev/null
    declare -A runs=()
    keys=(cat)
    for ((k = 0; k < ${#trs[@]}; k += 2)); do for how in into from both; do keys+=("$k-$how"); done; done
    for _ in $(seq "$rounds"); do
      for key in "${keys[@]}"; do
        [ "$key" = cat ] || bin=${trs[${key%%-*} + 1]}
        case $key in
          cat) t=$(once "" sh -c 'cat "$1" | cat > /dev/null' sh "$corpus") ;;
          *-into) t=$(once "" sh -c '"$1" --to-sorina < "$2" | cat > /dev/null' sh "$bin" "$corpus") ;;
          *-from) t=$(once "" sh -c 'cat "$2" | "$1" --to-sorina > /dev/null' sh "$bin" "$corpus") ;;
          *-both) t=$(once "" sh -c 'cat "$2" | "$1" --to-sorina | cat > /dev/null' sh "$bin" "$corpus") ;;
        esac
        runs[$key]+="$t "
      done
    done
    # shellcheck disable=SC2086
    c_med=$(median ${runs[cat]}) c_best=$(least ${runs[cat]})
    printf '\nthrough pipes, %s (%.1f MB), %d rounds, against cat FILE | cat: median %.3f s, best %.3f s\n' "$enc" \
      "$(echo "$(stat -c %s "$corpus") / 1000000" | bc -l)" "$rounds" "$c_med" "$c_best"
    printf '  %-18s %-40s %9s %10s %9s %10s\n' tool run median "x cat|cat" best "x cat|cat"
    for key in "${keys[@]}"; do
      [ "$key" = cat ] && continue
      name=${trs[${key%%-*}]}
      case $key in
        *-into) what='sorina-tr < FILE | cat > /dev/null' ;;
        *-from) what='cat FILE | sorina-tr > /dev/null' ;;
        *-both) what='cat FILE | sorina-tr | cat > /dev/null' ;;
      esac
      # shellcheck disable=SC2086
      med=$(median ${runs[$key]}) bst=$(least ${runs[$key]})
      printf '  %-18s %-40s %9.3f %10.2f %9.3f %10.2f\n' "$name" "$what" "$med" "$(ratio "$med" "$c_med")" "$bst" \
        "$(ratio "$bst" "$c_best")"
    done
    echo '  goal: at most 1.1 times cat FILE | cat'
    unset runs
  done

  # Short inputs: the start of the UTF-8 corpus, cut at a line's end. cat runs as the row's
  # goal has it, by sh -c (which adds a shell's start to cat's time), and as sorina-tr runs,
  # its output redirected by this shell.
  for size in 1000000 10000000; do
    small="$work/small.$size"
    "$python" -c 'import sys; d = open(sys.argv[1], "rb").read(int(sys.argv[2])); open(sys.argv[3], "wb").write(d[:d.rfind(b"\n") + 1])' \
      "$work/ja.utf-8" "$size" "$small"
    rounds=$((repeat * 10))
    declare -A runs=()
    keys=(sh-cat cat)
    for ((k = 0; k < ${#trs[@]}; k += 2)); do keys+=("$k"); done
    for _ in $(seq "$rounds"); do
      for key in "${keys[@]}"; do
        case $key in
          sh-cat) t=$(once "$work/out/cat" sh -c 'cat "$1" > "$2"' sh "$small" "$work/out/cat") ;;
          cat) t=$(once "$work/out/cat" cat_to "$small" "$work/out/cat") ;;
          *) t=$(once "$work/out/small$key" "${trs[key + 1]}" --to-sorina -o "$work/out/small$key" "$small") ;;
        esac
        runs[$key]+="$t "
      done
    done
    # shellcheck disable=SC2086
    s_med=$(median ${runs[sh-cat]}) s_best=$(least ${runs[sh-cat]}) c_med=$(median ${runs[cat]}) \
      c_best=$(least ${runs[cat]})
    printf '\n%d MB of UTF-8 into a fresh file, %d rounds: sh -c cat median %.4f s, best %.4f s; cat median %.4f s, best %.4f s\n' \
      $((size / 1000000)) "$rounds" "$s_med" "$s_best" "$c_med" "$c_best"
    printf '  %-18s %9s %9s %12s %12s\n' tool median best "x sh -c cat" "x cat"
    for ((k = 0; k < ${#trs[@]}; k += 2)); do
      # shellcheck disable=SC2086
      med=$(median ${runs[$k]}) bst=$(least ${runs[$k]})
      printf '  %-18s %9.4f %9.4f %5.2f %5.2f  %5.2f %5.2f\n' "${trs[k]}" "$med" "$bst" "$(ratio "$med" "$s_med")" \
        "$(ratio "$bst" "$s_best")" "$(ratio "$med" "$c_med")" "$(ratio "$bst" "$c_best")"
    done
    [ "$size" = 1000000 ] && echo '  goal: at most 1.3 times sh -c cat (median, best)'
    unset runs
  done
fi

if [ "$pairs" = 1 ]; then
  # The same text in the encodings that have no corpus of their own.
  for enc in euc-jp iso-2022-jp utf-16le; do
    if [ ! -s "$work/ja.$enc" ] || [ "$(cat "$work/ja.$enc.chars" 2>/dev/null)" != "$chars" ]; then
      # What it cannot carry is left out (-c), which iconv reports by its exit status.
      iconv -c -f UTF-8 -t "${enc^^}" "$work/ja.utf-8" > "$work/ja.$enc" || true
      echo "$chars" > "$work/ja.$enc.chars"
    fi
  done
  mapfile -t pr < <(pairs to-sorina)
  iconv_name() { case $1 in cp932) echo CP932 ;; *) echo "${1^^}" ;; esac; }
  printf '\nbetween encodings, --to-sorina: seconds, and iconv'"'"'s time (converting alone, and with perl tr/// between two\n'
  printf 'iconvs) as a multiple of sorina-tr'"'"'s\n'
  printf '  %-24s %9s %9s %9s %9s %12s\n' pair sorina-tr before iconv pipeline "x iconv, x pipeline"
  for from in cp932 utf-8 euc-jp iso-2022-jp utf-16le; do
    for to in cp932 utf-8 euc-jp iso-2022-jp utf-16le; do
      [ "$from" = "$to" ] && continue
      corpus="$work/ja.$from"
      out="$work/out"
      cat "$corpus" > /dev/null
      # Bytes that do not decode are told once per run, not per row.
      t=$(best "$repeat" "$out/pair" sh -c '"$1" --to-sorina --from "$2" --to "$3" -o "$4" "$5" 2>/dev/null' sh \
        "$tr_bin" "$from" "$to" "$out/pair" "$corpus")
      tb=-
      if [ -n "${SORINA_TR_BEFORE:-}" ]; then
        tb=$(best "$repeat" "$out/pair-before" sh -c '"$1" --to-sorina --from "$2" --to "$3" -o "$4" "$5" 2>/dev/null' \
          sh "$SORINA_TR_BEFORE" "$from" "$to" "$out/pair-before" "$corpus")
        cmp -s "$out/pair" "$out/pair-before" || { echo "  $from -> $to: before DIFFERS"; status=1; }
      fi
      f=$(iconv_name "$from") g=$(iconv_name "$to")
      ti=$(best "$slow_repeat" "$out/iconv" sh -c 'iconv -c -f "$1" -t "$2" < "$3" > "$4"' sh "$f" "$g" "$corpus" \
        "$out/iconv")
      tp=$(best "$slow_repeat" "$out/pipeline" sh -c 'iconv -c -f "$1" -t UTF-8 < "$3" |
          perl -Mutf8 -CSD -pe "tr/$5/$6/" | iconv -c -f UTF-8 -t "$2" > "$4"' sh "$f" "$g" "$corpus" \
        "$out/pipeline" "${pr[0]}" "${pr[1]}")
      printf '  %-24s %9.3f %9s %9.3f %9.3f %6.2f %6.2f\n' "$from -> $to" "$t" \
        "$( [ "$tb" = - ] && echo - || printf %.3f "$tb")" "$ti" "$tp" "$(ratio "$ti" "$t")" "$(ratio "$tp" "$t")"
    done
  done
  echo '  goal: at least 2 times iconv and 5 times the pipeline'
fi

if [ "$memory" = 1 ]; then
  # About 1 GB through a pipe, so nothing is held but what streaming holds.
  copies=$(( (1000000000 + $(stat -c %s "$work/ja.cp932") - 1) / $(stat -c %s "$work/ja.cp932") ))
  rss=$( { for _ in $(seq "$copies"); do cat "$work/ja.cp932"; done; } |
         /usr/bin/time -f %M "$tr_bin" --to-sorina -o /dev/null 2>&1 >/dev/null | tail -1)
  printf '\npeak memory, %d copies of the code page 932 corpus (%.2f GB) through standard input: %.1f MB\n' \
    "$copies" "$(echo "$copies * $(stat -c %s "$work/ja.cp932") / 1000000000" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
fi
exit $status
