"""The output corpus: every output of kestro on a fixed set of cases under
every option set, to show that a change leaves all of them byte for byte the
same; and the comparison of two corpora."""

import os
import re
import shlex

from . import ROOT
from .families import (SCALABLE, collections, random_formula, read_collection,
                       read_family_table)
from .own_families import OWN_FAMILIES, own_shapes
from .scheduler import parallel_map
from .tsv import write_tsv

GOLDEN_DIR = os.path.join(ROOT, "tests", "data", "golden")

# Option sets of the corpus: file suffix, extra arguments.  Every case of
# every section runs under each of them; a new set is one more line here.
CORPUS_OPTIONS = [
    ("plain", []),
    ("d", ["-d"]),
    ("dl", ["-d", "-l"]),
    ("dp", ["-d", "-p"]),
    ("do", ["-d", "-o"]),
    ("dc", ["-d", "-c"]),
    ("da", ["-d", "-a"]),
    ("s", ["-s"]),
    ("H", ["-H"]),
    ("g", ["-g"]),
    # the reduced construction, alone and with each other option; the
    # letters of a tag are its options
    ("r", ["-r"]),
    ("rd", ["-r", "-d"]),
    ("rs", ["-r", "-s"]),
    ("rl", ["-r", "-l"]),
    ("rp", ["-r", "-p"]),
    ("ro", ["-r", "-o"]),
    ("rc", ["-r", "-c"]),
    ("ra", ["-r", "-a"]),
    ("rH", ["-r", "-H"]),
    ("rg", ["-r", "-g"]),
]

# The CPU times of the -s lines differ from run to run; compare masks them in
# the outputs of these option sets.
TIMED_TAGS = {tag for tag, args in CORPUS_OPTIONS if "-s" in args}
SECONDS = re.compile(rb"\d+\.\d{6}s")

# Sizes written to an output corpus.  Fixed, so that two corpora hold the same
# cases; each case, under every option set, runs well below a second.
CORPUS_N = {
    "E": range(1, 9),
    "A": [1, 2, 3, 4, 6, 8, 12, 16, 24, 32],
    "GF": range(1, 7),
    "FG": [1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64],
    "U-left": range(2, 8),
    "U-right": [2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48],
    "V-left": [2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, 64],
    "V-right": range(2, 7),
    "fairness": range(1, 6),
    "R": range(1, 8),
    "Q": range(1, 6),
    "C": range(1, 9),
    "response": range(1, 11),
}
# The largest n of these families under the option sets with -r: past it
# -r -c runs out of 4 GiB on U-right (without the component work the
# guards of the edges between components keep every set they owe).  The
# other option sets keep every n of CORPUS_N.
CORPUS_REDUCED_N = {"U-right": 16}
CORPUS_RANDOM_SIZES = [1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20]
CORPUS_RANDOM_PER_SIZE = 5

# The instances of bench/data/families.tsv go to a sub-directory of their own,
# with its own index.tsv, so that the files of the cases above stay as they
# were before this section existed.
TABLE_DIR = "families-tsv"

# Largest n of each family of families.tsv in the corpus, every n from the
# family's first up to it: the largest n at most 8 whose slowest option set
# ran under 0.3 s (user + system, Release build).  Families missing here are
# left out.
CORPUS_TABLE_N = {
    "and-f": 8,
    "or-g": 8,
    "and-gf": 6,
    "or-fg": 8,
    "u-left": 7,
    "u-right": 8,
    "r-left": 8,
    "r-right": 6,
    "theta": 5,
    "gh-q": 7,
    "gh-r": 5,
    "ccj-alpha": 8,
    "tv-uu": 6,
    "rv-counter": 5,
}

# The families and shapes of our own (bench/kestro_bench/own_families.py,
# bench/data/own-shapes.ltl) go to a sub-directory of their own as well:
# they reach paths of -r that no case above does (the second construction
# of [](p -> X^n <>q)).  Every n from 1 up to OWN_CORPUS_N, less where the
# slowest option set passed 0.3 s at n = 6 (streett: 1.3 s under -d -o).
OWN_DIR = "own"
OWN_CORPUS_N = 6
OWN_CORPUS_LESS = {"streett": 5, "gf-chain": 5, "response-chain": 5}


def corpus_cases(seed):
    """(relative file stem, formula) for every case of the corpus's own
    directory."""
    cases = []
    for name, make, _ in SCALABLE:
        for n in CORPUS_N[name]:
            cases.append((f"{name}/{n:04d}", make(n)))
    for n in CORPUS_RANDOM_SIZES:
        for i in range(CORPUS_RANDOM_PER_SIZE):
            cases.append((f"random/{n:04d}-{i}", random_formula(n, seed, i)))
    for fam, path in collections():
        for line_no, formula in read_collection(path):
            cases.append((f"{fam}/{line_no:04d}", formula))
    cases.extend(golden_formulas())
    return cases


def golden_formulas():
    """(stem, formula) for each golden case of the test suite: the formula of
    its command line, run in the corpus under every option set."""
    out = []
    if not os.path.isdir(GOLDEN_DIR):
        return out
    for name in sorted(os.listdir(GOLDEN_DIR)):
        if not name.endswith(".case"):
            continue
        with open(os.path.join(GOLDEN_DIR, name), encoding="utf-8") as f:
            words = shlex.split(f.readline())
        if "-f" in words and words.index("-f") + 1 < len(words):
            out.append((f"golden/{name[:-5]}", words[words.index("-f") + 1]))
    return out


def table_cases(instances=None):
    """(stem, formula) for the instances of families.tsv that CORPUS_TABLE_N
    selects, relative to TABLE_DIR."""
    if instances is None:
        instances = read_family_table()
    return [(f"{fam}/{n:04d}", formula) for fam, n, formula in instances
            if n <= CORPUS_TABLE_N.get(fam, 0)]


