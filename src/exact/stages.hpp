// What each stage of the default construction keeps while it runs: one
// record per stage, held by the translation object, whose functions build
// the stage.  The transition records' pools come first, as all three stages
// draw on them.
#ifndef KESTRO_EXACT_STAGES_HPP
#define KESTRO_EXACT_STAGES_HPP

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "../ltl/formula.hpp"
#include "../support/digest_index.hpp"
#include "../support/groups.hpp"
#include "products.hpp"
#include "records.hpp"

namespace kestro {

// The released transition records of each kind, kept with their sets for
// reuse, and the counts of the -s table.
struct TransitionPools {
  int apool = 0, gpool = 0, bpool = 0;        // records made per kind
  int aallocs = 0, gallocs = 0, ballocs = 0;  // records handed out per kind
  int afrees = 0, gfrees = 0, bfrees = 0;     // records released per kind
  ATrans* atrans_list = nullptr;              // released records, newest first
  GTrans* gtrans_list = nullptr;
  BTrans* btrans_list = nullptr;
};

// The very weak alternating automaton: a state per subformula, numbered in
// the order the construction completes them.
struct Alternating {
  int node_id = 1;                 // next state id
  int sym_id = 0;                  // predicates in sym_table
  int astate_count = 0;            // states for -s
  int atrans_count = 0;            // transitions for -s
  Node** label = nullptr;          // formula of each state, by id
  ATrans** transition = nullptr;   // transitions of each state; entry 0: initial
  Set final_set = nullptr;         // the until states
  char** sym_table = nullptr;      // predicate names by id
  int node_count = 0;              // entries of label and transition, less one
  DigestIndex<int> label_index;    // state ids by the digests of their formulas
};

struct Exact;
// The key of a generalized transition's group: its acceptance set, coded.
struct AccKey {
  Exact* k;  // whose acceptance coding applies
  std::uint64_t operator()(const GTrans* t) const;
};
using AccGroups = TransGroups<GTrans, AccKey>;

// The generalized Buchi automaton: a state per set of alternating states,
// with acceptance sets on the transitions.
struct Generalized {
  explicit Generalized(AccKey key) : acc_groups(key) {}

  GState* gstack = nullptr;    // states to expand (sentinel)
  GState* gstates = nullptr;   // expanded states, newest first (doubly linked sentinel)
  GState* gremoved = nullptr;  // removed states until retargeting (sentinel)
  GState** init = nullptr;     // the initial states
  int init_size = 0;           // entries of init
  int gstate_id = 1;           // next state id; the Buchi stage takes fresh ids from it too
  int gstate_count = 0;        // states for -s
  int gtrans_count = 0;        // transitions for -s
  int* final = nullptr;        // the until states as a list, length first
  Set fin = nullptr;           // acceptance set of the product at hand
  Set bad_scc = nullptr;       // components that cannot accept
  int scc_id = 1;              // next component number
  SccCell<GState>* gscc_stack = nullptr;  // the component search stack
  // While the automaton is built, the states of each node set, and the
  // filed states of each transition signature newest first.  A search of
  // the lists in their order gives the same state: during the construction
  // a node set belongs to one state at a time (initial states aside, for
  // which the lists are searched), and gstates only grows at its front.
  ListsByKey<GState*> by_node_set;
  ListsByKey<GState*> by_gsignature;
  // The cells of the states on the search stack, for the same answer as a
  // walk of the stack without its cost.
  PointerMap<SccCell<GState>*> gstacked;
  // The acceptance coding of the products and the pruning of their
  // enumeration, each with the tables it keeps from state to state.
  ProductAcceptance acceptance;
  ProductPruning pruning;
  // The sorted transitions of the filed states, for the fold test.
  std::unordered_map<const GState*, std::vector<const GTrans*>> gfold_forms;
  // The groups of the state at hand, kept from state to state so that their
  // storage is made once per translation.
  AccGroups acc_groups;
  TargetGroups<GTrans> gtarget_groups{TargetKey{}};  // the state's transitions by target
};

// The Buchi automaton: a state per generalized state and level of the
// acceptance sets met so far.
struct Buchi {
  BState* bstack = nullptr;    // states to expand (sentinel)
  BState* bstates = nullptr;   // expanded states, newest first (doubly linked sentinel)
  BState* bremoved = nullptr;  // removed states until retargeting (sentinel)
  int accept = 0;              // the accepting level: the number of until states
  int bstate_count = 0;        // states for -s
  int btrans_count = 0;        // transitions for -s
  SccCell<BState>* bscc_stack = nullptr;  // the component search stack
  // While the automaton is built, the states of each (generalized state,
  // level) pair, and the filed states of each transition signature newest
  // first.  A search of the lists in their order gives the same state: a
  // pair belongs to one state at a time, and bstates only grows at its front.
  ListsByKey<BState*> by_pair;
  ListsByKey<BState*> by_bsignature;
  PointerMap<SccCell<BState>*> bstacked;  // as gstacked
  std::unordered_map<const BState*, std::vector<const BTrans*>> bfold_forms;  // as gfold_forms
  TargetGroups<BTrans> btarget_groups{TargetKey{}};  // as gtarget_groups
};

}  // namespace kestro

#endif
