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

[ $fails -eq 0 ] && echo "all passed" && exit 0
exit 1
