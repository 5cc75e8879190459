// kestro: LTL to Buchi automaton translator.
//
// One internal header for every unit: the plain records of the three
// automata and of the formula tree, the token codes, the set kinds and the
// stage globals.  Each stage reads the previous stage's automaton from these
// globals and leaves its own there for the next one.
#ifndef KESTRO_KESTRO_HPP
#define KESTRO_KESTRO_HPP

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestro {

// ---------------------------------------------------------------- tokens --
// One code space for lexer tokens and node types.  The codes 257..269 are
// consecutive and in this order; other units rely on the numeric values.
enum : int {
  TOK_DELETED = -1,  // a chain entry struck out during canonical rewriting
  TOK_END = 59,      // end of the formula (also a literal ';')
  TOK_ALWAYS = 257,
  TOK_AND,
  TOK_EQUIV,
  TOK_EVENTUALLY,
  TOK_FALSE,
  TOK_IMPLIES,
  TOK_NOT,
  TOK_OR,
  TOK_PREDICATE,
  TOK_TRUE,
  TOK_UNTIL,
  TOK_RELEASE,
  TOK_NEXT,
};

// The three kinds of bit set; the kind selects the length global.
enum : int { NODE_SET = 0, SYM_SET = 1, SCC_SET = 2 };

using Set = std::uint32_t*;

// --------------------------------------------------------------- records --
struct Symbol {
  char* name;
  Symbol* next;
};

struct Node {
  std::int16_t type;
  Symbol* sym;
  Node* lft;
  Node* rgt;
};

// One alternating transition: a conjunction of literals and the states that
// must all hold from the next step on.
struct ATrans {
  Set to_set;
  Set true_set;
  Set false_set;
  ATrans* next;
};

struct GTrans;
struct GState {
  int id;
  int in_count;
  Set node_set;
  GTrans* trans;  // sentinel of a circular list; null once removed
  GState* next;
  GState* prev;
};

struct GTrans {
  Set true_set;
  Set false_set;
  GState* target;
  Set acc_set;
  GTrans* next;
};

struct BTrans;
struct BState {
  GState* gstate;
  int id;
  int in_count;
  int level;
  BTrans* trans;  // sentinel of a circular list; null once removed
  BState* next;
  BState* prev;
};

struct BTrans {
  BState* target;
  Set true_set;
  Set false_set;
  BTrans* next;
};

// Seconds and microseconds of user CPU time.
struct TimeVal {
  std::int64_t tv_sec;
  std::int64_t tv_usec;
};

// ------------------------------------------------------- driver (main) --
inline constexpr int FORMULA_MAX = 4095;  // characters of one formula

extern int tl_simp_log, tl_simp_diff, tl_simp_fly, tl_simp_scc, tl_fjtofj;
extern int tl_verbose, tl_stats, tl_errs;
extern std::FILE* tl_out;
extern std::string uform;
extern int hasuform, cnt;

int main(int argc, char** argv);
int tl_main(int argc, char** argv);
[[noreturn]] void usage();
[[noreturn]] void alldone(int status);
std::FILE* cpyfile(const char* src, const char* dst);
int tl_Getchar();
void tl_UnGetchar();
void put_uform();
void put_uform_comment();

// Diagnostics.
[[noreturn]] void fatal(std::string_view message, const char* argument = nullptr);
[[noreturn]] void Fatal(std::string_view message, const char* argument = nullptr);
[[noreturn]] void tl_yyerror(std::string_view message);
void* emalloc(std::size_t size);
void tl_explain(int code);

// Formula printing and time subtraction.
void dump(const Node* n);
int timeval_subtract(TimeVal* result, TimeVal* x, TimeVal* y);

// ---------------------------------------------------- lexer and symbols --
extern Node* tl_yylval;
extern int tl_yychar;
int tl_yylex();
Symbol* tl_lookup(std::string_view text);
int hash(std::string_view text);
int isalnum_(int c);

// ---------------------------------------------------------------- parser --
void tl_parse();

// ---------------------------------------------- pipeline and canonical text --
void trans(Node* n);
Symbol* DoDump(Node* n);
void start_clock();
void report_time(const char* label);

// ----------------------------------------------- negation and normal form --
Node* push_negation(Node* n);
Node* right_linked(Node* n);
Node* canonical(Node* n);
Node* Canonical(Node* n);

// ------------------------------------------ cache, equality, node records --
Node* in_cache(Node* n);
Node* cached(Node* n);
int isequal(const Node* a, const Node* b);
int sameform(const Node* a, const Node* b);
int anywhere(int op, const Node* srch, const Node* in);
Node* tl_nn(int type, Node* lft, Node* rgt);

// A digest that isequal() respects: formulas it identifies have equal
// digests, so a search for an equal formula need only compare formulas of
// the same digest.  A predicate without a name matches any predicate; a
// formula holding one has no usable digest.
struct Digest {
  std::uint64_t value;
  bool usable;
};
Digest formula_digest(const Node* n);

// Items in the order of their addition, indexed by digest.  first() and
// last() give the same item as a search of all items from the oldest or the
// newest one for the first that `accept` takes, while comparing only the
// items whose digest can match.
template <typename T>
class DigestIndex {
 public:
  void add(const Digest& d, T item) {
    Entry e{serial_++, item};
    all_.push_back(e);
    if (d.usable) buckets_[d.value].push_back(e);
    else wild_.push_back(e);
  }

  template <typename Accept>
  std::optional<T> first(const Digest& d, Accept accept) const {
    return search(d, accept, false);
  }

  template <typename Accept>
  std::optional<T> last(const Digest& d, Accept accept) const {
    return search(d, accept, true);
  }

 private:
  struct Entry {
    long serial;
    T item;
  };

  // The first accepted entry of `list` in the direction of the search, with
  // its serial; entries beyond `bound` are not looked at.
  template <typename Accept>
  static std::optional<Entry> scan(const std::vector<Entry>& list, Accept& accept, bool newest,
                                   std::optional<long> bound) {
    auto pick = [&](const Entry& e) { return accept(e.item); };
    auto beyond = [&](const Entry& e) {
      return bound && (newest ? e.serial <= *bound : e.serial >= *bound);
    };
    if (newest) {
      for (auto e = list.rbegin(); e != list.rend() && !beyond(*e); ++e)
        if (pick(*e)) return *e;
    } else {
      for (auto e = list.begin(); e != list.end() && !beyond(*e); ++e)
        if (pick(*e)) return *e;
    }
    return std::nullopt;
  }

  template <typename Accept>
  std::optional<T> search(const Digest& d, Accept& accept, bool newest) const {
    if (!d.usable) {
      auto hit = scan(all_, accept, newest, std::nullopt);
      return hit ? std::optional<T>(hit->item) : std::nullopt;
    }
    std::optional<Entry> hit;
    if (auto it = buckets_.find(d.value); it != buckets_.end())
      hit = scan(it->second, accept, newest, std::nullopt);
    std::optional<long> bound;
    if (hit) bound = hit->serial;
    if (auto wild = scan(wild_, accept, newest, bound)) hit = wild;
    return hit ? std::optional<T>(hit->item) : std::nullopt;
  }

  long serial_ = 0;
  std::vector<Entry> all_;
  std::vector<Entry> wild_;
  std::unordered_map<std::uint64_t, std::vector<Entry>> buckets_;
};
Node* getnode(const Node* n);
Node* dupnode(const Node* n);
void releasenode(int all, Node* n);

// The states of a list as it stands, bucketed by a signature that states
// able to match share.  first_after(s, match) gives the same state as a
// walk from s's successor to the end of the list for the first state still
// in the list (trans set) that `match` accepts.
template <typename State>
class LaterMatch {
 public:
  template <typename Signature>
  LaterMatch(State* sentinel, Signature signature) {
    int position = 0;
    for (State* s = sentinel->next; s != sentinel; s = s->next) {
      std::uint64_t sig = signature(s);
      where_[s] = {sig, position++};
      buckets_[sig].push_back(s);
    }
  }

  template <typename Match>
  State* first_after(const State* s, Match match) const {
    auto [sig, position] = where_.at(s);
    const std::vector<State*>& bucket = buckets_.at(sig);
    auto later = std::upper_bound(bucket.begin(), bucket.end(), position,
                                  [this](int p, const State* r) { return p < where_.at(r).second; });
    for (; later != bucket.end(); ++later)
      if ((*later)->trans && match(*later)) return *later;
    return nullptr;
  }

 private:
  std::unordered_map<const State*, std::pair<std::uint64_t, int>> where_;
  std::unordered_map<std::uint64_t, std::vector<State*>> buckets_;
};

// The transitions of one state grouped by a key (their target, or their
// acceptance set), each group in list order, so that a search for the
// transitions that one may make redundant looks only at those that can be.
// Removing a transition copies its successor over it; `removing` keeps the
// groups right across that: call it just before the removal.
template <typename Trans, std::uint64_t (*KeyOf)(const Trans*)>
class TransGroups {
 public:
  explicit TransGroups(Trans* sentinel) {
    for (Trans* t = sentinel->next; t != sentinel; t = t->next) groups_[KeyOf(t)].push_back(t);
  }

  const std::vector<Trans*>& with_key_of(const Trans* t) const { return groups_.at(KeyOf(t)); }

  // The group of `key`; null when there is none yet.
  std::vector<Trans*>* with_key(std::uint64_t key) {
    auto it = groups_.find(key);
    return it == groups_.end() ? nullptr : &it->second;
  }

  // t was put at the front of the list.
  void pushed_front(Trans* t) {
    std::vector<Trans*>& group = groups_[KeyOf(t)];
    group.insert(group.begin(), t);
  }

  void removing(Trans* x, const Trans* sentinel) {
    take_out(x);
    Trans* succ = x->next;
    if (succ == sentinel) return;  // x becomes the sentinel
    std::vector<Trans*>& group = groups_.at(KeyOf(succ));
    auto at = std::find(group.begin(), group.end(), succ);
    assert(at != group.end());
    *at = x;
  }

 private:
  void take_out(const Trans* x) {
    std::vector<Trans*>& group = groups_.at(KeyOf(x));
    auto at = std::find(group.begin(), group.end(), x);
    assert(at != group.end());
    group.erase(at);
  }

  std::unordered_map<std::uint64_t, std::vector<Trans*>> groups_;
};

inline std::uint64_t pointer_key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

template <typename Trans>
std::uint64_t target_key(const Trans* t) {
  return pointer_key(t->target);
}

template <typename Trans>
using TargetGroups = TransGroups<Trans, target_key<Trans>>;

// ------------------------------------------------------------------ sets --
extern int mod, node_size, sym_size, scc_size;
Set new_set(int kind);
void clear_set(Set s, int kind);
Set make_set(int element, int kind);
void copy_set(const std::uint32_t* from, Set to, int kind);
Set dup_set(const std::uint32_t* s, int kind);
void merge_sets(Set to, const std::uint32_t* from, int kind);
void do_merge_sets(Set to, const std::uint32_t* a, const std::uint32_t* b, int kind);
int empty_intersect_sets(const std::uint32_t* a, const std::uint32_t* b, int kind);
void add_set(Set s, int element);
void rem_set(Set s, int element);
int empty_set(const std::uint32_t* s, int kind);
int same_sets(const std::uint32_t* a, const std::uint32_t* b, int kind);
int included_set(const std::uint32_t* a, const std::uint32_t* b, int kind);
std::uint32_t in_set(const std::uint32_t* s, int element);
int* list_set(const std::uint32_t* s, int kind);
void print_set(const std::uint32_t* s, int kind);
std::uint64_t hash_set(const std::uint32_t* s, int kind);
std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v);
void spin_print_set(const std::uint32_t* pos, const std::uint32_t* neg);

