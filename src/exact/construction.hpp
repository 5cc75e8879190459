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

// Turns a formula into a Buchi automaton through three stages kept as members, each built from the
// one before. The order is fixed: mk_generalized() reads the alternating transitions and then
// frees them, and mk_buchi() starts from the initial states and until nodes left in `gen`. Both
// later stages pop states from a stack, expand them, and fold each into an equal filed state or
// list it. Removed states stay on a side list, because transitions may still point at them, until
// a retargeting pass redirects those.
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
    // The target counts by address, so transitions to two equal but separate states hash apart
    // until one state is removed and its users retargeted; this is why the simplification passes
    // repeat until no state goes.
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
  // Undoes acc_key() when acc_exact holds, one table of 256 sets per code byte. Code 0x201 takes
  // entry 1 of the first table, the node of exits[0], and entry 2 of the second, the node of
  // exits[9].
  void code_to_set(std::uint64_t code, std::uint32_t* acc) const;
  void flat_reset();
  // Null has two meanings, so strictly_below_one() reads flat_usable again afterwards: still true,
  // nothing is filed under acc; now false, two sets share a hash and only the list can answer.
  FlatGroup* flat_group(const std::uint32_t* acc, std::uint64_t h, bool make);
  void flat_add(const std::uint32_t* to, const std::uint32_t* yes, const std::uint32_t* no, const std::uint32_t* acc);
  // Must run before remove_trans(), which overwrites g with its successor's contents. The last row
  // fills the gap, as row order carries no meaning.
  void flat_remove(const GTrans* g);
  bool flat_strictly_below(const std::uint32_t* leaf, FlatGroup& group);
  void forget_dead();
  // A proof outlives later changes to the filed transitions of the same expansion: one is removed
  // only for a product within it, and that product then lies strictly below the same leaves. It
  // does not carry over to another state, so prepare_expansion() clears the table.
  bool known_dead(const std::uint32_t* sofar, int open, std::uint64_t hash);
  void record_dead(const std::uint32_t* sofar, int open, std::uint64_t hash);
  void set_member_row(int member, const std::uint32_t* to, const std::uint32_t* yes, const std::uint32_t* no);

  void mk_generalized();
  // For the empty node set there are no members, so the neutral product is the only one: a single
  // unconditional transition back to s.
  void make_gtrans(GState* s);
  Enumeration* start_enumeration(const int* members, ATrans* neutral, Enumeration*& last, bool& complete);
  bool prepare_expansion(GState* s, const int* members);
  void merge_step(ATrans** r, const ATrans* a, const ATrans* b);
  int enumerate_products(GState* s, const int* members, Enumeration* head, Enumeration* last, bool will_prune);
  // Tests s first, since it is off the stack and not yet in gstates. Initial states are made
  // without a lookup, so several may share a node set; then list order decides which is returned.
  GState* find_gstate(const std::uint32_t* set, GState* s);
  GState* new_gstate(const std::uint32_t* set, int in_count);
  void forget_node_set(GState* s);
  std::uint64_t signature(const GState* s, bool acceptance);
  GState* find_in(GState* list, const std::uint32_t* set);
  GState* walk_for_node_set(const std::uint32_t* set);
  int add_product(GState* s, ATrans* t, AccGroups& groups);
  void prepare_pruning();
  bool subtree_may_file(const GState* s, const int* members, int depth, int count, const ATrans* prefix,
                        AccGroups& groups, std::int64_t budget);
  // Each level of prune_room is five rows: the product so far, least leaf, largest leaf, common
  // words and any words. With a row_width of 3, the level with two open members starts at word 30.
  // False is a proof; true may only mean that the budget ran out.
  bool may_file_below(const GState* s, int open, AccGroups& groups);
  bool acceptance_fixed(const GState* s, const std::uint32_t* low, const std::uint32_t* high, std::uint32_t* acc);
  bool strictly_below_one(const std::uint32_t* leaf, const std::uint32_t* acc, AccGroups& groups);
  // With 100 leaves below and two exits a step weighs 12, so a proof found in 5 steps adds 100 -
  // 60 = 40 to the balance and a failed search takes off 60. Out of credit, only every 64th chance
  // is tried.
  bool skip_subtree(const GState* s, const int* members, int depths, Enumeration* fresh, AccGroups& groups);
  void flat_build(const GState* s);
  bool listed_strictly_below(const std::uint32_t* leaf, const std::uint32_t* acc, AccGroups& groups);
#ifdef KESTRO_CHECK_INDEXES
  bool files_nothing_by_walk(const GState* s, const int* members, int depth, int count,
                             const std::vector<std::uint32_t>& row, AccGroups& groups);
