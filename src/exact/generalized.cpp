// The generalized Buchi automaton: states are sets of alternating states,
// built on the fly from the reachable ones with a stack as work list, then
// simplified by the component, transition and state passes.
#include <algorithm>
#include <bit>
#include <cassert>
#include <unordered_map>
#include <vector>

#include "../support/scc.hpp"
#include "construction.hpp"
#include "state_passes.hpp"

namespace kestro {

// One member of the state being expanded, with its cursor and the partial
// product of the members up to it.
struct Enumeration {
  int member;
  int depth;  // 1 for the first member
  ATrans* cursor;
  ATrans* prod;
  Enumeration* prev;
  Enumeration* next;
  static constexpr int size64 = 40;  // its size with 64-bit pointers, as the pools count it
};

namespace {

// Once a partial product is null, every combination of the later members
// has a null product and changes nothing, so their cursors go straight to
// the ends of their lists and the odometer moves on.
void skip_dead_combinations(Enumeration* from) {
  Enumeration* dead = from;
  while (dead && dead->prod) dead = dead->next;
  if (!dead) return;
  for (Enumeration* later = dead->next; later; later = later->next) {
    assert(!later->prod);
    while (later->cursor->next) later->cursor = later->cursor->next;
  }
}

}  // namespace

void Exact::forget_node_set(GState* s) {
  auto* found = gen.by_node_set.find(hash_set(s->node_set, NODE_SET));
  if (!found) return;
  auto& states = *found;
  states.erase(std::remove(states.begin(), states.end(), s), states.end());
}

// Equal for states whose transitions have the same targets and conditions
// (and, with `acceptance`, acceptance sets), in any order and repetition:
// all_gtrans_match() can only identify such states.
std::uint64_t Exact::signature(const GState* s, bool acceptance) {
  return transition_set_hash(s, 0, [this, acceptance](const GTrans* t) {
    std::uint64_t h = condition_hash(t);
    return acceptance ? hash_mix(h, hash_set(t->acc_set, NODE_SET)) : h;
  }, hash_parts);
}

GState* Exact::new_gstate(const std::uint32_t* set, int in_count) {
  KESTRO_COUNT(gstates_created);
  GState* s = tl_alloc<GState>();
  s->id = empty_set(set, NODE_SET) ? 0 : gen.gstate_id++;
  s->in_count = in_count;
  s->node_set = dup_set(set, NODE_SET);
  s->trans = emalloc_gtrans();
  s->trans->next = s->trans;
  gen.by_node_set[hash_set(set, NODE_SET)].push_back(s);
  return s;
}

GState* Exact::find_in(GState* list, const std::uint32_t* set) {
  for (GState* r = list->next; r != list; r = r->next)
    if (same_sets(set, r->node_set, NODE_SET)) return r;
  return nullptr;
}

// The first state of the node set in the lists of the construction.
GState* Exact::walk_for_node_set(const std::uint32_t* set) {
  for (GState* list : {gen.gstack, gen.gstates, gen.gremoved})
    if (GState* r = find_in(list, set)) return r;
  return nullptr;
}

namespace {

// Set comparisons on sets of W words; W = 0: of n words.  Most formulas have
// sets of one or two words, and the search of add_product spends its time
// here.
template <int W>
bool same_words(const std::uint32_t* a, const std::uint32_t* b, int n) {
  if constexpr (W > 0) n = W;
  std::uint32_t diff = 0;
  for (int i = 0; i < n; i++) diff |= a[i] ^ b[i];
  return diff == 0;
}

template <int W>
bool within_words(const std::uint32_t* a, const std::uint32_t* b, int n) {
  if constexpr (W > 0) n = W;
  std::uint32_t outside = 0;
  for (int i = 0; i < n; i++) outside |= a[i] & ~b[i];
  return outside == 0;
}

}  // namespace

void Exact::flat_reset() {
  if (++gen.pruning.flat_stamp == 0) {  // wrapped: no group may look current
    for (FlatGroup& g : gen.pruning.flat_groups) g.stamp = 0;
    gen.pruning.flat_stamp = 1;
  }
  gen.pruning.flat_usable = false;
}

// The rows of s's filed transitions, once a group is long enough for a
// scan of rows to pay; from then on they are kept up to date.
void Exact::flat_build(const GState* s) {
  gen.pruning.flat_wanted = false;
  gen.pruning.flat_usable = true;
  for (const GTrans* t = s->trans->next; t != s->trans && gen.pruning.flat_usable; t = t->next)
    flat_add(t->target->node_set, t->true_set, t->false_set, t->acc_set);
}

// The rows of the acceptance group of acc, whose hash is h; made empty when
// `make`, else null when nothing is filed in it.
Exact::FlatGroup* Exact::flat_group(const std::uint32_t* acc, std::uint64_t h, bool make) {
  const int c = gen.acc_groups.group_of(h);
  if (c == AccGroups::none) return nullptr;
  const auto at = idx(c);
  if (at >= gen.pruning.flat_groups.size()) {
    if (!make) return nullptr;
    gen.pruning.flat_groups.resize(at + 1);
  }
  FlatGroup& g = gen.pruning.flat_groups[at];
  if (g.stamp != gen.pruning.flat_stamp) {
    if (!make) return nullptr;
    g.stamp = gen.pruning.flat_stamp;
    if (!gen.acceptance.acc_exact) g.acc.assign(acc, acc + node_size);
    g.cols.resize(idx(gen.pruning.row_width));
    for (auto& col : g.cols) col.clear();
    return &g;
  }
  if (gen.acceptance.acc_exact || same_words<0>(acc, g.acc.data(), node_size)) return &g;
  gen.pruning.flat_usable = false;  // two acceptance sets of one hash
  return nullptr;
}

void Exact::flat_add(const std::uint32_t* to, const std::uint32_t* yes, const std::uint32_t* no,
                        const std::uint32_t* acc) {
  if (!gen.pruning.flat_usable) return;
  FlatGroup* g = flat_group(acc, acc_key(acc), true);
  if (!g) {
    gen.pruning.flat_usable = false;
    return;
  }
  const int n = node_size, m = sym_size;
  for (int i = 0; i < n; i++) g->cols[idx(i)].push_back(to[i]);
  for (int i = 0; i < m; i++) {
    g->cols[idx(n + i)].push_back(yes[i]);
    g->cols[idx(n + m + i)].push_back(no[i]);
  }
}

void Exact::flat_remove(const GTrans* g) {
  if (!gen.pruning.flat_usable) return;
  FlatGroup* group = flat_group(g->acc_set, acc_key(g->acc_set), false);
  if (!group) {
    gen.pruning.flat_usable = false;
    return;
  }
  const int n = node_size, m = sym_size, w = gen.pruning.row_width;
  const std::size_t rows = group->cols[0].size();
  for (std::size_t j = 0; j < rows; j++) {
    std::uint32_t differ = 0;
    for (int i = 0; i < n; i++) differ |= group->cols[idx(i)][j] ^ g->target->node_set[i];
    for (int i = 0; i < m; i++)
      differ |= (group->cols[idx(n + i)][j] ^ g->true_set[i]) |
                (group->cols[idx(n + m + i)][j] ^ g->false_set[i]);
    if (differ) continue;
    for (int i = 0; i < w; i++) {
      auto& col = group->cols[idx(i)];
      col[j] = col.back();
      col.pop_back();
    }
    return;
  }
  gen.pruning.flat_usable = false;  // not there: cannot be, but the list still answers
}

// Whether a row of the group, of three words (the flat rows are kept only
// then), lies within `leaf` without being equal to it.  Blocks of rows are
// tested without a branch.
bool Exact::flat_strictly_below(const std::uint32_t* leaf, FlatGroup& group) {
  const std::size_t rows = group.cols[0].size();
  std::uint32_t* c0 = group.cols[0].data();
  std::uint32_t* c1 = group.cols[1].data();
  std::uint32_t* c2 = group.cols[2].data();
  const std::uint32_t a = ~leaf[0], b = ~leaf[1], c = ~leaf[2];
  auto hit = [&](std::size_t j) {
    return ((c0[j] & a) | (c1[j] & b) | (c2[j] & c)) == 0 &&
           ((c0[j] ^ leaf[0]) | (c1[j] ^ leaf[1]) | (c2[j] ^ leaf[2])) != 0;
  };
  // The row found moves to the front, since the products that follow mostly
  // lie above the same one; so the first few are looked at one by one.
  auto found = [&](std::size_t j) {
    std::swap(c0[j], c0[0]);
    std::swap(c1[j], c1[0]);
    std::swap(c2[j], c2[0]);
    return true;
  };
  std::size_t j = 0;
  for (; j < rows && j < 8; j++)
    if (hit(j)) return found(j);
  constexpr std::size_t block = 64;
  for (; j + block <= rows; j += block) {
    const std::uint32_t *x = c0 + j, *y = c1 + j, *z = c2 + j;
    std::uint32_t least = ~0u;
    for (std::size_t k = 0; k < block; k++) {
      const std::uint32_t outside = (x[k] & a) | (y[k] & b) | (z[k] & c);
      least = outside < least ? outside : least;
    }
    if (least != 0) continue;
    for (std::size_t k = j; k < j + block; k++)
      if (hit(k)) return found(k);
  }
  for (; j < rows; j++)
    if (hit(j)) return found(j);
  return false;
}

// The search of add_product with node sets of N words and predicate sets of
// M words (0: of node_size and sym_size words).  Returns whether an existing
// transition makes t superfluous; `added` counts the ones it removes.
template <int N, int M>
bool Exact::sweep_group(GState* s, ATrans* t, AccGroups& groups, int& added) {
  constexpr int W = N == 1 && M == 1 ? 1 : 0;
  const int n = node_size, m = sym_size;
  const std::uint32_t* acc = gen.fin;  // stale when acc_exact: the code says it all
  const std::uint64_t h = gen.acceptance.acc_exact ? gen.acceptance.acc_code : hash_set(acc, NODE_SET);
  KESTRO_CHECK(0, h == acc_key(acc));
  // A product strictly above a filed transition of its group is above no
  // other (the group's transitions never include one another): it is
  // superfluous and removes nothing, which the flat rows tell at once.
  if constexpr (W == 1) {
    if (gen.pruning.flat_usable) {
      if (FlatGroup* group = flat_group(acc, h, false)) {
        const std::uint32_t leaf[3] = {t->to_set[0], t->true_set[0], t->false_set[0]};
        const bool below = flat_strictly_below(leaf, *group);
        KESTRO_CHECK(group->cols[0].size(), below == listed_strictly_below(leaf, acc, groups));
        if (below) {
          KESTRO_COUNT(superfluous);
          return true;
        }
      }
    }
  }
  constexpr int R = N > 0 ? N + 2 * M : 0;  // words of a row; 0: row_width
  const int w = R > 0 ? R : gen.pruning.row_width;
  std::uint32_t* leaf = gen.pruning.sweep_leaf.data();
  for (int i = 0; i < n; i++) leaf[i] = t->to_set[i];
  for (int i = 0; i < m; i++) leaf[n + i] = t->true_set[i], leaf[n + m + i] = t->false_set[i];
  int walked = 0;
  for (int c = groups.first(h); c != AccGroups::none;) {
    if constexpr (W == 1) {
      if (++walked == gen.pruning.flat_threshold && gen.pruning.flat_wanted) flat_build(s);
    }
    if (!gen.acceptance.acc_exact && !same_words<N>(acc, groups.at(c)->acc_set, n)) {  // a hash collision
      c = groups.after(c);
      continue;
    }
    const std::uint32_t* row = gen.pruning.member_rows.data() + idx(c) * idx(w);
    KESTRO_CHECK(0, same_words<0>(row, groups.at(c)->target->node_set, n) &&
                        same_words<0>(row + n, groups.at(c)->true_set, m) &&
                        same_words<0>(row + n + m, groups.at(c)->false_set, m));
    std::uint32_t leaf_out = 0, row_out = 0;  // words outside the other
    for (int i = 0; i < w; i++) {
      leaf_out |= leaf[i] & ~row[i];
      row_out |= row[i] & ~leaf[i];
    }
    if (leaf_out == 0) {
      GTrans* g = groups.at(c);
      KESTRO_COUNT(removed_later);
#ifdef KESTRO_COUNTERS
      if (included_set(g->target->node_set, t->to_set, NODE_SET) && conditions_included(g, t))
        KESTRO_COUNT(duplicates);
#endif
      g->target->in_count--;
      flat_remove(g);
      // c's transition takes over its successor's contents, and c its row.
      const auto successor = idx(groups.list_next(c));
      std::copy_n(gen.pruning.member_rows.data() + successor * idx(w), w,
                  gen.pruning.member_rows.data() + idx(c) * idx(w));
      c = groups.removing(c);
      remove_trans(s, g);
      added--;
      continue;
    }
    if (row_out == 0) {
      KESTRO_COUNT(superfluous);
      return true;
    }
    c = groups.after(c);
  }
  return false;
}

void Exact::set_member_row(int member, const std::uint32_t* to, const std::uint32_t* yes, const std::uint32_t* no) {
  const int n = node_size, m = sym_size;
  const auto at = idx(member) * idx(gen.pruning.row_width);
  if (gen.pruning.member_rows.size() < at + idx(gen.pruning.row_width))
    gen.pruning.member_rows.resize(std::max(2 * gen.pruning.member_rows.size(), at + idx(gen.pruning.row_width)));
  std::uint32_t* row = gen.pruning.member_rows.data() + at;
  for (int i = 0; i < n; i++) row[i] = to[i];
  for (int i = 0; i < m; i++) row[n + i] = yes[i], row[n + m + i] = no[i];
}

// Adds the product t, with acceptance set fin, to s unless an existing
// transition makes it superfluous; drops the existing ones it makes
// superfluous.  Only transitions with the same acceptance set can do either,
// and `groups` (s's transitions by acceptance set) gives just those, in list
// order.  Returns the change of s's transition count.
int Exact::add_product(GState* s, ATrans* t, AccGroups& groups) {
  int added = 0;
  if (options.on_the_fly_simplification) {
    bool superfluous = sym_size != 1       ? sweep_group<0, 0>(s, t, groups, added)
                       : node_size == 1 ? sweep_group<1, 1>(s, t, groups, added)
                       : node_size == 2 ? sweep_group<2, 1>(s, t, groups, added)
                                        : sweep_group<0, 0>(s, t, groups, added);
    if (superfluous) return added;
  }
  KESTRO_COUNT(filed);
  if (gen.acceptance.acc_exact) code_to_set(gen.acceptance.acc_code, gen.fin);
  GTrans* n = emalloc_gtrans();
  n->target = find_gstate(t->to_set, s);
  n->target->in_count++;
  copy_set(t->true_set, n->true_set, SYM_SET);
  copy_set(t->false_set, n->false_set, SYM_SET);
  copy_set(gen.fin, n->acc_set, NODE_SET);
  n->next = s->trans->next;
  s->trans->next = n;
  set_member_row(groups.pushed_front(n, gen.acceptance.acc_exact ? gen.acceptance.acc_code : acc_key(gen.fin)), t->to_set, t->true_set, t->false_set);
  if (options.on_the_fly_simplification) flat_add(t->to_set, t->true_set, t->false_set, gen.fin);
  return added + 1;
}

#ifdef KESTRO_CHECK_INDEXES
// The code against is_final, node by node.
void Exact::check_code(const GState* s, ATrans* t) {
  code_to_set(gen.acceptance.acc_code, gen.fin);
  for (std::size_t k = 0; k < gen.acceptance.exits.size(); k++)
    KESTRO_CHECK(0, ((gen.acceptance.acc_code >> k) & 1) == static_cast<std::uint64_t>(is_final(s->node_set, t, gen.acceptance.exits[k].node) != 0));
}
#endif

// One table per byte of the product, each exit with at most one transition.
[[gnu::always_inline]] inline void Exact::acceptance_by_one_exit(const GState* s, ATrans* t) {
  const std::uint32_t* parts[3] = {t->to_set, t->true_set, t->false_set};
  std::uint64_t x = 0;
  for (const ExitByte& b : gen.acceptance.acc_bytes)
    x |= gen.acceptance.acc_tables[idx(b.table) + ((parts[b.part][b.word] >> b.shift) & 0xFF)];
  gen.acceptance.acc_code = gen.acceptance.all_exit_nodes & ~(x >> 32 & (x | gen.acceptance.no_exit_nodes));
#ifdef KESTRO_CHECK_INDEXES
  check_code(s, t);
#else
  (void)s;
#endif
}

// The exits met, then the nodes they fulfil and those not pending.
[[gnu::always_inline]] inline void Exact::acceptance_by_code(const GState* s, ATrans* t) {
  const std::uint32_t* parts[3] = {t->to_set, t->true_set, t->false_set};
  std::uint64_t missed = 0;
  for (const ExitByte& b : gen.acceptance.exit_bytes)
    missed |= gen.acceptance.exit_tables[idx(b.table) + ((parts[b.part][b.word] >> b.shift) & 0xFF)];
  const std::uint64_t met_exits = ~missed;
  std::uint64_t met = 0;
  for (std::size_t c = 0; c < gen.acceptance.met_tables.size(); c += 256)
    met |= gen.acceptance.met_tables[c + ((met_exits >> (c / 32)) & 0xFF)];
  gen.acceptance.acc_code = (gen.acceptance.all_exit_nodes & ~gen.acceptance.pending_code(options.acceptance_trick ? t->to_set : s->node_set)) | met;
#ifdef KESTRO_CHECK_INDEXES
  check_code(s, t);
#endif
}

// Up to 31 nodes and 32 predicates: one word each.
[[gnu::always_inline]] inline void Exact::acceptance_in_one_word(const GState* s, ATrans* t) {
  clear_set(gen.fin, NODE_SET);
  const std::uint32_t to = t->to_set[0], yes = t->true_set[0], no = t->false_set[0];
  const std::uint32_t pending = options.acceptance_trick ? to : s->node_set[0];
  for (const Exits& e : gen.acceptance.exits) {
    bool fulfilled = !(pending & set_bit(e.node));
    for (std::size_t at = 0; !fulfilled && at < e.words.size(); at += 3) {
      const std::uint32_t* u = e.words.data() + at;
      fulfilled = ((u[0] & ~to) | (u[1] & ~yes) | (u[2] & ~no)) == 0;
    }
    KESTRO_CHECK(0, fulfilled == (is_final(s->node_set, t, e.node) != 0));
    if (fulfilled) gen.fin[0] |= set_bit(e.node);
  }
}

// A few table lookups, whatever the width.
[[gnu::always_inline]] inline void Exact::acceptance_by_tables(const GState* s, ATrans* t) {
  clear_set(gen.fin, NODE_SET);
  const std::uint32_t* parts[3] = {t->to_set, t->true_set, t->false_set};
  std::uint64_t missed = 0;
  for (const ExitByte& b : gen.acceptance.exit_bytes)
    missed |= gen.acceptance.exit_tables[idx(b.table) + ((parts[b.part][b.word] >> b.shift) & 0xFF)];
  const std::uint32_t* pending = options.acceptance_trick ? t->to_set : s->node_set;
  for (std::size_t k = 0; k < gen.acceptance.exits.size(); k++) {
    int f = gen.acceptance.exits[k].node;
    bool fulfilled = !in_set(pending, f) || (gen.acceptance.exits_of_node[k] & ~missed) != 0;
    KESTRO_CHECK(0, fulfilled == (is_final(s->node_set, t, f) != 0));
    gen.fin[f / mod] |= set_bit(f) & (0u - static_cast<std::uint32_t>(fulfilled));
  }
}

// Every exit's words against the product's.
void Exact::acceptance_by_walk(const GState* s, ATrans* t) {
  clear_set(gen.fin, NODE_SET);
  const int n = node_size, m = sym_size, width = n + 2 * m;
  for (const Exits& e : gen.acceptance.exits) {
    int f = e.node;
    bool pending = options.acceptance_trick ? in_set(t->to_set, f) != 0 : in_set(s->node_set, f) != 0;
    bool fulfilled = !pending;
    for (std::size_t at = 0; !fulfilled && at < e.words.size(); at += idx(width)) {
      const std::uint32_t* u = e.words.data() + at;
      std::uint32_t outside = 0;
      for (int i = 0; i < n; i++) outside |= u[i] & ~t->to_set[i];
      for (int i = 0; i < m; i++) outside |= (u[n + i] & ~t->true_set[i]) | (u[n + m + i] & ~t->false_set[i]);
      fulfilled = outside == 0;
    }
    KESTRO_CHECK(0, fulfilled == (is_final(s->node_set, t, f) != 0));
    if (fulfilled) add_set(gen.fin, f);
  }
}

// The acceptance set of product t of s: the until nodes it fulfils, which
// is_final decides one by one.  The same answer from the exits: t's targets
// without f include an exit's targets exactly when they include them and the
// exit leaves f behind, so the exits are the only transitions of f to try,
// with no change to t.
//
// With acc_exact it is its code, acc_code, from whole-byte table lookups
// and no branch; fin is then written only when the product is filed.
[[gnu::always_inline]] inline void Exact::acceptance_of(const GState* s, ATrans* t) {
  switch (gen.acceptance.path) {
    case ProductAcceptance::Path::one_exit: acceptance_by_one_exit(s, t); break;
    case ProductAcceptance::Path::code: acceptance_by_code(s, t); break;
    case ProductAcceptance::Path::one_word: acceptance_in_one_word(s, t); break;
    case ProductAcceptance::Path::tables: acceptance_by_tables(s, t); break;
    case ProductAcceptance::Path::walk: acceptance_by_walk(s, t); break;
  }
}

void Exact::prepare_exits() {
  gen.acceptance.exits.clear();
  for (int k = 1; k < gen.final[0]; k++) {
    Exits e{gen.final[k], {}};
    for (const ATrans* u = alt.transition[gen.final[k]]; u; u = u->next) {
      if (in_set(u->to_set, gen.final[k])) continue;
      e.words.insert(e.words.end(), u->to_set, u->to_set + node_size);
      e.words.insert(e.words.end(), u->true_set, u->true_set + sym_size);
      e.words.insert(e.words.end(), u->false_set, u->false_set + sym_size);
    }
    gen.acceptance.exits.push_back(std::move(e));
  }
  prepare_exit_tables();
  // The fastest way to the products' acceptance that the tables allow.
  using Path = ProductAcceptance::Path;
  gen.acceptance.path = gen.acceptance.acc_one_exit                ? Path::one_exit
                    : gen.acceptance.acc_exact                 ? Path::code
                    : node_size == 1 && sym_size == 1      ? Path::one_word
                    : gen.acceptance.exit_tables_usable        ? Path::tables
                                                           : Path::walk;
}

// The tables of the exits, for the paths of acceptance_of(): which exits a
// product's bytes miss, then the codes where there are at most 64 exits,
// then the one-exit tables.
void Exact::prepare_exit_tables() {
  const int width = node_size + 2 * sym_size;
  std::vector<const std::uint32_t*> all;  // every exit's words, in order
  gen.acceptance.exits_of_node.clear();
  for (const Exits& e : gen.acceptance.exits) {
    std::uint64_t mine = 0;
    for (std::size_t at = 0; at < e.words.size(); at += idx(width)) {
      if (all.size() < 64) mine |= std::uint64_t{1} << all.size();
      all.push_back(e.words.data() + at);
    }
    gen.acceptance.exits_of_node.push_back(mine);
  }
  gen.acceptance.exit_tables_usable = all.size() <= 64;
  gen.acceptance.exit_bytes.clear();
  gen.acceptance.exit_tables.clear();
  gen.acceptance.acc_exact = false;
  gen.acceptance.code_sets.clear();
  gen.acceptance.acc_one_exit = false;
  gen.acceptance.acc_bytes.clear();
  gen.acceptance.acc_tables.clear();
  gen.acceptance.met_tables.clear();
  gen.acceptance.pending_bytes.clear();
  gen.acceptance.pending_tables.clear();
  if (!gen.acceptance.exit_tables_usable) return;
  exit_byte_tables(all, width);
  if (gen.acceptance.exits.size() > 64) return;
  code_tables(all);
  one_exit_tables(width);
}

// Per byte of a product that some exit asks for bits of: the exits that
// miss a bit, by the byte's value.
void Exact::exit_byte_tables(const std::vector<const std::uint32_t*>& all, int width) {
  for (int w = 0; w < width; w++) {
    for (int shift = 0; shift < 32; shift += 8) {
      bool asked = false;
      for (const std::uint32_t* u : all) asked |= ((u[w] >> shift) & 0xFF) != 0;
      if (!asked) continue;
      int part = w < node_size ? 0 : w < node_size + sym_size ? 1 : 2;
      int word = part == 0 ? w : part == 1 ? w - node_size : w - node_size - sym_size;
      gen.acceptance.exit_bytes.push_back({part, word, shift, static_cast<int>(gen.acceptance.exit_tables.size())});
      for (std::uint32_t value = 0; value < 256; value++) {
        std::uint64_t missed = 0;
        for (std::size_t x = 0; x < all.size(); x++)
          if ((((all[x][w] >> shift) & 0xFF) & ~value) != 0) missed |= std::uint64_t{1} << x;
        gen.acceptance.exit_tables.push_back(missed);
      }
    }
  }
}

// The codes of acceptance sets: the nodes each met exit fulfils, the nodes
// pending in each target byte, and each code byte's set.
void Exact::code_tables(const std::vector<const std::uint32_t*>& all) {
  gen.acceptance.acc_exact = true;
  // Up to 2^12 codes: each group is found at its own slot.
  gen.acc_groups.index_directly(gen.acceptance.exits.size() <= 12 ? std::size_t{1} << gen.acceptance.exits.size() : 0);
  gen.acceptance.all_exit_nodes = gen.acceptance.exits.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << gen.acceptance.exits.size()) - 1;
  for (std::size_t c = 0; 8 * c < all.size(); c++) {
    for (std::uint64_t value = 0; value < 256; value++) {
      std::uint64_t nodes = 0;
      for (std::size_t k = 0; k < gen.acceptance.exits.size(); k++)
        if ((gen.acceptance.exits_of_node[k] >> (8 * c)) & value) nodes |= std::uint64_t{1} << k;
      gen.acceptance.met_tables.push_back(nodes);
    }
  }
  for (int w = 0; w < node_size; w++) {
    for (int shift = 0; shift < 32; shift += 8) {
      std::vector<std::pair<int, std::size_t>> here;  // bit in the byte, exit index
      for (std::size_t k = 0; k < gen.acceptance.exits.size(); k++)
        if (gen.acceptance.exits[k].node / mod == w && gen.acceptance.exits[k].node % mod / 8 == shift / 8) here.push_back({gen.acceptance.exits[k].node % 8, k});
      if (here.empty()) continue;
      gen.acceptance.pending_bytes.push_back({0, w, shift, static_cast<int>(gen.acceptance.pending_tables.size())});
      for (std::uint32_t value = 0; value < 256; value++) {
        std::uint64_t nodes = 0;
        for (auto [bit, k] : here)
          if (value >> bit & 1) nodes |= std::uint64_t{1} << k;
        gen.acceptance.pending_tables.push_back(nodes);
      }
    }
  }
  gen.acceptance.code_sets.clear();
  for (std::size_t c = 0; 8 * c < gen.acceptance.exits.size(); c++) {
    for (std::uint32_t value = 0; value < 256; value++) {
      std::vector<std::uint32_t> words(idx(node_size), 0);
      for (std::size_t k = 8 * c; k < gen.acceptance.exits.size() && k < 8 * c + 8; k++)
        if (value >> (k - 8 * c) & 1) add_set(words.data(), gen.acceptance.exits[k].node);
      gen.acceptance.code_sets.insert(gen.acceptance.code_sets.end(), words.begin(), words.end());
    }
  }
}

