// Fixed-length bit sets of 32-bit words in three kinds, whose lengths the
// automaton stages set once per translation: the listing of a set's
// elements (the rest is inline in common.hpp).
#include <bit>

#include "common.hpp"

namespace kestro {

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

}  // namespace kestro