#endif
  // The test for removing a filed transition comes first, so an equal one is replaced by t and not
  // kept. Against a filed target set {1}, a product to {1, 2} with the same conditions and
  // acceptance is superfluous.
  template <int N, int M>
  bool sweep_group(GState* s, ATrans* t, AccGroups& groups, int& added);
  void acceptance_of(const GState* s, ATrans* t);  // by acceptance.path, one of:
  // In x, bit k says that exit k is missed and bit 32 + k that its node is pending. With two nodes
  // pending and only the first exit missed, the halves are 01 and 11, their overlap 01 is
  // unfulfilled, and the code is 10.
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
  // Takes f out of t's targets while it compares, so that a transition of f leading back to f
  // cannot count as fulfilling it, and puts it back before returning.
  int is_final(const std::uint32_t* from, ATrans* t, int f);
  void copy_gtrans(const GTrans* from, GTrans* to);
  int same_gtrans(const GState* s, const GTrans* x, const GState* r, const GTrans* y, int flag);
  bool covered(const GState* s, const GState* r, int flag);
  int all_gtrans_match(const GState* s, const GState* r, int flag);
  void free_gstate(GState* s);
  // Returns the predecessor, so that a caller's loop can go on with s->next. The record survives
  // with a null `trans`, which marks it as removed for retarget_all_gtrans().
  GState* remove_gstate(GState* s, GState* replacement);
  void retarget_all_gtrans();
  void simplify_gscc();
  int simplify_gtrans();
  int simplify_gstates();
  void print_generalized();

  // ------------------------------------------------------- Buchi automaton --
  void mk_buchi();
  void make_btrans(BState* s);
  // Skips every consecutive until node that acc holds. With until nodes 2 and 5, accept is 2: from
  // level 0, {2, 5} leads to 2 but {5} stays at 0. With no until nodes accept is 0, so every
  // level-0 state accepts.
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
  // Differing acceptance is ignored once either state has scc -1: a state on no cycle is passed at
  // most once in a run, so its acceptance decides nothing.
  int all_btrans_match(const BState* a, const BState* b);
  int same_btrans(const BTrans* x, const BTrans* y);
  void copy_btrans(const BTrans* from, BTrans* to);
  void free_bstate(BState* s);
  BState* remove_bstate(BState* s, BState* replacement);
  void retarget_all_btrans();
  int simplify_btrans();
  // Searches from the last state in the list, the initial one, because insert_front() puts newer
  // states before it.
  void simplify_bscc();
  // Of two matching states the later stays, so a merge never replaces the initial state at the
  // end. If the one kept lies on no cycle, it takes the level and scc of the one removed.
  int simplify_bstates();
  void print_listing_label(const BState* s);
  void print_if_empty();
  void print_buchi(BState* s);
  std::string claim_label(const BState* s);
  AutomatonView buchi_view();
  // A predicate in neither set adds no literal, so two empty sets give a guard of length 0, which
  // holds for every input.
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
    // With y asking for p and x for p and q this is true: every input that x allows, y allows too.
    return included_set(y->true_set, x->true_set, SYM_SET) && included_set(y->false_set, x->false_set, SYM_SET);
  }

  // The passes both stages run on their lists (state_passes.hpp).
  template <typename State, typename Trans>
  void remove_trans(State* s, Trans* x);
  template <typename State>
  void file_removed(State* removed, State* s, State* replacement);
  template <typename State>
  static State* standing_for(State* s);
  template <typename State>
  auto sorted_transitions(const State* s);
  template <typename Trans>
  bool same_sorted(const std::vector<const Trans*>& a, const std::vector<const Trans*>& b);
  template <typename State>
  bool fold_state(State* s, State* built, State* removed, const std::vector<State*>& filed, int count);
  template <typename State>
  void retarget_all(State* list, State* removed);
  template <typename State, typename Redundant>
  int drop_redundant(State* s, Redundant redundant);
  template <typename StateT, typename Complete>
  struct ListSearch;

  // A list head whose next (and, for `doubly`, prev) is itself.
  template <typename State>
  State* sentinel_list(bool doubly) {
    // The stacks and removed lists stay singly linked; only the state lists, which lose members
    // from the middle, need prev.
    State* s = tl_alloc<State>();
    s->next = s;
    if (doubly) s->prev = s;
    return s;
  }

 protected:
  ~Exact() override = default;
};

// Defined down here because the call needs Exact to be a complete type.
inline std::uint64_t AccKey::operator()(const GTrans* t) const { return k->acc_key(t->acc_set); }

}  // namespace kestro

#endif
