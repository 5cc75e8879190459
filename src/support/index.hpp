// The lookup indexes of the construction.  Each one answers a question that
// a walk of a list or table would answer, in the same way, but without
// looking at the entries that cannot match.
#ifndef KESTRO_SUPPORT_INDEX_HPP
#define KESTRO_SUPPORT_INDEX_HPP

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// With KESTRO_CHECK_INDEXES each index also answers its question by the
// walk it replaces and stops the program when the two answers differ.  The
// walks cost what the indexes save, so they run only while the structure
// walked holds at most KESTRO_CHECK_LIMIT entries: small cases check every
// path of the index code, and the large formulas of the tests stay usable.
#ifdef KESTRO_CHECK_INDEXES
#include <cstdio>
#include <cstdlib>
#define KESTRO_CHECK_LIMIT 400
#define KESTRO_CHECK(size, same)                                                  \
  do {                                                                            \
    if (static_cast<std::size_t>(size) <= KESTRO_CHECK_LIMIT && !(same)) {        \
      std::fprintf(stderr, "%s:%d: index and walk differ: %s\n", __FILE__, __LINE__, \
                   #same);                                                        \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
#else
#define KESTRO_CHECK(size, same) ((void)0)
#endif

namespace kestro {

// A digest that isequal() respects: formulas it identifies have equal
// digests, so a search for an equal formula need only compare formulas of
// the same digest.  A predicate without a name matches any predicate; a
// formula holding one has no usable digest.
struct Digest {
  std::uint64_t value;
  bool usable;
};

inline std::uint64_t pointer_key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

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
    std::optional<Entry> hit;
    if (!d.usable) {
      hit = scan(all_, accept, newest, std::nullopt);
    } else {
      if (auto it = buckets_.find(d.value); it != buckets_.end())
        hit = scan(it->second, accept, newest, std::nullopt);
      std::optional<long> bound;
      if (hit) bound = hit->serial;
      if (auto wild = scan(wild_, accept, newest, bound)) hit = wild;
    }
    KESTRO_CHECK(all_.size(), same_entry(hit, scan(all_, accept, newest, std::nullopt)));
    return hit ? std::optional<T>(hit->item) : std::nullopt;
  }

  static bool same_entry(const std::optional<Entry>& a, const std::optional<Entry>& b) {
    return a.has_value() == b.has_value() && (!a || a->serial == b->serial);
  }

  long serial_ = 0;
  std::vector<Entry> all_;
  std::vector<Entry> wild_;
  std::unordered_map<std::uint64_t, std::vector<Entry>> buckets_;
};
// A map from pointers to small values: open addressing with linear
// probing, at most half full, deletion by moving the later entries of a run
// back (no tombstones pile up while entries come and go), and clear() that
// keeps the table.  The searches of the simplification passes mark and look
// up every state here once per pass.
template <typename V>
class PointerMap {
 public:
  const V* find(const void* p) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = start(p);; i = next(i)) {
      if (!slots_[i].key) return nullptr;
      if (slots_[i].key == p) return &slots_[i].value;
    }
  }

  void set(const void* p, V v) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::size_t i = start(p);
    while (slots_[i].key && slots_[i].key != p) i = next(i);
    if (!slots_[i].key) used_++;
    slots_[i] = {p, v};
  }

  void erase(const void* p) {
    if (slots_.empty()) return;
    std::size_t i = start(p);
    while (slots_[i].key != p) {
      if (!slots_[i].key) return;
      i = next(i);
    }
    // Each later entry of the run moves into the hole unless its home lies
    // after the hole, up to the entry itself.
    for (std::size_t j = next(i); slots_[j].key; j = next(j)) {
      std::size_t home = start(slots_[j].key);
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = {nullptr, V{}};
    used_--;
  }

  void clear() {
    if (used_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), Slot{nullptr, V{}});
    used_ = 0;
  }

 private:
  struct Slot {
    const void* key;
    V value;
  };

  std::size_t start(const void* p) const {
    std::uint64_t key = pointer_key(p);
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (slots_.size() - 1);
  }
  std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{nullptr, V{}});
    used_ = 0;
    for (const Slot& s : old)
      if (s.key) set(s.key, s.value);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// The states of a list as it stands, bucketed by a signature that states
