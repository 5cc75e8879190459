"""The timing run: every family at growing n, the collections and the random
formulas, one kestro process at a time, into results.csv."""

import csv
import math
import os
import statistics

from .claim import claim_size
from .families import random_formula, read_collection
from .scheduler import grow

FIELDS = ["family", "n", "index", "status", "states", "transitions", "user_s",
          "sys_s", "cpu_s", "wall_s", "maxrss_kib", "length", "formula"]


class Bench:
    """Rows of one timing run as they come, with why each family stopped
    and the anomalies worth reporting."""

    def __init__(self, opts, runner):
        self.o = opts
        self.runner = runner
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
        r = self.runner.run(["-f", formula])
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
                again = self.runner.run(["-f", formula])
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

    def scalable(self, name, make, first):
        def attempt(n):
            row = self.case(name, n, make(n))
            if row["status"] != "ok":
                return row, None, row["status"]
            return row, float(row["cpu_s"]), None

        self.stops[name] = grow(first, make, attempt, self.o.budget, self.o.max_n)

    def random_family(self):
        o = self.o

        def attempt(n):
            rows = [self.case("random", n, random_formula(n, o.seed, i), i)
                    for i in range(o.random_per_size)]
            # the upper middle of an even count: always one of the times
            med = statistics.median_high(float(r["cpu_s"]) if r["status"] == "ok" else math.inf
                                         for r in rows)
            if med == math.inf:
                return None, None, "median over budget"
            # the row closest to the median stands for the size
            best = min((r for r in rows if r["status"] == "ok"),
                       key=lambda r: abs(float(r["cpu_s"]) - med))
            return best, med, None

        def longest(k):
            return max((random_formula(k, o.seed, i) for i in range(o.random_per_size)),
                       key=len)

        self.stops["random"] = grow(1, longest, attempt, o.budget, o.max_n)

    def collection(self, fam, path):
        for line_no, formula in read_collection(path):
            self.case(fam, line_no, formula)

    def close(self):
        self.csv_file.close()
