// The two writers of the final automaton, fed with hand-built records: the
// never claim (the claim writer over buchi_view) and the -d listing (print_buchi).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "translation.hpp"

namespace {

using namespace kestro;

struct TransRow {
  int target;  // index into the state table
  std::vector<int> pos, neg;
};

struct StateRow {
  int id;
  int level;
  std::vector<TransRow> trans;  // in list order
};

struct PrintCase {
  const char* name;
  int accept;
  std::vector<StateRow> states;  // bstates from the front
  std::string claim;              // everything after the header line
  std::string listing;
  bool plain_header;  // the general "never { /* " header, else the four-blank one
};

// Builds the automaton with the Buchi stage's own makers, as that stage
// leaves it: the predicates named in the order p, q; the states made from
// the back and put at the front of bstates; each transition appended to its
// state's list.
void build_automaton(Internal& k, const PrintCase& c) {
  k.sym_size = 1;
  k.node_size = 1;
  k.alt.sym_table = k.tl_alloc<char*>(2);
  k.get_sym_id("p");
  k.get_sym_id("q");
  k.buchi.accept = c.accept;
  k.buchi.bstates = k.sentinel_list<BState>(true);
  std::vector<BState*> made(c.states.size());
  for (size_t i = c.states.size(); i-- > 0;) {
    made[i] = k.new_bstate(nullptr, c.states[i].id, 1, c.states[i].level);
    k.insert_front(made[i]);
  }
  for (size_t i = 0; i < c.states.size(); i++) {
    BTrans* last = made[i]->trans;
    for (const TransRow& row : c.states[i].trans) {
      BTrans* t = k.emalloc_btrans();
      t->target = made[static_cast<size_t>(row.target)];
      for (int e : row.pos) add_set(t->true_set, e);
      for (int e : row.neg) add_set(t->false_set, e);
      t->next = made[i]->trans;
      last->next = t;
      last = t;
    }
  }
}

const char* const kFormula = "[] (p -> <> q)";

enum { P = 0, Q = 1 };

const std::vector<PrintCase>& cases() {
  static const std::vector<PrintCase> all = {
      // The worked example: W, Z, Y, X, I from the front.
      {"worked_example",
       1,
       {
           {0, 1, {{0, {}, {}}}},                           // W
           {3, 0, {}},                                      // Z
           {2, 1, {{0, {Q}, {}}, {3, {}, {}}}},             // Y
           {2, 0, {{2, {}, {}}}},                           // X
           {-1, 0, {{3, {P}, {}}, {2, {Q}, {}}, {3, {}, {P}}}},  // I
       },
       "T0_init:\n"
       "\tif\n"
       "\t:: (p) || (!p) -> goto T0_S2\n"
       "\t:: (q) -> goto accept_S2\n"
       "\tfi;\n"
       "T0_S2:\n"
       "\tif\n"
       "\t:: (1) -> goto accept_S2\n"
       "\tfi;\n"
       "accept_S2:\n"
       "\tif\n"
       "\t:: (q) -> goto accept_all\n"
       "\t:: (1) -> goto T0_S2\n"
       "\tfi;\n"
       "T0_S3:\n"
       "\tfalse;\n"
       "accept_all:\n"
       "\tskip\n"
       "}\n",
       "state init\n"
       "p -> T0_2\n"
       "q -> accept_2\n"
       "p -> T0_2\n"
       "state T0_2\n"
       "1 -> accept_2\n"
       "state accept_2\n"
       "q -> accept_0\n"
       "1 -> T0_2\n"
       "state T0_3\n"
       "state accept_0\n"
       "1 -> accept_0\n",
       true},
      {"empty", 1, {}, "T0_init:\n\tfalse;\n}\n", "", false},
      // One state numbered 0: its level and its own transitions are not looked at.
      {"single_zero_state",
       1,
       {{0, 0, {{0, {P}, {}}}}},
       "accept_init:\n\tif\n\t:: (1) -> goto accept_init\n\tfi;\n}\n",
       "state T0_0\np -> T0_0\n",
       false},
      // The initial state alone without transitions (false under -p).
      {"single_initial_state",
       0,
       {{-1, 0, {}}},
       "accept_init:\n\tfalse;\n}\n",
       "state init\n",
       true},
      // With accept 0 every label is an accepting one.
      {"accept_zero",
       0,
       {
           {0, 0, {{0, {}, {}}}},                           // B
           {4, 0, {{2, {}, {}}}},                           // A
           {-1, 0, {{1, {P}, {}}, {0, {Q}, {}}, {1, {}, {}}}},  // I
       },
       "accept_init:\n"
       "\tif\n"
       "\t:: (p) || (1) -> goto accept_S4\n"
       "\t:: (q) -> goto accept_all\n"
       "\tfi;\n"
       "accept_S4:\n"
       "\tif\n"
       "\t:: (1) -> goto accept_init\n"
       "\tfi;\n"
       "accept_all:\n"
       "\tskip\n"
       "}\n",
       "state init\n"
       "p -> accept_4\n"
       "q -> accept_0\n"
       "1 -> accept_4\n"
       "state accept_4\n"
       "1 -> init\n"
       "state accept_0\n"
       "1 -> accept_0\n",
       true},
      // Two records with one label are grouped like one target; mixed
      // conditions; a negated proposition is unmarked in the listing.
      {"grouped_by_label",
       1,
       {
           {5, 0, {}},                                                // A2
           {5, 0, {}},                                                // A1
           {-1, 0, {{1, {P}, {Q}}, {0, {Q}, {}}, {2, {}, {P}}}},      // I
       },
       "T0_init:\n"
       "\tif\n"
       "\t:: (p && !q) || (q) -> goto T0_S5\n"
       "\t:: (!p) -> goto T0_init\n"
       "\tfi;\n"
       "T0_S5:\n"
       "\tfalse;\n"
       "T0_S5:\n"
       "\tfalse;\n"
       "}\n",
       "state init\n"
       "p & q -> T0_5\n"
       "q -> T0_5\n"
       "p -> init\n"
       "state T0_5\n"
       "state T0_5\n",
       true},
  };
  return all;
}

class BuchiPrint : public kestro_test::WithInternal<::testing::TestWithParam<PrintCase>> {};

TEST_P(BuchiPrint, ListingAndClaim) {
  const PrintCase& c = GetParam();
  k.uform = kFormula;
  k.hasuform = static_cast<int>(k.uform.size());
  build_automaton(k, c);
  EXPECT_EQ(capture([&] { k.print_buchi(k.buchi.bstates->next); }), c.listing);
  std::string header = std::string(c.plain_header ? "never { /* " : "never {    /* ") + kFormula + " */\n";
  EXPECT_EQ(capture([&] { k.write_automaton(k.buchi_view()); }), header + c.claim);
}

INSTANTIATE_TEST_SUITE_P(buchi_print, BuchiPrint, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

}  // namespace