// With the acceptance trick and at most one exit per node: one table per
// byte of the product for both the exits missed and the nodes pending.
void Exact::one_exit_tables(int width) {
  gen.acceptance.acc_one_exit = options.acceptance_trick && gen.acceptance.exits.size() <= 32;
  gen.acceptance.no_exit_nodes = 0;
  for (std::size_t k = 0; k < gen.acceptance.exits.size(); k++) {
    gen.acceptance.acc_one_exit &= std::popcount(gen.acceptance.exits_of_node[k]) <= 1;
    if (!gen.acceptance.exits_of_node[k]) gen.acceptance.no_exit_nodes |= std::uint64_t{1} << k;
  }
  if (!gen.acceptance.acc_one_exit) return;
  for (int w = 0; w < width; w++) {
    const int part = w < node_size ? 0 : w < node_size + sym_size ? 1 : 2;
    const int word = part == 0 ? w : part == 1 ? w - node_size : w - node_size - sym_size;
    for (int shift = 0; shift < 32; shift += 8) {
      std::vector<std::uint64_t> entries(256, 0);
      bool asked = false;
      for (std::size_t k = 0; k < gen.acceptance.exits.size(); k++) {
        const int f = gen.acceptance.exits[k].node;
        const bool holds = part == 0 && f / mod == w && f % mod / 8 == shift / 8;
        const std::uint32_t want = gen.acceptance.exits[k].words.empty() ? 0 : (gen.acceptance.exits[k].words[idx(w)] >> shift) & 0xFF;
        asked |= holds || want;
        for (std::uint32_t value = 0; value < 256; value++) {
          if (want & ~value) entries[value] |= std::uint64_t{1} << k;
          if (holds && (value >> (f % 8) & 1)) entries[value] |= std::uint64_t{1} << (32 + k);
        }
      }
      if (!asked) continue;
      gen.acceptance.acc_bytes.push_back({part, word, shift, static_cast<int>(gen.acceptance.acc_tables.size())});
      gen.acceptance.acc_tables.insert(gen.acceptance.acc_tables.end(), entries.begin(), entries.end());
    }
  }
}

