// A minimal weak deterministic automaton where the formula allows one.
//
// For an obligation property the subset construction of the Buchi
// automaton, with a component of subsets accepting exactly when it holds a
// cycle through an accepting state of the automaton, recognizes the same
// words; minimized like a finite automaton it is often far smaller than
// any automaton simulation reaches (Dax, Eisinger and Klaedtke, "Mechanizing
// the powerset construction for restricted classes of omega-automata").
// Whether the property is an obligation is not decided beforehand: the
// candidate is kept only when two emptiness checks prove it equal to the
// formula, against the formula's automaton and against its negation's.
#include <algorithm>
#include <functional>
#include <map>

#include "reduce.hpp"

namespace kestro {

namespace {

constexpr int kMaxSubsets = 256;  // subsets beyond which the attempt is given up
// Pairs of edges the two emptiness checks of one candidate may test, past
// which the candidate is given up.  Its worth is unknown until both
// checks end: under [] p1 || ... || [] p8 they tested 490,000 pairs for
// an automaton no smaller than the one at hand; the collections need at
// most 27,000.
constexpr std::int64_t kCheckBudget = 100000;
// Guard operations of the subset construction and of the search for its
// accepting components, past which the attempt is given up: the weak
// automata that the collections and the families end with take at most
// 44,000, while attempts that the check then refutes took up to 1.2 million
// (<> [] p1 || ... || <> [] p8, which has none).
constexpr std::int64_t kSubsetWork = 250000;

}  // namespace

// ! f in negation normal form.
int Reducer::negate(int f) {
  const RFormula x = formulas[idx(f)];
  switch (x.op) {
    case ROp::True: return f_false();
    case ROp::False: return f_true();
    case ROp::Ap: return intern(ROp::NotAp, x.ap, {});
    case ROp::NotAp: return intern(ROp::Ap, x.ap, {});
    case ROp::And:
    case ROp::Or: {
      std::vector<int> kids;
      for (int c : x.kids) kids.push_back(negate(c));
      return x.op == ROp::And ? mk_or(kids) : mk_and(kids);
    }
    case ROp::Next: return mk_next(negate(x.kids[0]));
    case ROp::Until:
    case ROp::Release: {
      // Right operand first, each in its own statement: formula ids follow
      // the order of interning, which the arguments of one call leave open.
      int right = negate(x.kids[1]);
      int left = negate(x.kids[0]);
      return x.op == ROp::Until ? mk_release(left, right) : mk_until(left, right);
    }
  }
  return f;
}

// Whether some word has a run of w and an accepting run of t together,
// with w's run ending in a component whose `accepting` flag is `want`.
// True, the answer that keeps no candidate, once `budget` pairs of edges
// are spent.
bool Reducer::meets(const RAutomaton& w, const std::vector<char>& accepting, bool want, const RAutomaton& t,
                    std::int64_t& budget) {
  if (w.size() == 0 || t.size() == 0) return false;
  RAutomaton p;
  p.sets = t.sets;
  std::map<std::pair<int, int>, int> id;
  std::vector<std::pair<int, int>> pairs;
  auto state_of = [&](int a, int b) {
    auto [it, fresh] = id.try_emplace({a, b}, static_cast<int>(pairs.size()));
    if (fresh) pairs.push_back({a, b});
    return it->second;
  };
  state_of(w.init, t.init);
  // Only whether a product edge exists and which of t's sets it can meet
  // matter here, so the conjunctions are tested, not built: an edge's guard
  // owes exactly the sets it cannot meet.  Its letters, per edge of w, and
  // t's guards with each set met, per edge of t, are made once.
  std::vector<std::vector<Bdd>> letters(w.out.size());
  for (std::size_t a = 0; a < w.out.size(); a++)
    for (const REdge& x : w.out[a]) letters[a].push_back(no_sets(x.guard));
  std::vector<std::vector<std::vector<Bdd>>> met(t.out.size());
  auto met_of = [&](int b) -> const std::vector<std::vector<Bdd>>& {
    auto& m = met[idx(b)];
    if (m.empty())
      for (const REdge& y : t.out[idx(b)]) {
        std::vector<Bdd> by_set;
        for (int i = 0; i < t.sets; i++) by_set.push_back(bdd.cofactor(y.guard, set_level(i), false));
        m.push_back(std::move(by_set));
      }
    return m;
  };
  for (std::size_t i = 0; i < pairs.size(); i++) {
    auto [a, b] = pairs[i];
    std::vector<REdge> edges;
    const auto& xs = w.out[idx(a)];
    const auto& ys = t.out[idx(b)];
    budget -= static_cast<std::int64_t>(xs.size()) * static_cast<std::int64_t>(ys.size());
    if (budget < 0) return true;
    const auto& ms = met_of(b);
    std::vector<int> owed_levels;
    for (std::size_t xi = 0; xi < xs.size(); xi++) {
      Bdd l = letters[idx(a)][xi];
      for (std::size_t yi = 0; yi < ys.size(); yi++) {
        if (!bdd.intersects(l, ys[yi].guard)) continue;
        // The cube of the sets owed, made from its deepest level up.
        owed_levels.clear();
        for (int k = 0; k < t.sets; k++)
          if (!bdd.intersects(l, ms[yi][idx(k)])) owed_levels.push_back(set_level(k));
        std::sort(owed_levels.begin(), owed_levels.end(), std::greater<>());
        Bdd owed = BDD_TRUE;
        for (int level : owed_levels) owed = bdd.make(level, BDD_FALSE, owed);
        edges.push_back({state_of(xs[xi].dst, ys[yi].dst), owed});
      }
    }
    p.out.push_back(std::move(edges));
    if (static_cast<int>(pairs.size()) > 20000) return true;  // too big to decide: assume it does
  }
  int count = 0;
  std::vector<int> comp = components(p, count);
  std::vector<std::vector<int>> used;
  std::vector<char> cycle;
  inner_sets(p, comp, count, used, cycle);
  std::vector<int> member(idx(count), -1);
  for (int s = 0; s < p.size(); s++)
    if (comp[idx(s)] >= 0) member[idx(comp[idx(s)])] = s;
  for (int c = 0; c < count; c++) {
    if (!cycle[idx(c)] || static_cast<int>(used[idx(c)].size()) != p.sets) continue;
    int s = member[idx(c)];
    if ((accepting[idx(pairs[idx(s)].first)] != 0) == want) return true;
  }
  return false;
}

// The subset construction of b into w: per subset of b's states, its
// letters split by which edges of its members they take.  False past
// kMaxSubsets subsets.
bool Reducer::subset_automaton(const RAutomaton& b, RAutomaton& w, std::vector<std::vector<int>>& subsets) {
  std::map<std::vector<int>, int> id;
  subsets.clear();
  auto subset_of = [&](std::vector<int> s) {
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    auto [it, fresh] = id.try_emplace(s, static_cast<int>(subsets.size()));
    if (fresh) subsets.push_back(s);
    return it->second;
  };
  subset_of({b.init});
  for (std::size_t i = 0; i < subsets.size(); i++) {
    if (static_cast<int>(subsets.size()) > kMaxSubsets) return false;
    std::vector<std::pair<Bdd, std::vector<int>>> regions{{BDD_TRUE, {}}};
    for (int q : std::vector<int>(subsets[i]))
      for (const REdge& e : b.out[idx(q)]) {
        Bdd guard = no_sets(e.guard);
        std::vector<std::pair<Bdd, std::vector<int>>> split;
        wdba_work += static_cast<std::int64_t>(regions.size());
        if (wdba_work > kSubsetWork) return false;
        for (auto& [r, to] : regions) {
          Bdd in = bdd.And(r, guard), out_ = bdd.Diff(r, guard);
          if (in != BDD_FALSE) {
            std::vector<int> more = to;
            more.push_back(e.dst);
            split.push_back({in, std::move(more)});
          }
          if (out_ != BDD_FALSE) split.push_back({out_, to});
        }
        regions = std::move(split);
        if (regions.size() > 4 * idx(kMaxSubsets)) return false;
      }
    std::vector<REdge> edges;
    std::map<int, std::size_t> at;
    for (auto& [r, to] : regions) {
      if (to.empty()) continue;
      int d = subset_of(to);
      auto [it, fresh] = at.try_emplace(d, edges.size());
      if (fresh) edges.push_back({d, r});
      else edges[it->second].guard = bdd.Or(edges[it->second].guard, r);
    }
    w.out.push_back(std::move(edges));
  }
  if (static_cast<int>(subsets.size()) > kMaxSubsets) return false;
  return true;
}

// Per state of the subset automaton w of b: whether its component accepts,
// which it does when the product of it with b has a cycle through an
// accepting state of b.
std::vector<char> Reducer::accepting_components(const RAutomaton& w, const std::vector<std::vector<int>>& subsets,
                                                const RAutomaton& b) {
  int count = 0;
  std::vector<int> comp = components(w, count);
  std::vector<char> comp_accepting(idx(count), 0);
  {
    RAutomaton p;
    p.sets = 1;
    std::map<std::pair<int, int>, int> pid;
    std::vector<std::pair<int, int>> pairs;
    auto state_of = [&](int s, int q) {
      auto [it, fresh] = pid.try_emplace({s, q}, static_cast<int>(pairs.size()));
      if (fresh) pairs.push_back({s, q});
      return it->second;
    };
    for (int s = 0; s < w.size(); s++)
      for (int q : subsets[idx(s)]) state_of(s, q);
    for (std::size_t i = 0; i < pairs.size(); i++) {
      auto [s, q] = pairs[i];
      std::vector<REdge> edges;
      for (const REdge& x : w.out[idx(s)]) {
        if (comp[idx(x.dst)] != comp[idx(s)]) continue;
        wdba_work += static_cast<std::int64_t>(b.out[idx(q)].size());
        if (wdba_work > kSubsetWork) return {};
        for (const REdge& y : b.out[idx(q)]) {
          Bdd g = bdd.And(x.guard, y.guard);  // y's set: owed unless q accepts
          if (no_sets(g) != BDD_FALSE) edges.push_back({state_of(x.dst, y.dst), g});
        }
      }
      p.out.push_back(std::move(edges));
    }
    // Every pair is a start.
    int pcount = 0;
    std::vector<int> pc = components(p, pcount, true);
    std::vector<std::vector<int>> used;
    std::vector<char> cycle;
    inner_sets(p, pc, pcount, used, cycle);
    for (std::size_t i = 0; i < pairs.size(); i++) {
      int c = pc[i];
      if (cycle[idx(c)] && used[idx(c)].size() == 1)
        comp_accepting[idx(comp[idx(pairs[i].first)])] = 1;
    }
  }
  std::vector<char> accepting(idx(w.size()));
  for (int s = 0; s < w.size(); s++) accepting[idx(s)] = comp_accepting[idx(comp[idx(s)])];
  return accepting;
}

// Whether w, with the acceptance of its states, has exactly the words of
// formula f, whose generalized automaton is g: no word of ! f is accepted,
// and none of f rejected.
bool Reducer::equals_formula(const RAutomaton& w, const std::vector<char>& accepting, const RAutomaton& g, int f) {
  int nf = negate(f);
  RAutomaton t = tableau(nf, 1000);
  if (tableau_cut) return false;
  std::int64_t budget = kCheckBudget;
  if (meets(w, accepting, true, t, budget)) return false;
  // The words w has no run on are rejected too: a rejecting sink takes them.
  RAutomaton full = w;
  std::vector<char> full_accepting = accepting;
  int sink = full.size();
  full.out.push_back({{sink, BDD_TRUE}});
  full_accepting.push_back(0);
  for (int s = 0; s < sink; s++) {
    Bdd any = BDD_FALSE;
    for (const REdge& e : full.out[idx(s)]) any = bdd.Or(any, e.guard);
    if (any != BDD_TRUE) full.out[idx(s)].push_back({sink, bdd.Not(any)});
  }
  if (meets(full, full_accepting, false, g, budget)) return false;
  return true;
}

// w minimized as a finite automaton, its states accepting where
// `accepting` says: classes split by acceptance, then by the classes their
// edges go to.
RAutomaton Reducer::minimized(const RAutomaton& w, const std::vector<char>& accepting) {
  std::vector<int> cls(idx(w.size()));
  for (int s = 0; s < w.size(); s++) cls[idx(s)] = accepting[idx(s)];
  int classes = -1;
  for (;;) {
    std::map<std::pair<int, std::vector<std::pair<int, Bdd>>>, int> class_of;
    std::vector<int> next(idx(w.size()));
    for (int s = 0; s < w.size(); s++) {
      std::map<int, Bdd> joined;
      for (const REdge& e : w.out[idx(s)]) {
        Bdd& x = joined.try_emplace(cls[idx(e.dst)], BDD_FALSE).first->second;
        x = bdd.Or(x, e.guard);
      }
      std::vector<std::pair<int, Bdd>> sig(joined.begin(), joined.end());
      auto [it, fresh] = class_of.try_emplace({cls[idx(s)], sig}, static_cast<int>(class_of.size()));
      next[idx(s)] = it->second;
    }
    int now = static_cast<int>(class_of.size());
    cls = std::move(next);
    if (now == classes) break;
    classes = now;
  }
  const std::vector<int> first = first_members(cls, classes);
  RAutomaton m;
  m.sets = 1;
  m.state_based = true;
  m.init = cls[idx(w.init)];
  Bdd owed = owes(0);
  for (int c = 0; c < classes; c++) {
    int s = first[idx(c)];
    std::vector<REdge> edges;
    for (const REdge& e : w.out[idx(s)])
      edges.push_back({cls[idx(e.dst)], accepting[idx(s)] ? e.guard : bdd.And(e.guard, owed)});
    m.out.push_back(std::move(edges));
    m.names.emplace_back();
    m.level.push_back(0);
  }
  merge_parallel(m);
  prune_useless(m);
  return m;
}

// The minimal weak deterministic automaton of b into `out`, when b's words
// are those of formula f and an obligation property; false otherwise.  `g`
// is f's generalized automaton.
bool Reducer::weak_deterministic(const RAutomaton& b, const RAutomaton& g, int f, RAutomaton& out) {
  if (b.size() == 0) return false;
  wdba_work = 0;
  RAutomaton w;
  std::vector<std::vector<int>> subsets;
  if (!subset_automaton(b, w, subsets)) return false;
  const std::vector<char> accepting = accepting_components(w, subsets, b);
  if (accepting.empty()) return false;  // over its work budget
  if (!equals_formula(w, accepting, g, f)) return false;
  out = minimized(w, accepting);
  return true;
}

}  // namespace kestro
