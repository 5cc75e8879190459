// Pooled memory with size classes, the allocation counters of the run and
// the recycling allocators of the three kinds of transition record.
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common.hpp"

namespace kestro {

namespace {

// A block is whole 8-byte cells: one header cell, then the payload.
constexpr std::uint64_t MARKER = 0x55000000u;
constexpr std::uint64_t MARKER_MASK = 0xFF000000u;
constexpr std::uint64_t CLASS_MASK = 0x00FFFFFFu;
constexpr int CELL = 8;
constexpr long REFILL_MAX = 32768;

enum { POOL_ROW = 0, ALLOCS_ROW = 1, FREES_ROW = 2 };

// A released block keeps its class in the header (marker cleared) and the
// link of its free list in its first payload cell, so that no link value can
// ever be mistaken for the in-use marker.

int size_class(int len) { return (len - 1) / CELL + 2; }

std::uint64_t*& link_of(std::uint64_t* block) {
  return *reinterpret_cast<std::uint64_t**>(block + 1);
}

}  // namespace

// Every piece obtained from the system stays with the translation until it
// ends: blocks go back to the pool, never to the system, until the object
// gives back all of its pieces at once.
void* Common::obtain(std::size_t bytes) {
  chunks.reserve(chunks.size() + 1);  // a piece is never lost to a failed push
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();  // the entry point reports it
  chunks.push_back(p);
  All_Mem += static_cast<std::int64_t>(bytes);
  return p;
}

// Obtains count blocks of the class in one piece and chains them in address
// order as the class's free list.
void Common::refill(int cls) {
  long count = req[cls] == 0 ? 1 : 2 * req[cls];
  if (count > REFILL_MAX - 1) count = REFILL_MAX;
  req[cls] = count;
  event[POOL_ROW][cls] += count;
  auto* piece = static_cast<std::uint64_t*>(obtain(static_cast<std::size_t>(count) * cls * CELL));
  std::uint64_t* next = nullptr;
  for (long i = count - 1; i >= 0; i--) {
    std::uint64_t* block = piece + i * cls;
    block[0] = static_cast<std::uint64_t>(cls);
    link_of(block) = next;
    next = block;
  }
  freelist[cls] = next;
}

// The pieces hold every record of the translation: nothing else needs to
// be released one by one.
Common::~Common() {
  for (void* p : chunks) std::free(p);
}

void* Common::tl_emalloc(int len) {
  assert(len >= 1);
  int cls = size_class(len);
  std::uint64_t* block;
  if (cls < A_LARGE) {
    if (!freelist[cls]) refill(cls);
    block = freelist[cls];
    freelist[cls] = link_of(block);
    event[ALLOCS_ROW][cls]++;
  } else {
    event[ALLOCS_ROW][0]++;
    if (options.describe) print_std("tl_spin: memalloc %ld bytes\n", static_cast<long>(cls) * CELL);
    block = static_cast<std::uint64_t*>(obtain(static_cast<std::size_t>(cls) * CELL));
  }
  block[0] = static_cast<std::uint64_t>(cls) | MARKER;
  std::memset(block + 1, 0, static_cast<std::size_t>(cls - 1) * CELL);
  return block + 1;
}

void Common::tfree(void* p) {
  std::uint64_t* block = static_cast<std::uint64_t*>(p) - 1;
  if ((block[0] & MARKER_MASK) != MARKER) fatal("releasing a free block", nullptr);
  int cls = static_cast<int>(block[0] & CLASS_MASK);
  block[0] = static_cast<std::uint64_t>(cls);
  if (cls >= A_LARGE) {
    event[FREES_ROW][0]++;
    return;
  }
  link_of(block) = freelist[cls];
  freelist[cls] = block;
  event[FREES_ROW][cls]++;
}

void Common::pool_stats() {
  print_std(" size\t  pool\tallocs\t frees\n");
  for (int i = 0; i < A_LARGE; i++) {
    if (event[POOL_ROW][i] || event[ALLOCS_ROW][i] || event[FREES_ROW][i])
      print_std("%5d\t%6ld\t%6ld\t%6ld\n", i, event[POOL_ROW][i], event[ALLOCS_ROW][i],
                  event[FREES_ROW][i]);
  }
}

}  // namespace kestro
