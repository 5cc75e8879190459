// A minimal weak deterministic automaton where the formula allows one.
//
// For an obligation property the subset construction of the Buchi
// automaton, with a component of subsets accepting exactly when it holds a
// cycle through an accepting state of the automaton, recognizes the same
// words; minimized like a finite automaton it is often far smaller than
// any automaton simulation reaches (Dax, Eisinger and Klaedtke, "Mechanizing
// the powerset construction for restricted classes of omega-automata").
// Whether the property is an obligation is not decided beforehand: the
// candidate is kept only when it is proved equal to the formula, by the
// shape of the Buchi automaton or by an emptiness check against the
// negation's automaton.
#include <algorithm>
#include <functional>
#include <map>

#include "reduce.hpp"

namespace kestro {

namespace {

constexpr int kMaxSubsets = 256;  // subsets beyond which the attempt is given up
// Pairs of edges the emptiness check of one candidate may test, past
// which the candidate is given up.  Its worth is unknown until the check
// ends: under [] p1 || ... || [] p8 the checks tested 490,000 pairs for
// an automaton no smaller than the one at hand; the collections need at
// most 27,000.
constexpr std::int64_t kCheckBudget = 100000;
// Guard operations of the subset construction and of the search for its
// accepting components, past which the attempt is given up: the weak
// automata that the collections and the families end with take at most
// 44,000, while attempts that the check then refutes took up to 1.2 million
// (<> [] p1 || ... || <> [] p8, which has none).
constexpr std::int64_t kSubsetWork = 250000;

// Whether the letters of one state's edges are pairwise disjoint.  Cubes
// share a letter unless some predicate is in one and negated in the other,
// which bits of their literals tell; other guards are tested as diagrams.
class DisjointLetters {
 public:
  explicit DisjointLetters(std::size_t predicates) : words((predicates + 63) / 64 + 1) {}
  // Also fills `letters` with those of `out` not made yet.  False where a
  // split of more regions than the subset construction allows would follow.
  bool holds(Reducer& r, const std::vector<REdge>& out, std::vector<Bdd>& letters);

