"""--versus: kestro -r against kestro with no option, run by run, on the
families of families.tsv, on shapes where -r once grew far past the default
(and past its own claim), on shapes of our own that no collection holds
(bench/data/own-shapes.ltl) and families of our own (own_families.py), and
on a sample of the test suite's random formulas.  A case passes when -r
finishes wherever the default does, within twice its CPU time plus 50 ms,
with no more states."""

import os
import subprocess

from .families import fam_gf, read_family_table
from .own_families import MAX_OWN_N, own_family_cases, own_shapes
from .reduced import MODES, PLAIN, REDUCED, measure
from .runner import Runner
from .scheduler import parallel_map
from .tsv import write_tsv

SLACK_S = 0.05     # CPU seconds -r may take beyond twice the default's
RETIME = 5         # runs each way of a pair that missed on CPU beside the other chains
RETIME_LONG_S = 1  # CPU seconds under -r past which a pair is run once more each way
MAX_FAMILY_N = 16  # families.tsv rows up to this n


def x_chain(k):
    return "X" * k


def shape_gx(n):
    return f"[](<>{x_chain(n)}p -> p)"


def shape_until_chain(n):
    s = f"a{n}"
    for i in range(n - 1, 0, -1):
        s = f"a{i} U ({s})"
    return f"[](a0 -> ({s}))"


def shape_gf_equiv(n):
    return f"[]<>(a <-> {x_chain(n)}a)"


def shape_gf_implies(n):
    return f"[]<>(a -> {x_chain(n)}a)"


def shape_fg_equiv(n):
    return f"<>[](a <-> {x_chain(n)}a)"


def shape_gf_two(n):
    return f"[]<>(a && {x_chain(n)}b) && []<>(c && {x_chain(n)}d)"


# name, formula at n, the n run (in increasing order; a chain stops at its
# first failure)
SHAPES = [
    ("gx", shape_gx, [4, 8, 12, 16, 19, 24, 32, 64, 128, 256, 512, 1024, 2048]),
    ("until-chain", shape_until_chain, [4, 8, 10, 12, 14, 16, 18, 20, 24, 32, 48, 64, 100, 150, 200, 250]),
    ("and-gf", fam_gf, [4, 8, 10, 12, 14, 16, 18, 20, 24]),
    ("gf-equiv", shape_gf_equiv, [2, 4, 6, 8, 10, 12]),
    ("gf-implies", shape_gf_implies, [2, 4, 6, 8, 10, 12]),
    ("fg-equiv", shape_fg_equiv, [2, 4, 6, 8]),
    ("gf-two", shape_gf_two, [2, 4, 6, 8, 10]),
]


def family_cases():
    """{family: [(n, formula)]} of families.tsv up to MAX_FAMILY_N."""
    out = {}
    for fam, n, formula in read_family_table():
        if n <= MAX_FAMILY_N:
            out.setdefault(fam, []).append((n, formula))
    return out


def shape_cases():
    return {name: [(n, make(n)) for n in ns] for name, make, ns in SHAPES}


def own_cases():
    """{line number: [(0, formula)]}, one formula a line."""
    return {str(i): [(0, line)] for i, line in own_shapes()}


def random_cases(generator, count, seed):
    """[(index, formula)] from the suite's generator: `generator random
    COUNT SEED` prints one formula a line."""
    out = subprocess.run([generator, "random", str(count), str(seed)], check=True,
                         capture_output=True, text=True).stdout
    return list(enumerate((line for line in out.splitlines() if line.strip()), 1))


def cpu(m):
    return m["user"] + m["sys"]


def verdict(plain, reduced):
    """Why the pair fails the bound, or "" when it passes (or when the
    default did not finish, which asks nothing of -r)."""
    if plain["status"] != "ok":
        return ""
    if reduced["status"] != "ok":
        return f"-r {reduced['status']}"
    why = []
    if cpu(reduced) > 2 * cpu(plain) + SLACK_S:
        why.append("cpu")
    if reduced["states"] > plain["states"]:
        why.append("states")
    return ",".join(why)


def run_chain(runner, instances, args):
    """measure() of each (n, formula) in order, "n" added, up to the first
    run that does not finish."""
    runs = []
    for n, formula in instances:
        m = dict(measure(runner, formula, args), n=n, formula=formula)
        runs.append(m)
        if m["status"] != "ok":
            break
    return runs


def chains_of(groups):
    """(group, name, mode name, args, instances) for every chain of runs."""
    return [(group, name, mode, args, instances)
            for group, table in groups for name, instances in table.items()
            for mode, args in MODES]