// able to match share.  first_after(s, match) gives the same state as a
// walk from s's successor to the end of the list for the first state still
// in the list (trans set) that `match` accepts.  The states are sorted by
// signature, then list position, so that the later states of s's bucket
// follow s directly.
template <typename State>
class LaterMatch {
 public:
  template <typename Signature>
  LaterMatch(State* sentinel, Signature signature) : sentinel_(sentinel) {
    int position = 0;
    for (State* s = sentinel->next; s != sentinel; s = s->next) order_.push_back({signature(s), position++, s});
    std::sort(order_.begin(), order_.end(), [](const Entry& a, const Entry& b) {
      return a.signature != b.signature ? a.signature < b.signature : a.position < b.position;
    });
    for (std::size_t i = 0; i < order_.size(); i++) where_.set(order_[i].state, i);
  }

  template <typename Match>
  State* first_after(const State* s, Match match) const {
    const std::size_t* at = where_.find(s);
    assert(at);
    State* hit = nullptr;
    for (std::size_t i = *at + 1; i < order_.size() && order_[i].signature == order_[*at].signature && !hit; i++)
      if (order_[i].state->trans && match(order_[i].state)) hit = order_[i].state;
    KESTRO_CHECK(order_.size(), hit == walk(s, match));
    return hit;
  }

 private:
  struct Entry {
    std::uint64_t signature;
    int position;
    State* state;
  };

  template <typename Match>
  State* walk(const State* s, Match& match) const {
    for (State* q = s->next; q != sentinel_; q = q->next)
      if (match(q)) return q;
    return nullptr;
  }

  State* sentinel_;
  std::vector<Entry> order_;
  PointerMap<std::size_t> where_;  // index into order_
};

// A map from 64-bit keys to small values: one open-addressing table of
// slots (linear probing, at most half full).  clear() empties it in one step
// and keeps the table, so that one map serves state after state without
// allocating: a slot is in use only when it carries the current generation.
// Values move when the table grows.  Every product of the construction
// looks its group up here.
template <typename V>
class FlatMap {
 public:
  // Keys below `bound` get a slot each, found without hashing or probing:
  // for maps whose keys are mostly small.
  void index_directly(std::size_t bound) {
    if (direct_.size() != bound) direct_.assign(bound, Slot{0, 0, V{}});
  }

  [[gnu::always_inline]] const V* find(std::uint64_t key) const {
    if (key < direct_.size()) {
      const Slot& s = direct_[static_cast<std::size_t>(key)];
      return s.generation == generation_ ? &s.value : nullptr;
    }
    if (slots_.empty()) return nullptr;
    for (std::size_t i = start(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.generation != generation_) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  [[gnu::always_inline]] V* find(std::uint64_t key) { return const_cast<V*>(std::as_const(*this).find(key)); }

  // The value of key, made with `fresh` when there is none; the bool says
  // whether it was made.
  std::pair<V*, bool> try_emplace(std::uint64_t key, const V& fresh) {
    if (V* v = find(key)) return {v, false};
    if (key < direct_.size()) {
      Slot& s = direct_[static_cast<std::size_t>(key)];
      s = {key, generation_, fresh};
      return {&s.value, true};
    }
    if (2 * (used_ + 1) > slots_.size()) grow();
    used_++;
    return {&place(key, fresh), true};
  }

  void clear() {
    used_ = 0;
    if (++generation_ == 0) {  // wrapped: no slot may look current
      for (Slot& s : slots_) s.generation = 0;
      for (Slot& s : direct_) s.generation = 0;
      generation_ = 1;
    }
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::uint32_t generation;  // in use when equal to generation_
    V value;
  };

  std::size_t start(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (slots_.size() - 1);
  }

  V& place(std::uint64_t key, const V& value) {
    std::size_t i = start(key);
    while (slots_[i].generation == generation_) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key, generation_, value};
    return slots_[i].value;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{0, 0, V{}});
    for (const Slot& s : old)
      if (s.generation == generation_) place(s.key, s.value);
  }

