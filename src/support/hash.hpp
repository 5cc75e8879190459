// Hashes for the lookup tables: only ever used to find, never to order.
#ifndef KESTRO_SUPPORT_HASH_HPP
#define KESTRO_SUPPORT_HASH_HPP

#include <cstdint>

namespace kestro {

// Mixes v into the hash h.
std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v);

// A pointer as a key of a lookup table.
inline std::uint64_t pointer_key(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace kestro

#endif
