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

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../ltl/formula.hpp"
#include "../support/idx.hpp"
#include "bdd.hpp"
#include "../output/view.hpp"
#include "../support/hash.hpp"
#include "../support/open_table.hpp"
#include "../support/sink.hpp"
#include "kestro/kestro.hpp"

namespace kestro {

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
  bool safe;              // holds no until: it owes no acceptance set
};

// ------------------------------------------------------------ automata --
// An edge reads a letter and may owe acceptance sets: its guard is a
// diagram over the predicates and one variable per set, true where the set
// is owed (the edge is not in it).  Guards are closed upwards in the sets:
// owing more is always allowed, and never helps.  So r's edges cover q's,
// acceptance included, exactly when q's guards imply r's, and n members
// that each may owe their set do not make 2^n edges.
struct REdge {
  int dst;
  Bdd guard;
};

// A generalized Buchi automaton with acceptance on edges; a Buchi automaton
// is one with one set, owed on every edge of its non-accepting states and
// on none of its accepting ones, which is how the simulation treats both
// alike.
struct RAutomaton {
  int sets = 0;  // acceptance sets
  int init = 0;
  std::vector<std::vector<REdge>> out;  // per state, its edges, one per target
  std::vector<std::string> names;       // per state, for the -d listings
  std::vector<int> level;               // per state, its level in the claim label
  bool state_based = false;             // a Buchi automaton
  int size() const { return static_cast<int>(out.size()); }
  std::int64_t edges() const {
    std::int64_t n = 0;
    for (const auto& edges : out) n += static_cast<std::int64_t>(edges.size());
    return n;
  }
};

// Whether two automata's edges are the same, target for target and guard for guard.
bool same_edges(const std::vector<std::vector<REdge>>& x, const std::vector<std::vector<REdge>>& y);

// ------------------------------------------------------------ the stages --
struct Reducer {
  Reducer(const Options& options, Report& report) : options(options), report(report) {}
  const Options& options;  // the translation's
  Report& report;          // where the -d listings and -s figures go

  // Levels: the tableau's obligations are created as needed from 0 up; the
  // predicates and the acceptance sets follow, interleaved.  Predicate p
  // sits at an even level fixed by p; a set, at an odd level just below the
  // predicate read last when the set was made.  A guard that ORs edges
  // owing different sets, such as "owe 1 and a1, or owe 2 and a2, ...",
  // then has a node or two per set; with every set above every predicate it
  // had one node per subset of the sets (until chains, [] <> p1 && ... &&
  // [] <> pn).
  static constexpr int SET_BASE = 1 << 27;  // the first level of predicates and sets
  static constexpr int kGapBits = 10;       // sets one gap holds: 2^kGapBits
  static int letter_level(int p) { return SET_BASE + (((p + 1) << kGapBits) << 1); }
  static bool is_letter(int level) { return level >= SET_BASE && (level & 1) == 0; }
  static int letter_at(int level) { return (((level - SET_BASE) >> 1) >> kGapBits) - 1; }
  int set_level(int set);
  Bdd letter(int p);
  Bdd not_letter(int p);
  Bdd owes(int set) { return bdd.var(set_level(set)); }
  Bdd no_sets(Bdd g) { return bdd.exists_range(g, SET_BASE, sets_end, true); }
  Bdd closed(Bdd g) { return bdd.up_close(g, SET_BASE, sets_end, true); }
  std::vector<int> level_of_set;  // by set: its level
  std::vector<int> gap_used;      // by predicate + 1: the sets placed below it
  int last_letter = -1;           // the predicate read last, whose gap the next set takes
  int sets_end = SET_BASE;        // past the deepest set level
  bool accepting(const RAutomaton& a, int s);  // of a Buchi automaton
  int next_level = 0;
  Bdds bdd;

  // -------------------------------------------------------- formulas --
  std::vector<RFormula> formulas;
  std::unordered_map<std::string, int> formula_ids;  // by a key of op, predicate and operands
  std::vector<std::string> predicates;                // names by index, first appearance first
  std::unordered_map<const Symbol*, int> predicate_of;

