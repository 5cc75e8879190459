// Bit sets, the pooled allocator with its counters, the recycling allocators
// of the transition records, and the time subtraction of the -s figures.
// Every test runs in a process of its own, so the counters start at zero.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture.hpp"
#include "kestro.hpp"

namespace {

using namespace kestro;
using kestro_test::capture;

char name_q[] = "q";
char name_p[] = "p";
char name_r[] = "r";
char* qpr[] = {name_q, name_p, name_r};

Set make(int kind, std::vector<int> elements) {
  Set s = new_set(kind);
  for (int e : elements) add_set(s, e);
  return s;
}

std::vector<std::uint32_t> words(const std::uint32_t* s, int n) { return {s, s + n}; }

struct ChildRun {
  int status;
  std::string out;
};

// Runs `body` in a forked child and collects its standard output and exit
// status; for the paths that end the run and for what goes to stdout.
template <typename F>
ChildRun in_child(F body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, ""};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), out};
}

// The header cell in front of a payload: class in bits 0-23, marker in 24-31.
std::uint32_t header(const void* p) {
  std::uint32_t h;
  std::memcpy(&h, static_cast<const char*>(p) - 8, sizeof h);
  return h;
}

int class_of(size_t len) { return static_cast<int>((len - 1) / 8 + 2); }

class sets_bits : public ::testing::Test {
 protected:
  void SetUp() override {
    node_size = 2;
    sym_size = 1;
    scc_size = 3;
    sym_table = qpr;
  }
};

// ------------------------------------------------------------------ sets --

TEST_F(sets_bits, MakeSetEmptyForEveryKind) {
  EXPECT_EQ(words(make_set(-1, NODE_SET), 2), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(words(make_set(-1, SYM_SET), 1), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(words(make_set(-1, SCC_SET), 3), (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(empty_set(make_set(-1, SCC_SET), SCC_SET), 1);
}

TEST_F(sets_bits, MakeSetPlacesElementByWordAndBit) {
  EXPECT_EQ(words(make_set(40, NODE_SET), 2), (std::vector<std::uint32_t>{0, 1u << 8}));
  EXPECT_EQ(words(make_set(0, NODE_SET), 2), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(words(make_set(31, SYM_SET), 1), (std::vector<std::uint32_t>{1u << 31}));
  EXPECT_EQ(words(make_set(65, SCC_SET), 3), (std::vector<std::uint32_t>{0, 0, 2}));
}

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
    int* l = list_set(make(NODE_SET, row.members), NODE_SET);
    EXPECT_EQ(std::vector<int>(l, l + l[0]), row.listed);
  }
}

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
    EXPECT_EQ(included_set(a, b, NODE_SET), row.included);
    EXPECT_EQ(included_set(a, a, NODE_SET), 1);
  }
}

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
  EXPECT_EQ(same_sets(make(NODE_SET, {1}), make(NODE_SET, {1, 63}), NODE_SET), 0);
  EXPECT_EQ(same_sets(make(NODE_SET, {1, 40}), make(NODE_SET, {40, 1}), NODE_SET), 1);
  EXPECT_EQ(same_sets(make(SCC_SET, {70}), make(SCC_SET, {}), SCC_SET), 0);
}

TEST_F(sets_bits, LengthComesFromTheKind) {
  // Sets of two words that differ only in the second one.
  Set a = make(NODE_SET, {1}), b = make(NODE_SET, {1, 40});
  EXPECT_EQ(same_sets(a, b, SYM_SET), 1);  // one word
  EXPECT_EQ(same_sets(a, b, NODE_SET), 0);
  EXPECT_EQ(same_sets(a, b, 7), 0);  // any other kind reads node_size
  node_size = 1;                     // read at each call
  EXPECT_EQ(same_sets(a, b, NODE_SET), 1);
  EXPECT_EQ(included_set(b, a, NODE_SET), 1);
}

