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
# sorina-tr --write-kanji's messages: a missing converter, the refusal of root (as root), and
# the warning for ISO-2022-JP output (as the unprivileged test user, where Mozc is installed).
msg_missing="%1 is not installed: %2"
msg_install="install the Debian packages mozc-server and emacs-mozc-bin"
check "a missing converter in Japanese" \
  "$(first "$ja_env SORINA_MOZC_HELPER=/nonexistent/mozc_emacs_helper" "$tr" --to-japanese --write-kanji </dev/null)" \
  "sorina-tr: --write-kanji: $(ja "$msg_missing" /nonexistent/mozc_emacs_helper | sed "s|%2|$(ja "$msg_install" "")|")"
if [ -x /usr/bin/mozc_emacs_helper ] && [ -x /usr/lib/mozc/mozc_server ]; then
  if [ "$(id -u)" -eq 0 ]; then
    check "the refusal of root in Japanese" "$(first "$ja_env" "$tr" --to-japanese --write-kanji </dev/null)" \
      "sorina-tr: --write-kanji: $(ja "mozc_server refuses to run as root: run this as an ordinary user" "")"
  fi
  iso_warning="warning: --write-kanji does not write ISO-2022-JP: the kana are left as they are; choose another encoding with -t"
  check "the ISO-2022-JP warning of --write-kanji in Japanese" \
    "$(printf '\343\203\230\n' | "$(dirname "$0")/as_test_user.sh" env LANG=C.UTF-8 LANGUAGE=ja "$tr" --to-japanese \
      --write-kanji -t iso-2022-jp 2>&1 >/dev/null | head -n 1)" "sorina-tr: $(ja "$iso_warning" "")"
fi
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
