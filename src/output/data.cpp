// The final automaton as data: read off the view the writers write, so that
// it is the automaton of -H state for state and edge for edge.
#include "data.hpp"

namespace kestro {

std::shared_ptr<const detail::Written> retain(const AutomatonView& a, std::string_view formula) {
  auto w = std::make_shared<detail::Written>();
  w->names.assign(a.predicates.begin(), a.predicates.end());
  w->view = a;
  // The strings stay where they are from here on: `w` is never resized.
  for (std::size_t i = 0; i < w->names.size(); i++) w->view.predicates[i] = w->names[i];
  w->formula.assign(formula);
  return w;
}

Automaton automaton_of(const AutomatonView& a) {
  Automaton data;
  data.propositions.assign(a.predicates.begin(), a.predicates.end());
  data.states.reserve(a.states.size());
  data.edges.reserve(a.edges.size());
  for (std::size_t s = 0; s < a.states.size(); s++) {
    const AutomatonView::State& state = a.states[s];
    data.states.push_back({state.label, state.accepting});
    for (std::size_t k = 0; k < state.edges; k++) {
      const AutomatonView::Edge& e = a.edges[state.first_edge + k];
      Guard guard;
      guard.reserve(e.guards);
      for (std::size_t g = 0; g < e.guards; g++) {
        const AutomatonView::Guard& cube = a.guards[e.first_guard + g];
        Cube& c = guard.emplace_back();
        c.reserve(cube.literals);
        for (std::size_t i = 0; i < cube.literals; i++) {
          const AutomatonView::Literal& l = a.literals[cube.first_literal + i];
          c.push_back({static_cast<std::size_t>(l.predicate), l.positive != 0});
        }
      }
      data.edges.push_back({s, e.target, std::move(guard)});
    }
  }
  return data;
}

}  // namespace kestro
