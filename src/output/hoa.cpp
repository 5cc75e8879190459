// The automaton in the Hanoi Omega-Automata format (HOA v1), with state-based
// Buchi acceptance: the claim's states in its order, one edge per guard
// alternative.
#include <algorithm>

#include "text.hpp"
#include "writers.hpp"

namespace kestro {

namespace {

using Guard = AutomatonView::Guard;
using Literal = AutomatonView::Literal;

const Literal* begin_of(const AutomatonView& a, const Guard& g) { return a.literals.data() + g.first_literal; }
const Literal* end_of(const AutomatonView& a, const Guard& g) { return begin_of(a, g) + g.literals; }

// Two conjunctions of literals share a valuation unless one asks for a
// predicate that the other forbids (or one contradicts itself).
bool overlap(const AutomatonView& a, const Guard& x, const Guard& y) {
  for (const Guard* g : {&x, &y})
    for (const Literal* l = begin_of(a, *g); l != end_of(a, *g); ++l)
      for (const Literal* m = begin_of(a, *g); m != l; ++m)
        if (m->predicate == l->predicate && m->positive != l->positive) return false;
  for (const Literal* l = begin_of(a, x); l != end_of(a, x); ++l)
    for (const Literal* m = begin_of(a, y); m != end_of(a, y); ++m)
      if (m->predicate == l->predicate && m->positive != l->positive) return false;
  return true;
}

// Whether the cubes cover every valuation: a guard with no literal covers
// all; otherwise split on a predicate that occurs and look at both halves.
// The guards of one state are few and short, so the split stays small.
bool covers(std::vector<std::vector<Literal>> cubes) {
  for (const auto& c : cubes)
    if (c.empty()) return true;
  if (cubes.empty()) return false;
  std::uint32_t p = cubes.front().front().predicate;
  for (bool value : {true, false}) {
    std::vector<std::vector<Literal>> half;
    for (const auto& c : cubes) {
      bool contradicted = false;
      std::vector<Literal> rest;
      for (const Literal& l : c) {
        if (l.predicate != p) rest.push_back(l);
        else if (static_cast<bool>(l.positive) != value) contradicted = true;
      }
      if (!contradicted) half.push_back(std::move(rest));
    }
    if (!covers(std::move(half))) return false;
  }
  return true;
}

std::vector<const Guard*> guards_of(const AutomatonView& a, const AutomatonView::State& s) {
  std::vector<const Guard*> all;
  for (std::size_t k = 0; k < s.edges; k++) {
    const AutomatonView::Edge& e = a.edges[s.first_edge + k];
    for (std::size_t i = 0; i < e.guards; i++) all.push_back(&a.guards[e.first_guard + i]);
  }
  return all;
}

bool complete(const AutomatonView& a) {
  for (const AutomatonView::State& s : a.states) {
    std::vector<std::vector<Literal>> cubes;
    for (const Guard* g : guards_of(a, s)) cubes.emplace_back(begin_of(a, *g), end_of(a, *g));
    if (!covers(std::move(cubes))) return false;
  }
  return true;
}

// One initial state, and no two edges of a state on a common valuation.
bool deterministic(const AutomatonView& a) {
  for (const AutomatonView::State& s : a.states) {
    std::vector<const Guard*> all = guards_of(a, s);
    for (std::size_t i = 0; i < all.size(); i++)
      for (std::size_t j = 0; j < i; j++)
        if (overlap(a, *all[i], *all[j])) return false;
  }
  return true;
}

}  // namespace

void write_hoa(const AutomatonView& a, std::string_view formula, Sink& out) {
  out.put("HOA: v1\nname: ");
  out.put(quoted(formula));
  out.put("\nStates: " + std::to_string(a.states.size()) + "\nStart: 0\nAP: " + std::to_string(a.predicates.size()));
  for (std::string_view p : a.predicates) {
    out.put(" ");
    out.put(quoted(p));
  }
  out.put("\nacc-name: Buchi\nAcceptance: 1 Inf(0)\nproperties: trans-labels explicit-labels state-acc");
  if (complete(a)) out.put(" complete");
  if (deterministic(a)) out.put(" deterministic");
  out.put("\n--BODY--\n");
  for (std::size_t i = 0; i < a.states.size(); i++) {
    const AutomatonView::State& s = a.states[i];
    out.put("State: " + std::to_string(i) + " ");
    out.put(quoted(s.label));
    out.put(s.accepting ? " {0}\n" : "\n");
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      for (std::size_t g = 0; g < e.guards; g++) {
        const AutomatonView::Guard& guard = a.guards[e.first_guard + g];
        out.put("[");
        if (guard.literals == 0) out.put("t");
        for (const AutomatonView::Literal* l = begin_of(a, guard); l != end_of(a, guard); ++l) {
          if (l != begin_of(a, guard)) out.put("&");
          if (!l->positive) out.put("!");
          out.put(std::to_string(static_cast<unsigned>(l->predicate)));
        }
        out.put("] " + std::to_string(e.target) + "\n");
      }
    }
  }
  out.put("--END--\n");
}

}  // namespace kestro
