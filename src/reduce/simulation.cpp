// Direct simulation with acceptance on edges: r simulates q when every edge
// of q is matched, letter for letter, by edges of r with at least its
// acceptance sets to a state that simulates q's target.  Then q accepts no
// word r does not, so states that simulate each other are merged, and an
// edge is dropped for the letters on which an edge of the same state with
// at least its sets goes to a state that simulates its target.
//
// The relation is the greatest fixpoint of a refinement: starting from
// "every state simulates every other one", a pair is dropped once some
// letter of an edge of q has no edge of r to match it under the current
// relation.  States are kept in classes of equal signatures (their edges
// by target class and acceptance, guards joined), and the order is kept
// between classes.  Large automata get merge_equal instead.
#include <algorithm>
#include <bit>
#include <cassert>
#include <map>

#include "../support/check.hpp"
#include "../support/open_table.hpp"
#include "reduce.hpp"

namespace kestro {

namespace {

constexpr int kFullRelationLimit = Reducer::kFullRelation;
// States with fewer edges join each pair: ordering them costs more than
// the joins it saves.
constexpr std::size_t kFewEdges = 8;
// Shares that differ by less are not told apart: far above the rounding
// of share(), far below the least difference of guards on 29 variables.
constexpr double kShareSlack = 1e-9;
// Answers similar() keeps: the forward and the backward relation of the
// automaton at hand, and one more.
constexpr std::size_t kKnownRelations = 3;
// Rounds of refinement one computation of the relation may take.  Each
// refutes what a step further along the edges refutes, so a chain of n
// steps takes n rounds of n^2 pairs ([](<> X^256 p -> p): 257 rounds, 0.8
// G instructions for no merge); every formula of the collections, the
// families up to 16 and the random samples took at most 14.
constexpr int kSimilarityRounds = 32;
// Slots of guard_implies()'s table: 2^16, a megabyte.
constexpr int kImplicationBits = 16;
constexpr std::size_t kImplications = std::size_t{1} << kImplicationBits;

// The edges of a state with targets replaced by classes, one entry per
// class, in class order.
using Signature = std::vector<std::pair<int, Bdd>>;

// The edges of one state, by the order between their targets' classes.
// Joining, for an edge, the guards of every edge to a class strictly above
// its own is joining those of the nearest such edges with what each of
// them joined: the order is transitive, so what is above a nearer edge is
// above this one.  Far fewer joins where the targets form long chains, and
// the same functions.
class EdgesByOrder {
 public:
  // False where the order is not transitive on these classes, or two
  // distinct classes are above each other: then the caller joins each pair.
  bool build(const std::vector<int>& classes_of, const Reducer::Order& above);
  const std::vector<int>& order() const { return order_; }  // every edge after the edges above it
  // The nearest edges above edge i, as a range of indices.
  std::pair<const int*, const int*> nearest(int i) const {
    return {nearest_.data() + first_[idx(i)], nearest_.data() + first_[idx(i) + 1]};
  }

