// The stages of -r one at a time, on small automata built by hand or by the
// tableau.  Each step must keep the language, checked on every lasso word
// up to a small length by a test-side acceptance check, and reach the size
// that a derivation by hand gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "reduce/reduce.hpp"

namespace {

using kestro::Bdd;
using kestro::BDD_FALSE;
using kestro::BDD_TRUE;
using kestro::Bdds;
using kestro::RAutomaton;
using kestro::Reducer;
using kestro::REdge;
using kestro::ROp;

constexpr int kPredicates = 2;  // p and q
constexpr unsigned kLetters = 1u << kPredicates;

// ------------------------------------------------------------ lasso words --
// prefix loop^omega; a letter has bit j set when predicate j holds.
struct Lasso {
  std::vector<unsigned> prefix, loop;
  int length() const { return static_cast<int>(prefix.size() + loop.size()); }
  unsigned at(int i) const {
    auto u = static_cast<std::size_t>(i);
    return u < prefix.size() ? prefix[u] : loop[u - prefix.size()];
  }
  int next(int i) const { return i + 1 < length() ? i + 1 : static_cast<int>(prefix.size()); }
};

std::string text(const Lasso& w) {
  auto letter = [](unsigned l) {
    std::string s = l & 1 ? "p" : "!p";
    return s + (l & 2 ? " q" : " !q");
  };
  std::string s;
  for (unsigned l : w.prefix) s += letter(l) + ", ";
  s += "(";
  for (std::size_t i = 0; i < w.loop.size(); i++) s += (i ? ", " : "") + letter(w.loop[i]);
  return s + ")^w";
}

// Every lasso with a prefix of up to 2 letters and a loop of 1 to 3.
std::vector<Lasso> all_lassos() {
  std::vector<std::vector<unsigned>> words{{}};
  for (std::size_t from = 0, length = 1; length <= 3; length++) {
    std::size_t to = words.size();
    for (std::size_t i = from; i < to; i++)
      for (unsigned l = 0; l < kLetters; l++) {
        words.push_back(words[i]);
        words.back().push_back(l);
      }
    from = to;
  }
  std::vector<Lasso> out;
  for (const auto& prefix : words)
    if (prefix.size() <= 2)
      for (const auto& loop : words)
        if (!loop.empty()) out.push_back({prefix, loop});
  return out;
}

// ------------------------------------------------------ acceptance, test-side --
// Whether guard g holds on `letter` for some values of the sets, with the
// set at level `unmet` (if any) not owed: the nodes read by their levels
// (predicates at even levels, sets at odd ones).
bool satisfiable(const Bdds& b, Bdd g, unsigned letter, int unmet = -1) {
  if (g <= BDD_TRUE) return g == BDD_TRUE;
  const int level = b.level(g);
  if (Reducer::is_letter(level)) {
    const int bit = Reducer::letter_at(level);
    return satisfiable(b, bit < 32 && ((letter >> bit) & 1) ? b.hi(g) : b.lo(g), letter, unmet);
  }
  if (level >= Reducer::SET_BASE)
    return satisfiable(b, b.lo(g), letter, unmet) || (level != unmet && satisfiable(b, b.hi(g), letter, unmet));
  ADD_FAILURE() << "a guard reads the obligation at level " << level;
  return false;
}

// The levels of the sets an automaton's guards read, in increasing order.
// A set that no guard reads is met on every edge.
std::vector<int> read_sets(const Bdds& b, const RAutomaton& a) {
  std::vector<int> sets;
  std::vector<Bdd> todo;
  for (const auto& edges : a.out)
    for (const REdge& e : edges) todo.push_back(e.guard);
  std::vector<char> seen(b.node_count(), 0);
  while (!todo.empty()) {
    Bdd g = todo.back();
    todo.pop_back();
    if (g <= BDD_TRUE || seen[g]) continue;
    seen[g] = 1;
    const int level = b.level(g);
    if (level >= Reducer::SET_BASE && !Reducer::is_letter(level)) sets.push_back(level);
    todo.push_back(b.lo(g));
    todo.push_back(b.hi(g));
  }
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  return sets;
}

// Of the sets at the levels `sets`, the ones an edge can meet on `letter`
// (bit j for sets[j]), or -1 when it cannot take the letter at all.
int meets(const Bdds& b, Bdd g, unsigned letter, const std::vector<int>& sets) {
  if (!satisfiable(b, g, letter)) return -1;
  int met = 0;
  for (std::size_t j = 0; j < sets.size(); j++)
    if (satisfiable(b, g, letter, sets[j])) met |= 1 << j;
  return met;
}

// A graph whose edges carry the sets they meet.  It accepts from a node
// when a component reachable from there has an inner edge and its inner
// edges meet every set.
struct Graph {
  std::vector<std::vector<std::pair<int, unsigned>>> out;

  explicit Graph(std::size_t n) : out(n) {}

  // Tarjan's components of what `start` reaches; -1 elsewhere.
  std::vector<int> components(int start) const {
    const std::size_t n = out.size();
    std::vector<int> index(n, -1), low(n, 0), comp(n, -1), stack;
    int counter = 0, count = 0;
    std::function<void(int)> visit = [&](int u) {
      auto uu = static_cast<std::size_t>(u);
      index[uu] = low[uu] = counter++;
      stack.push_back(u);
      for (auto [v, m] : out[uu]) {
        auto vv = static_cast<std::size_t>(v);
        if (index[vv] < 0) {
          visit(v);
          low[uu] = std::min(low[uu], low[vv]);
        } else if (comp[vv] < 0) {
          low[uu] = std::min(low[uu], index[vv]);
        }
      }
      if (low[uu] == index[uu]) {
        int v;
        do {
          v = stack.back();
          stack.pop_back();
          comp[static_cast<std::size_t>(v)] = count;
        } while (v != u);
        count++;
      }
    };
    visit(start);
    return comp;
  }

  bool accepts(int start, unsigned all) const {
    std::vector<int> comp = components(start);
    std::vector<unsigned> met(out.size(), 0);
    std::vector<char> cycle(out.size(), 0);
    for (std::size_t u = 0; u < out.size(); u++)
      for (auto [v, m] : out[u])
        if (comp[u] >= 0 && comp[u] == comp[static_cast<std::size_t>(v)]) {
          cycle[static_cast<std::size_t>(comp[u])] = 1;
          met[static_cast<std::size_t>(comp[u])] |= m;
        }
    for (std::size_t c = 0; c < out.size(); c++)
      if (cycle[c] && (met[c] & all) == all) return true;
    return false;
  }
};

unsigned all_of(std::size_t sets) {
  EXPECT_LT(sets, 31u) << "more sets read than the test's masks hold";
  return (1u << sets) - 1;
}

// Whether a accepts w: the product of a with the lasso, a node per state
// and position.
bool accepts(const Bdds& b, const RAutomaton& a, const std::vector<int>& sets, const Lasso& w) {
  if (a.size() == 0) return false;
  const int n = w.length();
  Graph g(static_cast<std::size_t>(a.size() * n));
  for (int s = 0; s < a.size(); s++)
    for (int i = 0; i < n; i++)
      for (const REdge& e : a.out[static_cast<std::size_t>(s)]) {
        int m = meets(b, e.guard, w.at(i), sets);
        if (m >= 0)
          g.out[static_cast<std::size_t>(s * n + i)].push_back({e.dst * n + w.next(i), static_cast<unsigned>(m)});
      }
  return g.accepts(a.init * n, all_of(sets.size()));
}

// The product of the Buchi automaton x and the generalized automaton t
// over every letter: the sets t reads, then x's acceptance as one more.
// Node u * t.size() + v pairs u and v.
Graph product(Reducer& r, const RAutomaton& x, const RAutomaton& t) {
  const Bdds& b = r.bdd;
  const int buchi_set = r.set_level(0);
  const int width = t.size();
  const std::vector<int> sets = read_sets(b, t);
  Graph g(static_cast<std::size_t>(x.size() * width));
  for (int u = 0; u < x.size(); u++)
    for (int v = 0; v < width; v++)
      for (const REdge& e : x.out[static_cast<std::size_t>(u)])
        for (const REdge& f : t.out[static_cast<std::size_t>(v)])
          for (unsigned l = 0; l < kLetters; l++) {
            int mx = meets(b, e.guard, l, {buchi_set}), mt = meets(b, f.guard, l, sets);
            if (mx >= 0 && mt >= 0)
              g.out[static_cast<std::size_t>(u * width + v)].push_back(
                  {e.dst * width + f.dst, static_cast<unsigned>(mt) | static_cast<unsigned>(mx) << sets.size()});
          }
  return g;
}

// ------------------------------------------------------- formulas, test-side --
// The positions of w at which a formula holds, from its parts' positions.
using Positions = std::vector<char>;

Positions until(const Lasso& w, const Positions& a, const Positions& b, bool release) {
  const int n = w.length();
  // The least fixpoint for until, the greatest for release.
  Positions r(static_cast<std::size_t>(n), release);
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = n - 1; i >= 0; i--) {
      auto at = static_cast<std::size_t>(i);
      char next = r[static_cast<std::size_t>(w.next(i))];
      char v = release ? b[at] && (a[at] || next) : b[at] || (a[at] && next);
      if (v != r[at]) r[at] = v, changed = true;
    }
  }
  return r;
}

Positions next(const Lasso& w, const Positions& a) {
  Positions r(a.size());
  for (int i = 0; i < w.length(); i++) r[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(w.next(i))];
  return r;
}