// The hash of a transition's target and conditions.
template <typename Trans>
std::uint64_t condition_hash(const Trans* t) {
  std::uint64_t h = hash_mix(0, pointer_key(t->target));
  h = hash_mix(h, hash_set(t->true_set, SYM_SET));
  return hash_mix(h, hash_set(t->false_set, SYM_SET));
}

// A hash of a state's transitions taken as a set, from `seed`: equal for
// lists with the same members in any order and repetition. `part` hashes
// one transition.
template <typename State, typename Part>
std::uint64_t transition_set_hash(const State* s, std::uint64_t seed, Part part) {
  std::vector<std::uint64_t> parts;
  for (auto t = s->trans->next; t != s->trans; t = t->next) parts.push_back(part(t));
  std::sort(parts.begin(), parts.end());
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  for (std::uint64_t p : parts) seed = hash_mix(seed, p);
  return seed;
}

// Writes the conditions of a transition for the -d listings: "1" when there
// are none, else the predicates that must hold, then those that must not,
// names only.
template <typename Trans>
void print_conditions(const Trans* t) {
  bool no_true = empty_set(t->true_set, SYM_SET), no_false = empty_set(t->false_set, SYM_SET);
  if (no_true && no_false) std::fputs("1", tl_out);
  print_set(t->true_set, SYM_SET);
  if (!no_true && !no_false) std::fputs(" & ", tl_out);
  print_set(t->false_set, SYM_SET);
}

