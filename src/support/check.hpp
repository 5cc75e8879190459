// The self-check of the lookup indexes.  Each index answers a question that
// a walk of a list or table would answer, in the same way, but without
// looking at the entries that cannot match.
#ifndef KESTRO_SUPPORT_CHECK_HPP
#define KESTRO_SUPPORT_CHECK_HPP

#include <cstddef>

// With KESTRO_CHECK_INDEXES each index also answers its question by the
// walk it replaces and stops the program when the two answers differ.  The
// walks cost what the indexes save, so they run only while the structure
// walked holds at most KESTRO_CHECK_LIMIT entries: small cases check every
// path of the index code, and the large formulas of the tests stay usable.
#ifdef KESTRO_CHECK_INDEXES
#include <cstdio>
#include <cstdlib>
#define KESTRO_CHECK_LIMIT 400
#define KESTRO_CHECK(size, same)                                                  \
  do {                                                                            \
    if (static_cast<std::size_t>(size) <= KESTRO_CHECK_LIMIT && !(same)) {        \
      std::fprintf(stderr, "%s:%d: index and walk differ: %s\n", __FILE__, __LINE__, \
                   #same);                                                        \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
#else
#define KESTRO_CHECK(size, same) ((void)0)
#endif

#endif