 private:
  bool has(int i, int j) const { return (up[idx(i) * words + idx(j >> 6)] >> (j & 63)) & 1; }
  std::size_t words = 0;
  std::vector<std::uint64_t> up;  // by edge: the edges to classes strictly above, as bits
  std::vector<int> count;         // by edge: how many
  std::vector<int> nearest_;  // by edge, from first_: the edges above with no class strictly between
  std::vector<int> first_;    // by edge: where its nearest edges start; one more at the end
  std::vector<int> order_;
  std::vector<std::uint64_t> beyond;  // the edges above the nearest ones, for the edge at hand
};

bool EdgesByOrder::build(const std::vector<int>& classes_of, const Reducer::Order& above) {
  const int m = static_cast<int>(classes_of.size());
  words = (idx(m) + 63) / 64;
  up.assign(idx(m) * words, 0);
  count.assign(idx(m), 0);
  for (int i = 0; i < m; i++) {
    const int c = classes_of[idx(i)];
    std::uint64_t* row = &up[idx(i) * words];
    const std::uint64_t* from_c = above.row(c);
    for (int j = 0; j < m; j++) {
      const int d = classes_of[idx(j)];
      if (d != c && Reducer::Order::in(from_c, d)) {
        row[idx(j >> 6)] |= std::uint64_t{1} << (j & 63);
        count[idx(i)]++;
      }
    }
  }
  nearest_.clear();
  first_.assign(1, 0);
  beyond.resize(words);
  for (int i = 0; i < m; i++) {
    const std::uint64_t* row = &up[idx(i) * words];
    std::fill(beyond.begin(), beyond.end(), 0);
    for (std::size_t w = 0; w < words; w++)
      for (std::uint64_t bits = row[w]; bits; bits &= bits - 1) {
        const int j = static_cast<int>(w * 64) + std::countr_zero(bits);
        if (has(j, i)) return false;
        const std::uint64_t* above_j = &up[idx(j) * words];
        for (std::size_t k = 0; k < words; k++) {
          if (above_j[k] & ~row[k]) return false;
          beyond[k] |= above_j[k];
        }
      }
    for (std::size_t w = 0; w < words; w++)
      for (std::uint64_t bits = row[w] & ~beyond[w]; bits; bits &= bits - 1)
        nearest_.push_back(static_cast<int>(w * 64) + std::countr_zero(bits));
    first_.push_back(static_cast<int>(nearest_.size()));
  }
  order_.resize(idx(m));
  for (int i = 0; i < m; i++) order_[idx(i)] = i;
  std::sort(order_.begin(), order_.end(), [&](int x, int y) {
    return count[idx(x)] != count[idx(y)] ? count[idx(x)] < count[idx(y)] : x < y;
  });
  return true;
}

}  // namespace

bool same_edges(const std::vector<std::vector<REdge>>& x, const std::vector<std::vector<REdge>>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t s = 0; s < x.size(); s++) {
    if (x[s].size() != y[s].size()) return false;
    for (std::size_t i = 0; i < x[s].size(); i++)
      if (x[s][i].dst != y[s][i].dst || x[s][i].guard != y[s][i].guard) return false;
  }
  return true;
}

// The whole order costs about states times edges implications per round:
// beyond a budget the bottom-up merge is taken instead.  A Buchi automaton
// past kFullRelation states may still get a trial (relation_may_pay); a
// generalized one gets none, so the budget alone bounds it (gh-r 9 of the
// families: 513 states and 1,025 edges, whose order drops 3/4 of its
// claim's states).
bool Reducer::full_relation_pays(const RAutomaton& a) {
  return (a.size() <= kFullRelationLimit || !a.state_based) && a.size() * a.edges() <= kRelationBudget;
}

bool Reducer::relation_may_pay(const RAutomaton& a) {
  return !trial_failed && a.state_based && a.size() <= kTrialRelation && a.size() * a.edges() <= kTrialRelationBudget;
}

namespace {

// One computation of the classes of mutual simulation: rounds that split
// the classes by signature, order the new classes and merge those that
// simulate each other, until nothing changes.
class Similarity {
 public:
  Similarity(Reducer& r, const RAutomaton& a, std::vector<int>& cls, int& classes, Reducer::Order& above,
             const Reducer::Order* known, std::int64_t limit)
      : r(r), a(a), n(a.size()), cls(cls), classes(classes), above(above), known(known), limit(limit),
        sig(idx(n)), next(idx(n)) {}
  bool run();

 private:
  bool covers(const Signature& q, int p_class);
  void make_signatures(const std::vector<int>& old_cls);
#ifdef KESTRO_CHECK_INDEXES
  bool joined_anew(int q);
#endif
  int split_by_signature();
  void order_signature_classes(int sig_classes);
  int merge_mutual(int sig_classes);
  long order_merged(int next_classes);
  double share(Bdd g);