def pair_rows(results):
    """One row per (group, name, n) that either option set ran: both
    measures (None where a chain had stopped) and the verdict."""
    by_key = {}
    for (group, name, mode), runs in results.items():
        for m in runs:
            by_key.setdefault((group, name, m["n"]), {})[mode] = m
    rows = []
    for (group, name, n), by in by_key.items():
        plain, reduced = by.get(PLAIN[0]), by.get(REDUCED[0])
        formula = (plain or reduced)["formula"]
        fails = verdict(plain, reduced) if plain and reduced else (
            "-r stopped earlier" if plain and plain["status"] == "ok" else "")
        rows.append({"group": group, "name": name, "n": n, "formula": formula,
                     PLAIN[0]: plain, REDUCED[0]: reduced, "fails": fails})
    return rows


def retime(rows, runner, reduced_runner):
    """A pair that missed the CPU bound in its chain, while the other chains
    ran beside it, is timed again alone: RETIME runs each way, one at a
    time (one past RETIME_LONG_S), and judged on the least CPU of each side,
    its chain's run included.  Returns how many pairs were timed again."""
    count = 0
    for row in rows:
        if "cpu" not in row["fails"].split(","):
            continue
        count += 1
        repeat = RETIME if cpu(row[REDUCED[0]]) < RETIME_LONG_S else 1
        for (mode, args), run_with in ((PLAIN, runner), (REDUCED, reduced_runner)):
            again = measure(run_with, row["formula"], args, repeat=repeat)
            if again["status"] == "ok" and cpu(again) < cpu(row[mode]):
                row[mode] = dict(again, n=row["n"], formula=row["formula"])
        row["fails"] = verdict(row[PLAIN[0]], row[REDUCED[0]])
    return count


def largest_n(rows, group, mode):
    """{name: the largest n of group that finished under mode}."""
    out = {}
    for row in rows:
        m = row[mode]
        if row["group"] == group and m and m["status"] == "ok":
            out[row["name"]] = max(out.get(row["name"], 0), row["n"])
    return out


def slowest_reduced(rows, k=10):
    """The k random rows of most CPU under -r (failures first)."""
    runs = [r for r in rows if r["group"] == "random" and r[REDUCED[0]]]
    key = lambda r: (r[REDUCED[0]]["status"] == "ok", -cpu(r[REDUCED[0]]))
    return sorted(runs, key=key)[:k]


def cells(m):
    if m is None:
        return ["-", "", "", "", ""]
    return [m["status"], f"{cpu(m):.3f}", m.get("rss") or "", m["states"] if m["states"] is not None else "",
            m["transitions"] if m["transitions"] is not None else ""]


def write_rows(path, rows):
    head = ["group", "name", "n"]
    for mode, _ in MODES:
        head += [f"{c}{mode}" for c in ("status", "cpu_s", "rss_kib", "states", "transitions")]
    head += ["fails", "formula"]
    write_tsv(path, head, ([r["group"], r["name"], r["n"]] + cells(r[PLAIN[0]]) +
                           cells(r[REDUCED[0]]) + [r["fails"], r["formula"]] for r in rows))


def md_text(formula):
    """A formula inside a markdown table cell: its bars escaped."""
    return formula.replace("|", "\\|")


def md_row(row):
    out = [row["name"], str(row["n"])]
    for mode, _ in MODES:
        m = row[mode]
        if m is None:
            out += ["-", "-", "-"]
        elif m["status"] != "ok":
            out += [m["status"], "-", "-"]
        else:
            out += [f"{cpu(m):.3f}", str(m.get("rss") or "-"), str(m["states"])]
    return "| " + " | ".join(out + [row["fails"] or "ok"]) + " |"


HEAD = ["| case | n | CPU s | peak KiB | states | CPU s -r | peak KiB -r | states -r | bound |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---|"]


def own_families_section(rows):
    """The families of our own: the largest n each way, the states both
    ways at the largest n that both reached, and the pairs that miss the
    bound, apart from the suite's."""
    own = [r for r in rows if r["group"] == "own-families"]
    if not own:
        return []
    missed = sorted((r for r in own if r["fails"]), key=lambda r: (r["name"], r["n"]))
    lines = ["", f"## Families of our own, n <= {MAX_OWN_N}: {len(missed)} pairs miss the bound", "",
             "| family | largest n | largest n -r | states at both's largest n | states -r |",
             "|---|---:|---:|---:|---:|"]
    plain_n, red_n = (largest_n(rows, "own-families", mode) for mode, _ in (PLAIN, REDUCED))
    for name in dict.fromkeys(r["name"] for r in own):
        both = min(plain_n.get(name, 0), red_n.get(name, 0))
        at = next((r for r in own if r["name"] == name and r["n"] == both), None)
        states = [str(at[mode]["states"]) if at else "-" for mode, _ in (PLAIN, REDUCED)]
        lines.append(f"| {name} | {plain_n.get(name, '-')} | {red_n.get(name, '-')} | "
                     f"{states[0]} (n = {both}) | {states[1]} |")
    if missed:
        lines += [""] + HEAD + [md_row(r) for r in missed]
    return lines


