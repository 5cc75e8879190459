// The command's option letters as the library's Options, for the tests and
// drivers that take option sets written as on the command line.
#ifndef KESTRO_TESTS_OPTION_LETTERS_HPP
#define KESTRO_TESTS_OPTION_LETTERS_HPP

#include "kestro/kestro.hpp"

namespace kestro_test {

// Sets what letter l (as in -l) asks for; false for a letter that is no
// option.
inline bool set_option(char l, kestro::Options& o) {
  switch (l) {
    case 'd': o.describe = true; return true;
    case 's': o.statistics = true; return true;
    case 'l': o.logic_simplification = false; return true;
    case 'p': o.automaton_simplification = false; return true;
    case 'o': o.on_the_fly_simplification = false; return true;
    case 'c': o.scc_simplification = false; return true;
    case 'a': o.acceptance_trick = false; return true;
    case 'H': o.output = kestro::Output::hoa; return true;
    case 'g': o.output = kestro::Output::dot; return true;
    case 'r': o.reduce = true; return true;
    default: return false;
  }
}

}  // namespace kestro_test

#endif
