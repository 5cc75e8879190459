"""kestro: LTL to Büchi automata, from Python.

    >>> import kestro
    >>> a = kestro.translate("[] (p -> <> q)")
    >>> print(a)              # the never claim, as `kestro -f` prints it
    >>> a.hoa, a.dot          # the same automaton in HOA and as a Graphviz graph
    >>> a.aps, a.states, a.edges, a.initial   # and as data

In a notebook the automaton shows as a picture (Graphviz's ``dot`` draws it).
A formula that does not parse raises :class:`ParseError`, a ``SyntaxError``
that Python shows with a caret under the place of the error.
"""

from __future__ import annotations

import os
import shutil
import subprocess
from typing import Iterable, NamedTuple

from . import _kestro

__all__ = [
    "translate",
    "translate_many",
    "Automaton",
    "State",
    "Edge",
    "Literal",
    "ParseError",
    "InternalError",
    "FORMULA_MAX",
]

FORMULA_MAX = 4095
"""The longest formula kestro translates, in characters (bytes of UTF-8)."""

_OUTPUTS = {
    "never_claim": _kestro.Output.never_claim,
    "hoa": _kestro.Output.hoa,
    "dot": _kestro.Output.dot,
}


class ParseError(SyntaxError):
    """The formula does not parse.

    ``text`` is the formula as kestro read it (tabs, newlines and double
    quotes as spaces), ``offset`` the column of kestro's caret, counted from 1
    as ``SyntaxError`` counts it (so it may point just past the end), ``msg``
    the message with the token seen, ``message`` and ``token`` the two apart.
    """

    def __init__(self, message: str, token: str, text: str, offset: int):
        shown = f"{message}, saw '{token}'" if token else message
        super().__init__(shown, ("<formula>", 1, offset, text))
        self.message = message
        self.token = token


class InternalError(RuntimeError):
    """kestro found one of its own invariants broken (a "cannot happen" report).

    ``message``, ``token`` and ``offset`` (from 0) are those of the report.
    """

    def __init__(self, message: str, token: str, offset: int):
        super().__init__(message)
        self.message = message
        self.token = token
        self.offset = offset


class Literal(NamedTuple):
    """An atomic proposition (an index into ``Automaton.aps``) or its negation."""

    ap: int
    positive: bool


class State(NamedTuple):
    """A state: its never-claim label (also its name in HOA and dot), and
    whether it is accepting."""

    label: str
    accepting: bool


class Edge(NamedTuple):
    """A transition from ``source`` to ``target`` (indices into
    ``Automaton.states``) on every letter that satisfies ``guard``: a tuple of
    cubes, read as their disjunction, each cube a tuple of ``Literal`` read as
    their conjunction (the empty cube is true)."""

    source: int
    target: int
    guard: tuple[tuple[Literal, ...], ...]


def _blanked(formula: str) -> str:
    return formula.translate({ord("\t"): " ", ord("\n"): " ", ord('"'): " "})


def _exception(formula: str, error: tuple) -> Exception:
    kind, message, token, offset = error
    if kind == "syntax":
        return ParseError(message, token, _blanked(formula), offset + 1)
    if kind == "formula_too_long":
        return ValueError(f"formula too long: {len(formula.encode())} bytes, at most {FORMULA_MAX}")
    if kind == "out_of_memory":
        return MemoryError("not enough memory")
    return InternalError(message, token, offset)


class Automaton:
    """The Büchi automaton of one formula, with state-based acceptance.

    ``str()`` is the never claim.  ``never_claim``, ``hoa`` and ``dot`` are
    the texts of ``kestro -f``, ``kestro -H -f`` and ``kestro -g -f`` with
    the same options; ``text`` the one the ``output`` option chose and
    ``listing`` what ``describe`` and ``statistics`` print besides.  As data
    (the automaton that the HOA text describes): ``aps`` the atomic
    propositions in the order of the HOA ``AP:`` line, ``states`` the states
    in the order of the claim, numbered as in HOA, ``initial`` the initial
    state (0) and ``edges`` the transitions, grouped by source.
    """

    __slots__ = ("formula", "_t", "_output", "_texts", "_data", "_svg")

    def __init__(self, formula: str, translation, output):
        self.formula = formula  # as it was given
        self._t = translation
        self._output = output
        self._texts: dict = {}
        self._data = None
        self._svg = None

    def _text(self, format) -> str:
        if format not in self._texts:
            self._texts[format] = self._t.text(format)
        return self._texts[format]

    @property
    def never_claim(self) -> str:
        """The Promela never claim, as ``kestro -f`` writes it."""
        return self._text(_kestro.Output.never_claim)

    @property
    def hoa(self) -> str:
        """The automaton in the Hanoi Omega-Automata format, as ``kestro -H`` writes it."""
        return self._text(_kestro.Output.hoa)

    @property
    def dot(self) -> str:
        """The automaton as a Graphviz graph, as ``kestro -g`` writes it."""
        return self._text(_kestro.Output.dot)

    @property
    def text(self) -> str:
        """The automaton in the format of the ``output`` option."""
        return self._text(self._output)

    @property
    def listing(self) -> str:
        """What ``describe`` (-d) and ``statistics`` (-s) print besides the
        automaton, in their order; empty unless asked."""
        return self._t.listing

    def _read(self):
        if self._data is None:
            aps = tuple(self._t.propositions)
            states = tuple(State(label, accepting) for label, accepting in self._t.states)
            edges = tuple(
                Edge(source, target, tuple(tuple(Literal(ap, positive) for ap, positive in cube) for cube in guard))
                for source, target, guard in self._t.edges
            )
            self._data = (aps, states, edges)
        return self._data

    @property
    def aps(self) -> tuple[str, ...]:
        """The atomic propositions, in the order of the HOA ``AP:`` line."""
        return self._read()[0]

    @property
    def states(self) -> tuple[State, ...]:
        """The states, in the order of the never claim (the HOA numbers)."""
        return self._read()[1]

    @property
    def edges(self) -> tuple[Edge, ...]:
        """The transitions, grouped by source state, each state's in claim order."""
        return self._read()[2]

    @property
    def initial(self) -> int:
        """The initial state: 0, as the claim writes it first."""
        return self._t.initial

    def __str__(self) -> str:
        return self.never_claim

    def __repr__(self) -> str:
        return f"<kestro.Automaton {self.formula!r}: {len(self.states)} states, {len(self.edges)} edges>"

    def _repr_svg_(self):
        """The automaton drawn by Graphviz (``dot -Tsvg``), for notebooks;
        None when ``dot`` is not on PATH or fails.  Drawn once, then kept."""
        if self._svg is None:
            self._svg = _draw(self.dot)
        return self._svg or None


