// Strongly connected components of the -r automata and what they decide:
// which states can still reach an accepting cycle, which acceptance sets
// matter, and the numbering of the states that are kept.
#include <algorithm>
#include <map>

#include "../support/scc.hpp"
#include "reduce.hpp"

namespace kestro {

// A state of a Buchi automaton accepts when its edges need not owe the set.
bool Reducer::accepting(const RAutomaton& a, int s) {
  const auto& edges = a.out[idx(s)];
  return !edges.empty() && bdd.cofactor(edges.front().guard, set_level(0), false) != BDD_FALSE;
}

// Per component: whether an edge stays in it, and the sets that its inner
// edges can meet (a set some inner edge need not owe).
void Reducer::inner_sets(const RAutomaton& a, const std::vector<int>& comp, int count,
                         std::vector<std::vector<int>>& used, std::vector<char>& cycle) {
  used.assign(idx(count), {});
  cycle.assign(idx(count), 0);
  std::vector<std::vector<char>> met(idx(count), std::vector<char>(idx(a.sets), 0));
  for (int s = 0; s < a.size(); s++) {
    int c = comp[idx(s)];
    if (c < 0) continue;
    for (const REdge& e : a.out[idx(s)]) {
      if (comp[idx(e.dst)] != c) continue;
      cycle[idx(c)] = 1;
      for (int i = 0; i < a.sets; i++)
        if (!met[idx(c)][idx(i)] && bdd.cofactor(e.guard, set_level(i), false) != BDD_FALSE)
          met[idx(c)][idx(i)] = 1;
    }
  }
  for (int c = 0; c < count; c++)
    for (int i = 0; i < a.sets; i++)
      if (met[idx(c)][idx(i)]) used[idx(c)].push_back(i);
}

// Component numbers per state, -1 for states not reachable from the
// initial state (or, with `every_state`, searched from each state not yet
// numbered as well, in the order of their numbers).  Components are
// numbered in the order they complete, targets before their sources: a
// later search only reaches components of earlier ones.
std::vector<int> Reducer::components(const RAutomaton& a, int& count, bool every_state) {
  struct Graph : NumberedSearch {
    const RAutomaton& a;
    using State = int;
    struct Edge {
      State from;
      std::size_t i;  // in from's edges
    };
    Graph(const RAutomaton& a) : NumberedSearch(idx(a.size())), a(a) {}
    Edge first(State s) { return {s, 0}; }
    bool done(State s, Edge e) { return e.i == a.out[idx(s)].size(); }
    State target(Edge e) { return a.out[idx(e.from)][e.i].dst; }
    Edge next(Edge e) { return {e.from, e.i + 1}; }
  };
  count = 0;
  if (a.size() == 0) return {};
  Graph g(a);
  strong_components(g, a.init);
  for (int root = 0; every_state && root < a.size(); root++)
    if (!g.visited(root)) strong_components(g, root);
  count = g.count;
  return std::move(g.comp);
}

// Per component of `comp`: whether an accepting cycle, a cycle of a
// component whose inner edges together meet every set, can be reached
// from it.  Components complete targets first, so one pass in that order
// sees every target's answer before its sources'.
std::vector<char> Reducer::leads_to_acceptance(const RAutomaton& a, const std::vector<int>& comp, int count) {
  std::vector<std::vector<int>> used;
  std::vector<char> cycle;
  inner_sets(a, comp, count, used, cycle);
  std::vector<char> useful(idx(count), 0);
  std::vector<std::vector<int>> states_of(idx(count));
  for (int s = 0; s < a.size(); s++)
    if (comp[idx(s)] >= 0) states_of[idx(comp[idx(s)])].push_back(s);
  for (int c = 0; c < count; c++) {
    bool u = cycle[idx(c)] && static_cast<int>(used[idx(c)].size()) == a.sets;
    for (int s : states_of[idx(c)])
      for (const REdge& e : a.out[idx(s)])
        if (useful[idx(comp[idx(e.dst)])]) u = true;
    useful[idx(c)] = u;
  }
  return useful;
}

// Keeps the states of `keep`, numbered in breadth-first order from the
// initial state, and drops the edges to the others.  An initial state that
// is not kept leaves the empty automaton.
void Reducer::renumber(RAutomaton& a, const std::vector<int>& keep) {
  RAutomaton b;
  b.sets = a.sets;
  b.state_based = a.state_based;
  if (a.size() == 0 || !keep[idx(a.init)]) {
    a = std::move(b);
    return;
  }
  std::vector<int> id(idx(a.size()), -1);
  std::vector<int> order{a.init};
  id[idx(a.init)] = 0;
  for (std::size_t i = 0; i < order.size(); i++)
    for (const REdge& e : a.out[idx(order[i])])
      if (keep[idx(e.dst)] && id[idx(e.dst)] < 0) {
        id[idx(e.dst)] = static_cast<int>(order.size());
        order.push_back(e.dst);
      }
  for (int s : order) {
    std::vector<REdge> edges;
    for (REdge& e : a.out[idx(s)])
      if (id[idx(e.dst)] >= 0) edges.push_back({id[idx(e.dst)], e.guard});
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[idx(s)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[idx(s)]);
  }
  a = std::move(b);
}

// Removes the states that are unreachable or, with component
// simplification, from which no accepting cycle can be reached: a cycle of
// a component whose inner edges together meet every acceptance set.
void Reducer::prune_useless(RAutomaton& a) {
  int n = a.size();
  if (n == 0) return;
  std::vector<int> keep(idx(n), 1);
  int count = 0;
  std::vector<int> comp = components(a, count);
  for (int s = 0; s < n; s++)
    if (comp[idx(s)] < 0) keep[idx(s)] = 0;
  if (options.scc_simplification) {
    std::vector<char> useful = leads_to_acceptance(a, comp, count);
    for (int s = 0; s < n; s++)
      if (comp[idx(s)] >= 0 && !useful[idx(comp[idx(s)])])
        keep[idx(s)] = 0;
  }
  renumber(a, keep);
}

// Edges between components are taken finitely often, so the sets they owe
// do not matter: they owe none, which lets more edges and states dominate.
// A set that no inner edge depends on is then met on every inner edge; the
// degeneralization leaves such sets out of its levels.
void Reducer::free_edges_between_components(RAutomaton& a) {
  int n = a.size();
  if (n == 0 || a.sets == 0) return;
  int count = 0;
  std::vector<int> comp = components(a, count);
  for (int s = 0; s < n; s++)
    for (REdge& e : a.out[idx(s)])
      if (comp[idx(s)] != comp[idx(e.dst)]) e.guard = no_sets(e.guard);
}

// The letters s reads to each target, sets left out, in target order;
// targets taken through `rep` where given, edges to one joined.  States on
// no cycle, or equal but for acceptance, are compared by these.
std::vector<std::pair<int, Bdd>> Reducer::letters_by_target(const RAutomaton& a, int s, const std::vector<int>* rep) {
  std::vector<std::pair<int, Bdd>> sig;
  for (const REdge& e : a.out[idx(s)]) sig.emplace_back(rep ? (*rep)[idx(e.dst)] : e.dst, no_sets(e.guard));
  std::sort(sig.begin(), sig.end());
  std::vector<std::pair<int, Bdd>> joined;
  for (const auto& [t, g] : sig) {
    if (!joined.empty() && joined.back().first == t) joined.back().second = bdd.Or(joined.back().second, g);
    else joined.emplace_back(t, g);
  }
  return joined;
}

namespace {

// Comparisons of signatures merge_transient() makes at most per call: a
// target with many sources could otherwise make it quadratic.
constexpr std::int64_t kTransientWork = 200000;

// Per state, whether it is reached and on no cycle: alone in its
// component, without an edge to itself.
std::vector<char> passed_once(const RAutomaton& a, const std::vector<int>& comp, int count) {
  int n = a.size();
  std::vector<int> members(idx(count), 0);
  for (int s = 0; s < n; s++)
    if (comp[idx(s)] >= 0) members[idx(comp[idx(s)])]++;
  std::vector<char> once(idx(n), 0);
  for (int s = 0; s < n; s++) {
    if (comp[idx(s)] < 0 || members[idx(comp[idx(s)])] != 1) continue;
    once[idx(s)] = 1;
    for (const REdge& e : a.out[idx(s)])
      if (e.dst == s) once[idx(s)] = 0;
  }
  return once;
}

}  // namespace

// A state on no cycle is passed at most once by a run, so the sets its
// edges owe never matter: it accepts the words that its edges' letters
// lead to from their targets.  Simulation cannot see that it equals a
// state of a cycle whose edges owe sets (the tableau leaves such copies in
// front of a cycle, one per step of a counter's start).  Two states whose
// edges read, per target, the same letters accept the same words; edges
// into the one on no cycle may go to the other instead, provided that
// other completed first in the component search: it then cannot reach
// back, so no cycle is made and every cycle keeps its edges.  Targets come
// first in that order, so a copy's targets are settled before the copy.
bool Reducer::merge_transient(RAutomaton& a) {
  int n = a.size();
  if (n < 2) return false;
  int count = 0;
  std::vector<int> comp = components(a, count);
  std::vector<char> once = passed_once(a, comp, count);
  std::vector<std::vector<int>> by_comp(idx(count)), sources(idx(n));
  bool any = false;
  for (int s = 0; s < n; s++) {
    int c = comp[idx(s)];
    if (c < 0) continue;
    by_comp[idx(c)].push_back(s);
    if (once[idx(s)]) any = true;
    for (const REdge& e : a.out[idx(s)]) sources[idx(e.dst)].push_back(s);
  }
  if (!any) return false;
  std::vector<int> rep(idx(n));
  for (int s = 0; s < n; s++) rep[idx(s)] = s;
  std::vector<std::vector<int>> joined(idx(n));  // by kept state: the states sent to it
  // Per state, its edges by target (after `rep`) with the letters they read,
  // made once its targets are settled.
  std::vector<std::vector<std::pair<int, Bdd>>> letters(idx(n));
  std::vector<char> made(idx(n), 0);
  auto letters_of = [&](int s) -> const std::vector<std::pair<int, Bdd>>& {
    if (!made[idx(s)]) {
      letters[idx(s)] = letters_by_target(a, s, &rep);
      made[idx(s)] = 1;
    }
    return letters[idx(s)];
  };
  std::int64_t work = 0;
  bool merged = false;
  for (int c = 0; c < count && work < kTransientWork; c++) {
    int p = by_comp[idx(c)].front();
    if (!once[idx(p)]) continue;
    const auto& mine = letters_of(p);
    if (mine.empty()) continue;
    // A state with the same letters reads them to the first target too.
    int t = mine.front().first;
    std::vector<int> candidates = sources[idx(t)];
    for (int y : joined[idx(t)]) candidates.insert(candidates.end(), sources[idx(y)].begin(), sources[idx(y)].end());
    std::sort(candidates.begin(), candidates.end());
    for (int q : candidates) {
      if (q == p || rep[idx(q)] != q || comp[idx(q)] >= c) continue;
      if (++work > kTransientWork) break;
      if (letters_of(q) != mine) continue;
      rep[idx(p)] = q;
      joined[idx(q)].push_back(p);
      merged = true;
      break;
    }
  }
  if (!merged) return false;
  for (auto& edges : a.out)
    for (REdge& e : edges) e.dst = rep[idx(e.dst)];
  a.init = rep[idx(a.init)];
  merge_parallel(a);
  std::vector<int> keep(idx(n));
  for (int s = 0; s < n; s++) keep[idx(s)] = rep[idx(s)] == s;
  renumber(a, keep);
  return true;
}

namespace {

// Pairs of edges bypass_unions() compares at most per call, and the
// states a union may be split into: each edge into it becomes one per part.
constexpr std::int64_t kUnionWork = 1000000;
constexpr std::size_t kUnionParts = 4;

using ByTarget = std::vector<std::pair<int, Bdd>>;  // a state's letters per target, sorted by target
using Readers = std::vector<const ByTarget*>;       // some states' letters

// bypass_unions()'s search: the parts of each union found, and the edges
// moved to them, on an automaton whose languages it keeps.
class Unions {
 public:
  Unions(Reducer& r, RAutomaton& a, const Reducer::Order* above) : r(r), a(a), above(above) {}
  bool run();

