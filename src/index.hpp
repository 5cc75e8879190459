// The lookup indexes of the construction.  Each one answers a question that
// a walk of a list or table would answer, in the same way, but without
// looking at the entries that cannot match.
#ifndef KESTRO_INDEX_HPP
#define KESTRO_INDEX_HPP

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
// The states of a list as it stands, bucketed by a signature that states
// able to match share.  first_after(s, match) gives the same state as a
// walk from s's successor to the end of the list for the first state still
// in the list (trans set) that `match` accepts.
template <typename State>
class LaterMatch {
 public:
  template <typename Signature>
  LaterMatch(State* sentinel, Signature signature) : sentinel_(sentinel) {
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
    State* hit = nullptr;
    for (; later != bucket.end() && !hit; ++later)
      if ((*later)->trans && match(*later)) hit = *later;
    KESTRO_CHECK(where_.size(), hit == walk(s, match));
    return hit;
  }

 private:
  template <typename Match>
  State* walk(const State* s, Match& match) const {
    for (State* q = s->next; q != sentinel_; q = q->next)
      if (match(q)) return q;
    return nullptr;
  }

  State* sentinel_;
  std::unordered_map<const State*, std::pair<std::uint64_t, int>> where_;
  std::unordered_map<std::uint64_t, std::vector<State*>> buckets_;
};

// A map from 64-bit keys to values: one open-addressing table of slots
// (linear probing, at most half full) over values that never move, so that
// a reference to a value stays good while others are added.  Every product
// of the construction looks its group up here.
template <typename V>
class FlatMap {
 public:
  const V* find(std::uint64_t key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = start(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.index == 0) return nullptr;
      if (s.key == key) return &values_[s.index - 1];
    }
  }
  V* find(std::uint64_t key) { return const_cast<V*>(std::as_const(*this).find(key)); }

  const V& at(std::uint64_t key) const {
    const V* v = find(key);
    assert(v);
    return *v;
  }
  V& at(std::uint64_t key) { return const_cast<V&>(std::as_const(*this).at(key)); }

  V& operator[](std::uint64_t key) {
    if (V* v = find(key)) return *v;
    if (2 * (values_.size() + 1) > slots_.size()) grow();
    values_.emplace_back();
    place(key, values_.size());
    return values_.back();
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::size_t index;  // into values_, plus one; 0 for an empty slot
  };

  std::size_t start(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return static_cast<std::size_t>(key) & (slots_.size() - 1);
  }

  void place(std::uint64_t key, std::size_t index) {
    std::size_t i = start(key);
    while (slots_[i].index != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {key, index};
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{0, 0});
    for (const Slot& s : old)
      if (s.index != 0) place(s.key, s.index);
  }

  std::vector<Slot> slots_;
  std::deque<V> values_;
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

  TransGroups(Trans* const& sentinel, KeyOf key) : sentinel_(sentinel), key_(key) {
    sentinel_member_ = new_member(sentinel, nullptr);
    int last = sentinel_member_;
    for (Trans* t = sentinel->next; t != sentinel; t = t->next) {
      std::uint64_t k = key_(t);
      Chain& c = chains_[k];
      int m = new_member(t, &c);
      members_[m].prev = c.last;
      if (c.last != none) members_[c.last].next = m;
      else c.first = m;
      c.last = m;
      members_[last].list_next = m;
      last = m;
      size_++;
    }
    members_[last].list_next = sentinel_member_;
  }

  // The first member of the group of `key` in list order; `none` when there
  // is none.
  int first(std::uint64_t key) const {
    const Chain* c = chains_.find(key);
    int m = c ? c->first : none;
    KESTRO_CHECK(size_, members_of(m) == walk(key) && in_list_order());
    return m;
  }
  int first_with_key_of(const Trans* t) const { return first(key_(t)); }
  int after(int m) const { return members_[m].next; }
  Trans* at(int m) const { return members_[m].t; }

  // The member of the first transition of the list, and of the one after
  // m's (the sentinel's member after the last).
  int front() const { return members_[sentinel_member_].list_next; }
  int list_next(int m) const { return members_[m].list_next; }

  // t was put at the front of the list.
  void pushed_front(Trans* t) {
    Chain& c = chains_[key_(t)];
    int m = new_member(t, &c);
    members_[m].next = c.first;
    if (c.first != none) members_[c.first].prev = m;
    else c.last = m;
    c.first = m;
    members_[m].list_next = front();
    members_[sentinel_member_].list_next = m;
    size_++;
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
    if (x.chain) {
      if (x.prev != none) members_[x.prev].next = m;
      else x.chain->first = m;
      if (x.next != none) members_[x.next].prev = m;
      else x.chain->last = m;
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
    Chain* chain;  // null for the sentinel's member
    int prev, next;  // in the group
    int list_next;
  };

  int new_member(Trans* t, Chain* chain) {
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
    else x.chain->first = x.next;
    if (x.next != none) members_[x.next].prev = x.prev;
    else x.chain->last = x.prev;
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
    for (Trans* t = sentinel_->next; t != sentinel_; t = t->next)
      if (key_(t) == key) found.push_back(t);
    return found;
  }

  // The members in list order are those of the list's transitions.
  bool in_list_order() const {
    int m = front();
    for (Trans* t = sentinel_->next; t != sentinel_; t = t->next, m = members_[m].list_next)
      if (m == sentinel_member_ || members_[m].t != t) return false;
    return m == sentinel_member_ && members_[m].t == sentinel_;
  }

  Trans* const& sentinel_;  // the state's sentinel field: removals may move it
  KeyOf key_;
  std::size_t size_ = 0;  // transitions in the groups
  int sentinel_member_;
  std::vector<Member> members_;
  std::vector<int> free_;  // members_ entries not in use
  FlatMap<Chain> chains_;  // its values never move: members point at them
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
