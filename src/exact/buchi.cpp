// The Buchi automaton: a generalized state paired with a counter of the
// acceptance conditions met in order; its simplification passes; the never
// claim and the -d listing.
#include <algorithm>
#include <bit>
#include <cassert>
#include <unordered_map>
#include <vector>

#include "../support/scc.hpp"
#include "construction.hpp"
#include "state_passes.hpp"

namespace kestro {

namespace {

std::uint64_t pair_key(const GState* g, int level) {
  return hash_mix(pointer_key(g), static_cast<std::uint64_t>(level));
}

// The label of a state in the never claim: its id and its level.
std::uint64_t label_key(const BState* s) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(s->id)) << 32 |
         static_cast<std::uint32_t>(s->level);
}

bool has_self_loop(const BState* s) {
  for (const BTrans* t = s->trans->next; t != s->trans; t = t->next)
    if (t->target == s) return true;
  return false;
}

}  // namespace

// Equal for states whose transitions have the same targets and conditions
// in any order and repetition (and, with `acceptance`, the same acceptance):
// all_btrans_match() can only identify such states, and while the automaton
// is built, only of the same acceptance.
std::uint64_t Exact::signature(const BState* s, bool acceptance) {
  std::uint64_t seed = !acceptance ? 0 : s->level == buchi.accept ? 1 : 2;
  return transition_set_hash(s, seed, [this](const BTrans* t) { return condition_hash(t); }, hash_parts);
}

BState* Exact::new_bstate(GState* g, int id, int in_count, int level) {
  KESTRO_COUNT(bstates_created);
  BState* s = tl_alloc<BState>();
  s->gstate = g;
  s->id = id;
  s->in_count = in_count;
  s->level = level;
  s->trans = emalloc_btrans();
  s->trans->next = s->trans;
  return s;
}

void Exact::insert_front(BState* s) {
  s->next = buchi.bstates->next;
  s->prev = buchi.bstates;
  buchi.bstates->next->prev = s;
  buchi.bstates->next = s;
}

BState* Exact::find_in(BState* list, const GState* g, int level) {
  for (BState* r = list->next; r != list; r = r->next)
    if (r->gstate == g && r->level == level) return r;
  return nullptr;
}

// The first state of the pair in the lists of the construction.
BState* Exact::walk_for_pair(const GState* g, int level) {
  for (BState* list : {buchi.bstack, buchi.bstates, buchi.bremoved})
    if (BState* r = find_in(list, g, level)) return r;
  return nullptr;
}

// Adds to s the copy of generalized transition t that leads to the target's
// state at `level`, with the on-the-fly subsumption among transitions to the
// same state, which `groups` (s's transitions by target) finds without a
// walk of the whole list.  Returns the change of s's transition count.
int Exact::add_transition(BState* s, GTrans* t, int level, TargetGroups<BTrans>& groups) {
  BState* target = find_bstate(&t->target, level, s);
  int added = 0;
  if (options.on_the_fly_simplification) {
    for (int m = groups.first(pointer_key(target)); m != TargetGroups<BTrans>::none;) {
      BTrans* x = groups.at(m);
      if (conditions_included(t, x)) {
        x->target->in_count--;
        m = groups.removing(m);
        remove_trans(s, x);
        added--;
        continue;
      }
      if (conditions_included(x, t))
        return added;
      m = groups.after(m);
    }
  }
  BTrans* b = emalloc_btrans();
  b->target = target;
  target->in_count++;
  copy_set(t->true_set, b->true_set, SYM_SET);
  copy_set(t->false_set, b->false_set, SYM_SET);
  b->next = s->trans->next;
  s->trans->next = b;
  groups.pushed_front(b);
  return added + 1;
}

bool Exact::fold_bstate(BState* s) {
  bool folded = fold_state(s, buchi.bstates, buchi.bremoved, buchi.by_bsignature[signature(s, true)], buchi.bstate_count);
  if (folded) KESTRO_COUNT(bstates_folded);
  return folded;
}

// Tarjan's search from root, marking each state 1 when it lies on a cycle
// and -1 when it forms a component of its own without a self-loop.
void Exact::bdfs(BState* root) {
  auto mark = [](auto& search, BState* s) {
    if (search.stack->state == s) s->scc = has_self_loop(s) ? 1 : -1;
    search.pop_to(s, [](BState*) {});
  };
  ListSearch<BState, decltype(mark)> search{*this, buchi.bscc_stack, buchi.bstacked, mark};
  strong_components(search, root);
}

