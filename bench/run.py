#!/usr/bin/env python3
"""Benchmark suite for kestro.

Timing run (default):

    python3 bench/run.py --kestro build-bench/kestro [--budget 10] [--out bench/results]
    python3 bench/run.py --quick            # 1-2 minute smoke run

translates scalable formula families at growing n, the formula collections of
tests/data/formulas/*.ltl and random formulas, and writes to the output
directory results.csv, summary.md, growth.svg, collections.svg, growth.gp (and
growth.png when gnuplot is installed).

Output corpus, to show that a change to kestro leaves every output unchanged:

    python3 bench/run.py --corpus DIR --kestro BIN
    python3 bench/run.py --compare DIR1 DIR2

Sizes are counted from the never claim text: states = labelled blocks,
transitions = guard alternatives, that is every `::` line plus every `) || (`
in it; `accept_all: skip` is one state with one transition, `false;` none.

Times come from wait4 on the kestro process: the tables show user CPU time;
the plots and the choice of the next n use user + system time, which stays
exact for runs of a few milliseconds, where the kernel's tick-sampled split
between the two is not. Memory is the peak resident set (ru_maxrss, KiB).
Each run is limited by RLIMIT_CPU to the budget, by RLIMIT_AS to --mem-limit
MiB, and by a wall-clock alarm as a last resort.

Python 3 standard library only; kestro is started through bench/measure.c,
built on the fly with the C compiler (see there why).
"""

import argparse
import atexit
import csv
import datetime
import math
import os
import platform
import random
import re
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORMULA_DIR = os.path.join(ROOT, "tests", "data", "formulas")
GOLDEN_DIR = os.path.join(ROOT, "tests", "data", "golden")
MAX_LEN = 4095          # longest formula kestro accepts with -f
TIME_FLOOR = 1e-3       # log-scale plots need a positive time

# ---------------------------------------------------------------------------
# Formula families.  Each takes n and returns the formula text.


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
CORPUS_RANDOM_SIZES = [1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20]
CORPUS_RANDOM_PER_SIZE = 5

# Option sets of the corpus: file suffix, extra arguments.
CORPUS_OPTIONS = [
    ("plain", []),
    ("d", ["-d"]),
    ("dl", ["-d", "-l"]),
    ("dp", ["-d", "-p"]),
    ("do", ["-d", "-o"]),
    ("dc", ["-d", "-c"]),
    ("da", ["-d", "-a"]),
]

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


# ---------------------------------------------------------------------------
# Running kestro.


class Run:
    __slots__ = ("status", "exit", "user", "sys", "wall", "rss", "out", "err")


MEASURE = None   # path of the compiled bench/measure.c, if a C compiler exists


def build_measure():
    """Compile bench/measure.c into a temporary directory."""
    global MEASURE
    src = os.path.join(ROOT, "bench", "measure.c")
    cc = next((c for c in ("cc", "gcc", "clang", "c++", "g++") if shutil.which(c)), None)
    if cc is None:
        print("warning: no C compiler: peak RSS will include the runner's own memory",
              file=sys.stderr)
        return
    tmp = tempfile.mkdtemp(prefix="kestro-bench-")
    atexit.register(shutil.rmtree, tmp, True)
    exe = os.path.join(tmp, "measure")
    lang = ["-x", "c++"] if cc.endswith("++") else []
    r = subprocess.run([cc, "-O2"] + lang + ["-o", exe, src], capture_output=True, text=True)
    if r.returncode != 0:
        print("warning: cannot build bench/measure.c: peak RSS will include the runner's "
              "own memory\n" + r.stderr, file=sys.stderr)
        return
    MEASURE = exe


