// The index of a vector entry from the int the code counts in: states,
// formulas, levels and sets are ints throughout, and vectors want size_t.
#ifndef KESTRO_SUPPORT_IDX_HPP
#define KESTRO_SUPPORT_IDX_HPP

#include <cassert>
#include <cstddef>
#include <type_traits>

namespace kestro {

template <typename I>
constexpr std::size_t idx(I i) {
  static_assert(std::is_integral_v<I>, "an index is a whole number");
  if constexpr (std::is_signed_v<I>) assert(i >= 0);
  return static_cast<std::size_t>(i);
}

}  // namespace kestro

#endif
