// The transition records of the three automata: their recycling allocators
// and their -s lines, and the sets of their conditions printed by name.
#include <cassert>

#include "construction.hpp"

namespace kestro {

// The first column counts only records newly allocated, while the second also counts reuse: two
// requests with a release between them give 1 made, 2 handed out and 1 released.
void Exact::record_stats() {
  print_std("atrans\t%6d\t%6d\t%6d\n", pools.apool, pools.aallocs, pools.afrees);
  print_std("gtrans\t%6d\t%6d\t%6d\n", pools.gpool, pools.gallocs, pools.gfrees);
  print_std("btrans\t%6d\t%6d\t%6d\n", pools.bpool, pools.ballocs, pools.bfrees);
}

// ------------------------------------------------ transition records --
// Released records keep their sets, so that reuse needs no set allocation.

ATrans* Exact::emalloc_atrans() {
  // Nothing here clears the sets of a reused record, so the caller must overwrite their old
  // contents.
  ATrans* t;
  if (pools.atrans_list) {
    t = pools.atrans_list;
    pools.atrans_list = t->next;
    // Cuts the link into the free list; otherwise a later whole release through this record would
    // run on into records that are already free.
    t->next = nullptr;
  } else {
    t = tl_alloc<ATrans>();
    t->true_set = new_set(SYM_SET);
    t->false_set = new_set(SYM_SET);
    t->to_set = new_set(NODE_SET);
    pools.apool++;
  }
  pools.aallocs++;
  return t;
}

// Unlike emalloc_atrans, this leaves the free-list link in `next` of a reused record, so the
// caller must set `next` before the list is walked.
GTrans* Exact::emalloc_gtrans() {
  GTrans* t;
  if (pools.gtrans_list) {
    t = pools.gtrans_list;
    pools.gtrans_list = t->next;
  } else {
    t = tl_alloc<GTrans>();
    t->true_set = new_set(SYM_SET);
    t->false_set = new_set(SYM_SET);
    t->acc_set = new_set(NODE_SET);
    pools.gpool++;
  }
  pools.gallocs++;
  return t;
}

BTrans* Exact::emalloc_btrans() {
  BTrans* t;
  if (pools.btrans_list) {
    t = pools.btrans_list;
    pools.btrans_list = t->next;
  } else {
    t = tl_alloc<BTrans>();
    t->true_set = new_set(SYM_SET);
    t->false_set = new_set(SYM_SET);
    pools.bpool++;
  }
  pools.ballocs++;
  return t;
}

// With `whole` set, releases the null-terminated chain from t; otherwise t alone, whose `next` is
// overwritten, so a caller still walking the list must read it first.
void Exact::free_atrans(ATrans* t, int whole) {
  if (!t) return;
  if (!whole || !t->next) {
    t->next = pools.atrans_list;
    pools.atrans_list = t;
    pools.afrees++;
    return;
  }
  ATrans* last = t;
  pools.afrees++;
  while (last->next) {
    last = last->next;
    pools.afrees++;
  }
  // Splices the chain in without reordering it: releasing a, b onto a list headed by c gives a, b,
  // c and adds 2 to afrees.
  last->next = pools.atrans_list;
  pools.atrans_list = t;
}

// Releases the chain t .. stop (both included; t alone when stop is null or
// t itself) so that it heads the free list in chain order.
namespace {

template <typename Trans, typename Adjust>
void free_chain(Trans* t, Trans* stop, Trans*& list, int& frees, Adjust adjust) {
  if (!stop || t == stop) {
    t->next = list;
    list = t;
    frees++;
    return;
  }
  Trans* last = t;
  // `stop` must be reachable from t. It is counted but not adjusted, since fold_state passes the
  // sentinel here: for a, b, sentinel, frees grows by 3 and adjust runs twice.
  for (;;) {
    frees++;
    if (last == stop) break;
    adjust(last);
    last = last->next;
  }
  last->next = list;
  list = t;
}

}  // namespace

void Exact::free_gtrans(GTrans* t, GTrans* stop, int adjust) {
  free_chain(t, stop, pools.gtrans_list, pools.gfrees, [adjust](GTrans* x) {
    // in_count shares its word with scc, so `adjust` may be nonzero only while that word still
    // holds the count of incoming transitions.
    if (adjust) x->target->in_count--;
  });
}

void Exact::free_btrans(BTrans* t, BTrans* stop, int adjust) {
  free_chain(t, stop, pools.btrans_list, pools.bfrees, [adjust](BTrans* x) {
    if (adjust) x->target->in_count--;
  });
}

// Reaches only released records; those still in a state's list must be released first.
void Exact::free_all_atrans() {
  while (pools.atrans_list) {
    ATrans* t = pools.atrans_list;
    pools.atrans_list = t->next;
    tfree(t->to_set);
    tfree(t->true_set);
    tfree(t->false_set);
    tfree(t);
  }
}

void Exact::print_set(const std::uint32_t* s, int kind) {
  int bits = set_size(kind) * mod;
  bool first = true;
  // An empty symbol set prints nothing, any other empty set {}. Members 2 and 5 print as {2,5},
  // symbols p and q as p & q.
  if (kind != SYM_SET) put("{");
  for (int e = 0; e < bits; e++) {
    if (!in_set(s, e)) continue;
    if (kind == SYM_SET) {
      print(first ? "%s" : " & %s", alt.sym_table[e]);
    } else {
      print(first ? "%i" : ",%i", e);
    }
    first = false;
  }
  if (kind != SYM_SET) put("}");
}

// One line per counter, for the benchmark scripts to read.
void Exact::print_counters() {
  const std::pair<const char*, long> all[] = {
      {"products", counters.products},
      {"null_products", counters.null_products},
      {"superfluous", counters.superfluous},
      {"filed", counters.filed},
      {"removed_later", counters.removed_later},
      {"duplicates", counters.duplicates},
      {"skipped", counters.skipped},
      {"gstates_created", counters.gstates_created},
      {"gstates_expanded", counters.gstates_expanded},
      {"gstates_folded", counters.gstates_folded},
      {"gstates_freed", counters.gstates_freed},
      {"bstates_created", counters.bstates_created},
      {"bstates_expanded", counters.bstates_expanded},
      {"bstates_folded", counters.bstates_folded},
      {"bstates_freed", counters.bstates_freed},
  };
  for (const auto& [name, value] : all) std::fprintf(stderr, "counter\t%s\t%ld\n", name, value);
}

}  // namespace kestro
