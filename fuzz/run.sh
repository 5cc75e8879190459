#!/usr/bin/env bash
# Fuzzes kestro's formula input with AFL++ for a bounded time.
#
#   fuzz/run.sh [SECONDS] [OPTIONS...]
#
# Builds an instrumented kestro (with AddressSanitizer) in build-afl, seeds
# the corpus with the formula collections and the command-line test texts,
# and runs afl-fuzz on -F files for SECONDS (default 600) with the given
# kestro options (default none).  Crashes and hangs land in
# fuzz/out/default/{crashes,hangs}; replay one with
#   build-afl/kestro [OPTIONS...] -F fuzz/out/default/crashes/FILE
# Needs Debian's afl++ package (apt-get install afl++).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-600}
shift || true

CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S . -B build-afl -DKESTRO_TESTS=OFF \
  -DKESTRO_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-afl -j4 >/dev/null

seeds=fuzz/seeds
mkdir -p "$seeds"
i=0
for f in tests/data/formulas/*.ltl fuzz/dictionary-seeds.txt fuzz/trivial-seeds.txt; do
  [ -f "$f" ] || continue
  while IFS= read -r line; do
    printf '%s\n' "$line" >"$seeds/seed$i"
    i=$((i + 1))
  done <"$f"
done

# The translator never reads more than one line; long lines are cut anyway.
export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
resume=-i
[ -d fuzz/out/default/queue ] && resume="-i -"
if [ "$resume" = "-i -" ]; then
  exec afl-fuzz -i - -o fuzz/out -V "$seconds" -t 2000 -m none -x fuzz/ltl.dict -- build-afl/kestro "$@" -F @@
fi
exec afl-fuzz -i "$seeds" -o fuzz/out -V "$seconds" -t 2000 -m none -x fuzz/ltl.dict -- build-afl/kestro "$@" -F @@
