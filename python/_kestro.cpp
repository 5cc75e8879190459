// kestro._kestro: the library's data call for Python.  The Python layer
// (kestro/__init__.py) turns these results into Automaton objects and
// exceptions; here the translations run with the GIL released, in threads
// for translate_many.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <kestro/kestro.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace py = pybind11;

namespace {

// The library's texts hold the formula, which came from a Python str as
// UTF-8; bytes given as the formula may be anything, and show replaced.
py::str text_of(const std::string& bytes) {
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// A byte offset into the UTF-8 formula as an offset in characters: the
// caret may stand past the end, where every column is one character.
std::size_t characters_before(const std::string& formula, std::size_t offset) {
  std::size_t inside = std::min(offset, formula.size()), characters = offset - inside;
  for (std::size_t i = 0; i < inside; i++)
    if ((static_cast<unsigned char>(formula[i]) & 0xC0) != 0x80) characters++;
  return characters;
}

const char* kind_name(kestro::ErrorKind kind) {
  switch (kind) {
    case kestro::ErrorKind::syntax: return "syntax";
    case kestro::ErrorKind::formula_too_long: return "formula_too_long";
    case kestro::ErrorKind::out_of_memory: return "out_of_memory";
    default: return "internal";
  }
}

// One translation and the formula it was given, for the character offsets.
struct Outcome {
  std::string formula;
  kestro::Translation translation;
};

Outcome run(std::string formula, const kestro::Options& options) {
  kestro::Translation t = kestro::translate_to_automaton(formula, options);
  return {std::move(formula), std::move(t)};
}

// The error as (kind, message, token, offset): the offset counts characters
// from 0, as kestro::Error::offset counts bytes.
py::object error_of(const Outcome& o) {
  const kestro::Error* e = o.translation.error();
  if (!e) return py::none();
  return py::make_tuple(kind_name(e->kind), text_of(e->message), text_of(e->token),
                        characters_before(o.formula, e->offset));
}

py::list propositions_of(const Outcome& o) {
  py::list names;
  if (const kestro::Automaton* a = o.translation.automaton())
    for (const std::string& p : a->propositions) names.append(text_of(p));
  return names;
}

py::list states_of(const Outcome& o) {
  py::list states;
  if (const kestro::Automaton* a = o.translation.automaton())
    for (const kestro::State& s : a->states) states.append(py::make_tuple(text_of(s.label), s.accepting));
  return states;
}

// Each edge as (source, target, guard), the guard a tuple of cubes, each a
// tuple of (proposition, positive).
py::list edges_of(const Outcome& o) {
  py::list edges;
  const kestro::Automaton* a = o.translation.automaton();
  if (!a) return edges;
  for (const kestro::Edge& e : a->edges) {
    py::tuple guard(e.guard.size());
    for (std::size_t c = 0; c < e.guard.size(); c++) {
      py::tuple cube(e.guard[c].size());
      for (std::size_t l = 0; l < e.guard[c].size(); l++)
        cube[l] = py::make_tuple(e.guard[c][l].proposition, e.guard[c][l].positive);
      guard[c] = std::move(cube);
    }
    edges.append(py::make_tuple(e.source, e.target, std::move(guard)));
  }
  return edges;
}

py::str text_in(const Outcome& o, kestro::Output format) {
  std::string text;
  {
    py::gil_scoped_release release;
    text = o.translation.text(format);
  }
  return text_of(text);
}

Outcome translate_one(std::string formula, const kestro::Options& options) {
  py::gil_scoped_release release;
  return run(std::move(formula), options);
}

// The formulas in `threads` threads, each taking the next formula not yet
// taken; the results in the order of the formulas.
std::vector<Outcome> translate_many(std::vector<std::string> formulas, const kestro::Options& options,
                                    std::size_t threads) {
  std::vector<std::optional<Outcome>> results(formulas.size());
  py::gil_scoped_release release;
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    try {
      for (std::size_t i = next++; i < formulas.size(); i = next++) results[i] = run(std::move(formulas[i]), options);
    } catch (...) {  // std::bad_alloc while a result is built
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next = formulas.size();
    }
  };
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(formulas.size(), 1));
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; t++) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  std::vector<Outcome> done;
  done.reserve(results.size());
  for (std::optional<Outcome>& r : results) done.push_back(std::move(*r));
  return done;
}

}  // namespace

PYBIND11_MODULE(_kestro, m) {
  m.doc() = "The kestro library's data call; use the package kestro, which wraps it.";

  py::enum_<kestro::Output>(m, "Output")
      .value("never_claim", kestro::Output::never_claim)
      .value("hoa", kestro::Output::hoa)
      .value("dot", kestro::Output::dot);

  py::class_<kestro::Options>(m, "Options", "The switches of one translation (kestro::Options).")
      .def(py::init<>())
      .def_readwrite("logic_simplification", &kestro::Options::logic_simplification)
      .def_readwrite("automaton_simplification", &kestro::Options::automaton_simplification)
      .def_readwrite("on_the_fly_simplification", &kestro::Options::on_the_fly_simplification)
      .def_readwrite("scc_simplification", &kestro::Options::scc_simplification)
      .def_readwrite("acceptance_trick", &kestro::Options::acceptance_trick)
      .def_readwrite("describe", &kestro::Options::describe)
      .def_readwrite("statistics", &kestro::Options::statistics)
      .def_readwrite("output", &kestro::Options::output)
      .def_readwrite("reduce", &kestro::Options::reduce);

  py::class_<Outcome>(m, "Translation", "One translation: the automaton or the error (kestro::Translation).")
      .def_property_readonly("ok", [](const Outcome& o) { return o.translation.has_automaton(); })
      .def_property_readonly("error", &error_of, "(kind, message, token, offset in characters) or None")
      .def_property_readonly("listing", [](const Outcome& o) { return text_of(o.translation.listing()); })
      .def_property_readonly("propositions", &propositions_of)
      .def_property_readonly("states", &states_of, "[(label, accepting)]")
      .def_property_readonly("edges", &edges_of, "[(source, target, ((proposition, positive), ...), ...)]")
      .def_property_readonly("initial",
                             [](const Outcome& o) {
                               const kestro::Automaton* a = o.translation.automaton();
                               return a ? a->initial : 0;
                             })
      .def("text", &text_in, py::arg("format"), "The automaton written in `format`, as the command writes it.");

  m.def("translate", &translate_one, py::arg("formula"), py::arg("options"),
        "Translates one formula, the GIL released.");
  m.def("translate_many", &translate_many, py::arg("formulas"), py::arg("options"), py::arg("threads"),
        "Translates the formulas in `threads` threads, the GIL released; the results in order.");
}
