#!/usr/bin/env bash
# Fuzzes the library entry point translate() with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time.
#
#   fuzz/libfuzzer.sh [SECONDS] [JOBS]
#
# Builds build-libfuzzer with clang, seeds its corpus with the formula
# collections and the valid and unsatisfiable formulas of
# fuzz/trivial-seeds.txt (the first two bytes pick the options: see
# translate_fuzz.cpp), and fuzzes for SECONDS (default 600) with JOBS
# parallel worker processes (default 1).  Everything it
# writes stays in build-libfuzzer: the corpus in corpus/, crash inputs as
# crash-* and the log of each worker under fuzz-*.log.  Replay one with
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
  # Each formula with the default options and under -r (first byte 128),
  # the valid and unsatisfiable ones also with HOA and dot output.
  for f in tests/data/formulas/*.ltl fuzz/dictionary-seeds.txt fuzz/trivial-seeds.txt; do
    while IFS= read -r line; do
      printf '\0\0%s' "$line" >"$corpus/seed$i"
      printf '\200\0%s' "$line" >"$corpus/seed$i-r"
      if [ "$f" = fuzz/trivial-seeds.txt ]; then
        printf '\200\1%s' "$line" >"$corpus/seed$i-rH"
        printf '\240\2%s' "$line" >"$corpus/seed$i-rdg"
      fi
      i=$((i + 1))
    done <"$f"
  done
fi

cd build-libfuzzer
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
# max_len reaches past the 4095 characters of the longest formula; the
# corpus stays small since libFuzzer keeps only inputs that add coverage.
# Some formulas have exponentially large automata: an input over the time
# or memory limit is written out as timeout-* or oom-* and the search goes
# on, while a crash or a sanitizer report stops it.
exec ./kestro_translate_fuzz corpus -max_total_time="$seconds" -max_len=4200 -timeout=30 \
  -rss_limit_mb=2048 -dict=../fuzz/ltl.dict -fork="$jobs" -ignore_timeouts=1 -ignore_ooms=1 \
  -print_final_stats=1