  Reducer& r;
  const RAutomaton& a;
  const int n;                 // states
  std::vector<int>& cls;       // by state: its class
  int& classes;
  Reducer::Order& above;       // on classes: above(c, d) when d simulates c
  const Reducer::Order* known;  // on states: pairs known to simulate, or null
  const std::int64_t limit;    // r.simulation_work past which there is no answer
  bool over = false;           // past it
  std::vector<Signature> sig;  // by state
  bool renaming = false;       // whether sig holds the signatures of the round before
  int old_classes = 0;         // classes of the round before
  std::vector<int> successor;  // by class of the round before: the class of all its members now, or -1 where it split
  std::vector<int> slot_of;    // by class: its entry in the signature being made, or -1
  // The classes of the round by the hash of their first member's class
  // and signature.
  struct Entry {
    std::uint64_t hash = 0;        // of the class's first member
    std::uint32_t generation = 0;  // the table's
    int round_class = 0;           // its number in the round
  };
  struct HashOf {
    std::uint64_t operator()(const Entry& e) const { return e.hash; }
  };
  OpenTable<Entry, HashOf> table;
  std::vector<int> next;       // by state: its class in the round
  std::vector<int> old_of;     // by class of the round: its class before
  std::vector<int> first_of;   // by class of the round: its first member
  std::vector<int> merged;     // by signature class: its class after merging
  std::vector<int> rep;        // by merged class: its first signature class
  Reducer::Order sig_above, next_above;
  std::vector<std::uint64_t> implied;  // by class: pairs of the row at hand that hold by transitivity
  long sig_pairs = 0;    // pairs sig_above holds
  bool mutual = false;   // whether two signature classes simulate each other
  long above_pairs = 1;  // pairs `above` holds
  // By signature class p and class c of the round before: the join of p's
  // guards to classes above c, or kNotJoined.
  std::vector<Bdd> offer;
  static constexpr Bdd kNotJoined = ~Bdd{0};
  FlatMap<double> shares;                   // share()'s answers, by node
  std::vector<double> share_of;             // by signature class, in the first round: its guard's share
};

// The share of all assignments where g holds: a guard that implies
// another has no larger one.  Exact while a path tests at most 52
// variables; the caller allows for rounding past that.
double Similarity::share(Bdd g) {
  if (g <= BDD_TRUE) return g == BDD_TRUE ? 1.0 : 0.0;
  if (const double* known = shares.find(g)) return *known;
  const double x = (share(r.bdd.lo(g)) + share(r.bdd.hi(g))) / 2;
  shares.try_emplace(g, x);
  return x;
}

// Whether the edges of signature class p match every letter of q's under
// the current order; the guards being closed upwards in the sets, owing no
// more is implied.  What p's edges offer to a target class c is the same
// for every q with an edge to c, so it is joined once per round, when first
// asked for: the same joins in the same order as joining it for each pair,
// so the same nodes, made in the same order.
bool Similarity::covers(const Signature& q, int p_class) {
  const Signature& p = sig[idx(first_of[idx(p_class)])];
  r.simulation_work += static_cast<std::int64_t>(q.size()) * static_cast<std::int64_t>(p.size());
  Bdd* offered = &offer[idx(p_class) * idx(classes)];
  for (const auto& [c, g] : q) {
    Bdd& matched = offered[idx(c)];
    if (matched == kNotJoined) {
      matched = BDD_FALSE;
      const std::uint64_t* from_c = above.row(c);
      for (const auto& [d, gp] : p)
        if (Reducer::Order::in(from_c, d)) matched = r.bdd.Or(matched, gp);
    }
    if (!r.guard_implies(g, matched)) return false;
  }
  return true;
}

// Each state's edges by the class of their targets, guards joined.  A
// round only splits classes, and the joins are most of the relation's work
// on automata with many edges per state (the sets are in the guards): an
// entry to a class that did not split is that of the round before, renamed,
// and only the entries to split classes are joined again.  Their joins run
// as they would from scratch, and the kept ones would find their nodes
// made, so the diagram numbers are those of joining every entry anew.
void Similarity::make_signatures(const std::vector<int>& old_cls) {
  slot_of.assign(idx(classes), -1);
  if (renaming) {
    constexpr int kUnseen = -2;
    successor.assign(idx(old_classes), kUnseen);
    for (int q = 0; q < n; q++) {
      int& next_of = successor[idx(old_cls[idx(q)])];
      if (next_of == kUnseen) next_of = cls[idx(q)];
      else if (next_of != cls[idx(q)]) next_of = -1;
    }
  }
  for (int q = 0; q < n; q++) {
    Signature& s = sig[idx(q)];
    bool split = !renaming;
    if (renaming) {
      std::size_t kept = 0;
      for (const auto& [c, g] : s)
        if (successor[idx(c)] >= 0) s[kept++] = {successor[idx(c)], g};
        else split = true;
      s.resize(kept);
    } else {
      s.clear();
    }
    if (split) {
      const std::size_t whole = s.size();
      for (const REdge& e : a.out[idx(q)]) {
        if (renaming && successor[idx(old_cls[idx(e.dst)])] >= 0) continue;
        const int c = cls[idx(e.dst)];
        if (slot_of[idx(c)] < 0) {
          slot_of[idx(c)] = static_cast<int>(s.size());
          s.emplace_back(c, BDD_FALSE);
        }
        Bdd& g = s[idx(slot_of[idx(c)])].second;
        g = r.bdd.Or(g, e.guard);
      }
      for (std::size_t i = whole; i < s.size(); i++) slot_of[idx(s[i].first)] = -1;
    }
    std::sort(s.begin(), s.end());
    KESTRO_CHECK(n, joined_anew(q));
  }
  renaming = true;
}

#ifdef KESTRO_CHECK_INDEXES
// Whether q's signature is that of joining all its edges again, and that
// join makes no node.
bool Similarity::joined_anew(int q) {
  const std::size_t nodes = r.bdd.node_count();
  Signature s;
  for (const REdge& e : a.out[idx(q)]) {
    const int c = cls[idx(e.dst)];
    auto it = std::find_if(s.begin(), s.end(), [&](const auto& entry) { return entry.first == c; });
    if (it == s.end()) it = s.insert(s.end(), {c, BDD_FALSE});
    it->second = r.bdd.Or(it->second, e.guard);
  }
  std::sort(s.begin(), s.end());
  return s == sig[idx(q)] && r.bdd.node_count() == nodes;
}
#endif

// New classes: equal old class and equal signature, numbered by first
// member so that the answer does not depend on diagram numbers.  Returns
// their number.
int Similarity::split_by_signature() {
  auto hash_of = [&](int q) {
    std::uint64_t h = static_cast<std::uint64_t>(cls[idx(q)]) * 0x9E3779B97F4A7C15u;
    for (const auto& [c, g] : sig[idx(q)]) h = (h ^ (static_cast<std::uint64_t>(c) << 32 | g)) * 0xFF51AFD7ED558CCDu;
    return h ^ (h >> 31);
  };
  table.clear();
  old_of.clear();
  first_of.clear();
  for (int q = 0; q < n; q++) {
    const std::uint64_t h = hash_of(q);
    const Entry* e = table.find(h, [&](const Entry& x) {
      const int p = first_of[idx(x.round_class)];
      return x.hash == h && cls[idx(p)] == cls[idx(q)] && sig[idx(p)] == sig[idx(q)];
    });
    if (!e) {
      e = &table.insert({h, 0, static_cast<int>(old_of.size())});
      old_of.push_back(cls[idx(q)]);
      first_of.push_back(q);
    }
    next[idx(q)] = e->round_class;
  }
  return static_cast<int>(old_of.size());
}

// The order between the new classes, by their first members' signatures.
void Similarity::order_signature_classes(int sig_classes) {
  sig_above.reset(sig_classes);
  sig_pairs = 0;
  mutual = false;
  offer.assign(idx(sig_classes) * idx(classes), kNotJoined);
  // In the first round each signature is one guard, all of a state's
  // letters, and most pairs fail: those whose guard has the larger share
  // fail without a comparison (counted as one).
  const bool first_round = classes == 1;
  if (first_round) {
    share_of.assign(idx(sig_classes), 0.0);
    for (int c = 0; c < sig_classes; c++) {
      const Signature& s = sig[idx(first_of[idx(c)])];
      share_of[idx(c)] = s.empty() ? 0.0 : share(s[0].second);
    }
  }
  // A pair (c, d), c != d, whose old classes the order holds; `follows`
  // where pairs found in this round give it.
  auto compare = [&](int c, int d, bool follows) {
    if (r.simulation_work > limit) over = true;
    if (over) return false;
    bool holds = c == d;
    if (!holds) {
      const int q = first_of[idx(c)], p = first_of[idx(d)];
      // In the relation, so in every round's order; or refuted by the
      // shares; or implied: counted as compared, as covers() counts.
      const bool in_known = follows || (known && (*known)(q, p));
      if (in_known || (first_round && share_of[idx(c)] > share_of[idx(d)] + kShareSlack)) {
        r.simulation_work += static_cast<std::int64_t>(sig[idx(q)].size()) * static_cast<std::int64_t>(sig[idx(p)].size());
        holds = in_known;
      } else {
        holds = covers(sig[idx(q)], d);
      }
    }
    if (!holds) return false;
    sig_above.set(c, d, true);
    sig_pairs++;
    if (d < c && sig_above(d, c)) mutual = true;
    return true;
  };
  // A round's pairs form a preorder, as `above` does (a letter matched
  // from q by p, and from p by r, is matched from q by r, the order on
  // targets being transitive); among the pairs of `above` they are the
  // same with or without asking each.  So once (c, d) holds for a d below
  // c, whose row is complete, every pair of d's row holds for c: those
  // are not compared.  Rows are taken from the top down, for the
  // simulating class is most often the lower.
  implied.resize(sig_above.words);
  auto ask = [&](int c, int d) {
    if (compare(c, d, d != c && Reducer::Order::in(implied.data(), d)) && d < c) {
      const std::uint64_t* from_d = sig_above.row(d);
      for (std::size_t k = 0; k < sig_above.words; k++) implied[k] |= from_d[k];
    }
  };
  if (sig_classes == classes) {
    // Each class is one signature class, numbered alike (both by first
    // member): the pairs are those of `above`, a word of its row at a time.
    for (int c = 0; c < sig_classes && !over; c++) {
      assert(old_of[idx(c)] == c);
      std::fill(implied.begin(), implied.end(), 0);
      const std::uint64_t* row = above.row(c);
      for (std::size_t w = above.words; w-- > 0;) {
        std::uint64_t bits = row[w];
        if (w == idx(c) / 64) bits |= std::uint64_t{1} << (c & 63);
        while (bits) {
          const int b = 63 - std::countl_zero(bits);
          bits &= ~(std::uint64_t{1} << b);
          ask(c, static_cast<int>(w * 64) + b);
        }
      }
    }
    return;
  }
  // Likewise, the pairs whose old classes the order holds.
  for (int c = 0; c < sig_classes && !over; c++) {
    std::fill(implied.begin(), implied.end(), 0);
    for (int d = sig_classes - 1; d >= 0; d--)
      if (c == d || above(old_of[idx(c)], old_of[idx(d)])) ask(c, d);
  }
}

// Signatures are not canonical: states that simulate each other may differ
// in edges that others cover.  The classes are those of mutual simulation,
// numbered by first member.  Returns their number.
int Similarity::merge_mutual(int sig_classes) {
  merged.assign(idx(sig_classes), -1);
  rep.clear();
  if (!mutual) {
    for (int c = 0; c < sig_classes; c++) {
      merged[idx(c)] = c;
      rep.push_back(c);
    }
    return sig_classes;
  }
  int next_classes = 0;
  for (int c = 0; c < sig_classes; c++) {
    if (merged[idx(c)] >= 0) continue;
    for (int d = c; d < sig_classes; d++)
      if (merged[idx(d)] < 0 && (d == c || (sig_above(c, d) && sig_above(d, c)))) merged[idx(d)] = next_classes;
    rep.push_back(c);
    next_classes++;
  }
  return next_classes;
}

// The order between the merged classes; returns how many pairs it holds.
long Similarity::order_merged(int next_classes) {
  if (next_classes == static_cast<int>(merged.size())) {  // none merged: the order as it is
    std::swap(next_above, sig_above);
    return sig_pairs;
  }
  next_above.reset(next_classes);
  long pairs = 0;
  for (int c = 0; c < next_classes; c++)
    for (int d = 0; d < next_classes; d++) {
      const bool holds = sig_above(rep[idx(c)], rep[idx(d)]);
      next_above.set(c, d, holds);
      pairs += holds;
    }
  return pairs;
}

bool Similarity::run() {
  cls.assign(idx(n), 0);
  classes = 1;
  above.reset(1);
  above.set(0, 0, 1);
  for (int round = 0;; round++) {
    // Past the cap the relation found so far may still hold pairs that
    // later rounds refute: it is no answer.
    if (round == kSimilarityRounds) return false;
    // `next` holds the classes that sig's entries name, those of the round before.
    make_signatures(next);
    const int sig_classes = split_by_signature();
    order_signature_classes(sig_classes);
    if (over) return false;
    const int next_classes = merge_mutual(sig_classes);
    const long old_pairs = above_pairs;
    const long pairs = order_merged(next_classes);
    above_pairs = pairs;
    for (int q = 0; q < n; q++) next[idx(q)] = merged[idx(next[idx(q)])];
    const bool stable = next_classes == classes && pairs == old_pairs;
    cls.swap(next);
    old_classes = classes;
    classes = next_classes;
    std::swap(above, next_above);
    if (stable) return true;
  }
}

}  // namespace

