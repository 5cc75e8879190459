"""summary.md: the tables of a timing run, made to be pasted into the
top-level README."""

import datetime
import os
import platform
import subprocess

from . import ROOT
from .families import SCALABLE, collections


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
