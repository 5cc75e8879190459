// Bit sets, the pooled allocator with its counters, the recycling allocators
// of the transition records, and the time subtraction of the -s figures.
// Every test has a translation object of its own, so the counters start at
// zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "translation.hpp"
#include "output/text.hpp"

namespace {

using namespace kestro;

// The names are writable arrays because the symbol table holds plain char pointers. Their index is
// the predicate number, so 0 is q, 1 is p and 2 is r; this is not alphabetical order, which lets
// the text tests tell index order from sorted order.
char name_q[] = "q";
char name_p[] = "p";
char name_r[] = "r";
char* qpr[] = {name_q, name_p, name_r};

// Copies the first n raw words of a set, so a comparison sees the stored layout and not just
// membership. The caller must keep n within the word count of the set's kind.
std::vector<std::uint32_t> words(const std::uint32_t* s, int n) { return {s, s + n}; }

// The header cell in front of a payload: class in bits 0-23, marker in 24-31.
std::uint32_t header(const void* p) {
  // The cell starts 8 bytes before the payload, but only its first four bytes are read. Copying
  // them with memcpy avoids reading the memory through a pointer of another type.
  std::uint32_t h;
  std::memcpy(&h, static_cast<const char*>(p) - 8, sizeof h);
  return h;
}

// The class is the block size in 8-byte units, header included: the length rounded up to units,
// plus one. For 390 bytes, 389 / 8 + 2 gives 50. The length must be at least 1, since 0 would wrap
// around in the unsigned subtraction.
int class_of(size_t len) { return static_cast<int>((len - 1) / 8 + 2); }

// The three kinds get different word counts, so a set operation that takes the wrong length shows
// up in the results. With 32 elements to a word, node sets hold 0 to 63, symbol sets 0 to 31 and
// scc sets 0 to 95.
class sets_bits : public kestro_test::WithInternal<> {
 protected:
  void SetUp() override {
    k.node_size = 2;
    k.sym_size = 1;
    k.scc_size = 3;
    k.alt.sym_table = qpr;
    k.alt.sym_id = 3;
  }
  // Elements may come in any order and must lie below 32 times the word count of the kind.
  Set make(int kind, std::vector<int> elements) {
    Set s = k.new_set(kind);
    for (int e : elements) add_set(s, e);
    return s;
  }
};

// ------------------------------------------------------------------ sets --

TEST_F(sets_bits, MakeSetEmptyForEveryKind) {
  // An element of -1 asks for a set with no member; the word counts match those given in SetUp.
  EXPECT_EQ(words(k.make_set(-1, NODE_SET), 2), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(words(k.make_set(-1, SYM_SET), 1), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(words(k.make_set(-1, SCC_SET), 3), (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(k.empty_set(k.make_set(-1, SCC_SET), SCC_SET), 1);
}

// Element e sits in word e / 32 at bit e % 32. So 40 is bit 8 of word 1, and 65 is bit 1 of word
// 2, which makes that word 2.
TEST_F(sets_bits, MakeSetPlacesElementByWordAndBit) {
  EXPECT_EQ(words(k.make_set(40, NODE_SET), 2), (std::vector<std::uint32_t>{0, 1u << 8}));
  EXPECT_EQ(words(k.make_set(0, NODE_SET), 2), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(words(k.make_set(31, SYM_SET), 1), (std::vector<std::uint32_t>{1u << 31}));
  EXPECT_EQ(words(k.make_set(65, SCC_SET), 3), (std::vector<std::uint32_t>{0, 0, 2}));
}

// The first entry of the list is its length with that entry counted, so the members are at 1 to
// l[0] - 1 in rising order. The empty set gives {1}, and {3, 35} gives {3, 3, 35}.
TEST_F(sets_bits, ListSet) {
  struct Row {
    std::vector<int> members;
    std::vector<int> listed;
  };
  const Row rows[] = {
      {{}, {1}},
      {{3, 35}, {3, 3, 35}},
      {{63, 0, 32, 31}, {5, 0, 31, 32, 63}},
  };
  for (const Row& row : rows) {
    int* l = k.list_set(make(NODE_SET, row.members), NODE_SET);
    EXPECT_EQ(std::vector<int>(l, l + l[0]), row.listed);
  }
}

// The question is whether the first set lies within the second. Rows such as {33} against {1} fail
// only in the second word, so a check that stops after word 0 would not pass.
TEST_F(sets_bits, IncludedSet) {
  struct Row {
    std::vector<int> a, b;
    int included;
  };
  const Row rows[] = {
      {{}, {}, 1},       {{}, {5, 40}, 1},     {{1, 40}, {1, 40}, 1}, {{1, 2}, {1}, 0},
      {{1}, {1, 2}, 1},  {{33}, {1, 33}, 1},   {{33}, {1}, 0},        {{1, 63}, {1, 62}, 0},
  };
  for (const Row& row : rows) {
    Set a = make(NODE_SET, row.a), b = make(NODE_SET, row.b);
    EXPECT_EQ(k.included_set(a, b, NODE_SET), row.included);
    EXPECT_EQ(k.included_set(a, a, NODE_SET), 1);
  }
}

// The result is the masked bit, not 0 or 1. Element 31 yields the top bit, which is negative once
// read as a signed int, so a caller has to test for nonzero and not for greater than zero.
// Elements 35 and 3 share bit 3 in different words, and only 35 is found.
TEST_F(sets_bits, InSetGivesTheElementsBit) {
  Set s = make(NODE_SET, {31, 35});
  EXPECT_EQ(in_set(s, 31), 1u << 31);
  EXPECT_LT(static_cast<std::int32_t>(in_set(s, 31)), 0);
  EXPECT_TRUE(in_set(s, 31));
  EXPECT_EQ(in_set(s, 35), 1u << 3);
  EXPECT_EQ(in_set(s, 30), 0u);
  EXPECT_EQ(in_set(s, 3), 0u);
}

TEST_F(sets_bits, SameSetsComparesAllWords) {
  // {1} and {1, 63} differ only above the highest element of the first.
  EXPECT_EQ(k.same_sets(make(NODE_SET, {1}), make(NODE_SET, {1, 63}), NODE_SET), 0);
  EXPECT_EQ(k.same_sets(make(NODE_SET, {1, 40}), make(NODE_SET, {40, 1}), NODE_SET), 1);
  EXPECT_EQ(k.same_sets(make(SCC_SET, {70}), make(SCC_SET, {}), SCC_SET), 0);
}

TEST_F(sets_bits, LengthComesFromTheKind) {
  // Sets of two words that differ only in the second one.
  Set a = make(NODE_SET, {1}), b = make(NODE_SET, {1, 40});
  EXPECT_EQ(k.same_sets(a, b, SYM_SET), 1);  // one word
  EXPECT_EQ(k.same_sets(a, b, NODE_SET), 0);
  EXPECT_EQ(k.same_sets(a, b, 7), 0);  // any other kind reads node_size
  // Shrinking the size after the sets were made hides their second word: {1} and {1, 40} now
  // compare equal, and each includes the other.
  k.node_size = 1;                     // read at each call
  EXPECT_EQ(k.same_sets(a, b, NODE_SET), 1);
  EXPECT_EQ(k.included_set(b, a, NODE_SET), 1);
}

TEST_F(sets_bits, WholeSetOperations) {
  Set a = make(NODE_SET, {1, 40});
  Set b = make(NODE_SET, {2, 40});
  EXPECT_EQ(k.empty_intersect_sets(a, b, NODE_SET), 0);
  EXPECT_EQ(k.empty_intersect_sets(a, make(NODE_SET, {2, 41}), NODE_SET), 1);
  EXPECT_EQ(k.empty_set(a, NODE_SET), 0);

  // The target starts with 7 and 63, one in each word, so a merge that kept old bits in either
  // word would be noticed.
  Set d = make(NODE_SET, {7, 63});
  k.do_merge_sets(d, a, b, NODE_SET);  // old contents are overwritten
  EXPECT_EQ(words(d, 2), words(make(NODE_SET, {1, 2, 40}), 2));
  // This form merges into its first argument, so a itself turns from {1, 40} into {1, 33, 40}, and
  // the copy made below has three members.
  k.merge_sets(a, make(NODE_SET, {33}), NODE_SET);
  EXPECT_EQ(words(a, 2), words(make(NODE_SET, {1, 33, 40}), 2));

  Set c = k.dup_set(a, NODE_SET);
  EXPECT_NE(c, a);
  EXPECT_EQ(words(c, 2), words(a, 2));
  k.copy_set(b, c, NODE_SET);  // source first
  EXPECT_EQ(words(c, 2), words(b, 2));
  rem_set(c, 40);
  add_set(c, 63);
  EXPECT_EQ(words(c, 2), words(make(NODE_SET, {2, 63}), 2));
  k.clear_set(c, NODE_SET);
  EXPECT_EQ(k.empty_set(c, NODE_SET), 1);
}

// Symbol sets print the names from the symbol table joined by " & ", and nothing at all when
// empty. The other kinds print numbers in braces, with "{}" for the empty set.
TEST_F(sets_bits, PrintSet) {
  struct Row {
    int kind;
    std::vector<int> members;
    const char* text;
  };
  const Row rows[] = {
      {NODE_SET, {1, 4, 33}, "{1,4,33}"},
      {NODE_SET, {}, "{}"},
      {NODE_SET, {63}, "{63}"},
      {SCC_SET, {0, 2, 95}, "{0,2,95}"},
      {SYM_SET, {}, ""},
      {SYM_SET, {0, 2}, "q & r"},
      {SYM_SET, {1}, "p"},
  };
  for (const Row& row : rows) {
    Set s = make(row.kind, row.members);
    EXPECT_EQ(capture([&] { k.print_set(s, row.kind); }), row.text);
  }
}

// The guard of a claim line: literals in predicate order, "1" for none.
TEST_F(sets_bits, GuardText) {
  struct Row {
    std::vector<int> pos, neg;
    const char* text;
  };
  const Row rows[] = {
      {{0}, {2}, "q && !r"},
      {{}, {}, "1"},
      {{}, {1}, "!p"},
      {{1}, {1}, "p && !p"},
      {{0, 1, 2}, {}, "q && p && r"},
      {{0}, {0, 1}, "q && !q && !p"},
      {{2}, {0}, "!q && r"},
  };
  for (const Row& row : rows) {
    // Literals are ordered by predicate number first, and for the same predicate the positive one
    // precedes the negated one. Thus positive {0} with negative {0, 1} reads "q && !q && !p", and
    // positive {2} with negative {0} starts with "!q".
    Set pos = make(SYM_SET, row.pos), neg = make(SYM_SET, row.neg);
    kestro::AutomatonView a;
    // The view needs the names in symbol table order, because a literal refers to its predicate by
    // index.
    for (int i = 0; i < k.alt.sym_id; i++) a.predicates.emplace_back(k.alt.sym_table[i]);
    k.add_guard(a, pos, neg);
    kestro::TextBuffer text;
    kestro::GuardText(a, " && ").append(text, a.guards.back(), "1");
    EXPECT_EQ(text.text(), row.text);
  }
  // Literals longer than the fixed copy, first and later, and guards one
  // after another in one buffer that grows between them.
  kestro::AutomatonView a;
  a.predicates = {"a_predicate_of_many_letters", "b", "and_another_long_name"};
  using L = kestro::AutomatonView::Literal;
  // A literal is a predicate index and a sign, where 1 is positive and 0 negated: L{1, 0} prints
  // as "!b".
  a.literals = {L{0, 1}, L{1, 0}, L{2, 0}, L{1, 1}, L{2, 1}, L{0, 0}};
  // A guard is a start position in the literals and a count. {3, 3} covers literals 3, 4 and 5,
  // and {0, 1} only the first one.
  a.guards = {{0, 3}, {3, 3}, {0, 1}};
  const kestro::GuardText guards(a, " && ");
  kestro::TextBuffer text;
  for (int round = 0; round < 200; round++)
    for (const auto& g : a.guards) {
      guards.append(text, g, "1");
      text.add('|');
    }
  const std::string one =
      "a_predicate_of_many_letters && !b && !and_another_long_name|"
      "b && and_another_long_name && !a_predicate_of_many_letters|a_predicate_of_many_letters|";
  std::string all;
  for (int round = 0; round < 200; round++) all += one;
  EXPECT_EQ(text.text(), all);
}

// -------------------------------------------------------- pooled memory --

using sets_memory = kestro_test::WithInternal<>;

// Lengths on both sides of each class border: 624 gives 623 / 8 + 2 = 79, the last pooled class
// here, and 625 gives 80, which is a big block.
TEST_F(sets_memory, SizeClasses) {
  struct Row {
    int len;
    int cls;
  };
  const Row rows[] = {{1, 2}, {8, 2}, {9, 3}, {16, 3}, {617, 79}, {624, 79}, {625, 80}, {1000, 126}};
  for (const Row& row : rows) {
    bool big = row.cls >= A_LARGE;
    // Event row 0 counts blocks added to a pool, row 1 requests and row 2 releases. Big blocks of
    // every class share column 0.
    long allocs = k.event[1][big ? 0 : row.cls];
    long mem = k.All_Mem;
    auto* p = static_cast<unsigned char*>(k.tl_emalloc(row.len));
    EXPECT_EQ(k.event[1][big ? 0 : row.cls], allocs + 1) << row.len;
    EXPECT_EQ(header(p) & 0xFFFFFF, static_cast<std::uint32_t>(row.cls)) << row.len;
    EXPECT_EQ(header(p) >> 24, 0x55u) << row.len;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(std::vector<unsigned char>(p, p + row.len), std::vector<unsigned char>(static_cast<size_t>(row.len), 0));
    // The total grows by the whole block with its header: 1000 bytes are class 126, hence 1008.
    // For pooled lengths the growth depends on whether the request caused a refill, so it is not
    // checked here.
    if (big) {
      EXPECT_EQ(k.All_Mem, mem + row.cls * 8) << row.len;
    }
  }
  EXPECT_EQ(k.event[0][0], 0);  // big blocks never fill a pool
  EXPECT_EQ(k.event[1][0], 2);
}

// A refill happens when the free list is empty, and each one doubles the last. One block serves
// request 1, two serve 2 and 3, four serve 4 to 7, so the pool has 2 * last - 1 blocks in total.
// At n = 4 that is 7 blocks of 400 bytes, or 2800 bytes.
TEST_F(sets_memory, RefillsDoubleAtPowersOfTwo) {
  const int len = 390, cls = 50;
  ASSERT_EQ(class_of(len), cls);
  long mem = k.All_Mem;
  // Request n is stored at index n - 1. The address check at the end leaves out the pairs that
  // span two refills, such as index 6 and 7, as separate refills need not be adjacent.
  std::vector<char*> blocks;
  for (int n = 1; n <= 16; n++) {
    blocks.push_back(static_cast<char*>(k.tl_emalloc(len)));
    // After request n the refills so far were 1, 2, 4, 8, 16 at n = 1, 2, 4, 8, 16.
    long last = n >= 16 ? 16 : n >= 8 ? 8 : n >= 4 ? 4 : n >= 2 ? 2 : 1;
    EXPECT_EQ(k.req[cls], last) << n;
    EXPECT_EQ(k.event[0][cls], 2 * last - 1) << n;
    EXPECT_EQ(k.event[1][cls], n);
    EXPECT_EQ(k.All_Mem - mem, (2 * last - 1) * cls * 8) << n;
  }
  // The blocks of one refill are handed out in address order.
  for (int n : {4, 5, 6, 8, 9, 10, 11, 12, 13, 14})
    EXPECT_EQ(blocks[static_cast<size_t>(n)] - blocks[static_cast<size_t>(n - 1)], cls * 8) << n;
}

// Up to request 32768 the refills double and add up to 65535 blocks. Request 65536 finds the list
// empty again but adds another 32768, not 65536, which makes 98303.
TEST_F(sets_memory, RefillCountStopsAt32768) {
  const int cls = 2;
  for (long n = 1; n <= 65536; n++) {
    k.tl_emalloc(8);
    if (n == 32767) {
      EXPECT_EQ(k.req[cls], 16384);
      EXPECT_EQ(k.event[0][cls], 32767);
    }
    if (n == 32768 || n == 65535) {
      EXPECT_EQ(k.req[cls], 32768);
      EXPECT_EQ(k.event[0][cls], 65535);
    }
  }
  EXPECT_EQ(k.req[cls], 32768);
  EXPECT_EQ(k.event[0][cls], 98303);
}

TEST_F(sets_memory, ReleasedBlockComesBackZeroFilled) {
  auto* p = static_cast<unsigned char*>(k.tl_emalloc(40));
  // The payload is made nonzero first, so the zeros found after the second request must come from
  // the allocator clearing a recycled block.
  std::memset(p, 0xA5, 40);
  k.tfree(p);
  EXPECT_EQ(k.event[2][class_of(40)], 1);
  auto* q = static_cast<unsigned char*>(k.tl_emalloc(40));
  EXPECT_EQ(q, p);  // head of the free list
  EXPECT_EQ(std::vector<unsigned char>(q, q + 40), std::vector<unsigned char>(40, 0));
  EXPECT_EQ(header(q), 0x55000000u | static_cast<std::uint32_t>(class_of(40)));
}

// A big block is counted as released and loses its marker but keeps its class, and its header can
// still be read afterwards. The next request of the same length gets different memory, unlike a
// pooled block.
TEST_F(sets_memory, ReleasedBigBlockIsAbandoned) {
  void* p = k.tl_emalloc(2000);
  k.tfree(p);
  EXPECT_EQ(k.event[2][0], 1);
  EXPECT_EQ(header(p), static_cast<std::uint32_t>(class_of(2000)));  // marker cleared
  EXPECT_NE(k.tl_emalloc(2000), p);
}

TEST_F(sets_memory, DoubleReleaseEndsTheRun) {
  for (int len : {16, 1000}) {
    Internal fresh;  // a pooled and a big block, each in a translation of its own
    // The second release ends the run, so the calls go through a helper that catches the ending.
    // An empty status means that the calls returned normally, and the assertion then prints the
    // captured text before the status is read.
    kestro_test::Ending e = kestro_test::ending(fresh, [&] {
      void* p = fresh.tl_emalloc(len);
      fresh.tfree(p);
      fresh.tfree(p);
    });
    ASSERT_TRUE(e.status.has_value()) << len << " returned, printing: " << e.text;
    EXPECT_EQ(*e.status, 1) << len;
    // No token read and an empty formula: no ", saw" part, the caret after nine dashes.
    EXPECT_EQ(e.text, "kestro: releasing a free block\nkestro: \n---------^\n") << len;
  }
}

TEST_F(sets_memory, VerboseBigRequestIsReported) {
  EXPECT_EQ(capture([&] { k.tl_emalloc(1000); }), "");  // quiet by default
  k.options.describe = true;
  // The reported size is the block with its header, 126 * 8 = 1008, and not the 1000 bytes asked
  // for.
  EXPECT_EQ(capture([&] {
              k.tl_emalloc(1000);
              k.tl_emalloc(624);  // pooled: no line
            }),
            "tl_spin: memalloc 1008 bytes\n");
}

const char* const kStatsHeader = " size\t  pool\tallocs\t frees\n";

TEST_F(sets_memory, StatsListOnlyUsedClasses) {
  EXPECT_EQ(capture([&] { k.pool_stats();
    k.record_stats(); }),
            std::string(kStatsHeader) + "atrans\t     0\t     0\t     0\ngtrans\t     0\t     0\t     0\n"
                                        "btrans\t     0\t     0\t     0\n");
  // The two 8-byte requests cause refills of 1 and 2 blocks, so class 2 shows a pool of 3, two
  // requests and one release. The 700-byte block appears in row 0 with an empty pool column. The
  // rows of the transition records are printed even when all their counts are zero.
  std::string text = capture([&] {
    void* a = k.tl_emalloc(8);
    k.tl_emalloc(8);
    k.tfree(a);
    k.tl_emalloc(700);
    k.pool_stats();
    k.record_stats();
  });
  EXPECT_EQ(text, std::string(kStatsHeader) +
                       "    0\t     0\t     1\t     0\n"
                       "    2\t     3\t     2\t     1\n"
                       "atrans\t     0\t     0\t     0\n"
                       "gtrans\t     0\t     0\t     0\n"
                       "btrans\t     0\t     0\t     0\n");
}

TEST_F(sets_memory, StatsCountTransitionRecords) {
  k.node_size = k.sym_size = 1;
  std::string text = capture([&] {
    // The released record keeps its sets, so the second request takes nothing from the pool: the
    // record counters show two requests, while the pool rows show one record and three sets.
    k.free_atrans(k.emalloc_atrans(), 0);
    k.emalloc_atrans();  // recycled
    k.pool_stats();
    k.record_stats();
  });
  // One fresh record of its own class and three one-word sets (class 2:
  // refills of 1 and 2 blocks).
  int rc = class_of(sizeof(ATrans));
  char row[64];
  std::snprintf(row, sizeof row, "%5d\t%6ld\t%6ld\t%6ld\n", rc, 1L, 1L, 0L);
  EXPECT_EQ(text, std::string(kStatsHeader) + "    2\t     3\t     3\t     0\n" + row +
                       "atrans\t     1\t     2\t     1\n"
                       "gtrans\t     0\t     0\t     0\n"
                       "btrans\t     0\t     0\t     0\n");
}

// -------------------------------------------------- recycling allocators --

// A state's circular transition list: the sentinel s, then a and b, made in
// that order and linked s -> a -> b -> s; the targets are the caller's.
template <typename Trans>
struct Ring {
  Trans* s;
  Trans* a;
  Trans* b;
};

// The allocator is a pointer to a member of Exact because that is the type of
// &Internal::emalloc_gtrans, the function being declared in that base. Every link is assigned
// here, which matters since a recycled record can arrive with an old one.
template <typename Trans>
Ring<Trans> make_ring(Internal& k, Trans* (kestro::Exact::*alloc)()) {
  Trans* s = (k.*alloc)();
  Trans* a = (k.*alloc)();
  Trans* b = (k.*alloc)();
  s->next = a;
  a->next = b;
  b->next = s;
  return {s, a, b};
}

class sets_records : public kestro_test::WithInternal<> {
 protected:
  // One word per set puts every set in class 2, which the release counts below rely on, and limits
  // elements to 0 to 31.
  void SetUp() override { k.node_size = k.sym_size = 1; }
};

TEST_F(sets_records, FreshRecordsHaveEmptySetsAndNoLinks) {
  ATrans* a = k.emalloc_atrans();
  GTrans* g = k.emalloc_gtrans();
  BTrans* b = k.emalloc_btrans();
  // These are assertions that stop the test, because the sets are read further down.
  ASSERT_TRUE(a->to_set && a->true_set && a->false_set);
  ASSERT_TRUE(g->true_set && g->false_set && g->acc_set);
  ASSERT_TRUE(b->true_set && b->false_set);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(g->next, nullptr);
  EXPECT_EQ(g->target, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->target, nullptr);
  EXPECT_EQ(k.empty_set(a->to_set, NODE_SET) + k.empty_set(g->acc_set, NODE_SET) + k.empty_set(b->true_set, SYM_SET), 3);
  // The pool counters count records newly made, the alloc counters count requests served. They
  // agree here because nothing has been recycled yet.
  EXPECT_EQ(k.pools.apool + k.pools.gpool + k.pools.bpool, 3);
  EXPECT_EQ(k.pools.aallocs + k.pools.gallocs + k.pools.ballocs, 3);
}

// Only the link is reset on reuse. The members of all three sets survive, so whoever takes a
// recycled record has to overwrite or clear its sets before relying on them.
TEST_F(sets_records, RecycledAtransKeepsItsSets) {
  ATrans* t = k.emalloc_atrans();
  add_set(t->to_set, 3);
  add_set(t->true_set, 1);
  add_set(t->false_set, 2);
  k.free_atrans(t, 0);
  EXPECT_EQ(k.pools.atrans_list, t);
  ATrans* u = k.emalloc_atrans();
  EXPECT_EQ(u, t);
  EXPECT_EQ(u->next, nullptr);
  EXPECT_TRUE(in_set(u->to_set, 3));
  EXPECT_TRUE(in_set(u->true_set, 1));
  EXPECT_TRUE(in_set(u->false_set, 2));
  EXPECT_EQ(k.pools.atrans_list, nullptr);
  EXPECT_EQ(k.pools.apool, 1);
  EXPECT_EQ(k.pools.aallocs, 2);
  EXPECT_EQ(k.pools.afrees, 1);
}

TEST_F(sets_records, FreeAtransSingleOrWholeList) {
  ATrans* old = k.emalloc_atrans();
  ATrans* a = k.emalloc_atrans();
  ATrans* b = k.emalloc_atrans();
  ATrans* c = k.emalloc_atrans();
  a->next = b;
  b->next = c;
  // Releasing a null list does nothing and leaves the count as it was.
  k.free_atrans(nullptr, 1);
  EXPECT_EQ(k.pools.afrees, 0);
  // With 0 one record is pushed on the front of the free list and its link is overwritten, so a
  // now points to old, while b and c stay linked to each other outside the list.
  k.free_atrans(old, 0);
  k.free_atrans(a, 0);  // the first of a longer list: that record only
  EXPECT_EQ(k.pools.afrees, 2);
  EXPECT_EQ(k.pools.atrans_list, a);
  EXPECT_EQ(a->next, old);
  EXPECT_EQ(old->next, nullptr);
  EXPECT_EQ(b->next, c);

  // Take a and old back, then release a three-record list whole.
  EXPECT_EQ(k.emalloc_atrans(), a);
  EXPECT_EQ(k.emalloc_atrans(), old);
  k.free_atrans(old, 0);
  // The chain is linked anew because a lost its link to b when it was released. A whole-list
  // release follows the links to null and then joins the last record, c, to the former head. Its
  // three records and the single one before bring the count from 2 to 6.
  a->next = b;
  b->next = c;
  c->next = nullptr;
  k.free_atrans(a, 1);
  EXPECT_EQ(k.pools.afrees, 6);
  EXPECT_EQ(k.pools.atrans_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, old);
}

TEST_F(sets_records, FreeAllAtransReturnsRecordsAndSetsToThePool) {
  ATrans* a = k.emalloc_atrans();
  ATrans* b = k.emalloc_atrans();
  k.free_atrans(a, 0);
  k.free_atrans(b, 0);
  int rc = class_of(sizeof(ATrans));
  // Counts are taken before the call so that only its own releases are measured: two records and
  // six sets.
  long record_frees = k.event[2][rc], set_frees = k.event[2][2];
  k.free_all_atrans();
  EXPECT_EQ(k.pools.atrans_list, nullptr);
  EXPECT_EQ(k.event[2][rc], record_frees + 2);
  EXPECT_EQ(k.event[2][2], set_frees + 6);  // three one-word sets each
  // Handing memory back to the pool is not counted as another record release; this counter tracks
  // moves to the recycling list.
  EXPECT_EQ(k.pools.afrees, 2);
  ATrans* fresh = k.emalloc_atrans();
  // With that list empty, the next request makes a third new record. Its sets come zero-filled
  // from the pool, not with old members.
  EXPECT_EQ(k.pools.apool, 3);
  EXPECT_EQ(k.empty_set(fresh->to_set, NODE_SET) + k.empty_set(fresh->true_set, SYM_SET) +
                k.empty_set(fresh->false_set, SYM_SET),
            3);
}

TEST_F(sets_records, FreeGtransChainAdjustsTargetsButNotStop) {
  GState* g[3];
  for (int i = 0; i < 3; i++) {
    // Different starting counts of 5, 6 and 7 make it visible which target was adjusted.
    g[i] = k.tl_alloc<GState>();
    g[i]->in_count = 5 + i;
  }
  GTrans* head = k.emalloc_gtrans();  // will be on the free list already

  auto [s, a, b] = make_ring(k, &Internal::emalloc_gtrans);
  a->target = g[0];
  b->target = g[1];
  s->target = g[2];
  k.free_gtrans(head, nullptr, 0);
  int frees = k.pools.gfrees;
  // The walk goes a, b, s and releases all three, but the incoming counts drop only for the
  // targets of a and b. The target of the stop record stays at 7. The chain is put in front of
  // head, which was on the free list before.
  k.free_gtrans(a, s, 1);
  EXPECT_EQ(k.pools.gfrees, frees + 3);
  EXPECT_EQ(g[0]->in_count, 4);
  EXPECT_EQ(g[1]->in_count, 5);
  EXPECT_EQ(g[2]->in_count, 7);
  EXPECT_EQ(k.pools.gtrans_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, s);
  EXPECT_EQ(s->next, head);

  // t equal to stop: t alone, no adjustment.
  GTrans* t = k.emalloc_gtrans();
  EXPECT_EQ(t, a);
  // The record still has g[0] as its target from its former use, so the unchanged count of 4 shows
  // that no adjustment took place.
  k.free_gtrans(t, t, 1);
  EXPECT_EQ(k.pools.gtrans_list, t);
  EXPECT_EQ(t->next, b);
  EXPECT_EQ(g[0]->in_count, 4);
  EXPECT_EQ(k.pools.gfrees, frees + 4);
}

// Nothing is reset here, not even the link, in contrast to the ATrans records. A caller must set
// the link, the target and the sets itself, or it will follow the free list and see old members.
TEST_F(sets_records, RecycledGtransKeepsEveryField) {
  GState* target = k.tl_alloc<GState>();
  GTrans* x = k.emalloc_gtrans();
  GTrans* t = k.emalloc_gtrans();
  t->target = target;
  add_set(t->acc_set, 3);
  add_set(t->true_set, 0);
  k.free_gtrans(x, nullptr, 0);
  k.free_gtrans(t, nullptr, 0);
  GTrans* u = k.emalloc_gtrans();
  EXPECT_EQ(u, t);
  EXPECT_EQ(u->next, x);  // the link it had on the free list
  EXPECT_EQ(u->target, target);
  EXPECT_TRUE(in_set(u->acc_set, 3));
  EXPECT_TRUE(in_set(u->true_set, 0));
  EXPECT_EQ(k.pools.gtrans_list, x);
  EXPECT_EQ(k.pools.gpool, 2);
  EXPECT_EQ(k.pools.gallocs, 3);
}

TEST_F(sets_records, FreeBtransChainAndRecycling) {
  BState* st[3];
  for (int i = 0; i < 3; i++) {
    st[i] = k.tl_alloc<BState>();
    st[i]->in_count = 1;
  }
  auto [s, a, b] = make_ring(k, &Internal::emalloc_btrans);
  // Two transitions share one target, so its count falls twice, from 1 to -1: the subtraction does
  // not stop at zero. The count of st[1] stays at 1 because s is the stop record.
  a->target = st[0];
  b->target = st[0];
  s->target = st[1];
  k.free_btrans(a, s, 1);
  EXPECT_EQ(k.pools.bfrees, 3);
  EXPECT_EQ(st[0]->in_count, -1);
  EXPECT_EQ(st[1]->in_count, 1);
  EXPECT_EQ(k.pools.btrans_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, s);
  EXPECT_EQ(s->next, nullptr);

  BTrans* x = k.emalloc_btrans();
  BTrans* y = k.emalloc_btrans();
  EXPECT_EQ(x, a);
  EXPECT_EQ(y, b);
  k.free_btrans(y, y, 1);  // y alone, no adjustment
  EXPECT_EQ(st[0]->in_count, -1);
  EXPECT_EQ(k.pools.btrans_list, b);
  EXPECT_EQ(b->next, s);
  BTrans* u = k.emalloc_btrans();
  EXPECT_EQ(u, b);
  EXPECT_EQ(u->target, st[0]);  // old fields kept
  EXPECT_EQ(k.pools.bpool, 3);
  // Three requests made the ring, two took x and y, and one took u, while only the first three
  // created records.
  EXPECT_EQ(k.pools.ballocs, 6);
  EXPECT_EQ(k.pools.bfrees, 4);
}

// ----------------------------------------------------------------- time --

TEST(sets_time, TimevalSubtract) {
  struct Row {
    TimeVal x, y;
    TimeVal x_after, result;
    int negative;
  };
  const Row rows[] = {
      {{3, 2}, {1, 9}, {2, 1000002}, {1, 999993}, 0},
      {{5, 700}, {2, 100}, {5, 700}, {3, 600}, 0},
      {{2, 9}, {2, 9}, {2, 9}, {0, 0}, 0},
      {{1, 0}, {2, 0}, {1, 0}, {-1, 0}, 1},
      {{1, 5}, {1, 9}, {0, 1000005}, {-1, 999996}, 1},
  };
  for (const Row& row : rows) {
    // The call gets copies because it can alter x, and the row is still needed for the comparison.
    // The result starts at -7 in both fields, a value no row expects, so a field left unwritten
    // would fail.
    TimeVal x = row.x, y = row.y, r{-7, -7};
    EXPECT_EQ(timeval_subtract(&r, &x, &y), row.negative);
    EXPECT_EQ(r.tv_sec, row.result.tv_sec);
    EXPECT_EQ(r.tv_usec, row.result.tv_usec);
    EXPECT_EQ(x.tv_sec, row.x_after.tv_sec);
    EXPECT_EQ(x.tv_usec, row.x_after.tv_usec);
    EXPECT_EQ(y.tv_sec, row.y.tv_sec);
    EXPECT_EQ(y.tv_usec, row.y.tv_usec);
  }
}

}  // namespace