TEST_F(sets_bits, WholeSetOperations) {
  Set a = make(NODE_SET, {1, 40});
  Set b = make(NODE_SET, {2, 40});
  EXPECT_EQ(empty_intersect_sets(a, b, NODE_SET), 0);
  EXPECT_EQ(empty_intersect_sets(a, make(NODE_SET, {2, 41}), NODE_SET), 1);
  EXPECT_EQ(empty_set(a, NODE_SET), 0);

  Set d = make(NODE_SET, {7, 63});
  do_merge_sets(d, a, b, NODE_SET);  // old contents are overwritten
  EXPECT_EQ(words(d, 2), words(make(NODE_SET, {1, 2, 40}), 2));
  merge_sets(a, make(NODE_SET, {33}), NODE_SET);
  EXPECT_EQ(words(a, 2), words(make(NODE_SET, {1, 33, 40}), 2));

  Set c = dup_set(a, NODE_SET);
  EXPECT_NE(c, a);
  EXPECT_EQ(words(c, 2), words(a, 2));
  copy_set(b, c, NODE_SET);  // source first
  EXPECT_EQ(words(c, 2), words(b, 2));
  rem_set(c, 40);
  add_set(c, 63);
  EXPECT_EQ(words(c, 2), words(make(NODE_SET, {2, 63}), 2));
  clear_set(c, NODE_SET);
  EXPECT_EQ(empty_set(c, NODE_SET), 1);
}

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
    EXPECT_EQ(capture([&] { print_set(s, row.kind); }), row.text);
  }
}

TEST_F(sets_bits, SpinPrintSet) {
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
    Set pos = make(SYM_SET, row.pos), neg = make(SYM_SET, row.neg);
    EXPECT_EQ(capture([&] { spin_print_set(pos, neg); }), row.text);
  }
}

// -------------------------------------------------------- pooled memory --

TEST(sets_memory, SizeClasses) {
  struct Row {
    int len;
    int cls;
  };
  const Row rows[] = {{1, 2}, {8, 2}, {9, 3}, {16, 3}, {617, 79}, {624, 79}, {625, 80}, {1000, 126}};
  for (const Row& row : rows) {
    bool big = row.cls >= A_LARGE;
    long allocs = event[1][big ? 0 : row.cls];
    long mem = All_Mem;
    auto* p = static_cast<unsigned char*>(tl_emalloc(row.len));
    EXPECT_EQ(event[1][big ? 0 : row.cls], allocs + 1) << row.len;
    EXPECT_EQ(header(p) & 0xFFFFFF, static_cast<std::uint32_t>(row.cls)) << row.len;
    EXPECT_EQ(header(p) >> 24, 0x55u) << row.len;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(std::vector<unsigned char>(p, p + row.len), std::vector<unsigned char>(static_cast<size_t>(row.len), 0));
    if (big) {
      EXPECT_EQ(All_Mem, mem + row.cls * 8) << row.len;
    }
  }
  EXPECT_EQ(event[0][0], 0);  // big blocks never fill a pool
  EXPECT_EQ(event[1][0], 2);
}

TEST(sets_memory, RefillsDoubleAtPowersOfTwo) {
  const int len = 390, cls = 50;
  ASSERT_EQ(class_of(len), cls);
  long mem = All_Mem;
  std::vector<char*> blocks;
  for (int k = 1; k <= 16; k++) {
    blocks.push_back(static_cast<char*>(tl_emalloc(len)));
    // After request k the refills so far were 1, 2, 4, 8, 16 at k = 1, 2, 4, 8, 16.
    long last = k >= 16 ? 16 : k >= 8 ? 8 : k >= 4 ? 4 : k >= 2 ? 2 : 1;
    EXPECT_EQ(req[cls], last) << k;
    EXPECT_EQ(event[0][cls], 2 * last - 1) << k;
    EXPECT_EQ(event[1][cls], k);
    EXPECT_EQ(All_Mem - mem, (2 * last - 1) * cls * 8) << k;
  }
  // The blocks of one refill are handed out in address order.
  for (int k : {4, 5, 6, 8, 9, 10, 11, 12, 13, 14})
    EXPECT_EQ(blocks[static_cast<size_t>(k)] - blocks[static_cast<size_t>(k - 1)], cls * 8) << k;
}