Positions holds_at(const Reducer& r, int f, const Lasso& w) {
  const kestro::RFormula& x = r.formulas[static_cast<std::size_t>(f)];
  const auto n = static_cast<std::size_t>(w.length());
  Positions out(n, 0);
  switch (x.op) {
    case ROp::True: out.assign(n, 1); break;
    case ROp::False: break;
    case ROp::Ap:
    case ROp::NotAp:
      for (std::size_t i = 0; i < n; i++)
        out[i] = (((w.at(static_cast<int>(i)) >> x.ap) & 1) != 0) == (x.op == ROp::Ap);
      break;
    case ROp::And:
    case ROp::Or:
      out.assign(n, x.op == ROp::And);
      for (int c : x.kids) {
        Positions k = holds_at(r, c, w);
        for (std::size_t i = 0; i < n; i++) out[i] = x.op == ROp::And ? out[i] && k[i] : out[i] || k[i];
      }
      break;
    case ROp::Next: out = next(w, holds_at(r, x.kids[0], w)); break;
    case ROp::Until:
    case ROp::Release:
      out = until(w, holds_at(r, x.kids[0], w), holds_at(r, x.kids[1], w), x.op == ROp::Release);
      break;
  }
  return out;
}

// The same for a tree of the front end, its predicates numbered as the
// Reducer numbered them.
Positions holds_at(const Reducer& r, const kestro::Node* t, const Lasso& w) {
  const auto n = static_cast<std::size_t>(w.length());
  Positions out(n, 0);
  switch (t->type) {
    case kestro::TOK_TRUE: out.assign(n, 1); break;
    case kestro::TOK_FALSE: break;
    case kestro::TOK_PREDICATE: {
      int ap = r.predicate_of.at(t->sym);
      for (std::size_t i = 0; i < n; i++) out[i] = (w.at(static_cast<int>(i)) >> ap) & 1;
      break;
    }
    case kestro::TOK_NOT:
      out = holds_at(r, t->lft, w);
      for (char& v : out) v = !v;
      break;
    case kestro::TOK_NEXT: out = next(w, holds_at(r, t->lft, w)); break;
    case kestro::TOK_AND:
    case kestro::TOK_OR: {
      Positions a = holds_at(r, t->lft, w), b = holds_at(r, t->rgt, w);
      for (std::size_t i = 0; i < n; i++) out[i] = t->type == kestro::TOK_AND ? a[i] && b[i] : a[i] || b[i];
      break;
    }
    case kestro::TOK_UNTIL:
    case kestro::TOK_RELEASE:
      out = until(w, holds_at(r, t->lft, w), holds_at(r, t->rgt, w), t->type == kestro::TOK_RELEASE);
      break;
    default: ADD_FAILURE() << "no meaning for node type " << t->type;
  }
  return out;
}

// ---------------------------------------------------------------- fixture --
class Stages : public kestro_test::WithInternal<> {
 protected:
  Stages() : r(k.options, report), words(all_lassos()) {
    r.predicate(k.tl_lookup("p"));
    r.predicate(k.tl_lookup("q"));
  }

  kestro_test::TextReport report;  // the stages' listings, unread
  Reducer r;
  const std::vector<Lasso> words;

  Bdd p() { return r.bdd.var(Reducer::letter_level(0)); }
  Bdd q() { return r.bdd.var(Reducer::letter_level(1)); }
  Bdd np() { return r.bdd.nvar(Reducer::letter_level(0)); }
  Bdd nq() { return r.bdd.nvar(Reducer::letter_level(1)); }
  Bdd o(int set) { return r.owes(set); }
  Bdd And(Bdd a, Bdd b) { return r.bdd.And(a, b); }
  Bdd Or(Bdd a, Bdd b) { return r.bdd.Or(a, b); }

  int ap(int i) { return r.intern(ROp::Ap, i, {}); }
  int nap(int i) { return r.intern(ROp::NotAp, i, {}); }

  // A case of a pass that merges states: whether it changes the automaton,
  // and the states left.
  struct MergeCase {
    const char* name;
    RAutomaton a;
    bool changed;
    int size;
  };
  struct Edge {
    int from, to;
    Bdd guard;
  };
  // States named s0, s1, ... in their order.
  RAutomaton automaton(int states, int sets, const std::vector<Edge>& edges, int init = 0) {
    RAutomaton a;
    a.sets = sets;
    a.init = init;
    a.out.resize(static_cast<std::size_t>(states));
    for (int s = 0; s < states; s++) a.names.push_back("s" + std::to_string(s));
    a.level.assign(static_cast<std::size_t>(states), 0);
    for (const Edge& e : edges) a.out[static_cast<std::size_t>(e.from)].push_back({e.to, e.guard});
    return a;
  }
  // A Buchi automaton: the edges of the states of `accepting` meet the
  // set, the others owe it.
  RAutomaton buchi(int states, const std::vector<int>& accepting, std::vector<Edge> edges, int init = 0) {
    for (Edge& e : edges)
      if (std::find(accepting.begin(), accepting.end(), e.from) == accepting.end()) e.guard = And(e.guard, o(0));
    RAutomaton a = automaton(states, 1, edges, init);
    a.state_based = true;
    return a;
  }

  // s0 reads p into any of the n - 1 others, each of which loops on
  // anything and accepts.
  RAutomaton fan(int n) {
    std::vector<Edge> edges;
    std::vector<int> accepting;
    for (int s = 1; s < n; s++) {
      edges.push_back({0, s, p()});
      edges.push_back({s, s, BDD_TRUE});
      accepting.push_back(s);
    }
    return buchi(n, accepting, edges);
  }

  // Per lasso of `words`, whether it is accepted or satisfied.
  using Language = std::vector<char>;
  Language language(const RAutomaton& a) {
    const std::vector<int> sets = read_sets(r.bdd, a);
    Language l;
    for (const Lasso& w : words) l.push_back(accepts(r.bdd, a, sets, w));
    return l;
  }
  Language language(int f) {
    Language l;
    for (const Lasso& w : words) l.push_back(holds_at(r, f, w)[0]);
    return l;
  }
  Language language(const kestro::Node* n) {
    Language l;
    for (const Lasso& w : words) l.push_back(holds_at(r, n, w)[0]);
    return l;
  }
  // The first lasso on which the two differ, or "".
  std::string difference(const Language& x, const Language& y) {
    for (std::size_t i = 0; i < words.size(); i++)
      if (x[i] != y[i]) return text(words[i]) + (x[i] ? " accepted by the first only" : " accepted by the second only");
    return "";
  }
  std::string difference(const RAutomaton& a, const RAutomaton& b) { return difference(language(a), language(b)); }
  std::string difference(const RAutomaton& a, int f) { return difference(language(a), language(f)); }
  std::string difference(const RAutomaton& a, const Language& l) { return difference(language(a), l); }

  // Whether a state of a Buchi automaton accepts: some edge meets the set.
  bool accepting(const RAutomaton& a, int s) {
    for (const REdge& e : a.out[static_cast<std::size_t>(s)])
      for (unsigned l = 0; l < kLetters; l++)
        if (meets(r.bdd, e.guard, l, {r.set_level(0)}) > 0) return true;
    return false;
  }
  static const char* entry_name(Reducer::Entry e) {
    return e == Reducer::Entry::climbing ? "climbing" : e == Reducer::Entry::at_zero ? "at zero" : "reusing";
  }

  // What every automaton of the stages must be: edges to states that
  // exist, guards over the predicates and its own sets only, closed
  // upwards in the sets; a Buchi automaton's states meet the set on all
  // their edges or on none.
  void expect_well_formed(const RAutomaton& a, const std::string& what) {
    if (a.size() > 0) {
      EXPECT_TRUE(a.init >= 0 && a.init < a.size()) << what;
    }
    for (int s = 0; s < a.size(); s++) {
      int accepting = -1;
      for (const REdge& e : a.out[static_cast<std::size_t>(s)]) {
        EXPECT_TRUE(e.dst >= 0 && e.dst < a.size()) << what << ": state " << s;
        std::vector<int> levels;
        r.bdd.levels_above(e.guard, INT_MAX, levels);
        for (int level : levels) {
          bool set = false;
          for (int i = 0; i < a.sets; i++) set = set || level == r.set_level(i);
          EXPECT_TRUE(set || (Reducer::is_letter(level) && Reducer::letter_at(level) < kPredicates))
              << what << ": state " << s << " reads level " << level;
          if (set) {
            EXPECT_TRUE(r.bdd.implies(r.bdd.cofactor(e.guard, level, false), r.bdd.cofactor(e.guard, level, true)))
                << what << ": state " << s << ", a guard not closed upwards";
          }
        }
        if (a.state_based) {
          int met = 0;
          for (unsigned l = 0; l < kLetters; l++) met |= std::max(0, meets(r.bdd, e.guard, l, {r.set_level(0)}));
          if (accepting < 0) accepting = met;
          EXPECT_EQ(met, accepting) << what << ": state " << s << " meets the set on some edges only";
        }
      }
    }
  }
  // Runs `pass` on the case's automaton and checks its answer, the states
  // left and a well-formed automaton of the same words; gives the result.
  template <typename Pass>
  RAutomaton expect_merge(const MergeCase& c, Pass pass) {
    RAutomaton a = c.a;
    EXPECT_EQ(pass(a), c.changed) << c.name;
    EXPECT_EQ(a.size(), c.size) << c.name;
    expect_well_formed(a, c.name);
    EXPECT_EQ(difference(a, c.a), "") << c.name;
    return a;
  }
};