def run_kestro(binary, args, budget, mem_mib, wall_limit):
    """Run kestro once under the limits; its rusage comes from wait4.

    posix_spawn keeps Python code out of the child, so this is safe from
    threads too.
    """
    r = Run()
    cpu = max(1, math.ceil(budget))
    wall_limit = int(math.ceil(wall_limit))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(prefix="kestro-ru-") as rep:
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1),
            (os.POSIX_SPAWN_DUP2, err.fileno(), 2),
        ]
        if MEASURE:
            argv = [MEASURE, rep.name, str(cpu), str(mem_mib or 0), str(wall_limit),
                    binary] + args
        else:
            argv = [binary] + args
        start = time.monotonic()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions, setpgroup=0)
        if not MEASURE:
            try:
                resource.prlimit(pid, resource.RLIMIT_CPU, (cpu, cpu + 1))
                if mem_mib:
                    lim = mem_mib * 1024 * 1024
                    resource.prlimit(pid, resource.RLIMIT_AS, (lim, lim))
            except ProcessLookupError:
                pass  # already exited

        lock = threading.Lock()
        state = {"done": False, "killed": False}

        def on_timeout():
            with lock:
                if not state["done"]:
                    state["killed"] = True
                    os.killpg(pid, signal.SIGKILL)

        # measure has its own wall-clock alarm; this one is the backstop
        timer = threading.Timer(wall_limit + (30 if MEASURE else 0), on_timeout)
        timer.daemon = True
        timer.start()
        # Wait without reaping, so the timer can never signal a reused pid.
        os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
        with lock:
            state["done"] = True
        timer.cancel()
        _, status, ru = os.wait4(pid, 0)
        r.wall = time.monotonic() - start
        out.seek(0)
        r.out = out.read()
        err.seek(0)
        r.err = err.read()
        report = open(rep.name, encoding="ascii").read().split() if MEASURE else []

    if MEASURE:
        if len(report) == 5 and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0:
            status = int(report[0])
            r.user, r.sys, r.rss = float(report[1]), float(report[2]), int(report[3])
            state["killed"] = state["killed"] or report[4] == "1"
        else:
            r.status, r.exit = "error:measure", -1
            r.user, r.sys, r.rss = ru.ru_utime, ru.ru_stime, 0
            if state["killed"]:
                r.status = "timeout"
            return r
    else:
        r.user, r.sys, r.rss = ru.ru_utime, ru.ru_stime, ru.ru_maxrss

    if os.WIFSIGNALED(status):
        sig = os.WTERMSIG(status)
        r.exit = -sig
        if state["killed"] or sig == signal.SIGXCPU or (
                sig == signal.SIGKILL and r.user + r.sys >= cpu - 0.05):
            r.status = "timeout"
        else:
            r.status = "crash:" + signal.Signals(sig).name
    else:
        r.exit = os.WEXITSTATUS(status)
        if b"not enough memory" in r.out or b"bad_alloc" in r.err:
            r.status = "memory"
        elif r.exit != 0:
            r.status = f"error:{r.exit}"
        elif r.user > budget:
            r.status = "over"
        else:
            r.status = "ok"
    return r


LABEL = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*:\s*$")


def claim_size(text):
    """(states, transitions) of a never claim, or (None, None) if malformed."""
    lines = text.splitlines()
    if not lines or not lines[0].startswith("never {") or lines[-1].strip() != "}":
        return None, None
    states = trans = 0
    for line in lines[1:-1]:
        s = line.strip()
        if LABEL.match(line):
            states += 1
        elif s.startswith("::"):
            trans += 1 + s.count(") || (")
        elif s == "skip":
            trans += 1
    return states, trans


# ---------------------------------------------------------------------------
# Timing run.


FIELDS = ["family", "n", "index", "status", "states", "transitions", "user_s",
          "sys_s", "cpu_s", "wall_s", "maxrss_kib", "length", "formula"]


