"""--counters: the work of the construction per family of families.tsv and n,
from a build with -DKESTRO_COUNTERS=ON, with the products per second."""

import csv
import os

from .families import read_family_table
from .tsv import read_tsv

FIELDS = ["products", "null_products", "superfluous", "filed", "removed_later", "duplicates", "skipped",
          "gstates_created", "gstates_expanded", "gstates_folded", "gstates_freed",
          "bstates_created", "bstates_expanded", "bstates_folded", "bstates_freed"]


def parse_counters(err):
    """The counter lines of a run's standard error, by name."""
    out = {}
    # splitlines also breaks at \v, \f and \x1c to \x1e, where csv would not
    for parts in read_tsv(err.decode("utf-8", "replace").splitlines()):
        if len(parts) == 3 and parts[0] == "counter" and parts[2].lstrip("-").isdigit():
            out[parts[1]] = int(parts[2])
    return out


def counters_run(o, runner):
    """Each family from n=1 on until a run goes over the budget or its table
    ends; one row per run in counters.csv."""
    by_family = {}
    for fam, n, formula in read_family_table():
        by_family.setdefault(fam, []).append((n, formula))
    wanted = set(o.families.split(",")) if o.families else None
    rows = []
    for fam, cases in by_family.items():
        if wanted and fam not in wanted:
            continue
        for n, formula in sorted(cases):
            if o.max_n and n > o.max_n:
                break
            r = runner.run(["-f", formula])
            if r.status != "ok":
                print(f"{fam} n={n}: {r.status}")
                break
            c = parse_counters(r.err)
            if not c:
                print("no counters in the output: build with -DKESTRO_COUNTERS=ON")
                return 1
            cpu = r.user + r.sys
            rate = c["products"] / cpu if cpu > 0 else 0.0
            rows.append({"family": fam, "n": n, "cpu_s": f"{cpu:.4f}",
                         "products_per_s": f"{rate:.0f}", **{k: c.get(k, 0) for k in FIELDS}})
            print(f"{fam} n={n}: {cpu:.3f} s, {c['products']} products"
                  f" ({rate / 1e6:.2f} M/s), {c['filed']} filed, {c['gstates_created']} states")
    os.makedirs(o.out, exist_ok=True)
    path = os.path.join(o.out, "counters.csv")
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.DictWriter(f, fieldnames=["family", "n", "cpu_s", "products_per_s"] + FIELDS)
        w.writeheader()
        w.writerows(rows)
    print(f"counters of {len(rows)} runs in {path}")
    return 0
