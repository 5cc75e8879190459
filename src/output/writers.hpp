// The writers of the final automaton: the never claim, HOA and Graphviz.
// Each is a free function over the view; `formula` is the text as given,
// which each format repeats in its header.
#ifndef KESTRO_OUTPUT_WRITERS_HPP
#define KESTRO_OUTPUT_WRITERS_HPP

#include <string_view>

#include "../support/sink.hpp"
#include "view.hpp"

namespace kestro {

void write_claim(const AutomatonView& a, std::string_view formula, Sink& out);
void write_hoa(const AutomatonView& a, std::string_view formula, Sink& out);
void write_dot(const AutomatonView& a, std::string_view formula, Sink& out);

}  // namespace kestro

#endif