class Bench:
    def __init__(self, opts):
        self.o = opts
        self.rows = []
        self.stops = {}       # family -> (largest ok row, reason, failing n)
        self.notes = []       # anomalies worth reporting
        self.csv_file = open(os.path.join(opts.out, "results.csv"), "w", newline="",
                             encoding="utf-8")
        self.csv = csv.DictWriter(self.csv_file, fieldnames=FIELDS)
        self.csv.writeheader()
        print(f"{'family':<10} {'n':>5} {'#':>2} {'status':<8} {'states':>7} "
              f"{'trans':>8} {'user s':>9} {'KiB':>8} {'len':>5}", flush=True)

    def case(self, family, n, formula, index=""):
        o = self.o
        wall = 3 * o.budget + 10
        r = run_kestro(o.kestro, ["-f", formula], o.budget, o.mem_limit, wall)
        states = trans = None
        if r.status in ("ok", "over"):
            text = r.out.decode("utf-8", "replace")
            states, trans = claim_size(text)
            if states is None:
                r.status = "badout"
        # Fast cases are repeated: the minimum is steadier, and a second run
        # that prints something else would show nondeterminism.
        if r.status == "ok" and r.user < 0.2:
            for _ in range(o.repeat - 1):
                again = run_kestro(o.kestro, ["-f", formula], o.budget, o.mem_limit, wall)
                if again.out != r.out:
                    self.notes.append(f"{family} n={n}: output differs between runs: {formula}")
                if again.status == "ok" and again.user + again.sys < r.user + r.sys:
                    r = again
        if r.status not in ("ok", "over"):
            detail = (r.err or r.out).decode("utf-8", "replace").strip().splitlines()
            detail = detail[-1][:200] if detail else ""
            if r.status != "timeout":
                self.notes.append(f"{family} n={n}: {r.status} {detail!r}: {formula}")
        row = {"family": family, "n": n, "index": index, "status": r.status,
               "states": "" if states is None else states,
               "transitions": "" if trans is None else trans,
               "user_s": f"{r.user:.4f}", "sys_s": f"{r.sys:.4f}",
               "cpu_s": f"{r.user + r.sys:.4f}", "wall_s": f"{r.wall:.4f}",
               "maxrss_kib": r.rss, "length": len(formula), "formula": formula}
        self.rows.append(row)
        self.csv.writerow(row)
        self.csv_file.flush()
        print(f"{family:<10} {n:>5} {str(index):>2} {r.status:<8} {row['states']!s:>7} "
              f"{row['transitions']!s:>8} {r.user:>9.4f} {r.rss:>8} {len(formula):>5}",
              flush=True)
        return row

    # -- schedule ----------------------------------------------------------

    def next_n(self, history, n, make):
        """The next size: a geometric grid, made finer when the last times
        say the grid step would overshoot the budget, cut to the length limit.

        history holds (n, time) of the sizes passed so far."""
        budget = self.o.budget
        step = 1 if n < 8 else 2 ** (int(math.log2(n)) - 2)
        nxt = n + step
        if len(history) >= 2:
            (n0, t0), (n1, t1) = history[-2], history[-1]
            t0, t1 = max(t0, 0.005), max(t1, 0.005)
            rate = math.log(t1 / t0) / (n1 - n0)
            if rate > 0 and t1 < budget / 2 and t1 * math.exp(rate * step) > budget / 2:
                # Pessimistic (exponential) guess, aiming at half the budget,
                # so that the last n passed lies close to the limit.
                s = int(math.log(0.5 * budget / t1) / rate)
                nxt = n + max(1, min(step, s))
        if len(make(nxt)) > MAX_LEN:
            lo, hi = n, nxt       # len(make(lo)) fits, len(make(hi)) does not
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if len(make(mid)) <= MAX_LEN:
                    lo = mid
                else:
                    hi = mid
            return lo if lo > n else None
        return nxt

    def scalable(self, name, make, first):
        n, history, best = first, [], None
        reason, fail_n = "", ""
        while True:
            if len(make(n)) > MAX_LEN:
                reason = "length limit"
                break
            row = self.case(name, n, make(n))
            if row["status"] != "ok":
                reason, fail_n = row["status"], n
                break
            best = row
            history.append((n, float(row["cpu_s"])))
            nxt = self.next_n(history, n, make)
            if nxt is None:
                reason = "length limit"
                break
            if self.o.max_n and nxt > self.o.max_n:
                reason = "--max-n"
                break
            n = nxt
        self.stops[name] = (best, reason, fail_n)

    def random_family(self):
        o = self.o
        n, history, best = 1, [], None
        reason, fail_n = "", ""
        while True:
            rows = [self.case("random", n, random_formula(n, o.seed, i), i)
                    for i in range(o.random_per_size)]
            times = sorted(float(r["cpu_s"]) if r["status"] == "ok" else math.inf
                           for r in rows)
            med = times[len(times) // 2]
            if med == math.inf:
                reason, fail_n = "median over budget", n
                break
            # the row closest to the median stands for the size
            best = min((r for r in rows if r["status"] == "ok"),
                       key=lambda r: abs(float(r["cpu_s"]) - med))
            history.append((n, med))
            nxt = self.next_n(history, n, lambda k: max(
                (random_formula(k, o.seed, i) for i in range(o.random_per_size)), key=len))
            if nxt is None or (o.max_n and nxt > o.max_n):
                reason = "--max-n" if nxt else "length limit"
                break
            n = nxt
        self.stops["random"] = (best, reason, fail_n)

    def collection(self, fam, path):
        for line_no, formula in read_collection(path):
            self.case(fam, line_no, formula)

    def close(self):
        self.csv_file.close()


# ---------------------------------------------------------------------------
# Reports.


def fmt_time(t):
    return f"{t:.3f}" if t >= 0.001 else f"{t:.4f}"


def describe_binary(binary):
    """Commit of the tree and whether its src/ differs, as far as mtimes tell."""
    try:
        rev = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, check=True).stdout.strip()
        changed = subprocess.run(["git", "-C", ROOT, "diff", "--name-only", "HEAD", "--", "src"],
                                 capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        return "kestro (no git)"
    built = os.path.getmtime(binary)
    newer = [f for f in changed if os.path.exists(os.path.join(ROOT, f))
             and os.path.getmtime(os.path.join(ROOT, f)) > built]
    if not changed:
        note = ""
    elif newer:
        note = ", src/ edited after the binary was built"
    else:
        note = ", built with uncommitted changes in src/"
    stamp = datetime.datetime.fromtimestamp(built).strftime("%Y-%m-%d %H:%M")
    return f"kestro at commit {rev} (binary of {stamp}{note})"


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown cpu"


def write_summary(bench, opts, path, cmdline, elapsed):
    rows = bench.rows
    lines = ["# kestro benchmark summary", "",
             f"{opts.label or describe_binary(opts.kestro)}, run {datetime.date.today().isoformat()}, "
             f"{cpu_model()}, budget {opts.budget:g} s user CPU per formula; "
             f"whole run {elapsed / 60:.1f} min. Command: `{cmdline}`.", "",
             "Largest n translated within the budget; time is user CPU seconds, "
             "states and transitions are those of the never claim "
             "(transitions = guard alternatives).", "",
             "| family | largest n | time (s) | states | transitions | peak RSS (KiB) "
             "| stopped by |",
             "|---|---:|---:|---:|---:|---:|---|"]
    for name in [f[0] for f in SCALABLE] + ["random"]:
        if name not in bench.stops:
            continue
        best, reason, fail_n = bench.stops[name]
        why = f"{reason} at n={fail_n}" if fail_n != "" else reason
        if best is None:
            lines.append(f"| {name} | – | – | – | – | – | {why} |")
            continue
        label = name
        if name == "random":
            label = f"random (median of {opts.random_per_size})"
        lines.append(f"| {label} | {best['n']} | {fmt_time(float(best['user_s']))} | "
                     f"{best['states']} | {best['transitions']} | {best['maxrss_kib']} | "
                     f"{why} |")
    colls = [c for c, _ in collections() if any(r["family"] == c for r in rows)]
    if colls:
        lines += ["", "Formula collections of tests/data/formulas (every formula):", "",
                  "| collection | formulas | within budget | total time (s) "
                  "| slowest (line: time s, states, transitions) | largest claim (line: states, transitions) |",
                  "|---|---:|---:|---:|---|---|"]
        for c in colls:
            rs = [r for r in rows if r["family"] == c]
            ok = [r for r in rs if r["status"] == "ok"]
            total = sum(float(r["user_s"]) for r in rs)
            slow = max(rs, key=lambda r: float(r["user_s"]))
            big = max(ok, key=lambda r: (r["states"], r["transitions"])) if ok else None
            slow_s = (f"{slow['n']}: {fmt_time(float(slow['user_s']))}, "
                      f"{slow['states'] or slow['status']}, {slow['transitions'] or '–'}")
            big_s = f"{big['n']}: {big['states']}, {big['transitions']}" if big else "–"
            lines.append(f"| {c} | {len(rs)} | {len(ok)} | {total:.3f} | {slow_s} | {big_s} |")
    if bench.notes:
        lines += ["", "Failures other than running out of time:", ""]
        lines += [f"- `{n}`" if len(n) < 300 else f"- `{n[:300]}…`" for n in bench.notes]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


PALETTE = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b",
           "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#393b79", "#637939",
           "#8c6d31", "#843c39", "#5254a3", "#ad494a"]


