#!/usr/bin/env bash
# Fuzzes the library entry point translate() with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time.
#
#   fuzz/libfuzzer.sh [SECONDS] [JOBS]
#
# Builds build-libfuzzer with clang, seeds its corpus with the formula
# collections (first byte 0: default options), and fuzzes for SECONDS
# (default 600) with JOBS parallel workers (default 1).  Everything it
# writes stays in build-libfuzzer: the corpus in corpus/, crash inputs as
# crash-* and the log in fuzz-*.log.  Replay one with
#   build-libfuzzer/kestro_translate_fuzz build-libfuzzer/crash-...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-600}
jobs=${2:-1}

CC=clang CXX=clang++ cmake -S . -B build-libfuzzer -DKESTRO_TESTS=OFF -DKESTRO_SANITIZE=ON \
  -DKESTRO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-libfuzzer -j4 --target kestro_translate_fuzz >/dev/null

corpus=build-libfuzzer/corpus
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  i=0
  for f in tests/data/formulas/*.ltl fuzz/dictionary-seeds.txt; do
    while IFS= read -r line; do
      printf '\0%s' "$line" >"$corpus/seed$i"
      i=$((i + 1))
    done <"$f"
  done
fi

cd build-libfuzzer
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
# max_len reaches past the 4095 characters of the longest formula; the
# corpus stays small since libFuzzer keeps only inputs that add coverage.
exec ./kestro_translate_fuzz corpus -max_total_time="$seconds" -max_len=4200 -timeout=10 \
  -rss_limit_mb=2048 -dict=../fuzz/ltl.dict -jobs="$jobs" -workers="$jobs" -print_final_stats=1