// The classes of mutual simulation of a's states and the order between
// them (above(c, d): d simulates c).  Called several times per round on
// small automata, so its tables are flat and reused within a call: the
// diagram operations, which decide the answer and the numbers of new
// nodes, run in the same order as with one table per state.
//
// The answer depends on the edges alone, and finding it again would make
// no node: the last few answers are kept and handed out again, their work
// counted again so that the budgets read the same.
//
// `known`, on a's states, holds pairs of the relation found before: they
// are in every round's order, so they need no comparison.
bool Reducer::similar(const RAutomaton& a, std::vector<int>& cls, int& classes, Order& above, const Order* known,
                      std::int64_t limit) {
  const bool limited = limit != kNoLimit;
  for (const KnownRelation& k : known_relations)
    if (k.limited == limited && same_edges(k.out, a.out)) {
      cls = k.cls;
      classes = k.classes;
      above = k.above;
      simulation_work += k.work;
      return k.found;
    }
  const std::int64_t work = simulation_work;
  const bool found = Similarity(*this, a, cls, classes, above, known, limit).run();
  if (known_relations.size() == kKnownRelations) known_relations.erase(known_relations.begin());
  known_relations.push_back({a.out, cls, classes, above, simulation_work - work, found, limited});
  return found;
}

bool Reducer::simulate(RAutomaton& a) {
  int n = a.size();
  if (n == 0) return false;
  // A trial that gives no state less is dropped, its work uncounted, so
  // that the budgets that read simulation_work read as without it.
  const bool full = full_relation_pays(a);
  if (!full && !relation_may_pay(a)) return merge_equal(a);
  std::vector<int> cls;
  int classes = 0;
  Order above;
  const bool again = same_edges(a.out, simulated_out);
  const std::int64_t before = simulation_work;
  const bool found =
      similar(a, cls, classes, above, again ? &simulated_above : nullptr, full ? kNoLimit : before + kTrialWork);
  if (!full && (!found || classes == n)) {
    simulation_work = before;
    trial_failed = true;
    return merge_equal(a);
  }
  if (!found) return merge_equal(a);

  // The quotient; then the edges that a greater edge of the same state
  // covers lose those letters.
  bool changed = classes < n;
  RAutomaton b = quotient(a, cls, classes);
  EdgesByOrder by_order;
  std::vector<int> targets;
  std::vector<Bdd> with_covered;  // by edge: its guard and the letters that cover it
  for (auto& edges : b.out) {
    std::vector<Bdd> covered(edges.size(), BDD_FALSE);
    // An edge to a class strictly above: the order on classes has no
    // cycles once mutually similar states are merged, so some edge always
    // keeps a letter that all of them had.
    targets.clear();
    for (const REdge& e : edges) targets.push_back(e.dst);
    if (edges.size() >= kFewEdges && by_order.build(targets, above)) {
      with_covered.assign(edges.size(), BDD_FALSE);
      for (int i : by_order.order()) {
        auto [j, end] = by_order.nearest(i);
        for (; j != end; ++j) covered[idx(i)] = bdd.Or(covered[idx(i)], with_covered[idx(*j)]);
        with_covered[idx(i)] = bdd.Or(edges[idx(i)].guard, covered[idx(i)]);
      }
    } else {
      for (std::size_t i = 0; i < edges.size(); i++)
        for (std::size_t j = 0; j < edges.size(); j++)
          if (i != j && above(edges[i].dst, edges[j].dst)) covered[i] = bdd.Or(covered[i], edges[j].guard);
    }
    std::vector<REdge> kept;
    for (std::size_t i = 0; i < edges.size(); i++) {
      Bdd g = closed(bdd.Diff(edges[i].guard, covered[i]));
      if (g != edges[i].guard) changed = true;
      if (g != BDD_FALSE) kept.push_back({edges[i].dst, g});
    }
    edges = std::move(kept);
  }
  // The order is a simulation of the quotient, and the pruning keeps it: a
  // letter leaves an edge only where an edge to a class above reads it, to
  // which the order (being transitive) reaches.  So the next round's
  // relation holds it.
  simulated_out = b.out;
  simulated_above = std::move(above);
  a = std::move(b);
  return changed;
}