// ------------------------------------------------------------- simulation --
// Direct simulation: states that simulate each other become one, an edge
// gives up the letters that an edge to a state simulating its target
// reads, and acceptance keeps states apart.
TEST_F(Stages, SimulationMergesSimilarStatesAndDropsCoveredEdges) {
  struct Case {
    const char* name;
    RAutomaton a;
    bool changed;
    int size;    // after simulate()
    int pruned;  // and then prune_useless()
  };
  const Case cases[] = {
      // Two states of G F p that hand the wait for p over to each other.
      {"mutually similar",
       automaton(2, 1, {{0, 0, p()}, {0, 1, And(np(), o(0))}, {1, 1, p()}, {1, 0, And(np(), o(0))}}), true, 1, 1},
      // s2 takes every word, s0 too; s1 only those of G p, so the edge
      // from the merged {s0, s2} to s1 is covered and s1 is left unreached.
      {"covered edge", automaton(3, 1, {{0, 1, BDD_TRUE}, {0, 2, BDD_TRUE}, {1, 1, p()}, {2, 2, BDD_TRUE}}), true,
       2, 1},
      // F G p: s1 meets the set where s0 owes it, and s0 reads what s1
      // refuses; neither simulates the other.
      {"acceptance apart", automaton(2, 1, {{0, 0, o(0)}, {0, 1, And(p(), o(0))}, {1, 1, p()}}), false, 2, 2},
  };
  for (const Case& c : cases) {
    RAutomaton a = c.a;
    EXPECT_EQ(r.simulate(a), c.changed) << c.name;
    EXPECT_EQ(a.size(), c.size) << c.name;
    expect_well_formed(a, c.name);
    EXPECT_EQ(difference(a, c.a), "") << c.name;
    r.prune_useless(a);
    EXPECT_EQ(a.size(), c.pruned) << c.name;
    EXPECT_EQ(difference(a, c.a), "") << c.name;
  }
  // What is left of the covered edge's automaton reads every word in one
  // state.
  RAutomaton a = cases[1].a;
  r.simulate(a);
  r.prune_useless(a);
  ASSERT_EQ(a.out[0].size(), 1u);
  EXPECT_EQ(a.out[0][0].dst, 0);
  EXPECT_EQ(r.no_sets(a.out[0][0].guard), BDD_TRUE);
}

// The simulation's implication test, which makes no node, against the
// difference of the two guards: on sums of cubes over the predicates and
// three sets, every pair both ways, each asked twice (the second answer
// from its table).
TEST_F(Stages, GuardImplicationAgreesWithTheDifference) {
  std::vector<Bdd> literals{p(), np(), q(), nq()};
  for (int i = 0; i < 3; i++) {
    literals.push_back(o(i));
    literals.push_back(r.bdd.nvar(r.set_level(i)));
  }
  std::mt19937 rng{20261226};
  std::vector<Bdd> guards{BDD_FALSE, BDD_TRUE};
  while (guards.size() < 120) {
    Bdd g = BDD_FALSE;
    for (unsigned k = 1 + rng() % 3; k-- > 0;) {
      Bdd cube = BDD_TRUE;
      for (unsigned m = rng() % 4; m-- > 0;) cube = And(cube, literals[rng() % literals.size()]);
      g = Or(g, cube);
    }
    guards.push_back(g);
  }
  int holds = 0, fails = 0;
  for (int round = 0; round < 2; round++)
    for (Bdd a : guards)
      for (Bdd b : guards) {
        const bool expected = r.bdd.implies(a, b);
        ASSERT_EQ(r.guard_implies(a, b), expected) << "round " << round << ", guards " << a << " and " << b;
        (expected ? holds : fails)++;
      }
  // Both answers were asked for, many times over.
  EXPECT_GT(holds, 1000);
  EXPECT_GT(fails, 1000);
}

// The claim's covers, kept per pair of diagrams and read off long cubes
// without the recursion, against the diagram package's own isop: the same
// cubes in the same order and the same function, for guards that are a
// cube above a choice (the shape read off), a choice alone, and loose
// bounds above them.
TEST_F(Stages, ClaimCoversAreThoseOfThePackage) {
  Reducer wide(k.options, report);  // six predicates, for cubes above choices
  std::vector<Bdd> literals;
  for (int i = 0; i < 6; i++) {
    literals.push_back(wide.letter(i));
    literals.push_back(wide.not_letter(i));
  }
  std::mt19937 rng{20261227};
  auto cube = [&](unsigned most) {
    Bdd c = BDD_TRUE;
    for (unsigned m = rng() % (most + 1); m-- > 0;) c = wide.bdd.And(c, literals[rng() % literals.size()]);
    return c;
  };
  auto choice = [&] {
    Bdd g = BDD_FALSE;
    for (unsigned k = 1 + rng() % 3; k-- > 0;) g = wide.bdd.Or(g, cube(3));
    return g;
  };
  for (int i = 0; i < 300; i++) {
    const Bdd lower = i % 3 == 0 ? choice() : wide.bdd.And(cube(5), choice());
    const Bdd upper = i % 2 == 0 ? lower : wide.bdd.Or(lower, choice());
    Reducer::Cubes expected;
    const Bdd function = wide.bdd.isop(lower, upper, expected);
    const Reducer::Cover& found = wide.cover(lower, upper);
    EXPECT_EQ(Reducer::cubes_of(found), expected) << "case " << i;
    EXPECT_EQ(found.result, function) << "case " << i;
  }
}

// A chain refutes one step per round: past the rounds allowed, similar()
// gives no answer, and simulate() takes the merge of equal states instead,
// which still joins two equal copies of the chain.
TEST_F(Stages, LongChainsTakeTheCheaperMerge) {
  // s0 reads p or q into one of two copies of X^(n-1) p, each ending in a
  // state that reads anything for ever.
  auto two_chains = [&](int n) {
    std::vector<Edge> edges{{0, 1, p()}, {0, n + 1, q()}, {2 * n + 1, 2 * n + 1, BDD_TRUE}};
    for (int copy = 0; copy < 2; copy++)
      for (int i = 1; i <= n; i++) {
        const int s = copy * n + i, next = i < n ? s + 1 : 2 * n + 1;
        edges.push_back({s, next, i < n ? BDD_TRUE : p()});
      }
    return automaton(2 * n + 2, 0, edges);
  };
  std::vector<int> cls;
  int classes = 0;
  Reducer::Order above;
  EXPECT_TRUE(r.similar(two_chains(4), cls, classes, above));
  const RAutomaton long_chains = two_chains(40);
  EXPECT_FALSE(r.similar(long_chains, cls, classes, above));
  RAutomaton a = long_chains;
  EXPECT_TRUE(r.simulate(a));
  EXPECT_EQ(a.size(), 42);
  expect_well_formed(a, "merged");
  EXPECT_EQ(difference(a, long_chains), "");
}

// Past the full relation's budget the simulation is tried within a budget
// of work: taken where it merges states, dropped (its work uncounted, and
// no further trial made) where it gives no answer.
TEST_F(Stages, LargeAutomataTryTheSimulationWithinABudget) {
  constexpr int n = 450;
  auto fan = [&] { return this->fan(n); };
  // A cycle that reads p once per turn: no two states alike, and more
  // rounds than the simulation takes to tell them apart.
  auto cycle = [&] {
    std::vector<Edge> edges;
    for (int s = 0; s < n; s++) edges.push_back({s, (s + 1) % n, s == 0 ? p() : np()});
    return buchi(n, {0}, edges);
  };
  RAutomaton a = fan();
  ASSERT_FALSE(r.full_relation_pays(a));
  ASSERT_TRUE(r.relation_may_pay(a));
  EXPECT_TRUE(r.simulate(a));
  EXPECT_EQ(a.size(), 2);
  expect_well_formed(a, "fan");
  EXPECT_EQ(difference(a, fan()), "");

  RAutomaton c = cycle();
  const std::int64_t work = r.simulation_work;
  r.simulate(c);
  EXPECT_EQ(c.size(), n);
  EXPECT_EQ(r.simulation_work, work);
  RAutomaton again = fan();
  EXPECT_FALSE(r.relation_may_pay(again));
  r.simulate(again);
  EXPECT_EQ(again.size(), n);
}

// A generalized automaton gets no trial: past those states the budget of
// states times edges alone bounds its relation (gh-r 9 of the families:
// 513 states, 1,025 edges).  Only the simulation merges this fan: each of
// its loops reaches a class of its own in the merge of equal states.
TEST_F(Stages, LargeGeneralizedAutomataTakeTheWholeRelationWithinItsBudget) {
  constexpr int n = 450;
  // The same edges, the set met on the loops and owed into them.
  auto fan = [&] {
    RAutomaton a = this->fan(n);
    a.state_based = false;
    return a;
  };
  RAutomaton a = fan();
  ASSERT_FALSE(a.state_based);
  ASSERT_TRUE(r.full_relation_pays(a));
  EXPECT_TRUE(r.simulate(a));
  EXPECT_EQ(a.size(), 2);
  expect_well_formed(a, "generalized fan");
  EXPECT_EQ(difference(a, fan()), "");
}

// The order simulate() leaves on the automaton it made is a lower bound of
// that automaton's relation: the next round starts from it and must find
// what a round from nothing finds.
TEST_F(Stages, SimulationRoundsStartFromTheOrderOfTheLast) {
  const char* formulas[] = {
      "(& (U T p) (U T q))",
      "(& (| (U T p) (V F q)) (| (U T q) (V F p)))",
      "(& (V F (U T p)) (V F (U T q)))",
      "(U (X p) (X (! q)))",
      "(& (U p q) (V F (| p q)))",
  };
  int rounds = 0, started = 0;  // second rounds, and pairs they started from
  for (const char* text : formulas) {
    const int f = r.from_tree(build(text), false);
    const RAutomaton g = r.tableau(f);
    for (const RAutomaton& first : {g, r.degeneralize(g, false, Reducer::Entry::climbing, {})}) {
      RAutomaton a = first;
      r.simulate(a);
      if (!r.full_relation_pays(a) || r.simulated_above.size != a.size()) continue;
      const Reducer::Order known = r.simulated_above;
      std::vector<int> cls, cls_known;
      int classes = 0, classes_known = 0;
      Reducer::Order above, above_known;
      r.known_relations.clear();  // both found, neither handed out again
      r.similar(a, cls, classes, above);
      r.known_relations.clear();
      r.similar(a, cls_known, classes_known, above_known, &known);
      EXPECT_EQ(cls_known, cls) << text;
      EXPECT_EQ(classes_known, classes) << text;
      EXPECT_EQ(above_known.bits, above.bits) << text;
      for (int q = 0; q < a.size(); q++)
        for (int p = 0; p < a.size(); p++)
          if (known(q, p)) {
            EXPECT_TRUE(above(cls[static_cast<std::size_t>(q)], cls[static_cast<std::size_t>(p)]))
                << text << ": s" << p << " no longer simulates s" << q;
            started += q != p;
          }
      rounds++;
    }
  }
  EXPECT_GT(rounds, 5);
  EXPECT_GT(started, 5);
}

