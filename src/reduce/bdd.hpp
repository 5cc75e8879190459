// The decision diagrams of -r: the guards of its automata and the sets they
// owe, their operations and their covers by sums of products.
#ifndef KESTRO_REDUCE_BDD_HPP
#define KESTRO_REDUCE_BDD_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../support/hash.hpp"
#include "../support/idx.hpp"
#include "../support/open_table.hpp"

namespace kestro {

// The hash of a list of ids (formulas, diagrams), for the maps keyed by
// such lists.
struct ListHash {
  template <typename Id>
  std::size_t operator()(const std::vector<Id>& v) const {
    std::uint64_t h = v.size();
    for (Id x : v) h = hash_mix(h, static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<Id>>(x)));
    return idx(h);
  }
};

// ------------------------------------------------------ decision diagrams --
// Reduced ordered binary decision diagrams without complement edges.  A
// diagram is the index of its root; 0 and 1 are the constants.  Levels fix
// the variable order: the smaller level is nearer the root.  Nodes live as
// long as the translation, which keeps every index valid.  Their numbers
// follow the order in which they are made, and the tableau orders a
// formula's alternatives by them: making other nodes, or the same in
// another order, before or while a tableau is built can change the claim.
using Bdd = std::uint32_t;
inline constexpr Bdd BDD_FALSE = 0;
inline constexpr Bdd BDD_TRUE = 1;

