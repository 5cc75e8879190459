#!/usr/bin/env python3
"""The WebAssembly build under Node against the native build: the CPU time
of the collections' translations, by default and under -r.

usage: python3 bench/wasm_bench.py --native-driver BUILD/tests/outputs_driver --wasm BUILD/wasm [--rounds N] [--out TSV]

Each build's outputs driver (tests/outputs_driver.cpp) translates every
formula of tests/data/formulas (169), ten times over, in one process; the
figure is the median over N rounds (the builds taking turns within each
round) of that process's user + system CPU, less that of a process with
nothing to translate (for Node, its start and the compilation of the
module); and the same for wall time, since Node's CPU time counts the
threads that compile the hot functions again and collect garbage beside the
translation.  Node's CPU is also split into its main thread's, which runs
the translations, and that of its other threads, which compile the hot
functions again with the optimizing tier (read from /proc by
bench/node_threads.js); and passes 2 to 10 are timed alone (less a process
with one pass), which leaves out what each process pays once.  Both outputs
must be equal first.  Passes 11 to 50 are timed alone too (a process with
fifty passes less one with ten): by then V8 has compiled the hot functions
with its optimizing tier, so they give the optimized code's speed.  The
command's own runs, one process per formula, are added for scale: there
Node's start dominates.
"""

import argparse
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
REPEAT = 10  # passes over the collections per process
WARM = 50    # passes of the process that gives the optimized code's speed


def collections():
    formulas = []
    for path in sorted((HERE.parent / "tests" / "data" / "formulas").glob("*.ltl")):
        formulas += [line for line in path.read_text().splitlines() if line.strip()]
    return formulas


def cpu_of(argv):
    """User + system CPU seconds of one run (all its threads: for Node, its
    compiler's and collector's too), its wall seconds and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run(argv, stdout=subprocess.PIPE, check=True).stdout
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), wall, out


def figures_of(argv, threads_out):
    """CPU and wall seconds of one run; for a Node run with
    bench/node_threads.js, which appends to `threads_out`, also the CPU
    seconds of Node's main thread and of its other threads."""
    if not threads_out:
        return cpu_of(argv)[:2]
    pathlib.Path(threads_out).write_text("")
    cpu, wall, _ = cpu_of(argv)
    main, others = (float(x) for x in pathlib.Path(threads_out).read_text().split())
    # The threads' whole clock ticks at exit make up most of the process's
    # CPU time, never more: the rest is Node's teardown after the report.
    assert cpu / 2 <= main + others <= cpu + 0.02, f"threads {main} + {others} s, process {cpu:.3f} s"
    return cpu, wall, main, others


