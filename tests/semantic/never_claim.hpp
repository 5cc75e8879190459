// Never claims as kestro writes them: a strict reader (it doubles as a check
// of the output format) and acceptance of lasso words by the Büchi automaton
// the claim describes.
#ifndef KESTRO_TESTS_SEMANTIC_NEVER_CLAIM_HPP
#define KESTRO_TESTS_SEMANTIC_NEVER_CLAIM_HPP

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lasso.hpp"

namespace kestro_sem {

struct Literal {
  std::string name;
  bool positive;
};

using Guard = std::vector<Literal>;  // a conjunction; empty is "1"

struct ClaimTransition {
  std::vector<Guard> guards;  // alternatives joined by ") || ("
  std::string target;
  size_t target_index;        // into NeverClaim::states
};

struct ClaimState {
  std::string label;
  bool accepting;                        // label starts with "accept_"
  bool skip;                             // accept_all: loops on every letter
  std::vector<ClaimTransition> transitions;  // empty for "false;"
};

struct NeverClaim {
  std::string comment;       // the formula text in the header comment
  bool wide_header;          // "never {    /* " (the two special forms)
  std::vector<ClaimState> states;  // states[0] is initial
};

struct ClaimFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws ClaimFormatError on anything that kestro does not write.
NeverClaim read_never_claim(std::string_view text);

// The claim as an automaton over letters of `names`; a guard literal on a
// predicate outside `names` reads that predicate as false.
class ClaimAutomaton {
 public:
  ClaimAutomaton(const NeverClaim& claim, const Alphabet& names);

  // Whether some run on w visits an accepting state infinitely often.
  bool accepts(const Lasso& w) const;

 private:
  struct Edge {
    Letter pos, neg;  // letter must contain pos and avoid neg
    size_t target;
  };
  std::vector<std::vector<Edge>> out_;
  std::vector<bool> accepting_;
};

}  // namespace kestro_sem

#endif
