"""Benchmark suite and output corpus of kestro; bench/run.py is the entry.

Modules: families (formulas), claim (never claim sizes), runner (one kestro
process under limits), scheduler (which n runs next, parallel runs), timing
(the timing run), tables (summary.md), plots (SVG and gnuplot), corpus (the
output corpus and its comparison), tsv (the tab-separated tables), cli (the
command line).
"""

import os

# the checkout this package belongs to
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
