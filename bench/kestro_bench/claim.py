"""Size of a never claim, counted from its text.

States are the labelled blocks; transitions are the guard alternatives, that
is every `::` line plus every `) || (` in it.  `accept_all: skip` is one state
with one transition, `T0_init: false;` one state with none.
"""

import re

LABEL = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*:\s*$")


def claim_size(text):
    """(states, transitions) of a never claim, or (None, None) if malformed."""
    lines = text.splitlines()
    if not lines or not lines[0].startswith("never {") or lines[-1].strip() != "}":
        return None, None
    states = trans = 0
    for line in lines[1:-1]:
        s = line.strip()
        if LABEL.match(line):
            states += 1
        elif s.startswith("::"):
            trans += 1 + s.count(") || (")
        elif s == "skip":
            trans += 1
    return states, trans
