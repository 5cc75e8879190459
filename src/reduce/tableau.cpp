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

// The one-step unfolding of f.  a U b is b now, or a now with a U b owed
// next and its set owed; a R b is b now and either a now or a R b next.
// With the acceptance trick, [] <> c stays owed for ever and owes its set
// only where c does not hold now: the member loops to itself instead of
// spawning a copy of <> c for each step that waits.
Bdd Reducer::expand(int f) {
  auto at = static_cast<std::size_t>(f);
  if (expansion[at] != static_cast<Bdd>(-1)) return expansion[at];
  const RFormula x = formulas[at];
  Bdd r = BDD_FALSE;
  switch (x.op) {
    case ROp::True: r = BDD_TRUE; break;
    case ROp::False: r = BDD_FALSE; break;
    case ROp::Ap: r = bdd.var(AP_BASE + x.ap); break;
    case ROp::NotAp: r = bdd.nvar(AP_BASE + x.ap); break;
    case ROp::And:
      r = BDD_TRUE;
      for (int c : x.kids) r = bdd.And(r, expand(c));
      break;
    case ROp::Or:
      for (int c : x.kids) r = bdd.Or(r, expand(c));
      break;
    case ROp::Next: r = obligation(x.kids[0]); break;
    case ROp::Until:
      r = bdd.Or(expand(x.kids[1]), bdd.And(promise(f), bdd.And(expand(x.kids[0]), obligation(f))));
      break;
    case ROp::Release:
      if (k.tl_fjtofj && is_gf(f)) {
        int c = formulas[static_cast<std::size_t>(x.kids[1])].kids[1];
        r = bdd.And(obligation(f), bdd.Or(expand(c), promise(f)));
      } else {
        r = bdd.And(expand(x.kids[1]), bdd.Or(expand(x.kids[0]), obligation(f)));
      }
      break;
  }
  expansion[at] = r;
  return r;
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

RAutomaton Reducer::tableau(int f) {
  expansion.assign(formulas.size(), static_cast<Bdd>(-1));
  next_level_of.assign(formulas.size(), -1);
  promise_of.assign(formulas.size(), -1);

  RAutomaton a;
  std::map<std::vector<int>, int> by_formulas;
  std::unordered_map<Bdd, int> by_unfolding;  // with on-the-fly merging
  std::vector<std::vector<int>> members;
  std::vector<Bdd> unfolding;

  auto unfold = [this](const std::vector<int>& set) {
    Bdd r = BDD_TRUE;
    for (int g : set) r = bdd.And(r, expand(g));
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
    Bdd u = unfold(set);
    int id = -1;
    if (u != BDD_FALSE) {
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
    k.tick("generalized Buchi automaton (reduced)", static_cast<int>(s), 0);
    std::vector<REdge> edges;
    std::unordered_map<int, std::size_t> edge_of;  // by target
    auto emit = [&](const std::vector<int>& owed, Bdd guard) {
      int dst = state_of(owed);
      if (dst < 0) return;
      auto [at, fresh] = edge_of.try_emplace(dst, edges.size());
      if (fresh) edges.push_back({dst, closed(guard)});
      else edges[at->second].guard = bdd.Or(edges[at->second].guard, closed(guard));
    };
    PathWalk walk{*this, {}};
    walk.walk(unfolding[s], emit);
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
