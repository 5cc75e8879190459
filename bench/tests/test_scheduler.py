"""Which n a family of the timing run tries, and where it stops: the
"largest n" and "stopped by" columns of summary.md."""

import unittest

from kestro_bench.families import MAX_LEN
from kestro_bench.scheduler import grow

GRID = [1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64]


def upto(n):
    return GRID[:GRID.index(n) + 1]


def short(n):
    return "p1 && p2"


def fails_from(first_bad, status="timeout"):
    return lambda n, t: status if n >= first_bad else None


def over(budget):
    return lambda n, t: "timeout" if t > budget else None


def never(n, t):
    return None


def run_family(first, make, seconds, failure, budget, max_n=0):
    """grow() over a family taking seconds(n) at n, failing with
    failure(n, seconds(n)) when that is not None; the sizes tried and
    grow's result with the largest n passed in place of its row."""
    tried = []

    def attempt(n):
        tried.append(n)
        t = seconds(n)
        why = failure(n, t)
        return ({"n": n}, None, why) if why else ({"n": n}, t, None)

    best, reason, fail_n = grow(first, make, attempt, budget, max_n)
    return tried, best and best["n"], reason, fail_n


def fast(n):
    return 0.001


def doubling(n):
    """2^(n/2) ms: 4.1 s at 24, 5.8 s at 25, 16 s at 28."""
    return 0.001 * 2 ** (n / 2)


class GrowTest(unittest.TestCase):
    # name, first n, formula at n, seconds at n, failure, budget, --max-n,
    # sizes tried, largest n passed, why it stopped, failing n
    CASES = [
        ("grid up to --max-n", 1, short, fast, never, 10, 64,
         GRID, 64, "--max-n", ""),
        ("--max-n between grid points", 1, short, fast, never, 10, 30,
         upto(28), 28, "--max-n", ""),
        ("stops at the first failure", 1, short, fast, fails_from(12), 10, 0,
         upto(12), 10, "timeout", 12),
        ("its status is the reason", 2, short, fast, fails_from(5, "memory"), 10, 0,
         [2, 3, 4, 5], 4, "memory", 5),
        ("first n fails", 2, short, fast, fails_from(2), 10, 0,
         [2], None, "timeout", 2),
        # 37 is the largest n that fits, with exactly MAX_LEN characters
        ("cut to the length limit", 1, lambda n: "p" * (110 * n + 25), fast, never, 10, 0,
         upto(32) + [37], 37, "length limit", ""),
        ("last grid point is the limit", 1, lambda n: "p" * (MAX_LEN // 40 * n), fast,
         never, 10, 0, upto(40), 40, "length limit", ""),
        ("first n too long", 1, lambda n: "p" * (MAX_LEN + 1), fast, never, 10, 0,
         [], None, "length limit", ""),
        # 24 -> 28 would go past half the budget, so the step shrinks to 1;
        # once past half the budget the grid step comes back
        ("step shrinks before half the budget", 1, short, doubling, over(10), 10, 0,
         upto(24) + [25, 29], 25, "timeout", 29),
        # 20 -> 24 would take 4.1 s, between half the budget and the budget:
        # the step aims at 3 s (23), then creeps up by one
        ("step aims at half the budget", 1, short, doubling, over(6), 6, 0,
         upto(20) + [23, 24, 28], 24, "timeout", 28),
        # sub-tick times jump by tens of times from one n to the next; read
        # as growth, they would shrink every step
        ("times under 5 ms are not growth", 1, short,
         lambda n: 0.0001 if n % 2 else 0.004, never, 1, 64, GRID, 64, "--max-n", ""),
    ]

    def test_sizes_tried(self):
        for name, first, make, seconds, failure, budget, max_n, *want in self.CASES:
            with self.subTest(name):
                got = run_family(first, make, seconds, failure, budget, max_n)
                self.assertEqual(list(got), want)

    def test_largest_n_reaches_half_the_budget(self):
        # Whatever the growth, the family gets at least as far as the largest
        # n taking at most half the budget, and fails only past the budget.
        growths = [
            ("2^n ms", lambda n: 0.001 * 2 ** n),
            ("2^(n/3) ms", lambda n: 0.001 * 2 ** (n / 3)),
            ("2^(n/5) ms", lambda n: 0.001 * 2 ** (n / 5)),
            ("n^5 us", lambda n: 1e-6 * n ** 5),
            ("n^2 ms", lambda n: 1e-3 * n ** 2),
        ]
        for budget in (1, 10, 60):
            for name, seconds in growths:
                with self.subTest(growth=name, budget=budget):
                    tried, best, reason, fail_n = run_family(
                        1, short, seconds, over(budget), budget)
                    half = 1          # times grow with n
                    while seconds(half + 1) <= budget / 2:
                        half += 1
                    self.assertEqual(reason, "timeout")
                    self.assertGreaterEqual(best, half)
                    self.assertGreater(seconds(fail_n), budget)
                    self.assertEqual(tried, sorted(set(tried)))


if __name__ == "__main__":
    unittest.main()