def esc(s):
    return (str(s).replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace('"', "&quot;"))


def series_scalable(rows):
    """family -> (points [(n, t)], failing n or None)."""
    out = {}
    for name in [f[0] for f in SCALABLE]:
        rs = [r for r in rows if r["family"] == name]
        if rs:
            pts = [(r["n"], float(r["cpu_s"])) for r in rs if r["status"] == "ok"]
            fails = [r["n"] for r in rs if r["status"] != "ok"]
            out[name] = (pts, fails[0] if fails else None)
    rs = [r for r in rows if r["family"] == "random"]
    if rs:
        pts, fail = [], None
        for n in sorted({r["n"] for r in rs}):
            ts = sorted(float(r["cpu_s"]) if r["status"] == "ok" else math.inf
                        for r in rs if r["n"] == n)
            med = ts[len(ts) // 2]
            if med == math.inf:
                fail = n
            else:
                pts.append((n, med))
        out["random (median)"] = (pts, fail)
    return out


def series_collections(rows):
    out = {}
    for c, _ in collections():
        rs = [r for r in rows if r["family"] == c]
        if rs:
            pts = [(r["n"], float(r["cpu_s"])) for r in rs if r["status"] == "ok"]
            fails = [r["n"] for r in rs if r["status"] != "ok"]
            out[c] = (pts, fails[0] if fails else None)
    return out


def write_svg(path, series, budget, title, xlabel, xlog):
    W, H = 1000, 620
    L, R, T, B = 75, 215, 45, 60          # margins; legend sits in the right one
    pw, ph = W - L - R, H - T - B
    all_n = [n for pts, fail in series.values() for n, _ in pts] + \
            [fail for _, fail in series.values() if fail is not None]
    all_t = [t for pts, _ in series.values() for _, t in pts] + [budget]
    nmax = max(all_n + [2])
    nmin = 1
    ylo = math.floor(math.log10(max(min(all_t + [1]), TIME_FLOOR)))
    yhi = max(math.log10(max(all_t)) + 0.3, ylo + 1)   # room above the budget line

    if xlog:
        xhi = math.ceil(math.log2(nmax) + 1e-9)

        def X(n):
            return L + pw * math.log2(max(n, 1)) / max(xhi, 1)
        xticks = [2 ** k for k in range(0, xhi + 1)]
    else:
        raw = nmax / 8
        mag = 10 ** math.floor(math.log10(raw)) if raw > 0 else 1
        tick = next(m * mag for m in (1, 2, 5, 10) if m * mag >= raw)
        xhi_v = math.ceil(nmax / tick) * tick

        def X(n):
            return L + pw * (n - 0) / xhi_v
        xticks = [k * tick for k in range(0, int(xhi_v / tick) + 1)]
        nmin = 0

    def Y(t):
        return T + ph * (yhi - math.log10(max(t, TIME_FLOOR))) / (yhi - ylo)

    o = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" '
         f'viewBox="0 0 {W} {H}" font-family="sans-serif" font-size="12">',
         f'<rect width="{W}" height="{H}" fill="white"/>',
         f'<text x="{L + pw / 2}" y="24" text-anchor="middle" font-size="15">{esc(title)}</text>']
    for e in range(ylo, math.floor(yhi) + 1):
        y = Y(10 ** e)
        o.append(f'<line x1="{L}" y1="{y:.1f}" x2="{L + pw}" y2="{y:.1f}" stroke="#ddd"/>')
        lab = f"{10 ** e:g} s" if e >= 0 else f"{10 ** (e + 3):g} ms"
        o.append(f'<text x="{L - 6}" y="{y + 4:.1f}" text-anchor="end">{lab}</text>')
    for xt in xticks:
        if xt < nmin:
            continue
        x = X(xt)
        o.append(f'<line x1="{x:.1f}" y1="{T}" x2="{x:.1f}" y2="{T + ph}" stroke="#eee"/>')
        o.append(f'<text x="{x:.1f}" y="{T + ph + 16}" text-anchor="middle">{xt}</text>')
    o.append(f'<rect x="{L}" y="{T}" width="{pw}" height="{ph}" fill="none" stroke="#444"/>')
    o.append(f'<text x="{L + pw / 2}" y="{H - 18}" text-anchor="middle">{esc(xlabel)}</text>')
    o.append(f'<text transform="translate(18 {T + ph / 2}) rotate(-90)" '
             f'text-anchor="middle">CPU time, user + system (log scale)</text>')
    yb = Y(budget)
    o.append(f'<line x1="{L}" y1="{yb:.1f}" x2="{L + pw}" y2="{yb:.1f}" stroke="#c00" '
             f'stroke-dasharray="6 4"/>')
    o.append(f'<text x="{L + pw - 4}" y="{yb - 5:.1f}" text-anchor="end" fill="#c00">'
             f'budget {budget:g} s</text>')

    for i, (name, (pts, fail)) in enumerate(series.items()):
        col = PALETTE[i % len(PALETTE)]
        dash = ' stroke-dasharray="5 3"' if i >= 10 else ""
        pts = sorted(pts)
        if len(pts) > 1:
            coords = " ".join(f"{X(n):.1f},{Y(t):.1f}" for n, t in pts)
            o.append(f'<polyline points="{coords}" fill="none" stroke="{col}" '
                     f'stroke-width="1.8"{dash}/>')
        for n, t in pts:
            o.append(f'<circle cx="{X(n):.1f}" cy="{Y(t):.1f}" r="2.3" fill="{col}"/>')
        if fail is not None:
            # where the family ran out of budget: a cross on the budget line
            fx, fy = X(fail), yb
            if pts:
                lx, ly = X(pts[-1][0]), Y(pts[-1][1])
                o.append(f'<line x1="{lx:.1f}" y1="{ly:.1f}" x2="{fx:.1f}" y2="{fy:.1f}" '
                         f'stroke="{col}" stroke-dasharray="2 3"/>')
            o.append(f'<path d="M{fx - 4:.1f},{fy - 4:.1f} L{fx + 4:.1f},{fy + 4:.1f} '
                     f'M{fx - 4:.1f},{fy + 4:.1f} L{fx + 4:.1f},{fy - 4:.1f}" '
                     f'stroke="{col}" stroke-width="2"/>')
        ly = T + 10 + 18 * i
        lx = L + pw + 15
        o.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 22}" y2="{ly}" stroke="{col}" '
                 f'stroke-width="2.5"{dash}/>')
        top = f"n≤{pts[-1][0]}" if pts else "none"
        o.append(f'<text x="{lx + 28}" y="{ly + 4}">{esc(name)} ({top})</text>')
    ly = T + 10 + 18 * len(series) + 8
    o.append(f'<text x="{L + pw + 15}" y="{ly + 4}" fill="#555">× ran out of budget</text>')
    o.append("</svg>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(o) + "\n")


def write_gnuplot(path, series, budget):
    """growth.gp draws growth.png from inline data; run only if gnuplot exists."""
    g = ['if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {',
         '  set terminal pngcairo size 1000,620',
         '} else {',
         '  set terminal png size 1000,620',
         '}',
         "set output 'growth.png'",
         "set title 'kestro: CPU time per formula family'",
         "set logscale x 2", "set logscale y",
         "set xlabel 'n'", "set ylabel 'CPU time, user + system (s)'",
         "set key outside right", "set grid",
         f"set arrow from graph 0, first {budget} to graph 1, first {budget} nohead dt 2 lc rgb '#cc0000'"]
    names = []
    for i, (name, (pts, _)) in enumerate(series.items()):
        if not pts:
            continue
        g.append(f"$d{i} << EOD")
        g += [f"{n} {max(t, TIME_FLOOR):.6g}" for n, t in sorted(pts)]
        g.append("EOD")
        names.append((i, name))
    g.append("plot " + ", \\\n     ".join(
        f"$d{i} using 1:2 with linespoints title '{name}'" for i, name in names))
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(g) + "\n")


