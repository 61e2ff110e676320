#!/usr/bin/env bash
# sorina-tr --write-kanji end to end: the usage error, exit code 5 and its messages, then the
# decoded ソリナ語 written as Japanese in each encoding, every other byte kept. Mozc runs as the unprivileged test user when root.
#   tests/write_kanji.sh SORINA_TR
set -uo pipefail
tr_bin="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
as_user="$here/as_test_user.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# The usage error and the refusals need no converter.
"$tr_bin" --to-sorina --write-kanji </dev/null >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q -- "--to-japanese" "$work/err" || fail "--write-kanji with --to-sorina: $(cat "$work/err")"
SORINA_MOZC_HELPER=/nonexistent/mozc_emacs_helper "$as_user" "$tr_bin" --to-japanese --write-kanji </dev/null >/dev/null 2>"$work/err"
[ $? -eq 5 ] && grep -q "install the Debian packages mozc-server and emacs-mozc-bin" "$work/err" ||
  fail "missing helper: $(cat "$work/err")"
if [ ! -x /usr/bin/mozc_emacs_helper ] || [ ! -x /usr/lib/mozc/mozc_server ]; then
  echo "SKIP: Mozc is not installed (Debian packages mozc-server and emacs-mozc-bin); the conversions are not tested"
  [ $fails -eq 0 ] && exit 0 || exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  "$tr_bin" --to-japanese --write-kanji </dev/null >/dev/null 2>"$work/err"
  [ $? -eq 5 ] && grep -q "refuses to run as root" "$work/err" || fail "as root: $(cat "$work/err")"
fi

