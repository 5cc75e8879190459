"""kestro with no option against kestro -r: the claim sizes and CPU times of
the formula collections (--sizes), and the largest n of each family of
families.tsv within the budget (--limits)."""

import os

from .claim import claim_size
from .families import collections, read_collection, read_family_table
from .scheduler import parallel_map
from .tsv import write_tsv

# The two option sets compared: the name used in file headers and tables,
# and the extra arguments.
PLAIN, REDUCED = ("", []), (" -r", ["-r"])
MODES = [PLAIN, REDUCED]


def measure(runner, formula, args, repeat=1):
    """One formula under one option set, run repeat times: a dict with
    status, states, transitions, user, sys and rss (peak KiB) of the run of least CPU
    (user + sys).  status is the runner's, or badout for an output that is
    no claim."""
    best = None
    for _ in range(max(1, repeat)):
        r = runner.run(args + ["-f", formula])
        states = trans = None
        status = r.status
        if status in ("ok", "over"):
            states, trans = claim_size(r.out.decode("utf-8", "replace"))
            if states is None:
                status = "badout"
        got = {"status": status, "states": states, "transitions": trans,
               "user": r.user, "sys": r.sys, "rss": r.rss}
        if best is None or (status == "ok" and (best["status"] != "ok" or
                                                r.user + r.sys < best["user"] + best["sys"])):
            best = got
        if status != "ok":
            break
    return best


def collection_cases():
    """(collection, line number, formula) of every formula of the five
    collections."""
    return [(fam, line, formula) for fam, path in collections()
            for line, formula in read_collection(path)]


def size_rows(runner, cases, repeat=1):
    """One row per case: the collection, line and formula, and for each
    option set of MODES its measure() result.  The two option sets of a
    formula run one after the other, so that a change in the load of the
    machine falls on both."""
    rows = []
    for fam, line, formula in cases:
        row = {"collection": fam, "line": line, "formula": formula}
        for name, args in MODES:
            row[name] = measure(runner, formula, args, repeat)
        rows.append(row)
    return rows


def collection_totals(rows):
    """[(collection, formulas, {mode name: (states, transitions, user, cpu)})]
    in the order the collections come, and a last entry "total"; formulas
    that did not give a claim under either option set are left out of all
    sums, so that both columns count the same formulas."""
    order, sums = [], {}
    for row in rows:
        if any(row[name]["status"] != "ok" for name, _ in MODES):
            continue
        for key in (row["collection"], "total"):
            if key not in sums:
                order.append(key)
                sums[key] = [0, {name: [0, 0, 0.0, 0.0] for name, _ in MODES}]
            sums[key][0] += 1
            for name, _ in MODES:
                m, acc = row[name], sums[key][1][name]
                acc[0] += m["states"]
                acc[1] += m["transitions"]
                acc[2] += m["user"]
                acc[3] += m["user"] + m["sys"]
    order = [k for k in order if k != "total"] + (["total"] if "total" in sums else [])
    return [(k, sums[k][0], {name: tuple(v) for name, v in sums[k][1].items()})
            for k in order]


def larger_under_reduced(rows):
    """The rows where -r gives more states than no option, or as many states
    and more transitions."""
    out = []
    for row in rows:
        a, b = row[PLAIN[0]], row[REDUCED[0]]
        if a["status"] != "ok" or b["status"] != "ok":
            continue
        if (b["states"], b["transitions"]) > (a["states"], a["transitions"]):
            out.append(row)
    return out


def failures(rows):
    return [(row, name) for row in rows for name, _ in MODES if row[name]["status"] != "ok"]


def write_size_files(rows, out):
    """sizes-r.tsv (claim sizes) and cpu-r.tsv (times) in directory out."""
    p, r = PLAIN[0], REDUCED[0]
    write_tsv(os.path.join(out, "sizes-r.tsv"),
              ["collection", "line", "formula", "states", "transitions",
               f"states{r}", f"transitions{r}"],
              ([row["collection"], row["line"], row["formula"],
                row[p]["states"], row[p]["transitions"],
                row[r]["states"], row[r]["transitions"]] for row in rows))
    times = []
    for row in rows:
        cells = [row["collection"], row["line"]]
        for name in (p, r):
            m = row[name]
            cells += [m["status"], f"{m['user']:.4f}", f"{m['sys']:.4f}"]
        times.append(cells)
    write_tsv(os.path.join(out, "cpu-r.tsv"),
              ["collection", "line", "status", "user_s", "sys_s",
               f"status{r}", f"user_s{r}", f"sys_s{r}"], times)


def size_table(totals):
    """The markdown table of the claim sizes per collection."""
    lines = ["| collection | formulas | states | states -r | transitions | transitions -r |",
             "|---|---:|---:|---:|---:|---:|"]
    for key, count, by in totals:
        (s0, t0, _, _), (s1, t1, _, _) = by[PLAIN[0]], by[REDUCED[0]]
        name = "**total**" if key == "total" else key
        lines.append(f"| {name} | {count} | {s0} | {s1} | {t0} | {t1} |")
    return "\n".join(lines)


def cpu_table(totals):
    """The markdown table of the summed CPU seconds per collection."""
    lines = ["| collection | user s | user s -r | user+sys s | user+sys s -r | ratio -r / none (user+sys) |",
             "|---|---:|---:|---:|---:|---:|"]
    for key, _, by in totals:
        (_, _, u0, c0), (_, _, u1, c1) = by[PLAIN[0]], by[REDUCED[0]]
        name = "**total**" if key == "total" else key
        ratio = f"{c1 / c0:.2f}" if c0 > 0 else "-"
        lines.append(f"| {name} | {u0:.3f} | {u1:.3f} | {c0:.3f} | {c1:.3f} | {ratio} |")
    return "\n".join(lines)


