// kestro -r: the construction for the smallest claims.
//
// The internal header of the reduce/ units.  The formula tree of the front
// end is read once into a table of interned formulas and rewritten there; a
// tableau turns it into a generalized Buchi automaton with acceptance on
// transitions and guards as decision diagrams; simulation, pruning and a
// degeneralization that looks at the components give the Buchi automaton
// that the shared writers write.  Nothing here is used by the default stages.
#ifndef KESTRO_REDUCE_REDUCE_HPP
#define KESTRO_REDUCE_REDUCE_HPP

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "../kestro.hpp"

namespace kestro {

// ------------------------------------------------------ decision diagrams --
// Reduced ordered binary decision diagrams without complement edges.  A
// diagram is the index of its root; 0 and 1 are the constants.  Levels fix
// the variable order: the smaller level is nearer the root.  Nodes live as
// long as the translation, which keeps every index valid.
using Bdd = std::uint32_t;
inline constexpr Bdd BDD_FALSE = 0;
inline constexpr Bdd BDD_TRUE = 1;

struct Bdds {
  struct Node {
    int level;  // INT32_MAX for the constants
    Bdd lo;     // the variable false
    Bdd hi;     // the variable true
  };
  struct Entry {  // one slot of the operation cache
    std::uint32_t op;
    Bdd a, b, result;
  };
  std::vector<Node> nodes;         // nodes[0], nodes[1]: the constants
  std::vector<std::uint32_t> unique;  // open addressing: node index, 0 empty
  std::vector<Entry> cache;           // direct mapped; op 0 marks an empty slot
  std::uint32_t next_op = 16;         // fresh codes for quantifications
  std::vector<char> quantified;       // by level, for the current exists()

  Bdds();
  int level(Bdd f) const { return nodes[f].level; }
  Bdd lo(Bdd f) const { return nodes[f].lo; }
  Bdd hi(Bdd f) const { return nodes[f].hi; }
  Bdd make(int level, Bdd lo, Bdd hi);
  Bdd var(int level) { return make(level, BDD_FALSE, BDD_TRUE); }
  Bdd nvar(int level) { return make(level, BDD_TRUE, BDD_FALSE); }
  Bdd apply(std::uint32_t op, Bdd a, Bdd b);
  Bdd And(Bdd a, Bdd b);
  Bdd Or(Bdd a, Bdd b);
  Bdd Diff(Bdd a, Bdd b);  // a and not b
  Bdd Not(Bdd a) { return Diff(BDD_TRUE, a); }
  bool implies(Bdd a, Bdd b) { return Diff(a, b) == BDD_FALSE; }
  // f with the variables of `levels` quantified existentially.
  Bdd exists(Bdd f, const std::vector<int>& levels);
  Bdd exists_rec(Bdd f, std::uint32_t op);
  // An irredundant sum of products of f, each cube as (level, positive)
  // pairs in increasing level order (Minato-Morreale).
  std::vector<std::vector<std::pair<int, bool>>> cubes(Bdd f);
  Bdd isop(Bdd lower, Bdd upper, std::vector<std::vector<std::pair<int, bool>>>& out);

 private:
  std::uint32_t slot(std::uint32_t op, Bdd a, Bdd b) const;
  void grow_unique();
};

// --------------------------------------------------------------- formulas --
// Negation normal form over predicates; And and Or are n-ary with their
// operands sorted and unique, so equal formulas get equal ids.
enum class ROp : std::uint8_t { True, False, Ap, NotAp, And, Or, Next, Until, Release };

struct RFormula {
  ROp op;
  int ap;                 // the predicate of Ap and NotAp, else -1
  std::vector<int> kids;  // And, Or: operands; Next: one; Until, Release: left, right
  bool eventual;          // syntactically equal to F itself (a pure eventuality)
  bool universal;         // syntactically equal to G itself (a pure universality)
};

// ------------------------------------------------------------ automata --
// An acceptance set is a bit of a word vector, the same length on every
// edge of one automaton.
using Marks = std::vector<std::uint64_t>;

struct REdge {
  int dst;
  Bdd guard;
  Marks marks;  // the acceptance sets the edge belongs to
};

// A generalized Buchi automaton with acceptance on edges; a Buchi automaton
// is one whose states carry their acceptance on all their outgoing edges
// (one set), which is how the simulation treats both alike.
struct RAutomaton {
  int sets = 0;  // acceptance sets
  int init = 0;
  std::vector<std::vector<REdge>> out;  // per state, its edges
  std::vector<std::string> names;       // per state, for the -d listings
  std::vector<int> level;               // per state, its level in the claim label
  bool state_based = false;             // a Buchi automaton: set 0 on the edges of accepting states
  int size() const { return static_cast<int>(out.size()); }
  bool accepting(int s) const;  // state_based only
};

// ------------------------------------------------------------ the stages --
struct Reducer {
  explicit Reducer(Internal& k) : k(k) {}
  Internal& k;  // options, output, the predicate names

