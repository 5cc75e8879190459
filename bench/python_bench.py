#!/usr/bin/env python3
"""kestro from Python: translate_many() over the collections in one process
against one subprocess of the command per formula, the way translators are
called from Python without a module; and translate_many() on 1 to 8 threads.

usage: PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py --kestro BUILD/kestro [--rounds N] [--out TSV]

Each figure is the median wall time of N rounds over every formula of
tests/data/formulas (169), written as a TSV of name and value.  One formula
of them takes half of the CPU time of all, which bounds what threads can do
for one pass; the scaling is also measured on the collections ten times
over, where that formula is ten tasks among many.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

import kestro

HERE = pathlib.Path(__file__).resolve().parent


def collections():
    formulas = []
    for path in sorted((HERE.parent / "tests" / "data" / "formulas").glob("*.ltl")):
        formulas += [line for line in path.read_text().splitlines() if line.strip()]
    return formulas


def median_seconds(work, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestro", required=True, help="the command, built from the same tree")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out", default=str(HERE / "results" / "python.tsv"))
    args = parser.parse_args()
    formulas = collections()

    # The same claims both ways, or the comparison means nothing.
    claims = [subprocess.run([args.kestro, "-f", f], capture_output=True, text=True, check=True).stdout
              for f in formulas]
    assert [a.never_claim for a in kestro.translate_many(formulas)] == claims

    def subprocesses():
        for f in formulas:
            subprocess.run([args.kestro, "-f", f], capture_output=True, check=True)

    rows = [("formulas", str(len(formulas))), ("rounds", str(args.rounds)),
            ("cpus", str(os.cpu_count())), ("python", sys.version.split()[0])]
    one_per_formula = median_seconds(subprocesses, args.rounds)
    rows.append(("one subprocess per formula (wall s)", f"{one_per_formula:.4f}"))
    def scaling(batch, label):
        """Wall seconds of translate_many on `batch` by thread count, as rows."""
        by_threads = {}
        for threads in (1, 2, 4, 8):
            # The claim is read too: the text a caller of the command gets.
            work = lambda: [a.never_claim for a in kestro.translate_many(batch, threads=threads)]
            by_threads[threads] = median_seconds(work, args.rounds)
            rows.append((f"{label}translate_many, {threads} threads (wall s)", f"{by_threads[threads]:.4f}"))
        return by_threads

    by_threads = scaling(formulas, "")
    rows.append(("subprocesses / translate_many on 8 threads", f"{one_per_formula / by_threads[8]:.1f}"))
    rows.append(("translate_many 1 thread / 8 threads", f"{by_threads[1] / by_threads[8]:.2f}"))
    by_threads = scaling(formulas * 10, "collections x10: ")
    rows.append(("collections x10: 1 thread / 8 threads", f"{by_threads[1] / by_threads[8]:.2f}"))

    text = "".join(f"{name}\t{value}\n" for name, value in rows)
    pathlib.Path(args.out).write_text(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
