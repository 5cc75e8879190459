"""The comparison of -r with the default run by run (--versus) against a
stand-in: the bound each pair is held to, where a chain stops, and the
slowest random formulas."""

import unittest

from kestro_bench.reduced import PLAIN, REDUCED
from kestro_bench.versus import RETIME, pair_rows, retime, run_chain, slowest_reduced, summary, verdict
from tests.test_reduced import Stand

P, R = PLAIN[0], REDUCED[0]


def section(text, title):
    """The lines of the report's section under `title`."""
    return text.split(f"## {title}")[1].split("\n## ")[0]


def m(status="ok", cpu=0.01, states=1):
    return {"status": status, "user": cpu, "sys": 0.0, "states": states, "transitions": 3 * states}


def pair(group, name, n, formula, plain, reduced):
    """A row of the report, judged as pair_rows() judges it."""
    return {"group": group, "name": name, "n": n, "formula": formula, P: plain, R: reduced,
            "fails": verdict(plain, reduced)}


class VerdictTest(unittest.TestCase):
    CASES = [
        ("within", m(cpu=0.1, states=5), m(cpu=0.25, states=5), ""),
        ("slack", m(cpu=0.001), m(cpu=0.051), ""),
        ("slow", m(cpu=0.1), m(cpu=0.26), "cpu"),
        ("larger", m(states=4), m(states=5), "states"),
        ("both", m(cpu=0.0, states=1), m(cpu=1.0, states=2), "cpu,states"),
        ("-r fails", m(), m(status="memory"), "-r memory"),
        ("default fails", m(status="timeout"), m(status="timeout"), ""),
    ]

    def test_bound(self):
        for name, plain, reduced, why in self.CASES:
            with self.subTest(name):
                self.assertEqual(verdict(plain, reduced), why)


class ChainTest(unittest.TestCase):
    def test_rows_pair_the_chains(self):
        # the default stops at n=2, -r at n=3: n=2 asks nothing of -r,
        # n=3 only -r ran, and a chain that stopped before n leaves a mark
        table = {"f1": {P: (2, 0.01), R: (1, 0.01)},
                 "f2": {P: "timeout", R: (1, 0.5)},
                 "f3": {P: (1, 0.01), R: "memory"},
                 "g1": {P: (1, 0.01), R: "memory"}, "g2": {P: (1, 0.01), R: (1, 0.01)}}
        stand = Stand(table)
        results = {}
        for name, ns in (("f", (1, 2, 3)), ("g", (1, 2))):
            for mode, args in (PLAIN, REDUCED):
                results[("families", name, mode)] = run_chain(stand, [(n, f"{name}{n}") for n in ns], args)
        self.assertEqual([r["n"] for r in results[("families", "f", P)]], [1, 2])
        self.assertEqual([r["n"] for r in results[("families", "f", R)]], [1, 2, 3])
        rows = {(r["name"], r["n"]): r for r in pair_rows(results)}
        self.assertEqual({k: r["fails"] for k, r in rows.items()},
                         {("f", 1): "", ("f", 2): "", ("f", 3): "", ("g", 1): "-r memory",
                          ("g", 2): "-r stopped earlier"})
        self.assertIn("| f | 1 |", summary(list(rows.values()), "stand-in"))

    def test_cpu_misses_timed_again_alone(self):
        # "slow" missed beside the other chains and passes alone; "slower"
        # misses alone too; "larger" misses on states and is not run again
        rows = [pair("random", name, 0, name, plain, reduced)
                for name, plain, reduced in (("slow", m(cpu=0.02), m(cpu=0.2)), ("slower", m(cpu=0.02), m(cpu=0.3)),
                                             ("larger", m(states=1), m(states=2)))]
        stand = Stand({"slow": {P: (1, 0.03), R: (1, 0.08)}, "slower": {P: (1, 0.02), R: (1, 0.2)},
                       "larger": {P: (1, 0.01), R: (2, 0.01)}})
        self.assertEqual(retime(rows, stand, stand), 2)
        self.assertEqual({r["name"]: r["fails"] for r in rows}, {"slow": "", "slower": "cpu", "larger": "states"})
        self.assertEqual(len(stand.calls), 4 * RETIME)
        self.assertNotIn("larger", {f for f, _ in stand.calls})
        # the least CPU of each side: the chain's 0.02 s stays the default's
        self.assertAlmostEqual(rows[0][P]["user"], 0.02)
        self.assertAlmostEqual(rows[0][R]["user"], 0.08)
        self.assertIn("2 pairs that missed on CPU", summary(rows, "stand-in", 2))

    def test_slowest_random_failures_first(self):
        rows = [{"group": "random", "name": str(i), "n": 0, "formula": f"f{i}", P: m(),
                 R: m(cpu=c) if isinstance(c, float) else m(status=c), "fails": ""}
                for i, c in enumerate([0.1, 0.3, "timeout", 0.2])]
        rows.append({"group": "shapes", "name": "x", "n": 1, "formula": "x", P: m(), R: m(cpu=9.0),
                     "fails": ""})
        self.assertEqual([r["name"] for r in slowest_reduced(rows, 3)], ["2", "1", "3"])

    def test_own_shapes_listed_with_their_formulas(self):
        # each shape of our own is a row of its own section, by its formula,
        # and one that misses the bound is counted there, not among the families
        rows = [pair("own", str(i), 0, f, m(states=5), m(states=s))
                for i, (f, s) in enumerate([("a || b", 6), ("[]<>a", 4)], 1)]
        text = summary(rows, "stand-in")
        own = section(text, "Shapes of our own")
        self.assertIn(": 2 formulas, 1 miss the bound", own)
        self.assertIn("| `a \\|\\| b` | | 0.010 | - | 5 | 0.010 | - | 6 | states |", own)
        self.assertIn("| `[]<>a` | |", own)
        self.assertIn("## Cases that miss the bound (0)", text)

    def test_own_families_apart_from_the_suites(self):
        # a family of our own: its largest n each way, the states where both
        # last finished, and its miss in its own section only
        runs = {1: (m(states=2), m(states=2)), 2: (m(states=3), m(states=4)), 3: (m(status="timeout"), m(states=5))}
        rows = [pair("own-families", "fam", n, f"fam{n}", p, r) for n, (p, r) in runs.items()]
        text = summary(rows, "stand-in")
        own = section(text, "Families of our own")
        self.assertIn("1 pairs miss the bound", own)
        self.assertIn("| fam | 2 | 3 | 3 (n = 2) | 4 |", own)
        self.assertIn("| fam | 2 | 0.010 | - | 3 | 0.010 | - | 4 | states |", own)
        self.assertIn("## Cases that miss the bound (0)", text)


if __name__ == "__main__":
    unittest.main()
