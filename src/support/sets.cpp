// Fixed-length bit sets of 32-bit words in three kinds, whose lengths the
// automaton stages set once per translation.
#include <bit>

#include "common.hpp"

namespace kestro {

Set Common::new_set(int kind) { return static_cast<Set>(tl_emalloc(set_size(kind) * mod / 8)); }

void Common::clear_set(Set s, int kind) {
  for (int i = 0; i < set_size(kind); i++) s[i] = 0;
}

Set Common::make_set(int element, int kind) {
  Set s = new_set(kind);
  if (element != -1) add_set(s, element);
  return s;
}

void Common::copy_set(const std::uint32_t* from, Set to, int kind) {
  for (int i = 0; i < set_size(kind); i++) to[i] = from[i];
}

Set Common::dup_set(const std::uint32_t* s, int kind) {
  Set d = new_set(kind);
  copy_set(s, d, kind);
  return d;
}

void Common::merge_sets(Set to, const std::uint32_t* from, int kind) {
  for (int i = 0; i < set_size(kind); i++) to[i] |= from[i];
}

void Common::do_merge_sets(Set to, const std::uint32_t* a, const std::uint32_t* b, int kind) {
  for (int i = 0; i < set_size(kind); i++) to[i] = a[i] | b[i];
}

int Common::empty_intersect_sets(const std::uint32_t* a, const std::uint32_t* b, int kind) {
  std::uint32_t any = 0;
  for (int i = 0; i < set_size(kind); i++) any |= a[i] & b[i];
  return any == 0;
}

int Common::empty_set(const std::uint32_t* s, int kind) {
  std::uint32_t any = 0;
  for (int i = 0; i < set_size(kind); i++) any |= s[i];
  return any == 0;
}

int Common::same_sets(const std::uint32_t* a, const std::uint32_t* b, int kind) {
  std::uint32_t diff = 0;
  for (int i = 0; i < set_size(kind); i++) diff |= a[i] ^ b[i];
  return diff == 0;
}

int Common::included_set(const std::uint32_t* a, const std::uint32_t* b, int kind) {
  std::uint32_t outside = 0;
  for (int i = 0; i < set_size(kind); i++) outside |= a[i] & ~b[i];
  return outside == 0;
}

// A word at a time: the sets of long formulas have hundreds of bits, few of
// them set, and every expanded state lists its set.
int* Common::list_set(const std::uint32_t* s, int kind) {
  int count = 0;
  for (int i = 0; i < set_size(kind); i++) count += std::popcount(s[i]);
  int* list = static_cast<int*>(tl_emalloc(static_cast<int>(sizeof(int)) * (count + 1)));
  list[0] = count + 1;
  int k = 1;
  for (int i = 0; i < set_size(kind); i++)
    for (std::uint32_t w = s[i]; w; w &= w - 1) list[k++] = i * mod + std::countr_zero(w);
  return list;
}

std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDu;
}

// Equal sets of a kind have equal hashes (all words are hashed).
std::uint64_t Common::hash_set(const std::uint32_t* s, int kind) {
  std::uint64_t h = 0;
  for (int i = 0; i < set_size(kind); i++) h = hash_mix(h, s[i]);
  return h;
}

}  // namespace kestro