  std::vector<Slot> slots_;
  std::vector<Slot> direct_;
  std::size_t used_ = 0;
  std::uint32_t generation_ = 1;
};

// Lists of values by 64-bit key, in the order they were added: a FlatMap to
// vectors that stay allocated across clear(), for the indexes that the
// construction asks on every filed transition.
template <typename T>
class ListsByKey {
 public:
  std::vector<T>* find(std::uint64_t key) {
    const int* at = index_.find(key);
    return at ? &lists_[static_cast<std::size_t>(*at)] : nullptr;
  }
  std::vector<T>& operator[](std::uint64_t key) {
    auto [at, made] = index_.try_emplace(key, static_cast<int>(used_));
    if (made) {
      if (used_ == lists_.size()) lists_.emplace_back();
      else lists_[used_].clear();
      used_++;
    }
    return lists_[static_cast<std::size_t>(*at)];
  }
  void clear() {
    index_.clear();
    used_ = 0;
  }
  std::size_t size() const { return used_; }

 private:
  FlatMap<int> index_;
  std::vector<std::vector<T>> lists_;
  std::size_t used_ = 0;
};

// The transitions of one state grouped by a key (their target, or their
// acceptance set), each group in list order, so that a search for the
// transitions that one may make redundant looks only at those that can be.
//
// Each transition has a member, a handle that at() turns into it: the
// members of a group form a doubly linked chain (first(), after()), and all
// members, the sentinel's included, a chain in list order (front(),
// list_next()), so that a member is found from its neighbour in the list
// without a search.  Removing a transition copies its successor over it;
// `removing` keeps the groups right across that: call it just before the
// removal, with the transition's member, which afterwards stands for the
// transition in its new role.  No operation looks at more than a few
// members, however large the groups grow.
template <typename Trans, typename KeyOf>
class TransGroups {
 public:
  static constexpr int none = -1;

  explicit TransGroups(KeyOf key) : key_(key) {}
  TransGroups(Trans* const& sentinel, KeyOf key) : key_(key) { reset(sentinel); }

  // Keys below `bound` are common: see FlatMap::index_directly.  Before
  // reset(): the groups already made are forgotten.
  void index_directly(std::size_t bound) { chain_of_.index_directly(bound); }

  // Groups the transitions of the list of `sentinel` (a state's sentinel
  // field: removals may move the sentinel), forgetting any earlier list.
  // The storage stays for the next state.
  void reset(Trans* const& sentinel) {
    sentinel_ = &sentinel;
    size_ = 0;
    members_.clear();
    free_.clear();
    chains_.clear();
    chain_of_.clear();
    sentinel_member_ = new_member(sentinel, none);
    int last = sentinel_member_;
    for (Trans* t = sentinel->next; t != sentinel; t = t->next) {
      int c = chain(key_(t));
      int m = new_member(t, c);
      members_[m].prev = chains_[c].last;
      if (chains_[c].last != none) members_[chains_[c].last].next = m;
      else chains_[c].first = m;
      chains_[c].last = m;
      members_[last].list_next = m;
      last = m;
      size_++;
    }
    members_[last].list_next = sentinel_member_;
  }

  // The first member of the group of `key` in list order; `none` when there
  // is none.
  int first(std::uint64_t key) const {
    const int* c = chain_of_.find(key);
    int m = c ? chains_[*c].first : none;
    KESTRO_CHECK(size_, members_of(m) == walk(key) && in_list_order());
    return m;
  }
  int first_with_key_of(const Trans* t) const { return first(key_(t)); }
  // The group of `key` as a number below the count of groups made since the
  // last reset; `none` when there is none.
  int group_of(std::uint64_t key) const {
    const int* c = chain_of_.find(key);
    return c ? *c : none;
  }
  int after(int m) const { return members_[m].next; }
  Trans* at(int m) const { return members_[m].t; }

  // The member of the first transition of the list, and of the one after
  // m's (the sentinel's member after the last).
  int front() const { return members_[sentinel_member_].list_next; }
  int list_next(int m) const { return members_[m].list_next; }

