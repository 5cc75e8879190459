"""The comparison of kestro with and without -r against a stand-in: the
collection totals, the formulas -r makes larger, and where a family's
chain of runs stops."""

import os
import tempfile
import unittest

from kestro_bench.reduced import (PLAIN, REDUCED, at_common_n, collection_totals,
                                  family_limit, larger_under_reduced, size_rows,
                                  write_size_files)
from kestro_bench.runner import Run
from tests.test_timing import claim


class Stand:
    """Answers each formula from a table: formula -> {option set name:
    (states, seconds) or a failure status}; records every run."""

    def __init__(self, table):
        self.table = table
        self.calls = []

    def run(self, args):
        formula = args[-1]
        mode = REDUCED[0] if "-r" in args else PLAIN[0]
        self.calls.append((formula, mode))
        got = self.table[formula][mode]
        r = Run()
        r.sys, r.rss, r.err = 0.0, 1000, b""
        if isinstance(got, str):
            r.status, r.exit, r.out, r.user, r.wall = got, -9, b"", 10.0, 10.0
        else:
            states, seconds = got
            r.status, r.exit, r.user, r.wall = "ok", 0, seconds, seconds
            r.out = claim(states).encode()
        return r


P, R = PLAIN[0], REDUCED[0]


class CollectionTest(unittest.TestCase):
    TABLE = {
        "a": {P: (4, 0.010), R: (2, 0.020)},
        "b": {P: (3, 0.010), R: (5, 0.010)},       # larger under -r
        "c": {P: (6, 0.001), R: "timeout"},         # left out of both columns
        "d": {P: (1, 0.002), R: (1, 0.004)},
    }
    CASES = [("x", 1, "a"), ("x", 2, "b"), ("y", 1, "c"), ("y", 2, "d")]

    def setUp(self):
        self.stand = Stand(self.TABLE)
        self.rows = size_rows(self.stand, self.CASES)

    def test_totals(self):
        # claim(k) has 3 transitions per state
        want = [
            ("x", 2, {P: (7, 21, 0.020, 0.020), R: (7, 21, 0.030, 0.030)}),
            ("y", 1, {P: (1, 3, 0.002, 0.002), R: (1, 3, 0.004, 0.004)}),
            ("total", 3, {P: (8, 24, 0.022, 0.022), R: (8, 24, 0.034, 0.034)}),
        ]
        got = collection_totals(self.rows)
        self.assertEqual([(k, n) for k, n, _ in got], [(k, n) for k, n, _ in want])
        for (_, _, by), (key, _, wby) in zip(got, want):
            for mode in (P, R):
                with self.subTest(collection=key, mode=mode):
                    self.assertEqual(by[mode][:2], wby[mode][:2])
                    for x, y in zip(by[mode][2:], wby[mode][2:]):
                        self.assertAlmostEqual(x, y)

    def test_larger_under_reduced(self):
        self.assertEqual([r["formula"] for r in larger_under_reduced(self.rows)], ["b"])

    def test_both_option_sets_of_a_formula_run_together(self):
        self.assertEqual(self.stand.calls,
                         [(f, m) for _, _, f in self.CASES for m in (P, R)])

    def test_files_keep_fields_verbatim(self):
        # quotes, Spin's \/ and a bar are written as they are, neither quoted
        # nor escaped; a run without a claim leaves its sizes empty
        table = {'"p" \\/ q': {P: (2, 0.010), R: (1, 0.020)},
                 'a | "b': {P: (1, 0.001), R: "timeout"}}
        rows = size_rows(Stand(table), [("x", 1, '"p" \\/ q'), ("x", 3, 'a | "b')])
        with tempfile.TemporaryDirectory() as d:
            write_size_files(rows, d)
            got = {}
            for name in ("sizes-r.tsv", "cpu-r.tsv"):
                with open(os.path.join(d, name), "rb") as f:
                    got[name] = f.read()
        self.assertEqual(got["sizes-r.tsv"],
                         b"collection\tline\tformula\tstates\ttransitions\tstates -r\ttransitions -r\n"
                         b'x\t1\t"p" \\/ q\t2\t6\t1\t3\n'
                         b'x\t3\ta | "b\t1\t3\t\t\n')
        self.assertEqual(got["cpu-r.tsv"],
                         b"collection\tline\tstatus\tuser_s\tsys_s\tstatus -r\tuser_s -r\tsys_s -r\n"
                         b"x\t1\tok\t0.0100\t0.0000\tok\t0.0200\t0.0000\n"
                         b"x\t3\tok\t0.0010\t0.0000\ttimeout\t10.0000\t0.0000\n")


class FamilyLimitTest(unittest.TestCase):
    BUDGET = 1.0
    # seconds (or failure) at n = 1, 2, 3, 4, largest n passed, why it
    # stopped, the sizes run
    CASES = [
        ("all within", [0.1, 0.2, 0.3, 0.4], 4, "end of table", [1, 2, 3, 4]),
        ("over the budget", [0.1, 0.5, 1.5, 0.1], 2, "over at n=3", [1, 2, 3]),
        ("killed", [0.1, "timeout", 0.1, 0.1], 1, "timeout at n=2", [1, 2]),
        ("first fails", ["memory", 0.1, 0.1, 0.1], None, "memory at n=1", [1]),
    ]

    def test_stops(self):
        for name, seconds, best_n, why, ran in self.CASES:
            with self.subTest(name):
                table = {f"f{n}": {P: s if isinstance(s, str) else (n, s)}
                         for n, s in enumerate(seconds, 1)}
                stand = Stand(table)
                # given out of order: the chain sorts by n
                instances = [(n, f"f{n}") for n in (3, 1, 4, 2)]
                best, stop, runs = family_limit(stand, instances, [], self.BUDGET)
                self.assertEqual([m["n"] for m in runs], ran)
                self.assertEqual(best and best["n"], best_n)
                self.assertEqual(stop, why)
                self.assertEqual([f for f, _ in stand.calls], [f"f{n}" for n in ran])
                if best:
                    self.assertEqual((best["states"], best["transitions"]),
                                     (best_n, 3 * best_n))

    def test_common_n(self):
        # f passes n <= 3 plainly and n <= 2 under -r: compared at 2; g
        # fails at its first n under -r: no common n
        table = {f"f{n}": {P: (n, 0.1), R: (10 * n, 0.1) if n <= 2 else "timeout"}
                 for n in (1, 2, 3, 4)}
        table.update({f"g{n}": {P: (n, 0.1), R: "memory"} for n in (1, 2)})
        stand = Stand(table)
        results = {}
        for fam, ns in (("f", (1, 2, 3, 4)), ("g", (1, 2))):
            for mode, args in (PLAIN, REDUCED):
                results[(fam, mode)] = family_limit(stand, [(n, f"{fam}{n}") for n in ns],
                                                    args, self.BUDGET)
        got = at_common_n(results, ["f", "g"])
        self.assertEqual([(fam, n, by[P]["states"], by[R]["states"]) for fam, n, by in got],
                         [("f", 2, 2, 20)])


if __name__ == "__main__":
    unittest.main()