# name, the Japanese line as ciphered (kana only), what comes back; every line ends in CR LF
# but the last.
cases=(
  "sentence|せいふはほせいよさんあんをていしゅつする。|政府は補正予算案を提出する。"
  "number|やくさんぜんにんがあつまった。|約3000人が集まった。"
  "date|にせんにじゅうよねんしがつついたちに|2024年4月1日に"
  "latin_and_katakana|ABC コーヒーをのむ 123|ABC コーヒーを飲む 123"
  "empty||"
)
: >"$work/plain.txt"
: >"$work/expected.txt"
n=${#cases[@]}
for i in "${!cases[@]}"; do
  IFS='|' read -r name kana written <<<"${cases[$i]}"
  end=$'\r\n'
  [ "$i" -eq $((n - 1)) ] && end=""
  printf '%s%s' "$kana" "$end" >>"$work/plain.txt"
  printf '%s%s' "$written" "$end" >>"$work/expected.txt"
done
"$tr_bin" --to-sorina -o "$work/cipher.txt" "$work/plain.txt" || fail "ciphering the fixture"
for enc in utf-8 cp932 euc-jp utf-16le; do
  iconv -f utf-8 -t "$enc" "$work/cipher.txt" >"$work/cipher.$enc"
  iconv -f utf-8 -t "$enc" "$work/expected.txt" >"$work/expected.$enc"
  chmod 644 "$work/cipher.$enc"
  "$as_user" "$tr_bin" --to-japanese --write-kanji -f "$enc" "$work/cipher.$enc" >"$work/out.$enc" 2>"$work/err"
  rc=$?
  [ $rc -eq 0 ] || fail "$enc: exit $rc: $(cat "$work/err")"
  cmp -s "$work/out.$enc" "$work/expected.$enc" ||
    fail "$enc: got $(iconv -f "$enc" -t utf-8 "$work/out.$enc" | od -c | head -20)"
done

# A byte that does not decode stays where it was, and the kana around it are written.
printf 'ヘミクマ\xffヘミクマ\n' >"$work/bad.txt"
chmod 644 "$work/bad.txt"
"$as_user" "$tr_bin" --to-japanese --write-kanji -f utf-8 "$work/bad.txt" >"$work/out.bad" 2>"$work/err"
printf '政府は\xff政府は\n' | cmp -s - "$work/out.bad" || fail "bad byte: $(od -c "$work/out.bad")"

# --jobs N starts N converters: a helper that notes each start before it becomes the real one.
mkdir "$work/starts" && chmod 777 "$work/starts"
cat >"$work/helper" <<EOF
#!/bin/sh
mktemp "$work/starts/start.XXXXXX" >/dev/null
exec /usr/bin/mozc_emacs_helper "\$@"
EOF
chmod 755 "$work/helper"
for jobs in 1 3; do
  rm -f "$work/starts"/*
  SORINA_MOZC_HELPER="$work/helper" "$as_user" "$tr_bin" --to-japanese --write-kanji --jobs "$jobs" -f utf-8 \
    "$work/cipher.utf-8" >"$work/out.jobs" 2>"$work/err"
  started=$(find "$work/starts" -type f | wc -l)
  [ "$started" -eq "$jobs" ] || fail "--jobs $jobs started $started converters"
  cmp -s "$work/out.jobs" "$work/expected.utf-8" || fail "--jobs $jobs: $(cat "$work/err") $(od -c "$work/out.jobs" | head -5)"
done
"$tr_bin" --to-japanese --write-kanji --jobs 33 </dev/null >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q "at most 32" "$work/err" || fail "--jobs 33: $(cat "$work/err")"

# A run ended by a signal ends its converters and removes their homes, and leaves the file -o
# names as it was, with no temporary file beside it (as any failed run of sorina-tr).
for _ in $(seq 400); do cat "$work/cipher.utf-8"; echo; done >"$work/long.cipher"
chmod 644 "$work/long.cipher"
mkdir "$work/tmp" "$work/outdir" "$work/pid" && chmod 777 "$work/tmp" "$work/outdir" "$work/pid"
# Runs of this test's converters: their homes are under $work/tmp.
ours() {
  local p exe
  for p in /proc/[0-9]*; do
    exe="$(readlink "$p/exe" 2>/dev/null)" || continue
    case "$exe" in /usr/lib/mozc/mozc_server | */mozc_emacs_helper) ;; *) continue ;; esac
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -q "^HOME=$work/tmp/" && echo "${p#/proc/} $exe"
  done
}
for sig in TERM INT HUP; do
  printf 'old\n' >"$work/outdir/out.txt"
  chmod 666 "$work/outdir/out.txt"
  rm -f "$work/pid/tr"
  # A job in the background starts with SIGINT ignored, which sorina-tr leaves so.
  "$as_user" sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$work/pid/tr" env --default-signal=INT TMPDIR="$work/tmp" \
    "$tr_bin" --to-japanese --write-kanji --jobs 2 -f utf-8 -o "$work/outdir/out.txt" "$work/long.cipher" 2>"$work/err" &
  runner=$!
  # Once the converters run and the new file (unnamed, or named beside the old one) has a
  # first part.
  written=0
  for _ in $(seq 600); do
    tr_pid="$(cat "$work/pid/tr" 2>/dev/null)"
    for f in /proc/"${tr_pid:-none}"/fd/*; do
      case "$(readlink "$f" 2>/dev/null)" in
        "$work/outdir/"*) [ "$(stat -Lc %s "$f" 2>/dev/null || echo 0)" -gt 0 ] && written=1 ;;
      esac
    done
    [ $written -eq 1 ] && [ -n "$(ours)" ] && break
    sleep 0.1
  done
  [ $written -eq 1 ] || fail "SIG$sig: the run wrote nothing in 60 s: $(cat "$work/err")"
  kill -"$sig" "$tr_pid"
  wait "$runner"
  rc=$?
  [ $rc -eq $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: exit $rc: $(cat "$work/err")"
  left="$(ours)"
  [ -z "$left" ] || fail "SIG$sig: converters left running: $left"
  [ -z "$(ls -A "$work/tmp")" ] || fail "SIG$sig: homes left: $(ls -A "$work/tmp")"
  [ "$(cat "$work/outdir/out.txt")" = old ] || fail "SIG$sig: the output file was replaced"
  [ "$(ls -A "$work/outdir")" = out.txt ] || fail "SIG$sig: left beside it: $(ls -A "$work/outdir")"
  # Nothing is left to end the next round's servers.
  for pid in $(ours | cut -d' ' -f1); do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "${work:?}/tmp/"*
done

[ $fails -eq 0 ] && echo "all passed" && exit 0
exit 1