// The never-claim label of a state: its acceptance or level, then its id.
std::string Exact::claim_label(const BState* s) {
  char level[24], id[24], label[64];
  if (accepting(s)) std::snprintf(level, sizeof level, "accept_");
  else std::snprintf(level, sizeof level, "T%i_", s->level);
  if (s->id == 0) std::snprintf(id, sizeof id, "all");
  else if (s->id == -1) std::snprintf(id, sizeof id, "init");
  else std::snprintf(id, sizeof id, "S%i", s->id);
  std::snprintf(label, sizeof label, "%s%s", level, id);
  return label;
}

void Exact::print_listing_label(const BState* s) {
  if (s->id == -1) {
    put("init");
    return;
  }
  if (accepting(s)) put("accept");
  else print("T%i", s->level);
  print("_%i", s->id);
}

void Exact::print_if_empty() {
  if (buchi.bstates->next == buchi.bstates) put("empty automaton, refuses all words\n");
}

// ----------------------------------------------------------- construction --

int Exact::next_final(const std::uint32_t* acc, int level) {
  while (level != buchi.accept && in_set(acc, gen.final[level + 1])) level++;
  return level;
}

BState* Exact::find_bstate(GState** g, int level, BState* s) {
  if (s->gstate == *g && s->level == level) return s;
  BState* only = nullptr;
  int found = 0;
  if (auto* states = buchi.by_pair.find(pair_key(*g, level))) {
    for (BState* r : *states) {
      if (r != s && r->gstate == *g && r->level == level) {
        only = r;
        found++;
      }
    }
  }
  if (found > 1) only = walk_for_pair(*g, level);
  KESTRO_CHECK(buchi.by_pair.size(), only == walk_for_pair(*g, level));
  if (only) return only;
  BState* r = new_bstate(*g, (*g)->id, 0, level);
  buchi.by_pair[pair_key(*g, level)].push_back(r);
  push(buchi.bstack, r);
  return r;
}

void Exact::make_btrans(BState* s) {
  int count = 0;
  tick("Buchi automaton", buchi.bstate_count, buchi.btrans_count);
  GState* g = s->gstate;
  if (g->trans) {
    TargetGroups<BTrans>& groups = buchi.btarget_groups;
    groups.reset(s->trans);
    for (GTrans* t = g->trans->next; t != g->trans; t = t->next) {
      int level = next_final(t->acc_set, accepting(s) ? 0 : s->level);
      count += add_transition(s, t, level, groups);
    }
  }
  if (options.on_the_fly_simplification && fold_bstate(s)) return;
  if (options.on_the_fly_simplification) buchi.by_bsignature[signature(s, true)].push_back(s);
  insert_front(s);
  buchi.bstate_count++;
  buchi.btrans_count += count;
}

// Before the component pass (while built, or with -c) the word of `scc`
// still holds the in-count, never negative: the states are then alike only
// with the same acceptance.
int Exact::all_btrans_match(const BState* a, const BState* b) {
  if (accepting(a) != accepting(b) && a->scc >= 0 && b->scc >= 0) return 0;
  for (const BTrans* x = a->trans->next; x != a->trans; x = x->next) {
    const BTrans* y = b->trans->next;
    while (y != b->trans && !same_btrans(x, y)) y = y->next;
    if (y == b->trans) return 0;
  }
  for (const BTrans* y = b->trans->next; y != b->trans; y = y->next) {
    const BTrans* x = a->trans->next;
    while (x != a->trans && !same_btrans(y, x)) x = x->next;
    if (x == a->trans) return 0;
  }
  return 1;
}

int Exact::same_btrans(const BTrans* x, const BTrans* y) {
  return x->target == y->target && same_sets(x->true_set, y->true_set, SYM_SET) &&
         same_sets(x->false_set, y->false_set, SYM_SET);
}

void Exact::copy_btrans(const BTrans* from, BTrans* to) {
  to->target = from->target;
  copy_set(from->true_set, to->true_set, SYM_SET);
  copy_set(from->false_set, to->false_set, SYM_SET);
}

void Exact::free_bstate(BState* s) {
  if (auto* states = buchi.by_pair.find(pair_key(s->gstate, s->level)))
    states->erase(std::remove(states->begin(), states->end(), s), states->end());
  free_btrans(s->trans->next, s->trans, 1);
  tfree(s);
}

BState* Exact::remove_bstate(BState* s, BState* replacement) {
  BState* before = s->prev;
  s->prev->next = s->next;
  s->next->prev = s->prev;
  free_btrans(s->trans->next, s->trans, 0);
  s->trans = nullptr;
  file_removed(buchi.bremoved, s, replacement);
  return before;
}

