#!/usr/bin/env python3
"""The WebAssembly build under Node writes what the native build writes.

Every formula of the collections, under every option set of the output
corpus (bench/kestro_bench/corpus.py), is translated in one process by the
outputs driver of each build, and the two listings must be equal byte for
byte but for the CPU times of -s.  A few runs of the command itself check
what the library does not see: the exit status, -F and the error report.

usage: wasm_test.py SOURCE_DIR NATIVE_DRIVER NATIVE_KESTRO WASM_DIR NODE
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

SECONDS = re.compile(rb"\d+\.\d{6}s")


def option_sets(source):
    sys.path.insert(0, os.path.join(source, "bench"))
    from kestro_bench.corpus import CORPUS_OPTIONS
    return [" ".join(args) for _, args in CORPUS_OPTIONS]


def collection_formulas(source):
    lines = []
    for path in sorted(glob.glob(os.path.join(source, "tests", "data", "formulas", "*.ltl"))):
        with open(path, encoding="utf-8") as f:
            lines += [line.rstrip("\n") for line in f if line.strip()]
    return lines


def cases(listing):
    """The driver's listing cut into its cases, each headed by its === line."""
    return re.split(rb"(?m)^(?==== [^\n]* \| )", SECONDS.sub(b"TIME", listing))


def compare_drivers(native_driver, wasm_driver, node, formulas, sets):
    with tempfile.NamedTemporaryFile("w", suffix=".ltl", encoding="utf-8") as f:
        f.write("\n".join(formulas) + "\n")
        f.flush()
        wasm = subprocess.Popen([node, wasm_driver, f.name] + sets, stdout=subprocess.PIPE)
        native = subprocess.run([native_driver, f.name] + sets, stdout=subprocess.PIPE, check=True)
        theirs, _ = wasm.communicate()
        if wasm.returncode != 0:
            print(f"the WebAssembly driver failed with status {wasm.returncode}")
            return 1
    ours, theirs = cases(native.stdout), cases(theirs)
    differ = [a.split(b"\n", 1)[0].decode(errors="replace")
              for a, b in zip(ours, theirs) if a != b]
    if len(ours) != len(theirs):
        differ.append(f"{len(ours)} cases against {len(theirs)}")
    print(f"{len(ours) - 1} outputs ({len(formulas)} formulas, {len(sets)} option sets): "
          f"{len(differ)} difference(s)")
    for head in differ[:20]:
        print("  differs:", head)
    return 1 if differ else 0


def compare_commands(native_kestro, wasm_kestro, node, formula):
    with tempfile.TemporaryDirectory() as tmp:
        ffile = os.path.join(tmp, "f.ltl")
        with open(ffile, "w", encoding="utf-8") as f:
            f.write(formula + "\nrest of the file\n")
        runs = [["-f", "(p"], ["-f", "p &&& q"], ["-r", "-F", ffile], ["-d", "-F", ffile],
                ["-F", os.path.join(tmp, "missing")], []]
        failures = 0
        for args in runs:
            a = subprocess.run([native_kestro] + args, capture_output=True, cwd=tmp)
            b = subprocess.run([node, wasm_kestro] + args, capture_output=True, cwd=tmp)
            if (a.returncode, a.stdout) != (b.returncode, b.stdout):
                print(f"the command differs on {args}: status {a.returncode} against {b.returncode}")
                failures += 1
        print(f"{len(runs)} runs of the command: {failures} difference(s)")
        return 1 if failures else 0


def main(source, native_driver, native_kestro, wasm_dir, node):
    formulas = collection_formulas(source)
    status = compare_drivers(native_driver, os.path.join(wasm_dir, "outputs_driver.js"), node,
                             formulas, option_sets(source))
    return status | compare_commands(native_kestro, os.path.join(wasm_dir, "kestro.js"), node,
                                     formulas[0])


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
