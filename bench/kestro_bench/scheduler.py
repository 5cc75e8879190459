"""Which runs happen, and in what order: the growing sizes of one family in
the timing run, and the parallel runs of a corpus."""

import math
from concurrent.futures import ThreadPoolExecutor

from .families import MAX_LEN


def next_n(history, n, make, budget):
    """The next size after n: a geometric grid, made finer when the last
    times say the grid step would overshoot the budget, cut to the length
    limit; None when no larger size fits.

    history holds (n, time) of the sizes passed so far; make(k) is the
    formula at size k (the longest one, if there are several)."""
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


def grow(first, make, attempt, budget, max_n=0):
    """Runs one family at first, then at each next_n, until a size fails.

    attempt(n) runs size n and returns (row, seconds, failure): failure is
    None when the size passed in seconds, else why it did not.  The result
    is (row of the largest size passed or None, why the family stopped, the
    failing n or "")."""
    n, history, best = first, [], None
    while True:
        if len(make(n)) > MAX_LEN:
            return best, "length limit", ""
        row, seconds, failure = attempt(n)
        if failure is not None:
            return best, failure, n
        best = row
        history.append((n, seconds))
        nxt = next_n(history, n, make, budget)
        if nxt is None:
            return best, "length limit", ""
        if max_n and nxt > max_n:
            return best, "--max-n", ""
        n = nxt


def parallel_map(fn, items, workers):
    """fn over items on up to workers threads, results in the order of items
    as they become ready; each fn waits on its own kestro process, so
    threads suffice."""
    with ThreadPoolExecutor(max_workers=workers) as pool:
        yield from pool.map(fn, items)
