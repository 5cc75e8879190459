// Merging states of the Buchi automaton where the negation proves it safe.
//
// Merging two states, their edges joined and the merged state accepting
// when either was, only ever adds words: every run of the automaton is
// still a run.  So the merged automaton still accepts the formula's words,
// and it accepts no others exactly when it shares no word with the
// negation's automaton.  That emptiness check decides each merge; it finds
// the merges that simulation cannot see, such as an initial state that a
// prefix-independent member can absorb, or a valid formula's automaton
// that collapses to one state.
#include <unordered_map>

#include "../support/scc.hpp"
#include "reduce.hpp"

namespace kestro {

namespace {

// States up to which merges are tried.  The degeneralization can leave a
// copy of the states before a cycle at another level, which only a merge
// removes: [] (X X X X X X X X p U q) ends at 257 states, rv-counter 6 at
// 388, where 256 and 384 are the states the formula needs.
constexpr int kMergeStates = 1024;
// Words of the tables of pairs that the search for candidate merges may
// read in all, past which no further candidate is looked at: with 1024
// states and 256 of the negation's it reads 2 million a pass.
constexpr std::int64_t kScanBudget = 8000000;
constexpr std::size_t kNegationStates = 256;  // the negation's automaton, likewise
constexpr std::int64_t kMergeBudget = 100000;  // product edges built by all checks of one formula
constexpr std::size_t kNegationNodes = 4096;  // diagram nodes of the negation's guards, likewise
// Edges of the pair graph that the checks of one formula's merges may walk
// in all, past which no further merge is tried.
constexpr std::int64_t kWalkBudget = 500000;

// The edges of the product state of x in the Buchi automaton b and y in
// the generalized automaton t: t's sets, then b's acceptance (b_owes) owed
// where x does not accept; `state_of` numbers the target pairs.
template <typename StateOf>
std::vector<REdge> product_edges(Reducer& r, const RAutomaton& b, int x, const RAutomaton& t, int y, Bdd b_owes,
                                 StateOf&& state_of) {
  const bool acc = r.accepting(b, x);
  std::vector<REdge> edges;
  for (const REdge& e : b.out[idx(x)]) {
    Bdd letters = r.no_sets(e.guard);
    for (const REdge& f : t.out[idx(y)]) {
      Bdd g = r.bdd.And(letters, f.guard);
      if (g != BDD_FALSE) edges.push_back({state_of(e.dst, f.dst), acc ? g : r.bdd.And(g, b_owes)});
    }
  }
  return edges;
}

// The product of a Buchi automaton b and the generalized automaton t over
// every pair (x, y), numbered x * width + y, as a bare graph: per pair,
// its edges with the sets of t each can meet as bits.  Whether b's set is
// met depends on x alone, so merged states decide it when a check runs.
struct PairGraph {
  std::size_t width = 0;
  std::vector<std::vector<std::pair<int, std::uint64_t>>> out;  // by pair: (target pair, t's sets met)
};

PairGraph pair_graph(Reducer& r, const RAutomaton& b, const RAutomaton& t) {
  PairGraph g;
  g.width = idx(t.size());
  std::vector<int> set_levels;
  for (int i = 0; i < t.sets; i++) set_levels.push_back(r.set_level(i));
  g.out.resize(idx(b.size()) * g.width);
  // b's letters do not depend on the sets, so an edge of b and one of t
  // meet set i on a common letter of b's edge and t's with set i met.
  // Those guards of t are made once per edge, and the sets met once per
  // distinct letters of b, which many edges share, testing each pair
  // without making a node.
  std::vector<Bdd> with_set;  // per edge of t, in order: its guard with each set met
  for (int y = 0; y < t.size(); y++)
    for (const REdge& f : t.out[idx(y)])
      for (int i = 0; i < t.sets; i++) with_set.push_back(r.bdd.cofactor(f.guard, set_levels[idx(i)], false));
  constexpr std::uint64_t kApart = ~std::uint64_t{0};  // no common letter
  std::unordered_map<Bdd, std::size_t> row_of;  // by letters: where their row starts in rows
  std::vector<std::uint64_t> rows;              // per letters and edge of t: the sets met as bits, or kApart
  auto row = [&](Bdd letters) {
    auto [at, fresh] = row_of.try_emplace(letters, rows.size());
    if (!fresh) return at->second;
    std::size_t k = 0;
    for (int y = 0; y < t.size(); y++)
      for (const REdge& f : t.out[idx(y)]) {
        std::uint64_t met = kApart;
        if (r.bdd.intersects(letters, f.guard)) {
          met = 0;
          for (int i = 0; i < t.sets; i++)
            if (r.bdd.intersects(letters, with_set[k * idx(t.sets) + idx(i)])) met |= std::uint64_t{1} << i;
        }
        rows.push_back(met);
        k++;
      }
    return at->second;
  };
  for (int x = 0; x < b.size(); x++)
    for (const REdge& e : b.out[idx(x)]) {
      const std::size_t first = row(r.no_sets(e.guard));
      std::size_t k = first;
      for (int y = 0; y < t.size(); y++)
        for (const REdge& f : t.out[idx(y)]) {
          const std::uint64_t met = rows[k++];
          if (met != kApart) g.out[idx(x) * g.width + idx(y)].push_back({e.dst * t.size() + f.dst, met});
        }
    }
  return g;
}

// The classes of b's states that the merges so far made, and the check of
// one more merge on the product graph: the product of the merged automaton
// is the pair graph with the pairs of one class taken as one, its edges
// meeting b's set where a member accepts.  So each check walks a graph,
// with no diagram operation, and answers as intersects() on the merged
// automaton would.
struct MergeClasses {
  const PairGraph& graph;
  std::vector<int> rep;                    // by state: its class, the number of its first member
  std::vector<std::vector<int>> members;   // by class
  std::vector<char> accepts;               // by class: a member accepts
  std::uint64_t all_sets;                  // t's sets and b's, as bits
  std::uint64_t b_set;                     // b's set's bit
  int init_pair;                           // b's initial state's class with t's initial state
  int join_p = -1, join_q = -1;            // the merge being checked: q's class into p's

