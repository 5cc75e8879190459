"""Running kestro once under CPU, memory and wall-clock limits.

Times come from wait4 on the kestro process: the tables show user CPU time;
the plots and the choice of the next n use user + system time, which stays
exact for runs of a few milliseconds, where the kernel's tick-sampled split
between the two is not. Memory is the peak resident set (ru_maxrss, KiB).
Each run is limited by RLIMIT_CPU to the budget, by RLIMIT_AS to the memory
limit, and by a wall-clock alarm as a last resort.

kestro is started through bench/measure.c, built with the C compiler (see
there why); without a compiler it is started directly.
"""

import math
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from . import ROOT

MEASURE_SOURCE = os.path.join(ROOT, "bench", "measure.c")


class Run:
    __slots__ = ("status", "exit", "user", "sys", "wall", "rss", "out", "err")


def build_measure(directory):
    """Compile bench/measure.c into directory; its path, or None without a
    working C compiler."""
    cc = next((c for c in ("cc", "gcc", "clang", "c++", "g++") if shutil.which(c)), None)
    if cc is None:
        print("warning: no C compiler: peak RSS will include the runner's own memory",
              file=sys.stderr)
        return None
    exe = os.path.join(directory, "measure")
    lang = ["-x", "c++"] if cc.endswith("++") else []
    r = subprocess.run([cc, "-O2"] + lang + ["-o", exe, MEASURE_SOURCE],
                       capture_output=True, text=True)
    if r.returncode != 0:
        print("warning: cannot build bench/measure.c: peak RSS will include the runner's "
              "own memory\n" + r.stderr, file=sys.stderr)
        return None
    return exe


class Runner:
    """One kestro binary and the limits every run of it gets.

    kestro is the executable, or the command that runs it as a list (Node
    and a WebAssembly build's kestro.js); measure is the compiled
    bench/measure.c, or None to start kestro directly."""

    def __init__(self, kestro, budget, mem_mib, measure=None):
        self.kestro = kestro
        self.budget = budget
        self.mem_mib = mem_mib
        self.measure = measure

    def run(self, args):
        return run_kestro(self.kestro, args, self.budget, self.mem_mib,
                          3 * self.budget + 10, self.measure)


def run_kestro(binary, args, budget, mem_mib, wall_limit, measure=None):
    """Run kestro once under the limits; its rusage comes from wait4.

    posix_spawn keeps Python code out of the child, so this is safe from
    threads too.
    """
    r = Run()
    command = list(binary) if isinstance(binary, (list, tuple)) else [binary]
    cpu = max(1, math.ceil(budget))
    wall_limit = int(math.ceil(wall_limit))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(prefix="kestro-ru-") as rep:
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1),
            (os.POSIX_SPAWN_DUP2, err.fileno(), 2),
        ]
        if measure:
            argv = [measure, rep.name, str(cpu), str(mem_mib or 0), str(wall_limit)] + command + args
        else:
            argv = command + args
        start = time.monotonic()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions, setpgroup=0)
        if not measure:
            try:
                resource.prlimit(pid, resource.RLIMIT_CPU, (cpu, cpu + 1))
                if mem_mib:
                    lim = mem_mib * 1024 * 1024
                    resource.prlimit(pid, resource.RLIMIT_AS, (lim, lim))
            except ProcessLookupError:
                pass  # already exited

        lock = threading.Lock()
        state = {"done": False, "killed": False}

        def on_timeout():
            with lock:
                if not state["done"]:
                    state["killed"] = True
                    os.killpg(pid, signal.SIGKILL)

        # measure has its own wall-clock alarm; this one is the backstop
        timer = threading.Timer(wall_limit + (30 if measure else 0), on_timeout)
        timer.daemon = True
        timer.start()
        # Wait without reaping, so the timer can never signal a reused pid.
        os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
        with lock:
            state["done"] = True
        timer.cancel()
        _, status, ru = os.wait4(pid, 0)
        r.wall = time.monotonic() - start
        out.seek(0)
        r.out = out.read()
        err.seek(0)
        r.err = err.read()
        report = open(rep.name, encoding="ascii").read().split() if measure else []

    if measure:
        if len(report) == 5 and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0:
            status = int(report[0])
            r.user, r.sys, r.rss = float(report[1]), float(report[2]), int(report[3])
            state["killed"] = state["killed"] or report[4] == "1"
        else:
            r.status, r.exit = "error:measure", -1
            r.user, r.sys, r.rss = ru.ru_utime, ru.ru_stime, 0
            if state["killed"]:
                r.status = "timeout"
            return r
    else:
        r.user, r.sys, r.rss = ru.ru_utime, ru.ru_stime, ru.ru_maxrss

    if os.WIFSIGNALED(status):
        sig = os.WTERMSIG(status)
        r.exit = -sig
        if state["killed"] or sig == signal.SIGXCPU or (
                sig == signal.SIGKILL and r.user + r.sys >= cpu - 0.05):
            r.status = "timeout"
        else:
            r.status = "crash:" + signal.Signals(sig).name
    else:
        r.exit = os.WEXITSTATUS(status)
        if b"not enough memory" in r.out or b"bad_alloc" in r.err:
            r.status = "memory"
        elif r.exit != 0:
            r.status = f"error:{r.exit}"
        elif r.user > budget:
            r.status = "over"
        else:
            r.status = "ok"
    return r
