// The Promela never claim: one labelled block per state, the initial state
// first, a line per target state with its guards joined by ||.
#include "kestro.hpp"

namespace kestro {

namespace {
constexpr std::size_t kBlock = std::size_t{1} << 16;  // bytes put at once
}  // namespace

void Internal::print_header(const char* opening) {
  put(opening);
  put_uform_comment();
  put(" */\n");
}

// A guard as a conjunction: `none` when it has no literal.
void Internal::append_guard(std::string& out, const AutomatonView& a, const AutomatonView::Guard& g, const char* none,
                            const char* conj) {
  if (g.literals == 0) {
    out += none;
    return;
  }
  for (std::size_t i = 0; i < g.literals; i++) {
    const Literal& l = a.literals[g.first_literal + i];
    if (i > 0) out += conj;
    if (!l.positive) out += '!';
    out += a.predicates[static_cast<std::size_t>(l.predicate)];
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
  // Large claims have millions of lines: they are put in blocks, not a
  // write per word.
  std::string out;
  auto flush = [&] {
    put(out);
    out.clear();
  };
  bool accept_all = false;
  for (const AutomatonView::State& s : a.states) {
    if (s.accept_all) {
      accept_all = true;
      continue;
    }
    out += s.label;
    out += ":\n";
    if (s.edges == 0) {
      out += "\tfalse;\n";
      continue;
    }
    out += "\tif\n";
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      out += "\t:: (";
      for (std::size_t i = 0; i < e.guards; i++) {
        if (i > 0) out += ") || (";
        append_guard(out, a, a.guards[e.first_guard + i], "1", " && ");
      }
      out += ") -> goto ";
      out += a.states[e.target].label;
      out += '\n';
      if (out.size() >= kBlock) flush();
    }
    out += "\tfi;\n";
  }
  if (accept_all) out += "accept_all:\n\tskip\n";
  out += "}\n";
  flush();
}

}  // namespace kestro
