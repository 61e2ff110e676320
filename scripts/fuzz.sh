#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each for the given seconds
# (default 20) on a scratch copy of its seeds, so nothing new lands in fuzz/corpus.
# Prints each target's executions; exits non-zero if any target finds something, leaving the
# reproducer and log in the scratch folder it names.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
./scripts/deps.sh --fuzz
build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

scratch="$(mktemp -d "${TMPDIR:-/tmp}/sorina-fuzz-run-XXXXXX")"
targets=(text_readers detect_encoding result_page web_page page_charset stream)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t/corpus" "$scratch/$t/found"
  cp fuzz/corpus/"$t"/* "$scratch/$t/corpus/"
  # A target's dictionary (fuzz/NAME.dict) gives the mutations the tokens its properties turn on.
  dict=()
  [ -f fuzz/"$t".dict ] && dict=(-dict=fuzz/"$t".dict)
  rc=0
  TMPDIR="$scratch/$t" "$build/fuzz/sorina_fuzz_$t" -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
      "${dict[@]}" -artifact_prefix="$scratch/$t/found/" -print_final_stats=1 "$scratch/$t/corpus" \
      >"$scratch/$t/log" 2>&1 || rc=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t/log" | tail -1)"
  if [ "$rc" -eq 0 ]; then
    printf '%-16s %12s executions\n' "$t" "${runs:-?}"
  else
    failed=1
    printf '%-16s FINDING (exit %d) after %s executions; log %s\n' "$t" "$rc" "${runs:-?}" "$scratch/$t/log"
    grep -E 'property failed|ERROR:|SUMMARY:|differs|read as|comes back|errors |fed byte by byte|whole:' "$scratch/$t/log" | head -5 | sed 's/^/    /'
    for f in "$scratch/$t/found"/*; do [ -e "$f" ] && echo "    reproducer: $f"; done
  fi
done
if [ "$failed" -eq 0 ]; then
  rm -rf "$scratch"
else
  exit 1
fi
