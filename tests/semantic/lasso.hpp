// Ultimately periodic words u·v^ω and the truth of LTL formulas on them.
#ifndef KESTRO_TESTS_SEMANTIC_LASSO_HPP
#define KESTRO_TESTS_SEMANTIC_LASSO_HPP

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ltl.hpp"
#include "random.hpp"

namespace kestro_sem {

// The predicate names a letter speaks about; bit i of a letter is names[i].
using Alphabet = std::vector<std::string>;
using Letter = std::uint32_t;

struct Lasso {
  std::vector<Letter> prefix;  // u, may be empty
  std::vector<Letter> loop;    // v, never empty

  size_t size() const { return prefix.size() + loop.size(); }
  Letter at(size_t pos) const { return pos < prefix.size() ? prefix[pos] : loop[pos - prefix.size()]; }
  // The position after pos; the last one goes back to the start of v.
  size_t succ(size_t pos) const { return pos + 1 < size() ? pos + 1 : prefix.size(); }
};

// Text form "{p}{}({p,q}{q})": the letters of u, then those of v in parentheses.
std::string to_string(const Lasso& w, const Alphabet& names);
// Inverse of to_string; throws std::invalid_argument.
Lasso parse_lasso(std::string_view text, const Alphabet& names);

Lasso random_lasso(Rng& rng, size_t alphabet_size, size_t max_prefix, size_t max_loop);

// Truth of f at every position of w (position 0 is the start of the word).
// Predicates outside `names` are false everywhere.
std::vector<bool> evaluate(const Formula& f, const Alphabet& names, const Lasso& w);

// Truth of f on the whole word.
bool holds(const Formula& f, const Alphabet& names, const Lasso& w);

}  // namespace kestro_sem

#endif
