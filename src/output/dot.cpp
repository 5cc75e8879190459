// The automaton as a Graphviz graph, laid out left to right: a node per
// state named by its claim label, accepting states as double circles, an
// arrow from an invisible point into the initial state, and an edge per
// target labelled with the guards the claim joins by ||.
#include "kestro.hpp"

namespace kestro {

namespace {

// A string of the dot language: `"` and `\` escaped, so that the text shows
// as it is.
std::string dot_string(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

void Internal::write_dot(const AutomatonView& a) {
  put("digraph kestro {\n  rankdir=LR;\n  label=");
  put(dot_string(uform));
  put(";\n  labelloc=t;\n  node [shape=circle];\n  start [shape=point, style=invis];\n");
  for (const AutomatonView::State& s : a.states) {
    put("  ");
    put(dot_string(s.label));
    put(s.accepting ? " [shape=doublecircle];\n" : ";\n");
  }
  put("  start -> ");
  put(dot_string(a.states.front().label));
  put(";\n");
  for (const AutomatonView::State& s : a.states) {
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      put("  ");
      put(dot_string(s.label));
      put(" -> ");
      put(dot_string(a.states[e.target].label));
      std::string label;
      for (std::size_t i = 0; i < e.guards; i++) {
        if (i > 0) label += " || ";
        append_guard(label, a, a.guards[e.first_guard + i], "true", " && ");
      }
      put(" [label=\"");
      put(label);
      put("\"];\n");
    }
  }
  put("}\n");
}

}  // namespace kestro
