// The default construction: the very weak alternating automaton, the
// generalized Buchi automaton and the Buchi automaton, each simplified, and
// the view of the last for the writers.  Its records, the work counters and
// what the two stages of states share.
#ifndef KESTRO_EXACT_CONSTRUCTION_HPP
#define KESTRO_EXACT_CONSTRUCTION_HPP

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "../ltl/front_end.hpp"
#include "../output/view.hpp"
#include "../support/hash.hpp"
#include "../support/index.hpp"
#include "products.hpp"
#include "records.hpp"
#include "stages.hpp"

namespace kestro {

struct Exact : FrontEnd {
  Counters counters;          // with KESTRO_COUNTERS only
  TransitionPools pools;      // the transition records of all three stages
  Alternating alt;            // the first stage
  Generalized gen{AccKey{this}};  // the second
  Buchi buchi;                // the third
  int rank = 1;               // next discovery number of a component search, in either stage
  std::vector<std::uint64_t> hash_parts;  // room of transition_set_hash, for either stage
  void print_counters();

  // ------------------------------------------------- transition records --
  ATrans* emalloc_atrans();
  GTrans* emalloc_gtrans();
  BTrans* emalloc_btrans();
  void free_atrans(ATrans* t, int whole);
  void free_gtrans(GTrans* t, GTrans* stop, int adjust);
  void free_btrans(BTrans* t, BTrans* stop, int adjust);
  void free_all_atrans();
  void record_stats();  // the -s lines of the transition records

  // The hash of a transition's target and conditions.
  template <typename Trans>
  std::uint64_t condition_hash(const Trans* t) {
    std::uint64_t h = hash_mix(0, pointer_key(t->target));
    h = hash_mix(h, hash_set(t->true_set, SYM_SET));
    return hash_mix(h, hash_set(t->false_set, SYM_SET));
  }

  void print_set(const std::uint32_t* s, int kind);  // predicates by name

  // Writes the conditions of a transition for the -d listings: "1" when
  // there are none, else the predicates that must hold, then those that
  // must not, names only.
  template <typename Trans>
  void print_conditions(const Trans* t) {
    bool no_true = empty_set(t->true_set, SYM_SET), no_false = empty_set(t->false_set, SYM_SET);
    if (no_true && no_false) put("1");
    print_set(t->true_set, SYM_SET);
    if (!no_true && !no_false) put(" & ");
    print_set(t->false_set, SYM_SET);
  }

  // ------------------------------------------------- alternating automaton --
  void mk_alternating(Node* f);
  int calculate_node_size(const Node* f);
  int calculate_sym_size(const Node* f);
  int get_sym_id(const char* name);
  int already_done(const Node* f);
  ATrans* build_alternating(Node* f);
  ATrans* construct(Node* f);
  ATrans* boolean(Node* f);
  ATrans* empty_trans();
  ATrans* literal_trans(const Node* predicate, bool positive);
  ATrans* copy_all(ATrans* list, const ATrans* from);
  ATrans* self_loop(const ATrans* t);
  ATrans* merge_front(ATrans* list, const ATrans* a, const ATrans* b);
  ATrans* dup_trans(const ATrans* t);
  ATrans* merge_trans(const ATrans* a, const ATrans* b);
  void do_merge_trans(ATrans** r, const ATrans* a, const ATrans* b);
  bool consistent(const ATrans* t);
  void set_product(ATrans* r, const ATrans* a, const ATrans* b);
  void count_state_transitions();
  void simplify_atrans(ATrans** trans);
  void simplify_astates();
  void print_alternating();

  // ------------------------------------------------- generalized automaton --
  using Exits = ProductAcceptance::Exits;
  using ExitByte = ProductAcceptance::ExitByte;
  using Rows = ProductPruning::Rows;
  using PruneCredit = ProductPruning::PruneCredit;
  using FlatGroup = ProductPruning::FlatGroup;
  std::uint64_t acc_key(const std::uint32_t* acc);
  void code_to_set(std::uint64_t code, std::uint32_t* acc) const;
  void flat_reset();
  FlatGroup* flat_group(const std::uint32_t* acc, std::uint64_t h, bool make);
  void flat_add(const std::uint32_t* to, const std::uint32_t* yes, const std::uint32_t* no, const std::uint32_t* acc);
  void flat_remove(const GTrans* g);
  bool flat_strictly_below(const std::uint32_t* leaf, FlatGroup& group);
  void forget_dead();
  bool known_dead(const std::uint32_t* sofar, int open, std::uint64_t hash);
  void record_dead(const std::uint32_t* sofar, int open, std::uint64_t hash);
  void set_member_row(int member, const std::uint32_t* to, const std::uint32_t* yes, const std::uint32_t* no);