  // Makes the merge of q's class into p's for good.
  void join(int p, int q) {
    for (int x : members[idx(q)]) rep[idx(x)] = p;
    members[idx(p)].insert(members[idx(p)].end(), members[idx(q)].begin(), members[idx(q)].end());
    members[idx(q)].clear();
    accepts[idx(p)] = accepts[idx(p)] || accepts[idx(q)];
    join_p = join_q = -1;
  }
  int class_of(int x) const {
    const int c = rep[idx(x)];
    return c == join_q ? join_p : c;
  }
  int node_of(int pair) const {
    const int w = static_cast<int>(graph.width);
    return class_of(pair / w) * w + pair % w;
  }
  // The members of a class, the merged one holding both.
  std::size_t size_of(int c) const {
    return members[idx(c)].size() + (c == join_p ? members[idx(join_q)].size() : 0);
  }
  int member(int c, std::size_t k) const {
    const auto& m = members[idx(c)];
    return k < m.size() ? m[k] : members[idx(join_q)][k - m.size()];
  }
  bool class_accepts(int c) const { return accepts[idx(c)] || (c == join_p && accepts[idx(join_q)]); }
};

// Each state of b its own class, for the merges to come; t's sets and b's
// as bits where a word holds them.
MergeClasses merge_classes(Reducer& r, const RAutomaton& b, const RAutomaton& t, const PairGraph& graph) {
  const bool fits = t.sets < 63;
  MergeClasses classes{graph, {}, {}, {}, fits ? (std::uint64_t{2} << t.sets) - 1 : 0,
                       fits ? std::uint64_t{1} << t.sets : 0, b.init * t.size() + t.init};
  for (int x = 0; x < b.size(); x++) {
    classes.rep.push_back(x);
    classes.members.push_back({x});
    classes.accepts.push_back(r.accepting(b, x));
  }
  return classes;
}

// The pair graph as the merges so far (and the one being checked) make
// it, walked by the search for components; each edge walked is one unit
// of `work`.
struct ClassGraph : NumberedSearch {
  const MergeClasses& m;
  std::int64_t& work;
  using State = int;
  struct Edge {
    State from;
    std::size_t k, i;  // member k of the class, its edge i
  };
  ClassGraph(const MergeClasses& m, std::int64_t& work) : NumberedSearch(m.graph.out.size()), m(m), work(work) {}
  int width() const { return static_cast<int>(m.graph.width); }
  const std::vector<std::pair<int, std::uint64_t>>& edges_of(State s, std::size_t k) const {
    return m.graph.out[idx(m.member(s / width(), k)) * idx(width()) + idx(s % width())];
  }
  Edge settle(Edge e) const {
    while (e.k < m.size_of(e.from / width()) && e.i == edges_of(e.from, e.k).size()) {
      e.k++;
      e.i = 0;
    }
    return e;
  }
  Edge first(State s) { return settle({s, 0, 0}); }
  bool done(State s, Edge e) { return e.k == m.size_of(s / width()); }
  State target(Edge e) {
    work--;
    return m.node_of(edges_of(e.from, e.k)[e.i].first);
  }
  Edge next(Edge e) { return settle({e.from, e.k, e.i + 1}); }
  // Per component: the sets its inner edges meet, b's on the edges of
  // classes that accept.
  std::vector<std::uint64_t> inner_sets() {
    std::vector<std::uint64_t> met(idx(count), 0);
    for (int s : entered) {
      const int c = comp[idx(s)];
      const int cls = s / width();
      const std::uint64_t own = m.class_accepts(cls) ? m.b_set : 0;
      for (std::size_t k = 0; k < m.size_of(cls); k++)
        for (const auto& [dst, sets] : edges_of(s, k)) {
          work--;
          if (comp[idx(m.node_of(dst))] == c) met[idx(c)] |= sets | own;
        }
    }
    return met;
  }
};

// Whether the product of the automaton merged as `classes` says (with q's
// class joined to p's) and t has an accepting cycle reached from the
// initial pair, searched with g; true, the safe answer, once g's work
// is spent.
bool merged_product_meets(MergeClasses& m, ClassGraph& g, int p, int q) {
  // A negation without a state has no pair: nothing is reached.
  if (m.graph.width == 0) return false;
  // Spent by the checks before: the answer is the safe one, without
  // another search that would only overrun the budget again.
  if (g.work < 0) return true;
  m.join_p = p;
  m.join_q = q;
  g.reset();
  std::int64_t& work = g.work;
  strong_components(g, m.node_of(m.init_pair));
  if (work < 0) return true;
  const std::vector<std::uint64_t> met = g.inner_sets();
  if (work < 0) return true;
  for (std::uint64_t x : met)
    if (x == m.all_sets) return true;
  return false;
}

// pair_table() from the pair graph of the automaton before any merge.
void pair_tables(const MergeClasses& m, std::vector<char>& live, std::vector<char>& reached) {
  const std::size_t n = m.graph.out.size();
  live.assign(n, 0);
  reached.assign(n, 0);
  if (n == 0) return;
  std::int64_t unbounded = INT64_MAX;
  ClassGraph g(m, unbounded);
  for (int s = 0; s < static_cast<int>(n); s++)
    if (!g.visited(s)) strong_components(g, s);
  // Components complete targets first: one pass in that order sees every
  // target's answer before its sources'.
  const std::vector<std::uint64_t> met = g.inner_sets();
  std::vector<std::vector<int>> nodes_of(idx(g.count));
  for (std::size_t s = 0; s < n; s++) nodes_of[idx(g.comp[s])].push_back(static_cast<int>(s));
  std::vector<char> useful(idx(g.count), 0);
  for (int c = 0; c < g.count; c++) {
    bool u = met[idx(c)] == m.all_sets;
    for (int s : nodes_of[idx(c)])
      for (const auto& [dst, sets] : m.graph.out[idx(s)]) u = u || useful[idx(g.comp[idx(dst)])];
    useful[idx(c)] = u;
  }
  for (std::size_t s = 0; s < n; s++) live[s] = useful[idx(g.comp[s])];
  std::vector<int> todo{m.init_pair};
  reached[idx(m.init_pair)] = 1;
  while (!todo.empty()) {
    const int s = todo.back();
    todo.pop_back();
    for (const auto& [dst, sets] : m.graph.out[idx(s)])
      if (!reached[idx(dst)]) {
        reached[idx(dst)] = 1;
        todo.push_back(dst);
      }
  }
}

// Tries the merges of every pair of the n states, lower numbers first,
// again while one is made and `going()` holds, skipping the pairs that the
// tables rule out: a merge of p and q that leaves no word common to both
// automata needs, for every pair (p, y) reached, (q, y) not live, and the
// same the other way round.  `merge(p, q)` checks one and makes it; true
// when some merge was made.
template <typename Going, typename Merge>
bool merge_candidates(int n, std::size_t width, const std::vector<char>& live, const std::vector<char>& reached,
                      Going going, Merge merge) {
  const std::size_t words = (width + 63) / 64;
  // The two tables as rows of bits, one row per state.
  std::vector<std::uint64_t> reached_bits(idx(n) * words, 0), live_bits(reached_bits.size(), 0);
  for (std::size_t i = 0; i < live.size(); i++) {
    const std::size_t at = i / width * words + i % width / 64;
    const std::uint64_t bit = std::uint64_t{1} << (i % width % 64);
    if (reached[i]) reached_bits[at] |= bit;
    if (live[i]) live_bits[at] |= bit;
  }
  std::int64_t scan = kScanBudget;
  auto may_merge = [&](int p, int q) {
    scan -= static_cast<std::int64_t>(words);
    const std::size_t pw = idx(p) * words, qw = idx(q) * words;
    for (std::size_t k = 0; k < words; k++)
      if ((reached_bits[pw + k] & live_bits[qw + k]) | (reached_bits[qw + k] & live_bits[pw + k])) return false;
    return true;
  };
  std::vector<char> alive(idx(n), 1);
  bool changed = false;
  for (bool again = true; again && going() && scan > 0;) {
    again = false;
    for (int p = 0; p < n && scan > 0; p++)
      for (int q = p + 1; q < n && alive[idx(p)]; q++) {
        if (!alive[idx(q)] || !may_merge(p, q) || !merge(p, q)) continue;
        alive[idx(q)] = 0;
        again = changed = true;
      }
  }
  return changed;
}

}  // namespace

// Whether some word has an accepting run of the Buchi automaton b and one
// of the generalized automaton t.  Gives true, the safe answer, once the
// budget is spent.
bool Reducer::intersects(const RAutomaton& b, const RAutomaton& t, std::int64_t& budget) {
  if (b.size() == 0 || t.size() == 0) return false;
  RAutomaton p;
  p.sets = t.sets + 1;  // t's sets, then b's acceptance
  const Bdd b_owes = owes(t.sets);
  const std::size_t width = idx(t.size());
  std::vector<int> id(idx(b.size()) * width, -1);
  std::vector<std::pair<int, int>> pairs;
  auto state_of = [&](int x, int y) {
    int& slot = id[idx(x) * width + idx(y)];
    if (slot < 0) {
      slot = static_cast<int>(pairs.size());
      pairs.push_back({x, y});
    }
    return slot;
  };
  p.init = state_of(b.init, t.init);
  for (std::size_t i = 0; i < pairs.size(); i++) {
    auto [x, y] = pairs[i];
    budget -= static_cast<std::int64_t>(b.out[idx(x)].size()) *
              static_cast<std::int64_t>(t.out[idx(y)].size());
    if (budget < 0) return true;
    p.out.push_back(product_edges(*this, b, x, t, y, b_owes, state_of));
  }
  int count = 0;
  std::vector<int> comp = components(p, count);
  std::vector<std::vector<int>> used;
  std::vector<char> cycle;
  inner_sets(p, comp, count, used, cycle);
  for (int c = 0; c < count; c++)
    if (cycle[idx(c)] && static_cast<int>(used[idx(c)].size()) == p.sets) return true;
  return false;
}

// Per pair of a state x of b and a state y of t, at x * t.size() + y:
// whether some word has accepting runs of b from x and of t from y
// (`live`), and whether the pair is reached from the initial pair
// (`reached`).  A merge of p and q that leaves no word common to both
// automata needs, for every pair (p, y) reached, (q, y) not live, and the
// same the other way round: the merged state can go on as either one.
void Reducer::pair_table(const RAutomaton& b, const RAutomaton& t, std::vector<char>& live, std::vector<char>& reached) {
  const int width = t.size();
  RAutomaton p;
  p.sets = t.sets + 1;
  const Bdd b_owes = owes(t.sets);
  for (int x = 0; x < b.size(); x++) {
    for (int y = 0; y < width; y++)
      p.out.push_back(product_edges(*this, b, x, t, y, b_owes, [width](int u, int v) { return u * width + v; }));
  }
  const std::size_t n = p.out.size();
  live.assign(n, 0);
  reached.assign(n, 0);
  // No pair at all when either automaton has no state: nothing is reached,
  // so every merge passes.
  if (n == 0) return;
  int count = 0;
  std::vector<int> comp = components(p, count, true);
  std::vector<char> good = leads_to_acceptance(p, comp, count);
  for (std::size_t s = 0; s < n; s++) live[s] = good[idx(comp[s])];
  std::vector<int> todo{b.init * width + t.init};
  reached[idx(todo[0])] = 1;
  while (!todo.empty()) {
    int s = todo.back();
    todo.pop_back();
    for (const REdge& e : p.out[idx(s)])
      if (!reached[idx(e.dst)]) {
        reached[idx(e.dst)] = 1;
        todo.push_back(e.dst);
      }
  }
}

// The Buchi automaton a with state q merged into state p.  q keeps no
// edges and no edge leads to it; the caller drops it.
RAutomaton Reducer::merged(const RAutomaton& a, int p, int q) {
  RAutomaton c = a;
  bool acc = accepting(a, p) || accepting(a, q);
  for (auto& edges : c.out)
    for (REdge& e : edges)
      if (e.dst == q) e.dst = p;
  auto& into = c.out[idx(p)];
  auto& from = c.out[idx(q)];
  into.insert(into.end(), from.begin(), from.end());
  from.clear();
  for (REdge& e : into) {
    if (acc) {
      e.guard = no_sets(e.guard);
      continue;
    }
    // The set's variable before the letters, in a statement of its own:
    // node numbers follow the order nodes are made in.
    Bdd owed = owes(0);
    e.guard = bdd.And(no_sets(e.guard), owed);
  }
  if (c.init == q) c.init = p;
  merge_parallel(c);
  return c;
}

// Pre: a is a Buchi automaton of formula f.  Merges every pair of states,
// lower numbers first, that the check against the negation's automaton
// allows; true when some merge was made.
bool Reducer::merge_checked(RAutomaton& a, int f, std::int64_t* shared_walk, bool sole) {
  std::int64_t own_walk = kWalkBudget;
  std::int64_t& walk = shared_walk ? *shared_walk : own_walk;
  if (a.size() < 2 || a.size() > kMergeStates || walk <= 0) return false;
  // The table below pairs every edge of a with every edge of the
  // negation's automaton, within kMergeBudget: an automaton merged alone
  // stops the negation's tableau past the edges that leaves (tv-uu 8 built
  // 5,248 edges, 68 M instructions, to give up at once).  A cut negation
  // has more edges than its limit, so it is of no use to a limit as large.
  const std::int64_t a_edges = a.edges();
  const std::size_t edge_limit =
      sole && a_edges > 0 ? static_cast<std::size_t>(kMergeBudget / a_edges) : SIZE_MAX;
  // The negation's automaton once per formula: each automaton of a tie
  // asks for it again.
  if (negation_of != f || (negation_cut && negation_edge_limit < edge_limit)) {
    negation = tableau(negate(f), kNegationStates, edge_limit);
    negation_cut = tableau_cut;
    negation_edge_limit = edge_limit;
    negation_of = f;
  }
  tableau_cut = negation_cut;
  if (tableau_cut) return false;
  const RAutomaton& t = negation;
  // Sets above the predicates in the order can make a guard exponential
  // (every G F member of a conjunction): each product edge would pay it.
  std::size_t nodes = 0;
  for (const auto& out : t.out)
    for (const REdge& e : out) nodes += bdd.size(e.guard);
  if (nodes > kNegationNodes) return false;
  std::int64_t budget = kMergeBudget;
  budget -= a_edges * t.edges();
  if (budget < 0) return false;
  // The checks walk the pair graph where a word of bits holds the sets;
  // past that, they build the product of each merged automaton.
  const bool bits_hold_sets = t.sets < 63;
  const PairGraph graph = bits_hold_sets ? pair_graph(*this, a, t) : PairGraph{};
  MergeClasses classes = merge_classes(*this, a, t, graph);
  // Merging only adds runs, so what the table of the automaton before any
  // merge rules out stays ruled out after some.
  std::vector<char> live, reached;
  if (bits_hold_sets) pair_tables(classes, live, reached);
  else pair_table(a, t, live, reached);
  ClassGraph search(classes, walk);
  // A check: true when the merge of q into p adds no word, and then made.
  auto merge = [&](int p, int q) {
    if (bits_hold_sets) {
      if (merged_product_meets(classes, search, p, q)) return false;
      a = merged(a, p, q);
      classes.join(p, q);
      return true;
    }
    RAutomaton c = merged(a, p, q);
    if (intersects(c, t, budget)) return false;
    a = std::move(c);
    return true;
  };
  const bool changed =
      merge_candidates(a.size(), idx(t.size()), live, reached, [&] { return walk > 0 && budget > 0; }, merge);
  if (changed) prune_useless(a);
  return changed;
}

}  // namespace kestro
