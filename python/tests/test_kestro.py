"""The Python module against the command: its texts are the command's output,
its data is the HOA, its exceptions carry the report's caret, translate_many
gives the sequential answers, and many translations do not grow the process."""

import concurrent.futures
import inspect
import itertools
import os
import pathlib
import re
import subprocess
import sys
import textwrap
import traceback

import pytest

import kestro

KESTRO = os.environ["KESTRO_BIN"]
FORMULAS = pathlib.Path(os.environ["KESTRO_FORMULAS"])

# The switches the keywords stand for, in the command's letters.
SWITCHES = {
    "logic_simplification": "-l",
    "automaton_simplification": "-p",
    "on_the_fly_simplification": "-o",
    "scc_simplification": "-c",
    "acceptance_trick": "-a",
}
FORMAT_FLAGS = {"never_claim": [], "hoa": ["-H"], "dot": ["-g"]}


def collections():
    formulas = []
    for path in sorted(FORMULAS.glob("*.ltl")):
        formulas += [line for line in path.read_text().splitlines() if line.strip()]
    return formulas


def command(flags, formula):
    run = subprocess.run([KESTRO, *flags, "-f", formula], capture_output=True, check=False)
    return run.returncode, run.stdout.decode()


def option_sets():
    """Every combination of -r and the five switches that turn a
    simplification off: the keywords and the command's flags."""
    for reduce, *off in itertools.product((False, True), repeat=1 + len(SWITCHES)):
        keywords = {"reduce": reduce}
        flags = ["-r"] if reduce else []
        for (name, flag), switched_off in zip(SWITCHES.items(), off):
            keywords[name] = not switched_off
            if switched_off:
                flags.append(flag)
        yield keywords, flags


def test_one_keyword_per_option():
    keywords = set(inspect.signature(kestro.translate).parameters) - {"formula"}
    fields = {name for name in dir(kestro._kestro.Options()) if not name.startswith("_")}
    assert keywords == fields
    assert all(p.kind is inspect.Parameter.KEYWORD_ONLY
               for name, p in inspect.signature(kestro.translate).parameters.items() if name != "formula")


