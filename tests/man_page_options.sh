#!/usr/bin/env bash
# Every option sorina-tr --help lists is in its man page, so that the page keeps up.
#   tests/man_page_options.sh SORINA_TR MAN_PAGE
set -euo pipefail
listed="$("$1" --help | grep -oE -- '(^|[ ,[|(])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)"
[ -n "$listed" ] || { echo "no options in --help"; exit 1; }
# The page writes a dash as \-.
page="$(sed 's/\\-/-/g' "$2")"
missing=()
for o in $listed; do
  grep -qE -- "(^|[^a-z0-9-])$o([^a-z0-9-]|$)" <<<"$page" || missing+=("$o")
done
[ ${#missing[@]} -eq 0 ] || { echo "not in $(basename "$2"): ${missing[*]}"; exit 1; }
echo "all $(wc -w <<<"$listed") options documented"
