// Formulas that hold of every word or of none without saying so in their
// text: a formula set against a rewriting of itself by laws of LTL that a
// translator's own rewriting does not undo (expansion laws, dualities,
// X distributed, G F and F G of X).  Their automata, or their negations',
// have no state, no reachable state or no accepting cycle, which random
// formulas seldom give.
#ifndef KESTRO_TESTS_SEMANTIC_TRIVIAL_HPP
#define KESTRO_TESTS_SEMANTIC_TRIVIAL_HPP

#include <vector>

#include "lasso.hpp"
#include "ltl.hpp"
#include "random.hpp"

namespace kestro_sem {

// A formula equivalent to f: a few laws applied at random places.
FormulaPtr equivalent(Rng& rng, const FormulaPtr& f);

struct TrivialFormula {
  FormulaPtr formula;
  bool valid;  // holds of every word; else of none
};

// A random formula of `ops` operators over `names` joined with an
// equivalent of itself so that the whole is valid (g -> h, g <-> h,
// g || !h) or unsatisfiable (g && !h, !(g <-> h)).
TrivialFormula trivial_formula(Rng& rng, const Alphabet& names, unsigned ops);

// Valid and unsatisfiable formulas found by hand, the first one of a kind
// that made a translator crash: each with its negation.
std::vector<TrivialFormula> known_trivial_formulas();

}  // namespace kestro_sem

#endif