// An acceptance set's key in the acceptance groups: its code, or a hash.
std::uint64_t Exact::acc_key(const std::uint32_t* acc) {
  return gen.acceptance.acc_exact ? gen.acceptance.pending_code(acc) : hash_set(acc, NODE_SET);
}

void Exact::code_to_set(std::uint64_t code, std::uint32_t* acc) const {
  const auto n = idx(node_size);
  for (std::size_t i = 0; i < n; i++) acc[i] = 0;
  for (std::size_t at = 0; at < gen.acceptance.code_sets.size(); at += 256 * n, code >>= 8) {
    const std::uint32_t* words = gen.acceptance.code_sets.data() + at + (code & 0xFF) * n;
    for (std::size_t i = 0; i < n; i++) acc[i] |= words[i];
  }
}

// Folds s away when it has no transitions or the transitions of a state
// already filed; returns whether it did.
bool Exact::fold_gstate(GState* s) {
  bool folded = fold_state(s, gen.gstates, gen.gremoved, gen.by_gsignature[signature(s, true)], gen.gstate_count);
  if (folded) KESTRO_COUNT(gstates_folded);
  return folded;
}

// The acceptance set of t does not matter when t leaves the component of s
// or that component is bad.
bool Exact::acceptance_irrelevant(const GState* s, const GTrans* t) {
  return s->scc != t->target->scc || in_set(gen.bad_scc, s->scc);
}