TEST(sets_memory, RefillCountStopsAt32768) {
  const int cls = 2;
  for (long k = 1; k <= 65536; k++) {
    tl_emalloc(8);
    if (k == 32767) {
      EXPECT_EQ(req[cls], 16384);
      EXPECT_EQ(event[0][cls], 32767);
    }
    if (k == 32768 || k == 65535) {
      EXPECT_EQ(req[cls], 32768);
      EXPECT_EQ(event[0][cls], 65535);
    }
  }
  EXPECT_EQ(req[cls], 32768);
  EXPECT_EQ(event[0][cls], 98303);
}

TEST(sets_memory, ReleasedBlockComesBackZeroFilled) {
  auto* p = static_cast<unsigned char*>(tl_emalloc(40));
  std::memset(p, 0xA5, 40);
  tfree(p);
  EXPECT_EQ(event[2][class_of(40)], 1);
  auto* q = static_cast<unsigned char*>(tl_emalloc(40));
  EXPECT_EQ(q, p);  // head of the free list
  EXPECT_EQ(std::vector<unsigned char>(q, q + 40), std::vector<unsigned char>(40, 0));
  EXPECT_EQ(header(q), 0x55000000u | static_cast<std::uint32_t>(class_of(40)));
}

TEST(sets_memory, ReleasedBigBlockIsAbandoned) {
  void* p = tl_emalloc(2000);
  tfree(p);
  EXPECT_EQ(event[2][0], 1);
  EXPECT_EQ(header(p), static_cast<std::uint32_t>(class_of(2000)));  // marker cleared
  EXPECT_NE(tl_emalloc(2000), p);
}

TEST(sets_memory, DoubleReleaseEndsTheRun) {
  for (int len : {16, 1000}) {
    ChildRun r = in_child([len] {
      void* p = tl_emalloc(len);
      tfree(p);
      tfree(p);
    });
    EXPECT_EQ(r.status, 1) << len;
    // No token read and an empty formula: no ", saw" part, the caret at column 9.
    EXPECT_EQ(r.out, "kestro: releasing a free block\nkestro: \n---------^\n") << len;
  }
}

