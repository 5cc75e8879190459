// Prints formulas of the test-side generators, one per line, for the tests
// and fuzzers that run the command on many formulas:
//   test_formulas trivial COUNT [SEED]   valid and unsatisfiable ones, the
//                                        hand-picked ones first
//   test_formulas random COUNT [SEED]    of 1 to 14 operators over p1 ... p4
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "semantic/trivial.hpp"

int main(int argc, char** argv) {
  using namespace kestro_sem;
  const bool trivial = argc > 1 && std::strcmp(argv[1], "trivial") == 0;
  if (argc < 3 || (!trivial && std::strcmp(argv[1], "random") != 0)) {
    std::fprintf(stderr, "usage: test_formulas trivial|random COUNT [SEED]\n");
    return 1;
  }
  const unsigned count = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  if (trivial)
    for (const TrivialFormula& t : known_trivial_formulas()) std::printf("%s\n", print_ltl(*t.formula).c_str());
  const Alphabet trivial_names = {"p", "q", "r"}, random_names = {"p1", "p2", "p3", "p4"};
  for (unsigned i = 0; i < count; i++) {
    Rng rng(seed * 1000003 + i);
    Rng loose(seed + i);
    FormulaPtr f = trivial ? trivial_formula(rng, trivial_names, rng.between(1, 6)).formula
                           : random_plain_formula(rng, random_names, 1 + i % 14);
    std::printf("%s\n", print_ltl_loose(*f, loose).c_str());
  }
}