// The classes and order similar() finds, against the relation its
// definition gives, state by state: the greatest one in which each edge
// of q is matched, letter for letter and owing no more, by edges of p to
// states that simulate its target.  Nested eventualities make chains and
// grids of simulating states, whose pairs the rounds partly infer.
TEST_F(Stages, SimulationFindsTheGreatestRelation) {
  const char* formulas[] = {
      "(& (U T (& p (U T (& q (U T p))))) (U T (& a (U T (& b (U T c))))))",
      "(& (| (U T p) (V F q)) (| (U T q) (V F a)))",
      "(& (V F (U T p)) (V F (U T (& q (X a)))))",
      "(U (X p) (X (! q)))",
  };
  int pairs = 0;  // pairs of distinct states in the relations
  for (const char* text : formulas) {
    const int f = r.from_tree(build(text), false);
    const RAutomaton g = r.tableau(f);
    for (const RAutomaton& a : {g, r.degeneralize(g, false, Reducer::Entry::climbing, {})}) {
      const int n = a.size();
      auto at = [n](int q, int p) { return static_cast<std::size_t>(q * n + p); };
      std::vector<char> holds(static_cast<std::size_t>(n * n), 1);
      for (bool changed = true; changed;) {
        changed = false;
        for (int q = 0; q < n; q++)
          for (int p = 0; p < n; p++) {
            if (!holds[at(q, p)]) continue;
            for (const REdge& e : a.out[static_cast<std::size_t>(q)]) {
              Bdd matched = BDD_FALSE;
              for (const REdge& m : a.out[static_cast<std::size_t>(p)])
                if (holds[at(e.dst, m.dst)]) matched = r.bdd.Or(matched, m.guard);
              if (r.bdd.Diff(e.guard, matched) != BDD_FALSE) {
                holds[at(q, p)] = 0;
                changed = true;
                break;
              }
            }
          }
      }
      std::vector<int> cls;
      int classes = 0;
      Reducer::Order above;
      r.known_relations.clear();
      ASSERT_TRUE(r.similar(a, cls, classes, above)) << text;
      for (int q = 0; q < n; q++)
        for (int p = 0; p < n; p++) {
          const bool found = above(cls[static_cast<std::size_t>(q)], cls[static_cast<std::size_t>(p)]);
          EXPECT_EQ(found, holds[at(q, p)] != 0) << text << ": s" << p << " simulating s" << q;
          pairs += q != p && found;
        }
    }
  }
  EXPECT_GT(pairs, 50);
}

// The letters an edge of a Buchi automaton may read at most are its own
// and those of every edge of its state to a class strictly above its
// target's: joined by the nearest edges above (in states of many edges),
// they must be the same as joined pair by pair.  Nested eventualities
// order the targets of a state in chains and products of chains.
TEST_F(Stages, LooseGuardsJoinEveryEdgeAbove) {
  const char* formulas[] = {
      "(U T (& p (U T (& q (U T p)))))",
      "(& (U T (& p (U T (& q (U T a))))) (U T (& b (U T (& c (U T d))))))",
      "(& (U T (& p (U T (& q (U T (& a (U T b))))))) (U T (& c (U T (& d (U T e))))))",
      "(U p (U q (V F p)))",
  };
  int chained = 0;  // edges with two or more edges above them, in states of eight edges or more
  for (const char* text : formulas) {
    const int f = r.from_tree(build(text), false);
    RAutomaton b = r.degeneralize(r.tableau(f), false, Reducer::Entry::climbing, {});
    r.reduce_rounds(b);
    ASSERT_TRUE(r.full_relation_pays(b)) << text;
    const auto upper = r.loose_guards(b);
    std::vector<int> cls;
    int classes = 0;
    Reducer::Order above;
    r.similar(b, cls, classes, above);
    for (std::size_t s = 0; s < b.out.size(); s++) {
      const auto& edges = b.out[s];
      ASSERT_EQ(upper[s].size(), edges.size()) << text;
      for (std::size_t i = 0; i < edges.size(); i++) {
        const int c = cls[static_cast<std::size_t>(edges[i].dst)];
        Bdd expected = r.no_sets(edges[i].guard);
        int count = 0;
        for (const REdge& e : edges) {
          const int d = cls[static_cast<std::size_t>(e.dst)];
          if (d == c || !above(c, d)) continue;
          expected = Or(expected, r.no_sets(e.guard));
          count++;
        }
        chained += count >= 2 && edges.size() >= 8;
        EXPECT_EQ(upper[s][i], expected) << text << ": state " << s << ", edge " << i;
      }
    }
  }
  EXPECT_GT(chained, 10);
}

// Bottom-up equality: states whose edges go to equal states on equal
// guards merge, and what they lead to merges in turn.
TEST_F(Stages, MergeEqualJoinsStatesWithEqualEdges) {
  // s1 and s2 both read p into the sink s5; then s3 and s4, which read p
  // into them: X p && X X p in four states.
  const RAutomaton chain = automaton(
      6, 1, {{0, 3, p()}, {0, 4, np()}, {1, 5, p()}, {2, 5, p()}, {3, 1, p()}, {4, 2, p()}, {5, 5, BDD_TRUE}});
  RAutomaton a = chain;
  EXPECT_TRUE(r.merge_equal(a));
  EXPECT_EQ(a.size(), 4);
  expect_well_formed(a, "chain");
  EXPECT_EQ(difference(a, chain), "");
  EXPECT_EQ(difference(a, r.mk_and({r.mk_next(ap(0)), r.mk_next(r.mk_next(ap(0)))})), "");
  // The initial state's two edges now lead to one state: one edge.
  EXPECT_EQ(a.out[static_cast<std::size_t>(a.init)].size(), 1u);
  EXPECT_FALSE(r.merge_equal(a));
  EXPECT_EQ(a.size(), 4);
  // Equal edges but for the set owed: s1 accepts, s2 does not.
  const RAutomaton apart = automaton(3, 1, {{0, 1, p()}, {0, 2, np()}, {1, 1, p()}, {2, 1, And(p(), o(0))}});
  RAutomaton b = apart;
  EXPECT_FALSE(r.merge_equal(b));
  EXPECT_EQ(b.size(), 3);
}

// States on no cycle that read, target for target, the letters of a state
// nearer the cycles join it, whatever sets their edges owe: the copies the
// tableau leaves in front of a counter's cycle.
TEST_F(Stages, TransientCopiesJoinTheStatesTheyEqual) {
  // The cycle s0 -p-> s1 -!p-> s0 meets the set on its first edge; s2
  // (initial) and s3 read !p and p into it from outside, owing nothing.
  auto in_front = [&](Bdd last) {
    return automaton(4, 1, {{0, 1, p()}, {1, 0, And(np(), o(0))}, {2, 3, np()}, {3, 1, last}}, 2);
  };
  using Case = MergeCase;
  const Case cases[] = {
      // s3 is s0 but for the set; then s2 is s1.
      {"copies", in_front(p()), true, 2},
      // s3 reads every letter, s0 only p.
      {"letters apart", in_front(BDD_TRUE), false, 4},
  };
  for (const Case& c : cases) expect_merge(c, [&](RAutomaton& a) { return r.merge_transient(a); });
}

// A state on no cycle whose edges are those of other states joined goes,
// the edges into it going to each of them: the state X (a || b) leaves
// after the tableau.  Where simulate() has just run, a target it reads
// less to may be one whose words include the part's target's.
TEST_F(Stages, UnionsGiveWayToTheirParts) {
  // s4 accepts everything; s3 is q U !p, s2 reads p into s4, and s1 reads
  // what both read.  s0 reaches all three.
  auto with_union = [&](Bdd to_s3, int init) {
    return automaton(5, 1,
                     {{0, 1, p()}, {0, 2, np()}, {0, 3, np()}, {1, 4, BDD_TRUE}, {1, 3, to_s3}, {2, 4, p()},
                      {3, 3, And(q(), o(0))}, {3, 4, np()}, {4, 4, BDD_TRUE}},
                     init);
  };
  // s5 reads p into s4; s2 reads anything into s5 and s3 reads q into s4.
  // s1 reads q into s4 and the rest into s5: s2's letter q, read into s4,
  // goes to more words.
  const RAutomaton dominated = automaton(
      6, 1, {{0, 1, p()}, {0, 2, np()}, {0, 3, np()}, {1, 4, q()}, {1, 5, nq()}, {2, 5, BDD_TRUE}, {3, 4, q()},
             {4, 4, BDD_TRUE}, {5, 4, p()}});
  struct Case {
    MergeCase c;
    bool simulated;  // simulate() runs first
  };
  const Case cases[] = {
      {{"union", with_union(q(), 0), true, 4}, false},
      // s1 reads anything into s3, which no part does.
      {{"more letters", with_union(BDD_TRUE, 0), false, 5}, false},
      // The initial state has no edges into it to move.
      {{"initial", with_union(q(), 1), false, 5}, false},
      {{"through the simulation", dominated, true, 5}, true},
  };
  for (const Case& c : cases) {
    RAutomaton a = c.c.a;
    if (c.simulated) r.simulate(a);
    EXPECT_EQ(r.bypass_unions(a), c.c.changed) << c.c.name;
    EXPECT_EQ(a.size(), c.c.size) << c.c.name;
    expect_well_formed(a, c.c.name);
    EXPECT_EQ(difference(a, c.c.a), "") << c.c.name;
  }
}

