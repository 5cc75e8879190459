// The one search for strongly connected components that every automaton
// of both constructions is analysed with.
#ifndef KESTRO_SUPPORT_SCC_HPP
#define KESTRO_SUPPORT_SCC_HPP

#include <vector>

#include "idx.hpp"

namespace kestro {

// Tarjan's search from `root`, without recursion, over the states that
// `root` reaches.  The graph type walks the automaton and keeps the
// search's stack of states, each in its own representation:
//
//   using State, Edge;                 a state, and where its walk of edges is
//   Edge first(State s);               the walk of s's edges, at its first
//   bool done(State s, Edge e);        whether the walk is past s's last edge
//   State target(Edge e);  Edge next(Edge e);
//   bool visited(State s);             whether a search has entered s
//   int enter(State s);                marks s entered, pushes it on the stack
//                                      and gives its discovery number
//   int index_on_stack(State s);       its discovery number while on the
//                                      stack, else -1
//   void complete(State s);            s roots a component: pops the stack
//                                      down to s and does what the caller wants
//
// Components complete in the order of Tarjan's search: a component
// completes after every component it reaches.
template <typename Graph>
void strong_components(Graph& g, typename Graph::State root) {
  using State = typename Graph::State;
  using Edge = typename Graph::Edge;
  struct Frame {
    State s;
    Edge e;     // the next edge to follow
    int index;  // discovery number
    int low;    // the smallest discovery number known reachable on the stack
  };
  std::vector<Frame> frames;
  auto enter = [&](State s) {
    int index = g.enter(s);
    frames.push_back({s, g.first(s), index, index});
  };
  enter(root);
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (!g.done(f.s, f.e)) {
      State t = g.target(f.e);
      f.e = g.next(f.e);
      if (!g.visited(t)) {
        enter(t);  // f is not used again: the push may move it
      } else if (int index = g.index_on_stack(t); index >= 0 && index < f.low) {
        f.low = index;
      }
      continue;
    }
    int low = f.low;
    if (f.low == f.index) g.complete(f.s);
    frames.pop_back();
    if (!frames.empty() && low < frames.back().low) frames.back().low = low;
  }
}

// The search's bookkeeping for states numbered from 0: per state its
// component (-1 until it completes) and discovery number (-1 until
// entered), the stack, and the states entered, so that another search
// resets only those.  A graph type over such states derives from it and
// adds its walk of edges.
struct NumberedSearch {
  std::vector<int> comp, index;  // by state: its component; its discovery number
  std::vector<int> stack;        // the states of components not yet complete
  std::vector<char> on_stack;    // by state
  std::vector<int> entered;      // the states entered, in order
  int counter = 0;               // discovery numbers handed out
  int count = 0;                 // components completed

  explicit NumberedSearch(std::size_t n) : comp(n, -1), index(n, -1), on_stack(n, 0) {}
  bool visited(int s) const { return index[idx(s)] >= 0; }
  int enter(int s) {
    entered.push_back(s);
    index[idx(s)] = counter;
    stack.push_back(s);
    on_stack[idx(s)] = 1;
    return counter++;
  }
  int index_on_stack(int s) const { return on_stack[idx(s)] ? index[idx(s)] : -1; }
  void complete(int s) {
    int t;
    do {
      t = stack.back();
      stack.pop_back();
      on_stack[idx(t)] = 0;
      comp[idx(t)] = count;
    } while (t != s);
    count++;
  }
  // Ready for another search, the storage kept.
  void reset() {
    for (int s : entered) {
      comp[idx(s)] = -1;
      index[idx(s)] = -1;
    }
    entered.clear();
    counter = count = 0;
  }
};

}  // namespace kestro

#endif
