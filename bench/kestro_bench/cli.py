"""The command line of bench/run.py: options, and which run they ask for."""

import argparse
import csv
import os
import re
import shutil
import sys
import tempfile
import time

from . import ROOT
from .api import api_run
from .corpus import compare, make_corpus
from .counters import counters_run
from .families import SCALABLE, collections
from .plots import draw
from .reduced import limits_run, sizes_run
from .runner import Runner, build_measure
from .tables import write_summary
from .timing import Bench
from .versus import versus_run


def parser():
    ap = argparse.ArgumentParser(description="Benchmark suite for kestro (see bench/README.md).")
    ap.add_argument("--kestro", default=os.path.join(ROOT, "build-bench", "kestro"),
                    help="kestro executable (default: build-bench/kestro), or the kestro.js "
                    "of a WebAssembly build, which Node runs")
    ap.add_argument("--budget", type=float, help="CPU seconds per formula "
                    "(default 10, 1 with --quick, 60 for --corpus)")
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "results"),
                    help="output directory (default bench/results)")
    ap.add_argument("--quick", action="store_true", help="smoke run: budget 1 s, "
                    "fewer random formulas, no repeats")
    ap.add_argument("--families", help="comma-separated subset of families to run "
                    "(scalable names, random, or collection names)")
    ap.add_argument("--seed", type=int, default=1, help="seed of the random formulas")
    ap.add_argument("--random-per-size", type=int, help="random formulas per size "
                    "(default 5, 3 with --quick)")
    ap.add_argument("--repeat", type=int, help="runs of each case under 0.2 s, "
                    "keeping the least time (default 3, 1 with --quick)")
    ap.add_argument("--max-n", type=int, default=0, help="stop each family at this n")
    ap.add_argument("--mem-limit", type=int, default=4096, help="address-space limit "
                    "per run in MiB (0: none)")
    ap.add_argument("--label", help="how summary.md names the kestro build "
                    "(default: the commit, and whether src/ is newer than the binary)")
    ap.add_argument("--plot-x", choices=["log", "linear"], default="log",
                    help="scale of n in growth.svg (default log)")
    ap.add_argument("--replot", action="store_true", help="only redraw the plots of "
                    "--out from its results.csv (give the same --budget)")
    ap.add_argument("--corpus", metavar="DIR", help="write the output corpus to DIR instead")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2,
                    help="parallel runs when writing a corpus")
    ap.add_argument("--compare", nargs=2, metavar=("DIR1", "DIR2"),
                    help="report every byte difference between two corpora")
    ap.add_argument("--api", action="store_true", help="the collections in one process "
                    "through the library against one process per formula (writes api.tsv)")
    ap.add_argument("--counters", action="store_true", help="the families of families.tsv "
                    "with a -DKESTRO_COUNTERS=ON build: counters.csv")
    ap.add_argument("--sizes", action="store_true", help="claim sizes and CPU times of the "
                    "collections without and with -r (writes sizes-r.tsv and cpu-r.tsv)")
    ap.add_argument("--limits", action="store_true", help="largest n of each family of "
                    "families.tsv within the budget, without and with -r (families-r.tsv)")
    ap.add_argument("--versus", action="store_true", help="-r against no option on the "
                    "families of families.tsv, the shapes of versus.py and random formulas "
                    "(writes versus-r.tsv and versus-r.md)")
    ap.add_argument("--generator", help="with --versus: the suite's formula generator "
                    "(build/tests/test_formulas), whose `random COUNT SEED` gives the sample")
    ap.add_argument("--random-count", type=int, default=200,
                    help="with --versus and --generator: random formulas (default 200)")
    return ap


def timing_run(o, runner, wanted, argv):
    start = time.monotonic()
    os.makedirs(o.out, exist_ok=True)
    bench = Bench(o, runner)
    for name, make, first in SCALABLE:
        if wanted is None or name in wanted:
            bench.scalable(name, make, first)
    if wanted is None or "random" in wanted:
        bench.random_family()
    for fam, path in collections():
        if wanted is None or fam in wanted:
            bench.collection(fam, path)
    bench.close()
    elapsed = time.monotonic() - start

    cmdline = "python3 bench/run.py " + " ".join(
        a if re.fullmatch(r"[\w./=,+-]+", a) else repr(a) for a in argv)
    write_summary(bench, o, os.path.join(o.out, "summary.md"), cmdline.strip(), elapsed)
    draw(bench.rows, o)

    print()
    with open(os.path.join(o.out, "summary.md"), encoding="utf-8") as f:
        print(f.read())
    print(f"results in {o.out} ({elapsed / 60:.1f} min)")
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    ap = parser()
    o = ap.parse_args(argv)

    if o.compare:
        return compare(*o.compare)
    if o.replot:
        if o.budget is None:
            o.budget = 10.0
        with open(os.path.join(o.out, "results.csv"), encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        for r in rows:
            r["n"] = int(r["n"])
        draw(rows, o)
        return 0
    o.kestro = os.path.abspath(o.kestro)
    command = o.kestro
    if o.kestro.endswith(".js"):
        # Node reserves far more address space than the 4 GiB that the
        # WebAssembly build's memory may grow to, which bounds it instead.
        node = shutil.which("node")
        if not node or not os.path.isfile(o.kestro):
            ap.error(f"node, or the WebAssembly build's {o.kestro}, not found")
        command = [node, o.kestro]
        o.mem_limit = 0
    elif not os.access(o.kestro, os.X_OK):
        ap.error(f"kestro executable not found: {o.kestro}")
    if o.api:
        return api_run(o)
    if o.budget is None:
        # a corpus wants complete outputs more than it wants speed
        o.budget = 60.0 if o.corpus else 1.0 if o.quick else 10.0
    if o.random_per_size is None:
        o.random_per_size = 3 if o.quick else 5
    if o.repeat is None:
        o.repeat = 1 if o.quick else 3

    wanted = None
    if not o.corpus and not o.counters and not o.limits and not o.versus:
        wanted = set(o.families.split(",")) if o.families else None
        known = {f[0] for f in SCALABLE} | {"random"} | {c for c, _ in collections()}
        if wanted and wanted - known:
            ap.error(f"unknown families: {', '.join(sorted(wanted - known))} "
                     f"(known: {', '.join(sorted(known))})")

    with tempfile.TemporaryDirectory(prefix="kestro-bench-") as tmp:
        runner = Runner(command, o.budget, o.mem_limit, build_measure(tmp))
        if o.corpus:
            return make_corpus(o, runner)
        if o.counters:
            return counters_run(o, runner)
        if o.sizes:
            return sizes_run(o, runner)
        if o.limits:
            return limits_run(o, runner)
        if o.versus:
            return versus_run(o, runner)
        return timing_run(o, runner, wanted, argv)