 private:
  bool opposed(std::size_t j, std::size_t k) const {
    for (std::size_t w = 0; w < words; w++)
      if ((bit_row(j, true)[w] & bit_row(k, false)[w]) | (bit_row(j, false)[w] & bit_row(k, true)[w])) return true;
    return false;
  }
  const std::uint64_t* bit_row(std::size_t j, bool positive) const {
    return &literals[(j * 2 + (positive ? 0 : 1)) * words];
  }
  std::size_t words;                    // per row of predicates
  std::vector<std::uint64_t> literals;  // by edge: the predicates its cube asserts, then those it negates
  std::vector<char> is_cube;            // by edge
  std::vector<std::pair<int, bool>> cube;
};

bool DisjointLetters::holds(Reducer& r, const std::vector<REdge>& out, std::vector<Bdd>& letters) {
  if (out.size() + 1 > 4 * idx(kMaxSubsets)) return false;
  for (std::size_t j = letters.size(); j < out.size(); j++) letters.push_back(r.no_sets(out[j].guard));
  Bdds& bdd = r.bdd;
  literals.assign(letters.size() * 2 * words, 0);
  is_cube.assign(letters.size(), 0);
  for (std::size_t j = 0; j < letters.size(); j++) {
    if (letters[j] == BDD_FALSE) return false;
    if (bdd.cube(letters[j], cube)) {
      is_cube[j] = 1;
      for (auto [level, positive] : cube) {
        const int p = Reducer::letter_at(level);
        literals[(j * 2 + (positive ? 0 : 1)) * words + idx(p >> 6)] |= std::uint64_t{1} << (p & 63);
      }
    }
    for (std::size_t k = 0; k < j; k++)
      if (is_cube[j] && is_cube[k] ? !opposed(j, k) : bdd.intersects(letters[k], letters[j])) return false;
  }
  return true;
}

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
// with w's run ending in a component that `accepting` flags.  True, the
// answer that keeps no candidate, once `budget` pairs of edges are spent.
bool Reducer::meets(const RAutomaton& w, const std::vector<char>& accepting, const RAutomaton& t,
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
    if (accepting[idx(pairs[idx(s)].first)]) return true;
  }
  return false;
}

// The subset construction of b into w: per subset of b's states, its
// letters split by which edges of its members they take.  False past
// kMaxSubsets subsets.  A region of letters names the states it reaches by
// a path in a trie of targets, each extension made once, and each path
// resolves to its subset once: no list is copied per region and edge.
bool Reducer::subset_automaton(const RAutomaton& b, RAutomaton& w, std::vector<std::vector<int>>& subsets) {
  subsets.clear();
  std::unordered_map<std::vector<int>, int, ListHash> id;
  // The trie: node 0 reaches nothing; node n extends parent[n] by target[n].
  std::vector<int> parent{-1}, target{-1}, subset_of_node{-1};
  FlatMap<int> child;  // by parent node and target, the node
  auto extend = [&](int node, int dst) {
    const std::uint64_t key = (static_cast<std::uint64_t>(node) << 32) | static_cast<std::uint32_t>(dst);
    auto [at, fresh] = child.try_emplace(key, static_cast<int>(parent.size()));
    if (fresh) {
      parent.push_back(node);
      target.push_back(dst);
      subset_of_node.push_back(-1);
    }
    return *at;
  };
  std::vector<int> members;
  auto subset_of = [&](int node) {
    if (subset_of_node[idx(node)] >= 0) return subset_of_node[idx(node)];
    members.clear();
    for (int n = node; n > 0; n = parent[idx(n)]) members.push_back(target[idx(n)]);
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    auto [it, fresh] = id.try_emplace(members, static_cast<int>(subsets.size()));
    if (fresh) subsets.push_back(members);
    return subset_of_node[idx(node)] = it->second;
  };
  // The letters of each edge of b, made when the edge is first split on.
  std::vector<std::vector<Bdd>> letters(b.out.size());
  subset_of(extend(0, b.init));
  struct Region {
    Bdd letters;
    int node;  // the trie node of the targets
  };
  std::vector<Region> regions, split;
  std::vector<int> edge_at;  // by subset: its edge in the state at hand, or -1
  DisjointLetters disjoint(predicates.size());
  for (std::size_t i = 0; i < subsets.size(); i++) {
    if (static_cast<int>(subsets.size()) > kMaxSubsets) return false;
    // A lone member whose edges read disjoint letters splits them into its
    // edges and the rest, which need not be made: its work is counted as
    // the split counts it, j + 1 regions before edge j.
    const int lone = subsets[i].size() == 1 ? subsets[i][0] : -1;
    if (lone >= 0 && disjoint.holds(*this, b.out[idx(lone)], letters[idx(lone)])) {
      const std::size_t m = b.out[idx(lone)].size();
      wdba_work += static_cast<std::int64_t>(m * (m + 1) / 2);
      if (wdba_work > kSubsetWork) return false;
      regions.clear();
      for (std::size_t j = 0; j < m; j++) regions.push_back({letters[idx(lone)][j], extend(0, b.out[idx(lone)][j].dst)});
    } else {
      regions.assign(1, {BDD_TRUE, 0});
      for (std::size_t k = 0; k < subsets[i].size(); k++) {
        const int q = subsets[i][k];
        auto& mine = letters[idx(q)];
        for (std::size_t j = 0; j < b.out[idx(q)].size(); j++) {
          const REdge& e = b.out[idx(q)][j];
          if (mine.size() == j) mine.push_back(no_sets(e.guard));
          const Bdd guard = mine[j];
          wdba_work += static_cast<std::int64_t>(regions.size());
          if (wdba_work > kSubsetWork) return false;
          split.clear();
          for (const Region& r : regions) {
            // Where the guard holds all of r or none, the rest is known.
            const Bdd in = bdd.And(r.letters, guard);
            const Bdd out = in == BDD_FALSE ? r.letters : in == r.letters ? BDD_FALSE : bdd.Diff(r.letters, guard);
            if (in != BDD_FALSE) split.push_back({in, extend(r.node, e.dst)});
            if (out != BDD_FALSE) split.push_back({out, r.node});
          }
          std::swap(regions, split);
          if (regions.size() > 4 * idx(kMaxSubsets)) return false;
        }
      }
    }
    std::vector<REdge> edges;
    for (const Region& r : regions) {
      if (r.node == 0) continue;
      const int d = subset_of(r.node);
      if (edge_at.size() < subsets.size()) edge_at.resize(subsets.size(), -1);
      int& at = edge_at[idx(d)];
      if (at < 0) {
        at = static_cast<int>(edges.size());
        edges.push_back({d, r.letters});
      } else {
        edges[idx(at)].guard = bdd.Or(edges[idx(at)].guard, r.letters);
      }
    }
    for (const REdge& e : edges) edge_at[idx(e.dst)] = -1;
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
    FlatMap<int> pid;  // by subset and state of b, the pair's number
    std::vector<std::pair<int, int>> pairs;
    auto state_of = [&](int s, int q) {
      const std::uint64_t key = (static_cast<std::uint64_t>(s) << 32) | static_cast<std::uint32_t>(q);
      auto [at, fresh] = pid.try_emplace(key, static_cast<int>(pairs.size()));
      if (fresh) pairs.push_back({s, q});
      return *at;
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
          // Most pairs share no letter: tested first, making no node.
          if (!bdd.intersects(x.guard, y.guard)) continue;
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

// Whether w, with the acceptance of its states, has no word that formula
// f has not.  The other inclusion always holds: along an accepting run of
// b the pairs of w's state and b's repeat, so the component w's run ends
// in has a cycle of pairs through an accepting state of b.
bool Reducer::equals_formula(const RAutomaton& w, const std::vector<char>& accepting, int f) {
  int nf = negate(f);
  RAutomaton t = tableau(nf, 1000);
  if (tableau_cut) return false;
  std::int64_t budget = kCheckBudget;
  return !meets(w, accepting, t, budget);
}

namespace {

// Whether the subset automaton of the Buchi automaton b, its components
// accepting as accepting_components() finds, has exactly b's words by b's
// shape alone:
// - every state accepts (a safety automaton): b accepts a word when it has
//   a run on every prefix, which is when w's run never ends;
// - every accepting state loops on every letter: once a run of b reaches
//   one, every later subset holds it, and an accepting component of w has
//   such a state in each of its subsets;
// - b is deterministic and each of its components accepts in all its
//   states or in none: w is b.
bool weak_by_shape(Reducer& r, const RAutomaton& b) {
  bool all_accept = true, accepting_loop_all = true;
  for (int s = 0; s < b.size(); s++) {
    const auto& edges = b.out[idx(s)];
    const bool accepts = r.accepting(b, s);
    all_accept = all_accept && accepts;
    if (accepts && !std::any_of(edges.begin(), edges.end(),
                                [s](const REdge& e) { return e.dst == s && e.guard == BDD_TRUE; }))
      accepting_loop_all = false;
  }
  if (all_accept || accepting_loop_all) return true;
  // Determinism, the costly test (every pair of a state's edges), only
  // where the cheap ones fail.
  for (int s = 0; s < b.size(); s++) {
    const auto& edges = b.out[idx(s)];
    for (std::size_t i = 0; i < edges.size(); i++)
      for (std::size_t j = i + 1; j < edges.size(); j++)
        if (r.bdd.intersects(edges[i].guard, edges[j].guard)) return false;
  }
  int count = 0;
  const std::vector<int> comp = r.components(b, count);
  std::vector<int> accepts(idx(count), -1);  // by component: 1, 0, or -1 while unseen
  for (int s = 0; s < b.size(); s++) {
    const int c = comp[idx(s)];
    if (c < 0) continue;
    const int mine = r.accepting(b, s) ? 1 : 0;
    if (accepts[idx(c)] >= 0 && accepts[idx(c)] != mine) return false;
    accepts[idx(c)] = mine;
  }
  return true;
}

}  // namespace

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
// are those of formula f and an obligation property; false otherwise.
bool Reducer::weak_deterministic(const RAutomaton& b, int f, RAutomaton& out) {
  if (b.size() == 0) return false;
  wdba_work = 0;
  RAutomaton w;
  std::vector<std::vector<int>> subsets;
  if (!subset_automaton(b, w, subsets)) return false;
  const std::vector<char> accepting = accepting_components(w, subsets, b);
  if (accepting.empty()) return false;  // over its work budget
  if (!weak_by_shape(*this, b) && !equals_formula(w, accepting, f)) return false;
  out = minimized(w, accepting);
  return true;
}

}  // namespace kestro
