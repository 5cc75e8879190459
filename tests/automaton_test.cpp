// The orders that fix state numbers and transition orders, checked on the
// automata the stages leave in the translation object: ids and transition
// lists of the alternating automaton, the sweep and the subsumption within a
// state, the degeneralization counter, and the generalized and Buchi states
// of small formulas.  Every test has an object of its own (the stages run
// once on it); formulas are written in the prefix notation of
// tree_builder.hpp.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "translation.hpp"

namespace {

using namespace kestro;
using Fixture = kestro_test::WithInternal<>;

// ----------------------------------------------------------- rendering --
// Sets are read bit by bit (element e is bit e % 32 of word e / 32), so the
// checks do not lean on the set operations or printers under test elsewhere.

bool has(const std::uint32_t* s, int e) { return (s[e / 32] >> (e % 32)) & 1u; }

std::string members(const std::uint32_t* s, int words) {
  std::string out;
  for (int e = 0; e < 32 * words; e++)
    if (has(s, e)) out += (out.empty() ? "" : ",") + std::to_string(e);
  return out;
}

// "p&!q": the true propositions, then the false ones marked "!", by id.
std::string condition(const Internal& k, const std::uint32_t* pos, const std::uint32_t* negs) {
  std::string out;
  for (int i = 0; i < 32 * k.sym_size; i++)
    if (has(pos, i)) out += (out.empty() ? "" : "&") + std::string(k.alt.sym_table[i]);
  for (int i = 0; i < 32 * k.sym_size; i++)
    if (has(negs, i)) out += (out.empty() ? "!" : "&!") + std::string(k.alt.sym_table[i]);
  return out;
}

// An alternating list as "cond->targets | ...", in list order.
std::string render(const Internal& k, const ATrans* t) {
  std::string out;
  for (; t; t = t->next) {
    if (!out.empty()) out += " | ";
    out += condition(k, t->true_set, t->false_set) + "->" + members(t->to_set, k.node_size);
  }
  return out;
}

// A state's circular list, after its sentinel, as "cond->where | ...", where
// `where` renders what a transition leads to.
template <typename State, typename Where>
std::string render_circular(const Internal& k, const State* s, Where where) {
  std::string out;
  for (const auto* t = s->trans->next; t != s->trans; t = t->next) {
    if (!out.empty()) out += " | ";
    out += condition(k, t->true_set, t->false_set) + "->" + where(*t);
  }
  return out;
}

// A generalized list as "cond->target{acceptance} | ...".
std::string render(const Internal& k, const GState* s) {
  return render_circular(k, s, [&](const GTrans& t) {
    return std::to_string(t.target->id) + "{" + members(t.acc_set, k.node_size) + "}";
  });
}

// A Buchi list as "cond->id/level | ...".
std::string render(const Internal& k, const BState* s) {
  return render_circular(k, s, [](const BTrans& t) {
    return std::to_string(t.target->id) + "/" + std::to_string(t.target->level);
  });
}

// ------------------------------------------------ alternating numbering --

struct AltCase {
  const char* name;
  const char* formula;
  std::vector<std::string> lists;  // transition[0], transition[1], ... in id order
  std::string finals;              // final_set
  std::vector<std::string> names;  // sym_table by predicate id
};

void PrintTo(const AltCase& c, std::ostream* os) { *os << c.name; }

const std::vector<AltCase>& alt_cases() {
  static const std::vector<AltCase> all = {
      {"p_until_q", "(U p q)",
       {"->3", "q->", "p->", "p->3 | q->"}, "3", {"q", "p"}},
      {"p", "p", {"->1", "p->"}, "", {"p"}},
      {"p_and_q", "(& p q)", {"->1,2", "p->", "q->"}, "", {"p", "q"}},
      {"p_or_q", "(| p q)", {"->2 | ->1", "p->", "q->"}, "", {"p", "q"}},
      {"next_p", "(X p)", {"->2", "p->", "->1"}, "", {"p"}},
      {"or_and_r", "(& (| p q) r)",
       {"->1,3 | ->2,3", "p->", "q->", "r->"}, "", {"p", "q", "r"}},
      // Built by build_alternating: the contradictory product is dropped.
      {"contradiction_until_q", "(U (& p (! p)) q)",
       {"->5", "q->", "p->", "!p->", "", "q->"}, "5", {"q", "p"}},
      // Reached through boolean: p and !p are two states, the product leads to both.
      {"next_contradiction", "(X (& p (! p)))",
       {"->3", "p->", "!p->", "->1,2"}, "", {"p"}},
      {"shared_until", "(& (U p q) (X (U p q)))",
       {"->3,4", "q->", "p->", "p->3 | q->", "->3"}, "3", {"q", "p"}},
      {"p_release_q", "(V p q)",
       {"->3", "q->", "p->", "q->3 | q&p->"}, "", {"q", "p"}},
      {"always_eventually_p", "(V F (U T p))",
       {"->5", "p->", "->", "->3 | p->", "", "p->5 | ->3,5"}, "3", {"p"}},
      {"conjunction_until_s", "(U (& (| p q) r) s)",
       {"->7", "s->", "p->", "q->", "q-> | p->", "r->", "p&r-> | q&r->", "q&r->7 | p&r->7 | s->"},
       "7", {"s", "p", "q", "r"}},
      // An empty left conjunct: the right one gets no state.
      {"false_and_p_until_q", "(U (& F p) q)",
       {"->4", "q->", "", "", "q->"}, "4", {"q"}},
      // An empty right operand of a release: the left one gets no state.
      {"p_release_false", "(V p F)", {"->2", "", ""}, "", {}},
      {"true", "T", {"->"}, "", {}},
      {"false", "F", {""}, "", {}},
  };
  return all;
}

class AlternatingNumbering : public kestro_test::WithInternal<::testing::TestWithParam<AltCase>> {};

TEST_P(AlternatingNumbering, AsBuilt) {
  const AltCase& c = GetParam();
  k.options.automaton_simplification = false;  // the tables as built
  k.mk_alternating(build(c.formula));
  ASSERT_EQ(k.alt.node_id, static_cast<int>(c.lists.size()));
  for (int i = 0; i < k.alt.node_id; i++)
    EXPECT_EQ(render(k, k.alt.transition[i]), c.lists[static_cast<size_t>(i)]) << "id " << i;
  EXPECT_EQ(members(k.alt.final_set, k.node_size), c.finals);
  ASSERT_EQ(k.alt.sym_id, static_cast<int>(c.names.size()));
  for (int i = 0; i < k.alt.sym_id; i++) EXPECT_STREQ(k.alt.sym_table[i], c.names[static_cast<size_t>(i)].c_str());
}

INSTANTIATE_TEST_SUITE_P(automaton, AlternatingNumbering, ::testing::ValuesIn(alt_cases()),
                         [](const ::testing::TestParamInfo<AltCase>& info) { return std::string(info.param.name); });

using automaton_sizes = Fixture;

TEST_F(automaton_sizes, Counts) {
  struct Row {
    const char* f;
    int nodes, syms;
  };
  const Row rows[] = {
      {"(U p q)", 3, 2},
      {"(V F (U T p))", 5, 1},
      {"(U (& p (! p)) q)", 5, 3},
      {"(X (| p T))", 4, 1},
      {"T", 1, 0},
  };
  for (const Row& row : rows) {
    Node* f = build(row.f);
    EXPECT_EQ(k.calculate_node_size(f), row.nodes) << row.f;
    EXPECT_EQ(k.calculate_sym_size(f), row.syms) << row.f;
  }
}

TEST_F(automaton_sizes, SetLengthsAndTables) {
  k.mk_alternating(build("(U p q)"));
  EXPECT_EQ(k.node_size, 1);  // (3 + 1) / 32 + 1
  EXPECT_EQ(k.sym_size, 1);   // 2 / 32 + 1
}

TEST_F(automaton_sizes, TrueHasNoSymbolTable) {
  k.mk_alternating(build("T"));
  EXPECT_EQ(k.alt.sym_table, nullptr);
  EXPECT_EQ(k.sym_size, 1);
  EXPECT_EQ(k.alt.node_id, 1);
}

TEST_F(automaton_sizes, ThirtyOneNodesNeedTwoWords) {
  // Sixteen predicates joined by fifteen conjunctions: 31 counted nodes.
  Node* f = build("a0");
  for (int i = 1; i < 16; i++) f = k.tl_nn(TOK_AND, f, build("a" + std::to_string(i)));
  ASSERT_EQ(k.calculate_node_size(f), 31);
  k.mk_alternating(f);
  EXPECT_EQ(k.node_size, 2);
  EXPECT_EQ(k.sym_size, 1);
  EXPECT_EQ(members(k.alt.transition[0]->to_set, k.node_size), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
}

// ---------------------------------------------------------- the sweep --

struct SweepCase {
  const char* name;
  const char* formula;
  std::vector<std::string> lists;
  int states, transitions;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class AlternatingSweep : public kestro_test::WithInternal<::testing::TestWithParam<SweepCase>> {};

TEST_P(AlternatingSweep, KeepsReachableStates) {
  const SweepCase& c = GetParam();
  k.options.automaton_simplification = true;
  k.mk_alternating(build(c.formula));
  ASSERT_EQ(k.alt.node_id, static_cast<int>(c.lists.size()));
  for (int i = 0; i < k.alt.node_id; i++)
    EXPECT_EQ(render(k, k.alt.transition[i]), c.lists[static_cast<size_t>(i)]) << "id " << i;
  for (int i = 1; i < k.alt.node_id; i++)
    if (c.lists[static_cast<size_t>(i)].empty()) {
      EXPECT_EQ(k.alt.transition[i], nullptr) << "id " << i;
    }
  EXPECT_EQ(k.alt.astate_count, c.states);
  EXPECT_EQ(k.alt.atrans_count, c.transitions);
}

INSTANTIATE_TEST_SUITE_P(
    automaton, AlternatingSweep,
    ::testing::Values(SweepCase{"p_until_q", "(U p q)", {"->3", "", "", "p->3 | q->"}, 1, 2},
                      SweepCase{"always_eventually_p", "(V F (U T p))",
                                {"->5", "", "", "->3 | p->", "", "p->5 | ->3,5"}, 2, 4},
                      SweepCase{"true", "T", {"->"}, 0, 0}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

using automaton_subsumption = Fixture;

// Subsumption within one state, on hand-made lists.
TEST_F(automaton_subsumption, SimplifyAtrans) {
  static char np[] = "p", nq[] = "q";
  static char* names[] = {np, nq};
  k.node_size = k.sym_size = 1;
  k.alt.sym_table = names;
  k.alt.sym_id = 2;
  struct T {
    std::vector<int> to, pos;
  };
  struct Row {
    std::vector<T> list;
    std::vector<int> kept;  // indices into list, in list order
  };
  const int P = 0, Q = 1;
  const Row rows[] = {
      {{{{4}, {P}}, {{}, {P}}}, {1}},                   // p -> {4} gives way to p -> {}
      {{{{1}, {P}}, {{1}, {P}}}, {1}},                  // identical: the later one stays
      {{{{2}, {}}, {{2}, {P}}}, {0}},                   // 1 -> {2} covers p -> {2}
      {{{{3}, {P}}, {{}, {Q}}}, {0, 1}},                // neither covers the other
      {{{{}, {P, Q}}, {{}, {P}}, {{}, {Q}}}, {1, 2}},
      {{{{1, 2}, {P}}, {{1}, {P}}, {{1, 2}, {}}}, {1, 2}},
  };
  for (size_t r = 0; r < std::size(rows); r++) {
    const Row& row = rows[r];
    std::vector<ATrans*> made;
    ATrans* head = nullptr;
    for (auto it = row.list.rbegin(); it != row.list.rend(); ++it) {
      ATrans* t = k.emalloc_atrans();
      k.clear_set(t->to_set, NODE_SET);
      k.clear_set(t->true_set, SYM_SET);
      k.clear_set(t->false_set, SYM_SET);
      for (int e : it->to) add_set(t->to_set, e);
      for (int e : it->pos) add_set(t->true_set, e);
      t->next = head;
      head = t;
      made.insert(made.begin(), t);
    }
    int before = k.alt.atrans_count;
    k.simplify_atrans(&head);
    std::vector<ATrans*> kept, expected;
    for (ATrans* t = head; t; t = t->next) kept.push_back(t);
    for (int i : row.kept) expected.push_back(made[static_cast<size_t>(i)]);
    EXPECT_EQ(kept, expected) << "row " << r;
    EXPECT_EQ(k.alt.atrans_count - before, static_cast<int>(row.kept.size())) << "row " << r;
  }
}

// ------------------------------------------------- degeneralization level --

using automaton_levels = Fixture;

TEST_F(automaton_levels, NextFinal) {
  k.node_size = 1;
  static int order[] = {3, 4, 7};  // two conditions: nodes 4 and 7
  k.gen.final = order;
  k.buchi.accept = 2;
  struct Row {
    std::vector<int> acc;
    int level, reached;
  };
  const Row rows[] = {
      {{7}, 0, 0}, {{4}, 0, 1}, {{4, 7}, 0, 2}, {{}, 0, 0},
      {{7}, 1, 2}, {{4}, 1, 1}, {{}, 1, 1},
      {{4, 7}, 2, 2}, {{}, 2, 2},  // at accept the counter does not move
  };
  for (const Row& row : rows) {
    Set acc = k.new_set(NODE_SET);
    for (int e : row.acc) add_set(acc, e);
    EXPECT_EQ(k.next_final(acc, row.level), row.reached) << members(acc, 1) << " from " << row.level;
  }
}

// ------------------------------------------------ generalized and Buchi --

class Stages : public Fixture {
 protected:
  void build_p_until_q() {
    k.mk_alternating(build("(U p q)"));
    k.mk_generalized();
  }
};

using automaton_generalized = Stages;

TEST_F(automaton_generalized, PUntilQAsBuilt) {
  k.options.automaton_simplification = false;
  build_p_until_q();
  EXPECT_EQ(std::vector<int>(k.gen.final, k.gen.final + k.gen.final[0]), (std::vector<int>{2, 3}));
  ASSERT_EQ(k.gen.init_size, 1);
  EXPECT_EQ(k.gen.init[0]->id, 1);
  GState* s0 = k.gen.gstates->next;
  ASSERT_NE(s0, k.gen.gstates);
  GState* s1 = s0->next;
  ASSERT_NE(s1, k.gen.gstates);
  EXPECT_EQ(s1->next, k.gen.gstates);
  EXPECT_EQ(s0->id, 0);
  EXPECT_EQ(s1->id, 1);
  EXPECT_EQ(members(s0->node_set, k.node_size), "");
  EXPECT_EQ(members(s1->node_set, k.node_size), "3");
  EXPECT_EQ(render(k, s1), "q->0{3} | p->1{}");
  EXPECT_EQ(render(k, s0), "->0{3}");
  EXPECT_EQ(s1->in_count, 2);  // initial, and its own loop
  EXPECT_EQ(s0->in_count, 2);
  EXPECT_EQ(k.gen.gstate_count, 2);
  EXPECT_EQ(k.gen.gtrans_count, 3);
  EXPECT_EQ(k.gen.bad_scc, nullptr);
}

TEST_F(automaton_generalized, PUntilQComponents) {
  build_p_until_q();
  GState* s0 = k.gen.gstates->next;
  GState* s1 = s0->next;
  ASSERT_EQ(s1->next, k.gen.gstates);
  ASSERT_EQ(s0->id, 0);
  EXPECT_EQ(s0->scc, 1);  // the sink component is completed first
  EXPECT_EQ(s1->scc, 2);
  ASSERT_NE(k.gen.bad_scc, nullptr);
  EXPECT_EQ(k.scc_size, 1);
  EXPECT_EQ(members(k.gen.bad_scc, k.scc_size), "0,2");
  EXPECT_EQ(render(k, s1), "q->0{3} | p->1{}");
  EXPECT_EQ(render(k, s0), "->0{3}");
}

TEST_F(automaton_generalized, PStatesAndComponents) {
  k.mk_alternating(build("p"));
  k.mk_generalized();
  GState* s0 = k.gen.gstates->next;
  GState* s1 = s0->next;
  ASSERT_EQ(s1->next, k.gen.gstates);
  EXPECT_EQ(s0->id, 0);
  EXPECT_EQ(s1->id, 1);
  EXPECT_EQ(render(k, s1), "p->0{}");
  EXPECT_EQ(render(k, s0), "->0{}");
  EXPECT_EQ(s0->scc, 1);
  EXPECT_EQ(s1->scc, 2);
  EXPECT_EQ(members(k.gen.bad_scc, k.scc_size), "");  // no until nodes, no bad component
  EXPECT_EQ(k.gen.gstate_count, 2);
  EXPECT_EQ(k.gen.gtrans_count, 2);
}

using automaton_buchi = Stages;

TEST_F(automaton_buchi, PUntilQStates) {
  build_p_until_q();
  k.mk_buchi();  // what it prints stays in `out`
  EXPECT_EQ(k.buchi.accept, 1);
  // The accepting copy of state 0 first, the initial state last.
  BState* x = k.buchi.bstates->next;
  ASSERT_NE(x, k.buchi.bstates);
  BState* i = x->next;
  ASSERT_NE(i, k.buchi.bstates);
  EXPECT_EQ(i->next, k.buchi.bstates);
  EXPECT_EQ(x->id, 0);
  EXPECT_EQ(x->level, 1);
  EXPECT_EQ(i->id, -1);
  EXPECT_EQ(i->level, 0);
  EXPECT_EQ(render(k, i), "p->-1/0 | q->0/1");
  EXPECT_EQ(render(k, x), "->0/1");
  EXPECT_EQ(k.buchi.bstate_count, 1);
  EXPECT_EQ(k.buchi.btrans_count, 1);
}

}  // namespace