void Exact::retarget_all_btrans() { retarget_all(buchi.bstates, buchi.bremoved); }

// --------------------------------------------------------- simplification --

int Exact::simplify_btrans() {
  int changed = 0;
  start_clock();
  for (BState* s = buchi.bstates->next; s != buchi.bstates; s = s->next)
    changed += drop_redundant(s, [this](const BTrans* y, const BTrans* t) { return conditions_included(y, t); });
  if (options.statistics) {
    report_time("Simplification of the Buchi automaton - transitions:");
    print("\n%i transitions removed\n", changed);
  }
  return changed;
}

void Exact::simplify_bscc() {
  rank = 1;
  buchi.bscc_stack = nullptr;
  buchi.bstacked.clear();
  if (buchi.bstates->next == buchi.bstates) return;
  for (BState* s = buchi.bstates->next; s != buchi.bstates; s = s->next) s->scc = 0;
  bdfs(buchi.bstates->prev);
  for (BState* s = buchi.bstates->next; s != buchi.bstates; s = s->next)
    if (s->scc == 0) s = remove_bstate(s, nullptr);
}

int Exact::simplify_bstates() {
  int changed = 0;
  start_clock();
  LaterMatch<BState> later(buchi.bstates, [this](const BState* s) { return signature(s, false); });
  for (BState* s = buchi.bstates->next; s != buchi.bstates; s = s->next) {
    tick("simplifying the Buchi automaton", buchi.bstate_count, buchi.btrans_count);
    if (no_transitions(s)) {
      s = remove_bstate(s, nullptr);
      changed++;
      continue;
    }
    BState* r = later.first_after(s, [this, s](const BState* q) { return all_btrans_match(s, q); });
    if (!r) continue;
    if (r->scc == -1) {
      r->level = s->level;
      r->scc = s->scc;
    }
    s = remove_bstate(s, r);
    changed++;
  }
  retarget_all_btrans();
  // Labels combine id and level: a state that would share its label with a
  // later state gets a fresh id. `later_labels` counts the labels of the states
  // after the one at hand.
  std::unordered_map<std::uint64_t, int> later_labels;
  for (const BState* s = buchi.bstates->next; s != buchi.bstates; s = s->next) later_labels[label_key(s)]++;
  for (BState* s = buchi.bstates->next; s != buchi.bstates && s != buchi.bstates->prev; s = s->next)
    if (--later_labels[label_key(s)] > 0) s->id = ++gen.gstate_id;
  if (options.statistics) {
    report_time("Simplification of the Buchi automaton - states:");
    print("\n%i states removed\n", changed);
  }
  return changed;
}

// ----------------------------------------------------------------- output --

void Exact::print_buchi(BState* s) {
  if (s == buchi.bstates) return;
  for (BState* q = buchi.bstates->prev;; q = q->prev) {
    put("state ");
    print_listing_label(q);
    put("\n");
    for (const BTrans* t = q->trans->next; t != q->trans; t = t->next) {
      print_conditions(t);
      put(" -> ");
      print_listing_label(t->target);
      put("\n");
    }
    if (q == s) break;
  }
}

// The guard of the predicates of `pos` and the negations of those of `neg`,
// in increasing predicate order.
void Exact::add_guard(AutomatonView& a, const std::uint32_t* pos, const std::uint32_t* neg) {
  std::size_t first = a.literals.size();
  for (int e = 0; e < alt.sym_id; e++) {
    auto p = static_cast<std::uint32_t>(e);
    if (in_set(pos, e)) a.literals.push_back({p, 1});
    if (in_set(neg, e)) a.literals.push_back({p, 0});
  }
  a.guards.push_back({first, a.literals.size() - first});
}

