// From acceptance sets on edges to accepting states.  A state of the
// Buchi automaton is a state of the generalized one with a level: the
// number of the sets, in a fixed order, met since the last visit of the
// accepting level.  An edge climbs over every set it meets in that order,
// from the level it leaves (from 0 again after the accepting level).
//
// With component simplification the levels count within a component only:
// a component whose inner edges miss a set can hold no accepting cycle and
// gets one copy of its states, as does one whose inner edges all meet every
// set (its states accept); elsewhere only the sets that some inner edge
// misses are counted.  Sets met before a component do not count for the
// cycles in it, so the level on entering one is free: it is the level the
// entering edge's sets reach from 0 (all of them once the edges between
// components carry every set), and the initial state starts at level 0 or
// at the accepting level, whichever the caller asks for.
#include <map>

#include "reduce.hpp"

namespace kestro {

RAutomaton Reducer::degeneralize(const RAutomaton& a, bool start_accepting) {
  RAutomaton b;
  b.sets = 1;
  b.state_based = true;
  if (a.size() == 0) return b;
  int count = 0;
  std::vector<int> comp = components(a, count);

  // Per component: the sets its levels count, and whether it can accept.
  std::vector<std::vector<int>> counted(static_cast<std::size_t>(count));
  std::vector<char> can_accept(static_cast<std::size_t>(count), 1);
  if (k.tl_simp_scc) {
    std::vector<Marks> seen(static_cast<std::size_t>(count), no_marks(a.sets)), always(static_cast<std::size_t>(count), all_marks(a.sets));
    std::vector<char> inner(static_cast<std::size_t>(count), 0);
    for (int s = 0; s < a.size(); s++) {
      int c = comp[static_cast<std::size_t>(s)];
      if (c < 0) continue;
      for (const REdge& e : a.out[static_cast<std::size_t>(s)]) {
        if (comp[static_cast<std::size_t>(e.dst)] != c) continue;
        inner[static_cast<std::size_t>(c)] = 1;
        for (std::size_t w = 0; w < e.marks.size(); w++) {
          seen[static_cast<std::size_t>(c)][w] |= e.marks[w];
          always[static_cast<std::size_t>(c)][w] &= e.marks[w];
        }
      }
    }
    Marks all = all_marks(a.sets);
    for (int c = 0; c < count; c++) {
      can_accept[static_cast<std::size_t>(c)] = inner[static_cast<std::size_t>(c)] && seen[static_cast<std::size_t>(c)] == all;
      if (!can_accept[static_cast<std::size_t>(c)]) continue;
      for (int i = 0; i < a.sets; i++)
        if (!has_mark(always[static_cast<std::size_t>(c)], i)) counted[static_cast<std::size_t>(c)].push_back(i);
    }
  } else {
    std::vector<int> every;
    for (int i = 0; i < a.sets; i++) every.push_back(i);
    for (auto& c : counted) c = every;
  }

  std::map<std::pair<int, int>, int> id;  // (state, level) -> state of b
  std::vector<std::pair<int, int>> pairs;
  auto state_of = [&](int s, int level) {
    auto [it, fresh] = id.try_emplace({s, level}, static_cast<int>(pairs.size()));
    if (fresh) pairs.push_back({s, level});
    return it->second;
  };
  int c0 = comp[static_cast<std::size_t>(a.init)];
  state_of(a.init, start_accepting && can_accept[static_cast<std::size_t>(c0)] ? static_cast<int>(counted[static_cast<std::size_t>(c0)].size()) : 0);
  for (std::size_t i = 0; i < pairs.size(); i++) {
    auto [s, level] = pairs[i];
    int c = comp[static_cast<std::size_t>(s)];
    const std::vector<int>& sets = counted[static_cast<std::size_t>(c)];
    int top = static_cast<int>(sets.size());
    bool accepting = can_accept[static_cast<std::size_t>(c)] && level == top;
    std::vector<REdge> edges;
    for (const REdge& e : a.out[static_cast<std::size_t>(s)]) {
      int to = 0;
      int dc = comp[static_cast<std::size_t>(e.dst)];
      if (!k.tl_simp_scc || dc == c) {
        to = level == top ? 0 : level;
        while (to < top && has_mark(e.marks, sets[static_cast<std::size_t>(to)])) to++;
      } else if (can_accept[static_cast<std::size_t>(dc)]) {
        // Entering a component: the level its sets reach from 0 on this
        // edge, which is its accepting level when the edge has them all.
        const std::vector<int>& there = counted[static_cast<std::size_t>(dc)];
        while (to < static_cast<int>(there.size()) && has_mark(e.marks, there[static_cast<std::size_t>(to)])) to++;
      }
      Marks m = no_marks(1);
      if (accepting) add_mark(m, 0);
      edges.push_back({state_of(e.dst, to), e.guard, std::move(m)});
    }
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[static_cast<std::size_t>(s)]);
    b.level.push_back(accepting ? 0 : level);
  }
  b.init = 0;
  merge_parallel(b);
  return b;
}

}  // namespace kestro
