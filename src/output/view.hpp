// The final automaton as the writers see it, whichever construction made it.
#ifndef KESTRO_OUTPUT_VIEW_HPP
#define KESTRO_OUTPUT_VIEW_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The final automaton as the writers see it: its states in the order the
// never claim writes them, the initial state first, each with its claim
// label; per target state one edge, whose guard alternatives the claim joins
// with ||; each guard a conjunction of literals in increasing predicate
// order.  Edges, guards and literals are flat arrays that the records index.
struct AutomatonView {
  // The claim has two fixed forms: no state at all, and the one accepting
  // state that loops on every input.
  enum class Form { states, no_state, accept_everything };
  struct State {
    std::string label;
    bool accepting;
    bool accept_all;        // the all-accepting state, written as "skip"
    std::size_t first_edge;
    std::size_t edges;
  };
  struct Edge {
    std::size_t target;
    std::size_t first_guard;
    std::size_t guards;
  };
  struct Guard {
    std::size_t first_literal;
    std::size_t literals;
  };
  struct Literal {
    std::uint32_t predicate : 31;  // index into `predicates`
    std::uint32_t positive : 1;
  };
  Form form = Form::states;
  std::vector<std::string_view> predicates;  // the symbol table's order
  std::vector<State> states;
  std::vector<Edge> edges;
  std::vector<Guard> guards;
  std::vector<Literal> literals;
};

}  // namespace kestro

#endif
