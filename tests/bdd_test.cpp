// The shortcuts of the -r diagram package against the plain operations they
// stand for.  Diagrams are canonical, so two results are the same function
// exactly when they are the same node.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reduce/reduce.hpp"  // the levels

namespace {

using kestro::Bdd;
using kestro::BDD_FALSE;
using kestro::BDD_TRUE;
using kestro::Bdds;
using kestro::Reducer;

// Obligation, set and predicate levels, as the tableau lays them out.
const std::vector<int> kLevels = {0, 1, 2, Reducer::SET_BASE, Reducer::SET_BASE + 1, Reducer::SET_BASE + 2,
                                  Reducer::AP_BASE, Reducer::AP_BASE + 1, Reducer::AP_BASE + 2};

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
  }
}

TEST(Bdds, DiffAllIsTheDifferenceOfTheUnion) {
  Diagrams d;
  for (int i = 0; i < 1000; i++) {
    Bdd f = d.any();
    std::vector<Bdd> minus;
    for (unsigned k = d.rng() % 5; k-- > 0;) {
      unsigned kind = d.rng() % 8;
      minus.push_back(kind == 0 ? BDD_FALSE : kind == 1 ? f : kind == 2 && !minus.empty() ? minus.back() : d.any());
    }
    if (i % 100 == 0) minus.push_back(BDD_TRUE);
    Bdd all = BDD_FALSE;
    for (Bdd m : minus) all = d.b.Or(all, m);
    EXPECT_EQ(d.b.diff_all(f, minus), d.b.Diff(f, all)) << i;
  }
}

// Quantifying the set levels away and closing them upwards, set level by
// set level through cofactors.
TEST(Bdds, SetRangeOperationsMatchTheirDefinition) {
  Diagrams d;
  const int first = Reducer::SET_BASE, last = Reducer::AP_BASE;
  for (int i = 0; i < 1000; i++) {
    Bdd f = i % 2 ? d.cube(3) : d.any();
    Bdd exists = f, closed = f;
    for (int l = first; l < first + 3; l++) {
      exists = d.b.Or(d.b.cofactor(exists, l, false), d.b.cofactor(exists, l, true));
      Bdd c0 = d.b.cofactor(closed, l, false), c1 = d.b.cofactor(closed, l, true);
      closed = d.b.Or(d.b.And(d.b.nvar(l), c0), d.b.And(d.b.var(l), d.b.Or(c0, c1)));
    }
    EXPECT_EQ(d.b.exists_range(f, first, last), exists) << i;
    EXPECT_EQ(d.b.up_close(f, first, last), closed) << i;
  }
}

}  // namespace