// Tarjan's search from root; components are numbered in the order of
// their completion, into the states' scc.
void Exact::gdfs(GState* root) {
  auto number = [this](auto& search, GState* s) {
    search.pop_to(s, [this](GState* q) { q->scc = gen.scc_id; });
    gen.scc_id++;
  };
  ListSearch<GState, decltype(number)> search{*this, gen.gscc_stack, gen.gstacked, number};
  strong_components(search, root);
}

// Prints s and every state after it in gstates, the last one first, each
// with its component number (with -c, the in-count that word still holds).
void Exact::reverse_print_generalized(GState* s) {
  if (s == gen.gstates) return;
  for (GState* q = gen.gstates->prev;; q = q->prev) {
    print("state %i (", q->id);
    print_set(q->node_set, NODE_SET);
    print(") : %i\n", q->scc);
    for (const GTrans* t = q->trans->next; t != q->trans; t = t->next) {
      print_conditions(t);
      print(" -> %i : ", t->target->id);
      print_set(t->acc_set, NODE_SET);
      put("\n");
    }
    if (q == s) break;
  }
}

// ---------------------------------------------------------- construction --

GState* Exact::find_gstate(const std::uint32_t* set, GState* s) {
  if (same_sets(set, s->node_set, NODE_SET)) return s;
  GState* only = nullptr;
  int found = 0;
  if (auto* states = gen.by_node_set.find(hash_set(set, NODE_SET))) {
    for (GState* r : *states) {
      if (r != s && same_sets(set, r->node_set, NODE_SET)) {
        only = r;
        found++;
      }
    }
  }
  if (found > 1) only = walk_for_node_set(set);
  KESTRO_CHECK(gen.by_node_set.size(), only == walk_for_node_set(set));
  if (only) return only;
  GState* r = new_gstate(set, 0);
  push(gen.gstack, r);
  return r;
}

