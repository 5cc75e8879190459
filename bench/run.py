#!/usr/bin/env python3
"""Benchmark suite for kestro; the code is the package kestro_bench next to
this file, and bench/README.md describes the runs.

Timing run (default):

    python3 bench/run.py --kestro build-bench/kestro [--budget 10] [--out bench/results]
    python3 bench/run.py --quick            # 1-2 minute smoke run

Output corpus, to show that a change to kestro leaves every output unchanged:

    python3 bench/run.py --corpus DIR --kestro BIN
    python3 bench/run.py --compare DIR1 DIR2

Python 3 standard library only.
"""

import os
import sys

# Runs write only to their output directories, not bytecode into bench/.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from kestro_bench.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
