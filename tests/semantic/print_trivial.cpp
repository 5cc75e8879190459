// Prints valid and unsatisfiable formulas of the test-side generator, one
// per line, to seed the fuzzers: trivial_formulas COUNT [SEED].
#include <cstdio>
#include <cstdlib>
#include <string>

#include "semantic/trivial.hpp"

int main(int argc, char** argv) {
  using namespace kestro_sem;
  const unsigned count = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 200;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const Alphabet names = {"p", "q", "r"};
  for (const TrivialFormula& t : known_trivial_formulas()) std::printf("%s\n", print_ltl(*t.formula).c_str());
  for (unsigned i = 0; i < count; i++) {
    Rng rng(seed * 1000003 + i);
    Rng loose(seed + i);
    std::string text = print_ltl_loose(*trivial_formula(rng, names, rng.between(1, 6)).formula, loose);
    std::printf("%s\n", text.c_str());
  }
}