// ---------------------------------------------------------------- memory --
inline constexpr int A_LARGE = 80;  // first size class of the big blocks
extern long req[A_LARGE];
extern long event[3][A_LARGE];
extern long All_Mem;
extern int apool, gpool, bpool, aallocs, gallocs, ballocs, afrees, gfrees, bfrees;
extern ATrans* atrans_list;
extern GTrans* gtrans_list;
extern BTrans* btrans_list;

void* tl_emalloc(int len);
void tfree(void* p);
void a_stats();
ATrans* emalloc_atrans();
GTrans* emalloc_gtrans();
BTrans* emalloc_btrans();
void free_atrans(ATrans* t, int whole);
void free_gtrans(GTrans* t, GTrans* stop, int adjust);
void free_btrans(BTrans* t, BTrans* stop, int adjust);
void free_all_atrans();

// A typed view of tl_emalloc for records and arrays of records.
template <typename T>
T* tl_alloc(int count = 1) {
  return static_cast<T*>(tl_emalloc(static_cast<int>(sizeof(T)) * count));
}

// -------------------------------------------------- alternating automaton --
extern int node_id, sym_id, astate_count, atrans_count;
extern Node** label;
extern ATrans** transition;
extern Set final_set;
extern char** sym_table;

void mk_alternating(Node* f);
int calculate_node_size(const Node* f);
int calculate_sym_size(const Node* f);
int get_sym_id(const char* name);
int already_done(const Node* f);
ATrans* build_alternating(Node* f);
ATrans* boolean(Node* f);
ATrans* dup_trans(const ATrans* t);
ATrans* merge_trans(const ATrans* a, const ATrans* b);
void do_merge_trans(ATrans** r, const ATrans* a, const ATrans* b);
void simplify_atrans(ATrans** trans);
void simplify_astates();
void print_alternating();