int Exact::is_final(const std::uint32_t* from, ATrans* t, int f) {
  if (options.acceptance_trick ? !in_set(t->to_set, f) : !in_set(from, f)) return 1;
  bool was_there = in_set(t->to_set, f) != 0;
  rem_set(t->to_set, f);
  int result = 0;
  for (const ATrans* u = alt.transition[f]; u; u = u->next) {
    if (included_set(u->to_set, t->to_set, NODE_SET) && conditions_included(u, t)) {
      result = 1;
      break;
    }
  }
  if (was_there) add_set(t->to_set, f);
  return result;
}

// ---------------------------------------------------------------- pruning --
//
// Why a subtree of the product enumeration may be skipped.  Within one
// expansion, a non-null product t is filed unless a transition g already
// filed in t's acceptance group lies strictly below it (g's target set, true
// and false conditions within t's, and not all equal): an equal or larger g
// is removed and t filed.  The filed transitions of a group never include
// one another, so a t strictly above some g is above no other and removes
// nothing: a product that is not filed changes nothing at all.  Hence, if
// every leaf of a subtree, judged against the transitions filed when the
// subtree is reached, is null or strictly above a filed transition of its
// own acceptance group, then by induction over the leaves in their order
// none is filed and the groups stay as they were: skipping the subtree
// leaves the transitions, their order and the calls of find_gstate (the
// states made and the ids they take) exactly as they were.
//
// The search below proves that for all leaves at once.  It chooses the
// members still open in any order (the last first: in practice its
// transitions decide the most) and closes a branch when
//  - its least leaf (the product so far with what every transition of each
//    open member asks for) is inconsistent: every leaf below is null; or
//  - every leaf below has the same acceptance set, and a filed transition of
//    that group lies within the least leaf without including it: it lies
//    strictly below every leaf.  The acceptance set of a partial product is
//    not final (completing it can add a pending until node, or meet an
//    exit), so it counts as fixed only when each until node is pending in
//    all leaves below or in none (its targets hold it in the least leaf, or
//    not even in the largest) and is met by an exit in all or in none (one
//    within the least leaf, or none within the largest).
// A leaf reached is judged exactly; one not strictly above a filed
// transition may be filed, and so does a search that runs out of its
// budget: the subtree is then enumerated as before.

void Exact::prepare_pruning() {
  gen.pruning.row_width = node_size + 2 * sym_size;
  const auto w = idx(gen.pruning.row_width);
  gen.pruning.node_rows.assign(idx(alt.node_count) + 1, Rows{});
  gen.pruning.last_transition.assign(idx(alt.node_count) + 1, nullptr);
  gen.pruning.row_words.clear();
  gen.pruning.node_common.assign((idx(alt.node_count) + 1) * w, 0);
  gen.pruning.node_any.assign((idx(alt.node_count) + 1) * w, 0);
  for (int k = 1; k <= alt.node_count; k++) {
    Rows& r = gen.pruning.node_rows[idx(k)];
    r.first = static_cast<int>(gen.pruning.row_words.size());
    std::uint32_t* common = gen.pruning.node_common.data() + idx(k) * w;
    std::uint32_t* any = gen.pruning.node_any.data() + idx(k) * w;
    for (ATrans* t = alt.transition[k]; t; t = t->next) {
      gen.pruning.last_transition[idx(k)] = t;
      const std::uint32_t* parts[3] = {t->to_set, t->true_set, t->false_set};
      const int sizes[3] = {node_size, sym_size, sym_size};
      std::size_t at = 0;
      for (int p = 0; p < 3; p++) {
        for (int i = 0; i < sizes[p]; i++, at++) {
          std::uint32_t v = parts[p][i];
          gen.pruning.row_words.push_back(v);
          common[at] = r.count == 0 ? v : common[at] & v;
          any[at] |= v;
        }
      }
      r.count++;
    }
  }
  gen.pruning.prune_acc.assign(idx(node_size), 0);
}

// Whether every leaf between `low` and `high` (as rows) has one acceptance
// set; writes it to acc when so.
bool Exact::acceptance_fixed(const GState* s, const std::uint32_t* low, const std::uint32_t* high,
                                std::uint32_t* acc) {
  const int n = node_size, w = gen.pruning.row_width;
  for (int i = 0; i < n; i++) acc[i] = 0;
  for (const Exits& e : gen.acceptance.exits) {
    const int f = e.node;
    const bool pending_low = options.acceptance_trick ? in_set(low, f) != 0 : in_set(s->node_set, f) != 0;
    const bool pending_high = options.acceptance_trick ? in_set(high, f) != 0 : pending_low;
    bool met_low = false, met_high = false;
    for (std::size_t at = 0; at < e.words.size() && !met_low; at += idx(w)) {
      const std::uint32_t* u = e.words.data() + at;
      std::uint32_t out_low = 0, out_high = 0;
      for (int i = 0; i < w; i++) {
        out_low |= u[i] & ~low[i];
        out_high |= u[i] & ~high[i];
      }
      met_low = out_low == 0;
      met_high |= out_high == 0;
    }
    if (!pending_high || met_low) {
      acc[f / mod] |= set_bit(f);
    } else if (!(pending_low && !met_high)) {
      return false;
    }
  }
  return true;
}

// Whether a filed transition of the group of acc lies within `leaf` (a row)
// without including it.
bool Exact::strictly_below_one(const std::uint32_t* leaf, const std::uint32_t* acc, AccGroups& groups) {
  if (gen.pruning.flat_usable) {
    FlatGroup* group = flat_group(acc, acc_key(acc), false);
    if (gen.pruning.flat_usable) {
      const bool below = group && flat_strictly_below(leaf, *group);
      KESTRO_CHECK(group ? group->cols[0].size() : 0, below == listed_strictly_below(leaf, acc, groups));
      return below;
    }
  }
  return listed_strictly_below(leaf, acc, groups);
}

// The same from the transition list's group.
bool Exact::listed_strictly_below(const std::uint32_t* leaf, const std::uint32_t* acc, AccGroups& groups) {
  const int n = node_size, m = sym_size;
  for (int c = groups.first(acc_key(acc)); c != AccGroups::none; c = groups.after(c)) {
    const GTrans* g = groups.at(c);
    if (!same_words<0>(acc, g->acc_set, n)) continue;
    const std::uint32_t* to = g->target->node_set;
    std::uint32_t outside = 0, beyond = 0;
    for (int i = 0; i < n; i++) {
      outside |= to[i] & ~leaf[i];
      beyond |= leaf[i] & ~to[i];
    }
    for (int i = 0; i < m; i++) {
      outside |= (g->true_set[i] & ~leaf[n + i]) | (g->false_set[i] & ~leaf[n + m + i]);
      beyond |= (leaf[n + i] & ~g->true_set[i]) | (leaf[n + m + i] & ~g->false_set[i]);
    }
    if (outside == 0 && beyond != 0) return true;
  }
  return false;
}

