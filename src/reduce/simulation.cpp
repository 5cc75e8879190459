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
#include <map>

#include "reduce.hpp"

namespace kestro {

namespace {

constexpr int kFullRelationLimit = Reducer::kFullRelation;

// The edges of a state with targets replaced by classes, one entry per
// class, in class order.
using Signature = std::vector<std::pair<int, Bdd>>;

}  // namespace

// The whole order costs about states times edges implications per round:
// beyond a budget the bottom-up merge is taken instead.
bool Reducer::full_relation_pays(const RAutomaton& a) {
  long edges = 0;
  for (const auto& out : a.out) edges += static_cast<long>(out.size());
  return a.size() <= kFullRelationLimit && static_cast<long>(a.size()) * edges <= kRelationBudget;
}

// The classes of mutual simulation of a's states and the order between
// them (above[c][d]: d simulates c).
void Reducer::similar(const RAutomaton& a, std::vector<int>& cls, int& classes, std::vector<std::vector<char>>& above) {
  int n = a.size();
  cls.assign(static_cast<std::size_t>(n), 0);
  classes = 1;
  above.assign(1, std::vector<char>(1, 1));
  std::vector<Signature> sig(static_cast<std::size_t>(n));
  // Whether r's edges match every letter of q's under the current order;
  // the guards being closed upwards in the sets, owing no more is implied.
  auto covers = [&](const Signature& q, const Signature& r) {
    for (const auto& [c, g] : q) {
      Bdd matched = BDD_FALSE;
      for (const auto& [d, gr] : r)
        if (above[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)]) matched = bdd.Or(matched, gr);
      if (!bdd.implies(g, matched)) return false;
    }
    return true;
  };
  for (;;) {
    for (int q = 0; q < n; q++) {
      std::map<int, Bdd> joined;
      for (const REdge& e : a.out[static_cast<std::size_t>(q)]) {
        Bdd& g = joined.try_emplace(cls[static_cast<std::size_t>(e.dst)], BDD_FALSE).first->second;
        g = bdd.Or(g, e.guard);
      }
      Signature s(joined.begin(), joined.end());
      sig[static_cast<std::size_t>(q)] = std::move(s);
    }
    // New classes: equal old class and equal signature, numbered by first
    // member so that the answer does not depend on diagram numbers.
    std::map<std::pair<int, Signature>, int> class_of;
    std::vector<int> next(static_cast<std::size_t>(n));
    std::vector<int> old_of, first_of;
    for (int q = 0; q < n; q++) {
      auto [it, fresh] = class_of.try_emplace({cls[static_cast<std::size_t>(q)], sig[static_cast<std::size_t>(q)]}, static_cast<int>(old_of.size()));
      if (fresh) {
        old_of.push_back(cls[static_cast<std::size_t>(q)]);
        first_of.push_back(q);
      }
      next[static_cast<std::size_t>(q)] = it->second;
    }
    int sig_classes = static_cast<int>(old_of.size());
    std::vector<std::vector<char>> sig_above(static_cast<std::size_t>(sig_classes), std::vector<char>(static_cast<std::size_t>(sig_classes), 0));
    for (int c = 0; c < sig_classes; c++)
      for (int d = 0; d < sig_classes; d++) {
        bool r = c == d;
        if (!r && above[static_cast<std::size_t>(old_of[static_cast<std::size_t>(c)])][static_cast<std::size_t>(old_of[static_cast<std::size_t>(d)])])
          r = covers(sig[static_cast<std::size_t>(first_of[static_cast<std::size_t>(c)])], sig[static_cast<std::size_t>(first_of[static_cast<std::size_t>(d)])]);
        sig_above[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] = r;
      }
    // Signatures are not canonical: states that simulate each other may
    // differ in edges that others cover.  The classes are those of mutual
    // simulation, numbered by first member.
    std::vector<int> merged(static_cast<std::size_t>(sig_classes), -1), rep;
    int next_classes = 0;
    for (int c = 0; c < sig_classes; c++) {
      if (merged[static_cast<std::size_t>(c)] >= 0) continue;
      for (int d = c; d < sig_classes; d++)
        if (merged[static_cast<std::size_t>(d)] < 0 && (d == c || (sig_above[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] && sig_above[static_cast<std::size_t>(d)][static_cast<std::size_t>(c)])))
          merged[static_cast<std::size_t>(d)] = next_classes;
      rep.push_back(c);
      next_classes++;
    }
    std::vector<std::vector<char>> next_above(static_cast<std::size_t>(next_classes), std::vector<char>(static_cast<std::size_t>(next_classes), 0));
    long pairs = 0, old_pairs = 0;
    for (int c = 0; c < classes; c++)
      for (int d = 0; d < classes; d++) old_pairs += above[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)];
    for (int c = 0; c < next_classes; c++)
      for (int d = 0; d < next_classes; d++) {
        bool r = sig_above[static_cast<std::size_t>(rep[static_cast<std::size_t>(c)])][static_cast<std::size_t>(rep[static_cast<std::size_t>(d)])];
        next_above[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] = r;
        pairs += r;
      }
    for (int q = 0; q < n; q++) next[static_cast<std::size_t>(q)] = merged[static_cast<std::size_t>(next[static_cast<std::size_t>(q)])];
    bool stable = next_classes == classes && pairs == old_pairs;
    cls = std::move(next);
    classes = next_classes;
    above = std::move(next_above);
    if (stable) break;
  }

}