// States whose edges go, guard for guard, to the same classes accept the
// same words; merging them may make more states equal, so this repeats
// until nothing merges.  It starts from every state on its own, so each
// round is sound by itself and a long chain costs no more rounds than it
// has equal neighbours; its cost is linear in the edges per round.
bool Reducer::merge_equal(RAutomaton& a) {
  int n = a.size();
  std::vector<int> cls(idx(n));
  for (int q = 0; q < n; q++) cls[idx(q)] = q;
  int classes = n;
  for (;;) {
    std::map<Signature, int> class_of;
    std::vector<int> next(idx(n));
    std::vector<int> first_of;
    for (int q = 0; q < n; q++) {
      Signature s;
      for (const REdge& e : a.out[idx(q)]) s.emplace_back(cls[idx(e.dst)], e.guard);
      std::sort(s.begin(), s.end());
      // Edges to one class join their guards.
      Signature joined;
      for (const auto& [c, g] : s) {
        if (!joined.empty() && joined.back().first == c) joined.back().second = bdd.Or(joined.back().second, g);
        else joined.emplace_back(c, g);
      }
      auto [it, fresh] = class_of.try_emplace(std::move(joined), static_cast<int>(first_of.size()));
      if (fresh) first_of.push_back(q);
      next[idx(q)] = it->second;
    }
    int count = static_cast<int>(first_of.size());
    cls = std::move(next);  // classes only ever join
    if (count == classes) break;
    classes = count;
  }
  if (classes == n) return false;
  a = quotient(a, cls, classes);
  return true;
}

