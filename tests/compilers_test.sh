#!/bin/sh
# Builds kestro with a second compiler and checks that its claims are those
# of the test build, byte for byte, on every collection formula and on
# seeded random, valid and unsatisfiable formulas, by default and under -r
# with each option: the claims must not depend on the order in which a
# compiler evaluates the arguments of a call, nor on anything else that
# compilers leave open.
# usage: compilers_test.sh KESTRO CXX SOURCE_DIR WORK_DIR GENERATE
#   KESTRO: the test build's command; CXX: the other compiler; WORK_DIR:
#   its build directory (kept, so that later runs build only what changed);
#   GENERATE: the test_formulas command.
set -eu
ours=$1
cxx=$2
src=$3
work=$4
generate=$5
mkdir -p "$work"
CXX=$cxx cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DKESTRO_TESTS=OFF >/dev/null
cmake --build "$work/build" --target kestro -j2 >/dev/null
theirs=$work/build/kestro

formulas=$work/formulas
cat "$src"/tests/data/formulas/*.ltl | grep -v '^[[:space:]]*$' >"$formulas"
# Seeded random formulas of 1 to 14 operators, and valid and unsatisfiable
# ones, from the test-side generators: the same on every machine.
"$generate" random 400 >>"$formulas"
"$generate" trivial 100 >>"$formulas"

# Every output of one command, each headed by its number, options and
# formula.
run_all() {
  n=0
  while IFS= read -r formula; do
    for opts in "" "-r" "-r -p" "-r -l" "-r -H" "-r -o" "-r -c" "-r -a" "-r -g" "-r -d"; do
      n=$((n + 1))
      printf '=== %s: %s | %s\n' "$n" "$opts" "$formula"
      # shellcheck disable=SC2086  # the options are words
      "$1" $opts -f "$formula" 2>&1 || echo "exit status $?"
    done
  done <"$formulas"
}
run_all "$ours" >"$work/ours.out" &
pid=$!
run_all "$theirs" >"$work/theirs.out"
wait "$pid"

cases=$(grep -c '^=== ' "$work/ours.out")
if cmp -s "$work/ours.out" "$work/theirs.out"; then
  echo "$cases outputs, $(wc -l <"$formulas") formulas: the $cxx build agrees"
  exit 0
fi
# The headers of the cases whose outputs differ.
awk 'FNR == 1 { n = 0; file++ }
     /^=== / { n++; if (file == 1) head[n] = $0; next }
     file == 1 { mine[n] = mine[n] $0 "\n"; next }
     { other[n] = other[n] $0 "\n" }
     END { for (i = 1; i in head; i++) if (mine[i] != other[i]) print head[i] }' \
  "$work/ours.out" "$work/theirs.out" >"$work/differ"
echo "the $cxx build differs from the test build ($ours) on $(wc -l <"$work/differ") of $cases outputs:"
cat "$work/differ"
exit 1