def draw(rows, o):
    growth = series_scalable(rows)
    if growth:
        write_svg(os.path.join(o.out, "growth.svg"), growth, o.budget,
                  "kestro: CPU time per formula family",
                  "n (log scale)" if o.plot_x == "log" else "n", o.plot_x == "log")
        write_gnuplot(os.path.join(o.out, "growth.gp"), growth, o.budget)
        if shutil.which("gnuplot"):
            subprocess.run(["gnuplot", "growth.gp"], cwd=o.out, check=False)
    colls = series_collections(rows)
    if colls:
        write_svg(os.path.join(o.out, "collections.svg"), colls, o.budget,
                  "kestro: CPU time per formula of each collection",
                  "line of the .ltl file", False)


# ---------------------------------------------------------------------------
# Corpus.


def corpus_cases(seed):
    """(relative file stem, formula) for every corpus case."""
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


def make_corpus(opts):
    d = opts.corpus
    os.makedirs(d, exist_ok=True)
    jobs = [(stem, formula, tag, args) for stem, formula in corpus_cases(opts.seed)
            for tag, args in CORPUS_OPTIONS]

    def one(job):
        stem, formula, tag, args = job
        r = run_kestro(opts.kestro, args + ["-f", formula], opts.budget, opts.mem_limit,
                       3 * opts.budget + 10)
        return job, r

    index, times, bad = [], [], []
    with ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for (stem, formula, tag, args), r in pool.map(one, jobs):
            fname = f"{stem}.{tag}.out"
            full = os.path.join(d, fname)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(r.out)
            status = r.status if r.status != "over" else "ok"
            index.append(f"{fname}\t{r.exit}\t{status}\t{' '.join(args)}\t{formula}")
            times.append(f"{fname}\t{r.user:.4f}\t{r.rss}")
            if status not in ("ok",) and not status.startswith("error"):
                bad.append(f"{fname}: {r.status}")
    with open(os.path.join(d, "index.tsv"), "w", encoding="utf-8") as f:
        f.write("file\texit\tstatus\toptions\tformula\n" + "\n".join(index) + "\n")
    # not compared: timings differ from run to run
    with open(os.path.join(d, "times.tsv"), "w", encoding="utf-8") as f:
        f.write("file\tuser_s\tmaxrss_kib\n" + "\n".join(times) + "\n")
    slow = sorted(((float(t.split("\t")[1]), t.split("\t")[0]) for t in times), reverse=True)
    print(f"corpus: {len(jobs)} outputs of {len(jobs) // len(CORPUS_OPTIONS)} formulas "
          f"in {d}; slowest {slow[0][1]} {slow[0][0]:.3f} s")
    for b in bad:
        print("warning:", b)
    return 1 if bad else 0