// Answers are kept for the translation in a table that forgets on
// collisions: nodes are never freed, so an answer stays true of its two
// guards, and one forgotten is found again.
bool Reducer::guard_implies(Bdd a, Bdd b) {
  if (a == b || a == BDD_FALSE || b == BDD_TRUE) return true;
  if (a == BDD_TRUE || b == BDD_FALSE) return false;
  if (implications.empty()) implications.resize(kImplications);
  const std::uint64_t h = (static_cast<std::uint64_t>(a) << 32 | b) * 0x9E3779B97F4A7C15u;
  Implication& slot = implications[idx(h >> (64 - kImplicationBits))];
  if (slot.a == a && slot.b == b) return slot.holds;
  const int la = bdd.level(a), lb = bdd.level(b);
  const int top = la < lb ? la : lb;
  const Bdd a0 = la == top ? bdd.lo(a) : a, a1 = la == top ? bdd.hi(a) : a;
  const Bdd b0 = lb == top ? bdd.lo(b) : b, b1 = lb == top ? bdd.hi(b) : b;
  const bool holds = guard_implies(a0, b0) && guard_implies(a1, b1);
  // The recursion may have used the slot.
  implications[idx(h >> (64 - kImplicationBits))] = {a, b, holds};
  return holds;
}

// Per class of `cls` (classes of the states 0, 1, ...): its first member.
std::vector<int> Reducer::first_members(const std::vector<int>& cls, int classes) {
  std::vector<int> first(idx(classes), -1);
  for (std::size_t q = 0; q < cls.size(); q++)
    if (first[idx(cls[q])] < 0) first[idx(cls[q])] = static_cast<int>(q);
  return first;
}

