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

constexpr int kFullRelationLimit = 400;  // states up to which the whole order is computed

// The edges of a state with targets replaced by classes, one entry per
// class, in class order.
using Signature = std::vector<std::pair<int, Bdd>>;

}  // namespace

bool Reducer::simulate(RAutomaton& a) {
  int n = a.size();
  if (n == 0) return false;
  if (n > kFullRelationLimit) return merge_equal(a);
  bool full = true;

  std::vector<int> cls(static_cast<std::size_t>(n), 0);
  int classes = 1;
  std::vector<std::vector<char>> above{{1}};  // above[c][d]: d simulates c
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
        if (!r && full && above[static_cast<std::size_t>(old_of[static_cast<std::size_t>(c)])][static_cast<std::size_t>(old_of[static_cast<std::size_t>(d)])])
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

  // The quotient, each class with the edges of its first member; then the
  // edges that a greater edge of the same state covers lose those letters.
  std::vector<int> first(static_cast<std::size_t>(classes), -1);
  for (int q = 0; q < n; q++)
    if (first[static_cast<std::size_t>(cls[static_cast<std::size_t>(q)])] < 0) first[static_cast<std::size_t>(cls[static_cast<std::size_t>(q)])] = q;
  RAutomaton b;
  b.sets = a.sets;
  b.state_based = a.state_based;
  b.init = cls[static_cast<std::size_t>(a.init)];
  bool changed = classes < n;
  for (int c = 0; c < classes; c++) {
    int q = first[static_cast<std::size_t>(c)];
    std::vector<REdge> edges;
    for (const REdge& e : a.out[static_cast<std::size_t>(q)]) edges.push_back({cls[static_cast<std::size_t>(e.dst)], e.guard});
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[static_cast<std::size_t>(q)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[static_cast<std::size_t>(q)]);
  }
  merge_parallel(b);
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
    // Classes only ever join: a state keeps its class's first member.
    std::vector<int> joined_cls(static_cast<std::size_t>(n));
    for (int q = 0; q < n; q++) joined_cls[static_cast<std::size_t>(q)] = next[static_cast<std::size_t>(q)];
    cls = std::move(joined_cls);
    if (count == classes) break;
    classes = count;
  }
  if (classes == n) return false;
  std::vector<int> first(static_cast<std::size_t>(classes), -1);
  for (int q = 0; q < n; q++)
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
  a = std::move(b);
  return true;
}

}  // namespace kestro
