// The very weak alternating automaton: states are subformulas, numbered as
// their construction completes; entry 0 of the table holds the initial
// configurations.
#include <cassert>
#include <cstring>

#include "construction.hpp"

namespace kestro {

namespace {

// Overwrites `t->next`, so t must not be linked in another list. Repeated calls leave the last
// transition at the head.
ATrans* push_front(ATrans* list, ATrans* t) {
  t->next = list;
  return t;
}

}  // namespace

// With no conditions and no successors this is plain true, and merging it with another transition
// adds nothing to that one.
ATrans* Exact::empty_trans() {
  ATrans* t = emalloc_atrans();
  clear_set(t->to_set, NODE_SET);
  clear_set(t->true_set, SYM_SET);
  clear_set(t->false_set, SYM_SET);
  return t;
}

ATrans* Exact::literal_trans(const Node* predicate, bool positive) {
  ATrans* t = empty_trans();
  add_set(positive ? t->true_set : t->false_set, get_sym_id(predicate->sym->name));
  return t;
}

// Copies of every transition of `from`, each put at the front of `list`.
ATrans* Exact::copy_all(ATrans* list, const ATrans* from) {
  for (const ATrans* t = from; t; t = t->next) list = push_front(list, dup_trans(t));
  return list;
}

// A copy of t that also requires the state being built from the next step.
ATrans* Exact::self_loop(const ATrans* t) {
  // `alt.node_id` is the id that build_alternating will give the state under construction. It is
  // settled only once the operands are built, so callers build them first.
  ATrans* copy = dup_trans(t);
  add_set(copy->to_set, alt.node_id);
  return copy;
}

ATrans* Exact::merge_front(ATrans* list, const ATrans* a, const ATrans* b) {
  ATrans* t = merge_trans(a, b);
  return t ? push_front(list, t) : list;
}

// Returns a new list that the state will own. The operand lists belong to the table, so their
// transitions are merged or copied, never linked in directly.
ATrans* Exact::construct(Node* f) {
  ATrans* result = nullptr;
  switch (f->type) {
    case TOK_TRUE: return empty_trans();
    case TOK_PREDICATE: return literal_trans(f, true);
    case TOK_NOT: return literal_trans(f->lft, false);
    case TOK_AND:
      // Asking for the right operand again on each round is cheap: after the first call
      // build_alternating finds it in the table.
      for (const ATrans* t = build_alternating(f->lft); t; t = t->next)
        for (const ATrans* u = build_alternating(f->rgt); u; u = u->next)
          result = merge_front(result, t, u);
      return result;
    case TOK_OR:
      result = copy_all(result, build_alternating(f->lft));
      return copy_all(result, build_alternating(f->rgt));
    case TOK_UNTIL:
      result = copy_all(result, build_alternating(f->rgt));
      // Either the right side holds now, or the left side holds and the until is required again.
      // For a U b that gives {b} to no state and {a} back to itself.
      for (const ATrans* t = build_alternating(f->lft); t; t = t->next)
        result = push_front(result, self_loop(t));
      // Both operands are built here, so `alt.node_id` is the until's own id. The release case
      // makes no such entry, as it may loop forever.
      add_set(alt.final_set, alt.node_id);
      return result;
    case TOK_RELEASE:
      // The right side must hold now, together with either the left side or the release itself
      // from the next step. The inner loop comes first because it may build the left operand,
      // which advances `alt.node_id`.
      for (const ATrans* t = build_alternating(f->rgt); t; t = t->next) {
        for (const ATrans* u = build_alternating(f->lft); u; u = u->next)
          result = merge_front(result, t, u);
        result = push_front(result, self_loop(t));
      }
      return result;
    // The operand becomes a successor instead of being expanded, since its conditions apply only
    // from the next step.
    case TOK_NEXT: return boolean(f->lft);
    default: return nullptr;  // false
  }
}

// Stands in for the counting that simplify_astates does. Entry 0 is left out of both figures.
void Exact::count_state_transitions() {
  alt.astate_count = alt.node_id - 1;
  for (int i = 1; i < alt.node_id; i++)
    for (const ATrans* t = alt.transition[i]; t; t = t->next) alt.atrans_count++;
}

// An upper bound on the number of states, as equal subformulas count each time: (a U b) && (a U b)
// gives 7 but builds only 3 states.
int Exact::calculate_node_size(const Node* f) {
  switch (f->type) {
    case TOK_AND:
    case TOK_OR:
    case TOK_UNTIL:
    case TOK_RELEASE: return 1 + calculate_node_size(f->lft) + calculate_node_size(f->rgt);
    case TOK_NEXT: return 1 + calculate_node_size(f->lft);
    default: return 1;
  }
}

// Counts occurrences, not distinct names, so the table allocated from it has room for every id
// that get_sym_id hands out.
int Exact::calculate_sym_size(const Node* f) {
  switch (f->type) {
    case TOK_AND:
    case TOK_OR:
    case TOK_UNTIL:
    case TOK_RELEASE: return calculate_sym_size(f->lft) + calculate_sym_size(f->rgt);
    case TOK_NEXT: return calculate_sym_size(f->lft);
    case TOK_NOT:
    case TOK_PREDICATE: return 1;
    default: return 0;
  }
}

int Exact::get_sym_id(const char* name) {
  for (int i = 0; i < alt.sym_id; i++)
    if (std::strcmp(alt.sym_table[i], name) == 0) return i;
  // The table keeps the pointer, not a copy, so the name must outlive its use here.
  alt.sym_table[alt.sym_id] = const_cast<char*>(name);
  return alt.sym_id++;
}

// Labels do not change while states are being built, which is when states
// are looked up by their digests.
int Exact::already_done(const Node* f) {
  // Different formulas may share a digest, so isequal confirms each candidate.
  auto hit = alt.label_index.first(formula_digest(f), [this, f](int i) { return isequal(alt.label[i], f) != 0; });
  return hit ? *hit : -1;
}

// Builds each distinct subformula once. The returned list stays owned by the table, so callers
// must not free or relink it.
ATrans* Exact::build_alternating(Node* f) {
  int id = already_done(f);
  if (id != -1) return alt.transition[id];
  ATrans* list = construct(f);
  assert(alt.node_id <= alt.node_count);  // each id belongs to a distinct counted node
  // The id is read after construct, whose recursion may have advanced it. Operands therefore get
  // smaller ids than the formula, the order simplify_astates relies on.
  alt.transition[alt.node_id] = list;
  alt.label[alt.node_id] = f;
  alt.label_index.add(formula_digest(f), alt.node_id);
  return alt.transition[alt.node_id++];
}

// Splits the and/or structure into sets of successor states, without conditions. For (a U b) || c
// there are two transitions, one to each operand's state. Unlike build_alternating, it returns a
// list that the caller owns.
ATrans* Exact::boolean(Node* f) {
  ATrans* result = nullptr;
  switch (f->type) {
    case TOK_TRUE: return empty_trans();
    case TOK_FALSE: return nullptr;
    case TOK_AND: {
      ATrans* L = boolean(f->lft);
      ATrans* R = boolean(f->rgt);
      for (const ATrans* t = L; t; t = t->next)
        for (const ATrans* u = R; u; u = u->next) result = merge_front(result, t, u);
      // The merged transitions are new records, so both operand lists can go.
      free_atrans(L, 1);
      free_atrans(R, 1);
      return result;
    }
    case TOK_OR: {
      ATrans* L = boolean(f->lft);
      result = copy_all(result, L);
      free_atrans(L, 1);
      ATrans* R = boolean(f->rgt);
      result = copy_all(result, R);
      free_atrans(R, 1);
      return result;
    }
    default: {
      // build_alternating returns the transitions, not the id, hence the second lookup below.
      if (already_done(f) == -1) build_alternating(f);
      ATrans* t = empty_trans();
      add_set(t->to_set, already_done(f));
      return t;
    }
  }
}

// The link to the next transition is not copied; push_front sets it.
ATrans* Exact::dup_trans(const ATrans* t) {
  if (!t) return nullptr;
  ATrans* r = emalloc_atrans();
  copy_set(t->to_set, r->to_set, NODE_SET);
  copy_set(t->true_set, r->true_set, SYM_SET);
  copy_set(t->false_set, r->false_set, SYM_SET);
  return r;
}

// False when some proposition would have to be both true and false, a transition that no letter
// can take.
bool Exact::consistent(const ATrans* t) {
  return empty_intersect_sets(t->true_set, t->false_set, SYM_SET);
}

void Exact::set_product(ATrans* r, const ATrans* a, const ATrans* b) {
  do_merge_sets(r->to_set, a->to_set, b->to_set, NODE_SET);
  do_merge_sets(r->true_set, a->true_set, b->true_set, SYM_SET);
  do_merge_sets(r->false_set, a->false_set, b->false_set, SYM_SET);
}

// The record is obtained before the arguments are looked at, so that a null
// argument still counts one allocation and one release.
ATrans* Exact::merge_trans(const ATrans* a, const ATrans* b) {
  ATrans* r = emalloc_atrans();
  if (!a || !b) {
    free_atrans(r, 0);
    return nullptr;
  }
  set_product(r, a, b);
  if (!consistent(r)) {
    free_atrans(r, 0);
    return nullptr;
  }
  return r;
}

// Reuses the record in `*r` if there is one. A null argument or a contradiction leaves `*r` null.
void Exact::do_merge_trans(ATrans** r, const ATrans* a, const ATrans* b) {
  if (a && b) {
    if (!*r) *r = emalloc_atrans();
    set_product(*r, a, b);
    if (consistent(*r)) return;
  }
  free_atrans(*r, 0);
  *r = nullptr;
}

// ---------------------------------------------------------- simplification --

// Drops every transition that another one of the list makes superfluous:
// one that asks for no more and leads to no more states.
void Exact::simplify_atrans(ATrans** trans) {
  ATrans* father = nullptr;
  for (ATrans* t = *trans; t;) {
    const ATrans* u = *trans;
    // A dropped transition is unlinked before the next one is examined, so of two equal ones the
    // later survives instead of each removing the other.
    for (; u; u = u->next)
      if (u != t && included_set(u->to_set, t->to_set, NODE_SET) && conditions_included(u, t))
        break;
    ATrans* next = t->next;
    if (u) {
      if (father) father->next = next; else *trans = next;
      free_atrans(t, 0);
    } else {
      alt.atrans_count++;
      father = t;
    }
    t = next;
  }
}

// A state only leads to itself and to states of smaller ids, so one pass in
// decreasing id order finds the reachable ones.
void Exact::simplify_astates() {
  Set reached = make_set(-1, NODE_SET);
  for (const ATrans* t = alt.transition[0]; t; t = t->next) merge_sets(reached, t->to_set, NODE_SET);
  for (int i = alt.node_id - 1; i > 0; i--) {
    // In a U b the literals are built as states 1 and 2, but the until, state 3, leads only to
    // itself, so both are dropped here.
    if (!in_set(reached, i)) {
      alt.label[i] = nullptr;
      free_atrans(alt.transition[i], 1);
      alt.transition[i] = nullptr;
      continue;
    }
    alt.astate_count++;
    // Simplifying first keeps successors of dropped transitions from counting as reachable.
    simplify_atrans(&alt.transition[i]);
    for (const ATrans* t = alt.transition[i]; t; t = t->next) merge_sets(reached, t->to_set, NODE_SET);
  }
  tfree(reached);
}

void Exact::print_alternating() {
  put("init :\n");
  for (const ATrans* t = alt.transition[0]; t; t = t->next) {
    print_set(t->to_set, NODE_SET);
    put("\n");
  }
  for (int i = alt.node_id - 1; i > 0; i--) {
    // simplify_astates clears the label of a state it removes.
    if (!alt.label[i]) continue;
    print("state %i : ", i);
    dump(alt.label[i]);
    put("\n");
    for (const ATrans* t = alt.transition[i]; t; t = t->next) {
      print_conditions(t);
      put(" -> ");
      print_set(t->to_set, NODE_SET);
      put("\n");
    }
  }
}

// The set sizes must be fixed before the first set or transition is made, and the tables allocated
// before boolean fills them.
void Exact::mk_alternating(Node* f) {
  start_clock();
  alt.node_count = calculate_node_size(f);
  alt.label = tl_alloc<Node*>(alt.node_count + 1);
  alt.transition = tl_alloc<ATrans*>(alt.node_count + 1);
  // At 32 ids a word this leaves room for id `node_count`: 40 nodes give 41 / 32 + 1 = 2 words.
  node_size = (alt.node_count + 1) / 32 + 1;
  int predicates = calculate_sym_size(f);
  // Without predicates there are no literals, so get_sym_id is not called and needs no table.
  if (predicates > 0) alt.sym_table = tl_alloc<char*>(predicates);
  sym_size = predicates / 32 + 1;
  alt.final_set = make_set(-1, NODE_SET);

  alt.transition[0] = boolean(f);

  if (options.describe) {
    put("\nAlternating automaton before simplification\n");
    print_alternating();
  }
  if (options.automaton_simplification) {
    simplify_astates();
    if (options.describe) {
      put("\nAlternating automaton after simplification\n");
      print_alternating();
    }
  } else {
    count_state_transitions();
  }
  if (options.statistics) {
    report_time("Building and simplification of the alternating automaton:");
    print("\n%i states, %i transitions\n", alt.astate_count, alt.atrans_count);
  }
  // The labels point into the formula tree, so they go with it. From here on already_done and
  // print_alternating cannot be used.
  releasenode(1, f);
  tfree(alt.label);
  alt.label = nullptr;
}

}  // namespace kestro