// Two states of a Buchi automaton with the same edges but for acceptance
// become equal where no cycle through the one that changes has only
// rejecting states besides it: it stops accepting, or else the other
// starts.  The simulation then merges them.
TEST_F(Stages, AcceptanceMovesWhereNoCycleNeedsIt) {
  using Case = MergeCase;  // size: after simulate()
  const Case cases[] = {
      // s1 and s2 read q into s2 and !q into s0; every cycle through s1
      // passes s0, which accepts: s1 stops accepting.
      {"stops", buchi(3, {0, 1}, {{0, 1, p()}, {0, 0, np()}, {1, 2, q()}, {1, 0, nq()}, {2, 2, q()}, {2, 0, nq()}}),
       true, 2},
      // s1 loops on its own and accepts; s2, on no cycle, starts.
      {"starts", buchi(3, {1}, {{0, 1, p()}, {0, 2, np()}, {1, 1, q()}, {2, 1, q()}}), true, 2},
      // s0 and s1 read q into s2, which reads p back into s1 and !p into
      // s0: each is on a cycle with s2 alone, so the words need both.
      {"both needed", buchi(3, {0}, {{0, 2, q()}, {1, 2, q()}, {2, 1, p()}, {2, 0, np()}}), false, 3},
  };
  for (const Case& c : cases) {
    RAutomaton a = c.a;
    EXPECT_EQ(r.align_acceptance(a), c.changed) << c.name;
    expect_well_formed(a, c.name);
    EXPECT_EQ(difference(a, c.a), "") << c.name;
    r.simulate(a);
    EXPECT_EQ(a.size(), c.size) << c.name;
    EXPECT_EQ(difference(a, c.a), "") << c.name;
  }
}

// The quotient by given classes: each class has its first member's edges
// to the classes of their targets, parallel ones joined, and that member's
// name and level; the initial state is the initial state's class.
TEST_F(Stages, QuotientTakesEachClassFromItsFirstMember) {
  // s0 and s1 both accept G p; s3 (initial) reads anything into either.
  RAutomaton a = automaton(
      4, 1, {{0, 0, p()}, {1, 1, p()}, {1, 0, p()}, {2, 2, BDD_TRUE}, {3, 0, p()}, {3, 1, np()}}, 3);
  a.level = {0, 1, 2, 3};
  RAutomaton b = r.quotient(a, {0, 0, 1, 2}, 3);
  ASSERT_EQ(b.size(), 3);
  EXPECT_EQ(b.init, 2);
  EXPECT_EQ(b.names, (std::vector<std::string>{"s0", "s2", "s3"}));
  EXPECT_EQ(b.level, (std::vector<int>{0, 2, 3}));
  ASSERT_EQ(b.out[0].size(), 1u);  // s0's one edge, not s1's two
  EXPECT_EQ(b.out[0][0].dst, 0);
  EXPECT_EQ(b.out[0][0].guard, p());
  ASSERT_EQ(b.out[2].size(), 1u);  // s3's two edges into one class, joined
  EXPECT_EQ(b.out[2][0].dst, 0);
  EXPECT_EQ(b.out[2][0].guard, BDD_TRUE);
  expect_well_formed(b, "quotient");
  EXPECT_EQ(difference(a, b), "");
}

// Backward simulation: states entered from the same states on the same
// letters, alike in acceptance, merge with the edges of both.
TEST_F(Stages, BackwardSimulationMergesStatesEnteredAlike) {
  // p into s1 or s2, then q from s1 or !q from s2 into the accepting s3:
  // the words that start with p.  No forward simulation joins s1 and s2.
  auto entered_alike = [&](const std::vector<int>& accepting) {
    return buchi(4, accepting, {{0, 1, p()}, {0, 2, p()}, {1, 3, q()}, {2, 3, nq()}, {3, 3, BDD_TRUE}});
  };
  using Case = MergeCase;
  const Case cases[] = {
      {"alike", entered_alike({3}), true, 3},
      // s2 accepting, s1 not: not alike.
      {"acceptance apart", entered_alike({2, 3}), false, 4},
  };
  for (const Case& c : cases) {
    RAutomaton a = expect_merge(c, [&](RAutomaton& b) { return r.merge_backward(b); });
    EXPECT_EQ(difference(a, ap(0)), "") << c.name;
  }
  RAutomaton a = cases[0].a;
  r.merge_backward(a);
  ASSERT_EQ(a.size(), 3);
  // The merged state reads q and !q into s3: one edge on every letter.
  const auto& middle = a.out[static_cast<std::size_t>(a.out[static_cast<std::size_t>(a.init)][0].dst)];
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(r.no_sets(middle[0].guard), BDD_TRUE);
}

// -------------------------------------------------------------- pruning --
// Unreachable states go; with component simplification so do those from
// which no cycle meets every set.  The states kept are numbered in
// breadth-first order from the initial one.
TEST_F(Stages, PruningKeepsWhatLeadsToAnAcceptingCycle) {
  // Two sets.  s1's loop meets set 0 only; s2 and s3 together meet both;
  // s4 is unreached; s5 is a dead end.
  const RAutomaton a = automaton(6, 2,
                                 {{0, 0, And(o(0), o(1))},
                                  {0, 1, p()},
                                  {0, 2, np()},
                                  {1, 1, o(1)},
                                  {2, 2, And(p(), o(1))},
                                  {2, 3, q()},
                                  {2, 5, nq()},
                                  {3, 2, o(0)},
                                  {4, 4, BDD_TRUE}});
  struct Case {
    int scc;
    std::vector<std::string> kept;
  };
  const Case cases[] = {{1, {"s0", "s2", "s3"}}, {0, {"s0", "s1", "s2", "s3", "s5"}}};
  for (const Case& c : cases) {
    k.options.scc_simplification = c.scc;
    RAutomaton b = a;
    r.prune_useless(b);
    EXPECT_EQ(b.names, c.kept) << c.scc;
    EXPECT_EQ(b.init, 0) << c.scc;
    expect_well_formed(b, "pruned");
    EXPECT_EQ(difference(a, b), "") << c.scc;
    // Each state kept keeps its edges to the states kept, renumbered.
    auto number = [](const std::string& name) { return std::stoi(name.substr(1)); };
    for (int s = 0; s < b.size(); s++) {
      std::vector<std::pair<int, Bdd>> kept, expected;
      for (const REdge& e : b.out[static_cast<std::size_t>(s)])
        kept.push_back({number(b.names[static_cast<std::size_t>(e.dst)]), e.guard});
      for (const REdge& e : a.out[static_cast<std::size_t>(number(b.names[static_cast<std::size_t>(s)]))])
        if (std::find(c.kept.begin(), c.kept.end(), "s" + std::to_string(e.dst)) != c.kept.end())
          expected.push_back({e.dst, e.guard});
      EXPECT_EQ(kept, expected) << c.scc << ": " << b.names[static_cast<std::size_t>(s)];
    }
  }
}

// ------------------------------------------------------- degeneralization --
// Each way of entering a component and both initial levels give a Buchi
// automaton of the same words, of the size that counting levels by hand
// gives.
TEST_F(Stages, DegeneralizationEntriesAndInitialLevels) {
  using Entry = Reducer::Entry;
  // A component {s1, s2}: s1 waits on !p owing the set and meets it on p
  // into s2, s2 owes it on its way back.  Inside, s1 is only ever reached
  // at level 0 and s2 at level 1 (accepting).  s0 enters it at s2 by an
  // edge that owes the set or, in `meeting`, meets it.
  auto entered = [&](Bdd entering) {
    return automaton(3, 1, {{0, 2, entering}, {1, 1, And(np(), o(0))}, {1, 2, p()}, {2, 1, o(0)}});
  };
  const RAutomaton owing = entered(o(0)), meeting = entered(BDD_TRUE);
  // The component alone, started at the state that owes the set on its
  // way back (s1 here), at level 0 or at the accepting level.
  const RAutomaton cycle = automaton(2, 1, {{0, 0, And(np(), o(0))}, {0, 1, p()}, {1, 0, o(0)}}, 1);
  // G F p && G F q in one state: levels 0, 1 and 2.
  const RAutomaton two = automaton(1, 2, {{0, 0, And(Or(p(), o(0)), Or(q(), o(1)))}});
  struct Case {
    const char* name;
    const RAutomaton& a;
    bool start_accepting;
    Entry enter;
    std::vector<int> order;
    int size;
  };
  const Case cases[] = {
      // Climbing enters s2 at the level its edge reaches: 0 when it owes
      // the set, a copy that the component's own edges never make.
      {"owing", owing, false, Entry::climbing, {}, 4},
      {"owing", owing, true, Entry::climbing, {}, 4},  // s0 accepts nothing: no accepting start
      {"owing", owing, false, Entry::at_zero, {}, 4},
      {"owing", owing, false, Entry::reusing, {}, 3},
      {"owing", owing, true, Entry::reusing, {}, 3},
      {"meeting", meeting, false, Entry::climbing, {}, 3},
      {"meeting", meeting, false, Entry::at_zero, {}, 4},
      {"meeting", meeting, false, Entry::reusing, {}, 3},
      {"cycle", cycle, false, Entry::climbing, {}, 3},
      {"cycle", cycle, true, Entry::climbing, {}, 2},
      {"cycle", cycle, false, Entry::reusing, {}, 3},
      {"cycle", cycle, true, Entry::at_zero, {}, 2},
      {"two sets", two, false, Entry::climbing, {}, 3},
      {"two sets", two, true, Entry::climbing, {}, 3},
      {"two sets", two, false, Entry::at_zero, {1, 0}, 3},
      {"two sets", two, true, Entry::reusing, {1, 0}, 3},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.name) + (c.start_accepting ? ", accepting start, " : ", start at 0, ") +
                             entry_name(c.enter) + (c.order.empty() ? "" : ", reversed");
    k.options.scc_simplification = 1;
    RAutomaton b = r.degeneralize(c.a, c.start_accepting, c.enter, c.order);
    EXPECT_TRUE(b.state_based) << what;
    EXPECT_EQ(b.sets, 1) << what;
    EXPECT_EQ(b.init, 0) << what;
    EXPECT_EQ(b.size(), c.size) << what;
    expect_well_formed(b, what);
    EXPECT_EQ(difference(b, c.a), "") << what;
    // Without component simplification every state counts every set.
    k.options.scc_simplification = 0;
    b = r.degeneralize(c.a, c.start_accepting, c.enter, c.order);
    expect_well_formed(b, what + ", every set counted");
    EXPECT_EQ(difference(b, c.a), "") << what << ", every set counted";
  }
  // The words themselves: the cycle's are those with p infinitely often
  // (as s1 reads them), G F p && G F q for the one state.
  EXPECT_EQ(difference(cycle, r.mk_always(r.mk_eventually(ap(0)))), "");
  EXPECT_EQ(difference(two, r.mk_and({r.mk_always(r.mk_eventually(ap(0))), r.mk_always(r.mk_eventually(ap(1)))})), "");
}

