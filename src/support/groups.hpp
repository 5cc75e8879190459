// The indexes of states and transitions that the simplification passes of
// the default construction ask: later matching states of a list, and a
// state's transitions grouped by a key.
#ifndef KESTRO_SUPPORT_GROUPS_HPP
#define KESTRO_SUPPORT_GROUPS_HPP

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "check.hpp"
#include "open_table.hpp"

namespace kestro {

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