 private:
  bool within(const Readers& part, const Readers& whole);
  bool parts_of(int q, std::vector<int>& parts);
  void mark_reaching(int q);
  void redirect(int q, const std::vector<int>& parts);

  Reducer& r;
  RAutomaton& a;
  const Reducer::Order* above;            // on a's states where given: (t, u) when u's words include t's
  std::vector<std::vector<int>> sources;  // by state: the states with an edge to it, as edges move
  std::vector<char> gone;                 // by state: bypassed, or never reached: no part
  std::vector<int> reaches;               // by state: the stamp of the last union it reaches
  int stamp = 0;                          // mark_reaching()'s, one per union asked
  std::int64_t work = 0;  // pairs of edges compared, and edges walked back
};

// Whether each letter that `part` reads to a target t, some state of
// `whole` reads to t or to a state whose words include t's.
bool Unions::within(const Readers& part, const Readers& whole) {
  for (const ByTarget* p : part)
    for (const auto& [t, g] : *p) {
      Bdd offered = BDD_FALSE;
      for (const ByTarget* w : whole) {
        work += static_cast<std::int64_t>(w->size());
        for (const auto& [u, h] : *w)
          if (u == t || (above && (*above)(t, u))) offered = r.bdd.Or(offered, h);
      }
      if (!r.guard_implies(g, offered)) return false;
    }
  return true;
}

// Marks with a new stamp the states that reach q, q included.
void Unions::mark_reaching(int q) {
  stamp++;
  std::vector<int> stack{q};
  reaches[idx(q)] = stamp;
  while (!stack.empty()) {
    int u = stack.back();
    stack.pop_back();
    for (int v : sources[idx(u)]) {
      work++;
      if (reaches[idx(v)] != stamp) {
        reaches[idx(v)] = stamp;
        stack.push_back(v);
      }
    }
  }
}

// The fewest parts, in state order, whose words are q's together, none
// of them reaching q; false where there are none such within the bounds.
// Parts are looked for among q's targets and their other sources.
bool Unions::parts_of(int q, std::vector<int>& parts) {
  const ByTarget mine = r.letters_by_target(a, q);
  const Readers whole{&mine};
  std::vector<int> candidates;
  for (const auto& [t, g] : mine) {
    candidates.push_back(t);
    candidates.insert(candidates.end(), sources[idx(t)].begin(), sources[idx(t)].end());
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  parts.clear();
  std::vector<ByTarget> letters;
  for (int s : candidates) {
    if (s == q || gone[idx(s)]) continue;
    if (work > kUnionWork) break;
    ByTarget theirs = r.letters_by_target(a, s);
    if (theirs.empty() || !within({&theirs}, whole)) continue;
    parts.push_back(s);
    letters.push_back(std::move(theirs));
  }
  if (parts.size() < 2) return false;
  Readers used;
  for (const ByTarget& l : letters) used.push_back(&l);
  if (!within(whole, used)) return false;
  // Parts that reach q are left out, and the others asked again.
  mark_reaching(q);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < parts.size(); i++)
    if (reaches[idx(parts[i])] != stamp) {
      parts[kept] = parts[i];
      used[kept++] = used[i];
    }
  if (kept < parts.size()) {
    parts.resize(kept);
    used.resize(kept);
    if (kept < 2 || !within(whole, used)) return false;
  }
  // Each in turn left out where the others suffice.
  for (std::size_t i = 0; i < used.size() && used.size() > 1 && work <= kUnionWork;) {
    Readers without = used;
    without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
    if (within(whole, without)) {
      used = std::move(without);
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      i++;
    }
  }
  return parts.size() <= kUnionParts && work <= kUnionWork;
}

// Each edge into q goes to each of its parts instead, in their order,
// where the edge was.
void Unions::redirect(int q, const std::vector<int>& parts) {
  std::vector<int> from = sources[idx(q)];
  std::sort(from.begin(), from.end());
  from.erase(std::unique(from.begin(), from.end()), from.end());
  for (int p : from) {
    std::vector<REdge> edges;
    for (const REdge& e : a.out[idx(p)]) {
      if (e.dst != q) {
        edges.push_back(e);
        continue;
      }
      for (int s : parts) {
        edges.push_back({s, e.guard});
        sources[idx(s)].push_back(p);
      }
    }
    a.out[idx(p)] = std::move(edges);
  }
  sources[idx(q)].clear();
  gone[idx(q)] = 1;
}

bool Unions::run() {
  const int n = a.size();
  int count = 0;
  std::vector<int> comp = r.components(a, count);
  const std::vector<char> once = passed_once(a, comp, count);
  sources.assign(idx(n), {});
  for (int s = 0; s < n; s++)
    for (const REdge& e : a.out[idx(s)]) sources[idx(e.dst)].push_back(s);
  gone.assign(idx(n), 0);
  // Unreached states are no parts.
  for (int s = 0; s < n; s++)
    if (comp[idx(s)] < 0) gone[idx(s)] = 1;
  reaches.assign(idx(n), 0);
  bool changed = false;
  std::vector<int> parts;
  for (int q = 0; q < n && work < kUnionWork; q++) {
    if (!once[idx(q)] || q == a.init || sources[idx(q)].empty() || !parts_of(q, parts)) continue;
    redirect(q, parts);
    changed = true;
  }
  if (!changed) return false;
  r.merge_parallel(a);
  std::vector<int> keep(idx(n));
  for (int s = 0; s < n; s++) keep[idx(s)] = comp[idx(s)] >= 0 && !gone[idx(s)];
  r.renumber(a, keep);
  return true;
}

}  // namespace

// A state on no cycle whose words are those of a few other states
// together can go: the edges into it go to each of them instead.  Its
// words are those its letters lead to from its targets (a run passes it
// once, so the sets its edges owe never matter); each part's letters lead
// to targets whose words its own targets' words include, and its letters
// all lead to a part's.  A part must not reach it: then a run that takes a
// new edge never comes back to one, no cycle is made, and the automaton
// keeps its words.  Simulation cannot remove such a state, since no one
// part simulates it; the tableau makes one where a disjunction of X's
// became X of a disjunction.  Where the automaton is simulate()'s last
// one, its order tells whose words include whose; elsewhere only the same
// target does.
bool Reducer::bypass_unions(RAutomaton& a) {
  if (a.size() < 3) return false;
  return Unions(*this, a, same_edges(a.out, simulated_out) ? &simulated_above : nullptr).run();
}

namespace {

// Edges of a Buchi automaton up to which align_acceptance() compares its
// states, and the steps of its searches for rejecting cycles.
constexpr std::int64_t kAlignEdges = 100000;
constexpr std::int64_t kAlignWork = 200000;

// Whether s lies on a cycle whose other states all reject: the search
// goes from s through rejecting states only.  Past `work` it answers yes,
// which keeps the acceptance as it is.
bool on_rejecting_cycle(const RAutomaton& a, const std::vector<char>& acc, int s, std::vector<char>& seen,
                        std::int64_t& work) {
  std::vector<int> stack{s}, marked;
  bool cycle = false;
  while (!stack.empty() && !cycle) {
    int u = stack.back();
    stack.pop_back();
    for (const REdge& e : a.out[idx(u)]) {
      if (--work < 0 || e.dst == s) {
        cycle = true;
        break;
      }
      if (acc[idx(e.dst)] || seen[idx(e.dst)]) continue;
      seen[idx(e.dst)] = 1;
      marked.push_back(e.dst);
      stack.push_back(e.dst);
    }
  }
  for (int u : marked) seen[idx(u)] = 0;
  return cycle;
}

}  // namespace

// Two states of a Buchi automaton whose edges read the same letters to the
// same targets may differ only in whether they accept.  A state on no cycle
// whose other states all reject may change that without changing a word:
// stop accepting (each cycle through it passes another accepting state) or
// start (each cycle through it did already).  Either makes the two equal,
// and the simulation then merges them.
bool Reducer::align_acceptance(RAutomaton& a) {
  int n = a.size();
  if (n < 2 || !a.state_based) return false;
  if (a.edges() > kAlignEdges) return false;
  std::vector<char> acc(idx(n));
  for (int s = 0; s < n; s++) acc[idx(s)] = accepting(a, s);
  using Letters = std::vector<std::pair<int, Bdd>>;
  auto letters_of = [&](int s) { return letters_by_target(a, s); };
  std::map<Letters, int> rejecting;  // a rejecting state by its letters, the first
  for (int s = 0; s < n; s++)
    if (!acc[idx(s)] && !a.out[idx(s)].empty()) rejecting.try_emplace(letters_of(s), s);
  std::vector<char> seen(idx(n), 0);
  std::int64_t work = kAlignWork;
  bool changed = false;
  Bdd owed = owes(0);
  for (int s = 0; s < n && work > 0; s++) {
    if (!acc[idx(s)] || a.out[idx(s)].empty()) continue;
    auto it = rejecting.find(letters_of(s));
    if (it == rejecting.end()) continue;
    int t = it->second;
    if (acc[idx(t)]) continue;  // started accepting for another state
    if (!on_rejecting_cycle(a, acc, s, seen, work)) {
      for (REdge& e : a.out[idx(s)]) e.guard = bdd.and_cube(owed, no_sets(e.guard));
      acc[idx(s)] = 0;
      changed = true;
    } else if (!on_rejecting_cycle(a, acc, t, seen, work)) {
      for (REdge& e : a.out[idx(t)]) e.guard = no_sets(e.guard);
      acc[idx(t)] = 1;
      changed = true;
    }
  }
  return changed;
}

// One edge per target: parallel edges join their guards.
void Reducer::merge_parallel(RAutomaton& a) {
  // The entry of each target in the state at hand, -1 when none; the
  // guards are joined in the order of the edges.
  std::vector<int> at(a.out.size(), -1);
  for (auto& edges : a.out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < edges.size(); i++) {
      int& slot = at[idx(edges[i].dst)];
      if (slot < 0) {
        slot = static_cast<int>(kept);
        edges[kept++] = edges[i];
      } else {
        Bdd& g = edges[idx(slot)].guard;
        g = bdd.Or(g, edges[i].guard);
      }
    }
    edges.resize(kept);
    for (const REdge& e : edges) at[idx(e.dst)] = -1;
  }
}

}  // namespace kestro
