"""A timing run against a stand-in for kestro, down to the rows of
summary.md: where each family stops and which run its row shows."""

import contextlib
import io
import os
import tempfile
import types
import unittest

from kestro_bench.families import fam_e, random_formula
from kestro_bench.plots import series_scalable
from kestro_bench.runner import Run
from kestro_bench.tables import write_summary
from kestro_bench.timing import Bench

SEED = 1
PER_SIZE = 3
BUDGET = 1.0


def claim(states):
    """A never claim of states states, each with a two-way guard and a plain
    one: three transitions per state."""
    lines = ["never { /* stand-in */"]
    for k in range(states):
        lines += [f"T0_S{k}:", "\tif", f"\t:: (p{k}) || (q{k}) -> goto T0_S{k}",
                  "\t:: (1) -> goto T0_S0", "\tfi;"]
    return "\n".join(lines + ["}"]) + "\n"


class FakeKestro:
    """Answers for E at n and for random formula i at n, from tables of
    seconds; a run over the budget is a timeout."""

    def __init__(self, e_seconds, random_seconds):
        self.e_seconds = e_seconds
        self.random_seconds = random_seconds
        self.random = {random_formula(n, SEED, i): (n, i)
                       for n in range(1, 40) for i in range(PER_SIZE)}

    def run(self, args):
        formula = args[-1]
        if formula in self.random:
            n, i = self.random[formula]
            t, states = self.random_seconds(n, i), n + 10 * i
        else:
            n = formula.count("<>")
            if formula != fam_e(n):
                raise AssertionError(f"not a formula of E: {formula}")
            t, states = self.e_seconds(n), 2 ** n
        r = Run()
        r.user, r.sys, r.wall, r.rss, r.err = t, 0.0, t, 1000 + n, b""
        if t > BUDGET:
            r.status, r.exit, r.out = "timeout", -9, b""
        else:
            r.status, r.exit, r.out = "ok", 0, claim(states).encode()
        return r


def random_seconds(n, i):
    # at 6 one formula of three runs out of time, at 7 two of them
    if n == 6:
        return [5.0, 0.010, 0.020][i]
    if n == 7:
        return [5.0, 5.0, 0.001][i]
    return 0.001


class TimingRunTest(unittest.TestCase):
    def test_summary_rows(self):
        with tempfile.TemporaryDirectory() as out:
            opts = types.SimpleNamespace(out=out, budget=BUDGET, repeat=1, seed=SEED,
                                         random_per_size=PER_SIZE, max_n=0,
                                         label="stand-in", kestro="kestro")
            fake = FakeKestro(lambda n: 0.001 if n < 12 else 5.0, random_seconds)
            with contextlib.redirect_stdout(io.StringIO()):
                bench = Bench(opts, fake)
                bench.scalable("E", fam_e, 1)
                bench.random_family()
                bench.close()
            write_summary(bench, opts, os.path.join(out, "summary.md"), "run", 1.0)
            with open(os.path.join(out, "summary.md"), encoding="utf-8") as f:
                rows = [line for line in f if line.startswith("| ")]
            with open(os.path.join(out, "results.csv"), encoding="utf-8") as f:
                csv_lines = f.read().splitlines()

        by_family = {row.split(" | ")[0][2:]: row.strip() for row in rows}
        # E: 12 times out, so 10 is the largest n; 2^10 states, three
        # transitions each
        self.assertEqual(by_family["E"],
                         "| E | 10 | 0.001 | 1024 | 3072 | 1010 | timeout at n=12 |")
        # random: one timeout of three at 6 leaves the median within the
        # budget; the row is the formula at the median (index 2: 6 + 20
        # states); two of three at 7 stop the family
        self.assertEqual(by_family[f"random (median of {PER_SIZE})"],
                         f"| random (median of {PER_SIZE}) | 6 | 0.020 | 26 | 78 | 1006 "
                         "| median over budget at n=7 |")
        # one csv row per run: E at 1..8, 10, 12; random 3 formulas at 1..7
        self.assertEqual(len(csv_lines), 1 + 10 + PER_SIZE * 7)


class EvenCountTest(unittest.TestCase):
    """Of an even count of random formulas, the run and its plot take the
    upper of the two middle times."""

    # times at one n (a string is a failed run), the point the plot shows,
    # or None where that n ran out of budget
    CASES = [
        ([0.4, 0.1, 0.3, 0.2], 0.3),
        ([0.1, "timeout"], None),
        (["memory", 0.2, 0.1], 0.2),
    ]

    def test_plot_median(self):
        for times, want in self.CASES:
            with self.subTest(times=times):
                rows = [{"family": "random", "n": 4, "status": t, "cpu_s": "1.0000"}
                        if isinstance(t, str) else
                        {"family": "random", "n": 4, "status": "ok", "cpu_s": f"{t:.4f}"}
                        for t in times]
                got = series_scalable(rows)["random (median)"]
                self.assertEqual(got, ([], 4) if want is None else ([(4, want)], None))

    def test_run_takes_the_upper_middle(self):
        # two formulas per n: at 2 the upper time stands for the size and its
        # row is that formula's (a mean would sit halfway and take the
        # first); at 3 one run out of time puts the median over the budget
        def seconds(n, i):
            return {2: [0.25, 0.75], 3: [5.0, 0.001]}.get(n, [0.001, 0.001])[i]

        with tempfile.TemporaryDirectory() as out:
            opts = types.SimpleNamespace(out=out, budget=BUDGET, repeat=1, seed=SEED,
                                         random_per_size=2, max_n=0)
            with contextlib.redirect_stdout(io.StringIO()):
                bench = Bench(opts, FakeKestro(lambda n: 0.001, seconds))
                bench.random_family()
                bench.close()
        best, why, fail_n = bench.stops["random"]
        self.assertEqual((best["n"], best["index"], best["user_s"], why, fail_n),
                         (2, 1, "0.7500", "median over budget", 3))

if __name__ == "__main__":
    unittest.main()