#ifdef KESTRO_CHECK_INDEXES
// What a skip claims, leaf by leaf: every leaf below `row` (the product of
// the members up to `depth`) is null or strictly above a filed transition of
// the group of its acceptance set.
bool Exact::files_nothing_by_walk(const GState* s, const int* members, int depth, int count,
                                     const std::vector<std::uint32_t>& row, AccGroups& groups) {
  const int n = node_size, m = sym_size, w = gen.pruning.row_width;
  if (depth == count) {
    for (int i = 0; i < m; i++)
      if (row[idx(n + i)] & row[idx(n + m + i)]) return true;
    ATrans* t = emalloc_atrans();
    std::copy(row.begin(), row.begin() + n, t->to_set);
    std::copy(row.begin() + n, row.begin() + n + m, t->true_set);
    std::copy(row.begin() + n + m, row.end(), t->false_set);
    acceptance_of(s, t);
    free_atrans(t, 0);
    return listed_strictly_below(row.data(), gen.fin, groups);
  }
  const Rows& rows = gen.pruning.node_rows[idx(members[depth + 1])];
  std::vector<std::uint32_t> next(row.size());
  for (int r = 0; r < rows.count; r++) {
    const std::uint32_t* u = gen.pruning.row_words.data() + rows.first + idx(r) * idx(w);
    for (int i = 0; i < w; i++) next[idx(i)] = row[idx(i)] | u[i];
    if (!files_nothing_by_walk(s, members, depth + 1, count, next, groups)) return false;
  }
  return true;
}
#endif

void Exact::forget_dead() {
  // Small at first: most runs prove little, and a table of pages that a
  // short run never uses costs it more than the doubling costs a long one.
  gen.pruning.dead.reserve(std::size_t{1} << 8);
  gen.pruning.dead.clear();
  gen.pruning.dead_keys.clear();
}

namespace {

std::uint64_t level_hash(const std::uint32_t* sofar, int width, int depth, int open) {
  std::uint64_t h = (static_cast<std::uint64_t>(depth) << 32 | static_cast<std::uint32_t>(open)) * 0x9E3779B97F4A7C15u;
  for (int i = 0; i < width; i++) h = (h ^ sofar[i]) * 0xFF51AFD7ED558CCDu, h ^= h >> 29;
  return h | 1;
}

}  // namespace

bool Exact::known_dead(const std::uint32_t* sofar, int open, std::uint64_t hash) {
  const std::uint32_t head = static_cast<std::uint32_t>(gen.pruning.prune_depth << 16 | open);
  const int width = gen.pruning.row_width;
  const std::uint32_t* keys = gen.pruning.dead_keys.data();
  return nullptr != gen.pruning.dead.find(hash, [&](const ProductPruning::DeadLevel& d) {
    if (d.hash != hash) return false;
    const std::uint32_t* key = keys + d.key_at;
    return key[0] == head && std::equal(sofar, sofar + width, key + 1);
  });
}

void Exact::record_dead(const std::uint32_t* sofar, int open, std::uint64_t hash) {
  const std::size_t w = idx(gen.pruning.row_width) + 1;
  // Bounded (16 MiB of keys): past it the proofs start afresh.
  if (gen.pruning.dead.full() && gen.pruning.dead.capacity() * w >= (std::size_t{1} << 22)) forget_dead();
  gen.pruning.dead.insert({hash, 0, static_cast<std::uint32_t>(gen.pruning.dead_keys.size())});
  gen.pruning.dead_keys.push_back(static_cast<std::uint32_t>(gen.pruning.prune_depth << 16 | open));
  gen.pruning.dead_keys.insert(gen.pruning.dead_keys.end(), sofar, sofar + gen.pruning.row_width);
}

// The search from the level with `open` members left (those after
// prune_depth, up to prune_depth + open); the level's product so far is
// in place.
bool Exact::may_file_below(const GState* s, int open, AccGroups& groups) {
  if (--gen.pruning.prune_budget < 0) return true;
  const int n = node_size, m = sym_size, w = gen.pruning.row_width;
  std::uint32_t* level = gen.pruning.prune_room.data() + idx(open) * 5 * idx(w);
  const std::uint32_t* sofar = level;
  std::uint32_t* low = level + w;
  std::uint32_t* high = level + 2 * w;
  const std::uint32_t* common = level + 3 * w;
  const std::uint32_t* any = level + 4 * w;
  std::uint32_t clash = 0;
  for (int i = 0; i < w; i++) {
    low[i] = sofar[i] | common[i];
    high[i] = sofar[i] | any[i];
  }
  for (int i = 0; i < m; i++) clash |= low[n + i] & low[n + m + i];
  if (clash) return false;
  if (acceptance_fixed(s, low, high, gen.pruning.prune_acc.data()) && strictly_below_one(low, gen.pruning.prune_acc.data(), groups))
    return false;
  if (open == 0) return true;
  const std::uint64_t hash = level_hash(sofar, w, gen.pruning.prune_depth, open);
  if (known_dead(sofar, open, hash)) return false;
  const Rows& rows = gen.pruning.node_rows[idx(gen.pruning.prune_members[gen.pruning.prune_depth + open])];
  std::uint32_t* next = level - 5 * w;
  for (int r = 0; r < rows.count; r++) {
    const std::uint32_t* row = gen.pruning.row_words.data() + rows.first + idx(r) * idx(w);
    for (int i = 0; i < w; i++) next[i] = sofar[i] | row[i];
    if (may_file_below(s, open - 1, groups)) return true;
  }
  record_dead(sofar, open, hash);
  return false;
}

// Whether some leaf of the subtree of the members after `depth` (of
// `count`), below the partial product `prefix`, may be filed.
bool Exact::subtree_may_file(const GState* s, const int* members, int depth, int count, const ATrans* prefix,
                                AccGroups& groups, std::int64_t budget) {
  const int open = count - depth, w = gen.pruning.row_width;
  const auto block = 5 * idx(w);
  if (gen.pruning.prune_room.size() < (idx(open) + 1) * block)
    gen.pruning.prune_room.resize((idx(open) + 1) * block);
  // Level j (j members open) holds the common and any words of the members
  // after depth up to depth + j.
  for (int j = 0; j <= open; j++) {
    std::uint32_t* level = gen.pruning.prune_room.data() + idx(j) * block;
    std::uint32_t* common = level + 3 * w;
    std::uint32_t* any = level + 4 * w;
    if (j == 0) {
      for (int i = 0; i < w; i++) common[i] = any[i] = 0;
      continue;
    }
    const std::uint32_t* below = level - block;
    const auto node = idx(members[depth + j]);
    const std::uint32_t* c = gen.pruning.node_common.data() + node * idx(w);
    const std::uint32_t* a = gen.pruning.node_any.data() + node * idx(w);
    for (int i = 0; i < w; i++) {
      common[i] = below[3 * w + i] | c[i];
      any[i] = below[4 * w + i] | a[i];
    }
  }
  std::uint32_t* top = gen.pruning.prune_room.data() + idx(open) * block;
  for (int i = 0; i < node_size; i++) top[i] = prefix->to_set[i];
  for (int i = 0; i < sym_size; i++) {
    top[node_size + i] = prefix->true_set[i];
    top[node_size + sym_size + i] = prefix->false_set[i];
  }
  gen.pruning.prune_members = members;
  gen.pruning.prune_depth = depth;
  gen.pruning.prune_budget = budget;
  return may_file_below(s, open, groups);
}

