// Pooled memory with size classes, the allocation counters of the run and
// the recycling allocators of the three kinds of transition record.
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common.hpp"

namespace kestro {

namespace {

constexpr long REFILL_MAX = 32768;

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
  auto* piece = static_cast<std::uint64_t*>(obtain(static_cast<std::size_t>(count) * cls * kCell));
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

// A block too large for the classes is a piece of its own.
void* Common::big_block(int cls) {
  event[ALLOCS_ROW][0]++;
  if (options.describe) print_std("tl_spin: memalloc %ld bytes\n", static_cast<long>(cls) * kCell);
  auto* block = static_cast<std::uint64_t*>(obtain(static_cast<std::size_t>(cls) * kCell));
  block[0] = static_cast<std::uint64_t>(cls) | kInUse;
  return block + 1;
}

void Common::double_free() { fatal("releasing a free block", nullptr); }

void Common::pool_stats() {
  print_std(" size\t  pool\tallocs\t frees\n");
  for (int i = 0; i < A_LARGE; i++) {
    if (event[POOL_ROW][i] || event[ALLOCS_ROW][i] || event[FREES_ROW][i])
      print_std("%5d\t%6ld\t%6ld\t%6ld\n", i, event[POOL_ROW][i], event[ALLOCS_ROW][i],
                  event[FREES_ROW][i]);
  }
}

}  // namespace kestro