def medians_of(commands, rounds, threads_out):
    """For each (name, argv, node?) command, the median of each figure over
    `rounds` runs.  The commands take turns within each round, so that the
    load of a shared machine weighs alike on the builds compared."""
    runs = {name: [] for name, _, _ in commands}
    for _ in range(rounds):
        for name, argv, node in commands:
            runs[name].append(figures_of(argv, threads_out if node else None))
    return {name: [statistics.median(column) for column in zip(*figures)] for name, figures in runs.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--native-driver", required=True)
    ap.add_argument("--wasm", required=True, help="the WebAssembly build directory")
    ap.add_argument("--native-kestro", help="the native command (default: next to the driver's tests/)")
    ap.add_argument("--node", default="node")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--out", default=str(HERE / "results" / "wasm.tsv"))
    a = ap.parse_args()
    native_kestro = a.native_kestro or os.path.join(os.path.dirname(a.native_driver), "..", "kestro")
    wasm_driver = [a.node, "-r", str(HERE / "node_threads.js"), os.path.join(a.wasm, "outputs_driver.js")]
    wasm_kestro = [a.node, os.path.join(a.wasm, "kestro.js")]
    formulas = collections()
    rows = [("command", " ".join(["python3", "bench/wasm_bench.py"] + sys.argv[1:])),
            ("formulas", len(formulas)), ("passes per process", REPEAT), ("rounds", a.rounds)]
    with tempfile.TemporaryDirectory() as tmp:
        warm, many, once, none = (os.path.join(tmp, f"{n}.ltl") for n in ("warm", "many", "once", "none"))
        threads = os.path.join(tmp, "threads")
        os.environ["KESTRO_THREADS_OUT"] = threads
        pathlib.Path(warm).write_text("\n".join(formulas * WARM) + "\n")
        pathlib.Path(many).write_text("\n".join(formulas * REPEAT) + "\n")
        pathlib.Path(once).write_text("\n".join(formulas) + "\n")
        pathlib.Path(none).write_text("\n")
        for label, opts in (("default", ""), ("-r", "-r")):
            native_out = cpu_of([a.native_driver, many, opts])[2]
            wasm_out = cpu_of(wasm_driver + [many, opts])[2]
            assert native_out == wasm_out, f"the builds differ under '{opts}'"
            inputs = (warm, many, once, none)
            medians = medians_of([(("native", f), [a.native_driver, f, opts], False) for f in inputs] +
                                 [(("wasm", f), wasm_driver + [f, opts], True) for f in inputs], a.rounds, threads)
            native_runs = {f: medians[("native", f)] for f in inputs}
            wasm_runs = {f: medians[("wasm", f)] for f in inputs}
            native = [x - y for x, y in zip(native_runs[many], native_runs[none])]
            wasm = [x - y for x, y in zip(wasm_runs[many], wasm_runs[none])]
            if label == "default":
                start = wasm_runs[none][0]
            for k, what in enumerate(("CPU", "wall")):
                rows += [(f"{label}: native {what} s", f"{native[k]:.3f}"),
                         (f"{label}: wasm under Node {what} s", f"{wasm[k]:.3f}"),
                         (f"{label}: wasm / native, {what}", f"{wasm[k] / native[k]:.2f}")]
            rows += [(f"{label}: wasm, Node's main thread CPU s", f"{wasm[2]:.3f}"),
                     (f"{label}: wasm, Node's other threads CPU s", f"{wasm[3]:.3f}"),
                     (f"{label}: wasm main thread / native, CPU", f"{wasm[2] / native[0]:.2f}")]
            # Passes 2 to 10 alone (less a process with one pass): what is
            # left once the hot functions are compiled again.
            native_later = native_runs[many][0] - native_runs[once][0]
            wasm_later = wasm_runs[many][0] - wasm_runs[once][0]
            rows += [(f"{label}: passes 2 to {REPEAT}, native CPU s", f"{native_later:.3f}"),
                     (f"{label}: passes 2 to {REPEAT}, wasm under Node CPU s", f"{wasm_later:.3f}"),
                     (f"{label}: passes 2 to {REPEAT}, wasm / native, CPU", f"{wasm_later / native_later:.2f}")]
            # Passes 11 to 50: the optimized code, once V8 has compiled it.
            native_warm = native_runs[warm][0] - native_runs[many][0]
            wasm_warm = wasm_runs[warm][0] - wasm_runs[many][0]
            rows += [(f"{label}: passes {REPEAT + 1} to {WARM}, native CPU s", f"{native_warm:.3f}"),
                     (f"{label}: passes {REPEAT + 1} to {WARM}, wasm under Node CPU s", f"{wasm_warm:.3f}"),
                     (f"{label}: passes {REPEAT + 1} to {WARM}, wasm / native, CPU", f"{wasm_warm / native_warm:.2f}")]
        rows.append(("Node start and module compilation, CPU s", f"{start:.3f}"))

        def per_process(command):
            return sum(cpu_of(command + ["-f", f])[0] for f in formulas)
        native_pp, wasm_pp = per_process([native_kestro]), per_process(wasm_kestro)
        rows += [("one command per formula, native CPU s", f"{native_pp:.3f}"),
                 ("one command per formula, wasm under Node CPU s", f"{wasm_pp:.3f}")]
    with open(a.out, "w", encoding="utf-8") as f:
        for name, value in rows:
            f.write(f"{name}\t{value}\n")
    print(open(a.out, encoding="utf-8").read(), end="")


if __name__ == "__main__":
    main()
