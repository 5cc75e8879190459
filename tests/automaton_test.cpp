// The orders that fix state numbers and transition orders, checked on the
// automata the stages leave in their globals: ids and transition lists of the
// alternating automaton, the sweep and the subsumption within a state, the
// degeneralization counter, and the generalized and Buchi states of small
// formulas.  Every test runs in a process of its own (the stages run once).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "capture.hpp"
#include "kestro.hpp"

namespace {

using namespace kestro;
using kestro_test::capture;

// ------------------------------------------------------- formula trees --

Node* pred(const char* name) {
  Node* n = tl_nn(TOK_PREDICATE, nullptr, nullptr);
  n->sym = tl_lookup(name);
  return n;
}
Node* leaf(int type) { return tl_nn(type, nullptr, nullptr); }
Node* neg(Node* a) { return tl_nn(TOK_NOT, a, nullptr); }
Node* next(Node* a) { return tl_nn(TOK_NEXT, a, nullptr); }
Node* conj(Node* a, Node* b) { return tl_nn(TOK_AND, a, b); }
Node* disj(Node* a, Node* b) { return tl_nn(TOK_OR, a, b); }
Node* until(Node* a, Node* b) { return tl_nn(TOK_UNTIL, a, b); }
Node* release(Node* a, Node* b) { return tl_nn(TOK_RELEASE, a, b); }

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
std::string condition(const std::uint32_t* pos, const std::uint32_t* negs) {
  std::string out;
  for (int i = 0; i < 32 * sym_size; i++)
    if (has(pos, i)) out += (out.empty() ? "" : "&") + std::string(sym_table[i]);
  for (int i = 0; i < 32 * sym_size; i++)
    if (has(negs, i)) out += (out.empty() ? "!" : "&!") + std::string(sym_table[i]);
  return out;
}

// An alternating list as "cond->targets | ...", in list order.
std::string render(const ATrans* t) {
  std::string out;
  for (; t; t = t->next) {
    if (!out.empty()) out += " | ";
    out += condition(t->true_set, t->false_set) + "->" + members(t->to_set, node_size);
  }
  return out;
}

// A state's circular list, after its sentinel, as "cond->where | ...", where
// `where` renders what a transition leads to.
template <typename State, typename Where>
std::string render_circular(const State* s, Where where) {
  std::string out;
  for (const auto* t = s->trans->next; t != s->trans; t = t->next) {
    if (!out.empty()) out += " | ";
    out += condition(t->true_set, t->false_set) + "->" + where(*t);
  }
  return out;
}

// A generalized list as "cond->target{acceptance} | ...".
std::string render(const GState* s) {
  return render_circular(s, [](const GTrans& t) {
    return std::to_string(t.target->id) + "{" + members(t.acc_set, node_size) + "}";
  });
}

// A Buchi list as "cond->id/level | ...".
std::string render(const BState* s) {
  return render_circular(s, [](const BTrans& t) {
    return std::to_string(t.target->id) + "/" + std::to_string(t.target->level);
  });
}

void quiet_stage_flags() {
  tl_verbose = 0;
  tl_stats = 0;
}

// ------------------------------------------------ alternating numbering --

struct AltCase {
  const char* name;
  std::function<Node*()> formula;
  std::vector<std::string> lists;  // transition[0], transition[1], ... in id order
  std::string finals;              // final_set
  std::vector<std::string> names;  // sym_table by predicate id
};

void PrintTo(const AltCase& c, std::ostream* os) { *os << c.name; }

const std::vector<AltCase>& alt_cases() {
  static const std::vector<AltCase> all = {
      {"p_until_q", [] { return until(pred("p"), pred("q")); },
       {"->3", "q->", "p->", "p->3 | q->"}, "3", {"q", "p"}},
      {"p", [] { return pred("p"); }, {"->1", "p->"}, "", {"p"}},
      {"p_and_q", [] { return conj(pred("p"), pred("q")); }, {"->1,2", "p->", "q->"}, "", {"p", "q"}},
      {"p_or_q", [] { return disj(pred("p"), pred("q")); }, {"->2 | ->1", "p->", "q->"}, "", {"p", "q"}},
      {"next_p", [] { return next(pred("p")); }, {"->2", "p->", "->1"}, "", {"p"}},
      {"or_and_r", [] { return conj(disj(pred("p"), pred("q")), pred("r")); },
       {"->1,3 | ->2,3", "p->", "q->", "r->"}, "", {"p", "q", "r"}},
      // Built by build_alternating: the contradictory product is dropped.
      {"contradiction_until_q", [] { return until(conj(pred("p"), neg(pred("p"))), pred("q")); },
       {"->5", "q->", "p->", "!p->", "", "q->"}, "5", {"q", "p"}},
      // Reached through boolean: p and !p are two states, the product leads to both.
      {"next_contradiction", [] { return next(conj(pred("p"), neg(pred("p")))); },
       {"->3", "p->", "!p->", "->1,2"}, "", {"p"}},
      {"shared_until", [] { return conj(until(pred("p"), pred("q")), next(until(pred("p"), pred("q")))); },
       {"->3,4", "q->", "p->", "p->3 | q->", "->3"}, "3", {"q", "p"}},
      {"p_release_q", [] { return release(pred("p"), pred("q")); },
       {"->3", "q->", "p->", "q->3 | q&p->"}, "", {"q", "p"}},
      {"always_eventually_p", [] { return release(leaf(TOK_FALSE), until(leaf(TOK_TRUE), pred("p"))); },
       {"->5", "p->", "->", "->3 | p->", "", "p->5 | ->3,5"}, "3", {"p"}},
      {"conjunction_until_s", [] { return until(conj(disj(pred("p"), pred("q")), pred("r")), pred("s")); },
       {"->7", "s->", "p->", "q->", "q-> | p->", "r->", "p&r-> | q&r->", "q&r->7 | p&r->7 | s->"},
       "7", {"s", "p", "q", "r"}},
      // An empty left conjunct: the right one gets no state.
      {"false_and_p_until_q", [] { return until(conj(leaf(TOK_FALSE), pred("p")), pred("q")); },
       {"->4", "q->", "", "", "q->"}, "4", {"q"}},
      // An empty right operand of a release: the left one gets no state.
      {"p_release_false", [] { return release(pred("p"), leaf(TOK_FALSE)); }, {"->2", "", ""}, "", {}},
      {"true", [] { return leaf(TOK_TRUE); }, {"->"}, "", {}},
      {"false", [] { return leaf(TOK_FALSE); }, {""}, "", {}},
  };
  return all;
}

class AlternatingNumbering : public ::testing::TestWithParam<AltCase> {};

TEST_P(AlternatingNumbering, AsBuilt) {
  const AltCase& c = GetParam();
  quiet_stage_flags();
  tl_simp_diff = 0;  // the tables as built
  mk_alternating(c.formula());
  ASSERT_EQ(node_id, static_cast<int>(c.lists.size()));
  for (int i = 0; i < node_id; i++) EXPECT_EQ(render(transition[i]), c.lists[static_cast<size_t>(i)]) << "id " << i;
  EXPECT_EQ(members(final_set, node_size), c.finals);
  ASSERT_EQ(sym_id, static_cast<int>(c.names.size()));
  for (int i = 0; i < sym_id; i++) EXPECT_STREQ(sym_table[i], c.names[static_cast<size_t>(i)].c_str());
}

INSTANTIATE_TEST_SUITE_P(automaton, AlternatingNumbering, ::testing::ValuesIn(alt_cases()),
                         [](const ::testing::TestParamInfo<AltCase>& info) { return std::string(info.param.name); });

TEST(automaton_sizes, Counts) {
  struct Row {
    Node* f;
    int nodes, syms;
  };
  const Row rows[] = {
      {until(pred("p"), pred("q")), 3, 2},
      {release(leaf(TOK_FALSE), until(leaf(TOK_TRUE), pred("p"))), 5, 1},
      {until(conj(pred("p"), neg(pred("p"))), pred("q")), 5, 3},
      {next(disj(pred("p"), leaf(TOK_TRUE))), 4, 1},
      {leaf(TOK_TRUE), 1, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(calculate_node_size(row.f), row.nodes);
    EXPECT_EQ(calculate_sym_size(row.f), row.syms);
  }
}

TEST(automaton_sizes, SetLengthsAndTables) {
  quiet_stage_flags();
  mk_alternating(until(pred("p"), pred("q")));
  EXPECT_EQ(node_size, 1);  // (3 + 1) / 32 + 1
  EXPECT_EQ(sym_size, 1);   // 2 / 32 + 1
}

TEST(automaton_sizes, TrueHasNoSymbolTable) {
  quiet_stage_flags();
  mk_alternating(leaf(TOK_TRUE));
  EXPECT_EQ(sym_table, nullptr);
  EXPECT_EQ(sym_size, 1);
  EXPECT_EQ(node_id, 1);
}

TEST(automaton_sizes, ThirtyOneNodesNeedTwoWords) {
  // Sixteen predicates joined by fifteen conjunctions: 31 counted nodes.
  Node* f = pred("a0");
  for (int i = 1; i < 16; i++) f = conj(f, pred(("a" + std::to_string(i)).c_str()));
  ASSERT_EQ(calculate_node_size(f), 31);
  quiet_stage_flags();
  mk_alternating(f);
  EXPECT_EQ(node_size, 2);
  EXPECT_EQ(sym_size, 1);
  EXPECT_EQ(members(transition[0]->to_set, node_size), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
}

// ---------------------------------------------------------- the sweep --

struct SweepCase {
  const char* name;
  std::function<Node*()> formula;
  std::vector<std::string> lists;
  int states, transitions;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class AlternatingSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AlternatingSweep, KeepsReachableStates) {
  const SweepCase& c = GetParam();
  quiet_stage_flags();
  tl_simp_diff = 1;
  mk_alternating(c.formula());
  ASSERT_EQ(node_id, static_cast<int>(c.lists.size()));
  for (int i = 0; i < node_id; i++) EXPECT_EQ(render(transition[i]), c.lists[static_cast<size_t>(i)]) << "id " << i;
  for (int i = 1; i < node_id; i++)
    if (c.lists[static_cast<size_t>(i)].empty()) {
      EXPECT_EQ(transition[i], nullptr) << "id " << i;
    }
  EXPECT_EQ(astate_count, c.states);
  EXPECT_EQ(atrans_count, c.transitions);
}

INSTANTIATE_TEST_SUITE_P(
    automaton, AlternatingSweep,
    ::testing::Values(SweepCase{"p_until_q", [] { return until(pred("p"), pred("q")); },
                                {"->3", "", "", "p->3 | q->"}, 1, 2},
                      SweepCase{"always_eventually_p",
                                [] { return release(leaf(TOK_FALSE), until(leaf(TOK_TRUE), pred("p"))); },
                                {"->5", "", "", "->3 | p->", "", "p->5 | ->3,5"}, 2, 4},
                      SweepCase{"true", [] { return leaf(TOK_TRUE); }, {"->"}, 0, 0}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// Subsumption within one state, on hand-made lists.
TEST(automaton_subsumption, SimplifyAtrans) {
  static char np[] = "p", nq[] = "q";
  static char* names[] = {np, nq};
  node_size = sym_size = 1;
  sym_table = names;
  sym_id = 2;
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
      ATrans* t = emalloc_atrans();
      clear_set(t->to_set, NODE_SET);
      clear_set(t->true_set, SYM_SET);
      clear_set(t->false_set, SYM_SET);
      for (int e : it->to) add_set(t->to_set, e);
      for (int e : it->pos) add_set(t->true_set, e);
      t->next = head;
      head = t;
      made.insert(made.begin(), t);
    }
    int before = atrans_count;
    simplify_atrans(&head);
    std::vector<ATrans*> kept, expected;
    for (ATrans* t = head; t; t = t->next) kept.push_back(t);
    for (int i : row.kept) expected.push_back(made[static_cast<size_t>(i)]);
    EXPECT_EQ(kept, expected) << "row " << r;
    EXPECT_EQ(atrans_count - before, static_cast<int>(row.kept.size())) << "row " << r;
  }
}

// ------------------------------------------------- degeneralization level --

TEST(automaton_levels, NextFinal) {
  node_size = 1;
  static int order[] = {3, 4, 7};  // two conditions: nodes 4 and 7
  final = order;
  accept = 2;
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
    Set acc = new_set(NODE_SET);
    for (int e : row.acc) add_set(acc, e);
    EXPECT_EQ(next_final(acc, row.level), row.reached) << members(acc, 1) << " from " << row.level;
  }
}

// ------------------------------------------------ generalized and Buchi --

void build_p_until_q() {
  quiet_stage_flags();
  mk_alternating(until(pred("p"), pred("q")));
  mk_generalized();
}

TEST(automaton_generalized, PUntilQAsBuilt) {
  tl_simp_diff = 0;
  build_p_until_q();
  EXPECT_EQ(std::vector<int>(final, final + final[0]), (std::vector<int>{2, 3}));
  ASSERT_EQ(init_size, 1);
  EXPECT_EQ(init[0]->id, 1);
  GState* s0 = gstates->next;
  ASSERT_NE(s0, gstates);
  GState* s1 = s0->next;
  ASSERT_NE(s1, gstates);
  EXPECT_EQ(s1->next, gstates);
  EXPECT_EQ(s0->id, 0);
  EXPECT_EQ(s1->id, 1);
  EXPECT_EQ(members(s0->node_set, node_size), "");
  EXPECT_EQ(members(s1->node_set, node_size), "3");
  EXPECT_EQ(render(s1), "q->0{3} | p->1{}");
  EXPECT_EQ(render(s0), "->0{3}");
  EXPECT_EQ(s1->in_count, 2);  // initial, and its own loop
  EXPECT_EQ(s0->in_count, 2);
  EXPECT_EQ(gstate_count, 2);
  EXPECT_EQ(gtrans_count, 3);
  EXPECT_EQ(bad_scc, nullptr);
}

TEST(automaton_generalized, PUntilQComponents) {
  build_p_until_q();
  GState* s0 = gstates->next;
  GState* s1 = s0->next;
  ASSERT_EQ(s1->next, gstates);
  ASSERT_EQ(s0->id, 0);
  EXPECT_EQ(s0->in_count, 1);  // the sink component is completed first
  EXPECT_EQ(s1->in_count, 2);
  ASSERT_NE(bad_scc, nullptr);
  EXPECT_EQ(scc_size, 1);
  EXPECT_EQ(members(bad_scc, scc_size), "0,2");
  EXPECT_EQ(render(s1), "q->0{3} | p->1{}");
  EXPECT_EQ(render(s0), "->0{3}");
}

TEST(automaton_generalized, PStatesAndComponents) {
  quiet_stage_flags();
  mk_alternating(pred("p"));
  mk_generalized();
  GState* s0 = gstates->next;
  GState* s1 = s0->next;
  ASSERT_EQ(s1->next, gstates);
  EXPECT_EQ(s0->id, 0);
  EXPECT_EQ(s1->id, 1);
  EXPECT_EQ(render(s1), "p->0{}");
  EXPECT_EQ(render(s0), "->0{}");
  EXPECT_EQ(s0->in_count, 1);
  EXPECT_EQ(s1->in_count, 2);
  EXPECT_EQ(members(bad_scc, scc_size), "");  // no until nodes, no bad component
  EXPECT_EQ(gstate_count, 2);
  EXPECT_EQ(gtrans_count, 2);
}

TEST(automaton_buchi, PUntilQStates) {
  build_p_until_q();
  capture(mk_buchi);  // what it writes to tl_out is dropped
  EXPECT_EQ(accept, 1);
  // The accepting copy of state 0 first, the initial state last.
  BState* x = bstates->next;
  ASSERT_NE(x, bstates);
  BState* i = x->next;
  ASSERT_NE(i, bstates);
  EXPECT_EQ(i->next, bstates);
  EXPECT_EQ(x->id, 0);
  EXPECT_EQ(x->level, 1);
  EXPECT_EQ(i->id, -1);
  EXPECT_EQ(i->level, 0);
  EXPECT_EQ(render(i), "p->-1/0 | q->0/1");
  EXPECT_EQ(render(x), "->0/1");
  EXPECT_EQ(bstate_count, 1);
  EXPECT_EQ(btrans_count, 1);
}

}  // namespace