// A table whose empty slots are zero bytes, handed out zeroed (calloc):
// large ones come zeroed from the system.  It doubles in place, zeroing
// only its new half.  (Large tables
// advised into large pages made the large runs slower when measured side
// by side: tv-uu 12 under -r, 9.3 s against 6.9 s.)
template <typename T>
class ZeroTable {
 public:
  ZeroTable() = default;
  explicit ZeroTable(std::size_t n) : data_(static_cast<T*>(std::calloc(n, sizeof(T)))), size_(n) {
    if (!data_) throw std::bad_alloc();
  }
  ~ZeroTable() { std::free(data_); }
  ZeroTable(const ZeroTable&) = delete;
  ZeroTable& operator=(const ZeroTable&) = delete;
  ZeroTable(ZeroTable&& o) noexcept { swap(o); }
  ZeroTable& operator=(ZeroTable&& o) noexcept {
    swap(o);
    return *this;
  }
  void swap(ZeroTable& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
  }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  // Twice the slots, the first half as it was and the second zeroed.
  // realloc() remaps a large block rather than copying it, so the pages of
  // the first half are not faulted in again.
  void double_size() {
    T* bigger = static_cast<T*>(std::realloc(static_cast<void*>(data_), 2 * size_ * sizeof(T)));
    if (!bigger) throw std::bad_alloc();
    std::memset(static_cast<void*>(bigger + size_), 0, size_ * sizeof(T));
    data_ = bigger;
    size_ *= 2;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// A list of trivially copyable records that grows at its end: the
// diagrams' nodes, the tableau's choices.  It doubles through realloc(),
// which moves a large block by remapping its pages: nothing is copied, and
// the pages written already are not written again, where a vector's
// growth copies every record into fresh pages and holds both copies for a
// while.
template <typename T>
class GrowingList {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowingList() = default;
  ~GrowingList() { std::free(data_); }
  GrowingList(const GrowingList&) = delete;
  GrowingList& operator=(const GrowingList&) = delete;
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  void push_back(const T& x) {
    if (size_ == capacity_) grow();
    data_[size_++] = x;
  }
  void truncate(std::size_t n) { size_ = n < size_ ? n : size_; }  // keeps the first n

 private:
  void grow() {
    std::size_t more = capacity_ ? 2 * capacity_ : 1024;
    T* bigger = static_cast<T*>(std::realloc(static_cast<void*>(data_), more * sizeof(T)));
    if (!bigger) throw std::bad_alloc();
    data_ = bigger;
    capacity_ = more;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct Bdds {
  struct Node {
    int level;  // INT32_MAX for the constants
    Bdd lo;     // the variable false
    Bdd hi;     // the variable true
  };
  struct Entry {  // one slot of the operation cache
    std::uint32_t op;
    Bdd a, b, result;
  };
  // Past this many nodes make() throws Overflow: a bounded attempt gives up
  // instead of growing without end.  Every node made before stays valid.
  std::size_t node_limit = SIZE_MAX;
  struct Overflow {};

  Bdds();
  std::size_t node_count() const { return nodes.size(); }  // the constants included
  int level(Bdd f) const { return nodes[f].level; }
  Bdd lo(Bdd f) const { return nodes[f].lo; }
  Bdd hi(Bdd f) const { return nodes[f].hi; }
  Bdd make(int level, Bdd lo, Bdd hi);
  Bdd var(int level) { return make(level, BDD_FALSE, BDD_TRUE); }
  Bdd nvar(int level) { return make(level, BDD_TRUE, BDD_FALSE); }
  Bdd apply(std::uint32_t op, Bdd a, Bdd b);
  Bdd And(Bdd a, Bdd b);
  Bdd Or(Bdd a, Bdd b);
  Bdd Diff(Bdd a, Bdd b);  // a and not b
  Bdd diff_all(Bdd f, const Bdd* minus, std::size_t count);
  Bdd and_cube(Bdd c, Bdd f);
  Bdd Not(Bdd a) { return Diff(BDD_TRUE, a); }
  bool implies(Bdd a, Bdd b) { return Diff(a, b) == BDD_FALSE; }
  bool intersects(Bdd a, Bdd b);
  Bdd cofactor(Bdd f, int level, bool value);
  // Levels [first, last), or with `odd` only the odd ones among them.
  Bdd exists_range(Bdd f, int first, int last, bool odd = false);
  Bdd up_close(Bdd f, int first, int last, bool odd = false);
  bool depends(Bdd f, int level);
  std::size_t size(Bdd f);
  void levels_above(Bdd f, int below, std::vector<int>& out);  // the levels before `below` that f reads
  // An irredundant sum of products of f, each cube as (level, positive)
  // pairs in increasing level order (Minato-Morreale).
  std::vector<std::vector<std::pair<int, bool>>> cubes(Bdd f);
  bool cube(Bdd f, std::vector<std::pair<int, bool>>& literals) const;
  Bdd isop(Bdd lower, Bdd upper, std::vector<std::vector<std::pair<int, bool>>>& out);

 private:
  GrowingList<Node> nodes;          // nodes[0], nodes[1]: the constants
  // The unique table keeps a layout of its own rather than the support
  // code's OpenTable: one word a slot (hash tag and node index, 0 empty),
  // zeroed pages from calloc, and growth in place that moves the words by
  // their tags without reading a node.
  ZeroTable<std::uint64_t> unique;
  ZeroTable<Entry> cache;           // direct mapped; op 0 marks an empty slot
  std::size_t cache_writes = 0;     // results kept since the cache last grew
  ZeroTable<Entry> cube_products;   // and_cube()'s, likewise, made on first use
  int unique_shift = 52;  // a hash's slot in `unique` is its top 64 - unique_shift bits
  // diff_all()'s memo, by f and its subtrahends: a key is a run of
  // `diff_keys`, f first.  Both are emptied at each call, the subtrahends
  // of the calls in progress live on `diff_stack`, each call's above its
  // caller's: a call allocates nothing once they have grown.
  struct DiffEntry {
    std::uint64_t hash;
    std::uint32_t key;  // its first place in diff_keys
    std::uint32_t length;
    Bdd result;
    std::uint32_t generation;
  };
  struct DiffHash {
    std::uint64_t operator()(const DiffEntry& e) const { return e.hash; }
  };
  OpenTable<DiffEntry, DiffHash> diff_memo;
  std::vector<Bdd> diff_keys;
  std::vector<Bdd> diff_stack;
  Bdd diff_below(Bdd f, std::size_t from, std::size_t end);
  Bdd cube_product(Bdd c, Bdd f);
  using Literals = std::vector<std::pair<int, bool>>;
  struct {
    Literals mine, theirs, both;
    std::vector<Bdd> theirs_nodes, both_nodes;  // f's node of each literal, false for c's own
  } cube_scratch;  // and_cube()'s, kept for their storage
  std::vector<std::uint32_t> seen;  // per node: the stamp of the last size() that met it
  std::uint32_t stamp = 0;
  struct Range {
    int first, last;
    bool odd;
    bool operator==(const Range&) const = default;
    bool holds(int level) const { return level >= first && level < last && (!odd || (level & 1)); }
  };
  std::vector<Range> ranges;  // of exists_range() and up_close(), by cache key

  void new_stamp();
  Bdd range_key(const Range& range);
  Bdd range_op(std::uint32_t op, Bdd f, const Range& range, Bdd key);
  Bdd cube_in_range(Bdd f, const Range& range, bool up, bool& is_cube, std::size_t at);
  Bdd interleaved_range_op(std::uint32_t op, Bdd f, const Range& range, Bdd key);
  Bdd range_answer(std::size_t at, Bdd f) const;
  void keep_range_answer(std::size_t at, Bdd f, Bdd answer);
  std::vector<Bdd> cube_path;                   // cube_in_range()'s, kept for its storage
  std::vector<std::vector<Bdd>> range_answers;  // by range key and operation: the answer by node, or false
  std::uint32_t slot(std::uint32_t op, Bdd a, Bdd b) const;
  bool cached(std::uint32_t op, Bdd a, Bdd b, Bdd& result) const;
  bool answer_at_once(std::uint32_t op, Bdd& a, Bdd& b, Bdd& r);
  Bdd apply_below(std::uint32_t op, Bdd a, Bdd b);
  void remember(std::uint32_t op, Bdd a, Bdd b, Bdd result);
  void grow_unique();
  void grow_cache();
};


}  // namespace kestro

#endif
