// The shortcuts of the -r diagram package against the plain operations they
// stand for, and the operations themselves against truth tables over the
// levels of kLevels.  Diagrams are canonical, so two results are the same
// function exactly when they are the same node.
#include <gtest/gtest.h>

#include <bitset>
#include <climits>
#include <cstddef>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "reduce/reduce.hpp"  // the levels

namespace {

using kestro::Bdd;
using kestro::BDD_FALSE;
using kestro::BDD_TRUE;
using kestro::Bdds;
using kestro::Reducer;

// Obligation, set and predicate levels, as the tableau lays them out: sets
// at odd levels among the predicates' even ones.
const std::vector<int> kLevels = {0, 1, 2, Reducer::SET_BASE + 1, Reducer::letter_level(0), Reducer::letter_level(0) + 1,
                                  Reducer::letter_level(1), Reducer::letter_level(1) + 1, Reducer::letter_level(2)};

struct Diagrams {
  Bdds b;
  std::mt19937 rng{20261225};

  Bdd cube(std::size_t from = 0) {
    Bdd c = BDD_TRUE;
    for (std::size_t i = from; i < kLevels.size(); i++) {
      int pick = static_cast<int>(rng() % 3);  // absent, positive, negative
      if (pick == 1) c = b.And(c, b.var(kLevels[i]));
      if (pick == 2) c = b.And(c, b.nvar(kLevels[i]));
    }
    return c;
  }
  Bdd any() {
    Bdd f = BDD_FALSE;
    for (unsigned k = rng() % 4; k-- > 0;) f = b.Or(f, cube());
    return f;
  }
};

TEST(Bdds, AndCubeIsTheConjunction) {
  Diagrams d;
  for (int i = 0; i < 2000; i++) {
    Bdd c = i % 10 == 0 ? d.any() : d.cube(i % 4 == 0 ? 3 : 0);  // some not cubes, some without obligations
    Bdd f = i % 2 ? d.cube() : d.any();
    Bdd fast = d.b.and_cube(c, f);
    std::size_t made = d.b.node_count();
    EXPECT_EQ(fast, d.b.And(c, f)) << i;
    EXPECT_EQ(d.b.node_count(), made) << i;  // and_cube made every node And() needs
    EXPECT_EQ(d.b.and_cube(c, f), fast) << i;   // and once known, it is kept
  }
}

TEST(Bdds, DiffAllIsTheDifferenceOfTheUnion) {
  Diagrams d;
  for (int i = 0; i < 1000; i++) {
    Bdd f = d.any();
    std::vector<Bdd> minus;
    // Up to 4 subtrahends, and every third time up to 12, as on a long
    // path of the tableau's walk.
    for (unsigned k = d.rng() % (i % 3 ? 5 : 13); k-- > 0;) {
      unsigned kind = d.rng() % 8;
      minus.push_back(kind == 0 ? BDD_FALSE : kind == 1 ? f : kind == 2 && !minus.empty() ? minus.back() : d.any());
    }
    if (i % 100 == 0) minus.push_back(BDD_TRUE);
    Bdd all = BDD_FALSE;
    for (Bdd m : minus) all = d.b.Or(all, m);
    EXPECT_EQ(d.b.diff_all(f, minus.data(), minus.size()), d.b.Diff(f, all)) << i;
  }
}

// Quantifying the set levels (the odd ones among the predicates') away and
// closing them upwards, set level by set level through cofactors.
TEST(Bdds, SetRangeOperationsMatchTheirDefinition) {
  Diagrams d;
  const int first = Reducer::SET_BASE, last = INT_MAX;
  for (int i = 0; i < 1000; i++) {
    Bdd f = i % 2 ? d.cube(3) : d.any();
    Bdd exists = f, closed = f;
    for (int l : kLevels) {
      if (l < first || Reducer::is_letter(l)) continue;
      exists = d.b.Or(d.b.cofactor(exists, l, false), d.b.cofactor(exists, l, true));
      Bdd c0 = d.b.cofactor(closed, l, false), c1 = d.b.cofactor(closed, l, true);
      closed = d.b.Or(d.b.And(d.b.nvar(l), c0), d.b.And(d.b.var(l), d.b.Or(c0, c1)));
    }
    EXPECT_EQ(d.b.exists_range(f, first, last, true), exists) << i;
    EXPECT_EQ(d.b.up_close(f, first, last, true), closed) << i;
  }
}

// ------------------------------------------------------------ truth tables --
// A function over kLevels as its table: bit a is its value on the
// assignment whose bit i is the variable of kLevels[i].
constexpr std::size_t kVars = 9;
constexpr std::size_t kPoints = std::size_t{1} << kVars;
using Table = std::bitset<kPoints>;

int index_of(int level) {
  for (std::size_t i = 0; i < kLevels.size(); i++)
    if (kLevels[i] == level) return static_cast<int>(i);
  return -1;
}

// The value of f on assignment a, read off the nodes alone.
bool eval(const Bdds& b, Bdd f, std::size_t a) {
  while (f > BDD_TRUE) {
    int i = index_of(b.level(f));
    if (i < 0) {
      ADD_FAILURE() << "a node at level " << b.level(f) << ", no variable of the tables";
      return false;
    }
    f = (a >> i) & 1 ? b.hi(f) : b.lo(f);
  }
  return f == BDD_TRUE;
}

Table table_of(const Bdds& b, Bdd f) {
  Table t;
  for (std::size_t a = 0; a < kPoints; a++) t[a] = eval(b, f, a);
  return t;
}

// The diagram of a table by Shannon expansion, with make() alone: what the
// operations give must be this very node.
Bdd from_table(Bdds& b, const Table& t, std::size_t var = 0, std::size_t base = 0) {
  if (var == kVars) return t[base] ? BDD_TRUE : BDD_FALSE;
  Bdd lo = from_table(b, t, var + 1, base);
  Bdd hi = from_table(b, t, var + 1, base | std::size_t{1} << var);
  return b.make(kLevels[var], lo, hi);
}

using Cube = std::vector<std::pair<int, bool>>;

bool in_cube(const Cube& c, std::size_t a) {
  for (auto [level, positive] : c)
    if ((((a >> index_of(level)) & 1) != 0) != positive) return false;
  return true;
}

Table table_of(const Cube& c) {
  Table t;
  for (std::size_t a = 0; a < kPoints; a++) t[a] = in_cube(c, a);
  return t;
}

// The smallest cube that holds t: a literal for each variable that is the
// same on all of t's points.
Table enclosing_cube(const Table& t) {
  Cube c;
  for (std::size_t i = 0; i < kVars; i++) {
    bool some0 = false, some1 = false;
    for (std::size_t a = 0; a < kPoints; a++)
      if (t[a]) ((a >> i) & 1 ? some1 : some0) = true;
    if (some0 != some1) c.push_back({kLevels[i], some1});
  }
  return table_of(c);
}

// Tables of several shapes: the diagrams of dense random ones are large,
// those of sums and products of a few cubes are what guards look like.
struct Tables {
  std::mt19937 rng{20270101};

