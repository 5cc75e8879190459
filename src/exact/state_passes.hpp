// The passes that both stages of states run on their lists: folding a new
// state into an equal one, retargeting the transitions of removed states,
// dropping redundant transitions, and the component search's walk.
#ifndef KESTRO_EXACT_STATE_PASSES_HPP
#define KESTRO_EXACT_STATE_PASSES_HPP

#include <algorithm>
#include <type_traits>
#include <vector>

#include "construction.hpp"

namespace kestro {

// Removes transition x of s by copying its successor into it; when the
// successor is the sentinel, x becomes the sentinel.
template <typename State, typename Trans>
void Exact::remove_trans(State* s, Trans* x) {
  Trans* succ = x->next;
  copy_trans(succ, x);
  x->next = succ->next;
  if (succ == s->trans) s->trans = x;
  free_trans(succ, nullptr, 0);
}

// Files s in `removed` with `replacement` taking over its incoming
// transitions.  The replacement may be removed in its turn: standing_for
// follows the chain when the transitions are retargeted.
template <typename State>
void Exact::file_removed(State* removed, State* s, State* replacement) {
  push(removed, s);
  s->replacement = replacement;
}

// The state that stands for s: s while it is in the automaton, else the
// end of its chain of replacements (null when the chain ends in none).
// Every state on the way is pointed at the end, so that no chain is
// walked twice.
template <typename State>
State* Exact::standing_for(State* s) {
  State* end = s;
  while (end && !end->trans) end = end->replacement;
  while (s != end) {
    State* next = s->replacement;
    s->replacement = end;
    s = next;
  }
  return end;
}

// The transitions of a state in one total order, without repeats: two
// states have the same transitions, taken as sets, when these lists are
// equal element for element.
template <typename State>
auto Exact::sorted_transitions(const State* s) {
  using Trans = std::remove_pointer_t<decltype(s->trans)>;
  std::vector<const Trans*> all;
  for (const Trans* t = s->trans->next; t != s->trans; t = t->next) all.push_back(t);
  auto less = [this](const Trans* x, const Trans* y) { return compare_trans(x, y) < 0; };
  std::sort(all.begin(), all.end(), less);
  all.erase(std::unique(all.begin(), all.end(), [this](const Trans* x, const Trans* y) { return compare_trans(x, y) == 0; }),
            all.end());
  return all;
}

template <typename Trans>
bool Exact::same_sorted(const std::vector<const Trans*>& a, const std::vector<const Trans*>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (compare_trans(a[i], b[i]) != 0) return false;
  return true;
}

// Folds s away when it has no transitions or the transitions of a state
// already built; `filed` holds the built states of s's signature, oldest
// first, and the newest match wins, as in a walk of the `count` states of
// `built` from its front.  Returns whether s was folded.
template <typename State>
bool Exact::fold_state(State* s, [[maybe_unused]] State* built, State* removed, const std::vector<State*>& filed,
                       [[maybe_unused]] int count) {
  if (no_transitions(s)) {
    free_trans(s->trans, nullptr, 0);
    s->trans = nullptr;
    file_removed(removed, s, static_cast<State*>(nullptr));
    return true;
  }
  // Each filed state's list is sorted once: its transitions do not change
  // while the automaton is built.
  // Most states have no candidate at all: their lists are sorted only
  // when one comes along.
  auto& forms = fold_forms(s);
  decltype(sorted_transitions(s)) form;
  bool sorted = false;
  State* r = nullptr;
  for (auto q = filed.rbegin(); q != filed.rend() && !r; ++q) {
    if (!same_acceptance_when_built(s, *q)) continue;
    if (!sorted) form = sorted_transitions(s), sorted = true;
    auto known = forms.find(*q);
    if (known == forms.end()) known = forms.emplace(*q, sorted_transitions(*q)).first;
    if (same_sorted(form, known->second)) r = *q;
  }
  KESTRO_CHECK(count, r == [&]() -> State* {
    for (State* q = built->next; q != built; q = q->next)
      if (same_when_built(s, q)) return q;
    return nullptr;
  }());
  if (!r) {
    if (sorted) forms.emplace(s, std::move(form));
    return false;
  }
  free_trans(s->trans->next, s->trans, 1);
  s->trans = nullptr;
  file_removed(removed, s, r);
  return true;
}

// Points every transition to a removed state at its replacement, drops
// those whose state has none, and releases the removed states.
template <typename State>
void Exact::retarget_all(State* list, State* removed) {
  for (State* s = list->next; s != list; s = s->next) {
    for (auto x = s->trans->next; x != s->trans;) {
      if (!x->target->trans) {
        x->target = standing_for(x->target);
        if (!x->target) {
          remove_trans(s, x);
          continue;
        }
      }
      x = x->next;
    }
  }
  while (removed->next != removed) {
    State* s = removed->next;
    removed->next = s->next;
    if constexpr (requires { s->node_set; }) {
      if (s->node_set) tfree(s->node_set);
    }
    tfree(s);
  }
}

// Drops every transition of s that another one to the same target makes
// redundant (`redundant(y, t)`: y makes t so); returns how many.
template <typename State, typename Redundant>
int Exact::drop_redundant(State* s, Redundant redundant) {
  int dropped = 0;
  using Trans = std::remove_pointer_t<decltype(s->trans)>;
  TargetGroups<Trans>& groups = target_groups(s->trans);
  groups.reset(s->trans);
  int at = groups.front();  // t's member
  for (Trans* t = s->trans->next; t != s->trans;) {
    bool found = false;
    for (int m = groups.first_with_key_of(t); m != groups.none && !found; m = groups.after(m)) {
      const Trans* y = groups.at(m);
      found = y != t && redundant(y, t);
    }
    if (!found) {
      t = t->next;
      at = groups.list_next(at);
      continue;
    }
    groups.removing(at);
    remove_trans(s, t);
    dropped++;
  }
  return dropped;
}

// The walk of a stage's lists for the component search: its stack of
// cells (pooled, as the -s table counts them) and their index by state.
// `complete_one(search, s)` pops the component that s roots.
template <typename StateT, typename Complete>
struct Exact::ListSearch {
  Exact& k;
  SccCell<StateT>*& stack;
  PointerMap<SccCell<StateT>*>& stacked;
  Complete complete_one;
  using State = StateT*;
  using Edge = decltype(StateT::trans);
  Edge first(State s) { return s->trans->next; }
  bool done(State s, Edge e) { return e == s->trans; }
  State target(Edge e) { return e->target; }
  Edge next(Edge e) { return e->next; }
  bool visited(State s) { return s->scc != 0; }
  int enter(State s) {
    SccCell<StateT>* c = k.tl_alloc<SccCell<StateT>>();
    c->state = s;
    c->theta = k.rank++;
    c->next = stack;
    stack = c;
    stacked.set(s, c);
    s->scc = 1;
    return c->theta;
  }
  int index_on_stack(State s) {
    SccCell<StateT>* const* found = stacked.find(s);
    KESTRO_CHECK(k.rank, (found ? *found : nullptr) == [&] {
      SccCell<StateT>* c = stack;
      while (c && c->state != s) c = c->next;
      return c;
    }());
    return found ? (*found)->theta : -1;
  }
  void complete(State s) { complete_one(*this, s); }
  // Pops the cells down to s's, each state given to `each` on the way.
  template <typename Each>
  void pop_to(State s, Each each) {
    for (;;) {
      SccCell<StateT>* c = stack;
      stack = c->next;
      each(c->state);
      bool last = c->state == s;
      stacked.erase(c->state);
      k.tfree(c);
      if (last) break;
    }
  }
};

}  // namespace kestro

#endif
