// The Promela never claim: one labelled block per state, the initial state
// first, a line per target state with its guards joined by ||.
#include "kestro.hpp"

namespace kestro {

void Internal::print_header(const char* opening) {
  put(opening);
  put_uform_comment();
  put(" */\n");
}

// A guard as a conjunction: `none` when it has no literal.
void Internal::put_guard(const AutomatonView& a, const AutomatonView::Guard& g, const char* none,
                         const char* conj) {
  if (g.literals == 0) {
    put(none);
    return;
  }
  for (std::size_t i = 0; i < g.literals; i++) {
    const Literal& l = a.literals[g.first_literal + i];
    if (i > 0) put(conj);
    if (!l.positive) put("!");
    put(a.predicates[static_cast<std::size_t>(l.predicate)]);
  }
}

void Internal::write_claim(const AutomatonView& a) {
  if (a.form == AutomatonView::Form::no_state) {
    print_header("never {    /* ");
    put("T0_init:\n\tfalse;\n}\n");
    return;
  }
  if (a.form == AutomatonView::Form::accept_everything) {
    print_header("never {    /* ");
    put("accept_init:\n\tif\n\t:: (1) -> goto accept_init\n\tfi;\n}\n");
    return;
  }
  print_header("never { /* ");
  bool accept_all = false;
  for (const AutomatonView::State& s : a.states) {
    if (s.accept_all) {
      accept_all = true;
      continue;
    }
    put(s.label);
    put(":\n");
    if (s.edges == 0) {
      put("\tfalse;\n");
      continue;
    }
    put("\tif\n");
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      put("\t:: (");
      for (std::size_t i = 0; i < e.guards; i++) {
        if (i > 0) put(") || (");
        put_guard(a, a.guards[e.first_guard + i], "1", " && ");
      }
      put(") -> goto ");
      put(a.states[e.target].label);
      put("\n");
    }
    put("\tfi;\n");
  }
  if (accept_all) put("accept_all:\n\tskip\n");
  put("}\n");
}

}  // namespace kestro
