// Hashes for the lookup tables: only ever used to find, never to order.
#ifndef KESTRO_SUPPORT_HASH_HPP
#define KESTRO_SUPPORT_HASH_HPP

#include <cstdint>

namespace kestro {

// Mixes v into the hash h.  Inline, as are the set operations: every
// stage calls them, and a build without link-time optimization (the
// WebAssembly one) would otherwise call them across files.
inline std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDu;
}

// A pointer as a key of a lookup table.
inline std::uint64_t pointer_key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace kestro

#endif