  int intern(ROp op, int ap, std::vector<int> kids);
  int from_tree(const Node* n, bool negated);
  int read(const Node* n);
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
  int without_next(int f, ROp junction);
  std::string text(int f) const;
  FlatMap<std::uint8_t> implied;  // answers of implies(), by f and g in one key
  bool implies(int f, int g);
  bool implies_next_chains(int f, int g);
  void absorb(std::vector<int>& kids, bool conjunction);
  template <typename Pick>
  std::pair<std::vector<int>, std::vector<int>> split(const std::vector<int>& kids, Pick pick) const;

  // ---------------------------------------------------------- tableau --
  // A formula's one-step unfolding as a disjunction of diagrams.  One
  // diagram for a disjunction of n members such as [] p1 || ... || [] pn
  // needs 2^n nodes (one per set of members still open below the owed
  // variables); as n alternatives it needs n small ones.
  using Alternatives = std::vector<Bdd>;
  std::vector<Alternatives> expansion;  // by formula, once `expanded`
  std::vector<char> expanded;
  std::vector<int> next_level_of;   // by formula: the variable "holds from the next step"
  std::vector<int> promise_of;      // by formula: its acceptance set (Until, suspended G F), or -1
  int promises = 0;                 // acceptance sets handed out
  std::vector<int> owed_at;         // by level: the formula that variable owes next
  std::vector<int> resting_of;      // by formula: what [] <> c owes after meeting c, or -1
  int lookahead(int f, std::vector<int>& known) const;
  void rest_after(int f);
  int new_level(int f) {
    owed_at.push_back(f);
    return next_level++;
  }

  const Alternatives& expand(int f);
  Alternatives alt_or(const Alternatives& a, const Alternatives& b);
  Alternatives alt_and(const Alternatives& a, const Alternatives& b);
  void bound(Alternatives& a, std::size_t limit);
  Bdd obligation(int f);
  Bdd promise(int f);
  // At most `limit` states, and then at most kNodesPerState new diagram
  // nodes per state allowed, and at most `edge_limit` edges; past any, an
  // empty automaton and tableau_cut.
  RAutomaton tableau(int f, std::size_t limit = SIZE_MAX, std::size_t edge_limit = SIZE_MAX);
  RAutomaton tableau_states(int f, std::size_t limit, std::size_t edge_limit = SIZE_MAX);
  using Choices = std::vector<std::pair<std::vector<int>, Bdd>>;  // formulas owed next, guard
  Choices choices_of(const Alternatives& alternatives, std::size_t limit);
  Choices combine(const Choices& a, const Choices& b, const std::vector<int>& members, std::size_t limit);
  static constexpr std::size_t kSubsetsLooked = 8;  // owed sets up to which combine() looks up their subsets
  std::vector<char> within_smaller(const Choices& p, const Choices& q);
  std::vector<std::vector<int>> read_of;  // by formula: obligations_read(), once `read_known`
  std::vector<char> read_known;
  const std::vector<int>& obligations_read(int f);
  static constexpr std::size_t kNodesPerState = 64;
  bool tableau_cut = false;
  // Two changes do not always end in a smaller claim, so only a second
  // construction, in a Reducer of its own, makes them, where the first
  // noted that it could: the formula's own tableau owing each X chain of a
  // pure eventuality whole, from its least step to its greatest
  // (Tableau::with_between()), and the reading of a conjunction of members
  // that each say F u for a pure universality u, one of them an || such as
  // [] <> a || <> [] b, as F of the conjunction of the u
  // (join_eventualities()).
  enum class Change : std::uint8_t { off, noted, made };
  Change ranges = Change::off;  // what the tableau being built does with the gaps
  Change joins = Change::off;   // what mk_and() does with such a conjunction
  bool second = false;          // this Reducer is the second construction
  bool second_pays = false;     // the first noted a change the second makes
  int universal_under_f(int f, bool build);
  bool join_eventualities(std::vector<int>& rest, std::vector<int>& persist);

