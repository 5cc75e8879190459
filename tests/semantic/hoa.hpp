// Automata in the Hanoi Omega-Automata format (HOA v1) as kestro writes them:
// a strict reader that also checks the header against the automaton it
// describes, and the automaton in the never claim structure, so that the
// claim's acceptance of lasso words applies to it as well.
#ifndef KESTRO_TESTS_SEMANTIC_HOA_HPP
#define KESTRO_TESTS_SEMANTIC_HOA_HPP

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "never_claim.hpp"

namespace kestro_sem {

struct HoaLiteral {
  size_t ap;  // index into Hoa::aps
  bool positive;
};

struct HoaEdge {
  std::vector<HoaLiteral> label;  // a conjunction; empty is [t]
  size_t target;
};

struct HoaState {
  std::string name;  // the quoted text after the number
  bool accepting;    // marked {0}
  std::vector<HoaEdge> edges;
};

struct Hoa {
  std::string name;               // the name: header, unescaped
  size_t start;                   // the one Start: state
  std::vector<std::string> aps;   // AP: names, unescaped
  bool complete_stated;           // "complete" in properties:
  bool deterministic_stated;      // "deterministic" in properties:
  std::vector<HoaState> states;   // states[i] is State: i
};

struct HoaFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws HoaFormatError on anything that kestro does not write, on a header
// that does not fit the body, and on properties: that state "complete" or
// "deterministic" other than exactly when they hold.
Hoa read_hoa(std::string_view text);

// Computed from the edges by trying every valuation of the predicates that
// a state's labels mention.  Complete: every valuation enables an edge of
// every state.  Deterministic: no valuation enables two edges of one state.
bool is_complete(const Hoa& a);
bool is_deterministic(const Hoa& a);

// The same automaton as a never claim structure: states in order, one
// transition per edge, predicates by name.
NeverClaim as_never_claim(const Hoa& a);

// The first difference between the automaton and the claim (start, states,
// names, accepting marks, edges with their guards in order, the accept_all
// "skip" as a [t] loop); empty when they describe the same automaton.
std::string difference(const Hoa& a, const NeverClaim& claim);

}  // namespace kestro_sem

#endif
