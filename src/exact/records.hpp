// The records of the default construction's three automata: states and
// transitions in circular lists with a sentinel head, the cells of the
// component search, and the counters of its work.
#ifndef KESTRO_EXACT_RECORDS_HPP
#define KESTRO_EXACT_RECORDS_HPP

#include <algorithm>
#include <cstdint>
#include <vector>

#include "../support/common.hpp"
#include "../support/hash.hpp"
#include "../support/idx.hpp"

namespace kestro {

// --------------------------------------------------------------- records --
// One alternating transition: a conjunction of literals and the states that
// must all hold from the next step on.
struct ATrans {
  Set to_set;     // the states that must hold from the next step on
  Set true_set;   // the predicates that must hold
  Set false_set;  // the predicates that must not
  ATrans* next;   // the next transition of the state's list
  static constexpr int size64 = 32;  // its size with 64-bit pointers, as the pools count it
};

struct GTrans;
struct Enumeration;
// The fields of a union hold one role each, one after the other: the
// construction counts a state's incoming transitions, and the component
// pass later numbers its component in the same word; a removed state leaves
// its list and names its replacement in place of its predecessor.
struct GState {
  int id;  // the number of its labels
  union {
    int in_count;  // while built: the transitions into the state
    int scc;       // component pass: 0 until reached, then its component's number
  };
  Set node_set;   // the alternating states it stands for
  GTrans* trans;  // sentinel of a circular list; null once removed
  GState* next;  // the next state of its list
  union {
    GState* prev;         // in gstates: the previous state
    GState* replacement;  // once removed: the state that stands for it, or null
  };
  static constexpr int size64 = 40;  // its size with 64-bit pointers, as the pools count it
};

struct GTrans {
  Set true_set;    // the predicates that must hold
  Set false_set;   // the predicates that must not
  GState* target;  // the state it leads to
  Set acc_set;     // the until states it fulfils
  GTrans* next;    // the next transition of the state's list
  static constexpr int size64 = 40;  // its size with 64-bit pointers, as the pools count it
};

struct BTrans;
// As GState.
struct BState {
  GState* gstate;  // the generalized state it copies
  int id;          // the number of its label
  union {
    int in_count;  // while built: the transitions into the state
    int scc;       // component pass: 0 until reached, then 1; after it -1 for a component of its own without a self-loop
  };
  int level;      // the acceptance sets met so far, in the order of `final`
  BTrans* trans;  // sentinel of a circular list; null once removed
  BState* next;  // the next state of its list
  union {
    BState* prev;         // in bstates: the previous state
    BState* replacement;  // once removed: the state that stands for it, or null
  };
  static constexpr int size64 = 48;  // its size with 64-bit pointers, as the pools count it
};

struct BTrans {
  BState* target;  // the state it leads to
  Set true_set;    // the predicates that must hold
  Set false_set;   // the predicates that must not
  BTrans* next;    // the next transition of the state's list
  static constexpr int size64 = 32;  // its size with 64-bit pointers, as the pools count it
};

// A hash of a state's transitions taken as a set, from `seed`: equal for
// lists with the same members in any order and repetition. `part` hashes
// one transition; `parts` is room to sort the hashes in, reused from call
// to call.
template <typename State, typename Part>
std::uint64_t transition_set_hash(const State* s, std::uint64_t seed, Part part, std::vector<std::uint64_t>& parts) {
  parts.clear();
  for (auto t = s->trans->next; t != s->trans; t = t->next) parts.push_back(part(t));
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  for (std::uint64_t p : parts) seed = hash_mix(seed, p);
  return seed;
}

// A cell of a component search stack.
template <typename State>
struct SccCell {
  State* state;
  int theta;  // discovery number
  SccCell* next;
  static constexpr int size64 = 24;  // its size with 64-bit pointers, as the pools count it
};

template <typename State>
void push(State* list, State* s) {
  s->next = list->next;
  list->next = s;
}

template <typename State>
bool no_transitions(const State* s) {
  return s->trans->next == s->trans;
}

// What a run of the construction did, counted with KESTRO_COUNTERS and
// printed on standard error at the end of the run; costs nothing otherwise.
struct Counters {
  long products = 0;          // leaves of the product enumeration visited
  long null_products = 0;     // of them inconsistent (no transition)
  long superfluous = 0;       // dropped: an existing transition makes them so
  long filed = 0;             // added as transitions
  long removed_later = 0;     // existing transitions a new product made superfluous
  long duplicates = 0;        // of them equal to the new product
  long skipped = 0;           // leaves in subtrees that the pruning proved need no visit
  long gstates_created = 0;   // generalized states
  long gstates_expanded = 0;
  long gstates_folded = 0;
  long gstates_freed = 0;     // freed unexpanded: nothing led to them any more
  long bstates_created = 0;   // Buchi states
  long bstates_expanded = 0;
  long bstates_folded = 0;
  long bstates_freed = 0;
};

#ifdef KESTRO_COUNTERS
#define KESTRO_COUNT(name) (counters.name++)
#define KESTRO_COUNT_ADD(name, amount) (counters.name += (amount))
#else
#define KESTRO_COUNT(name) ((void)0)
#define KESTRO_COUNT_ADD(name, amount) ((void)0)
#endif

}  // namespace kestro

#endif