// The automaton of a's classes: each class has the edges of its first
// member, to the classes of their targets, parallel edges joined.
RAutomaton Reducer::quotient(const RAutomaton& a, const std::vector<int>& cls, int classes) {
  const std::vector<int> first = first_members(cls, classes);
  RAutomaton b;
  b.sets = a.sets;
  b.state_based = a.state_based;
  b.init = cls[idx(a.init)];
  for (int c = 0; c < classes; c++) {
    int q = first[idx(c)];
    std::vector<REdge> edges;
    for (const REdge& e : a.out[idx(q)]) edges.push_back({cls[idx(e.dst)], e.guard});
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[idx(q)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[idx(q)]);
  }
  merge_parallel(b);
  return b;
}

// Backward direct simulation: r simulates q backwards when q accepting
// implies r accepting, q initial implies r initial, and every edge into q
// is matched, letter for letter, by an edge into r from a state that
// simulates the first one's source backwards.  States that simulate each
// other backwards accept the same words when merged, the merged state
// keeping the edges of all of them.  The relation is forward simulation on
// the reversed automaton, whose edges carry their target's acceptance, with
// an edge on a letter of its own from the initial state to a fresh one.
bool Reducer::merge_backward(RAutomaton& a) {
  int n = a.size();
  if (n < 2 || !full_relation_pays(a) || !a.state_based) return false;
  RAutomaton r;
  r.sets = 1;
  r.state_based = true;
  r.out.resize(idx(n) + 1);
  Bdd owed = owes(0);
  // The fresh letter is read by no word; the other edges must not read it,
  // or they would match the initial state's edge.
  int fresh = letter_level(static_cast<int>(predicates.size()));
  Bdd start = bdd.var(fresh), no_start = bdd.nvar(fresh);
  for (int p = 0; p < n; p++)
    for (const REdge& e : a.out[idx(p)]) {
      Bdd g = bdd.And(no_sets(e.guard), no_start);
      r.out[idx(e.dst)].push_back({p, accepting(a, e.dst) ? g : bdd.And(g, owed)});
    }
  r.out[idx(a.init)].push_back({n, start});
  merge_parallel(r);
  std::vector<int> cls;
  int classes = 0;
  Order above;
  if (!similar(r, cls, classes, above)) return false;
  // The fresh state and the states no edge enters fall into one class:
  // those states are unreachable and are left as they are.
  if (classes == n + 1) return false;
  std::vector<int> merged(idx(n), -1), first;
  std::vector<int> of_class(idx(classes), -1);
  int count = 0;
  for (int q = 0; q < n; q++) {
    int c = cls[idx(q)];
    if (c == cls[idx(n)] || of_class[idx(c)] < 0) {
      merged[idx(q)] = count++;
      first.push_back(q);
      if (c != cls[idx(n)]) of_class[idx(c)] = merged[idx(q)];
    } else {
      merged[idx(q)] = of_class[idx(c)];
    }
  }
  if (count == n) return false;
  RAutomaton b;
  b.sets = a.sets;
  b.state_based = true;
  b.init = merged[idx(a.init)];
  b.out.resize(idx(count));
  for (int q = 0; q < n; q++) {
    auto& edges = b.out[idx(merged[idx(q)])];
    for (const REdge& e : a.out[idx(q)]) edges.push_back({merged[idx(e.dst)], e.guard});
  }
  for (int q : first) {
    b.names.push_back(a.names.empty() ? std::string() : a.names[idx(q)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[idx(q)]);
  }
  merge_parallel(b);
  a = std::move(b);
  return true;
}

// For each edge of a Buchi automaton, the letters it may read at most: its
// own, and those that another edge of its state reads to a state that
// simulates its target.  Reading them too adds only transitions that
// pruning would remove again, so the claim may write whichever guard
// between the two has the fewest alternatives.
std::vector<std::vector<Bdd>> Reducer::loose_guards(const RAutomaton& a) {
  std::vector<std::vector<Bdd>> upper(a.out.size());
  for (std::size_t s = 0; s < a.out.size(); s++)
    for (const REdge& e : a.out[s]) upper[s].push_back(no_sets(e.guard));
  if (!options.automaton_simplification || !a.state_based || a.size() == 0 || !full_relation_pays(a)) return upper;
  std::vector<int> cls;
  int classes = 0;
  Order above;
  // Counting transitions, for -s as for a tie between tries, reads this:
  // its work is not the reductions', or -s would move the claim.
  const std::int64_t work = simulation_work;
  const bool found = similar(a, cls, classes, above);
  simulation_work = work;
  if (!found) return upper;
  std::vector<Bdd> own;  // the letters of the state's edges, before loosening
  EdgesByOrder by_order;
  std::vector<int> targets;
  for (std::size_t s = 0; s < a.out.size(); s++) {
    const auto& edges = a.out[s];
    targets.clear();
    for (const REdge& e : edges) targets.push_back(cls[idx(e.dst)]);
    if (edges.size() >= kFewEdges && by_order.build(targets, above)) {
      for (int i : by_order.order()) {
        auto [j, end] = by_order.nearest(i);
        for (; j != end; ++j) upper[s][idx(i)] = bdd.Or(upper[s][idx(i)], upper[s][idx(*j)]);
      }
      continue;
    }
    own = upper[s];
    for (std::size_t i = 0; i < edges.size(); i++)
      for (std::size_t j = 0; j < edges.size(); j++) {
        int c = cls[idx(edges[i].dst)], d = cls[idx(edges[j].dst)];
        if (i != j && c != d && above(c, d)) upper[s][i] = bdd.Or(upper[s][i], own[j]);
      }
  }
  return upper;
}

}  // namespace kestro
