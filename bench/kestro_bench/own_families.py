"""Scalable families of our own for --versus: shapes that no collection and
no row of families.tsv holds, where -r's reductions meet their budgets at
some n (its size can then jump to the default's).  Each builder gives the
formula at n >= 1 in kestro's syntax.  Also the reader of the shapes of our
own, bench/data/own-shapes.ltl."""

import os

from . import ROOT

OWN_SHAPES = os.path.join(ROOT, "bench", "data", "own-shapes.ltl")


def _conj(parts):
    return " && ".join(f"({p})" for p in parts)


def _disj(parts):
    return " || ".join(f"({p})" for p in parts)


def _nested(op, atoms):
    """a op X(b op X(c ...)), the last atom innermost."""
    s = atoms[-1]
    for a in reversed(atoms[:-1]):
        s = f"{a} {op} X({s})"
    return s


def _powers(atom, n):
    """atom, X atom, ..., X^n atom."""
    return ["X" * i + atom for i in range(n + 1)]


def _f_or_xg(n):
    s = f"p{n}"
    for i in range(n - 1, -1, -1):
        s = f"p{i} || X[]({s})"
    return f"<>({s})"


def _g_and_xf(n):
    s = f"p{n}"
    for i in range(n - 1, -1, -1):
        s = f"p{i} && X<>({s})"
    return f"[]({s})"


def _nested_response(n):
    s = f"p{n + 1}"
    for i in range(n, 1, -1):
        s = f"p{i} && <>({s})"
    return f"[](p1 -> <>({s}))"


# name, builder; in the order of the report
OWN_FAMILIES = [
    ("and-fg", lambda n: _conj([f"<>[]p{i}" for i in range(1, n + 1)])),
    ("or-gf", lambda n: _disj([f"[]<>p{i}" for i in range(1, n + 1)])),
    ("x-pair-nested", lambda n: f"<>({_nested('&&', ['p'] * n)}) && <>({_nested('&&', ['q'] * n)})"),
    ("x-pair-flat", lambda n: f"<>({' && '.join(_powers('p', n))}) && <>({' && '.join(_powers('q', n))})"),
    ("f-or-xg", _f_or_xg),
    ("g-and-xf", _g_and_xf),
    ("bounded-or-flat", lambda n: f"[](p -> ({' || '.join(_powers('q', n))}))"),
    ("bounded-or-nested", lambda n: f"[](p -> ({_nested('||', ['q'] * (n + 1))}))"),
    ("bounded-and-flat", lambda n: f"[](p -> ({' && '.join(_powers('q', n))}))"),
    ("bounded-and-nested", lambda n: f"[](p -> ({_nested('&&', ['q'] * (n + 1))}))"),
    ("gf-conj-implies", lambda n: f"({_conj([f'[]<>a{i}' for i in range(1, n + 1)])}) -> "
                                  f"({_conj([f'[]<>b{i}' for i in range(1, n + 1)])})"),
    ("streett", lambda n: _conj([f"[]<>a{i} || <>[]b{i}" for i in range(1, n + 1)])),
    ("rabin", lambda n: _disj([f"[]<>a{i} && <>[]b{i}" for i in range(1, n + 1)])),
    ("response-chain", lambda n: _conj([f"[](p{i} -> <>p{i + 1})" for i in range(1, n + 1)])),
    ("nested-response", _nested_response),
    ("gf-chain", lambda n: _conj([f"[]<>p{i} -> []<>p{i + 1}" for i in range(1, n + 1)])),
    ("fair-response", lambda n: f"({_conj([f'[]<>p{i}' for i in range(1, n + 1)])}) -> [](q -> <>r)"),
    ("x-eventual", lambda n: f"<>(p && {'X' * n}p)"),
    ("late-response", lambda n: f"[](p -> {'X' * n}<>q)"),
    ("precedence-chain", lambda n: _conj([f"(!p{i + 1} U p{i}) || []!p{i + 1}" for i in range(1, n + 1)])),
    ("next-implies", lambda n: f"[]({_nested('->', [f'p{i}' for i in range(1, n + 1)])})"),
    ("until-x", lambda n: f"[](a U {'X' * n}b)"),
    ("gf-shift", lambda n: "[]<>(" + " && ".join(f"(p{i} <-> X p{i + 1})" for i in range(1, n + 1)) + ")"),
    ("fg-or-x", lambda n: "<>[](" + " || ".join(f"{'X' * i}p{i}" for i in range(1, n + 1)) + ")"),
]

MAX_OWN_N = 10  # each family is run for n = 1 to this, up to its first failure


def own_family_cases():
    """{family: [(n, formula)]} for n = 1 to MAX_OWN_N."""
    return {name: [(n, make(n)) for n in range(1, MAX_OWN_N + 1)] for name, make in OWN_FAMILIES}


def own_shapes():
    """[(line number, formula)] of bench/data/own-shapes.ltl, one formula a
    line, blank lines left out."""
    with open(OWN_SHAPES, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    return [(i, line) for i, line in enumerate(lines, 1) if line]
