// The tableau: a generalized Buchi automaton with acceptance on transitions
// whose states are sets of formulas.  Each formula unfolds into a decision
// diagram over the predicates (the letter read now), one variable per
// formula owed from the next step on, and one variable per acceptance set
// still owed (an until not yet fulfilled).  A state's transitions are the
// paths of the conjunction of its formulas' unfoldings: the variables on a
// path name the target; what remains below is the
// guard, over the predicates and the sets owed.  Transitions to one target
// thus come out as one guard, however many products of the members'
// choices they stand for.
#include <algorithm>
#include <map>

#include "reduce.hpp"

namespace kestro {

// The variable "f holds from the next step on", made on first use.
Bdd Reducer::obligation(int f) {
  const RFormula& x = formulas[static_cast<std::size_t>(f)];
  switch (x.op) {
    case ROp::True: return BDD_TRUE;
    case ROp::False: return BDD_FALSE;
    case ROp::And: {
      std::vector<int> kids = x.kids;
      Bdd r = BDD_TRUE;
      for (int c : kids) r = bdd.And(r, obligation(c));
      return r;
    }
    default: break;
  }
  int& level = next_level_of[static_cast<std::size_t>(f)];
  if (level < 0) {
    level = new_level(f);
  }
  return bdd.var(level);
}

// The variable "the acceptance set of f is still owed".
Bdd Reducer::promise(int f) {
  int& set = promise_of[static_cast<std::size_t>(f)];
  if (set < 0) set = promises++;
  return owes(set);
}

namespace {

// Beyond these lengths a disjunction is joined into one diagram: products
// of alternatives multiply, and a conjunction of n members with two
// alternatives each is small as one diagram.
constexpr std::size_t kMaxProduct = 64;
constexpr std::size_t kMaxSum = 1024;
// Nodes a join may add to its two parts: small diagrams join even when the
// join is a little larger, a chain of them stops once it doubles.
constexpr std::size_t kJoinSlack = 16;

}  // namespace

// Sorted, without false or repeats, and joined wherever the joined diagram
// is about as small as its two parts; joined whole when too long.
void Reducer::bound(Alternatives& a, std::size_t limit) {
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  if (!a.empty() && a.front() == BDD_FALSE) a.erase(a.begin());
  if (a.size() < 2) return;
  Alternatives out;
  Bdd joined = a[0];
  for (std::size_t i = 1; i < a.size(); i++) {
    Bdd both = bdd.Or(joined, a[i]);
    if (bdd.size(both) <= bdd.size(joined) + bdd.size(a[i]) + kJoinSlack) joined = both;
    else {
      out.push_back(joined);
      joined = a[i];
    }
  }
  out.push_back(joined);
  if (out.size() > limit) {
    Bdd all = BDD_FALSE;
    for (Bdd g : out) all = bdd.Or(all, g);
    out.assign(1, all);
  }
  a = std::move(out);
}

Reducer::Alternatives Reducer::alt_or(const Alternatives& a, const Alternatives& b) {
  Alternatives r = a;
  r.insert(r.end(), b.begin(), b.end());
  bound(r, kMaxSum);
  return r;
}

Reducer::Alternatives Reducer::alt_and(const Alternatives& a, const Alternatives& b) {
  Alternatives r;
  for (Bdd x : a)
    for (Bdd y : b) r.push_back(bdd.And(x, y));
  bound(r, kMaxProduct);
  return r;
}

// The one-step unfolding of f.  a U b is b now, or a now with a U b owed
// next and its set owed; a R b is b now and either a now or a R b next.
// With the acceptance trick, [] <> c stays owed for ever and owes its set
// only where c does not hold now: the member loops to itself instead of
// spawning a copy of <> c for each step that waits.
const Reducer::Alternatives& Reducer::expand(int f) {
  auto at = static_cast<std::size_t>(f);
  if (expanded[at]) return expansion[at];
  const RFormula x = formulas[at];
  auto only = [](Bdd g) { return g == BDD_FALSE ? Alternatives{} : Alternatives{g}; };
  Alternatives r;
  switch (x.op) {
    case ROp::True: r = only(BDD_TRUE); break;
    case ROp::False: break;
    case ROp::Ap: r = only(bdd.var(AP_BASE + x.ap)); break;
    case ROp::NotAp: r = only(bdd.nvar(AP_BASE + x.ap)); break;
    case ROp::And:
      r = only(BDD_TRUE);
      for (int c : x.kids) r = alt_and(r, expand(c));
      break;
    case ROp::Or:
      for (int c : x.kids) r = alt_or(r, expand(c));
      break;
    case ROp::Next: r = only(obligation(x.kids[0])); break;
    case ROp::Until:
      r = alt_or(expand(x.kids[1]), alt_and(expand(x.kids[0]), only(bdd.And(promise(f), obligation(f)))));
      break;
    case ROp::Release:
      if (k.tl_fjtofj && is_gf(f)) {
        int c = formulas[static_cast<std::size_t>(x.kids[1])].kids[1];
        Alternatives now = expand(c);
        Bdd any = BDD_FALSE;  // c now or its set owed, as one diagram
        for (Bdd g : now) any = bdd.Or(any, g);
        r = only(bdd.And(obligation(f), bdd.Or(any, promise(f))));
      } else {
        r = alt_and(expand(x.kids[1]), alt_or(expand(x.kids[0]), only(obligation(f))));
      }
      break;
  }
  expanded[at] = 1;
  expansion[at] = std::move(r);
  return expansion[at];
}

namespace {

// The paths of a state's unfolding down to the acceptance sets: the
// formulas owed next on each, and below them the guard.  A variable that a
// path skips may take either value; it is taken false, which asks for less.
// Of the points of the unfolding, those for which a point with fewer
// variables true reads the same letter are left out: their transitions ask
// for more and owe more than another one.
struct PathWalk {
  Reducer& r;
  std::vector<int> owed;
  template <typename Emit>
  void walk(Bdd n, Emit& emit) {
    if (n == BDD_FALSE) return;
    int level = r.bdd.level(n);
    if (level >= Reducer::SET_BASE) {
      emit(owed, n);
      return;
    }
    // Every unfolding grows with each variable set true: whatever the
    // false side allows, the true side allows too, at a higher price.
    Bdd lo = r.bdd.lo(n);
    walk(lo, emit);
    owed.push_back(r.owed_at[static_cast<std::size_t>(level)]);
    walk(r.bdd.Diff(r.bdd.hi(n), lo), emit);
    owed.pop_back();
  }
};

}  // namespace

// The negation's automaton, built only to check a reduction, is not worth
// any cost: a bounded call gives up past its limits.
RAutomaton Reducer::tableau(int f, std::size_t limit) {
  tableau_cut = false;
  if (limit == SIZE_MAX) return tableau_states(f, limit);
  bdd.node_limit = bdd.nodes.size() + kNodesPerState * limit;
  RAutomaton a;
  try {
    a = tableau_states(f, limit);
  } catch (const Bdds::Overflow&) {
    tableau_cut = true;
  }
  bdd.node_limit = SIZE_MAX;
  return a;
}

RAutomaton Reducer::tableau_states(int f, std::size_t limit) {
  expansion.assign(formulas.size(), {});
  expanded.assign(formulas.size(), 0);
  next_level_of.assign(formulas.size(), -1);
  promise_of.assign(formulas.size(), -1);

  RAutomaton a;
  std::map<std::vector<int>, int> by_formulas;
  std::map<Alternatives, int> by_unfolding;  // with on-the-fly merging
  std::vector<std::vector<int>> members;
  std::vector<Alternatives> unfolding;

  auto unfold = [this](const std::vector<int>& set) {
    Alternatives r{BDD_TRUE};
    for (int g : set) r = alt_and(r, expand(g));
    return r;
  };
  // The state of a set of formulas, made when new; -1 when it has no run.
  auto state_of = [&](std::vector<int> set) {
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    // Members implied by others stay: dropping them would lose the
    // acceptance sets that make a state discharge what it owes (a member
    // like p V X <> q implies <> q, yet only the <> q copy is ever
    // fulfilled).
    if (auto it = by_formulas.find(set); it != by_formulas.end()) return it->second;
    if (members.size() >= limit) {
      tableau_cut = true;
      return -1;
    }
    Alternatives u = unfold(set);
    int id = -1;
    if (!u.empty()) {
      if (k.tl_simp_fly) {
        if (auto it = by_unfolding.find(u); it != by_unfolding.end()) id = it->second;
      }
      if (id < 0) {
        id = static_cast<int>(members.size());
        members.push_back(set);
        unfolding.push_back(u);
        by_unfolding.emplace(u, id);
      }
    }
    by_formulas.emplace(std::move(set), id);
    return id;
  };

  std::vector<int> start;
  if (formulas[static_cast<std::size_t>(f)].op == ROp::And) start = formulas[static_cast<std::size_t>(f)].kids;
  else start.push_back(f);
  if (state_of(start) < 0) return a;

  for (std::size_t s = 0; s < members.size(); s++) {
    if (tableau_cut) return RAutomaton{};
    k.tick("generalized Buchi automaton (reduced)", static_cast<int>(s), 0);
    std::vector<REdge> edges;
    std::unordered_map<int, std::size_t> edge_of;  // by target
    // The owed sets in the order first met, each with its letters.
    std::vector<std::pair<std::vector<int>, Bdd>> choices;
    std::map<std::vector<int>, std::size_t> choice_of;
    auto emit = [&](const std::vector<int>& path, Bdd guard) {
      // Each choice makes a state at most: past the limit, stop here.
      if (choices.size() > limit) tableau_cut = true;
      if (tableau_cut) return;
      std::vector<int> owed = path;
      std::sort(owed.begin(), owed.end());
      auto [at, fresh] = choice_of.try_emplace(owed, choices.size());
      if (fresh) choices.push_back({std::move(owed), guard});
      else choices[at->second].second = bdd.Or(choices[at->second].second, guard);
    };
    PathWalk walk{*this, {}};
    const Alternatives alternatives = unfolding[s];
    for (Bdd alternative : alternatives) walk.walk(alternative, emit);
    // Within one diagram the walk leaves out what a choice owing fewer
    // formulas allows; across alternatives it is done here.
    if (tableau_cut) return RAutomaton{};
    if (alternatives.size() > 1) {
      std::vector<Bdd> covered(choices.size(), BDD_FALSE);
      for (std::size_t i = 0; i < choices.size(); i++)
        for (std::size_t j = 0; j < choices.size(); j++) {
          const auto& big = choices[i].first;
          const auto& small = choices[j].first;
          if (small.size() < big.size() && std::includes(big.begin(), big.end(), small.begin(), small.end()))
            covered[i] = bdd.Or(covered[i], choices[j].second);
        }
      for (std::size_t i = 0; i < choices.size(); i++) choices[i].second = bdd.Diff(choices[i].second, covered[i]);
    }
    for (const auto& [owed, guard] : choices) {
      if (guard == BDD_FALSE) continue;
      int dst = state_of(owed);
      if (dst < 0) continue;
      auto [at, fresh] = edge_of.try_emplace(dst, edges.size());
      if (fresh) edges.push_back({dst, closed(guard)});
      else edges[at->second].guard = bdd.Or(edges[at->second].guard, closed(guard));
    }
    a.out.push_back(std::move(edges));
  }

  a.sets = promises;
  // The states' formulas are only ever shown in the -d listings.
  for (std::size_t s = 0; s < a.out.size() && k.tl_verbose; s++) {
    std::string name;
    for (int g : members[s]) {
      if (!name.empty()) name += " && ";
      name += text(g);
    }
    a.names.push_back(name.empty() ? "true" : name);
  }
  a.level.assign(a.out.size(), 0);
  return a;
}

}  // namespace kestro
