// The steps of -r on automata that have no state, no reachable state past
// the initial one, or no accepting cycle: what valid and unsatisfiable
// formulas give them, and what random formulas seldom do.  Each step must
// take such input and give the answer it stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.hpp"
#include "reduce/reduce.hpp"

namespace {

using kestro::Bdd;
using kestro::BDD_FALSE;
using kestro::BDD_TRUE;
using kestro::RAutomaton;
using kestro::Reducer;

class Degenerate : public ::testing::Test {
 protected:
  Degenerate() { r.predicates.push_back("p"); }

  kestro::Options options;
  kestro_test::TextReport report;
  Reducer r{options, report};

  Bdd p() { return r.bdd.var(Reducer::letter_level(0)); }
  Bdd not_p() { return r.bdd.nvar(Reducer::letter_level(0)); }

  // No state at all.
  RAutomaton none(bool state_based) {
    RAutomaton a;
    a.sets = 1;
    a.state_based = state_based;
    return a;
  }
  // An initial state without edges beside an accepting state that no edge
  // enters: no word has a run.
  RAutomaton unreachable(bool state_based) {
    RAutomaton a = none(state_based);
    a.out = {{}, {{1, BDD_TRUE}}};
    a.names = {"0", "1"};
    a.level = {0, 0};
    return a;
  }
  // Two states that read every word, but every edge owes the one set.
  RAutomaton no_accepting_cycle(bool state_based) {
    RAutomaton a = none(state_based);
    const Bdd owed = r.owes(0);
    a.out = {{{0, r.bdd.And(p(), owed)}, {1, r.bdd.And(not_p(), owed)}}, {{1, owed}}};
    a.names = {"0", "1"};
    a.level = {0, 0};
    return a;
  }
  // Two states that together accept every word: the automaton of a valid
  // formula before its states are merged.
  RAutomaton everything() {
    RAutomaton a = none(true);
    a.out = {{{0, p()}, {1, not_p()}}, {{0, p()}, {1, not_p()}}};
    a.names = {"", ""};
    a.level = {0, 0};
    return a;
  }
  std::vector<RAutomaton> degenerate(bool state_based) {
    return {none(state_based), unreachable(state_based), no_accepting_cycle(state_based)};
  }
};

// The reductions leave nothing of an automaton that accepts no word; without
// component simplification they still drop what is unreachable.
TEST_F(Degenerate, ReductionsEmptyWhatAcceptsNothing) {
  for (bool state_based : {false, true})
    for (RAutomaton a : degenerate(state_based)) {
      r.reduce_rounds(a);
      EXPECT_EQ(a.size(), 0) << state_based;
    }
  options.scc_simplification = false;
  RAutomaton a = unreachable(false);
  r.reduce_rounds(a);
  EXPECT_EQ(a.size(), 1);
  RAutomaton b = no_accepting_cycle(false);
  r.reduce_rounds(b);
  EXPECT_GE(b.size(), 1);
  for (int s = 0; s < b.size(); s++)
    for (const kestro::REdge& e : b.out[static_cast<std::size_t>(s)])
      EXPECT_EQ(r.bdd.cofactor(e.guard, r.set_level(0), false), BDD_FALSE) << "an edge meets the set";
}

// Degeneralization of each, with and without component simplification: a
// Buchi automaton without an accepting cycle (what the pruning then
// empties), or with no state when there was none.
TEST_F(Degenerate, DegeneralizationMakesNoAcceptingCycle) {
  for (int scc = 0; scc < 2; scc++)
    for (const RAutomaton& g : degenerate(false))
      for (auto enter : {Reducer::Entry::climbing, Reducer::Entry::at_zero, Reducer::Entry::reusing})
        for (bool start_accepting : {false, true}) {
          options.scc_simplification = scc;
          RAutomaton b = r.degeneralize(g, start_accepting, enter, {});
          EXPECT_TRUE(b.state_based);
          EXPECT_EQ(b.size() == 0, g.size() == 0);
          options.scc_simplification = true;
          r.prune_useless(b);
          EXPECT_EQ(b.size(), 0) << "with component simplification " << scc << ", from " << g.size() << " states";
        }
}

// The emptiness checks find no common word where either side has none, and
// no pair of the pair table is both reached and live.
TEST_F(Degenerate, EmptinessChecksFindNoWord) {
  const RAutomaton full = everything();
  for (const RAutomaton& t : degenerate(false)) {
    long budget = 1000000;
    EXPECT_FALSE(r.intersects(full, t, budget));
    for (const RAutomaton& b : degenerate(true)) EXPECT_FALSE(r.intersects(b, t, budget));
    EXPECT_FALSE(r.meets(full, {1, 1}, t));
    std::vector<char> live, reached;
    r.pair_table(full, t, live, reached);
    ASSERT_EQ(live.size(), static_cast<std::size_t>(full.size() * t.size()));
    ASSERT_EQ(reached.size(), live.size());
    for (std::size_t i = 0; i < live.size(); i++) EXPECT_FALSE(live[i] && reached[i]) << i;
    const RAutomaton b = r.degeneralize(t, false, Reducer::Entry::climbing, {});
    r.pair_table(b, full, live, reached);
    for (std::size_t i = 0; i < live.size(); i++) EXPECT_FALSE(live[i] && reached[i]) << i;
  }
  // A run of w that never starts: no state, or an initial state without edges.
  for (const RAutomaton& w : {none(true), unreachable(true)})
    EXPECT_FALSE(r.meets(w, std::vector<char>(static_cast<std::size_t>(w.size()), 1), full));
}

// A valid formula's negation has no state, so every merge is safe: the
// automaton becomes the one state that accepts every word.
TEST_F(Degenerate, MergesAgainstAnEmptyNegationLeaveOneState) {
  RAutomaton a = everything();
  ASSERT_TRUE(r.merge_checked(a, r.f_true()));
  ASSERT_EQ(a.size(), 1);
  EXPECT_TRUE(r.accepting(a, 0));
  ASSERT_EQ(a.out[0].size(), 1u);
  EXPECT_EQ(a.out[0][0].guard, BDD_TRUE);
  const kestro::AutomatonView v = r.view(a);
  EXPECT_EQ(v.form, kestro::AutomatonView::Form::accept_everything);
}

// The weak deterministic automaton is not tried on an automaton without a
// state, and the writers, the listing and the counts take one.
TEST_F(Degenerate, WeakAutomatonViewAndListingTakeNoState) {
  RAutomaton out;
  EXPECT_FALSE(r.weak_deterministic(none(true), r.f_false(), out));
  EXPECT_EQ(r.view(none(true)).form, kestro::AutomatonView::Form::no_state);
  EXPECT_EQ(r.transitions(none(true)), 0);
  r.list(none(false), "\ntitle\n");
  EXPECT_EQ(report.text, "\ntitle\nempty automaton, refuses all words\n");
  // A Buchi automaton without an accepting cycle is written as it is, with
  // no accepting label.
  options.scc_simplification = false;
  RAutomaton b = r.degeneralize(no_accepting_cycle(false), false, Reducer::Entry::climbing, {});
  const kestro::AutomatonView v = r.view(b);
  EXPECT_EQ(v.form, kestro::AutomatonView::Form::states);
  for (const auto& s : v.states) EXPECT_FALSE(s.accepting) << s.label;
}

}  // namespace
