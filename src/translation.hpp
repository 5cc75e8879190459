// The translation object, `Internal`: one translation of one formula, the
// front end and the default construction as its layers, -r and the writers
// beside them.  A fresh object per formula gives every translation the same
// state to start from.
#ifndef KESTRO_TRANSLATION_HPP
#define KESTRO_TRANSLATION_HPP

#include <memory>
#include <string_view>

#include "exact/construction.hpp"
#include "output/view.hpp"

namespace kestro {

struct Internal final : Exact {
  Internal() = default;

  bool keep_automaton = false;                 // the data call: keep the final automaton, write nothing
  std::shared_ptr<const detail::Written> kept;  // the automaton kept

  void run();                                    // the formula loaded: parse, translate, -s totals
  void trans(Node* n) override;                  // the parser's finished tree
  void reduce(Node* n);                          // the -r construction
  void write_automaton(const AutomatonView& a);  // in the format of the options, or kept
  [[noreturn]] void usage();
};

// The command: options, -F, the extra-file mode; returns the exit status.
int main(int argc, char** argv);

}  // namespace kestro

#endif
