// The reduced Buchi automaton as the writers see it, and the -d and -s
// reports of the -r stages.
#include <algorithm>

#include "reduce.hpp"

namespace kestro {

namespace {

// The all-accepting state: it accepts and loops on every input, owing
// nothing.
bool accepts_everything(const RAutomaton& a, int s) {
  for (const REdge& e : a.out[idx(s)])
    if (e.dst == s && e.guard == BDD_TRUE) return true;
  return false;
}

}  // namespace

// The view's arrays at their final sizes, counted from the covers the
// view then writes (kept by claim_cubes, found in the same order): a large
// claim's literals, doubled as they grew, were copied and faulted in again
// and again (the copying alone was 16% of ccj-alpha 16's run).
template <typename Upper>
void Reducer::reserve_view(const RAutomaton& a, const std::vector<int>& order, int everything, Upper& upper_of,
                           AutomatonView& v) {
  std::size_t edges = 1, guards = 1, literals = 0;
  std::vector<std::pair<int, bool>> one;
  for (int s : order) {
    if (s == everything) continue;
    const auto& lines = a.out[idx(s)];
    edges += lines.size();
    for (std::size_t i = 0; i < lines.size(); i++) {
      const Bdd lower = no_sets(lines[i].guard);
      if (bdd.cube(lower, one)) {
        guards++;
        literals += one.size();
        continue;
      }
      const Cover& cover = claim_cubes(lower, upper_of(s, i));
      const Cubes& cubes = cover.below ? cover.below->cubes : cover.cubes;
      guards += cubes.size();
      for (const auto& cube : cubes) literals += cube.size() + cover.prefix.size();
    }
  }
  v.states.reserve(a.out.size());
  v.edges.reserve(edges);
  v.guards.reserve(guards);
  v.literals.reserve(literals);
}

// Labels keep the claim's scheme: the initial state is T0_init or
// accept_init, the others T<level>_S<n> or accept_S<n>, and the first state
// that accepts everything is accept_all, written last.
AutomatonView Reducer::view(const RAutomaton& a) {
  AutomatonView v;
  for (const std::string& p : predicates) v.predicates.emplace_back(p);
  if (a.size() == 0) {
    v.form = AutomatonView::Form::no_state;
    v.states.push_back({"T0_init", false, false, 0, 0});
    return v;
  }
  if (accepts_everything(a, a.init)) {
    v.form = AutomatonView::Form::accept_everything;
    v.states.push_back({"accept_init", true, false, 0, 1});
    v.edges.push_back({0, 0, 1});
    v.guards.push_back({0, 0});
    return v;
  }
  int everything = -1;
  for (int s = 0; s < a.size() && everything < 0; s++)
    if (s != a.init && accepts_everything(a, s)) everything = s;
  std::vector<int> order;
  order.push_back(a.init);
  for (int s = 0; s < a.size(); s++)
    if (s != a.init && s != everything) order.push_back(s);
  if (everything >= 0) order.push_back(everything);
  std::vector<std::size_t> index(idx(a.size()));
  // The loose guards cost a simulation: found when a guard is not one cube.
  std::vector<std::vector<Bdd>> upper;
  auto upper_of = [&](int s, std::size_t i) {
    if (upper.empty()) upper = loose_guards(a);
    return upper[idx(s)][i];
  };
  for (std::size_t i = 0; i < order.size(); i++) index[idx(order[i])] = i;
  std::vector<std::pair<int, bool>> one;
  reserve_view(a, order, everything, upper_of, v);

  for (int s : order) {
    std::string label;
    bool accepting = this->accepting(a, s);
    if (s == everything) label = "accept_all";
    else if (s == a.init) label = accepting ? "accept_init" : "T0_init";
    else if (accepting) label = std::string("accept_S").append(std::to_string(index[idx(s)]));
    else label = std::string("T").append(std::to_string(a.level[idx(s)])).append("_S").append(std::to_string(index[idx(s)]));
    v.states.push_back({label, accepting, s == everything, v.edges.size(), 0});
    if (s == everything) {
      v.edges.push_back({order.size() - 1, v.guards.size(), 1});
      v.guards.push_back({v.literals.size(), 0});
      v.states.back().edges = 1;
      continue;
    }
    const auto& lines = a.out[idx(s)];
    for (std::size_t i = 0; i < lines.size(); i++) {
      int dst = lines[i].dst;
      auto put_literals = [&](const std::vector<std::pair<int, bool>>& literals) {
        for (auto [level, positive] : literals)
          v.literals.push_back({static_cast<std::uint32_t>(letter_at(level)), positive ? 1u : 0u});
      };
      auto put = [&](const std::vector<std::pair<int, bool>>& cube) {
        std::size_t first = v.literals.size();
        put_literals(cube);
        v.guards.push_back({first, v.literals.size() - first});
      };
      const Bdd lower = no_sets(lines[i].guard);
      // A guard of one cube is its own cover (what claim_cubes finds too:
      // no cover of more letters has fewer than one cube), read off the
      // diagram without keeping it: most guards of the large claims are
      // such cubes, each met once.
      if (bdd.cube(lower, one)) {
        v.edges.push_back({index[idx(dst)], v.guards.size(), 1});
        put(one);
        continue;
      }
      const Cover& cover = claim_cubes(lower, upper_of(s, i));
      v.edges.push_back({index[idx(dst)], v.guards.size(), cover.size()});
      if (!cover.below) {
        for (const auto& cube : cover.cubes) put(cube);
        continue;
      }
      for (const auto& cube : cover.below->cubes) {
        std::size_t first = v.literals.size();
        put_literals(cover.prefix);
        put_literals(cube);
        v.guards.push_back({first, v.literals.size() - first});
      }
    }
    v.states.back().edges = lines.size();
  }
  return v;
}

// The alternatives the claim writes for an edge: an irredundant cover of
// its own letters, or of more of those it may read when that takes fewer
// alternatives (more letters also mean more choices for the model
// checker, so only fewer alternatives pay for them).
//
// Large claims repeat few guards (at tv-uu n = 11, 4095 on 110961 edges),
// so each cover is found once; finding it again would make no node.
const Reducer::Cover& Reducer::claim_cubes(Bdd lower, Bdd upper) {
  auto [at, fresh] = covers.try_emplace(static_cast<std::uint64_t>(lower) << 32 | upper, nullptr);
  if (!fresh) return *at->second;
  const Cover& tight = cover(lower, lower);
  const Cover* r = &tight;
  if (upper != lower) {
    const Cover& loose = cover(lower, upper);
    if (loose.size() < tight.size()) r = &loose;
  }
  at->second = r;
  return *r;
}

// isop(lower, upper) of the diagram package, each answer kept: the claims'
// guards are mostly long cubes above a small choice, such as "p1 && ... &&
// p16 && q1 && ... && q14 && (!q15 || !q16)" at ccj-alpha 16, and the same
// choices recur below many cubes, which the package's recursion covers
// again each time.  Where both diagrams test the same variable and are
// false on the same side, the cover is that literal before the cover of
// the other side, read off without a step of the recursion.  The steps
// that are taken make the package's nodes in the package's order (a step
// found again would make none), so the claims and the node numbers stay
// as they were.
const Reducer::Cover& Reducer::cover(Bdd lower, Bdd upper) {
  auto [at, fresh] = sub_covers.try_emplace(static_cast<std::uint64_t>(lower) << 32 | upper);
  Cover& r = at->second;  // the map's nodes stay where they are
  if (!fresh) return r;
  if (lower == BDD_FALSE) return r;  // no cube, false
  if (upper == BDD_TRUE) {
    r.result = BDD_TRUE;
    r.cubes.emplace_back();  // the empty cube
    return r;
  }
  std::vector<std::pair<int, bool>> prefix;
  Bdd l = lower, u = upper;
  while (l > BDD_TRUE && u > BDD_TRUE && bdd.level(l) == bdd.level(u)) {
    const bool positive = bdd.lo(l) == BDD_FALSE && bdd.lo(u) == BDD_FALSE;
    if (!positive && (bdd.hi(l) != BDD_FALSE || bdd.hi(u) != BDD_FALSE)) break;
    prefix.push_back({bdd.level(l), positive});
    l = positive ? bdd.hi(l) : bdd.lo(l);
    u = positive ? bdd.hi(u) : bdd.lo(u);
  }
  if (prefix.empty()) {
    cover_step(lower, upper, r);
    return r;
  }
  const Cover& below = cover(l, u);
  Bdd result = below.result;
  for (std::size_t i = prefix.size(); i-- > 0;) {
    const auto [level, positive] = prefix[i];
    result = positive ? bdd.make(level, BDD_FALSE, result) : bdd.make(level, result, BDD_FALSE);
  }
  r.result = result;
  r.prefix = std::move(prefix);
  r.below = &below;  // found by a step, so with cubes of its own
  return r;
}

// The cubes of c, each after the literal (level, positive) unless level is
// negative, appended to out.
void Reducer::append_cubes(const Cover& c, int level, bool positive, Cubes& out) {
  auto add = [&](const std::vector<std::pair<int, bool>>& before, const std::vector<std::pair<int, bool>>& cube) {
    out.emplace_back();
    auto& to = out.back();
    to.reserve((level >= 0) + before.size() + cube.size());
    if (level >= 0) to.push_back({level, positive});
    to.insert(to.end(), before.begin(), before.end());
    to.insert(to.end(), cube.begin(), cube.end());
  };
  static const std::vector<std::pair<int, bool>> none;
  if (c.below)
    for (const auto& cube : c.below->cubes) add(c.prefix, cube);
  else
    for (const auto& cube : c.cubes) add(none, cube);
}

Reducer::Cubes Reducer::cubes_of(const Cover& c) {
  Cubes out;
  append_cubes(c, -1, false, out);
  return out;
}

// One step of Minato-Morreale on the top variable of lower and upper, in
// the package's order of operations, the covers below from cover().
void Reducer::cover_step(Bdd lower, Bdd upper, Cover& r) {
  const int ll = bdd.level(lower), lu = bdd.level(upper);
  const int top = ll < lu ? ll : lu;
  const Bdd l0 = ll == top ? bdd.lo(lower) : lower, l1 = ll == top ? bdd.hi(lower) : lower;
  const Bdd u0 = lu == top ? bdd.lo(upper) : upper, u1 = lu == top ? bdd.hi(upper) : upper;
  const Bdd only0 = bdd.Diff(l0, u1);
  const Cover& c0 = cover(only0, u0);
  const Bdd r0 = c0.result;
  append_cubes(c0, top, false, r.cubes);
  const Bdd only1 = bdd.Diff(l1, u0);
  const Cover& c1 = cover(only1, u1);
  const Bdd r1 = c1.result;
  append_cubes(c1, top, true, r.cubes);
  const Bdd rest1 = bdd.Diff(l1, r1);
  const Bdd rest0 = bdd.Diff(l0, r0);
  const Bdd rest = bdd.Or(rest0, rest1);
  const Bdd both = bdd.And(u0, u1);
  const Cover& cd = cover(rest, both);
  const Bdd rd = cd.result;
  append_cubes(cd, -1, false, r.cubes);
  const Bdd with1 = bdd.make(top, BDD_FALSE, r1);
  const Bdd with0 = bdd.make(top, r0, BDD_FALSE);
  const Bdd either = bdd.Or(with0, with1);
  r.result = bdd.Or(either, rd);
}

// Claim transitions: the guard alternatives of every state.
int Reducer::transitions(const RAutomaton& a) {
  int count = 0;
  std::vector<std::vector<Bdd>> upper;  // as in view(), found when needed
  std::vector<std::pair<int, bool>> one;
  for (std::size_t s = 0; s < a.out.size(); s++)
    for (std::size_t i = 0; i < a.out[s].size(); i++) {
      Bdd lower = no_sets(a.out[s][i].guard);
      if (bdd.cube(lower, one)) {
        count++;  // as view() writes it
        continue;
      }
      if (upper.empty()) upper = loose_guards(a);
      count += static_cast<int>(claim_cubes(lower, upper[s][i]).size());
    }
  return count;
}

// The predicates of a cube; its sets are put by put_sets.
void Reducer::put_cube(const std::vector<std::pair<int, bool>>& cube) {
  bool first = true;
  for (auto [level, positive] : cube) {
    if (!is_letter(level)) continue;
    if (!first) report.put(" & ");
    if (!positive) report.put("!");
    report.put(predicates[idx(letter_at(level))]);
    first = false;
  }
  if (first) report.put("1");
}

// The sets an edge of this cube is in: those it does not owe.
void Reducer::put_sets(const RAutomaton& a, const std::vector<std::pair<int, bool>>& cube) {
  report.put(" : {");
  bool first = true;
  for (int i = 0; i < a.sets; i++) {
    bool owed = std::any_of(cube.begin(), cube.end(), [&](auto l) { return l.first == set_level(i) && l.second; });
    if (owed) continue;
    if (!first) report.put(",");
    report.put(std::to_string(i));
    first = false;
  }
  report.put("}");
}

// The -d listing of a stage: per state its formulas or its level, then a
// line per guard alternative of each edge, with the edge's acceptance sets
// while they are on edges.
void Reducer::list(const RAutomaton& a, const char* title) {
  report.put(title);
  if (a.size() == 0) {
    report.put("empty automaton, refuses all words\n");
    return;
  }
  auto name = [&](int s) {
    if (!a.state_based) return std::to_string(s);
    if (s == a.init) return std::string("init");
    std::string n = accepting(a, s) ? std::string("accept") : std::string("T").append(std::to_string(a.level[idx(s)]));
    return n.append("_").append(std::to_string(s));
  };
  if (!a.state_based) {
    report.put("init : ");
    report.put(std::to_string(a.init));
    report.put("\n");
  }
  for (int s = 0; s < a.size(); s++) {
    report.put("state ");
    report.put(name(s));
    if (!a.state_based) {
      report.put(" (");
      report.put(a.names[idx(s)]);
      report.put(")");
    }
    report.put("\n");
    for (const REdge& e : a.out[idx(s)])
      for (const auto& cube : bdd.cubes(a.state_based ? no_sets(e.guard) : e.guard)) {
        put_cube(cube);
        report.put(" -> ");
        report.put(name(e.dst));
        if (!a.state_based) put_sets(a, cube);
        report.put("\n");
      }
  }
}

void Reducer::report_stage(const char* label, const RAutomaton& a) {
  if (!options.statistics) return;
  report.report_time(label);
  report.put("\n");
  report.put(std::to_string(a.size()));
  report.put(" states, ");
  report.put(std::to_string(transitions(a)));
  report.put(" transitions\n");
}

}  // namespace kestro