// -------------------------------------------------- generalized automaton --
extern GState *gstack, *gstates, *gremoved;
extern GState** init;
extern int init_size, gstate_id, gstate_count, gtrans_count;
extern int* final;
extern Set fin;
extern Set bad_scc;
extern int rank, scc_id;

void mk_generalized();
void make_gtrans(GState* s);
GState* find_gstate(const std::uint32_t* set, GState* s);
int is_final(const std::uint32_t* from, ATrans* t, int f);
void copy_gtrans(const GTrans* from, GTrans* to);
int same_gtrans(const GState* s, const GTrans* x, const GState* r, const GTrans* y, int flag);
int all_gtrans_match(const GState* s, const GState* r, int flag);
void free_gstate(GState* s);
GState* remove_gstate(GState* s, GState* replacement);
void retarget_all_gtrans();
void simplify_gscc();
int simplify_gtrans();
int simplify_gstates();
void print_generalized();

// -------------------------------------------------------- Buchi automaton --
extern BState *bstack, *bstates, *bremoved;
extern int accept, bstate_count, btrans_count;

void mk_buchi();
void make_btrans(BState* s);
int next_final(const std::uint32_t* acc, int level);
BState* find_bstate(GState** g, int level, BState* s);
int all_btrans_match(const BState* a, const BState* b);
int same_btrans(const BTrans* x, const BTrans* y);
void copy_btrans(const BTrans* from, BTrans* to);
void free_bstate(BState* s);
BState* remove_bstate(BState* s, BState* replacement);
void retarget_all_btrans();
int simplify_btrans();
void simplify_bscc();
int simplify_bstates();
void print_buchi(BState* s);
void print_spin_buchi();

}  // namespace kestro

#endif