  // t was put at the front of the list.
  // Returns its member; `key` is key_(t).
  int pushed_front(Trans* t) { return pushed_front(t, key_(t)); }
  int pushed_front(Trans* t, std::uint64_t key) {
    int c = chain(key);
    int m = new_member(t, c);
    Chain& group = chains_[c];
    members_[m].next = group.first;
    if (group.first != none) members_[group.first].prev = m;
    else group.last = m;
    group.first = m;
    members_[m].list_next = front();
    members_[sentinel_member_].list_next = m;
    size_++;
    return m;
  }

  // Member m's transition x is about to be removed: x takes over its
  // successor's contents, group and place in the list, or becomes the
  // sentinel.  Returns the member that then follows x's old place in its
  // group, the next one to look at in a search of that group.
  int removing(int m) {
    Member& x = members_[m];
    int s = x.list_next;
    Member& succ = members_[s];
    int following = x.next == s ? m : x.next;
    unlink(m);
    size_--;
    // m takes s's place in its group (the sentinel's has none) and in the
    // list.
    x.chain = succ.chain;
    x.prev = succ.prev;
    x.next = succ.next;
    x.list_next = succ.list_next;
    if (x.chain != none) {
      if (x.prev != none) members_[x.prev].next = m;
      else chains_[x.chain].first = m;
      if (x.next != none) members_[x.next].prev = m;
      else chains_[x.chain].last = m;
    }
    if (s == sentinel_member_) sentinel_member_ = m;
    free_.push_back(s);
    return following;
  }

 private:
  struct Chain {
    int first = none, last = none;
  };
  struct Member {
    Trans* t;
    int chain;  // index into chains_; none for the sentinel's member
    int prev, next;  // in the group
    int list_next;
  };

  // The chain of `key`, made empty when there is none.
  int chain(std::uint64_t key) {
    auto [c, made] = chain_of_.try_emplace(key, static_cast<int>(chains_.size()));
    if (made) chains_.push_back(Chain{});
    return *c;
  }

  int new_member(Trans* t, int chain) {
    Member fresh{t, chain, none, none, none};
    if (free_.empty()) {
      members_.push_back(fresh);
      return static_cast<int>(members_.size()) - 1;
    }
    int m = free_.back();
    free_.pop_back();
    members_[m] = fresh;
    return m;
  }

  void unlink(int m) {
    Member& x = members_[m];
    if (x.prev != none) members_[x.prev].next = x.next;
    else chains_[x.chain].first = x.next;
    if (x.next != none) members_[x.next].prev = x.prev;
    else chains_[x.chain].last = x.prev;
  }

  // The transitions of the group chain from m on.
  std::vector<Trans*> members_of(int m) const {
    std::vector<Trans*> found;
    for (; m != none; m = members_[m].next) found.push_back(members_[m].t);
    return found;
  }

  // The transitions of the list with `key`, in list order.
  std::vector<Trans*> walk(std::uint64_t key) const {
    std::vector<Trans*> found;
    for (Trans* t = (*sentinel_)->next; t != *sentinel_; t = t->next)
      if (key_(t) == key) found.push_back(t);
    return found;
  }

  // The members in list order are those of the list's transitions.
  bool in_list_order() const {
    int m = front();
    for (Trans* t = (*sentinel_)->next; t != *sentinel_; t = t->next, m = members_[m].list_next)
      if (m == sentinel_member_ || members_[m].t != t) return false;
    return m == sentinel_member_ && members_[m].t == *sentinel_;
  }

  Trans* const* sentinel_ = nullptr;
  KeyOf key_;
  std::size_t size_ = 0;  // transitions in the groups
  int sentinel_member_ = none;
  std::vector<Member> members_;
  std::vector<int> free_;  // members_ entries not in use
  std::vector<Chain> chains_;
  FlatMap<int> chain_of_;  // index into chains_ by key
};

// Groups by target state.
struct TargetKey {
  template <typename Trans>
  std::uint64_t operator()(const Trans* t) const {
    return pointer_key(t->target);
  }
};

template <typename Trans>
using TargetGroups = TransGroups<Trans, TargetKey>;

}  // namespace kestro

#endif
