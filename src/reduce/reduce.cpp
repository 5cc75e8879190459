// The -r pipeline: rewriting and the tableau, the generalized automaton's
// reductions, degeneralization, the Buchi automaton's reductions, and the
// shared writers.
#include "reduce.hpp"

namespace kestro {

namespace {

// Simulation and pruning feed each other: a quotient can make states
// useless, and pruned edges can make states similar.  A few rounds reach
// the fixpoint on every formula seen; the bound keeps a pathological one
// from looping long.
constexpr int kRounds = 8;
constexpr int kSecondTry = 200;  // states up to which both initial levels are tried

}  // namespace

// Reductions that only ever shrink the automaton: each round is language
// preserving on its own.
void Reducer::reduce_rounds(RAutomaton& a) {
  // A Buchi automaton keeps its acceptance on all edges of a state or none.
  bool marks = k.tl_simp_scc && !a.state_based;
  if (marks) simplify_marks(a);
  prune_useless(a);
  if (!k.tl_simp_diff) return;
  for (int round = 0; round < kRounds; round++) {
    bool changed = simulate(a);
    int before = a.size();
    prune_useless(a);
    if (marks) simplify_marks(a);
    if (!changed && a.size() == before) break;
  }
}

void Reducer::run(Node* n) {
  k.start_clock();
  int f = from_tree(n, false);
  k.releasenode(1, n);
  RAutomaton g = tableau(f);
  if (k.tl_verbose) list(g, "\nGeneralized Buchi automaton\n");
  report("Building the generalized Buchi automaton :", g);

  k.start_clock();
  reduce_rounds(g);
  if (k.tl_verbose) list(g, "\nGeneralized Buchi automaton after reduction\n");
  report("Reducing the generalized Buchi automaton :", g);

  k.start_clock();
  RAutomaton b = degeneralize(g, false);
  if (k.tl_verbose) list(b, "\nBuchi automaton before reduction\n");
  report("Building the Buchi automaton :", b);

  k.start_clock();
  reduce_rounds(b);
  // The initial level is free: the other choice is tried too where it is
  // cheap, and the smaller automaton kept (fewer states, then fewer
  // transitions; the first on a tie).
  if (k.tl_simp_diff && b.size() <= kSecondTry) {
    RAutomaton other = degeneralize(g, true);
    reduce_rounds(other);
    int ours = b.size(), theirs = other.size();
    if (theirs < ours || (theirs == ours && transitions(other) < transitions(b))) b = std::move(other);
  }
  if (k.tl_verbose) {
    list(b, "\nBuchi automaton after reduction\n");
    k.put("\n");
  }
  report("Reducing the Buchi automaton :", b);
  k.write_automaton(view(b));
}

void Internal::reduce(Node* n) {
  Reducer r(*this);
  r.run(n);
}

}  // namespace kestro