def sizes_run(o, runner):
    """--sizes: every collection formula without and with -r, one process at
    a time; sizes-r.tsv, cpu-r.tsv and the tables on standard output."""
    os.makedirs(o.out, exist_ok=True)
    rows = size_rows(runner, collection_cases(), o.repeat)
    write_size_files(rows, o.out)
    totals = collection_totals(rows)
    print(size_table(totals))
    print()
    print(cpu_table(totals))
    worse = larger_under_reduced(rows)
    print(f"\n{len(worse)} formula(s) with a larger claim under -r"
          " (states, then transitions):")
    for row in worse:
        a, b = row[PLAIN[0]], row[REDUCED[0]]
        print(f"  {row['collection']}:{row['line']}  {a['states']}/{a['transitions']} -> "
              f"{b['states']}/{b['transitions']}  {row['formula']}")
    bad = failures(rows)
    for row, name in bad:
        print(f"warning: {row['collection']}:{row['line']} option set '{name.strip()}': "
              f"{row[name]['status']}")
    print(f"per formula in {os.path.join(o.out, 'sizes-r.tsv')} and "
          f"{os.path.join(o.out, 'cpu-r.tsv')}")
    return 1 if bad else 0


def family_limit(runner, instances, args, budget):
    """The instances [(n, formula)] of one family in increasing n under one
    option set, until the first that fails or takes more than budget CPU
    seconds (user + sys): (measure() of the largest n passed with "n" added,
    or None; why it stopped, with the failing n; measure() of every run with
    "n" added)."""
    best, runs = None, []
    for n, formula in sorted(instances):
        m = dict(measure(runner, formula, args), n=n)
        runs.append(m)
        cpu = m["user"] + m["sys"]
        if m["status"] != "ok" or cpu > budget:
            why = m["status"] if m["status"] != "ok" else "over"
            return best, f"{why} at n={n}", runs
        best = m
    return best, "end of table", runs


def at_common_n(results, names):
    """For each family, the largest n that both option sets passed and the
    run of each there: [(family, n, {mode name: measure()})], families with
    no such n left out.  results maps (family, mode name) to the result of
    family_limit."""
    out = []
    for fam in names:
        runs = [{m["n"]: m for m in results[(fam, name)][2] if m["status"] == "ok"}
                for name, _ in MODES]
        best = [results[(fam, name)][0] for name, _ in MODES]
        if any(b is None for b in best):
            continue
        n = min(b["n"] for b in best)
        out.append((fam, n, {name: r[n] for (name, _), r in zip(MODES, runs)}))
    return out


def limits_run(o, runner):
    """--limits: every family of families.tsv, without and with -r, each
    (family, option set) a chain of runs of its own; chains run in
    parallel, --jobs at a time.  families-r.tsv and a table on standard
    output."""
    by_family = {}
    for fam, n, formula in read_family_table():
        by_family.setdefault(fam, []).append((n, formula))
    wanted = set(o.families.split(",")) if o.families else None
    names = [f for f in by_family if not wanted or f in wanted]
    chains = [(fam, name, args) for fam in names for name, args in MODES]

    def one(chain):
        fam, _, args = chain
        return chain, family_limit(runner, by_family[fam], args, o.budget)

    results, runs = {}, []
    for (fam, name, _), got in parallel_map(one, chains, o.jobs):
        results[(fam, name)] = got
        best, why, chain_runs = got
        runs += [(fam, name, m) for m in chain_runs]
        print(f"{fam}{name}: n={best['n'] if best else '-'} ({why})", flush=True)

    os.makedirs(o.out, exist_ok=True)
    path = os.path.join(o.out, "families-r.tsv")
    head = ["family"]
    for name, _ in MODES:
        head += [f"{c}{name}" for c in ("n", "cpu_s", "states", "transitions", "stop")]
    table = ["| family | n | CPU s | states | transitions | n -r | CPU s -r | states -r "
             "| transitions -r |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    lines = []
    for fam in names:
        cells, md = [fam], [fam]
        for name, _ in MODES:
            best, why, _ = results[(fam, name)]
            if best:
                vals = [best["n"], f"{best['user'] + best['sys']:.3f}",
                        best["states"], best["transitions"]]
            else:
                vals = ["", "", "", ""]
            cells += vals + [why]
            md += [str(v) if v != "" else "-" for v in vals]
        lines.append(cells)
        table.append("| " + " | ".join(md) + " |")
    write_tsv(path, head, lines)
    # every run, so that both option sets can be compared at the same n
    write_tsv(os.path.join(o.out, "families-r-runs.tsv"),
              ["family", "options", "n", "status", "cpu_s", "states", "transitions"],
              ([fam, name.strip(), m["n"], m["status"], f"{m['user'] + m['sys']:.3f}",
                m["states"], m["transitions"]] for fam, name, m in runs))
    print("\n" + "\n".join(table))
    print("\nAt the largest n both passed:\n")
    print("| family | n | states | transitions | CPU s | states -r | transitions -r | CPU s -r |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for fam, n, by in at_common_n(results, names):
        cells = [fam, n]
        for name, _ in MODES:
            m = by[name]
            cells += [m["states"], m["transitions"], f"{m['user'] + m['sys']:.3f}"]
        print("| " + " | ".join(str(c) for c in cells) + " |")
    print(f"\nin {path}, every run in families-r-runs.tsv")
    return 0
