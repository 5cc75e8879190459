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
bool Reducer::merge_checked(RAutomaton& a, int f) {
  if (a.size() < 2 || a.size() > kMergeStates) return false;
  const RAutomaton t = tableau(negate(f), kNegationStates);
  if (tableau_cut) return false;
  // Sets above the predicates in the order can make a guard exponential
  // (every G F member of a conjunction): each product edge would pay it.
  std::size_t nodes = 0;
  for (const auto& out : t.out)
    for (const REdge& e : out) nodes += bdd.size(e.guard);
  if (nodes > kNegationNodes) return false;
  std::int64_t budget = kMergeBudget;
  auto edges = [](const RAutomaton& x) {
    std::int64_t n = 0;
    for (const auto& out : x.out) n += static_cast<std::int64_t>(out.size());
    return n;
  };
  // The table below pairs every edge of a with every edge of t.
  budget -= edges(a) * edges(t);
  if (budget < 0) return false;
  // Merging only adds runs, so what the table of the automaton before any
  // merge rules out stays ruled out after some.
  std::vector<char> live, reached;
  pair_table(a, t, live, reached);
  const std::size_t width = idx(t.size());
  const std::size_t words = (width + 63) / 64;
  // The two tables as rows of bits, one row per state of a.
  std::vector<std::uint64_t> reached_bits(idx(a.size()) * words, 0), live_bits(reached_bits.size(), 0);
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
  std::vector<char> alive(idx(a.size()), 1);
  bool changed = false;
  for (bool again = true; again && budget > 0 && scan > 0;) {
    again = false;
    for (int p = 0; p < a.size() && scan > 0; p++)
      for (int q = p + 1; q < a.size() && alive[idx(p)]; q++) {
        if (!alive[idx(q)] || !may_merge(p, q)) continue;
        RAutomaton c = merged(a, p, q);
        if (intersects(c, t, budget)) continue;
        a = std::move(c);
        alive[idx(q)] = 0;
        again = changed = true;
      }
  }
  if (changed) prune_useless(a);
  return changed;
}

}  // namespace kestro
