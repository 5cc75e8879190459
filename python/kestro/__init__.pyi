# Type stub of the package kestro: LTL to Büchi automata.
from typing import Iterable, Literal as _Choice, NamedTuple

FORMULA_MAX: int

_Output = _Choice["never_claim", "hoa", "dot"]

class ParseError(SyntaxError):
    """The formula does not parse; ``text`` and ``offset`` (from 1) place the caret."""
    message: str
    token: str
    def __init__(self, message: str, token: str, text: str, offset: int) -> None: ...

class InternalError(RuntimeError):
    """kestro found one of its own invariants broken."""
    message: str
    token: str
    offset: int
    def __init__(self, message: str, token: str, offset: int) -> None: ...

class Literal(NamedTuple):
    """An atomic proposition (index into ``Automaton.aps``) or its negation."""
    ap: int
    positive: bool

class State(NamedTuple):
    """A state: its never-claim label, and whether it is accepting."""
    label: str
    accepting: bool

class Edge(NamedTuple):
    """A transition on the letters of ``guard``: a disjunction of cubes of literals."""
    source: int
    target: int
    guard: tuple[tuple[Literal, ...], ...]

class Automaton:
    """The Büchi automaton of one formula; ``str()`` is the never claim."""
    formula: str
    @property
    def never_claim(self) -> str: ...
    @property
    def hoa(self) -> str: ...
    @property
    def dot(self) -> str: ...
    @property
    def text(self) -> str: ...
    @property
    def listing(self) -> str: ...
    @property
    def aps(self) -> tuple[str, ...]: ...
    @property
    def states(self) -> tuple[State, ...]: ...
    @property
    def edges(self) -> tuple[Edge, ...]: ...
    @property
    def initial(self) -> int: ...
    def _repr_svg_(self) -> str | None: ...

def translate(
    formula: str,
    *,
    reduce: bool = ...,
    logic_simplification: bool = ...,
    automaton_simplification: bool = ...,
    on_the_fly_simplification: bool = ...,
    scc_simplification: bool = ...,
    acceptance_trick: bool = ...,
    describe: bool = ...,
    statistics: bool = ...,
    output: _Output = ...,
) -> Automaton:
    """Translates an LTL formula into a Büchi automaton."""

def translate_many(
    formulas: Iterable[str],
    *,
    threads: int | None = ...,
    errors: _Choice["raise", "return"] = ...,
    reduce: bool = ...,
    logic_simplification: bool = ...,
    automaton_simplification: bool = ...,
    on_the_fly_simplification: bool = ...,
    scc_simplification: bool = ...,
    acceptance_trick: bool = ...,
    describe: bool = ...,
    statistics: bool = ...,
    output: _Output = ...,
) -> list[Automaton | Exception]:
    """Translates many formulas in threads; the automata (or exceptions) in order."""
