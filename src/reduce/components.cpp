// Strongly connected components of the -r automata and what they decide:
// which states can still reach an accepting cycle, which acceptance sets
// matter, and the numbering of the states that are kept.
#include <algorithm>
#include <map>

#include "reduce.hpp"

namespace kestro {

bool RAutomaton::accepting(int s) const {
  const auto& edges = out[static_cast<std::size_t>(s)];
  return !edges.empty() && has_mark(edges.front().marks, 0);
}

// Tarjan's algorithm with an explicit stack: component numbers per state,
// -1 for states not reachable from the initial state.  Components are
// numbered in the order they complete, targets before their sources.
std::vector<int> Reducer::components(const RAutomaton& a, int& count) {
  int n = a.size();
  std::vector<int> comp(static_cast<std::size_t>(n), -1), index(static_cast<std::size_t>(n), -1),
      low(static_cast<std::size_t>(n), 0);
  std::vector<int> stack;
  std::vector<char> on_stack(static_cast<std::size_t>(n), 0);
  std::vector<std::pair<int, std::size_t>> calls;  // state, next edge
  count = 0;
  if (n == 0) return comp;
  int counter = 0;
  auto enter = [&](int s) {
    index[static_cast<std::size_t>(s)] = low[static_cast<std::size_t>(s)] = counter++;
    stack.push_back(s);
    on_stack[static_cast<std::size_t>(s)] = 1;
    calls.push_back({s, 0});
  };
  enter(a.init);
  while (!calls.empty()) {
    auto& [s, e] = calls.back();
    const auto& edges = a.out[static_cast<std::size_t>(s)];
    if (e < edges.size()) {
      int t = edges[e++].dst;
      if (index[static_cast<std::size_t>(t)] < 0) enter(t);
      else if (on_stack[static_cast<std::size_t>(t)])
        low[static_cast<std::size_t>(s)] = std::min(low[static_cast<std::size_t>(s)], index[static_cast<std::size_t>(t)]);
      continue;
    }
    int done = s;
    calls.pop_back();
    if (!calls.empty()) {
      int parent = calls.back().first;
      low[static_cast<std::size_t>(parent)] = std::min(low[static_cast<std::size_t>(parent)], low[static_cast<std::size_t>(done)]);
    }
    if (low[static_cast<std::size_t>(done)] == index[static_cast<std::size_t>(done)]) {
      int t;
      do {
        t = stack.back();
        stack.pop_back();
        on_stack[static_cast<std::size_t>(t)] = 0;
        comp[static_cast<std::size_t>(t)] = count;
      } while (t != done);
      count++;
    }
  }
  return comp;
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
      if (id[static_cast<std::size_t>(e.dst)] >= 0) edges.push_back({id[static_cast<std::size_t>(e.dst)], e.guard, std::move(e.marks)});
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
  if (k.tl_simp_scc) {
    std::vector<Marks> seen(static_cast<std::size_t>(count), no_marks(a.sets));
    std::vector<char> cycle(static_cast<std::size_t>(count), 0);
    for (int s = 0; s < n; s++) {
      int c = comp[static_cast<std::size_t>(s)];
      if (c < 0) continue;
      for (const REdge& e : a.out[static_cast<std::size_t>(s)])
        if (comp[static_cast<std::size_t>(e.dst)] == c) {
          cycle[static_cast<std::size_t>(c)] = 1;
          for (std::size_t w = 0; w < e.marks.size(); w++) seen[static_cast<std::size_t>(c)][w] |= e.marks[w];
        }
    }
    Marks all = all_marks(a.sets);
    // Components complete targets first, so one pass in that order sees
    // every target's answer before its sources'.
    std::vector<char> useful(static_cast<std::size_t>(count), 0);
    std::vector<std::vector<int>> states_of(static_cast<std::size_t>(count));
    for (int s = 0; s < n; s++)
      if (comp[static_cast<std::size_t>(s)] >= 0) states_of[static_cast<std::size_t>(comp[static_cast<std::size_t>(s)])].push_back(s);
    for (int c = 0; c < count; c++) {
      bool u = cycle[static_cast<std::size_t>(c)] && seen[static_cast<std::size_t>(c)] == all;
      for (int s : states_of[static_cast<std::size_t>(c)])
        for (const REdge& e : a.out[static_cast<std::size_t>(s)])
          if (useful[static_cast<std::size_t>(comp[static_cast<std::size_t>(e.dst)])]) u = true;
      useful[static_cast<std::size_t>(c)] = u;
    }
    for (int s = 0; s < n; s++)
      if (comp[static_cast<std::size_t>(s)] >= 0 && !useful[static_cast<std::size_t>(comp[static_cast<std::size_t>(s)])])
        keep[static_cast<std::size_t>(s)] = 0;
  }
  renumber(a, keep);
}

// Fewer acceptance sets, the same accepting runs.  Edges between components
// are taken finitely often, so their sets do not matter: they get all of
// them, which lets more edges and states dominate.  A set on every inner
// edge is always met, and a set that contains another one on the inner
// edges is met whenever that one is: both are dropped.
void Reducer::simplify_marks(RAutomaton& a) {
  int n = a.size();
  if (n == 0 || a.sets == 0) return;
  int count = 0;
  std::vector<int> comp = components(a, count);
  Marks all = all_marks(a.sets);
  for (int s = 0; s < n; s++)
    for (REdge& e : a.out[static_cast<std::size_t>(s)])
      if (comp[static_cast<std::size_t>(s)] != comp[static_cast<std::size_t>(e.dst)]) e.marks = all;
  std::vector<const Marks*> inner;
  for (int s = 0; s < n; s++)
    for (const REdge& e : a.out[static_cast<std::size_t>(s)])
      if (comp[static_cast<std::size_t>(s)] == comp[static_cast<std::size_t>(e.dst)]) inner.push_back(&e.marks);
  std::vector<char> dropped(static_cast<std::size_t>(a.sets), 0);
  for (int i = 0; i < a.sets; i++) {
    bool everywhere = true;
    for (const Marks* m : inner) everywhere = everywhere && has_mark(*m, i);
    if (everywhere) {
      dropped[static_cast<std::size_t>(i)] = 1;
      continue;
    }
    for (int j = 0; j < a.sets && !dropped[static_cast<std::size_t>(i)]; j++) {
      if (j == i || dropped[static_cast<std::size_t>(j)]) continue;
      bool within = true;  // every inner edge in j is in i
      for (const Marks* m : inner) within = within && (!has_mark(*m, j) || has_mark(*m, i));
      if (within) dropped[static_cast<std::size_t>(i)] = 1;
    }
  }
  std::vector<int> kept;
  for (int i = 0; i < a.sets; i++)
    if (!dropped[static_cast<std::size_t>(i)]) kept.push_back(i);
  if (static_cast<int>(kept.size()) == a.sets) return;
  int sets = static_cast<int>(kept.size());
  for (auto& edges : a.out)
    for (REdge& e : edges) {
      Marks m = no_marks(sets);
      for (int i = 0; i < sets; i++)
        if (has_mark(e.marks, kept[static_cast<std::size_t>(i)])) add_mark(m, i);
      e.marks = std::move(m);
    }
  a.sets = sets;
  merge_parallel(a);
}

// One edge per target and acceptance: parallel edges join their guards.
void Reducer::merge_parallel(RAutomaton& a) {
  for (auto& edges : a.out) {
    std::map<std::pair<int, Marks>, std::size_t> at;
    std::vector<REdge> merged;
    for (REdge& e : edges) {
      auto [it, fresh] = at.try_emplace({e.dst, e.marks}, merged.size());
      if (fresh) merged.push_back(std::move(e));
      else merged[it->second].guard = bdd.Or(merged[it->second].guard, e.guard);
    }
    edges = std::move(merged);
  }
}

}  // namespace kestro
