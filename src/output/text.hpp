// The pieces of text that the writers share.
#ifndef KESTRO_OUTPUT_TEXT_HPP
#define KESTRO_OUTPUT_TEXT_HPP

#include <string>
#include <string_view>

#include "view.hpp"

namespace kestro {

// A guard as a conjunction joined by `conj`: `none` when it has no literal.
inline void append_guard(std::string& out, const AutomatonView& a, const AutomatonView::Guard& g, const char* none,
                         const char* conj) {
  if (g.literals == 0) {
    out += none;
    return;
  }
  for (std::size_t i = 0; i < g.literals; i++) {
    const AutomatonView::Literal& l = a.literals[g.first_literal + i];
    if (i > 0) out += conj;
    if (!l.positive) out += '!';
    out += a.predicates[l.predicate];
  }
}

// A double-quoted string of HOA and of the dot language: `"` and `\`
// escaped, so that the text shows as it is.
inline std::string quoted(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace kestro

#endif
