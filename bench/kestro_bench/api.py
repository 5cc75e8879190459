"""--api: the formula collections through the library in one process against
one process of the command per formula, without and with -r
(bench/api_bench.cpp does the work)."""

import os
import subprocess

from .families import collections


def api_run(o):
    program = os.path.join(os.path.dirname(o.kestro), "bench", "kestro_api_bench")
    if not os.access(program, os.X_OK):
        print(f"not built: {program} (cmake --build build-bench --target kestro_api_bench)")
        return 1
    files = [path for _, path in collections()]
    text = ""
    # without and with -r, one block of api.tsv each
    for extra in ([], ["--reduce"]):
        r = subprocess.run([program, o.kestro, *files, "--rounds", str(o.repeat or 5), *extra],
                           capture_output=True, text=True, check=False)
        print(r.stdout, end="")
        if r.returncode != 0:
            print(r.stderr, end="")
            return r.returncode
        text += r.stdout
    os.makedirs(o.out, exist_ok=True)
    with open(os.path.join(o.out, "api.tsv"), "w", encoding="utf-8") as f:
        f.write(text)
    return 0