bool Reducer::simulate(RAutomaton& a) {
  int n = a.size();
  if (n == 0) return false;
  if (!full_relation_pays(a)) return merge_equal(a);
  std::vector<int> cls;
  int classes = 0;
  std::vector<std::vector<char>> above;
  similar(a, cls, classes, above);

  // The quotient; then the edges that a greater edge of the same state
  // covers lose those letters.
  bool changed = classes < n;
  RAutomaton b = quotient(a, cls, classes);
  for (auto& edges : b.out) {
    std::vector<Bdd> covered(edges.size(), BDD_FALSE);
    for (std::size_t i = 0; i < edges.size(); i++)
      for (std::size_t j = 0; j < edges.size(); j++) {
        // An edge to a class strictly above: the order on classes has no
        // cycles once mutually similar states are merged, so some edge
        // always keeps a letter that all of them had.
        if (i != j && above[static_cast<std::size_t>(edges[i].dst)][static_cast<std::size_t>(edges[j].dst)])
          covered[i] = bdd.Or(covered[i], edges[j].guard);
      }
    std::vector<REdge> kept;
    for (std::size_t i = 0; i < edges.size(); i++) {
      Bdd g = closed(bdd.Diff(edges[i].guard, covered[i]));
      if (g != edges[i].guard) changed = true;
      if (g != BDD_FALSE) kept.push_back({edges[i].dst, g});
    }
    edges = std::move(kept);
  }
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
  std::vector<int> cls(static_cast<std::size_t>(n));
  for (int q = 0; q < n; q++) cls[static_cast<std::size_t>(q)] = q;
  int classes = n;
  for (;;) {
    std::map<Signature, int> class_of;
    std::vector<int> next(static_cast<std::size_t>(n));
    std::vector<int> first_of;
    for (int q = 0; q < n; q++) {
      Signature s;
      for (const REdge& e : a.out[static_cast<std::size_t>(q)]) s.emplace_back(cls[static_cast<std::size_t>(e.dst)], e.guard);
      std::sort(s.begin(), s.end());
      // Edges to one class join their guards.
      Signature joined;
      for (const auto& [c, g] : s) {
        if (!joined.empty() && joined.back().first == c) joined.back().second = bdd.Or(joined.back().second, g);
        else joined.emplace_back(c, g);
      }
      auto [it, fresh] = class_of.try_emplace(std::move(joined), static_cast<int>(first_of.size()));
      if (fresh) first_of.push_back(q);
      next[static_cast<std::size_t>(q)] = it->second;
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

// The automaton of a's classes: each class has the edges of its first
// member, to the classes of their targets, parallel edges joined.
RAutomaton Reducer::quotient(const RAutomaton& a, const std::vector<int>& cls, int classes) {
  std::vector<int> first(static_cast<std::size_t>(classes), -1);
  for (int q = 0; q < a.size(); q++)
    if (first[static_cast<std::size_t>(cls[static_cast<std::size_t>(q)])] < 0) first[static_cast<std::size_t>(cls[static_cast<std::size_t>(q)])] = q;
  RAutomaton b;
  b.sets = a.sets;
  b.state_based = a.state_based;
  b.init = cls[static_cast<std::size_t>(a.init)];
  for (int c = 0; c < classes; c++) {
    int q = first[static_cast<std::size_t>(c)];
    std::vector<REdge> edges;
    for (const REdge& e : a.out[static_cast<std::size_t>(q)]) edges.push_back({cls[static_cast<std::size_t>(e.dst)], e.guard});
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[static_cast<std::size_t>(q)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[static_cast<std::size_t>(q)]);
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
  r.out.resize(static_cast<std::size_t>(n) + 1);
  Bdd owed = owes(0);
  // The fresh letter is read by no word; the other edges must not read it,
  // or they would match the initial state's edge.
  int fresh = AP_BASE + static_cast<int>(predicates.size());
  Bdd start = bdd.var(fresh), no_start = bdd.nvar(fresh);
  for (int p = 0; p < n; p++)
    for (const REdge& e : a.out[static_cast<std::size_t>(p)]) {
      Bdd g = bdd.And(no_sets(e.guard), no_start);
      r.out[static_cast<std::size_t>(e.dst)].push_back({p, accepting(a, e.dst) ? g : bdd.And(g, owed)});
    }
  r.out[static_cast<std::size_t>(a.init)].push_back({n, start});
  merge_parallel(r);
  std::vector<int> cls;
  int classes = 0;
  std::vector<std::vector<char>> above;
  similar(r, cls, classes, above);
  // The fresh state and the states no edge enters fall into one class:
  // those states are unreachable and are left as they are.
  if (classes == n + 1) return false;
  std::vector<int> merged(static_cast<std::size_t>(n), -1), first;
  std::vector<int> of_class(static_cast<std::size_t>(classes), -1);
  int count = 0;
  for (int q = 0; q < n; q++) {
    int c = cls[static_cast<std::size_t>(q)];
    if (c == cls[static_cast<std::size_t>(n)] || of_class[static_cast<std::size_t>(c)] < 0) {
      merged[static_cast<std::size_t>(q)] = count++;
      first.push_back(q);
      if (c != cls[static_cast<std::size_t>(n)]) of_class[static_cast<std::size_t>(c)] = merged[static_cast<std::size_t>(q)];
    } else {
      merged[static_cast<std::size_t>(q)] = of_class[static_cast<std::size_t>(c)];
    }
  }
  if (count == n) return false;
  RAutomaton b;
  b.sets = a.sets;
  b.state_based = true;
  b.init = merged[static_cast<std::size_t>(a.init)];
  b.out.resize(static_cast<std::size_t>(count));
  for (int q = 0; q < n; q++) {
    auto& edges = b.out[static_cast<std::size_t>(merged[static_cast<std::size_t>(q)])];
    for (const REdge& e : a.out[static_cast<std::size_t>(q)]) edges.push_back({merged[static_cast<std::size_t>(e.dst)], e.guard});
  }
  for (int q : first) {
    b.names.push_back(a.names.empty() ? std::string() : a.names[static_cast<std::size_t>(q)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[static_cast<std::size_t>(q)]);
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
  if (!k.tl_simp_diff || !a.state_based || a.size() == 0 || !full_relation_pays(a)) return upper;
  std::vector<int> cls;
  int classes = 0;
  std::vector<std::vector<char>> above;
  similar(a, cls, classes, above);
  for (std::size_t s = 0; s < a.out.size(); s++) {
    const auto& edges = a.out[s];
    for (std::size_t i = 0; i < edges.size(); i++)
      for (std::size_t j = 0; j < edges.size(); j++) {
        int c = cls[static_cast<std::size_t>(edges[i].dst)], d = cls[static_cast<std::size_t>(edges[j].dst)];
        if (i != j && c != d && above[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)])
          upper[s][i] = bdd.Or(upper[s][i], no_sets(edges[j].guard));
      }
  }
  return upper;
}

}  // namespace kestro
