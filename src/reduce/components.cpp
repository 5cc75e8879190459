// Strongly connected components of the -r automata and what they decide:
// which states can still reach an accepting cycle, which acceptance sets
// matter, and the numbering of the states that are kept.
#include <algorithm>

#include "../support/scc.hpp"
#include "reduce.hpp"

namespace kestro {

// A state of a Buchi automaton accepts when its edges need not owe the set.
bool Reducer::accepting(const RAutomaton& a, int s) {
  const auto& edges = a.out[static_cast<std::size_t>(s)];
  return !edges.empty() && bdd.cofactor(edges.front().guard, SET_BASE, false) != BDD_FALSE;
}

// Per component: whether an edge stays in it, and the sets that its inner
// edges can meet (a set some inner edge need not owe).
void Reducer::inner_sets(const RAutomaton& a, const std::vector<int>& comp, int count,
                         std::vector<std::vector<int>>& used, std::vector<char>& cycle) {
  used.assign(static_cast<std::size_t>(count), {});
  cycle.assign(static_cast<std::size_t>(count), 0);
  std::vector<std::vector<char>> met(static_cast<std::size_t>(count), std::vector<char>(static_cast<std::size_t>(a.sets), 0));
  for (int s = 0; s < a.size(); s++) {
    int c = comp[static_cast<std::size_t>(s)];
    if (c < 0) continue;
    for (const REdge& e : a.out[static_cast<std::size_t>(s)]) {
      if (comp[static_cast<std::size_t>(e.dst)] != c) continue;
      cycle[static_cast<std::size_t>(c)] = 1;
      for (int i = 0; i < a.sets; i++)
        if (!met[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] && bdd.cofactor(e.guard, SET_BASE + i, false) != BDD_FALSE)
          met[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = 1;
    }
  }
  for (int c = 0; c < count; c++)
    for (int i = 0; i < a.sets; i++)
      if (met[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]) used[static_cast<std::size_t>(c)].push_back(i);
}

// Component numbers per state, -1 for states not reachable from the
// initial state (or, with `every_state`, searched from each state not yet
// numbered as well, in the order of their numbers).  Components are
// numbered in the order they complete, targets before their sources: a
// later search only reaches components of earlier ones.
std::vector<int> Reducer::components(const RAutomaton& a, int& count, bool every_state) {
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  struct Graph {
    const RAutomaton& a;
    std::vector<int>& comp;
    int& count;
    std::vector<int> index, stack;
    std::vector<char> on_stack;
    int counter = 0;
    using State = int;
    struct Edge {
      State from;
      std::size_t i;  // in from's edges
    };
    Edge first(State s) { return {s, 0}; }
    bool done(State s, Edge e) { return e.i == a.out[static_cast<std::size_t>(s)].size(); }
    State target(Edge e) { return a.out[static_cast<std::size_t>(e.from)][e.i].dst; }
    Edge next(Edge e) { return {e.from, e.i + 1}; }
    bool visited(State s) { return index[static_cast<std::size_t>(s)] >= 0; }
    int enter(State s) {
      index[static_cast<std::size_t>(s)] = counter;
      stack.push_back(s);
      on_stack[static_cast<std::size_t>(s)] = 1;
      return counter++;
    }
    int index_on_stack(State s) {
      return on_stack[static_cast<std::size_t>(s)] ? index[static_cast<std::size_t>(s)] : -1;
    }
    void complete(State s) {
      int t;
      do {
        t = stack.back();
        stack.pop_back();
        on_stack[static_cast<std::size_t>(t)] = 0;
        comp[static_cast<std::size_t>(t)] = count;
      } while (t != s);
      count++;
    }
  };
  int n = a.size();
  std::vector<int> comp(at(n), -1);
  count = 0;
  if (n == 0) return comp;
  Graph g{a, comp, count, std::vector<int>(at(n), -1), {}, std::vector<char>(at(n), 0)};
  strong_components(g, a.init);
  for (int root = 0; every_state && root < n; root++)
    if (!g.visited(root)) strong_components(g, root);
  return comp;
}

// Per component of `comp`: whether an accepting cycle, a cycle of a
// component whose inner edges together meet every set, can be reached
// from it.  Components complete targets first, so one pass in that order
// sees every target's answer before its sources'.
std::vector<char> Reducer::leads_to_acceptance(const RAutomaton& a, const std::vector<int>& comp, int count) {
  std::vector<std::vector<int>> used;
  std::vector<char> cycle;
  inner_sets(a, comp, count, used, cycle);
  std::vector<char> useful(static_cast<std::size_t>(count), 0);
  std::vector<std::vector<int>> states_of(static_cast<std::size_t>(count));
  for (int s = 0; s < a.size(); s++)
    if (comp[static_cast<std::size_t>(s)] >= 0) states_of[static_cast<std::size_t>(comp[static_cast<std::size_t>(s)])].push_back(s);
  for (int c = 0; c < count; c++) {
    bool u = cycle[static_cast<std::size_t>(c)] && static_cast<int>(used[static_cast<std::size_t>(c)].size()) == a.sets;
    for (int s : states_of[static_cast<std::size_t>(c)])
      for (const REdge& e : a.out[static_cast<std::size_t>(s)])
        if (useful[static_cast<std::size_t>(comp[static_cast<std::size_t>(e.dst)])]) u = true;
    useful[static_cast<std::size_t>(c)] = u;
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
  if (a.size() == 0 || !keep[static_cast<std::size_t>(a.init)]) {
    a = std::move(b);
    return;
  }
  std::vector<int> id(static_cast<std::size_t>(a.size()), -1);
  std::vector<int> order{a.init};
  id[static_cast<std::size_t>(a.init)] = 0;
  for (std::size_t i = 0; i < order.size(); i++)
    for (const REdge& e : a.out[static_cast<std::size_t>(order[i])])
      if (keep[static_cast<std::size_t>(e.dst)] && id[static_cast<std::size_t>(e.dst)] < 0) {
        id[static_cast<std::size_t>(e.dst)] = static_cast<int>(order.size());
        order.push_back(e.dst);
      }
  for (int s : order) {
    std::vector<REdge> edges;
    for (REdge& e : a.out[static_cast<std::size_t>(s)])
      if (id[static_cast<std::size_t>(e.dst)] >= 0) edges.push_back({id[static_cast<std::size_t>(e.dst)], e.guard});
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[static_cast<std::size_t>(s)]);
    b.level.push_back(a.level.empty() ? 0 : a.level[static_cast<std::size_t>(s)]);
  }
  a = std::move(b);
}

// Removes the states that are unreachable or, with component
// simplification, from which no accepting cycle can be reached: a cycle of
// a component whose inner edges together meet every acceptance set.
void Reducer::prune_useless(RAutomaton& a) {
  int n = a.size();
  if (n == 0) return;
  std::vector<int> keep(static_cast<std::size_t>(n), 1);
  int count = 0;
  std::vector<int> comp = components(a, count);
  for (int s = 0; s < n; s++)
    if (comp[static_cast<std::size_t>(s)] < 0) keep[static_cast<std::size_t>(s)] = 0;
  if (options.scc_simplification) {
    std::vector<char> useful = leads_to_acceptance(a, comp, count);
    for (int s = 0; s < n; s++)
      if (comp[static_cast<std::size_t>(s)] >= 0 && !useful[static_cast<std::size_t>(comp[static_cast<std::size_t>(s)])])
        keep[static_cast<std::size_t>(s)] = 0;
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
    for (REdge& e : a.out[static_cast<std::size_t>(s)])
      if (comp[static_cast<std::size_t>(s)] != comp[static_cast<std::size_t>(e.dst)]) e.guard = no_sets(e.guard);
}

// One edge per target: parallel edges join their guards.
void Reducer::merge_parallel(RAutomaton& a) {
  // The entry of each target in the state at hand, -1 when none; the
  // guards are joined in the order of the edges.
  std::vector<int> at(a.out.size(), -1);
  for (auto& edges : a.out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < edges.size(); i++) {
      int& slot = at[static_cast<std::size_t>(edges[i].dst)];
      if (slot < 0) {
        slot = static_cast<int>(kept);
        edges[kept++] = edges[i];
      } else {
        Bdd& g = edges[static_cast<std::size_t>(slot)].guard;
        g = bdd.Or(g, edges[i].guard);
      }
    }
    edges.resize(kept);
    for (const REdge& e : edges) at[static_cast<std::size_t>(e.dst)] = -1;
  }
}

}  // namespace kestro