TEST(sets_memory, VerboseBigRequestIsReported) {
  ChildRun r = in_child([] {
    tl_verbose = 1;
    tl_emalloc(1000);
    tl_emalloc(624);  // pooled: no line
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tl_spin: memalloc 1008 bytes\n");
  ChildRun quiet = in_child([] { tl_emalloc(1000); });
  EXPECT_EQ(quiet.out, "");
}

const char* const kStatsHeader = " size\t  pool\tallocs\t frees\n";

TEST(sets_memory, StatsListOnlyUsedClasses) {
  EXPECT_EQ(in_child([] { a_stats(); }).out,
            std::string(kStatsHeader) + "atrans\t     0\t     0\t     0\ngtrans\t     0\t     0\t     0\n"
                                        "btrans\t     0\t     0\t     0\n");
  ChildRun r = in_child([] {
    void* a = tl_emalloc(8);
    tl_emalloc(8);
    tfree(a);
    tl_emalloc(700);
    a_stats();
  });
  EXPECT_EQ(r.out, std::string(kStatsHeader) +
                       "    0\t     0\t     1\t     0\n"
                       "    2\t     3\t     2\t     1\n"
                       "atrans\t     0\t     0\t     0\n"
                       "gtrans\t     0\t     0\t     0\n"
                       "btrans\t     0\t     0\t     0\n");
}

TEST(sets_memory, StatsCountTransitionRecords) {
  ChildRun r = in_child([] {
    node_size = sym_size = 1;
    free_atrans(emalloc_atrans(), 0);
    emalloc_atrans();  // recycled
    a_stats();
  });
  // One fresh record of its own class and three one-word sets (class 2:
  // refills of 1 and 2 blocks).
  int rc = class_of(sizeof(ATrans));
  char row[64];
  std::snprintf(row, sizeof row, "%5d\t%6ld\t%6ld\t%6ld\n", rc, 1L, 1L, 0L);
  EXPECT_EQ(r.out, std::string(kStatsHeader) + "    2\t     3\t     3\t     0\n" + row +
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

template <typename Trans>
Ring<Trans> make_ring(Trans* (*alloc)()) {
  Trans* s = alloc();
  Trans* a = alloc();
  Trans* b = alloc();
  s->next = a;
  a->next = b;
  b->next = s;
  return {s, a, b};
}

class sets_records : public ::testing::Test {
 protected:
  void SetUp() override { node_size = sym_size = 1; }
};

TEST_F(sets_records, FreshRecordsHaveEmptySetsAndNoLinks) {
  ATrans* a = emalloc_atrans();
  GTrans* g = emalloc_gtrans();
  BTrans* b = emalloc_btrans();
  ASSERT_TRUE(a->to_set && a->true_set && a->false_set);
  ASSERT_TRUE(g->true_set && g->false_set && g->acc_set);
  ASSERT_TRUE(b->true_set && b->false_set);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(g->next, nullptr);
  EXPECT_EQ(g->target, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->target, nullptr);
  EXPECT_EQ(empty_set(a->to_set, NODE_SET) + empty_set(g->acc_set, NODE_SET) + empty_set(b->true_set, SYM_SET), 3);
  EXPECT_EQ(apool + gpool + bpool, 3);
  EXPECT_EQ(aallocs + gallocs + ballocs, 3);
}

TEST_F(sets_records, RecycledAtransKeepsItsSets) {
  ATrans* t = emalloc_atrans();
  add_set(t->to_set, 3);
  add_set(t->true_set, 1);
  add_set(t->false_set, 2);
  free_atrans(t, 0);
  EXPECT_EQ(atrans_list, t);
  ATrans* u = emalloc_atrans();
  EXPECT_EQ(u, t);
  EXPECT_EQ(u->next, nullptr);
  EXPECT_TRUE(in_set(u->to_set, 3));
  EXPECT_TRUE(in_set(u->true_set, 1));
  EXPECT_TRUE(in_set(u->false_set, 2));
  EXPECT_EQ(atrans_list, nullptr);
  EXPECT_EQ(apool, 1);
  EXPECT_EQ(aallocs, 2);
  EXPECT_EQ(afrees, 1);
}

TEST_F(sets_records, FreeAtransSingleOrWholeList) {
  ATrans* old = emalloc_atrans();
  ATrans* a = emalloc_atrans();
  ATrans* b = emalloc_atrans();
  ATrans* c = emalloc_atrans();
  a->next = b;
  b->next = c;
  free_atrans(nullptr, 1);
  EXPECT_EQ(afrees, 0);
  free_atrans(old, 0);
  free_atrans(a, 0);  // the first of a longer list: that record only
  EXPECT_EQ(afrees, 2);
  EXPECT_EQ(atrans_list, a);
  EXPECT_EQ(a->next, old);
  EXPECT_EQ(old->next, nullptr);
  EXPECT_EQ(b->next, c);

  // Take a and old back, then release a three-record list whole.
  EXPECT_EQ(emalloc_atrans(), a);
  EXPECT_EQ(emalloc_atrans(), old);
  free_atrans(old, 0);
  a->next = b;
  b->next = c;
  c->next = nullptr;
  free_atrans(a, 1);
  EXPECT_EQ(afrees, 6);
  EXPECT_EQ(atrans_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(c->next, old);
}

TEST_F(sets_records, FreeAllAtransReturnsRecordsAndSetsToThePool) {
  ATrans* a = emalloc_atrans();
  ATrans* b = emalloc_atrans();
  free_atrans(a, 0);
  free_atrans(b, 0);
  int rc = class_of(sizeof(ATrans));
  long record_frees = event[2][rc], set_frees = event[2][2];
  free_all_atrans();
  EXPECT_EQ(atrans_list, nullptr);
  EXPECT_EQ(event[2][rc], record_frees + 2);
  EXPECT_EQ(event[2][2], set_frees + 6);  // three one-word sets each
  EXPECT_EQ(afrees, 2);
  ATrans* fresh = emalloc_atrans();
  EXPECT_EQ(apool, 3);
  EXPECT_EQ(empty_set(fresh->to_set, NODE_SET) + empty_set(fresh->true_set, SYM_SET) +
                empty_set(fresh->false_set, SYM_SET),
            3);
}

TEST_F(sets_records, FreeGtransChainAdjustsTargetsButNotStop) {
  GState* g[3];
  for (int i = 0; i < 3; i++) {
    g[i] = tl_alloc<GState>();
    g[i]->in_count = 5 + i;
  }
  GTrans* head = emalloc_gtrans();  // will be on the free list already

  auto [s, a, b] = make_ring(emalloc_gtrans);
  a->target = g[0];
  b->target = g[1];
  s->target = g[2];
  free_gtrans(head, nullptr, 0);
  int frees = gfrees;
  free_gtrans(a, s, 1);
  EXPECT_EQ(gfrees, frees + 3);
  EXPECT_EQ(g[0]->in_count, 4);
  EXPECT_EQ(g[1]->in_count, 5);
  EXPECT_EQ(g[2]->in_count, 7);
  EXPECT_EQ(gtrans_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, s);
  EXPECT_EQ(s->next, head);

  // t equal to stop: t alone, no adjustment.
  GTrans* t = emalloc_gtrans();
  EXPECT_EQ(t, a);
  free_gtrans(t, t, 1);
  EXPECT_EQ(gtrans_list, t);
  EXPECT_EQ(t->next, b);
  EXPECT_EQ(g[0]->in_count, 4);
  EXPECT_EQ(gfrees, frees + 4);
}

TEST_F(sets_records, RecycledGtransKeepsEveryField) {
  GState* target = tl_alloc<GState>();
  GTrans* x = emalloc_gtrans();
  GTrans* t = emalloc_gtrans();
  t->target = target;
  add_set(t->acc_set, 3);
  add_set(t->true_set, 0);
  free_gtrans(x, nullptr, 0);
  free_gtrans(t, nullptr, 0);
  GTrans* u = emalloc_gtrans();
  EXPECT_EQ(u, t);
  EXPECT_EQ(u->next, x);  // the link it had on the free list
  EXPECT_EQ(u->target, target);
  EXPECT_TRUE(in_set(u->acc_set, 3));
  EXPECT_TRUE(in_set(u->true_set, 0));
  EXPECT_EQ(gtrans_list, x);
  EXPECT_EQ(gpool, 2);
  EXPECT_EQ(gallocs, 3);
}

TEST_F(sets_records, FreeBtransChainAndRecycling) {
  BState* st[3];
  for (int i = 0; i < 3; i++) {
    st[i] = tl_alloc<BState>();
    st[i]->in_count = 1;
  }
  auto [s, a, b] = make_ring(emalloc_btrans);
  a->target = st[0];
  b->target = st[0];
  s->target = st[1];
  free_btrans(a, s, 1);
  EXPECT_EQ(bfrees, 3);
  EXPECT_EQ(st[0]->in_count, -1);
  EXPECT_EQ(st[1]->in_count, 1);
  EXPECT_EQ(btrans_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, s);
  EXPECT_EQ(s->next, nullptr);

  BTrans* x = emalloc_btrans();
  BTrans* y = emalloc_btrans();
  EXPECT_EQ(x, a);
  EXPECT_EQ(y, b);
  free_btrans(y, y, 1);  // y alone, no adjustment
  EXPECT_EQ(st[0]->in_count, -1);
  EXPECT_EQ(btrans_list, b);
  EXPECT_EQ(b->next, s);
  BTrans* u = emalloc_btrans();
  EXPECT_EQ(u, b);
  EXPECT_EQ(u->target, st[0]);  // old fields kept
  EXPECT_EQ(bpool, 3);
  EXPECT_EQ(ballocs, 6);
  EXPECT_EQ(bfrees, 4);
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
