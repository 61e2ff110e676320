#!/usr/bin/env bash
# Every message of the programs has its translation in every catalogue, and the catalogues
# pass msgfmt's checks; po/sorina.pot holds the messages the sources have now.
#   po/check.sh SOURCE_DIR LANG... (the message sources are listed in cmake/Catalogues.cmake)
set -euo pipefail
src="$1"; shift
cd "$src"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
sources="$(sed -n '/^set(SORINA_MESSAGE_SOURCES/,/)/p' cmake/Catalogues.cmake | grep -oE '[a-z_/]+\.cc')"
# shellcheck disable=SC2086
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=Fill:1 --no-location \
  --sort-output -o "$tmp/now.pot" $sources
ids() { msgcat --no-location --sort-output "$1" | sed -n '/^msgid/,/^msgstr/p' | grep -v '^msgstr'; }
diff <(ids "$tmp/now.pot") <(ids po/sorina.pot) >"$tmp/diff" ||
  { echo "po/sorina.pot is not the sources' (cmake --build DIR -t sorina_pot):"; cat "$tmp/diff"; exit 1; }
status=0
for lang in "$@"; do
  msgfmt --check -o /dev/null "po/$lang.po"
  msgmerge --quiet --no-fuzzy-matching -o "$tmp/$lang.po" "po/$lang.po" "$tmp/now.pot"
  stats="$(LC_ALL=C msgfmt --statistics -o /dev/null "$tmp/$lang.po" 2>&1)"
  echo "$lang: $stats"
  # "N translated messages." and nothing fuzzy or untranslated.
  grep -qE '^[0-9]+ translated messages?\.$' <<<"$stats" || status=1
  untranslated="$(msgattrib --untranslated --no-obsolete "$tmp/$lang.po" | grep -c '^msgid' || true)"
  [ "$untranslated" -le 1 ] || { echo "$lang: messages without a translation:"; msgattrib --untranslated --no-obsolete "$tmp/$lang.po"; status=1; }
done
exit $status