// ---------------------------------------------------------------- tableau --
// The tableau of formulas made by the Reducer's own functions: the
// formula's words, in the states and sets a derivation by hand gives.
TEST_F(Stages, TableauOfFormulas) {
  const int p_ = ap(0), q_ = ap(1);
  struct Case {
    const char* name;
    int f;
    int states, sets;
  };
  const Case cases[] = {
      {"[] <> p", r.mk_always(r.mk_eventually(p_)), 1, 1},  // one state that owes its set where !p
      {"<> p", r.mk_eventually(p_), 2, 1},                  // waiting, and true
      {"[] p", r.mk_always(p_), 1, 0},
      {"p U q", r.mk_until(p_, q_), 2, 1},
      {"q V p", r.mk_release(q_, p_), 2, 0},
      {"X p", r.mk_next(p_), 3, 0},
      {"<> [] p", r.mk_eventually(r.mk_always(p_)), 2, 1},
      {"[] <> p && [] <> q", r.mk_and({r.mk_always(r.mk_eventually(p_)), r.mk_always(r.mk_eventually(q_))}), 1, 2},
      {"p || [] q", r.mk_or({p_, r.mk_always(q_)}), 3, 0},  // start, true, [] q
      {"[] (p -> <> q)", r.mk_always(r.mk_or({nap(0), r.mk_eventually(q_)})), 2, 1},
      {"true", r.f_true(), 1, 0},
      {"false", r.f_false(), 0, 0},
      {"p && !p", r.mk_and({p_, nap(0)}), 0, 0},
  };
  for (const Case& c : cases) {
    RAutomaton a = r.tableau(c.f);
    EXPECT_FALSE(r.tableau_cut) << c.name;
    EXPECT_EQ(a.size(), c.states) << c.name;
    // The sets its guards read: a.sets also counts those of tableaux
    // built before in this Reducer.
    EXPECT_EQ(read_sets(r.bdd, a).size(), static_cast<std::size_t>(c.sets)) << c.name;
    expect_well_formed(a, c.name);
    EXPECT_EQ(difference(a, c.f), "") << c.name;
  }
  // The Buchi automaton of [] <> p: waiting for p, and having read it.
  RAutomaton b = r.degeneralize(r.tableau(r.mk_always(r.mk_eventually(p_))), false, Reducer::Entry::climbing, {});
  EXPECT_EQ(b.size(), 2);
  expect_well_formed(b, "[] <> p, degeneralized");
  EXPECT_EQ(difference(b, r.mk_always(r.mk_eventually(p_))), "");
  // Without the trick for [] <> p, the state {[] <> p, <> p} of the
  // waiting steps has the transitions of {[] <> p}: merged on the fly, or
  // a second state.
  k.options.acceptance_trick = 0;
  const int gf = r.mk_always(r.mk_eventually(p_));
  for (int fly : {1, 0}) {
    k.options.on_the_fly_simplification = fly;
    RAutomaton a = r.tableau(gf);
    EXPECT_EQ(a.size(), 2 - fly) << fly;
    EXPECT_EQ(difference(a, gf), "") << fly;
  }
  // A bounded tableau past its bound is cut, and empty.
  k.options.acceptance_trick = 1;
  RAutomaton cut = r.tableau(r.mk_next(r.mk_next(p_)), 2);
  EXPECT_TRUE(r.tableau_cut);
  EXPECT_EQ(cut.size(), 0);
  // Likewise past a bound on edges; at the bound, the whole automaton.
  const int xx = r.mk_next(r.mk_next(p_));
  const RAutomaton whole = r.tableau(xx);
  std::size_t edges = 0;
  for (const auto& out : whole.out) edges += out.size();
  ASSERT_GT(edges, 1u);
  EXPECT_EQ(r.tableau(xx, 64, edges - 1).size(), 0);
  EXPECT_TRUE(r.tableau_cut);
  const RAutomaton bounded = r.tableau(xx, 64, edges);
  EXPECT_FALSE(r.tableau_cut);
  EXPECT_TRUE(same_edges(bounded.out, whole.out));
}

// Implication between X chains, X^a u and X^b v, as the rules for X find
// it: G p implies itself later, F p earlier, p only at the same step, and
// G p implies F p at any two steps.
TEST_F(Stages, ImplicationsAlongNextChains) {
  const int p = ap(0);
  struct Kind {
    const char* name;
    int f;
  };
  const Kind kinds[] = {{"p", p}, {"[] p", r.mk_always(p)}, {"<> p", r.mk_eventually(p)}};
  auto chain = [&](int f, int k) {
    for (int i = 0; i < k; i++) f = r.mk_next(f);
    return f;
  };
  // Expected, by the kinds of the two sides and a <= b, a >= b.
  auto expected = [](const std::string& u, const std::string& v, int a, int b) {
    if (u == "[] p" && v == "<> p") return true;
    if (u == "<> p" && v == "[] p") return false;
    if (u == "[] p" && (v == "[] p" || v == "p")) return a <= b;
    if (v == "<> p" && (u == "<> p" || u == "p")) return a >= b;
    return u == v && a == b;
  };
  for (const Kind& u : kinds)
    for (const Kind& v : kinds)
      for (int a : {0, 1, 2, 5, 9})
        for (int b : {0, 1, 3, 5, 9}) {
          const int f = chain(u.f, a), g = chain(v.f, b);
          EXPECT_EQ(r.implies(f, g), expected(u.name, v.name, a, b))
              << "X^" << a << " " << u.name << " -> X^" << b << " " << v.name;
        }
  // A long chain against one a step shorter, both ways.
  const int gp = r.mk_always(p);
  EXPECT_FALSE(r.implies(chain(gp, 3000), chain(gp, 2999)));
  EXPECT_TRUE(r.implies(chain(gp, 2999), chain(gp, 3000)));
}

// G F and F G ignore any finite prefix: the X of their operands goes
// (of each operand of an || under G F, of an && under F G, and likewise
// under G of an || of pure eventualities, under F of an && of pure
// universalities), which can leave a valid formula.
TEST_F(Stages, RecurrenceAndPersistenceDropTheirNexts) {
  struct Case {
    const char* tree;
    const char* expected;  // the rewritten formula
  };
  const Case cases[] = {
      {"(V F (U T (| (! p) (X (X (X p))))))", "true"},
      {"(V F (U T (| p (X (X q)))))", "[] (<> (p || q))"},
      {"(V F (U T (| (X p) (X (X q)))))", "[] (<> (p || q))"},
      {"(U T (V F (& p (X (X q)))))", "<> (([] p) && ([] q))"},
      {"(U T (V F (& (X p) (X (X (X (! p)))))))", "<> (([] p) && ([] !p))"},
      {"(V F (| (U T p) (X (X (U T q)))))", "[] (<> (p || q))"},
      // An && under G F, an || under F G keep their X: p must hold with q
      // two steps later.
      {"(V F (U T (& p (X (X q)))))", "[] (<> (p && X X q))"},
      {"(U T (V F (| p (X (X q)))))", "<> ([] (p || X X q))"},
  };
  for (const Case& c : cases) {
    const kestro::Node* n = build(c.tree);
    const int f = r.from_tree(n, false);
    EXPECT_EQ(r.text(f), c.expected) << c.tree;
    EXPECT_EQ(difference(r.tableau(f), language(n)), "") << c.tree;
  }
}

// F u && F v && ... = F (u && v && ...) for pure universalities, where
// one member is an || that says F u, as [] <> p || <> [] q says F ([] <> p
// || [] q): only when the formula is read for the second construction,
// and for five members or more; the first notes that it could.
TEST_F(Stages, EventualitiesOfUniversalitiesJoin) {
  // [] <> x || <> [] y, and the same with [] y: the latter says no F u.
  auto gf_or_fg = [](const char* x, const char* y) {
    return std::string("(| (V F (U T ") + x + ")) (U T (V F " + y + ")))";
  };
  auto gf_or_g = [](const char* x, const char* y) {
    return std::string("(| (V F (U T ") + x + ")) (V F " + y + "))";
  };
  auto all = [](const std::vector<std::string>& members) {
    std::string tree = members.back();
    for (std::size_t i = members.size() - 1; i-- > 0;) tree = "(& " + members[i] + " " + tree + ")";
    return tree;
  };
  const std::vector<std::string> four = {gf_or_fg("p", "q"), gf_or_fg("q", "p"), gf_or_fg("(! p)", "q"),
                                         gf_or_fg("(! q)", "p")};
  auto with = [&](std::string fifth) {
    std::vector<std::string> members = four;
    members.push_back(std::move(fifth));
    return all(members);
  };
  const struct {
    const char* name;
    std::string tree;
    bool joined;
  } cases[] = {
      {"five", with(gf_or_fg("p", "(! q)")), true},
      // <> [] (p <-> q) implies none of the others
      {"five, one an F G", with("(U T (V F (| (& p q) (& (! p) (! q)))))"), true},
      {"four", all(four), false},
      {"five, one saying no F u", with(gf_or_g("p", "(! q)")), false},
  };
  for (const auto& c : cases) {
    const kestro::Node* n = build(c.tree.c_str());
    r.joins = Reducer::Change::noted;
    r.second_pays = false;
    const int first = r.from_tree(n, false);
    EXPECT_EQ(r.second_pays, c.joined) << c.name;
    r.joins = Reducer::Change::made;
    const int second = r.from_tree(n, false);
    r.joins = Reducer::Change::off;
    const std::string text = r.text(second);
    EXPECT_EQ(c.joined, text != r.text(first)) << c.name;
    if (c.joined) {
      EXPECT_EQ(text.rfind("<> (", 0), 0u) << c.name << ": " << text;
    }
    EXPECT_EQ(difference(r.tableau(second), language(n)), "") << c.name;
  }
}