  Cube cube() {
    Cube c;
    for (int level : kLevels) {
      unsigned pick = rng() % 4;  // absent twice as often as either literal
      if (pick == 1) c.push_back({level, true});
      if (pick == 2) c.push_back({level, false});
    }
    return c;
  }
  Table any() {
    Table t;
    switch (rng() % 6) {
      case 0:
        for (std::size_t a = 0; a < kPoints; a++) t[a] = rng() & 1;
        break;
      case 1:
      case 2:
        for (unsigned k = 1 + rng() % 4; k-- > 0;) t |= table_of(cube());
        break;
      case 3:
        t.set();
        for (unsigned k = 1 + rng() % 3; k-- > 0;) t &= ~table_of(cube());
        break;
      case 4: {  // a function of three variables
        std::size_t v[3] = {rng() % kVars, rng() % kVars, rng() % kVars};
        unsigned f = rng() % 256;
        for (std::size_t a = 0; a < kPoints; a++)
          t[a] = (f >> (((a >> v[0]) & 1) | ((a >> v[1]) & 1) << 1 | ((a >> v[2]) & 1) << 2)) & 1;
        break;
      }
      default:
        if (rng() % 2) t.set();
        break;
    }
    return t;
  }
};

// Every node reduced and ordered, and no two alike: the uniqueness that
// makes node equality the equality of functions.
void expect_canonical(const Bdds& b) {
  std::set<std::tuple<int, Bdd, Bdd>> seen;
  for (Bdd f = 2; f < b.node_count(); f++) {
    EXPECT_NE(b.lo(f), b.hi(f)) << f;
    EXPECT_LT(b.level(f), b.level(b.lo(f))) << f;
    EXPECT_LT(b.level(f), b.level(b.hi(f))) << f;
    EXPECT_TRUE(seen.insert({b.level(f), b.lo(f), b.hi(f)}).second) << "node " << f << " made twice";
  }
}

TEST(BddTables, BooleanOperationsAndTheirTests) {
  Bdds b;
  Tables gen;
  for (int i = 0; i < 600; i++) {
    Table ta = gen.any();
    // Some pairs in either order of inclusion, so that implies() and
    // intersects() answer both ways.
    Table tb = i % 5 == 0 ? ta | gen.any() : i % 5 == 1 ? ta & gen.any() : gen.any();
    Bdd fa = from_table(b, ta), fb = from_table(b, tb);
    ASSERT_EQ(table_of(b, fa), ta) << i;
    ASSERT_EQ(from_table(b, ta), fa) << i;  // one table, one node
    EXPECT_EQ(b.And(fa, fb), from_table(b, ta & tb)) << i;
    EXPECT_EQ(b.Or(fa, fb), from_table(b, ta | tb)) << i;
    EXPECT_EQ(b.Diff(fa, fb), from_table(b, ta & ~tb)) << i;
    EXPECT_EQ(b.Diff(fb, fa), from_table(b, tb & ~ta)) << i;
    EXPECT_EQ(b.Not(fa), from_table(b, ~ta)) << i;
    EXPECT_EQ(b.implies(fa, fb), (ta & ~tb).none()) << i;
    EXPECT_EQ(b.implies(fb, fa), (tb & ~ta).none()) << i;
    EXPECT_EQ(b.intersects(fa, fb), (ta & tb).any()) << i;
    EXPECT_EQ(b.intersects(fa, b.Not(fb)), (ta & ~tb).any()) << i;
  }
  // Far past the first tables' size: growing them kept every node.
  EXPECT_GT(b.node_count(), std::size_t{1} << 13);
  expect_canonical(b);
}

// The unique table doubles in place many times over: every node made
// before is found again, none is made twice.
TEST(BddTables, UniqueTableFindsEveryNodeAfterGrowing) {
  Bdds b;
  std::vector<Bdd> made;
  // Chains of nodes over the levels, each on the one before: 2^18 nodes.
  for (int chain = 0; chain < 1 << 12; chain++) {
    Bdd f = chain & 1 ? BDD_TRUE : BDD_FALSE;
    for (int level = 64; level-- > 0;) {
      f = b.make(level, f, chain & (1 << (level % 12)) ? BDD_TRUE : BDD_FALSE);
      made.push_back(f);
    }
  }
  const std::size_t count = b.node_count();
  ASSERT_GT(count, std::size_t{1} << 17);
  for (Bdd f : made) ASSERT_EQ(b.make(b.level(f), b.lo(f), b.hi(f)), f);
  EXPECT_EQ(b.node_count(), count);
}

// The operation cache doubles in place: the slots it had keep their words,
// and the new ones read as empty.
TEST(BddTables, ZeroTableDoublesInPlace) {
  kestro::ZeroTable<std::uint64_t> t(std::size_t{1} << 15);  // past the allocator's small blocks
  for (std::size_t i = 0; i < t.size(); i++) EXPECT_EQ(t[i], 0u);
  for (std::size_t i = 0; i < t.size(); i++) t[i] = i * 3 + 1;
  t.double_size();
  ASSERT_EQ(t.size(), std::size_t{1} << 16);
  for (std::size_t i = 0; i < t.size() / 2; i++) ASSERT_EQ(t[i], i * 3 + 1) << i;
  for (std::size_t i = t.size() / 2; i < t.size(); i++) ASSERT_EQ(t[i], 0u) << i;
}

// Quantifying over a range of levels (or its odd ones), and closing a
// range upwards: the true side of each of its variables takes what the
// false side has.
bool in_range(int level, int first, int last, bool odd) {
  return level >= first && level < last && (!odd || (level & 1));
}

Table exists_in(const Table& t, int first, int last, bool odd = false) {
  Table r = t;
  for (std::size_t i = 0; i < kVars; i++)
    if (in_range(kLevels[i], first, last, odd))
      for (std::size_t a = 0; a < kPoints; a++) r[a] = r[a] || r[a ^ (std::size_t{1} << i)];
  return r;
}

Table up_closed_in(const Table& t, int first, int last, bool odd = false) {
  Table r = t;
  for (std::size_t i = 0; i < kVars; i++)
    if (in_range(kLevels[i], first, last, odd))
      for (std::size_t a = 0; a < kPoints; a++)
        if ((a >> i) & 1) r[a] = r[a] || r[a ^ (std::size_t{1} << i)];
  return r;
}

TEST(BddTables, CofactorsQuantifiersAndDependence) {
  Bdds b;
  Tables gen;
  const int S = Reducer::SET_BASE, A = Reducer::letter_level(1);
  // Ranges of each kind of level, across kinds, empty and unbounded, whole
  // or their odd levels only (the sets among the predicates).
  struct Range {
    int first, last;
    bool odd;
  };
  const std::vector<Range> ranges = {{S, INT_MAX, true}, {0, S, false},     {A, A + 2, false}, {1, A + 1, false},
                                     {0, INT_MAX, false}, {S + 1, S + 2, false}, {2, 2, false},  {3, 4, false},
                                     {0, INT_MAX, true},  {S, A, true},          {A, A + 2, true}};
  for (int i = 0; i < 300; i++) {
    Table t = gen.any();
    Bdd f = from_table(b, t);
    for (std::size_t v = 0; v < kVars; v++) {
      Table t0, t1;
      bool depends = false;
      for (std::size_t a = 0; a < kPoints; a++) {
        std::size_t a0 = a & ~(std::size_t{1} << v), a1 = a | std::size_t{1} << v;
        t0[a] = t[a0];
        t1[a] = t[a1];
        depends = depends || t[a0] != t[a1];
      }
      EXPECT_EQ(b.cofactor(f, kLevels[v], false), from_table(b, t0)) << i << " " << kLevels[v];
      EXPECT_EQ(b.cofactor(f, kLevels[v], true), from_table(b, t1)) << i << " " << kLevels[v];
      EXPECT_EQ(b.depends(f, kLevels[v]), depends) << i << " " << kLevels[v];
    }
    // Levels that no variable of f has.
    for (int level : {3, S + 3, A + 3, INT_MAX - 1}) {
      EXPECT_EQ(b.cofactor(f, level, true), f) << i << " " << level;
      EXPECT_FALSE(b.depends(f, level)) << i << " " << level;
    }
    for (auto [first, last, odd] : ranges) {
      EXPECT_EQ(b.exists_range(f, first, last, odd), from_table(b, exists_in(t, first, last, odd)))
          << i << " [" << first << ", " << last << ") " << odd;
      EXPECT_EQ(b.up_close(f, first, last, odd), from_table(b, up_closed_in(t, first, last, odd)))
          << i << " [" << first << ", " << last << ") " << odd;
    }
  }
  expect_canonical(b);
}

// Two ranges of one diagram, asked one after the other, each answered for
// itself.
// Ranges once kept their results apart only by the sum of their ends.
TEST(BddTables, RangesWithEqualEndSumsAreApart) {
  Bdds b;
  Tables gen;
  for (int i = 0; i < 50; i++) {
    Table t = gen.any();
    Bdd f = from_table(b, t);
    for (auto [first, last] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{2, 1}}) {
      EXPECT_EQ(b.exists_range(f, first, last), from_table(b, exists_in(t, first, last)))
          << i << " [" << first << ", " << last << ")";
      EXPECT_EQ(b.up_close(f, first, last), from_table(b, up_closed_in(t, first, last)))
          << i << " [" << first << ", " << last << ")";
    }
  }
}

