#!/usr/bin/env bash
# Builds the corpus (100 million characters of Japanese manual pages) and runs the engine benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh --bench
corpus=bench/corpus/ja-100m.txt
[ -f "$corpus" ] || python3 bench/make_corpus.py --chars 100000000 --out "$corpus" --stats
cmake --preset default >/dev/null
cmake --build --preset default --target sorina_engine_bench sorina_engine_memory
export SORINA_CORPUS="$PWD/$corpus"
build/default/bench/engine/sorina_engine_bench --benchmark_repetitions="${REPS:-3}" \
  --benchmark_report_aggregates_only=true "$@"
for n in 10000000 100000000; do build/default/bench/engine/sorina_engine_memory "$n"; done
