#!/usr/bin/env bash
# Runs one share of a QTest function's data rows, so that a function of many slow rows can
# be several ctests side by side: the rows whose place among the function's rows (from 0)
# leaves `part` when divided by `parts`. Usage: run_rows.sh test-binary function part parts
set -euo pipefail
test=$1 function=$2 part=$3 parts=$4
# -datatags prints "Class function tag" for each row.
mapfile -t tags < <("$test" -datatags | sed -n "s/^[^ ]* $function \(.*\)$/\1/p")
if [ ${#tags[@]} -eq 0 ]; then
  echo "run_rows.sh: $test lists no data rows for $function" >&2
  exit 1
fi
rows=()
for i in "${!tags[@]}"; do
  if (( i % parts == part )); then rows+=("$function:${tags[$i]}"); fi
done
[ ${#rows[@]} -gt 0 ] || { echo "run_rows.sh: no rows in part $part of $parts" >&2; exit 1; }
exec "$test" "${rows[@]}"