// Where the letters G F c waits for look ahead through X, the member rests
// after meeting them instead of starting c again at each step: the
// tableau's states are a count of the steps, not the sets of obligations
// still owed.  Safe members that another member implies leave the state:
// [] (p || X^n [] !p) owes one X^k [] !p at a time.  Of the X^k <> q that
// [] (!p || X^n <> q) owes, a tableau that fills the chains owes every step
// from the least k to the greatest: the states are the 21 ranges and the
// empty set, not the 2^6 sets.
TEST_F(Stages, TableauStatesAreNotSetsOfTheNexts) {
  const int p_ = ap(0), q_ = ap(1);
  auto X = [&](int f, int n) {
    for (int i = 0; i < n; i++) f = r.mk_next(f);
    return f;
  };
  auto gf = [&](int f) { return r.mk_always(r.mk_eventually(f)); };
  struct Case {
    const char* name;
    int f;
    int states, before;  // with the rest or the merge, and without (-a, -p)
  };
  const int n = 6;
  const Case cases[] = {
      {"G F (p && X^6 q)", gf(r.mk_and({p_, X(q_, n)})), 7, 64},
      {"G F ((p && X^6 p) || (!p && X^6 !p))",
       gf(r.mk_or({r.mk_and({p_, X(p_, n)}), r.mk_and({nap(0), X(nap(0), n)})})), 13, 729},
      {"G (p || X^6 G !p)", r.mk_always(r.mk_or({p_, X(r.mk_always(nap(0)), n)})), 7, 48},
      {"G (!p || X^6 F q)", r.mk_always(r.mk_or({nap(0), X(r.mk_eventually(q_), n)})), 22, 64},
  };
  r.ranges = Reducer::Change::made;
  for (const Case& c : cases) {
    k.options.acceptance_trick = 1;
    k.options.automaton_simplification = 1;
    RAutomaton a = r.tableau(c.f);
    EXPECT_EQ(a.size(), c.states) << c.name;
    EXPECT_EQ(difference(a, c.f), "") << c.name;
    const bool recurrence = r.is_gf(c.f);
    (recurrence ? k.options.acceptance_trick : k.options.automaton_simplification) = 0;
    RAutomaton b = r.tableau(c.f);
    EXPECT_EQ(b.size(), c.before) << c.name << ", without";
    EXPECT_EQ(difference(b, c.f), "") << c.name << ", without";
  }
  // Only noting the gaps, the tableau keeps the sets as they come, and
  // notes none where no eventuality is owed along a chain.
  k.options.automaton_simplification = 1;
  r.ranges = Reducer::Change::noted;
  const struct {
    const Case& c;
    int states;
    bool missing;
  } noted[] = {{cases[2], 7, false}, {cases[3], 64, true}};
  for (const auto& [c, states, missing] : noted) {
    r.second_pays = false;
    EXPECT_EQ(r.tableau(c.f).size(), states) << c.name << ", noted";
    EXPECT_EQ(r.second_pays, missing) << c.name;
  }
}

// Edges that owe different sets and read different letters, ORed into one
// guard (the simulation's signatures, a member's alternatives): with the
// sets' variables all above the predicates', such guards had one node per
// subset of the sets, 139,000 nodes for the 14 states of the until chain.
// Their sizes stay linear in the sets with the order interleaved.
TEST_F(Stages, DiagramsStayLinearInTheSets) {
  const int n = 14;
  for (int i = 0; i <= n; i++) r.predicates.push_back("a" + std::to_string(i));
  int chain = ap(n);
  for (int i = n - 1; i >= 1; i--) chain = r.mk_until(ap(i), chain);
  std::vector<int> recurrences;
  for (int i = 1; i <= n; i++) recurrences.push_back(r.mk_always(r.mk_eventually(ap(i))));
  struct Case {
    const char* name;
    int f;
    int states;  // of the generalized automaton, reduced
  };
  const Case cases[] = {
      {"G (a0 -> (a1 U (a2 U ... U a14)))", r.mk_always(r.mk_or({nap(0), chain})), n},
      {"G F a1 && ... && G F a14", r.mk_and(recurrences), 1},
  };
  for (const Case& c : cases) {
    const std::size_t before = r.bdd.node_count();
    RAutomaton a = r.tableau(c.f);
    r.reduce_rounds(a);
    EXPECT_EQ(a.size(), c.states) << c.name;
    EXPECT_LT(r.bdd.node_count() - before, std::size_t{20000}) << c.name;
  }
}

// combine() finds a group's choices from those of its members, passing
// over the pairs of choices that smaller sets cover and looking short sets'
// guards up from their subsets: the choices must be exactly those of the
// walk of the members' conjunction, set by set and guard by guard.
TEST_F(Stages, CombinedChoicesAreThoseOfTheConjunction) {
  const int n = 7;
  for (int i = 2; i <= n; i++) r.predicates.push_back("a" + std::to_string(i));
  std::vector<int> chain(n + 1);  // chain[k]: ak U (... U an), chain[n]: an
  chain[n] = ap(n);
  for (int i = n - 1; i >= 1; i--) chain[i] = r.mk_until(ap(i), chain[i + 1]);
  const int g = r.mk_always(r.mk_or({nap(0), chain[1]}));
  const int p_ = ap(0), q_ = ap(1);
  const int fair = r.mk_always(r.mk_eventually(r.mk_and({p_, r.mk_next(q_)})));
  const int wait = r.mk_until(p_, r.mk_or({q_, r.mk_next(r.mk_until(q_, nap(0)))}));
  const int hold = r.mk_release(q_, r.mk_or({p_, r.mk_next(chain[5])}));
  struct Case {
    const char* name;
    std::vector<int> members;
  };
  const Case cases[] = {
      {"u3, G", {chain[3], g}},
      {"u1, u4, G", {chain[1], chain[4], g}},
      {"u2, u5, u6", {chain[2], chain[5], chain[6]}},
      {"wait, hold, u4", {wait, hold, chain[4]}},
      {"fair, wait, G", {fair, wait, g}},
  };
  std::vector<int> all;
  for (const Case& c : cases) all.insert(all.end(), c.members.begin(), c.members.end());
  r.tableau(r.mk_and(all));  // sizes the tableau's tables for these formulas
  auto alone = [&](int f) { return r.choices_of(r.alt_and({BDD_TRUE}, r.expand(f)), SIZE_MAX); };
  auto sorted = [](Reducer::Choices c) {
    std::sort(c.begin(), c.end());
    return c;
  };
  for (const Case& c : cases) {
    Reducer::Choices combined = alone(c.members[0]);
    Reducer::Alternatives conjunction = r.alt_and({BDD_TRUE}, r.expand(c.members[0]));
    std::vector<int> first{c.members[0]};
    for (std::size_t i = 1; i < c.members.size(); i++) {
      first.push_back(c.members[i]);
      combined = r.combine(combined, alone(c.members[i]), first, SIZE_MAX);
      conjunction = r.alt_and(conjunction, r.expand(c.members[i]));
    }
    const Reducer::Choices walked = r.choices_of(conjunction, SIZE_MAX);
    EXPECT_FALSE(walked.empty()) << c.name;
    EXPECT_EQ(sorted(combined), sorted(walked)) << c.name;
  }
}

// A conjunction with one diagram does not multiply the other side's
// alternatives, so it keeps them: joined past 64, the alternatives of
// a1 U (a2 U ... U an) with the [] member's variable made one node per
// set of them still open (over 30 s at n = 140).
TEST_F(Stages, ConjunctionWithOneDiagramKeepsTheAlternatives) {
  const int n = 400;
  Reducer::Alternatives chain;
  for (int i = 0; i < n; i++) {
    Bdd term = r.bdd.var(i);
    term = r.bdd.And(term, r.bdd.var(Reducer::SET_BASE + 2 * i + 1));
    chain.push_back(term);
  }
  r.bound(chain, SIZE_MAX);
  ASSERT_GT(chain.size(), std::size_t{64});
  const Bdd owed = r.bdd.var(n);
  // The join of them all would not end: past this many nodes it throws.
  r.bdd.node_limit = r.bdd.node_count() + 200000;
  Reducer::Alternatives kept;
  EXPECT_NO_THROW(kept = r.alt_and(chain, {owed}));
  r.bdd.node_limit = SIZE_MAX;
  EXPECT_EQ(kept.size(), chain.size());
  for (Bdd k : kept) EXPECT_TRUE(r.guard_implies(k, owed));
}

// Formulas read from the front end's trees, rewritten on the way: each
// stage in turn keeps the tree's words.
TEST_F(Stages, EveryStageKeepsTheWordsOfFormulasFromText) {
  using Entry = Reducer::Entry;
  const char* formulas[] = {
      "(U p (X q))",
      "(V (! p) (| q (X p)))",
      "(& (U T p) (V F (U T (! p))))",
      "(! (U p q))",
      "(| (V F p) (U T (V F q)))",
      "(U (X p) (X (! q)))",
      "(& (V F (U T p)) (V F (U T q)))",
      "(V F (| (! p) (U T q)))",
      "(U T (& p (X (V F (! q)))))",
      "(& (U p q) (V F (| p q)))",
  };
  int weak_kept = 0, merges = 0;  // how often those steps had something to do
  for (const char* text : formulas) {
    const kestro::Node* n = build(text);
    const int f = r.from_tree(n, false);
    const Language words_of = language(n);
    RAutomaton g = r.tableau(f);
    expect_well_formed(g, text);
    EXPECT_EQ(difference(g, words_of), "") << text << ": tableau";
    r.reduce_rounds(g);
    expect_well_formed(g, text);
    EXPECT_EQ(difference(g, words_of), "") << text << ": reduced";
    for (auto enter : {Entry::climbing, Entry::at_zero, Entry::reusing})
      for (bool start_accepting : {false, true}) {
        RAutomaton b = r.degeneralize(g, start_accepting, enter, {});
        expect_well_formed(b, text);
        const std::string how = std::string(entry_name(enter)) + (start_accepting ? ", accepting start" : "");
        EXPECT_EQ(difference(b, words_of), "") << text << ": degeneralized, " << how;
        r.reduce_rounds(b);
        EXPECT_EQ(difference(b, words_of), "") << text << ": Buchi automaton reduced, " << how;
        RAutomaton weak;
        if (r.weak_deterministic(b, f, weak)) {
          weak_kept++;
          expect_well_formed(weak, text);
          EXPECT_EQ(difference(weak, words_of), "") << text << ": weak, " << how;
        }
        merges += r.merge_checked(b, f);
        expect_well_formed(b, text);
        EXPECT_EQ(difference(b, words_of), "") << text << ": merged, " << how;
      }
  }
  EXPECT_GT(weak_kept, 0);
  EXPECT_GT(merges, 0);
}

