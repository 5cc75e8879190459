// The -r pipeline: rewriting and the tableau, the generalized automaton's
// reductions, degeneralization, the Buchi automaton's reductions, and the
// shared writers.
#include <algorithm>

#include "reduce.hpp"

namespace kestro {

namespace {

// Simulation and pruning feed each other: a quotient can make states
// useless, and pruned edges can make states similar.  A few rounds reach
// the fixpoint on every formula seen; the bound keeps a pathological one
// from looping long.
constexpr int kRounds = 8;
constexpr int kSecondTry = 200;
constexpr int kWeakTie = 64;  // states up to which a weak automaton with as many may win on transitions
// Each further choice costs a round of reductions: they are tried while
// states times edges stay below this.
constexpr long kTryBudget = 100000;
// Each try runs the simulation again, whose cost the size of the automaton
// does not tell (guards over many sets make each comparison dear): no
// further try starts once the simulation of the translation has compared
// this many pairs of signature entries.  ccj-alpha 9 passed 6 million, 1.5
// s, for a first automaton no try improved; the collections stay under 0.9
// million.
constexpr std::int64_t kTrySimulationWork = 1000000;

// Automata of the claim's states that the checked merges also take, of
// those the tries make.
constexpr std::size_t kTies = 4;
// States up to which they do: each costs a pair graph with the negation's
// automaton (on a random formula of the suite's generator, four automata
// of 33 to 64 states spent 400 M instructions there), and the outputs
// gained nothing from ties over 32 states.
constexpr int kTieStates = 32;
// Edges of the pair graphs that their merges may walk in all: as much as
// the merges of one automaton may (gh-r 4 spent 170 M instructions on
// four ties without it, for no smaller claim).
constexpr std::int64_t kTieWalk = 500000;

bool tries_pay(const RAutomaton& a) {
  return a.size() * a.edges() <= kTryBudget;
}  // states up to which other initial levels and orders are tried

}  // namespace

// Reductions that only ever shrink the automaton: each round is language
// preserving on its own.
void Reducer::reduce_rounds(RAutomaton& a) {
  // A Buchi automaton keeps its acceptance on all edges of a state or none.
  bool marks = options.scc_simplification && !a.state_based;
  if (marks) free_edges_between_components(a);
  prune_useless(a);
  if (!options.automaton_simplification) return;
  for (int round = 0; round < kRounds; round++) {
    bool changed = simulate(a);
    if (merge_backward(a)) changed = true;
    // A Buchi automaton's copies are merged once, after its tries (run()).
    if (!a.state_based && merge_transient(a)) changed = true;
    if (align_acceptance(a)) changed = true;
    int before = a.size();
    prune_useless(a);
    if (marks) free_edges_between_components(a);
    if (!changed && a.size() == before) break;
  }
}

// The last steps on a Buchi automaton chosen among the tries: copies of
// later states on no cycle merged once more (taken in the Buchi
// automaton's rounds, they changed which of the tries won, and the checked
// merges then found less), the merges that the negation's automaton
// proves safe, and the states that are unions of others.
void Reducer::finish(RAutomaton& b, int f, std::int64_t* shared_walk, bool sole) {
  if (merge_transient(b)) reduce_rounds(b);
  if (merge_checked(b, f, shared_walk, sole)) reduce_rounds(b);
  // Last, as it only removes states: taken in the rounds, it changed what
  // the tries and the checked merges found, at times for a larger claim.
  // (Simulating again first, for the order, cost ccj-alpha 10 5%.)
  if (bypass_unions(b)) reduce_rounds(b);
}

// The whole construction for formula f, read from the tree in the step the
// caller has timed; the view of the final automaton refers to the
// predicates' names here, so this Reducer outlives its writing.
AutomatonView Reducer::run(int f) {
  ranges = second ? Change::made : Change::noted;
  RAutomaton g = tableau(f);
  ranges = Change::off;
  if (options.describe) list(g, "\nGeneralized Buchi automaton\n");
  report_stage("Building the generalized Buchi automaton :", g);

  report.start_clock();
  reduce_rounds(g);
  if (options.describe) list(g, "\nGeneralized Buchi automaton after reduction\n");
  report_stage("Reducing the generalized Buchi automaton :", g);

  report.start_clock();
  RAutomaton b = degeneralize(g, false, Entry::climbing, {});
  if (options.describe) list(b, "\nBuchi automaton before reduction\n");
  report_stage("Building the Buchi automaton :", b);

  report.start_clock();
  reduce_rounds(b);
  // The initial level and the levels on entering a component are free: the
  // other choices are tried too where it is cheap, and the smaller
  // automaton kept (fewer states, then fewer transitions; the first on a
  // tie).
  // The claim transitions of the best automaton so far, counted once: a
  // second count makes no node and finds the same number.
  int b_transitions = -1;
  std::vector<RAutomaton> ties;  // up to kTies others of b's states, where b has at most kTieStates
  auto transitions_of_b = [&] {
    if (b_transitions < 0) b_transitions = transitions(b);
    return b_transitions;
  };
  auto keep_if_smaller = [&](RAutomaton& other) {
    int ours = b.size(), theirs = other.size();
    bool smaller = theirs < ours;
    if (!smaller && theirs == ours) {
      // Counting makes nodes: the candidate's count first, in its own
      // statement, so that node numbers do not depend on the compiler.
      int other_transitions = transitions(other);
      smaller = other_transitions < transitions_of_b();
    }
    // Automata of the same states are kept for the merges too: the first
    // few that lose, or the one this one beats on transitions.
    if (theirs < ours) ties.clear();
    else if (ours <= kTieStates && ties.size() < kTies &&
             (smaller || b.init != other.init || !same_edges(b.out, other.out)))
      ties.push_back(smaller ? b : other);
    if (smaller) {
      b = std::move(other);
      b_transitions = -1;
    }
  };
  if (options.automaton_simplification && b.size() <= kSecondTry && tries_pay(b)) {
    // So is the order in which the levels count the sets: both directions
    // are tried (every order of up to four sets gave nothing more on the
    // collections, at a quarter more time), the reverse one with climbing
    // entries only (the other entries gave nothing more once the checked
    // merges follow).
    std::vector<int> order(idx(g.sets));
    for (int i = 0; i < g.sets; i++) order[idx(i)] = g.sets - 1 - i;
    std::vector<std::vector<int>> orders{{}, order};
    for (std::size_t o = 0; o < orders.size(); o++)
      for (int choice = 0; choice < 6; choice++) {
        if (o == 0 && choice == 0) continue;  // the one built above
        if (o == 1 && choice >= 2) break;
        if (simulation_work > kTrySimulationWork) break;
        const Entry enter[] = {Entry::climbing, Entry::at_zero, Entry::reusing};
        RAutomaton other = degeneralize(g, choice & 1, enter[choice / 2], orders[o]);
        reduce_rounds(other);
        keep_if_smaller(other);
      }
  }
  // A weak deterministic automaton, where the property allows one and it
  // is smaller.  A tie in states counts the transitions of both, each
  // count a simulation: past kWeakTie states (600 M instructions on the
  // 121 of ccj-alpha 10) only fewer states take the weak automaton.
  if (options.automaton_simplification && options.scc_simplification && b.size() <= kSecondTry) {
    RAutomaton weak;
    if (weak_deterministic(b, f, weak) && (weak.size() < b.size() || b.size() <= kWeakTie)) keep_if_smaller(weak);
  }
  if (options.automaton_simplification) {
    finish(b, f, nullptr, ties.empty());
    b_transitions = -1;
    // The checked merges are greedy: of two automata of the same size, one
    // may lose far more states than the other (20 states to 9 or to 6 in
    // the collections).  Where they are small, the others are merged too
    // and the smallest result kept.
    if (!ties.empty()) {
      std::vector<RAutomaton> others = std::move(ties);
      std::int64_t walk = kTieWalk;
      for (RAutomaton& other : others) {
        finish(other, f, &walk);
        keep_if_smaller(other);
      }
    }
  }
  if (options.describe) {
    list(b, "\nBuchi automaton after reduction\n");
    report.put("\n");
  }
  report_stage("Reducing the Buchi automaton :", b);
  return view(b);
}

}  // namespace kestro