def summary(rows, label, retimed=0):
    """The markdown report: the shapes run by run, the families at their
    largest n and the cases that miss the bound, the random sample's totals
    and its slowest formulas under -r."""
    order = lambda r: (r["name"], r["n"])
    lines = [f"# -r against the default ({label})", "", "## Shapes", ""] + HEAD
    lines += [md_row(r) for r in sorted(rows, key=order) if r["group"] == "shapes"]
    own = sorted((r for r in rows if r["group"] == "own"), key=lambda r: int(r["name"]))
    lines += ["", f"## Shapes of our own: {len(own)} formulas, {sum(1 for r in own if r['fails'])} miss the bound",
              ""] + HEAD
    lines += [md_row(r).replace(f"| {r['name']} | 0 |", f"| `{md_text(r['formula'])}` | |", 1) for r in own]
    lines += ["", "## Families of families.tsv, n <= 16", "",
              "| family | largest n | largest n -r |", "|---|---:|---:|"]
    plain_n, red_n = (largest_n(rows, "families", mode) for mode, _ in (PLAIN, REDUCED))
    for name in sorted(set(plain_n) | set(red_n)):
        lines.append(f"| {name} | {plain_n.get(name, '-')} | {red_n.get(name, '-')} |")
    lines += own_families_section(rows)
    missed = [r for r in sorted(rows, key=order) if r["fails"] and r["group"] in ("families", "random")]
    lines += ["", f"## Cases that miss the bound ({len(missed)})", "",
              f"{retimed} pairs that missed on CPU beside the other chains were timed again alone "
              f"({RETIME} runs each way, one past {RETIME_LONG_S} s under -r; the least CPU of each side).", ""] + HEAD
    lines += [md_row(r) for r in missed]
    rand = [r for r in rows if r["group"] == "random" and r[PLAIN[0]] and r[REDUCED[0]]]
    both = [r for r in rand if r[PLAIN[0]]["status"] == "ok" and r[REDUCED[0]]["status"] == "ok"]
    lines += ["", f"## Random sample: {len(rand)} formulas, {len(both)} finished both ways", ""]
    if both:
        tot = {mode: (sum(cpu(r[mode]) for r in both), sum(r[mode]["states"] for r in both))
               for mode, _ in MODES}
        lines += ["| | CPU s | states |", "|---|---:|---:|"]
        lines += [f"| {'default' if not mode else mode.strip()} | {c:.3f} | {s} |"
                  for mode, (c, s) in tot.items()]
    lines += ["", "Slowest 10 under -r:", ""] + HEAD
    lines += [md_row(r).replace(f"| {r['name']} |", f"| random {r['name']}: `{md_text(r['formula'])}` |", 1)
              for r in slowest_reduced(rows)]
    return "\n".join(lines) + "\n"


def versus_run(o, runner):
    """--versus: every chain, --jobs at a time; versus-r.tsv and
    versus-r.md in --out."""
    groups = [("families", family_cases()), ("shapes", shape_cases()), ("own", own_cases()),
              ("own-families", own_family_cases())]
    if o.generator:
        groups.append(("random", {str(i): [(0, f)] for i, f in
                                  random_cases(o.generator, o.random_count, o.seed)}))

    # -r may take twice the default's CPU plus the slack wherever the
    # default finishes within the budget: its own runs get as much, or a
    # default of 7 s would count a -r run of 11 s as a miss.
    reduced_runner = Runner(runner.kestro, 2 * runner.budget + SLACK_S, runner.mem_mib, runner.measure)

    def one(chain):
        group, name, mode, args, instances = chain
        return (group, name, mode), run_chain(reduced_runner if args == REDUCED[1] else runner, instances, args)

    results = {}
    for key, runs in parallel_map(one, chains_of(groups), o.jobs):
        results[key] = runs
        if key[0] != "random":
            last = runs[-1]
            print(f"{key[0]} {key[1]}{key[2]}: up to n={last['n']} {last['status']}", flush=True)
    rows = pair_rows(results)
    retimed = retime(rows, runner, reduced_runner)
    os.makedirs(o.out, exist_ok=True)
    write_rows(os.path.join(o.out, "versus-r.tsv"), rows)
    text = summary(rows, o.label or os.path.basename(o.kestro), retimed)
    with open(os.path.join(o.out, "versus-r.md"), "w", encoding="utf-8") as f:
        f.write(text)
    print(text)
    return 0