def compare(d1, d2):
    def files(d):
        out = set()
        for base, _, names in os.walk(d):
            for nm in names:
                if nm != "times.tsv":
                    out.add(os.path.relpath(os.path.join(base, nm), d))
        return out

    f1, f2 = files(d1), files(d2)
    diffs = 0
    for f in sorted(f1 - f2):
        print(f"only in {d1}: {f}")
        diffs += 1
    for f in sorted(f2 - f1):
        print(f"only in {d2}: {f}")
        diffs += 1
    for f in sorted(f1 & f2):
        with open(os.path.join(d1, f), "rb") as a, open(os.path.join(d2, f), "rb") as b:
            x, y = a.read(), b.read()
        if x != y:
            diffs += 1
            xl, yl = x.split(b"\n"), y.split(b"\n")
            k = next((i for i in range(min(len(xl), len(yl))) if xl[i] != yl[i]),
                     min(len(xl), len(yl)))
            show = lambda ls: ls[k].decode("utf-8", "replace")[:120] if k < len(ls) else "<end>"
            print(f"differs: {f} (line {k + 1})\n  {d1}: {show(xl)}\n  {d2}: {show(yl)}")
    print(f"{len(f1 & f2)} files compared, {diffs} difference(s)")
    return 1 if diffs else 0