// A cover's cubes: literals in increasing level order, their union between
// the bounds, and none of them redundant.  The diagram returned is the
// union.  Returns the union's table.
Table check_cover(const Bdds& b, const std::vector<Cube>& cubes, std::size_t from, Bdd result, const Table& lower,
                  const Table& upper, int i) {
  Table all;
  std::vector<Table> each;
  for (std::size_t c = from; c < cubes.size(); c++) {
    for (std::size_t l = 1; l < cubes[c].size(); l++)
      EXPECT_LT(cubes[c][l - 1].first, cubes[c][l].first) << i << " cube " << c;
    for (auto [level, positive] : cubes[c]) EXPECT_GE(index_of(level), 0) << i << " cube " << c;
    each.push_back(table_of(cubes[c]));
    all |= each.back();
  }
  EXPECT_EQ(table_of(b, result), all) << i;
  EXPECT_TRUE((lower & ~all).none()) << i << ": a point of the lower bound left out";
  EXPECT_TRUE((all & ~upper).none()) << i << ": a point above the upper bound";
  for (std::size_t c = 0; c < each.size(); c++) {
    Table others;
    for (std::size_t d = 0; d < each.size(); d++)
      if (d != c) others |= each[d];
    EXPECT_TRUE((lower & ~others).any()) << i << ": cube " << c << " is redundant";
  }
  return all;
}

