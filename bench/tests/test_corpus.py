"""The option sets of the corpus, and which of their outputs --compare
compares with the -s times masked."""

import contextlib
import io
import os
import tempfile
import unittest

from kestro_bench.corpus import (CORPUS_OPTIONS, CORPUS_REDUCED_N, OWN_DIR, TIMED_TAGS, compare,
                                 corpus_jobs, corpus_sections)
from kestro_bench.own_families import OWN_FAMILIES, own_shapes
from kestro_bench.families import read_family_table

STEP = "Building the Buchi automaton : {}s\n3 states, 6 transitions\n"


class OptionSetTest(unittest.TestCase):
    def test_tags_name_their_options(self):
        tags = [tag for tag, _ in CORPUS_OPTIONS]
        self.assertEqual(len(tags), len(set(tags)))
        for tag, args in CORPUS_OPTIONS:
            with self.subTest(tag):
                letters = "" if tag == "plain" else tag
                self.assertEqual(args, [f"-{c}" for c in letters])

    def test_reduced_sets(self):
        # -r alone and with each other option
        for other in ["", "d", "s", "l", "p", "o", "c", "a", "H", "g"]:
            with self.subTest(other):
                self.assertIn(("r" + other, ["-r"] + ([f"-{other}"] if other else [])),
                              CORPUS_OPTIONS)

    def test_reduced_sizes_capped(self):
        sections = [("", [("U-right/0016", "u16"), ("U-right/0024", "u24"), ("E/0024", "e24"),
                          ("golden/x", "g")]),
                    ("families-tsv", [("U-right/0024", "t24")])]
        runs = {(sub, stem, tag) for sub, stem, _, tag, _ in corpus_jobs(sections)}
        tags = [tag for tag, _ in CORPUS_OPTIONS]
        self.assertEqual(CORPUS_REDUCED_N["U-right"], 16)
        for sub, stem, reduced in [("", "U-right/0016", True), ("", "U-right/0024", False),
                                   ("", "E/0024", True), ("", "golden/x", True),
                                   ("families-tsv", "U-right/0024", True)]:
            for tag in tags:
                with self.subTest(sub=sub, stem=stem, tag=tag):
                    want = reduced or not tag.startswith("r")
                    self.assertEqual((sub, stem, tag) in runs, want)

    def test_own_section(self):
        # Every family of our own and every shape, each under a stem of its
        # own (two cases of one stem would write the same files).
        own = dict(corpus_sections(1))[OWN_DIR]
        stems = [stem for stem, _ in own]
        self.assertEqual(len(stems), len(set(stems)))
        self.assertEqual({stem.split("/")[0] for stem in stems},
                         {name for name, _ in OWN_FAMILIES} | {"shapes"})
        self.assertEqual(sum(stem.startswith("shapes/") for stem in stems), len(own_shapes()))
        self.assertIn(("late-response/0006", "[](p -> XXXXXX<>q)"), own)


class CompareMaskTest(unittest.TestCase):
    # tag, times in the two files, differences --compare reports
    CASES = [
        ("s", ("0.000012", "0.000345"), 0),
        ("rs", ("0.000012", "0.000345"), 0),
        ("rs", ("0.000012", "0.000012"), 0),
        ("r", ("0.000012", "0.000345"), 1),
        ("d", ("0.000012", "0.000345"), 1),
    ]

    def test_masking(self):
        self.assertEqual(TIMED_TAGS, {"s", "rs"})
        for tag, (t1, t2), want in self.CASES:
            with self.subTest(tag=tag, times=(t1, t2)), tempfile.TemporaryDirectory() as d:
                for side, t in (("a", t1), ("b", t2)):
                    os.makedirs(os.path.join(d, side, "E"))
                    with open(os.path.join(d, side, "E", f"0001.{tag}.out"), "w") as f:
                        f.write(STEP.format(t))
                with contextlib.redirect_stdout(io.StringIO()):
                    status = compare(os.path.join(d, "a"), os.path.join(d, "b"))
                self.assertEqual(status, 1 if want else 0)

    def test_masked_sizes_still_compared(self):
        with tempfile.TemporaryDirectory() as d:
            for side, states in (("a", 3), ("b", 4)):
                os.makedirs(os.path.join(d, side))
                with open(os.path.join(d, side, "0001.rs.out"), "w") as f:
                    f.write(STEP.format("0.000001").replace("3 states", f"{states} states"))
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(compare(os.path.join(d, "a"), os.path.join(d, "b")), 1)


class CompareAllocationTest(unittest.TestCase):
    # The memory part of a -s output before and after; whether --compare
    # reports a difference.  Less allocated passes, more or another line
    # does not.
    BEFORE = "2 states\ntotal memory used:     75520\n size\t  pool\tallocs\t frees\natrans\t    47\t   308\t   289\n"
    CASES = [
        ("atrans\t    47\t   296\t   277", "75520", 0),
        ("atrans\t    47\t   308\t   289", "75000", 0),
        ("atrans\t    47\t   309\t   289", "75520", 1),
        ("atrans\t    47\t   308\t   289", "75521", 1),
        ("gtrans\t    47\t   308\t   289", "75520", 1),
    ]

    def test_only_falling_counts_pass(self):
        for row, total, want in self.CASES:
            for tag in ("s", "d"):
                with self.subTest(row=row, total=total, tag=tag), tempfile.TemporaryDirectory() as d:
                    after = self.BEFORE.replace("75520", total).replace(self.BEFORE.split("\n")[3], row)
                    for side, text in (("a", self.BEFORE), ("b", after)):
                        os.makedirs(os.path.join(d, side))
                        with open(os.path.join(d, side, f"0001.{tag}.out"), "w") as f:
                            f.write(text)
                    with contextlib.redirect_stdout(io.StringIO()):
                        status = compare(os.path.join(d, "a"), os.path.join(d, "b"))
                    changed = after != self.BEFORE
                    self.assertEqual(status, 1 if want or (tag == "d" and changed) else 0)
        with tempfile.TemporaryDirectory() as d:
            for side, text in (("a", self.BEFORE), ("b", self.BEFORE.replace("2 states", "3 states"))):
                os.makedirs(os.path.join(d, side))
                with open(os.path.join(d, side, "0001.s.out"), "w") as f:
                    f.write(text)
            with contextlib.redirect_stdout(io.StringIO()):
                self.assertEqual(compare(os.path.join(d, "a"), os.path.join(d, "b")), 1)


class FamilyTableTest(unittest.TestCase):
    def test_lines_read_verbatim(self):
        # a formula opening with a quote keeps it, as does one with Spin's
        # /\; empty, blank and tab-only lines are skipped, a CRLF line ends
        # like any other
        text = ('a\t1\t"p" U q\n'
                "\n"
                "  \n"
                "\t\t\n"
                "b\t2\tp /\\ \"q\r\n"
                "c\t3\t[] p\n")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "families.tsv")
            with open(path, "w", newline="", encoding="utf-8") as f:
                f.write(text)
            self.assertEqual(read_family_table(path),
                             [("a", 1, '"p" U q'), ("b", 2, 'p /\\ "q'), ("c", 3, "[] p")])
            for bad, line_no in (("x\t1\n", 1), ("c\t3\t[] p\n\ny\tn\tp\n", 3)):
                with self.subTest(bad=bad):
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(bad)
                    with self.assertRaisesRegex(ValueError, f":{line_no}: not family"):
                        read_family_table(path)


if __name__ == "__main__":
    unittest.main()