def test_texts_are_the_commands_output_under_every_option_combination():
    """The 64 option sets, each on a quarter of the collections (another
    quarter for the next set, so that each formula meets 16 of them), each
    pair in one of the three formats in turn, with -d: the listing and the
    text are the command's bytes, and str() is the claim.  (All 64 sets on
    every formula would take the command over 10,000 runs.)"""
    formulas = collections()
    assert len(formulas) > 150
    cases = []
    for s, (keywords, flags) in enumerate(option_sets()):
        for i, formula in enumerate(formulas):
            if (i + s) % 4:
                continue
            output = list(FORMAT_FLAGS)[(s + i // 4) % 3]
            cases.append((formula, dict(keywords, output=output, describe=True), ["-d", *flags, *FORMAT_FLAGS[output]]))
    assert len(cases) >= 16 * len(formulas)
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(6, os.cpu_count() or 1)) as pool:
        wanted = pool.map(lambda case: command(case[2], case[0]), cases)
        for (formula, keywords, flags), (status, out) in zip(cases, wanted):
            a = kestro.translate(formula, **keywords)
            assert status == 0
            assert a.listing + a.text == out, f"{' '.join(flags)} -f {formula}"
            assert a.text == {"never_claim": a.never_claim, "hoa": a.hoa, "dot": a.dot}[keywords["output"]]
    a = kestro.translate(formulas[0])
    assert str(a) == a.never_claim == command([], formulas[0])[1]


def mask_times(text):
    return re.sub(r"\d+\.\d{6}s", "<T>", text)


def test_statistics_surround_the_automaton_as_in_the_command():
    for formula in collections()[::10]:
        for reduce in (False, True):
            a = kestro.translate(formula, statistics=True, reduce=reduce)
            out = command(["-s"] + (["-r"] if reduce else []), formula)[1]
            assert a.never_claim in out
            assert mask_times(a.listing) == mask_times(out.replace(a.never_claim, "", 1))


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def covered(a, state, valuation, count):
    hits = sum(all(((valuation >> l.ap) & 1) == l.positive for l in cube)
               for e in a.edges if e.source == state for cube in e.guard)
    return hits >= 1 if count == "any" else hits <= 1


def hoa_of(a, name):
    """The HOA text of the data, written here: properties by enumerating the
    valuations of the (few) propositions."""
    valuations = range(2 ** len(a.aps))
    every = lambda count: all(covered(a, s, v, count) for s in range(len(a.states)) for v in valuations)
    lines = ["HOA: v1", f"name: {quoted(name)}", f"States: {len(a.states)}", f"Start: {a.initial}",
             " ".join([f"AP: {len(a.aps)}", *map(quoted, a.aps)]), "acc-name: Buchi", "Acceptance: 1 Inf(0)",
             "properties: trans-labels explicit-labels state-acc" + (" complete" if every("any") else "")
             + (" deterministic" if every("one") else ""), "--BODY--"]
    for s, state in enumerate(a.states):
        lines.append(f"State: {s} {quoted(state.label)}" + (" {0}" if state.accepting else ""))
        for e in a.edges:
            if e.source == s:
                for cube in e.guard:
                    label = "&".join(("" if l.positive else "!") + str(l.ap) for l in cube) or "t"
                    lines.append(f"[{label}] {e.target}")
    return "\n".join(lines + ["--END--", ""])


@pytest.mark.parametrize("reduce", [False, True])
def test_data_is_the_hoa(reduce):
    """The HOA rebuilt from aps, states, edges and initial is the module's
    (and so the command's) -H text, with and without -r."""
    formulas = collections() + ["true", "false", "[] true", "p U q", '"p"\tU q']
    for formula, a in zip(formulas, kestro.translate_many(formulas, reduce=reduce)):
        assert a.initial == 0
        assert [e.source for e in a.edges] == sorted(e.source for e in a.edges)
        assert hoa_of(a, formula.replace("\t", " ").replace('"', " ")) == a.hoa, formula


def report_caret(formula):
    """The index into the formula of the character under the command's caret."""
    status, out = command([], formula)
    assert status == 1
    caret_line = out.splitlines()[2]
    return caret_line.index("^") - len("kestro: ")


# Bad formulas: the message and token of the report.
SYNTAX_ERRORS = [
    ("(p", "expected ')'", "end of formula"),
    ("(p && (", "expected predicate", "end of formula"),
    ("=", "expected predicate", "="),
    ("p & q", "expected '&'", " "),
    ("p &", "expected '&'", ""),
    ("<", "expected '<>' or '<->'", ""),
    ("p U", "expected predicate", "end of formula"),
    ("p -", "expected '>'", ""),
    ("[] (p -> <> #)", "expected predicate", "#"),
    ("\t(p\n&& \"", "expected predicate", "end of formula"),
    ("X X", "expected predicate", "end of formula"),
]


@pytest.mark.parametrize("formula, message, token", SYNTAX_ERRORS)
def test_syntax_error_is_a_parse_error_with_the_reports_caret(formula, message, token):
    with pytest.raises(kestro.ParseError) as caught:
        kestro.translate(formula)
    e = caught.value
    assert isinstance(e, SyntaxError)
    assert (e.message, e.token) == (message, token)
    assert e.msg == (f"{message}, saw '{token}'" if token else message)
    assert e.text == formula.replace("\t", " ").replace("\n", " ").replace('"', " ")
    assert e.offset == report_caret(formula) + 1  # SyntaxError counts columns from 1
    assert e.lineno == 1


def test_python_draws_the_caret_where_the_command_does():
    """Python's own rendering of the exception puts the caret under the
    character of the command's caret (where that is inside the text)."""
    formula = "p && (q || = r)"
    with pytest.raises(kestro.ParseError) as caught:
        kestro.translate(formula)
    shown = traceback.format_exception_only(caught.value)
    text_line = next(line for line in shown if line.strip() == formula)
    caret_line = shown[shown.index(text_line) + 1]
    assert caret_line.index("^") - text_line.index(formula[0]) == report_caret(formula)


def test_offsets_count_characters_not_bytes():
    """A byte above 127 ends the formula like the end of the text, ';' too:
    the caret stands one column after the read position, which is the end of
    the text after the two bytes of "é" (read as one character) and one past
    it after ";"."""
    for formula, offset in [("p && é", len("p && é") + 1), ("p && ;", len("p && ;") + 2), ("é", 2)]:
        with pytest.raises(kestro.ParseError) as caught:
            kestro.translate(formula)
        assert caught.value.token == "end of formula"
        assert caught.value.offset == offset, formula
        assert caught.value.text == formula


def test_nul_byte_is_reported_where_it_stands():
    for formula in ["p && #", "(p U #q)", "#"]:
        with pytest.raises(kestro.ParseError) as hash_error:
            kestro.translate(formula)
        with pytest.raises(kestro.ParseError) as nul_error:
            kestro.translate(formula.replace("#", "\0"))
        assert nul_error.value.token == "\0"
        assert nul_error.value.offset == hash_error.value.offset
        assert nul_error.value.message == hash_error.value.message


def test_other_errors():
    with pytest.raises(ValueError, match="too long"):
        kestro.translate("p" * (kestro.FORMULA_MAX + 1))
    assert kestro.translate("p" * kestro.FORMULA_MAX).aps == ("p" * kestro.FORMULA_MAX,)
    with pytest.raises(kestro.ParseError) as empty:
        kestro.translate("")
    assert empty.value.offset == 1
    with pytest.raises(TypeError):
        kestro.translate(b"p")
    with pytest.raises(TypeError):
        kestro.translate("p", reduced=True)
    with pytest.raises(ValueError):
        kestro.translate("p", output="svg")
    # The report of a broken invariant, as the library gives it.
    internal = kestro._exception("p", ("internal", "cannot happen, Canonical", "end of formula", 3))
    assert isinstance(internal, kestro.InternalError) and not isinstance(internal, (SyntaxError, ValueError))
    assert (internal.message, internal.token, internal.offset) == ("cannot happen, Canonical", "end of formula", 3)


def test_not_enough_memory_is_a_memory_error():
    """Under an address-space limit a large automaton runs out of memory: a
    MemoryError, and the process goes on."""
    script = textwrap.dedent("""
        import resource, kestro
        def vm():
            for line in open("/proc/self/status"):
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024
        limit = vm() + 64 * 2**20
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        try:
            kestro.translate(" && ".join(f"<> p{i}" for i in range(1, 15)))
        except MemoryError as e:
            print("MemoryError", e)
        print(kestro.translate("p U q").hoa.splitlines()[0])
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ))
    assert run.stdout == "MemoryError not enough memory\nHOA: v1\n", run.stderr


def outcome(result):
    if isinstance(result, Exception):
        return type(result), str(result), getattr(result, "offset", None)
    return result.never_claim, result.hoa, result.dot, result.listing, result.aps, result.states, result.edges


def test_translate_many_in_eight_threads_gives_the_sequential_answers():
    formulas = collections() + ["(p", "p" * 5000, "", "p && \0", "[] <> a && [] <> b && [] <> c"]
    for keywords in [{}, {"reduce": True, "describe": True}, {"on_the_fly_simplification": False, "output": "hoa"}]:
        sequential = []
        for f in formulas:
            try:
                sequential.append(kestro.translate(f, **keywords))
            except Exception as e:  # noqa: BLE001 - every kind is compared
                sequential.append(e)
        threaded = kestro.translate_many(formulas, threads=8, errors="return", **keywords)
        assert [outcome(r) for r in threaded] == [outcome(r) for r in sequential]
    with pytest.raises(kestro.ParseError) as first:
        kestro.translate_many(["p", "q U (", "(", "r"], threads=8)
    assert first.value.text == "q U ("
    assert kestro.translate_many([]) == []


def rss_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


def test_many_translations_do_not_grow_the_process():
    """100,000 translations (small formulas, a tenth of them from the
    collections, a few errors; automata read as data and text) in this
    process: the resident size after them stays within 16 MiB of its size
    after the first 10,000."""
    small = ["p U q", "[] (p -> <> q)", "<> p && [] q", "!(p U (q V r))", "[] <> p -> [] <> q", "X (p || X q)"]
    errors = ["(p", "p U", "p" * 5000]
    batch = [small[i % len(small)] for i in range(1000 - 100 - len(errors))] + collections()[:100] + errors
    assert len(batch) == 1000

    def translate_batch(n):
        for r in kestro.translate_many(batch, threads=4, errors="return", reduce=bool(n % 2)):
            if not isinstance(r, Exception) and n % 10 == 0:
                r.edges, r.never_claim
        return str(kestro.translate(batch[n]))

    for n in range(10):
        translate_batch(n)
    before = rss_kib()
    for n in range(10, 100):
        translate_batch(n)
    after = rss_kib()
    assert after - before < 16 * 1024, f"RSS grew from {before} KiB to {after} KiB"


def test_picture_is_drawn_once(monkeypatch):
    a = kestro.translate("p U q")
    if kestro.shutil.which("dot") is None:
        assert a._repr_svg_() is None
        return
    svg = a._repr_svg_()
    assert svg.lstrip().startswith("<?xml") and "<svg" in svg and "T0_init" in svg
    monkeypatch.setattr(kestro.subprocess, "run", lambda *args, **kw: pytest.fail("drawn twice"))
    assert a._repr_svg_() is svg
    b = kestro.translate("p U q")
    monkeypatch.setattr(kestro.shutil, "which", lambda name: None)
    assert b._repr_svg_() is None


def test_everything_public_is_documented():
    for name in kestro.__all__:
        thing = getattr(kestro, name)
        if callable(thing):
            assert inspect.getdoc(thing), name
    for name in ["never_claim", "hoa", "dot", "text", "listing", "aps", "states", "edges", "initial"]:
        assert inspect.getdoc(getattr(kestro.Automaton, name)), name
    stub = pathlib.Path(kestro.__file__).with_suffix(".pyi")
    assert "def translate_many(" in stub.read_text()