# ---------------------------------------------------------------------------


def main():
    ap = argparse.ArgumentParser(description="Benchmark suite for kestro (see bench/README.md).")
    ap.add_argument("--kestro", default=os.path.join(ROOT, "build-bench", "kestro"),
                    help="kestro executable (default: build-bench/kestro)")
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
    o = ap.parse_args()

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
    if not os.access(o.kestro, os.X_OK):
        ap.error(f"kestro executable not found: {o.kestro}")
    if o.budget is None:
        # a corpus wants complete outputs more than it wants speed
        o.budget = 60.0 if o.corpus else 1.0 if o.quick else 10.0
    if o.random_per_size is None:
        o.random_per_size = 3 if o.quick else 5
    if o.repeat is None:
        o.repeat = 1 if o.quick else 3
    build_measure()
    if o.corpus:
        return make_corpus(o)

    wanted = set(o.families.split(",")) if o.families else None
    known = {f[0] for f in SCALABLE} | {"random"} | {c for c, _ in collections()}
    if wanted and wanted - known:
        ap.error(f"unknown families: {', '.join(sorted(wanted - known))} "
                 f"(known: {', '.join(sorted(known))})")

    start = time.monotonic()
    os.makedirs(o.out, exist_ok=True)
    bench = Bench(o)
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
        a if re.fullmatch(r"[\w./=,+-]+", a) else repr(a) for a in sys.argv[1:])
    write_summary(bench, o, os.path.join(o.out, "summary.md"), cmdline.strip(), elapsed)
    draw(bench.rows, o)

    print()
    with open(os.path.join(o.out, "summary.md"), encoding="utf-8") as f:
        print(f.read())
    print(f"results in {o.out} ({elapsed / 60:.1f} min)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
