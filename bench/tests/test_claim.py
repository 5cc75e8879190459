"""Claim sizes, as the states and transitions columns of summary.md count
them."""

import unittest

from kestro_bench.claim import claim_size

FALSE = """\
never {    /* false */
T0_init:
	false;
}
"""

TRUE = """\
never { /* true */
accept_init:
	if
	:: (1) -> goto accept_init
	fi;
}
"""

UNTIL = """\
never { /* p U q */
T0_init:
	if
	:: (p) -> goto T0_init
	:: (q) -> goto accept_all
	fi;
accept_all:
	skip
}
"""

# alternatives of one guard joined with `||` are transitions of their own
MERGED = """\
never { /* !([](p0 -> <> (p1 || p3 && p2))) */
T0_init:
	if
	:: (!p0) || (p1) -> goto accept_init
	:: (!p0 && p2) || (p2 && p1) || (p3) -> goto T0_S2
	:: (1) -> goto T0_init
	fi;
T0_S2:
	if
	:: (p2) -> goto T0_S2
	fi;
accept_init:
	skip
}
"""

SEVERAL = """\
never { /* (p U q) || [](r) || X s */
T0_init:
	if
	:: (1) -> goto accept_S4
	:: (p) -> goto T0_S2
	:: (q) -> goto accept_all
	:: (r) -> goto accept_S3
	fi;
accept_S4:
	if
	:: (s) -> goto accept_all
	fi;
T0_S2:
	if
	:: (p) -> goto T0_S2
	:: (q) -> goto accept_all
	fi;
accept_S3:
	if
	:: (r) -> goto accept_S3
	fi;
accept_all:
	skip
}
"""

# what -d prints before the claim makes the output no claim to count
DESCRIBED = "formula: true\n\nAlternating automaton before simplification\ninit :\n" + TRUE


class ClaimSizeTest(unittest.TestCase):
    CASES = [
        ("false claim: one state, no transition", FALSE, (1, 0)),
        ("true claim", TRUE, (1, 1)),
        ("accept_all: skip is one transition", UNTIL, (2, 3)),
        ("merged guards", MERGED, (3, 8)),
        ("several states", SEVERAL, (5, 9)),
        ("no trailing newline", SEVERAL.rstrip("\n"), (5, 9)),
        ("empty output", "", (None, None)),
        ("cut short", UNTIL[:UNTIL.rindex("}")], (None, None)),
        ("text before the claim", DESCRIBED, (None, None)),
        ("error message", "kestro: syntax error, expected ')'\n", (None, None)),
    ]

    def test_sizes(self):
        for name, text, want in self.CASES:
            with self.subTest(name):
                self.assertEqual(claim_size(text), want)


if __name__ == "__main__":
    unittest.main()