// Whether the subtree below one of the records from `fresh` on (those
// whose partial products are new), up to the one before the last, files
// nothing; if so the later cursors go to the ends of their lists.
bool Exact::skip_subtree(const GState* s, const int* members, int depths, Enumeration* fresh, AccGroups& groups) {
  const std::vector<std::int64_t>& leaves = gen.pruning.prune_leaves;
  for (Enumeration* e = fresh; e->next && e->prod; e = e->next) {
    // A search step costs a few times what a leaf does, more with more until
    // nodes; each depth keeps an account of the leaves its searches saved
    // less the weighted steps they took, and searches only while it is in
    // credit, or now and then to see whether that has changed.
    const auto d = idx(e->depth);
    const std::int64_t below = leaves[d];
    if (below < 32) break;  // too few leaves for a search to pay; deeper ones have fewer
    if (gen.pruning.prune_credit.size() <= d) gen.pruning.prune_credit.resize(d + 1, PruneCredit{});
    PruneCredit& credit = gen.pruning.prune_credit[d];
    if (credit.balance <= 0 && (++credit.idle & 63) != 0) continue;
    const std::int64_t budget = below + 16;
    const bool may_file = subtree_may_file(s, members, e->depth, depths, e->prod, groups, budget);
    const std::int64_t spent = budget - std::max(gen.pruning.prune_budget, std::int64_t{0});
    const std::int64_t step = 4 + 4 * static_cast<std::int64_t>(gen.acceptance.exits.size());  // each step fixes the acceptance set
    credit.balance = std::clamp(credit.balance + (may_file ? 0 : below) - step * spent, std::int64_t{-4096}, std::int64_t{1} << 24);
    if (may_file) continue;
    KESTRO_CHECK(below, files_nothing_by_walk(s, members, e->depth, depths, [&] {
                   std::vector<std::uint32_t> row(e->prod->to_set, e->prod->to_set + node_size);
                   row.insert(row.end(), e->prod->true_set, e->prod->true_set + sym_size);
                   row.insert(row.end(), e->prod->false_set, e->prod->false_set + sym_size);
                   return row;
                 }(), groups));
    KESTRO_COUNT_ADD(skipped, below);
    for (Enumeration* later = e->next; later; later = later->next)
      later->cursor = gen.pruning.last_transition[idx(later->member)];
    return true;
  }
  return false;
}

// Expands s: one transition per consistent product of one transition of
// each member, enumerated in odometer order (last member fastest).
// The odometer of the product enumeration: one record per member of s,
// each with its cursor at the member's first transition and the product of
// the members up to it, behind a head whose product is the neutral
// transition.  `complete` goes false when a member has no transition.
Enumeration* Exact::start_enumeration(const int* members, ATrans* neutral, Enumeration*& last, bool& complete) {
  Enumeration* head = tl_alloc<Enumeration>();
  head->cursor = neutral;
  head->prod = neutral;
  last = head;
  complete = true;
  for (int i = 1; i < members[0]; i++) {
    Enumeration* e = tl_alloc<Enumeration>();
    e->member = members[i];
    e->depth = i;
    e->cursor = alt.transition[members[i]];
    e->prod = merge_trans(last->prod, e->cursor);
    e->prev = last;
    last->next = e;
    last = e;
    if (!e->cursor) complete = false;
  }
  return head;
}

// Makes the tables that the pruning of s's enumeration reads: the groups
// and rows of s's filed transitions, the leaves below each depth, the dead
// proofs and whether flat rows pay.  Returns whether the search prunes.
bool Exact::prepare_expansion(GState* s, const int* members) {
  AccGroups& groups = gen.acc_groups;
  groups.reset(s->trans);
  gen.pruning.sweep_leaf.resize(idx(gen.pruning.row_width));
  int m = groups.front();  // the members are in list order
  for (const GTrans* g = s->trans->next; g != s->trans; g = g->next, m = groups.list_next(m))
    set_member_row(m, g->target->node_set, g->true_set, g->false_set);
  flat_reset();
  // The leaves of the subtree below each depth; saturated, they only bound
  // the search and feed the counters.
  const int depths = members[0] - 1;
  std::vector<std::int64_t>& leaves = gen.pruning.prune_leaves;
  leaves.assign(idx(depths) + 1, 1);
  for (int d = depths - 1; d >= 0; d--) {
    std::int64_t below = leaves[idx(d) + 1];
    std::int64_t size = gen.pruning.node_rows[idx(members[d + 1])].count;
    leaves[idx(d)] = below > (std::int64_t{1} << 40) / (size + 1) ? std::int64_t{1} << 40 : below * size;
  }
  const bool will_prune = options.on_the_fly_simplification && depths > 1;
  if (will_prune) forget_dead();
  // The flat rows pay where the searches do, with groups of many
  // transitions, and where a row is three words that a block test reads:
  // they are made once a group's walk gets long.
  bool searching = false;
  for (int d = 1; will_prune && d < depths; d++)
    searching |= idx(d) >= gen.pruning.prune_credit.size() || gen.pruning.prune_credit[idx(d)].balance > 0;
  gen.pruning.flat_wanted = searching && node_size == 1 && sym_size == 1;
  return will_prune;
}

// do_merge_trans, inline for the common case of a record in place.
[[gnu::always_inline]] inline void Exact::merge_step(ATrans** r, const ATrans* a, const ATrans* b) {
  if (!a || !b || !*r) return do_merge_trans(r, a, b);
  ATrans* p = *r;
  for (int i = 0; i < node_size; i++) p->to_set[i] = a->to_set[i] | b->to_set[i];
  std::uint32_t clash = 0;
  for (int i = 0; i < sym_size; i++) {
    p->true_set[i] = a->true_set[i] | b->true_set[i];
    p->false_set[i] = a->false_set[i] | b->false_set[i];
    clash |= p->true_set[i] & p->false_set[i];
  }
  if (clash) {
    free_atrans(p, 0);
    *r = nullptr;
  }
}

// Runs the odometer from `head` to `last` over every combination of the
// members' transitions that the pruning does not skip, and files each
// product; returns the transitions added.
int Exact::enumerate_products(GState* s, const int* members, Enumeration* head, Enumeration* last, bool will_prune) {
  const int depths = members[0] - 1;
  AccGroups& groups = gen.acc_groups;
  int count = 0;
  skip_dead_combinations(head->next);
  Enumeration* fresh = head->next;  // the first record whose product is new
  for (;;) {
    bool skip = false;
    if (will_prune && fresh != last) skip = skip_subtree(s, members, depths, fresh, groups);
    if (!skip) {
      KESTRO_COUNT(products);
      if (!last->prod) KESTRO_COUNT(null_products);
      if (ATrans* t = last->prod) {
        acceptance_of(s, t);
        count += add_product(s, t, groups);
      }
    }
    tick("generalized automaton", gen.gstate_count, gen.gtrans_count + count);
    Enumeration* e = last;
    while (e != head && !e->cursor->next) e = e->prev;
    if (e == head) break;
    e->cursor = e->cursor->next;
    merge_step(&e->prod, e->prev->prod, e->cursor);
    for (Enumeration* later = e->next; later; later = later->next) {
      later->cursor = alt.transition[later->member];
      merge_step(&later->prod, later->prev->prod, later->cursor);
    }
    skip_dead_combinations(e);
    fresh = e;
  }
  return count;
}

// Expands s: its transitions are the products of one transition of each
// of its members, each filed unless a filed one makes it redundant; then s
// folds into an equal filed state or joins gstates.
void Exact::make_gtrans(GState* s) {
  int* members = list_set(s->node_set, NODE_SET);
  ATrans* neutral = emalloc_atrans();
  clear_set(neutral->to_set, NODE_SET);
  clear_set(neutral->true_set, SYM_SET);
  clear_set(neutral->false_set, SYM_SET);
  Enumeration* last = nullptr;
  bool complete = true;
  Enumeration* head = start_enumeration(members, neutral, last, complete);
  const bool will_prune = prepare_expansion(s, members);
  const int count = complete ? enumerate_products(s, members, head, last, will_prune) : 0;
  for (Enumeration* e = head->next; e;) {
    Enumeration* next = e->next;
    free_atrans(e->prod, 0);
    tfree(e);
    e = next;
  }
  free_atrans(neutral, 0);
  tfree(head);
  tfree(members);

  if (options.on_the_fly_simplification && fold_gstate(s)) return;
  if (options.on_the_fly_simplification) gen.by_gsignature[signature(s, true)].push_back(s);
  s->next = gen.gstates->next;
  s->prev = gen.gstates;
  gen.gstates->next->prev = s;
  gen.gstates->next = s;
  gen.gstate_count++;
  gen.gtrans_count += count;
}

