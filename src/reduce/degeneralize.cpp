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
// components carry every set) or 0, and the initial state starts at level 0
// or at the accepting level, whichever the caller asks for.
#include <algorithm>
#include <map>

#include "reduce.hpp"

namespace kestro {

namespace {

// One degeneralization of a: the sets each component's levels count, the
// levels' climb over an edge's sets, and the breadth-first build of the
// (state, level) pairs.
class Degeneralization {
 public:
  // The components and the sets each one counts, then the Buchi set's
  // variable: diagram nodes are numbered as they are made.
  Degeneralization(Reducer& r, const RAutomaton& a, bool start_accepting, Reducer::Entry enter,
                   const std::vector<int>& order)
      : r(r), a(a), start_accepting(start_accepting), enter(enter) {
    comp = r.components(a, count);
    count_sets(order);
    owed = r.owes(0);
  }
  RAutomaton build(const std::vector<int>& entry, std::vector<int>& inner);

 private:
  void count_sets(const std::vector<int>& order);
  template <typename Emit>
  void climb(Bdd g, int from, const std::vector<int>& sets, Emit emit);

  Reducer& r;
  const RAutomaton& a;
  const bool start_accepting;   // the initial state at its component's accepting level
  const Reducer::Entry enter;   // how edges from other components pick their level
  Bdd owed = BDD_FALSE;         // the Buchi set, owed
  int count = 0;                // components
  std::vector<int> comp;        // by state
  std::vector<std::vector<int>> counted;  // by component: the sets its levels count
  std::vector<char> can_accept;           // by component
};

// Per component: the sets its levels count, in `order` (a permutation of
// the sets; empty for their numbering), and whether it can accept.
void Degeneralization::count_sets(const std::vector<int>& order) {
  counted.assign(idx(count), {});
  can_accept.assign(idx(count), 1);
  if (r.options.scc_simplification) {
    std::vector<std::vector<int>> used;
    std::vector<char> cycle;
    r.inner_sets(a, comp, count, used, cycle);
    for (int c = 0; c < count; c++) {
      can_accept[idx(c)] = cycle[idx(c)] && static_cast<int>(used[idx(c)].size()) == a.sets;
      if (!can_accept[idx(c)]) continue;
      // A set that no inner edge depends on is met everywhere in it.
      for (int i = 0; i < a.sets; i++) {
        bool depends = false;
        for (int s = 0; s < a.size() && !depends; s++) {
          if (comp[idx(s)] != c) continue;
          for (const REdge& e : a.out[idx(s)])
            if (comp[idx(e.dst)] == c && r.bdd.depends(e.guard, r.set_level(i))) depends = true;
        }
        if (depends) counted[idx(c)].push_back(i);
      }
    }
  } else {
    std::vector<int> every;
    for (int i = 0; i < a.sets; i++) every.push_back(i);
    for (auto& c : counted) c = every;
  }
  if (!order.empty()) {
    std::vector<int> rank(idx(a.sets));
    for (std::size_t i = 0; i < order.size(); i++) rank[idx(order[i])] = static_cast<int>(i);
    for (auto& c : counted)
      std::sort(c.begin(), c.end(), [&](int x, int y) { return rank[idx(x)] < rank[idx(y)]; });
  }
}

// The letters of g that reach each level from `from` over `sets`: the
// farthest level each letter can reach, which is never a worse place to
// be (the level does not change what a state accepts).
template <typename Emit>
void Degeneralization::climb(Bdd g, int from, const std::vector<int>& sets, Emit emit) {
  int top = static_cast<int>(sets.size());
  Bdd reach = r.no_sets(g);
  Bdd met = g;
  for (int j = from; j <= top; j++) {
    Bdd further = BDD_FALSE;
    if (j < top) {
      met = r.bdd.cofactor(met, r.set_level(sets[idx(j)]), false);
      further = r.no_sets(met);
    }
    Bdd here = r.bdd.Diff(reach, further);
    if (here != BDD_FALSE) emit(j, here);
    reach = further;
    if (reach == BDD_FALSE) break;
  }
}

// One build; `entry` gives per state the level at which edges from other
// components enter it (-1: as `enter` says), and `inner` collects the
// lowest level at which edges within its component reach it.
RAutomaton Degeneralization::build(const std::vector<int>& entry, std::vector<int>& inner) {
  RAutomaton b;
  b.sets = 1;
  b.state_based = true;
  std::vector<std::vector<int>> id(idx(a.size()));  // by state and level: the state of b
  std::vector<std::pair<int, int>> pairs;
  auto state_of = [&](int s, int level) {
    auto& ids = id[idx(s)];
    if (ids.size() <= idx(level)) ids.resize(idx(level) + 1, -1);
    int& at = ids[idx(level)];
    if (at < 0) {
      at = static_cast<int>(pairs.size());
      pairs.push_back({s, level});
    }
    return at;
  };
  int c0 = comp[idx(a.init)];
  state_of(a.init, start_accepting && can_accept[idx(c0)] ? static_cast<int>(counted[idx(c0)].size()) : 0);
  for (std::size_t i = 0; i < pairs.size(); i++) {
    auto [s, level] = pairs[i];
    int c = comp[idx(s)];
    const std::vector<int>& sets = counted[idx(c)];
    int top = static_cast<int>(sets.size());
    bool accepting = can_accept[idx(c)] && level == top;
    std::vector<REdge> edges;
    auto add = [&](int dst, int to, Bdd g) {
      edges.push_back({state_of(dst, to), accepting ? g : r.bdd.and_cube(owed, g)});
    };
    for (const REdge& e : a.out[idx(s)]) {
      int dc = comp[idx(e.dst)];
      int at = entry[idx(e.dst)];
      if (!r.options.scc_simplification || dc == c) {
        climb(e.guard, level == top ? 0 : level, sets, [&](int to, Bdd g) {
          int& low = inner[idx(e.dst)];
          if (low < 0 || to < low) low = to;
          add(e.dst, to, g);
        });
      } else if (!can_accept[idx(dc)]) {
        add(e.dst, 0, r.no_sets(e.guard));
      } else if (at >= 0) {
        add(e.dst, at, r.no_sets(e.guard));
      } else if (enter == Reducer::Entry::climbing) {
        // Entering a component: the level its sets reach from 0 on this
        // edge, which is its accepting level when the edge owes none.
        climb(e.guard, 0, counted[idx(dc)], [&](int to, Bdd g) { add(e.dst, to, g); });
      } else {
        add(e.dst, 0, r.no_sets(e.guard));
      }
    }
    b.out.push_back(std::move(edges));
    b.names.push_back(a.names.empty() ? std::string() : a.names[idx(s)]);
    b.level.push_back(accepting ? 0 : level);
  }
  return b;
}

}  // namespace

RAutomaton Reducer::degeneralize(const RAutomaton& a, bool start_accepting, Entry enter,
                                  const std::vector<int>& order) {
  if (a.size() == 0) {
    RAutomaton b;
    b.sets = 1;
    b.state_based = true;
    return b;
  }
  Degeneralization d(*this, a, start_accepting, enter, order);
  std::vector<int> entry(idx(a.size()), -1), inner(idx(a.size()), -1);
  RAutomaton b = d.build(entry, inner);
  if (enter == Entry::reusing) {
    // Entering where the component's own edges arrive anyway saves the
    // copy that entering elsewhere makes.
    std::vector<int> unused(idx(a.size()), -1);
    b = d.build(inner, unused);
  }
  b.init = 0;
  merge_parallel(b);
  return b;
}

}  // namespace kestro
