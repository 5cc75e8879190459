"""Formula families and collections: the inputs of both the timing run and
the corpus."""

import os
import random

from . import ROOT
from .tsv import read_tsv

FORMULA_DIR = os.path.join(ROOT, "tests", "data", "formulas")
FAMILY_TABLE = os.path.join(ROOT, "bench", "data", "families.tsv")
MAX_LEN = 4095          # longest formula kestro accepts with -f

# ---------------------------------------------------------------------------
# Scalable families.  Each takes n and returns the formula text.


def conj(parts):
    return " && ".join(parts)


def disj(parts):
    return " || ".join(parts)


def fam_e(n):
    return conj(f"<> p{i}" for i in range(1, n + 1))


def fam_a(n):
    return disj(f"[] p{i}" for i in range(1, n + 1))


def fam_gf(n):
    return conj(f"[]<> p{i}" for i in range(1, n + 1))


def fam_fg(n):
    return disj(f"<>[] p{i}" for i in range(1, n + 1))


def nest_left(op, n):
    s = "p1"
    for i in range(2, n + 1):
        s = f"({s} {op} p{i})"
    return s


def nest_right(op, n):
    s = f"p{n}"
    for i in range(n - 1, 0, -1):
        s = f"(p{i} {op} {s})"
    return s


def fam_fair(n):
    return f"!(({conj(f'[]<> p{i}' for i in range(1, n + 1))}) -> [](q -> <> r))"


def fam_r(n):
    return conj(f"(<> p{i} || [] p{i + 1})" for i in range(1, n + 1))


def fam_q(n):
    return conj(f"([]<> p{i} || <>[] p{i + 1})" for i in range(1, n + 1))


def fam_c(n):
    def chain(c):
        s = f"{c}{n}"
        for i in range(n - 1, 0, -1):
            s = f"{c}{i} && <>({s})"
        return f"<>({s})"
    return f"{chain('p')} && {chain('q')}"


def fam_response(n):
    # a0 -> (a1 U (a2 && (a3 U (a4 && ...)))), alternating U and &&
    s = f"a{n}"
    for k in range(n - 1, 0, -1):
        s = f"(a{k} {'U' if k % 2 else '&&'} {s})"
    return f"[](a0 -> {s})"


# name, generator, first n
SCALABLE = [
    ("E", fam_e, 1),
    ("A", fam_a, 1),
    ("GF", fam_gf, 1),
    ("FG", fam_fg, 1),
    ("U-left", lambda n: nest_left("U", n), 2),
    ("U-right", lambda n: nest_right("U", n), 2),
    ("V-left", lambda n: nest_left("V", n), 2),
    ("V-right", lambda n: nest_right("V", n), 2),
    ("fairness", fam_fair, 1),
    ("R", fam_r, 1),
    ("Q", fam_q, 1),
    ("C", fam_c, 1),
    ("response", fam_response, 1),
]

# ---------------------------------------------------------------------------
# Random formulas: n operators over RANDOM_PREDICATES predicates.

RANDOM_PREDICATES = 4
UNARY = ["!", "X", "[]", "<>"]
BINARY = ["&&", "||", "->", "<->", "U", "V"]


def random_formula(n, seed, index):
    rng = random.Random(f"kestro-bench-{seed}-{n}-{index}")

    def gen(k):
        if k == 0:
            return f"p{rng.randint(1, RANDOM_PREDICATES)}"
        if rng.random() < 0.4:
            sub = gen(k - 1)
            return f"{rng.choice(UNARY)} {sub}"
        left = rng.randint(0, k - 1)
        return f"({gen(left)} {rng.choice(BINARY)} {gen(k - 1 - left)})"

    return gen(n)


# ---------------------------------------------------------------------------
# Collections: files of formulas.


def collections():
    """(family, path) for each tests/data/formulas/*.ltl."""
    out = []
    for name in sorted(os.listdir(FORMULA_DIR)):
        if name.endswith(".ltl"):
            fam = name[:-4]
            if fam.endswith("-patterns"):
                fam = fam[: -len("-patterns")]
            if fam == "property":
                fam = "patterns"
            out.append((fam, os.path.join(FORMULA_DIR, name)))
    return out


def read_collection(path):
    """(line number, formula) for each non-empty line."""
    with open(path, encoding="utf-8") as f:
        return [(i, line.strip()) for i, line in enumerate(f, 1) if line.strip()]


def read_family_table(path=FAMILY_TABLE):
    """(family, n, formula) for each line `family<TAB>n<TAB>formula` of a
    table of family instances such as bench/data/families.tsv, in file order;
    [] if there is no such file."""
    if not os.path.exists(path):
        return []
    out = []
    with open(path, newline="", encoding="utf-8") as f:
        # a row is one line: no field is quoted, so none spans lines
        for line_no, fields in enumerate(read_tsv(f), 1):
            if not any(c.strip() for c in fields):
                continue
            if len(fields) != 3 or not fields[1].isdigit():
                raise ValueError(f"{path}:{line_no}: not family<TAB>n<TAB>formula")
            out.append((fields[0], int(fields[1]), fields[2]))
    return out
