// The one open-addressing table behind the construction's hand-made maps,
// and the maps made of it.
#ifndef KESTRO_SUPPORT_OPEN_TABLE_HPP
#define KESTRO_SUPPORT_OPEN_TABLE_HPP

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "hash.hpp"

namespace kestro {

// A power-of-two array of entries, linear probing from the home slot of
// each entry's hash, at most half full.  An entry is in use when its
// `generation` field (which the table owns) carries the table's generation,
// so that clear() is one step and keeps the storage: one table serves state
// after state without allocating, and no tombstones pile up, because
// erase() moves the later entries of a run back.
//
// `Entry` is a plain record with a `std::uint32_t generation` field;
// `HashOf` gives the 64-bit hash of an entry's key, whose low bits pick the
// home slot.
template <typename Entry, typename HashOf>
class OpenTable {
 public:
  explicit OpenTable(HashOf hash_of = HashOf{}) : hash_of_(hash_of) {}

  // The first entry in use from the home of `hash` on that `match` takes;
  // null when a free slot comes first.
  template <typename Match>
  [[gnu::always_inline]] Entry* find(std::uint64_t hash, Match match) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(hash);; i = next(i)) {
      Entry& e = slots_[i];
      if (e.generation != generation_) return nullptr;
      if (match(e)) return &e;
    }
  }

  // Puts `entry` in, with no look for an equal key: the caller found none.
  // The table may grow, which moves the entries.
  Entry& insert(const Entry& entry) {
    if (full()) grow();
    used_++;
    return place(entry);
  }

  // Takes the entry out (one that find() returned).
  void erase(Entry* at) {
    std::size_t hole = static_cast<std::size_t>(at - slots_.data());
    // Each later entry of the run moves into the hole unless its home lies
    // after the hole, up to the entry itself.
    for (std::size_t j = next(hole); slots_[j].generation == generation_; j = next(j)) {
      std::size_t h = home(hash_of_(slots_[j]));
      bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
      if (stays) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole].generation = 0;
    used_--;
  }

  // Empties the table; returns whether the generations wrapped, after which
  // anything else marked with generation() must be marked afresh.
  bool clear() {
    used_ = 0;
    if (++generation_ != 0) return false;
    for (Entry& e : slots_) e.generation = 0;
    generation_ = 1;
    return true;
  }

  // One more entry would make the table more than half full.
  bool full() const { return 2 * (used_ + 1) > slots_.size(); }
  std::size_t size() const { return used_; }
  std::size_t capacity() const { return slots_.size(); }
  std::uint32_t generation() const { return generation_; }

  // Room for `slots` slots (a power of two), before the first entry.
  void reserve(std::size_t slots) {
    if (slots_.empty()) slots_.assign(slots, Entry{});
  }

 private:
  std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash) & (slots_.size() - 1); }
  std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  Entry& place(Entry entry) {
    std::size_t i = home(hash_of_(entry));
    while (slots_[i].generation == generation_) i = next(i);
    entry.generation = generation_;
    slots_[i] = entry;
    return slots_[i];
  }

  void grow() {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Entry{});
    const std::uint32_t was = generation_;
    generation_ = 1;
    for (const Entry& e : old)
      if (e.generation == was) place(e);
  }

  HashOf hash_of_;
  std::vector<Entry> slots_;
  std::size_t used_ = 0;         // entries in use
  std::uint32_t generation_ = 1;  // of the entries in use; 0 never is
};

// The mixer that spreads keys with few varying bits (pointers, small
// numbers) over the home slots.
inline std::uint64_t spread(std::uint64_t key) {
  key ^= key >> 33;
  key *= 0xFF51AFD7ED558CCDull;
  key ^= key >> 33;
  return key;
}

// A map from 64-bit keys to small values.  Every product of the
// construction looks its group up here.
template <typename V>
class FlatMap {
 public:
  // Keys below `bound` get a slot each, found without hashing or probing:
  // for maps whose keys are mostly small.
  void index_directly(std::size_t bound) {
    if (direct_.size() != bound) direct_.assign(bound, Entry{});
  }

  [[gnu::always_inline]] const V* find(std::uint64_t key) const {
    return const_cast<FlatMap*>(this)->find(key);
  }
  [[gnu::always_inline]] V* find(std::uint64_t key) {
    if (key < direct_.size()) {
      Entry& e = direct_[static_cast<std::size_t>(key)];
      return e.generation == table_.generation() ? &e.value : nullptr;
    }
    Entry* e = table_.find(spread(key), [key](const Entry& x) { return x.key == key; });
    return e ? &e->value : nullptr;
  }

  // The value of key, made with `fresh` when there is none; the bool says
  // whether it was made.
  std::pair<V*, bool> try_emplace(std::uint64_t key, const V& fresh) {
    if (V* v = find(key)) return {v, false};
    if (key < direct_.size()) {
      Entry& e = direct_[static_cast<std::size_t>(key)];
      e = {key, table_.generation(), fresh};
      return {&e.value, true};
    }
    return {&table_.insert({key, 0, fresh}).value, true};
  }

  void clear() {
    if (table_.clear())
      for (Entry& e : direct_) e.generation = 0;
  }

 private:
  struct Entry {
    std::uint64_t key = 0;
    std::uint32_t generation = 0;
    V value{};
  };
  struct HashOf {
    std::uint64_t operator()(const Entry& e) const { return spread(e.key); }
  };
  OpenTable<Entry, HashOf> table_;
  std::vector<Entry> direct_;  // by key, for keys below its size
};

// A map from pointers to small values.  The searches of the simplification
// passes mark and look up every state here once per pass, and erase the
// states they finish.
template <typename V>
class PointerMap {
 public:
  const V* find(const void* p) const { return const_cast<PointerMap*>(this)->lookup(p); }

  void set(const void* p, V v) {
    if (V* at = lookup(p)) *at = v;
    else table_.insert({p, 0, v});
  }

  void erase(const void* p) {
    if (Entry* e = table_.find(spread(pointer_key(p)), [p](const Entry& x) { return x.key == p; })) table_.erase(e);
  }

  void clear() { table_.clear(); }

 private:
  struct Entry {
    const void* key = nullptr;
    std::uint32_t generation = 0;
    V value{};
  };
  struct HashOf {
    std::uint64_t operator()(const Entry& e) const { return spread(pointer_key(e.key)); }
  };

  V* lookup(const void* p) {
    Entry* e = table_.find(spread(pointer_key(p)), [p](const Entry& x) { return x.key == p; });
    return e ? &e->value : nullptr;
  }

  OpenTable<Entry, HashOf> table_;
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
  std::size_t used_ = 0;  // lists in use, at the front of lists_
};

}  // namespace kestro

#endif