  void mk_generalized();
  void make_gtrans(GState* s);
  GState* find_gstate(const std::uint32_t* set, GState* s);
  GState* new_gstate(const std::uint32_t* set, int in_count);
  void forget_node_set(GState* s);
  std::uint64_t signature(const GState* s, bool acceptance);
  GState* find_in(GState* list, const std::uint32_t* set);
  GState* walk_for_node_set(const std::uint32_t* set);
  int add_product(GState* s, ATrans* t, AccGroups& groups);
  void prepare_pruning();
  bool subtree_may_file(const GState* s, const int* members, int depth, int count, const ATrans* prefix,
                        AccGroups& groups, long budget);
  bool may_file_below(const GState* s, int open, AccGroups& groups);
  bool acceptance_fixed(const GState* s, const std::uint32_t* low, const std::uint32_t* high, std::uint32_t* acc);
  bool strictly_below_one(const std::uint32_t* leaf, const std::uint32_t* acc, AccGroups& groups);
  bool skip_subtree(const GState* s, const int* members, int depths, Enumeration* fresh, AccGroups& groups);
  void flat_build(const GState* s);
  bool listed_strictly_below(const std::uint32_t* leaf, const std::uint32_t* acc, AccGroups& groups);
#ifdef KESTRO_CHECK_INDEXES
  bool files_nothing_by_walk(const GState* s, const int* members, int depth, int count,
                             const std::vector<std::uint32_t>& row, AccGroups& groups);
#endif
  template <int N, int M>
  bool sweep_group(GState* s, ATrans* t, AccGroups& groups, int& added);
  void acceptance_of(const GState* s, ATrans* t);  // by acceptance.path, one of:
  void acceptance_by_one_exit(const GState* s, ATrans* t);
  void acceptance_by_code(const GState* s, ATrans* t);
  void acceptance_in_one_word(const GState* s, ATrans* t);
  void acceptance_by_tables(const GState* s, ATrans* t);
  void acceptance_by_walk(const GState* s, ATrans* t);
#ifdef KESTRO_CHECK_INDEXES
  void check_code(const GState* s, ATrans* t);
#endif
  void prepare_exits();
  void prepare_exit_tables();
  void exit_byte_tables(const std::vector<const std::uint32_t*>& all, int width);
  void code_tables(const std::vector<const std::uint32_t*>& all);
  void one_exit_tables(int width);
  bool fold_gstate(GState* s);
  bool acceptance_irrelevant(const GState* s, const GTrans* t);
  void gdfs(GState* root);
  void reverse_print_generalized(GState* s);
  int is_final(const std::uint32_t* from, ATrans* t, int f);
  void copy_gtrans(const GTrans* from, GTrans* to);
  int same_gtrans(const GState* s, const GTrans* x, const GState* r, const GTrans* y, int flag);
  bool covered(const GState* s, const GState* r, int flag);
  int all_gtrans_match(const GState* s, const GState* r, int flag);
  void free_gstate(GState* s);
  GState* remove_gstate(GState* s, GState* replacement);
  void retarget_all_gtrans();
  void simplify_gscc();
  int simplify_gtrans();
  int simplify_gstates();
  void print_generalized();

