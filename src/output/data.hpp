// The final automaton kept past its translation, for the library's data
// call: the view with its own copy of the names, and the public data read
// off it.
#ifndef KESTRO_OUTPUT_DATA_HPP
#define KESTRO_OUTPUT_DATA_HPP

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestro/kestro.hpp"
#include "view.hpp"

namespace kestro {

namespace detail {

// The view's predicates are names in the translation's symbol table, which
// ends with the translation: the copy points into `names` instead.
struct Written {
  std::vector<std::string> names;  // the predicates, owned
  AutomatonView view;              // its predicates view `names`
  std::string formula;             // the text the formats' headers repeat
};

}  // namespace detail

std::shared_ptr<const detail::Written> retain(const AutomatonView& a, std::string_view formula);

// The automaton of the view as the public data: one state per view state,
// one edge per view edge, one cube per guard alternative.
Automaton automaton_of(const AutomatonView& a);

}  // namespace kestro

#endif
