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
#include <bit>
#include <cassert>
#include <iterator>
#include <map>

#include "reduce.hpp"

namespace kestro {

// The variable "f holds from the next step on", made on first use.
Bdd Reducer::obligation(int f) {
  const RFormula& x = formulas[idx(f)];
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
  int& level = next_level_of[idx(f)];
  if (level < 0) {
    level = new_level(f);
  }
  return bdd.var(level);
}

// The level of a set, placed on first use in the gap below the predicate
// read last (a full gap passes it on to the next one): the tableau makes a
// formula's set next to the predicates its unfolding reads, which keeps
// the guards that tell sets apart by their letters small.
int Reducer::set_level(int set) {
  if (level_of_set.size() <= idx(set)) level_of_set.resize(idx(set) + 1, -1);
  int& level = level_of_set[idx(set)];
  if (level >= 0) return level;
  int gap = last_letter + 1;
  if (gap_used.size() <= idx(gap)) gap_used.resize(idx(gap) + 1, 0);
  while (gap_used[idx(gap)] == 1 << kGapBits) {
    gap++;
    if (gap_used.size() <= idx(gap)) gap_used.resize(idx(gap) + 1, 0);
  }
  level = SET_BASE + (((gap << kGapBits) + gap_used[idx(gap)]++) << 1) + 1;
  sets_end = std::max({sets_end, level + 1, letter_level(static_cast<int>(predicates.size()))});
  return level;
}

// The variable of predicate p, or its negation, read by the tableau.
Bdd Reducer::letter(int p) {
  last_letter = p;
  return bdd.var(letter_level(p));
}

Bdd Reducer::not_letter(int p) {
  last_letter = p;
  return bdd.nvar(letter_level(p));
}

// The variable "the acceptance set of f is still owed".
Bdd Reducer::promise(int f) {
  int& set = promise_of[idx(f)];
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
// Members of a state past which implied ones are no longer looked for:
// each pair costs an implication test.
constexpr std::size_t kMaxImplied = 64;
// Formulas up to which the tableau keeps the answers of implies() in two
// square tables of bits (at most 1 MiB).
constexpr std::size_t kSquareImplied = 2048;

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

// A conjunction with one diagram does not multiply the alternatives of the
// other side, which are bounded already: joining them whole there made one
// diagram per set of members of a1 U (a2 U ... U an) still open.
Reducer::Alternatives Reducer::alt_and(const Alternatives& a, const Alternatives& b) {
  Alternatives r;
  for (Bdd x : a)
    for (Bdd y : b) r.push_back(bdd.And(x, y));
  bound(r, a.size() == 1 || b.size() == 1 ? kMaxSum : kMaxProduct);
  return r;
}

// The one-step unfolding of f.  a U b is b now, or a now with a U b owed
// next and its set owed; a R b is b now and either a now or a R b next.
// With the acceptance trick, [] <> c stays owed for ever and owes its set
// only where c does not hold now: the member loops to itself instead of
// spawning a copy of <> c for each step that waits.
const Reducer::Alternatives& Reducer::expand(int f) {
  auto at = idx(f);
  if (expanded[at]) return expansion[at];
  const RFormula x = formulas[at];
  auto only = [](Bdd g) { return g == BDD_FALSE ? Alternatives{} : Alternatives{g}; };
  Alternatives r;
  switch (x.op) {
    case ROp::True: r = only(BDD_TRUE); break;
    case ROp::False: break;
    case ROp::Ap: r = only(letter(x.ap)); break;
    case ROp::NotAp: r = only(not_letter(x.ap)); break;
    case ROp::And:
      r = only(BDD_TRUE);
      for (int c : x.kids) r = alt_and(r, expand(c));
      break;
    case ROp::Or:
      for (int c : x.kids) r = alt_or(r, expand(c));
      break;
    case ROp::Next: r = only(obligation(x.kids[0])); break;
    // One part per statement: levels, sets and diagram nodes are numbered
    // as they are made, and C++ leaves the order of a call's arguments
    // open, so nested calls gave one claim per compiler.  The order below
    // is the one the GCC builds had.
    case ROp::Until: {
      Bdd next = obligation(f);
      Bdd owed = promise(f);
      Alternatives waiting = only(bdd.And(owed, next));
      waiting = alt_and(expand(x.kids[0]), waiting);
      const Alternatives& now = expand(x.kids[1]);
      r = alt_or(now, waiting);
      break;
    }
    case ROp::Release:
      if (options.acceptance_trick && is_gf(f)) {
        int c = formulas[idx(x.kids[1])].kids[1];
        Alternatives now = expand(c);
        Bdd any = BDD_FALSE;  // c now or its set owed, as one diagram
        for (Bdd g : now) any = bdd.Or(any, g);
        Bdd owed = promise(f);
        if (int rest = resting_of[at]; rest >= 0) {
          // Met: c now, and the member rests until c's obligations are
          // through (see rest_after()).
          Bdd next = obligation(f);
          Bdd waiting = bdd.And(next, owed);
          Bdd resting = obligation(rest);
          r = alt_or(only(waiting), alt_and(now, only(resting)));
          break;
        }
        Bdd met_or_owed = bdd.Or(any, owed);
        Bdd next = obligation(f);
        r = only(bdd.And(next, met_or_owed));
      } else {
        Alternatives released = only(obligation(f));
        released = alt_or(expand(x.kids[0]), released);
        const Alternatives& now = expand(x.kids[1]);
        r = alt_and(now, released);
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
//
// Every unfolding grows with each variable set true (obligations only ever
// appear un-negated): whatever the false side allows, the true side allows
// too, at a higher price.  So the guard of the path that owes the set S is
// the unfolding at S less its value at each S minus one variable.  The walk
// carries those values, cofactored along the path, instead of forming the
// differences on the way down: only the guards' own nodes are made.
struct PathWalk {
  Reducer& r;
  std::vector<int> owed;
  // Per variable set true on the path: the unfolding with it false.  The
  // values of each node on the path are a run of the stack, its
  // children's above it, so that a step allocates nothing.
  std::vector<Bdd> less;

  // The value of f where the path is: variables above `level` that the
  // path did not set true are false.
  Bdd down_to(Bdd f, int level) const {
    while (r.bdd.level(f) < level) f = r.bdd.lo(f);
    return f;
  }
  // Once the tableau is cut its choices are dropped: the walk stops
  // there, rather than forming the guards of its other paths (2^(n-1) of
  // them under the negation of p1 U (p2 U ... U pn)).
  template <typename Emit>
  void walk(Bdd n, Emit& emit) {
    less.clear();
    walk(n, 0, emit);
  }
  // The walk below n, whose values are less[from...].
  template <typename Emit>
  void walk(Bdd n, std::size_t from, Emit& emit) {
    if (n == BDD_FALSE || r.tableau_cut) return;
    const std::size_t end = less.size();
    int level = r.bdd.level(n);
    if (level >= Reducer::SET_BASE) {
      for (std::size_t i = from; i < end; i++) less[i] = down_to(less[i], Reducer::SET_BASE);
      Bdd guard = r.bdd.diff_all(n, less.data() + from, end - from);
      if (guard != BDD_FALSE) emit(owed, guard);
      return;
    }
    for (std::size_t i = from; i < end; i++) less[i] = down_to(less[i], level);
    Bdd lo = r.bdd.lo(n);
    for (std::size_t i = from; i < end; i++) less.push_back(r.bdd.level(less[i]) == level ? r.bdd.lo(less[i]) : less[i]);
    walk(lo, end, emit);
    less.resize(end);
    for (std::size_t i = from; i < end; i++) less.push_back(r.bdd.level(less[i]) == level ? r.bdd.hi(less[i]) : less[i]);
    less.push_back(lo);
    owed.push_back(r.owed_at[idx(level)]);
    walk(r.bdd.hi(n), end, emit);
    owed.pop_back();
    less.resize(end);
  }
};

}  // namespace

// The negation's automaton, built only to check a reduction, is not worth
// any cost: a bounded call gives up past its limits.
RAutomaton Reducer::tableau(int f, std::size_t limit, std::size_t edge_limit) {
  tableau_cut = false;
  if (limit == SIZE_MAX) return tableau_states(f, limit, edge_limit);
  bdd.node_limit = bdd.node_count() + kNodesPerState * limit;
  RAutomaton a;
  try {
    a = tableau_states(f, limit, edge_limit);
  } catch (const Bdds::Overflow&) {
    tableau_cut = true;
  }
  bdd.node_limit = SIZE_MAX;
  return a;
}

// The choices of one unfolding: each set of formulas owed next with the
// letters and sets owed that lead there, in the order first met; none
// with an empty guard.
Reducer::Choices Reducer::choices_of(const Alternatives& alternatives, std::size_t limit) {
  Choices choices;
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
  PathWalk walk{*this, {}, {}};
  for (Bdd alternative : alternatives) walk.walk(alternative, emit);
  if (tableau_cut) return {};
  // Within one diagram the walk leaves out what a choice owing fewer
  // formulas allows; across alternatives it is done here.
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
    std::erase_if(choices, [](const auto& c) { return c.second == BDD_FALSE; });
  }
  return choices;
}

namespace {

// combine()'s sets owed, found by a key that is the sum of a number per
// member: the key of each subset of a set is a sum over the members it
// keeps, and no list is made to look it up.
struct SetEntry {
  std::uint64_t hash;
  std::size_t at;  // the set's place in combine()'s choices
  std::uint32_t generation;
};
struct SetHash {
  std::uint64_t operator()(const SetEntry& e) const { return e.hash; }
};
using SetTable = OpenTable<SetEntry, SetHash>;

std::uint64_t member_key(int f) { return spread(static_cast<std::uint64_t>(f) + 1); }

std::uint64_t set_key(const std::vector<int>& set) {
  std::uint64_t key = 0;
  for (int f : set) key += member_key(f);
  return key;
}

// combine()'s join of the pairs whose union is a proper subset of `set`,
// found by looking each subset up: 2^|set| lookups, where following the
// unfoldings costs a walk of every alternative of every member per set.
Bdd met_below(Bdds& bdd, const std::vector<int>& set, SetTable& at, const Reducer::Choices& found,
              const std::vector<Bdd>& met) {
  std::uint64_t keys[Reducer::kSubsetsLooked];
  for (std::size_t k = 0; k < set.size(); k++) keys[k] = member_key(set[k]);
  Bdd covered = BDD_FALSE;
  const std::uint32_t all = (std::uint32_t{1} << set.size()) - 1;
  for (std::uint32_t mask = 0; mask < all; mask++) {
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < set.size(); k++)
      if ((mask >> k) & 1) key += keys[k];
    auto same = [&](const SetEntry& e) {
      const std::vector<int>& other = found[e.at].first;
      if (e.hash != key || other.size() != static_cast<std::size_t>(std::popcount(mask))) return false;
      std::size_t i = 0;
      for (std::size_t k = 0; k < set.size(); k++)
        if (((mask >> k) & 1) && other[i++] != set[k]) return false;
      return true;
    };
    if (const SetEntry* known = at.find(key, same)) covered = bdd.Or(covered, met[known->at]);
  }
  return covered;
}

}  // namespace

// By choice of p: whether its guard lies within that of a choice of q
// owing a subset of its set.  Such a choice x makes with each choice y of
// q owing more than x a pair that lies within the pair of x and that
// choice of q, whose union is smaller: combine() passes over it, and in
// the until chain that is most pairs.  (The pair of smaller union may be
// passed over in turn, for one of smaller union still.)
std::vector<char> Reducer::within_smaller(const Choices& p, const Choices& q) {
  std::vector<char> within(p.size(), 0);
  for (std::size_t i = 0; i < p.size(); i++)
    for (const auto& [sq, gq] : q) {
      const auto& [sp, gp] = p[i];
      if (!std::includes(sp.begin(), sp.end(), sq.begin(), sq.end()) || !guard_implies(gp, gq)) continue;
      within[i] = 1;
      break;
    }
  return within;
}

// The choices of members that read common variables, from the choices a
// of all but the last of them and the choices b of the last, without
// forming the conjunction of their unfoldings: with members of several
// alternatives each, that conjunction multiplies them.  A set owed is the
// union of a pair whose guards meet.  Its guard is what all members allow
// owing it, less what they allow owing it less one formula: as the walk
// of the conjunction would find it.  (Every unfolding grows with each
// variable set true, so a letter that owes S at the least is allowed by a
// pair owing subsets of S whose union is S.)  The guards of a and b are
// exactly what their members allow owing their sets and no less, so what
// all members allow owing S is the join of the pairs whose union lies in
// S: S's guard is the join of the pairs of union S less that of the pairs
// whose union is a smaller set.  A short S finds those among its subsets;
// a long one, by following each unfolding down (see below).
Reducer::Choices Reducer::combine(const Choices& a, const Choices& b, const std::vector<int>& members, std::size_t limit) {
  Choices out;
  SetTable at;
  std::vector<Bdd> met;  // by set: the join of the pairs of that union
  std::vector<int> owed;
  const std::vector<char> a_within = within_smaller(a, b), b_within = within_smaller(b, a);
  for (std::size_t i = 0; i < a.size(); i++)
    for (std::size_t j = 0; j < b.size(); j++) {
      const auto& [sa, ga] = a[i];
      const auto& [sb, gb] = b[j];
      if (b_within[j] && !std::includes(sb.begin(), sb.end(), sa.begin(), sa.end())) continue;
      if (a_within[i] && !std::includes(sa.begin(), sa.end(), sb.begin(), sb.end())) continue;
      if (!bdd.intersects(ga, gb)) continue;
      owed.clear();
      std::set_union(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(owed));
      const std::uint64_t key = set_key(owed);
      auto same = [&](const SetEntry& e) { return e.hash == key && out[e.at].first == owed; };
      std::size_t place = out.size();
      if (const SetEntry* known = at.find(key, same)) place = known->at;
      else {
        if (out.size() >= limit) {
          tableau_cut = true;
          return {};
        }
        out.push_back({owed, BDD_FALSE});
        met.push_back(BDD_FALSE);
        at.insert({key, place, 0});
      }
      Bdd both = bdd.And(ga, gb);
      met[place] = bdd.Or(met[place], both);
    }
  // What the members allow where exactly the formulas `smaller` are owed:
  // each alternative of each unfolding is followed down to that point.
  // Not the unfolding as one diagram: a member such as a1 U (a2 U ...
  // U an) has one node per set of obligations there, as its alternatives
  // owe different ones.
  std::vector<const Alternatives*> unfoldings;
  for (int m : members) unfoldings.push_back(&expand(m));
  std::vector<char> on(idx(next_level));  // by level: owed
  std::unordered_map<std::vector<int>, Bdd, ListHash> allowed;
  std::vector<int> smaller;
  auto allows = [&]() {
    auto [it, fresh] = allowed.try_emplace(smaller, BDD_TRUE);
    if (!fresh) return it->second;
    for (int x : smaller) on[idx(next_level_of[idx(x)])] = 1;
    Bdd r = BDD_TRUE;
    for (const Alternatives* alternatives : unfoldings) {
      Bdd here = BDD_FALSE;
      for (Bdd u : *alternatives) {
        while (bdd.level(u) < SET_BASE) u = on[idx(bdd.level(u))] ? bdd.hi(u) : bdd.lo(u);
        here = bdd.Or(here, u);
      }
      r = bdd.And(r, here);
      if (r == BDD_FALSE) break;
    }
    for (int x : smaller) on[idx(next_level_of[idx(x)])] = 0;
    return it->second = r;
  };
  for (std::size_t i = 0; i < out.size(); i++) {
    auto& [set, guard] = out[i];
    if (set.size() <= kSubsetsLooked) {
      guard = bdd.Diff(met[i], met_below(bdd, set, at, out, met));
      continue;
    }
    smaller = set;
    guard = allows();
    Bdd covered = BDD_FALSE;
    for (std::size_t v = 0; v < set.size(); v++) {
      smaller.assign(set.begin(), set.end());
      smaller.erase(smaller.begin() + static_cast<std::ptrdiff_t>(v));
      covered = bdd.Or(covered, allows());
    }
    guard = bdd.Diff(guard, covered);
  }
  std::erase_if(out, [](const auto& c) { return c.second == BDD_FALSE; });
  return out;
}

// The obligation variables that f's unfolding reads, in increasing order.
const std::vector<int>& Reducer::obligations_read(int f) {
  auto at = idx(f);
  if (!read_known[at]) {
    std::vector<int>& levels = read_of[at];
    for (Bdd g : expand(f)) bdd.levels_above(g, SET_BASE, levels);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    read_known[at] = 1;
  }
  return read_of[at];
}

// A state's unfolding is the conjunction of its members' unfoldings.  As
// one diagram it is the product of theirs, exponential in the members,
// while a state has few transitions.  Members that read no obligation
// variable in common make their choices independently: the choice owing
// S1 + S2 is the one owing S1 of the first and S2 of the second, with the
// conjunction of their guards (every unfolding grows with each variable
// set true, so a point left out of either is left out of the product).
// So members are grouped by the variables they share, each group's
// choices are found once (by the walk of its conjunction when each member
// is one diagram, else by combine()), and a state's choices are the
// products of its groups' choices, built from the last group on and kept,
// since states share their later groups.  The construction is a class of
// its own: its tables live as long as one tableau.
namespace {

class Tableau {
 public:
  Tableau(Reducer& r, std::size_t limit, std::size_t edge_limit) : r(r), limit(limit), edge_limit(edge_limit) {
    if (r.formulas.size() <= kSquareImplied) {
      formulas_known = static_cast<int>(r.formulas.size());
      known_words = (r.formulas.size() + 63) / 64;
      known_false.assign(r.formulas.size() * known_words, 0);
      known_true.assign(r.formulas.size() * known_words, 0);
      members_bits.assign(known_words, 0);
      place_of.assign(r.formulas.size(), -1);
    }
  }
  RAutomaton build(int f);

 private:
  // A product's choices name what they owe as lists of cells, the owed
  // formulas of the first group put before the list of the rest's choice:
  // a choice of n groups adds the few cells of its first one, not a copy.
  struct Cell {
    int formula;
    int next;            // -1 ends the list
    std::uint64_t hash;  // of the list from here on
  };
  struct Reached {
    int owed;  // a list of `cells`, -1 for none
    Bdd guard;
  };
  // A product's choices are a run of `reached`.
  struct Product {
    std::size_t first, size;
    std::uint64_t hash;  // of its content: equal products are one
  };
  // The products by content, and by the list of groups they were made of
  // (a run of `product_keys`).
  struct ContentEntry {
    std::uint64_t hash;
    int product;  // or, in group_of_choices, the group
    std::uint32_t generation;
  };
  struct ListEntry {
    std::uint64_t hash;
    std::uint32_t key, length;
    int product;  // or, in by_formulas, the state
    std::uint32_t generation;
  };
  template <typename Entry>
  struct HashOf {
    std::uint64_t operator()(const Entry& e) const { return e.hash; }
  };

  std::uint64_t list_hash(int cell) const { return cell < 0 ? 0 : cells[idx(cell)].hash; }
  bool same_list(int i, int j) const;
  bool same_content(const Product& p, std::size_t first, std::size_t size) const;
  int file(Reducer::Choices c);
  int walked(const Reducer::Alternatives& u);
  int walked_set(const std::vector<int>& set);
  const Reducer::Choices& member(int g) { return groups[idx(walked_set({g}))]; }
  int group(const std::vector<int>& set);
  int single(int g);
  int product(std::size_t from);
  std::size_t root_of(std::size_t i);
  void group_members(const std::vector<int>& set);
  bool without_implied(const std::vector<int>& set, std::vector<int>& kept);
  bool with_between(const std::vector<int>& set, std::vector<int>& filled);
  bool drop_asked(const std::vector<int>& set);
  bool drop_known(const std::vector<int>& set);
  int state_of(const std::vector<int>& set);
  static std::uint64_t set_hash(const std::vector<int>& set);
  void keep_state(const std::vector<int>& set, std::uint64_t hash, int id);
  std::vector<REdge> edges_of(std::size_t s);

  Reducer& r;
  const std::size_t limit;  // states, and choices of one product, past which the tableau is cut
  const std::size_t edge_limit;  // edges, likewise
  OpenTable<ListEntry, HashOf<ListEntry>> by_formulas;               // a state's members: the state, or -1
  std::vector<int> formula_keys;                                      // the lists of by_formulas
  std::unordered_map<std::vector<int>, int, ListHash> group_of;     // a group's members: its choices
  std::vector<Reducer::Choices> groups;                               // the choices of each group
  OpenTable<ContentEntry, HashOf<ContentEntry>> group_of_choices;     // the same, by their choices
  std::map<Reducer::Alternatives, int> group_of_unfolding;            // the same, by the conjunction walked
  OpenTable<ListEntry, HashOf<ListEntry>> product_of;                // a list of groups: the product of their choices
  std::vector<int> product_keys;                                      // the lists of product_of
  std::vector<std::uint64_t> suffix_hash;                             // by place in `list`: the hash of the list from there
  // Both grow through realloc(), which remaps a large block: a vector's
  // doubling copied them into fresh pages (rv-counter 12 under -r: 44% of
  // its page faults).
  GrowingList<Cell> cells;                                            // of the owed lists
  GrowingList<Reached> reached;                                       // the choices of every product
  std::vector<Product> products;                                      // by product
  OpenTable<ContentEntry, HashOf<ContentEntry>> distinct;             // the products, by content
  std::unordered_map<int, int> by_product;                            // with on-the-fly merging: a product's state
  std::vector<std::vector<int>> members;                              // by state
  std::vector<int> product_at;                                        // by state
  std::vector<int> list;         // the groups of the state being made
  std::vector<std::size_t> root;  // state_of()'s union-find, kept for its storage
  std::vector<int> reader;        // by variable: a member that reads it, -1 between calls
  std::vector<const std::vector<int>*> reads;  // group_members()'s: by member, the variables it reads
  std::vector<int> part;          // one group's members, likewise
  std::vector<int> next_in;       // group_members()'s: by member, the next one of its group, or -1
  std::vector<std::size_t> last_in;  // group_members()'s: by group's first member, its last so far
  std::vector<int> group_alone;   // by formula: group() of it alone, or -1
  std::vector<int> owed_next;     // edges_of()'s: what a choice owes
  std::vector<int> file_levels;   // file()'s: the levels each choice owes, choice after choice
  std::vector<std::size_t> file_starts;  // file()'s: where each choice's levels start
  std::vector<int> edge_to;       // edges_of()'s: by target, its edge, -1 between calls
  std::vector<char> gone;         // without_implied()'s, likewise
  struct Chain {
    int base, depth, member;  // a member X^depth base
    auto operator<=>(const Chain&) const = default;
  };
  std::vector<Chain> chains;      // with_between()'s: the members over a pure eventuality
  // By formula: the pure eventuality under its X's and their number; -1
  // when it is none, -2 until asked.
  std::vector<std::pair<int, int>> chain_of;
  // The answers of r.implies(f, g) met so far, for the formulas made
  // before the tableau: a row of bits by f per g.
  int formulas_known = 0;
  std::size_t known_words = 0;              // of a row
  std::vector<std::uint64_t> known_false;   // the pairs answered false
  std::vector<std::uint64_t> known_true;    // and true
  std::vector<std::uint64_t> members_bits;  // drop_known()'s: the set's members, zero between calls
  std::vector<int> place_of;                // drop_known()'s: by member, its place in the set
};

// Whether two owed lists hold the same formulas in the same order; lists
// share their tails, so the walk stops where they meet.
bool Tableau::same_list(int i, int j) const {
  for (; i >= 0 && j >= 0 && i != j; i = cells[idx(i)].next, j = cells[idx(j)].next)
    if (cells[idx(i)].formula != cells[idx(j)].formula) return false;
  return i == j;
}

bool Tableau::same_content(const Product& p, std::size_t first, std::size_t size) const {
  if (p.size != size) return false;
  for (std::size_t k = 0; k < size; k++) {
    const Reached& x = reached[p.first + k];
    const Reached& y = reached[first + k];
    if (x.guard != y.guard || !same_list(x.owed, y.owed)) return false;
  }
  return true;
}

// A group's choices, put in the order a walk of the conjunction as one
// diagram meets them (false before true at each variable, from the top),
// so that equal conjunctions get equal lists however they were found.
// The levels of all choices are runs of one array, and equal lists are
// found by a hash of their content: a group is stored once.
int Tableau::file(Reducer::Choices c) {
  std::vector<int>& levels = file_levels;
  std::vector<std::size_t>& starts = file_starts;
  levels.clear();
  starts.assign(1, 0);
  for (const auto& choice : c) {
    for (int x : choice.first) levels.push_back(r.next_level_of[idx(x)]);
    std::sort(levels.begin() + static_cast<std::ptrdiff_t>(starts.back()), levels.end());
    starts.push_back(levels.size());
  }
  std::vector<std::size_t> order(c.size());
  for (std::size_t i = 0; i < c.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    auto a = levels.begin() + static_cast<std::ptrdiff_t>(starts[x]), a_end = levels.begin() + static_cast<std::ptrdiff_t>(starts[x + 1]);
    auto b = levels.begin() + static_cast<std::ptrdiff_t>(starts[y]), b_end = levels.begin() + static_cast<std::ptrdiff_t>(starts[y + 1]);
    auto [i, j] = std::mismatch(a, a_end, b, b_end);
    if (i == a_end || j == b_end) return i == a_end && j != b_end;
    return *i > *j;
  });
  Reducer::Choices sorted;
  sorted.reserve(c.size());
  for (std::size_t i : order) sorted.push_back(std::move(c[i]));
  std::uint64_t hash = sorted.size();
  for (const auto& [owed, guard] : sorted) {
    hash = hash_mix(hash, guard);
    for (int x : owed) hash = hash_mix(hash, static_cast<std::uint64_t>(x));
  }
  auto same = [&](const ContentEntry& e) { return e.hash == hash && groups[idx(e.product)] == sorted; };
  if (const ContentEntry* known = group_of_choices.find(hash, same)) return known->product;
  const int id = static_cast<int>(groups.size());
  groups.push_back(std::move(sorted));
  group_of_choices.insert({hash, id, 0});
  return id;
}

// The choices of a conjunction walked as one diagram.  Members implied by
// others leave it as it was: many sets of members share one.
int Tableau::walked(const Reducer::Alternatives& u) {
  if (auto it = group_of_unfolding.find(u); it != group_of_unfolding.end()) return it->second;
  int id = file(r.choices_of(u, limit));
  group_of_unfolding.emplace(u, id);
  return id;
}

int Tableau::walked_set(const std::vector<int>& set) {
  Reducer::Alternatives u{BDD_TRUE};
  for (int g : set) u = r.alt_and(u, r.expand(g));
  return walked(u);
}

// The choices of a group of members.
int Tableau::group(const std::vector<int>& set) {
  if (auto it = group_of.find(set); it != group_of.end()) return it->second;
  // Members of one alternative each make one diagram: its walk costs less
  // than combining their choices.
  bool one_each = std::all_of(set.begin(), set.end(), [&](int g) { return r.expand(g).size() <= 1; });
  int id;
  if (set.size() == 1 || one_each) id = walked_set(set);
  else {
    Reducer::Choices c = member(set[0]);
    std::vector<int> first{set[0]};
    for (std::size_t i = 1; i < set.size() && !r.tableau_cut; i++) {
      first.push_back(set[i]);
      c = r.combine(c, member(set[i]), first, limit);
    }
    id = file(std::move(c));
  }
  group_of.emplace(set, id);
  return id;
}

// The choices of a member that shares no variable with the others: most
// groups are one member, found here by index rather than by list.
int Tableau::single(int g) {
  if (group_alone.size() <= idx(g)) group_alone.resize(idx(g) + 1, -1);
  if (group_alone[idx(g)] < 0) {
    part.assign(1, g);
    int id = group(part);
    group_alone[idx(g)] = id;
  }
  return group_alone[idx(g)];
}

// The product of the choices of groups list[from...]: -1 past the limit.
// Its choices are put at the end of `reached`, and taken back when an
// equal product is there already.
int Tableau::product(std::size_t from) {
  const std::uint64_t key_hash = suffix_hash[from];
  const auto length = static_cast<std::uint32_t>(list.size() - from);
  auto same_key = [&](const ListEntry& e) {
    return e.hash == key_hash && e.length == length &&
           std::equal(list.begin() + static_cast<std::ptrdiff_t>(from), list.end(),
                      product_keys.begin() + static_cast<std::ptrdiff_t>(e.key));
  };
  if (const ListEntry* known = product_of.find(key_hash, same_key)) return known->product;
  // The rest first: it puts its own choices at the end.
  const int rest = from == list.size() ? -1 : product(from + 1);
  if (from < list.size() && rest < 0) return -1;
  const std::size_t first = reached.size();
  if (from == list.size()) reached.push_back({-1, BDD_TRUE});
  else {
    const Product more_of = products[idx(rest)];
    for (const auto& [owed, guard] : groups[idx(list[from])])
      for (std::size_t i = 0; i < more_of.size; i++) {
        Reached more = reached[more_of.first + i];
        Bdd both = r.bdd.and_cube(guard, more.guard);
        if (both == BDD_FALSE) continue;
        if (reached.size() - first >= limit) {
          r.tableau_cut = true;
          reached.truncate(first);
          return -1;
        }
        int head = more.owed;
        for (std::size_t k = owed.size(); k-- > 0;) {
          cells.push_back({owed[k], head, hash_mix(list_hash(head), static_cast<std::uint64_t>(owed[k]))});
          head = static_cast<int>(cells.size()) - 1;
        }
        reached.push_back({head, both});
      }
  }
  // Equal products are one: their states have the same transitions.
  const std::size_t size = reached.size() - first;
  std::uint64_t hash = size;
  for (std::size_t k = first; k < reached.size(); k++)
    hash = hash_mix(hash_mix(hash, reached[k].guard), list_hash(reached[k].owed));
  auto same = [&](const ContentEntry& e) {
    return e.hash == hash && same_content(products[idx(e.product)], first, size);
  };
  int id;
  if (const ContentEntry* known = distinct.find(hash, same)) {
    reached.truncate(first);
    id = known->product;
  } else {
    id = static_cast<int>(products.size());
    products.push_back({first, size, hash});
    distinct.insert({hash, id, 0});
  }
  auto key = static_cast<std::uint32_t>(product_keys.size());
  product_keys.insert(product_keys.end(), list.begin() + static_cast<std::ptrdiff_t>(from), list.end());
  product_of.insert({key_hash, key, length, id, 0});
  return id;
}

std::size_t Tableau::root_of(std::size_t i) {
  while (root[i] != i) i = root[i] = root[root[i]];
  return i;
}

// The groups of a state's members into `list`: members joined by a
// variable they both read, each group led by its first member.
void Tableau::group_members(const std::vector<int>& set) {
  root.resize(set.size());
  reads.resize(set.size());
  for (std::size_t i = 0; i < set.size(); i++) {
    root[i] = i;
    reads[i] = &r.obligations_read(set[i]);
    for (int level : *reads[i]) {
      auto at = idx(level);
      if (reader.size() <= at) reader.resize(at + 1, -1);
      if (reader[at] < 0) {
        reader[at] = static_cast<int>(i);
        continue;
      }
      std::size_t x = root_of(idx(reader[at])), y = root_of(i);
      if (x != y) root[std::max(x, y)] = std::min(x, y);
    }
  }
  for (std::size_t i = 0; i < set.size(); i++)
    for (int level : *reads[i]) reader[idx(level)] = -1;
  // A group's root is its first member; the members of each group are
  // chained in order, in one pass.
  next_in.assign(set.size(), -1);
  last_in.resize(set.size());
  for (std::size_t i = 0; i < set.size(); i++) {
    std::size_t lead = root_of(i);
    if (lead != i) next_in[last_in[lead]] = static_cast<int>(i);
    last_in[lead] = i;
  }
  list.clear();
  for (std::size_t i = 0; i < set.size(); i++) {
    if (root[i] != i) continue;
    if (next_in[i] < 0) {
      list.push_back(single(set[i]));
      continue;
    }
    part.clear();
    for (int j = static_cast<int>(i); j >= 0; j = next_in[idx(j)]) part.push_back(set[idx(j)]);
    list.push_back(group(part));
  }
  suffix_hash.resize(list.size() + 1);
  suffix_hash[list.size()] = 0;
  for (std::size_t i = list.size(); i-- > 0;)
    suffix_hash[i] = hash_mix(suffix_hash[i + 1], static_cast<std::uint64_t>(list[i]));
}

// The set less the members that hold no until and that another member
// implies: they owe no acceptance set, and the others check them already.
// Under [] (p || X^n [] !p) the states are the sets of X^k [] !p owed, 2^n
// of them, where the smallest k of each set says it all.  The two sets
// have the same words, so this merges states as the simulation quotient
// does, and -p turns it off with the quotient: a state with fewer members
// has more edges, which only the reductions take back.  False, with
// `kept` untouched, when no member goes: most sets lose none.
bool Tableau::without_implied(const std::vector<int>& set, std::vector<int>& kept) {
  const bool merging = r.options.logic_simplification && r.options.automaton_simplification;
  if (!merging || set.size() < 2 || set.size() > kMaxImplied) return false;
  gone.assign(set.size(), 0);
  bool any = set.back() < formulas_known ? drop_known(set) : drop_asked(set);
  if (!any) return false;
  kept.clear();
  for (std::size_t i = 0; i < set.size(); i++)
    if (!gone[i]) kept.push_back(set[i]);
  return true;
}

// The set with every X^k e added that lies between two members X^i e and
// X^j e of one pure eventuality e, i < k < j; false, with `filled`
// untouched, when none is missing or the tableau only notes that some is
// (Reducer::Change).  X^j e implies X^k e for k < j, so the words stay:
// under [] (p -> X^n <> q) the 2^n sets of X^k <> q owed become the
// n (n + 1) / 2 ranges and the empty set.  Dropping the members between
// instead would make as many states, but other ones, which the reductions
// merged worse ((X q) V X^6 <> r: 14 states against 9); keeping the
// greatest alone would be wrong: each new one would put the others off,
// and [] p would pass [] (p -> X X X <> q).
bool Tableau::with_between(const std::vector<int>& set, std::vector<int>& filled) {
  const bool merging = r.options.logic_simplification && r.options.automaton_simplification;
  if (!merging || r.ranges == Reducer::Change::off || set.size() < 2 || set.size() > kMaxImplied) return false;
  // Once one gap is noted, the others change nothing.
  if (r.ranges == Reducer::Change::noted && r.second_pays) return false;
  chains.clear();
  if (chain_of.size() < r.formulas.size()) chain_of.resize(r.formulas.size(), {-2, 0});
  for (int f : set) {
    auto& [base, depth] = chain_of[idx(f)];
    if (base == -2) {
      int e = f, d = 0;
      for (; r.formulas[idx(e)].op == ROp::Next; d++) e = r.formulas[idx(e)].kids[0];
      const bool owed = r.formulas[idx(e)].eventual && !r.formulas[idx(e)].safe;
      base = owed ? e : -1;
      depth = d;
    }
    if (base >= 0) chains.push_back({base, depth, f});
  }
  if (chains.size() < 2) return false;
  std::sort(chains.begin(), chains.end());
  bool added = false;
  for (std::size_t i = 0, j; i < chains.size(); i = j) {
    for (j = i + 1; j < chains.size() && chains[j].base == chains[i].base; j++) {}
    const int least = chains[i].depth, greatest = chains[j - 1].depth;
    if (greatest - least + 1 == static_cast<int>(j - i)) continue;
    if (r.ranges == Reducer::Change::noted) {
      r.second_pays = true;
      return false;
    }
    if (!added) filled = set;
    added = true;
    // The steps missing are links of the greatest member's own chain.
    std::size_t k = j - 1;
    for (int g = chains[k].member, depth = greatest; depth > least; depth--, g = r.formulas[idx(g)].kids[0]) {
      if (chains[k].depth == depth) k--;
      else filled.push_back(g);
    }
  }
  if (!added) return false;
  std::sort(filled.begin(), filled.end());
  return true;
}

// without_implied()'s test, asking r.implies() of each pair in turn.
bool Tableau::drop_asked(const std::vector<int>& set) {
  bool any = false;
  for (std::size_t i = 0; i < set.size(); i++) {
    if (!r.formulas[idx(set[i])].safe) continue;
    for (std::size_t j = 0; j < set.size() && !gone[i]; j++)
      if (j != i && !gone[j] && r.implies(set[j], set[i])) gone[i] = 1;
    any = any || gone[i];
  }
  return any;
}

// The same test, asking r.implies() the same pairs in the same order, but
// passing over the pairs it answered false before, a word of members at a
// time: a tableau of ten thousand states asks millions of pairs, nearly
// all of them again.  The set is sorted, so its members come in the order
// of their bits.  An answer of r.implies() never changes once given.
bool Tableau::drop_known(const std::vector<int>& set) {
  const std::size_t words = known_words;
  for (std::size_t j = 0; j < set.size(); j++) {
    auto f = idx(set[j]);
    members_bits[f / 64] |= std::uint64_t{1} << (f % 64);
    place_of[f] = static_cast<int>(j);
  }
  const std::size_t low = idx(set.front()) / 64, high = idx(set.back()) / 64;
  bool any = false;
  for (std::size_t i = 0; i < set.size(); i++) {
    if (!r.formulas[idx(set[i])].safe) continue;
    const auto g = idx(set[i]);
    std::uint64_t* no = known_false.data() + g * words;
    std::uint64_t* yes = known_true.data() + g * words;
    for (std::size_t w = low; w <= high && !gone[i]; w++) {
      for (std::uint64_t open = members_bits[w] & ~no[w]; open && !gone[i]; open &= open - 1) {
        const std::size_t f = w * 64 + idx(std::countr_zero(open));
        const std::uint64_t bit = std::uint64_t{1} << (f % 64);
        if (f == g || gone[idx(place_of[f])]) continue;
        bool holds = (yes[w] & bit) != 0;
        if (!holds) {
          holds = r.implies(static_cast<int>(f), static_cast<int>(g));
          (holds ? yes : no)[w] |= bit;
        }
        if (holds) gone[i] = 1;
      }
    }
    any = any || gone[i];
  }
  for (int f : set) members_bits[idx(f) / 64] = 0;
  return any;
}

std::uint64_t Tableau::set_hash(const std::vector<int>& set) {
  std::uint64_t h = set.size();
  for (int f : set) h = (h ^ static_cast<std::uint32_t>(f)) * 0x9e3779b97f4a7c15ULL + (h >> 29);
  return h ^ (h >> 32);
}

void Tableau::keep_state(const std::vector<int>& set, std::uint64_t hash, int id) {
  auto key = static_cast<std::uint32_t>(formula_keys.size());
  formula_keys.insert(formula_keys.end(), set.begin(), set.end());
  by_formulas.insert({hash, key, static_cast<std::uint32_t>(set.size()), id, 0});
}

// The state of a set of formulas, made when new; -1 when it has no run.
int Tableau::state_of(const std::vector<int>& set) {
  assert(std::is_sorted(set.begin(), set.end()) && std::adjacent_find(set.begin(), set.end()) == set.end());
  // Members implied by others stay: dropping them would lose the
  // acceptance sets that make a state discharge what it owes (a member
  // like p V X <> q implies <> q, yet only the <> q copy is ever
  // fulfilled).
  const std::uint64_t hash = set_hash(set);
  auto same = [&](const ListEntry& e) {
    return e.hash == hash && e.length == set.size() &&
           std::equal(set.begin(), set.end(), formula_keys.begin() + static_cast<std::ptrdiff_t>(e.key));
  };
  if (const ListEntry* known = by_formulas.find(hash, same)) return known->product;
  if (std::vector<int> filled; with_between(set, filled)) {
    int id = state_of(filled);
    keep_state(set, hash, id);
    return id;
  }
  if (std::vector<int> kept; without_implied(set, kept)) {
    int id = state_of(kept);
    keep_state(set, hash, id);
    return id;
  }
  if (members.size() >= limit) {
    r.tableau_cut = true;
    return -1;
  }
  group_members(set);
  int id = -1;
  int p = r.tableau_cut ? -1 : product(0);
  if (p >= 0 && products[idx(p)].size > 0) {
    if (r.options.on_the_fly_simplification) {
      if (auto it = by_product.find(p); it != by_product.end()) id = it->second;
    }
    if (id < 0) {
      id = static_cast<int>(members.size());
      // The members are only ever shown in the -d listings.
      members.push_back(r.options.describe ? set : std::vector<int>{});
      product_at.push_back(p);
      by_product.emplace(p, id);
    }
  }
  keep_state(set, hash, id);
  return id;
}

// The edges of state s, one per target, made in the order of its product's
// choices; their targets are made as they are met.
std::vector<REdge> Tableau::edges_of(std::size_t s) {
  std::vector<REdge> edges;
  // Indexes, not references: state_of() adds products.
  auto p = idx(product_at[s]);
  std::vector<int>& owed = owed_next;
  for (std::size_t c = 0; c < products[p].size; c++) {
    Reached to = reached[products[p].first + c];
    owed.clear();
    for (int i = to.owed; i >= 0; i = cells[idx(i)].next)
      owed.push_back(cells[idx(i)].formula);
    std::sort(owed.begin(), owed.end());
    int dst = state_of(owed);
    if (dst < 0) continue;
    Bdd guard = r.closed(to.guard);
    if (edge_to.size() <= idx(dst)) edge_to.resize(idx(dst) + 1, -1);
    int& at = edge_to[idx(dst)];
    if (at < 0) {
      at = static_cast<int>(edges.size());
      edges.push_back({dst, guard});
    } else edges[idx(at)].guard = r.bdd.Or(edges[idx(at)].guard, guard);
  }
  for (const REdge& e : edges) edge_to[idx(e.dst)] = -1;
  return edges;
}

// The states reached from f's members, in the order they are made.
RAutomaton Tableau::build(int f) {
  RAutomaton a;
  std::vector<int> start;
  if (r.formulas[idx(f)].op == ROp::And) start = r.formulas[idx(f)].kids;
  else start.push_back(f);
  std::sort(start.begin(), start.end());
  start.erase(std::unique(start.begin(), start.end()), start.end());
  if (state_of(start) < 0) return a;

  std::size_t edges = 0;
  for (std::size_t s = 0; s < members.size(); s++) {
    if (r.tableau_cut) return RAutomaton{};
    r.report.tick("generalized Buchi automaton (reduced)", static_cast<int>(s), 0);
    a.out.push_back(edges_of(s));
    edges += a.out.back().size();
    if (edges > edge_limit) r.tableau_cut = true;
  }
  if (r.tableau_cut) return RAutomaton{};

  a.sets = r.promises;
  // The states' formulas are only ever shown in the -d listings.
  for (std::size_t s = 0; s < a.out.size() && r.options.describe; s++) {
    std::string name;
    for (int g : members[s]) {
      if (!name.empty()) name += " && ";
      name += r.text(g);
    }
    a.names.push_back(name.empty() ? "true" : name);
  }
  a.level.assign(a.out.size(), 0);
  return a;
}

}  // namespace

// How many steps ahead f looks through X, && and || alone.
int Reducer::lookahead(int f, std::vector<int>& known) const {
  if (known[idx(f)] >= 0) return known[idx(f)];
  const RFormula& x = formulas[idx(f)];
  int d = 0;
  if (x.op == ROp::Next) d = 1 + lookahead(x.kids[0], known);
  else if (x.op == ROp::And || x.op == ROp::Or)
    for (int c : x.kids) d = std::max(d, lookahead(c, known));
  return known[idx(f)] = d;
}

// With the acceptance trick, [] <> c for a c that looks d > 1 steps ahead
// rests d - 1 steps after each c it meets, as X^(d-1) [] <> c, which is
// [] <> c: infinitely many c are infinitely many that do not overlap.
// Left to start a c at every step, it owes the obligations of each c not
// yet through, every subset of them: 3^10 states for [] <> (a <-> X^10 a).
// The resting members are made here, before the tables of the tableau
// are sized by the formulas.
void Reducer::rest_after(int f) {
  resting_of.assign(formulas.size(), -1);
  if (!options.acceptance_trick) return;
  std::vector<char> seen(formulas.size(), 0);
  std::vector<int> todo{f}, recurring;
  while (!todo.empty()) {
    int g = todo.back();
    todo.pop_back();
    if (seen[idx(g)]) continue;
    seen[idx(g)] = 1;
    if (is_gf(g)) recurring.push_back(g);
    for (int c : formulas[idx(g)].kids) todo.push_back(c);
  }
  std::sort(recurring.begin(), recurring.end());
  std::vector<int> known(formulas.size(), -1);
  for (int g : recurring) {
    int c = formulas[idx(formulas[idx(g)].kids[1])].kids[1];
    int d = lookahead(c, known);
    int rest = g;
    for (int k = 1; k < d; k++) rest = intern(ROp::Next, -1, {rest});
    if (rest != g) resting_of[idx(g)] = rest;
  }
  resting_of.resize(formulas.size(), -1);
}

RAutomaton Reducer::tableau_states(int f, std::size_t limit, std::size_t edge_limit) {
  // implies() may ask for the constants: they exist before the tables
  // below are sized by the formulas.
  f_true();
  f_false();
  rest_after(f);
  expansion.assign(formulas.size(), {});
  expanded.assign(formulas.size(), 0);
  next_level_of.assign(formulas.size(), -1);
  promise_of.assign(formulas.size(), -1);
  read_of.assign(formulas.size(), {});
  read_known.assign(formulas.size(), 0);
  Tableau t(*this, limit, edge_limit);
  return t.build(f);
}

}  // namespace kestro
