// The index of formulas by digest, for the searches of equal formulas.
#ifndef KESTRO_SUPPORT_DIGEST_INDEX_HPP
#define KESTRO_SUPPORT_DIGEST_INDEX_HPP

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "check.hpp"

namespace kestro {

// A digest that isequal() respects: formulas it identifies have equal
// digests, so a search for an equal formula need only compare formulas of
// the same digest.  A predicate without a name matches any predicate; a
// formula holding one has no usable digest.
struct Digest {
  std::uint64_t value;
  bool usable;
};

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

}  // namespace kestro

#endif