def own_cases():
    """(stem, formula) for the families and shapes of our own, relative to
    OWN_DIR."""
    cases = [(f"{name}/{n:04d}", make(n)) for name, make in OWN_FAMILIES
             for n in range(1, OWN_CORPUS_LESS.get(name, OWN_CORPUS_N) + 1)]
    return cases + [(f"shapes/{i:04d}", formula) for i, formula in own_shapes()]


def corpus_sections(seed):
    """(sub-directory, cases) of each part of the corpus that has cases."""
    sections = [("", corpus_cases(seed)), (TABLE_DIR, table_cases()), (OWN_DIR, own_cases())]
    return [(sub, cases) for sub, cases in sections if cases]


def runs_under(sub, stem, args):
    """Whether the case stem of section sub runs under the option set args:
    every case does, except the sizes above CORPUS_REDUCED_N under -r."""
    if sub or "-r" not in args:
        return True
    fam, _, n = stem.partition("/")
    return not n.isdigit() or int(n) <= CORPUS_REDUCED_N.get(fam, int(n))


def corpus_jobs(sections):
    """(section, stem, formula, tag, arguments) of every run of a corpus."""
    return [(sub, stem, formula, tag, args) for sub, cases in sections
            for stem, formula in cases for tag, args in CORPUS_OPTIONS
            if runs_under(sub, stem, args)]


def make_corpus(opts, runner):
    d = opts.corpus
    os.makedirs(d, exist_ok=True)
    sections = corpus_sections(opts.seed)
    jobs = corpus_jobs(sections)

    def one(job):
        _, _, formula, _, args = job
        return job, runner.run(args + ["-f", formula])

    index = {sub: [] for sub, _ in sections}
    times = {sub: [] for sub, _ in sections}
    slow, bad = [], []
    for (sub, stem, formula, tag, args), r in parallel_map(one, jobs, opts.jobs):
        fname = f"{stem}.{tag}.out"
        full = os.path.join(d, sub, fname)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(r.out)
        status = r.status if r.status != "over" else "ok"
        index[sub].append([fname, r.exit, status, " ".join(args), formula])
        times[sub].append([fname, f"{r.user:.4f}", r.rss])
        where = os.path.join(sub, fname)
        slow.append((float(f"{r.user:.4f}"), where))
        if status not in ("ok",) and not status.startswith("error"):
            bad.append(f"{where}: {r.status}")
    for sub, _ in sections:
        write_tsv(os.path.join(d, sub, "index.tsv"),
                  ["file", "exit", "status", "options", "formula"], index[sub])
        # not compared: timings differ from run to run
        write_tsv(os.path.join(d, sub, "times.tsv"), ["file", "user_s", "maxrss_kib"], times[sub])
    worst = max(slow)     # rounded as times.tsv has it; a tie goes to the later name
    formulas = sum(len(cases) for _, cases in sections)
    print(f"corpus: {len(jobs)} outputs of {formulas} formulas "
          f"in {d}; slowest {worst[1]} {worst[0]:.3f} s")
    for b in bad:
        print("warning:", b)
    return 1 if bad else 0


MEMORY_LINE = b"total memory used:"


def counts_fell(before, after):
    """Whether two -s outputs differ only in the memory they report, the
    total and the counts of the allocation table, and only downwards: less
    allocated is an honest change, anything else is a difference."""
    xl, yl = before.split(b"\n"), after.split(b"\n")
    if len(xl) != len(yl):
        return False
    counting = False
    for u, v in zip(xl, yl):
        counting = counting or u.startswith(MEMORY_LINE)
        if u == v:
            continue
        if not counting:
            return False
        us, vs = u.replace(b":", b"\t").split(b"\t"), v.replace(b":", b"\t").split(b"\t")
        if len(us) != len(vs) or us[0] != vs[0]:
            return False
        try:
            if any(int(b) > int(a) for a, b in zip(us[1:], vs[1:])):
                return False
        except ValueError:
            return False
    return True


def compare(d1, d2):
    def files(d):
        out = set()
        for base, _, names in os.walk(d):
            for nm in names:
                if nm != "times.tsv":
                    out.add(os.path.relpath(os.path.join(base, nm), d))
        return out

    f1, f2 = files(d1), files(d2)
    diffs = fell = 0
    for f in sorted(f1 - f2):
        print(f"only in {d1}: {f}")
        diffs += 1
    for f in sorted(f2 - f1):
        print(f"only in {d2}: {f}")
        diffs += 1
    for f in sorted(f1 & f2):
        with open(os.path.join(d1, f), "rb") as a, open(os.path.join(d2, f), "rb") as b:
            x, y = a.read(), b.read()
        if f.endswith(".out") and f.rsplit(".", 2)[-2] in TIMED_TAGS:
            x, y = SECONDS.sub(b"<T>", x), SECONDS.sub(b"<T>", y)
        if x != y and f.endswith(".out") and f.rsplit(".", 2)[-2] in TIMED_TAGS and counts_fell(x, y):
            fell += 1
            continue
        if x != y:
            diffs += 1
            xl, yl = x.split(b"\n"), y.split(b"\n")
            k = next((i for i in range(min(len(xl), len(yl))) if xl[i] != yl[i]),
                     min(len(xl), len(yl)))
            show = lambda ls: ls[k].decode("utf-8", "replace")[:120] if k < len(ls) else "<end>"
            print(f"differs: {f} (line {k + 1})\n  {d1}: {show(xl)}\n  {d2}: {show(yl)}")
    if fell:
        print(f"{fell} -s output(s) of {d2} with less memory allocated, otherwise equal")
    print(f"{len(f1 & f2)} files compared, {diffs} difference(s)")
    return 1 if diffs else 0