  // ------------------------------------------------------- reductions --
  void free_edges_between_components(RAutomaton& a);
  bool simulate(RAutomaton& a);
  bool merge_equal(RAutomaton& a);
  RAutomaton quotient(const RAutomaton& a, const std::vector<int>& cls, int classes);
  std::vector<int> first_members(const std::vector<int>& cls, int classes);
  // A relation on classes as a square table of bits: (c, d) holds when d
  // is above c.  A row's pairs are read a word at a time.
  struct Order {
    int size = 0;
    std::size_t words = 0;            // of a row
    std::vector<std::uint64_t> bits;  // row by row
    void reset(int n) {
      size = n;
      words = (idx(n) + 63) / 64;
      bits.assign(idx(n) * words, 0);
    }
    bool operator()(int c, int d) const { return in(row(c), d); }
    void set(int c, int d, bool v) {
      std::uint64_t& w = bits[idx(c) * words + idx(d >> 6)];
      const std::uint64_t bit = std::uint64_t{1} << (d & 63);
      w = v ? w | bit : w & ~bit;
    }
    const std::uint64_t* row(int c) const { return bits.data() + idx(c) * words; }
    static bool in(const std::uint64_t* row, int d) { return (row[idx(d >> 6)] >> (d & 63)) & 1; }  // of row(c): (c, d)
  };
  // False, with no answer, when the relation takes more rounds than allowed.
  // `limit`: the simulation_work past which the rounds give up, with no
  // answer (kNoLimit: none).
  static constexpr std::int64_t kNoLimit = INT64_MAX;
  bool similar(const RAutomaton& a, std::vector<int>& cls, int& classes, Order& above, const Order* known = nullptr,
               std::int64_t limit = kNoLimit);
  // The last automaton simulate() made and an order on its states that its
  // edges keep, a lower bound of its relation for the next round.
  std::vector<std::vector<REdge>> simulated_out;  // its edges, by state
  Order simulated_above;                          // on its states: pairs its relation holds
  // similar()'s last answers with the edges they were found on: the rounds,
  // the tries and the claim ask again about an automaton nothing changed.
  struct KnownRelation {
    std::vector<std::vector<REdge>> out;  // the edges it was found on, by state
    std::vector<int> cls;                 // by state: its class
    int classes = 0;                      // classes of mutual simulation
    Order above;                          // on classes: above(c, d) when d simulates c
    std::int64_t work = 0;  // what finding it added to simulation_work
    bool found = true;      // false: the rounds ran out, no answer
    bool limited = false;   // found under a limit of work
  };
  std::vector<KnownRelation> known_relations;  // the newest last
  // Whether guard a implies guard b, making no node: the simulation asks
  // it of pairs of states that mostly fail, whose differences it would
  // otherwise build.
  bool guard_implies(Bdd a, Bdd b);
  struct Implication {
    Bdd a = BDD_FALSE, b = BDD_FALSE;  // a false a marks an empty slot
    bool holds = false;
  };
  std::vector<Implication> implications;  // guard_implies()'s answers, direct mapped
  bool merge_backward(RAutomaton& a);
  std::vector<std::pair<int, Bdd>> letters_by_target(const RAutomaton& a, int s, const std::vector<int>* rep = nullptr);
  bool merge_transient(RAutomaton& a);
  bool bypass_unions(RAutomaton& a);
  bool align_acceptance(RAutomaton& a);
  static constexpr int kFullRelation = 400;  // states of a Buchi automaton up to which simulation computes the whole order
  static constexpr long kRelationBudget = 1000000;  // states times edges, likewise
  bool full_relation_pays(const RAutomaton& a);
  // Past those, up to these, the whole order of a Buchi automaton is tried
  // within kTrialWork and taken only where it merges states, until a trial
  // of the translation gives nothing: it pays on some automata of that size
  // at a small cost (that of [](p1 -> <>p2) && ... && [](p6 -> <>p7), 224
  // states to 27 for 24,000 pairs compared) and is dear on others
  // (ccj-alpha 14, 60 million pairs for no state less).  The generalized
  // automata of that size gave nothing for much more work.
  static constexpr int kTrialRelation = 1024;
  static constexpr long kTrialRelationBudget = 32000000;
  static constexpr std::int64_t kTrialWork = 100000;
  bool relation_may_pay(const RAutomaton& a);
  bool trial_failed = false;  // a trial of this translation gave nothing: no further one is made
  // The simulation's work so far, in pairs of signature entries compared:
  // the further tries of the degeneralization stop past a budget of it.
  std::int64_t simulation_work = 0;
  std::vector<std::vector<Bdd>> loose_guards(const RAutomaton& a);
  using Cubes = std::vector<std::vector<std::pair<int, bool>>>;
  // A cover as isop() finds it: its cubes are `prefix` before each cube of
  // `below` where that is set (a long cube above a choice, kept once), else
  // `cubes`.
  struct Cover {
    Bdd result = BDD_FALSE;  // the function of the cubes
    Cubes cubes;                               // where `below` is not set
    std::vector<std::pair<int, bool>> prefix;  // the literals before each cube of `below`
    const Cover* below = nullptr;              // the cover under a long cube, or null
    std::size_t size() const { return below ? below->cubes.size() : cubes.size(); }
  };
  const Cover& claim_cubes(Bdd lower, Bdd upper);
  std::unordered_map<std::uint64_t, const Cover*> covers;  // claim_cubes by lower and upper, in sub_covers
  const Cover& cover(Bdd lower, Bdd upper);
  void cover_step(Bdd lower, Bdd upper, Cover& r);
  static void append_cubes(const Cover& c, int level, bool positive, Cubes& out);
  static Cubes cubes_of(const Cover& c);
  std::unordered_map<std::uint64_t, Cover> sub_covers;  // cover() by lower and upper
  void prune_useless(RAutomaton& a);
  // How edges from other components pick the level they enter at.
  enum class Entry { climbing, at_zero, reusing };
  RAutomaton degeneralize(const RAutomaton& a, bool start_accepting, Entry enter, const std::vector<int>& order);
  std::vector<int> components(const RAutomaton& a, int& count, bool every_state = false);
  std::vector<char> leads_to_acceptance(const RAutomaton& a, const std::vector<int>& comp, int count);
  void renumber(RAutomaton& a, const std::vector<int>& keep);
  void merge_parallel(RAutomaton& a);
  void inner_sets(const RAutomaton& a, const std::vector<int>& comp, int count, std::vector<std::vector<int>>& used,
                  std::vector<char>& cycle);
  void reduce_rounds(RAutomaton& a);
  void finish(RAutomaton& b, int f, std::int64_t* shared_walk = nullptr, bool sole = false);
  int negate(int f);
  bool meets(const RAutomaton& w, const std::vector<char>& accepting, const RAutomaton& t, std::int64_t& budget);
  bool meets(const RAutomaton& w, const std::vector<char>& accepting, const RAutomaton& t) {
    std::int64_t unbounded = INT64_MAX;
    return meets(w, accepting, t, unbounded);
  }
  bool weak_deterministic(const RAutomaton& b, int f, RAutomaton& out);
  bool subset_automaton(const RAutomaton& b, RAutomaton& w, std::vector<std::vector<int>>& subsets);
  std::int64_t wdba_work = 0;  // guard operations of the weak automaton's attempt at hand
  std::vector<char> accepting_components(const RAutomaton& w, const std::vector<std::vector<int>>& subsets,
                                         const RAutomaton& b);
  bool equals_formula(const RAutomaton& w, const std::vector<char>& accepting, int f);
  RAutomaton minimized(const RAutomaton& w, const std::vector<char>& accepting);
  bool intersects(const RAutomaton& b, const RAutomaton& t, std::int64_t& budget);
  void pair_table(const RAutomaton& b, const RAutomaton& t, std::vector<char>& live, std::vector<char>& reached);
  RAutomaton merged(const RAutomaton& a, int p, int q);
  // The walk of the pair graph is drawn from `shared_walk` where given,
  // else from a budget of its own.  `sole`: no other automaton of f is
  // merged after this one, so the negation's automaton need not outlive it.
  bool merge_checked(RAutomaton& a, int f, std::int64_t* shared_walk = nullptr, bool sole = false);
  int negation_of = -1;      // the formula whose negation merge_checked() built last
  RAutomaton negation;       // that negation's automaton
  bool negation_cut = false;  // and whether its tableau was cut
  std::size_t negation_edge_limit = SIZE_MAX;  // the edges past which it was to be cut

  // ---------------------------------------------------- view and listing --
  AutomatonView view(const RAutomaton& a);
  template <typename Upper>
  void reserve_view(const RAutomaton& a, const std::vector<int>& order, int everything, Upper& upper_of,
                    AutomatonView& v);
  void list(const RAutomaton& a, const char* title);
  void put_cube(const std::vector<std::pair<int, bool>>& cube);
  void put_sets(const RAutomaton& a, const std::vector<std::pair<int, bool>>& cube);
  int transitions(const RAutomaton& a);
  void report_stage(const char* label, const RAutomaton& a);  // the -s lines of a step

  AutomatonView run(int f);
};

}  // namespace kestro

#endif