// The automaton the never claim describes.  The claim writes the states
// from the oldest, the initial state, on, and the all-accepting state last;
// the transitions of a state to one label form one line at the place of the
// first of them.
AutomatonView Exact::buchi_view() {
  AutomatonView a;
  for (int i = 0; i < alt.sym_id; i++) a.predicates.emplace_back(alt.sym_table[i]);
  if (buchi.bstates->next == buchi.bstates) {
    a.form = AutomatonView::Form::no_state;
    a.states.push_back({"T0_init", false, false, 0, 0});
    return a;
  }
  if (buchi.bstates->next->next == buchi.bstates && buchi.bstates->next->id == 0) {
    a.form = AutomatonView::Form::accept_everything;
    a.states.push_back({"accept_init", true, false, 0, 1});
    a.edges.push_back({0, 0, 1});
    a.guards.push_back({0, 0});
    return a;
  }
  std::vector<BState*> order;
  BState* accept_all = nullptr;
  for (BState* s = buchi.bstates->prev; s != buchi.bstates; s = s->prev) {
    if (s->id == 0) accept_all = accept_all ? accept_all : s;
    else order.push_back(s);
  }
  if (accept_all) order.push_back(accept_all);
  std::unordered_map<std::uint64_t, std::size_t> index_of;  // by label
  for (std::size_t i = 0; i < order.size(); i++) index_of.emplace(label_key(order[i]), i);
  if (accept_all) index_of[label_key(accept_all)] = order.size() - 1;

  // The arrays are sized first: an automaton can have millions of literals.
  std::size_t transitions = 0, literals = 0;
  for (BState* s : order) {
    for (const BTrans* t = s->trans->next; t != s->trans; t = t->next, transitions++)
      for (int w = 0; w < sym_size; w++)
        literals += idx(std::popcount(t->true_set[w]) + std::popcount(t->false_set[w]));
  }
  a.edges.reserve(transitions + 1);
  a.guards.reserve(transitions + 1);
  a.literals.reserve(literals);

  std::unordered_map<std::uint64_t, std::size_t> line_of;
  std::vector<std::vector<const BTrans*>> lines;
  for (BState* s : order) {
    a.states.push_back({claim_label(s), accepting(s), s == accept_all, a.edges.size(), 0});
    if (s == accept_all) {  // "skip": every input, back to itself
      a.edges.push_back({order.size() - 1, a.guards.size(), 1});
      a.guards.push_back({a.literals.size(), 0});
      a.states.back().edges = 1;
      continue;
    }
    line_of.clear();
    lines.clear();
    for (const BTrans* t = s->trans->next; t != s->trans; t = t->next) {
      auto [at, fresh] = line_of.try_emplace(label_key(t->target), lines.size());
      if (fresh) lines.emplace_back();
      lines[at->second].push_back(t);
    }
    for (const auto& line : lines) {
      auto target = index_of.find(label_key(line.front()->target));
      assert(target != index_of.end());  // every target is a state of the claim
      a.edges.push_back({target->second, a.guards.size(), line.size()});
      for (const BTrans* t : line) add_guard(a, t->true_set, t->false_set);
    }
    a.states.back().edges = lines.size();
  }
  return a;
}

void Exact::mk_buchi() {
  BState* initial = new_bstate(nullptr, -1, 1, 0);
  buchi.accept = gen.final[0] - 1;
  start_clock();
  buchi.bstack = sentinel_list<BState>(false);
  buchi.bremoved = sentinel_list<BState>(false);
  buchi.bstates = sentinel_list<BState>(true);
  insert_front(initial);

  TargetGroups<BTrans>& groups = buchi.btarget_groups;
  groups.reset(initial->trans);
  for (int j = 0; j < gen.init_size; j++) {
    if (!gen.init[j]) continue;
    for (GTrans* t = gen.init[j]->trans->next; t != gen.init[j]->trans; t = t->next)
      add_transition(initial, t, next_final(t->acc_set, 0), groups);
  }
  if (options.on_the_fly_simplification) buchi.by_bsignature[signature(initial, true)].push_back(initial);
  while (buchi.bstack->next != buchi.bstack) {
    BState* s = buchi.bstack->next;
    buchi.bstack->next = s->next;
    if (s->in_count == 0) {
      KESTRO_COUNT(bstates_freed);
      free_bstate(s);
    } else {
      KESTRO_COUNT(bstates_expanded);
      make_btrans(s);
    }
  }
  retarget_all_btrans();
  buchi.by_pair.clear();
  buchi.by_bsignature.clear();
  buchi.bfold_forms.clear();

  if (options.statistics) {
    report_time("Building the Buchi automaton :");
    print("\n%i states, %i transitions\n", buchi.bstate_count, buchi.btrans_count);
  }
  if (options.describe) {
    put("\nBuchi automaton before simplification\n");
    print_buchi(buchi.bstates->next);
    print_if_empty();
  }
  if (options.automaton_simplification) {
    do {
      simplify_btrans();
      if (options.scc_simplification) simplify_bscc();
    } while (simplify_bstates());
    if (options.describe) {
      put("\nBuchi automaton after simplification\n");
      print_buchi(buchi.bstates->next);
      print_if_empty();
      put("\n");
    }
  }
}

}  // namespace kestro
