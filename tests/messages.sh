#!/usr/bin/env bash
# The programs speak the user's language through the catalogues: Japanese under a Japanese
# locale (LANGUAGE=ja, or LANG=ja_JP.UTF-8 where that locale is installed), English under C.
# The expected texts are the catalogue's own, looked up by gettext(1) in the same folder.
#   tests/messages.sh SORINA_TR SORINA LOCALE_DIR
set -uo pipefail
tr="$1"; win="$2"; export TEXTDOMAINDIR="$3" TEXTDOMAIN=sorina
failed=0
# The first line the program prints for a command, under the locale given.
first() { local env="$1"; shift; env -i PATH="$PATH" $env "$@" 2>&1 | head -n 1; }
# The message of the catalogue for english, with %1 as value.
ja() { LANG=C.UTF-8 LANGUAGE=ja gettext -e -- "$1" | head -n 1 | sed "s|%1|$2|"; }
check() {  # name, got, expected
  if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: got '$2', expected '$3'"; failed=1; fi
}
# The first line of the translation of the message that begins with english.
ja_first() {
  msgunfmt "$TEXTDOMAINDIR/ja/LC_MESSAGES/sorina.mo" | msggrep --msgid -e "^$1" | sed "1,/^$/d" | sed -n '/^msgstr/,$p' |
    grep -m1 -vE '^msgstr ""$' | sed -E 's/^(msgstr )?"//; s/(\\n)?"$//'
}
ja_env="LANG=C.UTF-8 LANGUAGE=ja"
help_tr="$(sed -n 1p < <(env -i LC_ALL=C "$tr" --help))"
help_win="$(sed -n 1p < <(env -i LC_ALL=C "$win" --help))"
msg_option="unknown option '%1'"
msg_open="cannot open '%1': %2"
# name | environment | command | expected first line
check "sorina-tr --help in Japanese" "$(first "$ja_env" "$tr" --help)" "$(ja_first "Usage: sorina-tr")"
check "sorina --help in Japanese" "$(first "$ja_env" "$win" --help)" "$(ja_first "Usage: sorina \\[FILE\\]")"
check "usage error in Japanese" "$(first "$ja_env" "$tr" --bogus)" "sorina-tr: $(ja "$msg_option" --bogus)"
check "unreadable file in Japanese" "$(first "$ja_env" "$tr" --to-sorina /nonexistent/x | sed 's/: [^:]*$//')" \
  "sorina-tr: $(ja "$msg_open" /nonexistent/x | sed 's/: %2$//')"
# A warning of the converter's stream, its parts each the catalogue's.
msg_bad="%1: byte offset %2: %3 does not decode as %4"
check "a stream warning in Japanese" \
  "$(first "$ja_env" sh -c 'printf "a\377\n" | "$0" --to-sorina -f utf-8 >/dev/null' "$tr")" \
  "sorina-tr: $(ja "warning: %1; kept as it was" "$(ja "$msg_bad" "standard input" | sed 's|%2|1|; s|%3|FF|; s|%4|UTF-8|')")"
check "sorina-tr --help in English under C" "$(first "LANG=C LANGUAGE=ja" "$tr" --help)" "$help_tr"
check "sorina --help in English under C" "$(first "LC_ALL=C LANGUAGE=ja" "$win" --help)" "$help_win"
check "usage error in English under C" "$(first "LANG=C LANGUAGE=ja" "$tr" --bogus)" "sorina-tr: unknown option '--bogus'"
check "English without LANGUAGE" "$(first "LANG=C.UTF-8" "$tr" --bogus)" "sorina-tr: unknown option '--bogus'"
# The Japanese help is not the English one (the catalogue was found at all).
[ "$(first "$ja_env" "$tr" --help)" != "$help_tr" ] || { echo "FAIL the Japanese help is the English one"; failed=1; }
if locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$'; then
  check "usage error under LANG=ja_JP.UTF-8" "$(first "LANG=ja_JP.UTF-8" "$tr" --bogus)" "sorina-tr: $(ja "$msg_option" --bogus)"
fi
exit $failed