def _draw(dot_text: str) -> str:
    dot = shutil.which("dot")
    if dot is None:
        return ""
    try:
        run = subprocess.run([dot, "-Tsvg"], input=dot_text, capture_output=True, text=True, check=False)
    except OSError:
        return ""
    return run.stdout if run.returncode == 0 else ""


def _options(output: str = "never_claim", **switches):
    """The library's Options: its own defaults, with the switches given."""
    if output not in _OUTPUTS:
        raise ValueError(f"output must be one of {', '.join(_OUTPUTS)}, not {output!r}")
    o = _kestro.Options()
    for name, value in switches.items():
        if name.startswith("_") or not hasattr(o, name) or name == "output":
            raise TypeError(f"unexpected keyword argument {name!r}")
        setattr(o, name, bool(value))
    o.output = _OUTPUTS[output]
    return o


def _automaton(formula: str, translation, output) -> Automaton:
    if not translation.ok:
        raise _exception(formula, translation.error)
    return Automaton(formula, translation, output)


def translate(
    formula: str,
    *,
    reduce: bool = False,
    logic_simplification: bool = True,
    automaton_simplification: bool = True,
    on_the_fly_simplification: bool = True,
    scc_simplification: bool = True,
    acceptance_trick: bool = True,
    describe: bool = False,
    statistics: bool = False,
    output: str = "never_claim",
) -> Automaton:
    """Translates an LTL formula into a Büchi automaton.

    The keywords are the switches of the command: ``reduce`` is -r (kestro's
    construction for smaller automata); ``logic_simplification`` (-l),
    ``automaton_simplification`` (-p), ``on_the_fly_simplification`` (-o),
    ``scc_simplification`` (-c) and ``acceptance_trick`` (-a) are on unless
    switched off; ``describe`` (-d) and ``statistics`` (-s) fill
    ``Automaton.listing``; ``output`` ("never_claim", "hoa" or "dot", as -H
    and -g) picks ``Automaton.text``.

    Raises ParseError (a SyntaxError) when the formula does not parse,
    ValueError when it is longer than FORMULA_MAX, MemoryError when memory
    runs out and InternalError when kestro finds itself broken.  The
    translation runs with the GIL released.
    """
    if not isinstance(formula, str):
        raise TypeError(f"formula must be str, not {type(formula).__name__}")
    options = _options(
        output, reduce=reduce, logic_simplification=logic_simplification,
        automaton_simplification=automaton_simplification, on_the_fly_simplification=on_the_fly_simplification,
        scc_simplification=scc_simplification, acceptance_trick=acceptance_trick, describe=describe,
        statistics=statistics,
    )
    return _automaton(formula, _kestro.translate(formula, options), options.output)


def translate_many(
    formulas: Iterable[str],
    *,
    threads: int | None = None,
    errors: str = "raise",
    **options,
) -> list:
    """Translates many formulas at once, in ``threads`` threads (default: one
    per CPU) with the GIL released, and returns their automata in the order
    of the formulas.

    The other keywords are those of translate().  With ``errors="raise"``
    (the default) the first formula's exception, in the order of the
    formulas, is raised once all are done; with ``errors="return"`` each
    failed formula's exception takes its place in the list.
    """
    if errors not in ("raise", "return"):
        raise ValueError(f"errors must be 'raise' or 'return', not {errors!r}")
    formulas = list(formulas)
    for f in formulas:
        if not isinstance(f, str):
            raise TypeError(f"formulas must be str, not {type(f).__name__}")
    if threads is None:
        threads = os.cpu_count() or 1
    if threads < 1:
        raise ValueError("threads must be at least 1")
    o = _options(**options)
    results = []
    for formula, t in zip(formulas, _kestro.translate_many(formulas, o, threads)):
        if t.ok:
            results.append(Automaton(formula, t, o.output))
        elif errors == "raise":
            raise _exception(formula, t.error)
        else:
            results.append(_exception(formula, t.error))
    return results