  // Levels: the tableau's and the simulation's variables are created as
  // needed from 0 up; predicates sit below all of them.
  static constexpr int AP_BASE = 1 << 28;
  int next_level = 0;
  Bdds bdd;

  // -------------------------------------------------------- formulas --
  std::vector<RFormula> formulas;
  std::unordered_map<std::string, int> formula_ids;  // by a key of op, predicate and operands
  std::vector<std::string> predicates;                // names by index, first appearance first
  std::unordered_map<const Symbol*, int> predicate_of;

  int intern(ROp op, int ap, std::vector<int> kids);
  int from_tree(const Node* n, bool negated);
  int predicate(const Symbol* s);
  int f_true() { return intern(ROp::True, -1, {}); }
  int f_false() { return intern(ROp::False, -1, {}); }
  int mk_and(std::vector<int> kids);
  int mk_or(std::vector<int> kids);
  int mk_next(int f);
  int mk_until(int a, int b);
  int mk_release(int a, int b);
  int mk_eventually(int f) { return mk_until(f_true(), f); }
  int mk_always(int f) { return mk_release(f_false(), f); }
  bool is_eventually(int f) const;  // true U g
  bool is_always(int f) const;      // false R g
  bool is_gf(int f) const;
  std::string text(int f) const;

  // ---------------------------------------------------------- tableau --
  std::vector<Bdd> expansion;       // by formula: its one-step unfolding, or unset
  std::vector<int> next_level_of;   // by formula: the variable "holds from the next step"
  std::vector<int> promise_of;      // by formula: its acceptance set (Until, suspended G F), or -1
  std::vector<int> promise_level;   // by acceptance set: the variable "still owed"
  struct LevelMeaning {
    bool promise;  // else an obligation for the next step
    int what;      // the formula, or the acceptance set
  };
  std::vector<LevelMeaning> meaning;  // by level; other stages' levels mean nothing here

  int new_level(LevelMeaning m = {false, -1}) {
    meaning.push_back(m);
    return next_level++;
  }

  Bdd expand(int f);
  Bdd obligation(int f);
  Bdd promise(int f);
  RAutomaton tableau(int f);

  // ------------------------------------------------------- reductions --
  void simplify_marks(RAutomaton& a);
  bool simulate(RAutomaton& a);
  void prune_useless(RAutomaton& a);
  RAutomaton degeneralize(const RAutomaton& a, bool start_accepting);
  std::vector<int> components(const RAutomaton& a, int& count);
  void renumber(RAutomaton& a, const std::vector<int>& keep);
  void merge_parallel(RAutomaton& a);
  void reduce_rounds(RAutomaton& a);

  // ---------------------------------------------------- view and listing --
  AutomatonView view(const RAutomaton& a);
  void list(const RAutomaton& a, const char* title);
  void put_cube(const std::vector<std::pair<int, bool>>& cube);
  int transitions(const RAutomaton& a);
  void report(const char* label, const RAutomaton& a);

  void run(Node* n);
};

// Mark helpers: words of one automaton's acceptance sets.
inline Marks no_marks(int sets) { return Marks(static_cast<std::size_t>((sets + 63) / 64), 0); }
inline Marks all_marks(int sets) {
  Marks m = no_marks(sets);
  for (int i = 0; i < sets; i++) m[static_cast<std::size_t>(i / 64)] |= 1ull << (i % 64);
  return m;
}
inline bool has_mark(const Marks& m, int i) { return m[static_cast<std::size_t>(i / 64)] >> (i % 64) & 1; }
inline void add_mark(Marks& m, int i) { m[static_cast<std::size_t>(i / 64)] |= 1ull << (i % 64); }
inline bool marks_included(const Marks& a, const Marks& b) {
  for (std::size_t w = 0; w < a.size(); w++)
    if (a[w] & ~b[w]) return false;
  return true;
}

}  // namespace kestro

#endif
