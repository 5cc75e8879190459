// The Promela never claim: one labelled block per state, the initial state
// first, a line per target state with its guards joined by ||.
#include "text.hpp"
#include "writers.hpp"

namespace kestro {

namespace {

// The header line: `opening`, then the formula as a comment that no "*/"
// in it can close early (the text would leak into the model).
void put_header(Sink& out, const char* opening, std::string_view formula) {
  std::string line = opening;
  for (std::size_t i = 0; i < formula.size(); i++) {
    line += formula[i];
    if (formula[i] == '*' && i + 1 < formula.size() && formula[i + 1] == '/') line += ' ';
  }
  line += " */\n";
  out.put(line);
}

}  // namespace

void write_claim(const AutomatonView& a, std::string_view formula, Sink& out) {
  if (a.form == AutomatonView::Form::no_state) {
    put_header(out, "never {    /* ", formula);
    out.put("T0_init:\n\tfalse;\n}\n");
    return;
  }
  if (a.form == AutomatonView::Form::accept_everything) {
    put_header(out, "never {    /* ", formula);
    out.put("accept_init:\n\tif\n\t:: (1) -> goto accept_init\n\tfi;\n}\n");
    return;
  }
  put_header(out, "never { /* ", formula);
  TextBuffer text;
  const GuardText guard_text(a, " && ");
  auto flush = [&] {
    out.put(text.text());
    text.clear();
  };
  bool accept_all = false;
  for (const AutomatonView::State& s : a.states) {
    if (s.accept_all) {
      accept_all = true;
      continue;
    }
    text.add(s.label);
    text.add(":\n");
    if (s.edges == 0) {
      text.add("\tfalse;\n");
      continue;
    }
    text.add("\tif\n");
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      text.add("\t:: (");
      for (std::size_t i = 0; i < e.guards; i++) {
        if (i > 0) text.add(") || (");
        guard_text.append(text, a.guards[e.first_guard + i], "1");
      }
      text.add(") -> goto ");
      text.add(a.states[e.target].label);
      text.add('\n');
      if (text.size() >= TextBuffer::kBlock) flush();
    }
    text.add("\tfi;\n");
  }
  if (accept_all) text.add("accept_all:\n\tskip\n");
  text.add("}\n");
  flush();
}

}  // namespace kestro
