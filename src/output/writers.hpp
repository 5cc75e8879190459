// The writers of the final automaton: the never claim, HOA and Graphviz.
// Each is a free function over the view; `formula` is the text as given,
// which each format repeats in its header.
#ifndef KESTRO_OUTPUT_WRITERS_HPP
#define KESTRO_OUTPUT_WRITERS_HPP

#include <string_view>

#include "../support/sink.hpp"
#include "kestro/kestro.hpp"
#include "view.hpp"

namespace kestro {

void write_claim(const AutomatonView& a, std::string_view formula, Sink& out);
void write_hoa(const AutomatonView& a, std::string_view formula, Sink& out);
void write_dot(const AutomatonView& a, std::string_view formula, Sink& out);

// The writer that `format` names.
inline void write_automaton(const AutomatonView& a, Output format, std::string_view formula, Sink& out) {
  switch (format) {
    case Output::hoa: write_hoa(a, formula, out); break;
    case Output::dot: write_dot(a, formula, out); break;
    default: write_claim(a, formula, out); break;
  }
}

}  // namespace kestro

#endif