  // ------------------------------------------------------- Buchi automaton --
  void mk_buchi();
  void make_btrans(BState* s);
  int next_final(const std::uint32_t* acc, int level);
  BState* find_bstate(GState** g, int level, BState* s);
  BState* new_bstate(GState* g, int id, int in_count, int level);
  std::uint64_t signature(const BState* s, bool acceptance);
  void insert_front(BState* s);
  bool accepting(const BState* s) const { return s->level == buchi.accept; }
  BState* find_in(BState* list, const GState* g, int level);
  BState* walk_for_pair(const GState* g, int level);
  int add_transition(BState* s, GTrans* t, int level, TargetGroups<BTrans>& groups);
  bool fold_bstate(BState* s);
  void bdfs(BState* root);
  int all_btrans_match(const BState* a, const BState* b);
  int same_btrans(const BTrans* x, const BTrans* y);
  void copy_btrans(const BTrans* from, BTrans* to);
  void free_bstate(BState* s);
  BState* remove_bstate(BState* s, BState* replacement);
  void retarget_all_btrans();
  int simplify_btrans();
  void simplify_bscc();
  int simplify_bstates();
  void print_listing_label(const BState* s);
  void print_if_empty();
  void print_buchi(BState* s);
  std::string claim_label(const BState* s);
  AutomatonView buchi_view();
  void add_guard(AutomatonView& a, const std::uint32_t* pos, const std::uint32_t* neg);

  // ------------------------------- what the two stages of states share --
  // One name for each operation on either kind of transition record.
  void free_trans(GTrans* t, GTrans* stop, int adjust) { free_gtrans(t, stop, adjust); }
  void free_trans(BTrans* t, BTrans* stop, int adjust) { free_btrans(t, stop, adjust); }
  void copy_trans(const GTrans* from, GTrans* to) { copy_gtrans(from, to); }
  void copy_trans(const BTrans* from, BTrans* to) { copy_btrans(from, to); }
  // While the automata are built, states fold only into states of the same
  // acceptance.
  int same_when_built(const GState* s, const GState* r) { return all_gtrans_match(s, r, 0); }
  int same_when_built(const BState* a, const BState* b) { return all_btrans_match(a, b); }
  bool same_acceptance_when_built(const GState*, const GState*) { return true; }
  bool same_acceptance_when_built(const BState* a, const BState* b) { return accepting(a) == accepting(b); }
  // A total order of transitions by target, conditions (and acceptance).
  int compare_trans(const GTrans* x, const GTrans* y);
  int compare_trans(const BTrans* x, const BTrans* y);
  auto& target_groups(const GTrans*) { return gen.gtarget_groups; }
  auto& target_groups(const BTrans*) { return buchi.btarget_groups; }
  auto& fold_forms(const GState*) { return gen.gfold_forms; }
  auto& fold_forms(const BState*) { return buchi.bfold_forms; }

  // x asks for every literal that y asks for.
  template <typename Y, typename X>
  bool conditions_included(const Y* y, const X* x) {
    return included_set(y->true_set, x->true_set, SYM_SET) && included_set(y->false_set, x->false_set, SYM_SET);
  }

  // Removes transition x of s by copying its successor into it; when the
  // successor is the sentinel, x becomes the sentinel.
  template <typename State, typename Trans>
  void remove_trans(State* s, Trans* x) {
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
  void file_removed(State* removed, State* s, State* replacement) {
    push(removed, s);
    s->replacement = replacement;
  }

  // The state that stands for s: s while it is in the automaton, else the
  // end of its chain of replacements (null when the chain ends in none).
  // Every state on the way is pointed at the end, so that no chain is
  // walked twice.
  template <typename State>
  static State* standing_for(State* s) {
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
  auto sorted_transitions(const State* s) {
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
  bool same_sorted(const std::vector<const Trans*>& a, const std::vector<const Trans*>& b) {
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
  bool fold_state(State* s, [[maybe_unused]] State* built, State* removed, const std::vector<State*>& filed,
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
  void retarget_all(State* list, State* removed) {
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
  int drop_redundant(State* s, Redundant redundant) {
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
  struct ListSearch {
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

  // A list head whose next (and, for `doubly`, prev) is itself.
  template <typename State>
  State* sentinel_list(bool doubly) {
    State* s = tl_alloc<State>();
    s->next = s;
    if (doubly) s->prev = s;
    return s;
  }

 protected:
  ~Exact() override = default;
};

inline std::uint64_t AccKey::operator()(const GTrans* t) const { return k->acc_key(t->acc_set); }

}  // namespace kestro

#endif