TEST(BddTables, CoversAreIrredundantSumsOfProducts) {
  Bdds b;
  Tables gen;
  for (int i = 0; i < 400; i++) {
    Table lower = gen.any();
    Table upper = i % 4 == 0 ? lower : lower | gen.any();
    Bdd fl = from_table(b, lower), fu = from_table(b, upper);
    // isop() appends: what `out` held stays in front.
    std::vector<Cube> out{{{kLevels[0], true}}};
    Bdd r = b.isop(fl, fu, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], (Cube{{kLevels[0], true}})) << i;
    check_cover(b, out, 1, r, lower, upper, i);
    std::vector<Cube> exact = b.cubes(fl);
    EXPECT_EQ(check_cover(b, exact, 0, fl, lower, lower, i), lower) << i;
  }
  std::vector<Cube> none;
  EXPECT_EQ(b.isop(BDD_FALSE, BDD_TRUE, none), BDD_FALSE);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(b.cubes(BDD_TRUE), std::vector<Cube>{Cube{}});
}

TEST(BddTables, CubeRecognisesExactlyTheOneCubeDiagrams) {
  Bdds b;
  Tables gen;
  int cubes = 0;
  for (int i = 0; i < 2000; i++) {
    Table t = i % 2 ? table_of(gen.cube()) : gen.any();
    if (i % 7 == 0) t &= ~table_of(gen.cube());  // a cube with a hole, or nothing left
    Bdd f = from_table(b, t);
    const bool one = t.any() && enclosing_cube(t) == t;
    Cube literals{{-1, false}};
    ASSERT_EQ(b.cube(f, literals), one) << i;
    if (!one) continue;
    cubes++;
    EXPECT_EQ(table_of(literals), t) << i;
    for (std::size_t l = 1; l < literals.size(); l++) EXPECT_LT(literals[l - 1].first, literals[l].first) << i;
  }
  EXPECT_GT(cubes, 500);  // the random tables hit both answers often
  Cube literals;
  EXPECT_FALSE(b.cube(BDD_FALSE, literals));
  EXPECT_TRUE(b.cube(BDD_TRUE, literals));
  EXPECT_TRUE(literals.empty());
}

}  // namespace