// ----------------------------------------------- weak deterministic automata --
// An obligation's minimal weak deterministic automaton, checked equal to
// the formula; other formulas get none.
TEST_F(Stages, WeakDeterministicAutomataOfObligations) {
  const int p_ = ap(0), q_ = ap(1);
  struct Case {
    const char* name;
    int f;
    int size;  // 0: none
  };
  const Case cases[] = {
      {"<> p", r.mk_eventually(p_), 2},  // waiting, and done
      {"[] p", r.mk_always(p_), 1},
      {"p U q", r.mk_until(p_, q_), 2},
      {"X p", r.mk_next(p_), 3},
      {"<> p && [] q", r.mk_and({r.mk_eventually(p_), r.mk_always(q_)}), 2},
      // Automata whose states all accept, or whose accepting states all
      // loop on every letter, need no check against the negation.
      {"(p R q) R p", r.mk_release(r.mk_release(p_, q_), p_), 2},
      {"[] (p || X q)", r.mk_always(r.mk_or({p_, r.mk_next(q_)})), 2},
      {"<> (p && X q)", r.mk_eventually(r.mk_and({p_, r.mk_next(q_)})), 3},
      {"[] <> p", r.mk_always(r.mk_eventually(p_)), 0},  // deterministic, not weak
      {"<> [] p", r.mk_eventually(r.mk_always(p_)), 0},  // not deterministic
  };
  for (const Case& c : cases) {
    const RAutomaton g = r.tableau(c.f);
    const RAutomaton b = r.degeneralize(g, false, Reducer::Entry::climbing, {});
    RAutomaton w;
    ASSERT_EQ(r.weak_deterministic(b, c.f, w), c.size > 0) << c.name;
    if (c.size == 0) continue;
    EXPECT_EQ(w.size(), c.size) << c.name;
    EXPECT_TRUE(w.state_based) << c.name;
    expect_well_formed(w, c.name);
    EXPECT_EQ(difference(w, c.f), "") << c.name;
    // Deterministic: at most one edge per letter.  Weak: the states of a
    // component all accept or all do not.
    Graph edges(static_cast<std::size_t>(w.size()));
    for (int s = 0; s < w.size(); s++)
      for (unsigned l = 0; l < kLetters; l++) {
        int taken = 0;
        for (const REdge& e : w.out[static_cast<std::size_t>(s)])
          if (meets(r.bdd, e.guard, l, {r.set_level(0)}) >= 0) {
            taken++;
            edges.out[static_cast<std::size_t>(s)].push_back({e.dst, 0});
          }
        EXPECT_LE(taken, 1) << c.name << ": state " << s;
      }
    std::vector<int> comp = edges.components(w.init);
    for (int s = 0; s < w.size(); s++)
      for (int t = 0; t < w.size(); t++)
        if (const int cs = comp[static_cast<std::size_t>(s)]; cs >= 0 && cs == comp[static_cast<std::size_t>(t)]) {
          EXPECT_EQ(accepting(w, s), accepting(w, t)) << c.name << ": states " << s << " and " << t;
        }
  }
}

// ---------------------------------------------------------- checked merges --
// The emptiness checks against a test-side product: whether two automata
// share a word, and per pair of states whether it is reached and live.
TEST_F(Stages, EmptinessChecksAgreeWithTheProduct) {
  const int p_ = ap(0), q_ = ap(1);
  const int gfp = r.mk_always(r.mk_eventually(p_)), gfq = r.mk_always(r.mk_eventually(q_));
  struct Case {
    const char* name;
    int b, t;
    bool common;  // some word satisfies both
  };
  const Case cases[] = {
      {"[] <> p, <> [] !p", gfp, r.mk_eventually(r.mk_always(nap(0))), false},
      {"[] <> p, <> p", gfp, r.mk_eventually(p_), true},
      {"[] p, <> !p", r.mk_always(p_), r.mk_eventually(nap(0)), false},
      {"p U q, [] !q", r.mk_until(p_, q_), r.mk_always(nap(1)), false},
      {"p U q, [] p", r.mk_until(p_, q_), r.mk_always(p_), true},
      {"<> p && <> q, [] (!p || !q)", r.mk_and({r.mk_eventually(p_), r.mk_eventually(q_)}),
       r.mk_always(r.mk_or({nap(0), nap(1)})), true},
      {"[] <> p && [] <> q, <> [] !q", r.mk_and({gfp, gfq}), r.mk_eventually(r.mk_always(nap(1))), false},
      {"[] <> p, [] <> !p && X q", gfp, r.mk_and({r.mk_always(r.mk_eventually(nap(0))), r.mk_next(q_)}), true},
  };
  // The same automata numbered backwards: the initial states are not
  // state 0.
  auto backwards = [](const RAutomaton& a) {
    RAutomaton x = a;
    const int n = a.size();
    x.init = n - 1 - a.init;
    for (int s = 0; s < n; s++) {
      x.out[static_cast<std::size_t>(n - 1 - s)] = a.out[static_cast<std::size_t>(s)];
      for (REdge& e : x.out[static_cast<std::size_t>(n - 1 - s)]) e.dst = n - 1 - e.dst;
    }
    return x;
  };
  for (const Case& c : cases)
    for (bool reverse : {false, true}) {
      const std::string what = std::string(c.name) + (reverse ? ", numbered backwards" : "");
      RAutomaton b = r.degeneralize(r.tableau(c.b), false, Reducer::Entry::climbing, {});
      RAutomaton t = r.tableau(c.t);
      if (reverse) {
        b = backwards(b);
        t = backwards(t);
      }
      const Graph g = product(r, b, t);
      const unsigned all = all_of(read_sets(r.bdd, t).size() + 1);
      const int width = t.size();
      ASSERT_EQ(g.accepts(b.init * width + t.init, all), c.common) << what << ": the test's own product";
      std::int64_t budget = 1000000;
      EXPECT_EQ(r.intersects(b, t, budget), c.common) << what;
      EXPECT_GE(budget, 0) << what;
      // Out of budget, the answer is the safe one.
      std::int64_t none = 0;
      EXPECT_TRUE(r.intersects(b, t, none)) << what;
      std::vector<char> live, reached;
      r.pair_table(b, t, live, reached);
      ASSERT_EQ(live.size(), g.out.size()) << what;
      ASSERT_EQ(reached.size(), g.out.size()) << what;
      const std::vector<int> from_start = g.components(b.init * width + t.init);
      for (std::size_t s = 0; s < g.out.size(); s++) {
        EXPECT_EQ(live[s] != 0, g.accepts(static_cast<int>(s), all)) << what << ": pair " << s;
        EXPECT_EQ(reached[s] != 0, from_start[s] >= 0) << what << ": pair " << s;
      }
    }
}

// Merges that the negation's automaton allows: an initial state that the
// prefix-independent rest absorbs goes, a merge that adds words does not.
TEST_F(Stages, CheckedMergesAddNoWord) {
  const int gfp = r.mk_always(r.mk_eventually(ap(0)));
  // X [] <> p: s0 reads a letter into s1, which waits on !p; s2 accepts on
  // p.  s0 merges into s1 (the words are those of [] <> p); s1 and s2 do
  // not: one accepting state on every letter would take <> [] !p.
  const RAutomaton delayed =
      buchi(3, {2}, {{0, 1, BDD_TRUE}, {1, 1, np()}, {1, 2, p()}, {2, 1, np()}, {2, 2, p()}});
  // The two-state automaton of [] <> p: nothing to merge.
  const RAutomaton minimal = buchi(2, {1}, {{0, 0, np()}, {0, 1, p()}, {1, 0, np()}, {1, 1, p()}});
  using Case = MergeCase;
  const Case cases[] = {{"delayed", delayed, true, 2}, {"minimal", minimal, false, 2}};
  for (const Case& c : cases) {
    ASSERT_EQ(difference(c.a, gfp), "") << c.name;
    expect_merge(c, [&](RAutomaton& a) { return r.merge_checked(a, gfp); });
  }
  // The merge itself: s1 into s0, s0 taking both states' edges and the
  // edges into s1.
  RAutomaton m = r.merged(delayed, 0, 1);
  EXPECT_TRUE(m.out[1].empty());
  for (const auto& edges : m.out)
    for (const REdge& e : edges) EXPECT_NE(e.dst, 1);
  EXPECT_FALSE(accepting(m, 0));
  r.prune_useless(m);
  EXPECT_EQ(m.size(), 2);
  EXPECT_EQ(difference(m, gfp), "");
}

// [] (X X X X X X X X p U q): the degeneralization leaves a copy of the
// initial state, one state over the 256 the formula needs, which the
// simulation keeps apart; the checked merges take it, on an automaton that
// large too.
TEST_F(Stages, CheckedMergesTakeTheCopyOfTheInitialStateOfALargeAutomaton) {
  int delayed = ap(0);
  for (int i = 0; i < 8; i++) delayed = r.mk_next(delayed);
  const int f = r.mk_always(r.mk_until(delayed, ap(1)));
  RAutomaton g = r.tableau(f);
  r.reduce_rounds(g);
  RAutomaton b = r.degeneralize(g, false, Reducer::Entry::climbing, {});
  // The simulation alone, which keeps the copy apart.
  r.simulate(b);
  r.prune_useless(b);
  ASSERT_EQ(b.size(), 257);
  EXPECT_TRUE(r.merge_checked(b, f));
  EXPECT_EQ(b.size(), 256);
  expect_well_formed(b, "merged");
  EXPECT_EQ(difference(b, f), "");
}

}  // namespace
