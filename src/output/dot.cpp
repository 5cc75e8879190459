// The automaton as a Graphviz graph, laid out left to right: a node per
// state named by its claim label, accepting states as double circles, an
// arrow from an invisible point into the initial state, and an edge per
// target labelled with the guards the claim joins by ||.
#include "text.hpp"
#include "writers.hpp"

namespace kestro {

void write_dot(const AutomatonView& a, std::string_view formula, Sink& out) {
  out.put("digraph kestro {\n  rankdir=LR;\n  label=");
  out.put(quoted(formula));
  out.put(";\n  labelloc=t;\n  node [shape=circle];\n  start [shape=point, style=invis];\n");
  for (const AutomatonView::State& s : a.states) {
    out.put("  ");
    out.put(quoted(s.label));
    out.put(s.accepting ? " [shape=doublecircle];\n" : ";\n");
  }
  out.put("  start -> ");
  out.put(quoted(a.states.front().label));
  out.put(";\n");
  const GuardText guard_text(a, " && ");
  for (const AutomatonView::State& s : a.states) {
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      out.put("  ");
      out.put(quoted(s.label));
      out.put(" -> ");
      out.put(quoted(a.states[e.target].label));
      TextBuffer label;
      for (std::size_t i = 0; i < e.guards; i++) {
        if (i > 0) label.add(" || ");
        guard_text.append(label, a.guards[e.first_guard + i], "true");
      }
      out.put(" [label=\"");
      out.put(label.text());
      out.put("\"];\n");
    }
  }
  out.put("}\n");
}

}  // namespace kestro