namespace {

int compare_words(const std::uint32_t* a, const std::uint32_t* b, int words) {
  for (int i = 0; i < words; i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

}  // namespace

int Exact::compare_trans(const GTrans* x, const GTrans* y) {
  if (x->target != y->target) return std::less<const GState*>()(x->target, y->target) ? -1 : 1;
  if (int c = compare_words(x->true_set, y->true_set, sym_size)) return c;
  if (int c = compare_words(x->false_set, y->false_set, sym_size)) return c;
  return compare_words(x->acc_set, y->acc_set, node_size);
}

int Exact::compare_trans(const BTrans* x, const BTrans* y) {
  if (x->target != y->target) return std::less<const BState*>()(x->target, y->target) ? -1 : 1;
  if (int c = compare_words(x->true_set, y->true_set, sym_size)) return c;
  return compare_words(x->false_set, y->false_set, sym_size);
}

void Exact::copy_gtrans(const GTrans* from, GTrans* to) {
  to->target = from->target;
  copy_set(from->true_set, to->true_set, SYM_SET);
  copy_set(from->false_set, to->false_set, SYM_SET);
  copy_set(from->acc_set, to->acc_set, NODE_SET);
}

int Exact::same_gtrans(const GState* s, const GTrans* x, const GState* r, const GTrans* y, int flag) {
  if (x->target != y->target || !same_sets(x->true_set, y->true_set, SYM_SET) ||
      !same_sets(x->false_set, y->false_set, SYM_SET))
    return 0;
  if (same_sets(x->acc_set, y->acc_set, NODE_SET)) return 1;
  if (!flag) return 0;
  return in_set(gen.bad_scc, s->scc) || in_set(gen.bad_scc, r->scc) ||
         x->target->scc != s->scc || y->target->scc != r->scc;
}

// Every transition of s has its equal in r.
bool Exact::covered(const GState* s, const GState* r, int flag) {
  for (const GTrans* x = s->trans->next; x != s->trans; x = x->next) {
    const GTrans* y = r->trans->next;
    while (y != r->trans && !same_gtrans(s, x, r, y, flag)) y = y->next;
    if (y == r->trans) return false;
  }
  return true;
}

int Exact::all_gtrans_match(const GState* s, const GState* r, int flag) {
  return covered(s, r, flag) && covered(r, s, flag);
}

void Exact::free_gstate(GState* s) {
  forget_node_set(s);
  free_gtrans(s->trans->next, s->trans, 1);
  tfree(s->node_set);
  tfree(s);
}

GState* Exact::remove_gstate(GState* s, GState* replacement) {
  GState* before = s->prev;
  s->prev->next = s->next;
  s->next->prev = s->prev;
  free_gtrans(s->trans->next, s->trans, 0);
  tfree(s->node_set);
  s->trans = nullptr;
  s->node_set = nullptr;
  file_removed(gen.gremoved, s, replacement);
  return before;
}

void Exact::retarget_all_gtrans() {
  for (int i = 0; i < gen.init_size; i++)
    if (gen.init[i] && !gen.init[i]->trans) gen.init[i] = standing_for(gen.init[i]);
  retarget_all(gen.gstates, gen.gremoved);
}

// --------------------------------------------------------- simplification --

void Exact::simplify_gscc() {
  rank = 1;
  gen.gscc_stack = nullptr;
  gen.gstacked.clear();
  gen.scc_id = 1;
  if (gen.gstates->next == gen.gstates) return;
  for (GState* s = gen.gstates->next; s != gen.gstates; s = s->next) s->scc = 0;
  for (int i = 0; i < gen.init_size; i++)
    if (gen.init[i] && gen.init[i]->scc == 0) gdfs(gen.init[i]);

  std::vector<Set> accepted(idx(gen.scc_id));
  for (Set& a : accepted) a = make_set(-1, NODE_SET);
  for (GState* s = gen.gstates->next; s != gen.gstates; s = s->next) {
    if (s->scc == 0) {
      s = remove_gstate(s, nullptr);
      continue;
    }
    for (const GTrans* t = s->trans->next; t != s->trans; t = t->next)
      if (t->target->scc == s->scc) merge_sets(accepted[s->scc], t->acc_set, NODE_SET);
  }

  scc_size = (gen.scc_id + 1) / 32 + 1;
  if (gen.bad_scc) tfree(gen.bad_scc);
  gen.bad_scc = make_set(-1, SCC_SET);
  for (int i = 0; i < gen.scc_id; i++)
    if (!included_set(alt.final_set, accepted[i], NODE_SET)) add_set(gen.bad_scc, i);
  for (Set a : accepted) tfree(a);
}

int Exact::simplify_gtrans() {
  int changed = 0;
  start_clock();
  for (GState* s = gen.gstates->next; s != gen.gstates; s = s->next) {
    changed += drop_redundant(s, [this, s](const GTrans* y, const GTrans* t) {
      return conditions_included(y, t) &&
             (included_set(t->acc_set, y->acc_set, NODE_SET) || (options.scc_simplification && acceptance_irrelevant(s, t)));
    });
  }
  if (options.statistics) {
    report_time("Simplification of the generalized Buchi automaton - transitions:");
    print("\n%i transitions removed\n", changed);
  }
  return changed;
}

int Exact::simplify_gstates() {
  int changed = 0;
  start_clock();
  LaterMatch<GState> later(gen.gstates, [this](const GState* s) { return signature(s, false); });
  for (GState* s = gen.gstates->next; s != gen.gstates; s = s->next) {
    tick("simplifying the generalized automaton", gen.gstate_count, gen.gtrans_count);
    if (no_transitions(s)) {
      s = remove_gstate(s, nullptr);
      changed++;
      continue;
    }
    GState* r = later.first_after(s, [this, s](const GState* q) { return all_gtrans_match(s, q, options.scc_simplification); });
    if (!r) continue;
    // Without the component pass (-c) the word of `scc` still holds the
    // in-count, which then decides the same way.
    if (s->scc > r->scc) {
      s = remove_gstate(s, r);
    } else {
      remove_gstate(r, s);
    }
    changed++;
  }
  retarget_all_gtrans();
  if (options.statistics) {
    report_time("Simplification of the generalized Buchi automaton - states:");
    print("\n%i states removed\n", changed);
  }
  return changed;
}

void Exact::print_generalized() {
  put("init :\n");
  for (int i = 0; i < gen.init_size; i++)
    if (gen.init[i]) print("%i\n", gen.init[i]->id);
  reverse_print_generalized(gen.gstates->next);
}

void Exact::mk_generalized() {
  start_clock();
  gen.fin = new_set(NODE_SET);
  gen.bad_scc = nullptr;
  gen.final = list_set(alt.final_set, NODE_SET);
  prepare_exits();
  prepare_pruning();
  gen.gstack = sentinel_list<GState>(false);
  gen.gremoved = sentinel_list<GState>(false);
  gen.gstates = sentinel_list<GState>(true);

  for (const ATrans* t = alt.transition[0]; t; t = t->next) {
    push(gen.gstack, new_gstate(t->to_set, 1));
    gen.init_size++;
  }
  if (gen.init_size) gen.init = tl_alloc<GState*>(gen.init_size);
  int i = 0;
  for (GState* s = gen.gstack->next; s != gen.gstack; s = s->next) gen.init[i++] = s;

  while (gen.gstack->next != gen.gstack) {
    GState* s = gen.gstack->next;
    gen.gstack->next = s->next;
    if (s->in_count == 0) {
      KESTRO_COUNT(gstates_freed);
      free_gstate(s);
    } else {
      KESTRO_COUNT(gstates_expanded);
      make_gtrans(s);
    }
  }
  retarget_all_gtrans();
  gen.by_node_set.clear();
  gen.by_gsignature.clear();
  gen.gfold_forms.clear();

  if (options.statistics) {
    report_time("Building the generalized Buchi automaton :");
    print("\n%i states, %i transitions\n", gen.gstate_count, gen.gtrans_count);
  }
  tfree(gen.gstack);
  free_all_atrans();
  tfree(alt.transition);
  alt.transition = nullptr;

  if (options.describe) {
    put("\nGeneralized Buchi automaton before simplification\n");
    print_generalized();
  }
  if (!options.automaton_simplification) return;
  do {
    if (options.scc_simplification) simplify_gscc();
    simplify_gtrans();
    if (options.scc_simplification) simplify_gscc();
  } while (simplify_gstates());
  if (options.describe) {
    put("\nGeneralized Buchi automaton after simplification\n");
    print_generalized();
  }
}

}  // namespace kestro
