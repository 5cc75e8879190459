// The formulas of -r: the front end's tree read into interned formulas in
// negation normal form, with language-preserving rewriting on top of the
// front end's (when -l is not given).  The rules are those of pure
// eventualities and universalities, X pulled out of other operators, and
// the absorption of G F and F G.
#include <algorithm>

#include "reduce.hpp"

namespace kestro {

int Reducer::predicate(const Symbol* s) {
  auto [at, fresh] = predicate_of.try_emplace(s, static_cast<int>(predicates.size()));
  if (fresh) predicates.emplace_back(s->name);
  return at->second;
}

// One id per distinct formula; the key spells the operator, the predicate
// and the operand ids.
int Reducer::intern(ROp op, int ap, std::vector<int> kids) {
  std::string key;
  key.push_back(static_cast<char>('a' + static_cast<int>(op)));
  key += std::to_string(ap);
  for (int c : kids) {
    key.push_back(',');
    key += std::to_string(c);
  }
  auto [at, fresh] = formula_ids.try_emplace(key, static_cast<int>(formulas.size()));
  if (!fresh) return at->second;
  RFormula f{op, ap, std::move(kids), false, false, op != ROp::Until};
  for (int c : f.kids) f.safe = f.safe && formulas[idx(c)].safe;
  auto all = [&](auto flag) {
    for (int c : f.kids)
      if (!(formulas[idx(c)].*flag)) return false;
    return true;
  };
  switch (op) {
    case ROp::True:
    case ROp::False: f.eventual = f.universal = true; break;
    case ROp::Ap:
    case ROp::NotAp: break;
    case ROp::And:
    case ROp::Or:
    case ROp::Next:
      f.eventual = all(&RFormula::eventual);
      f.universal = all(&RFormula::universal);
      break;
    case ROp::Until: {
      const RFormula& l = formulas[idx(f.kids[0])];
      const RFormula& r = formulas[idx(f.kids[1])];
      f.eventual = l.op == ROp::True || r.eventual;
      f.universal = l.universal && r.universal;  // then f is l U r with both G-closed
      break;
    }
    case ROp::Release: {
      const RFormula& l = formulas[idx(f.kids[0])];
      const RFormula& r = formulas[idx(f.kids[1])];
      f.universal = l.op == ROp::False || r.universal;
      f.eventual = l.eventual && r.eventual;
      break;
    }
  }
  formulas.push_back(std::move(f));
  return at->second;
}

bool Reducer::is_eventually(int f) const {
  const RFormula& x = formulas[idx(f)];
  return x.op == ROp::Until && formulas[idx(x.kids[0])].op == ROp::True;
}

bool Reducer::is_always(int f) const {
  const RFormula& x = formulas[idx(f)];
  return x.op == ROp::Release && formulas[idx(x.kids[0])].op == ROp::False;
}

bool Reducer::is_gf(int f) const {
  return is_always(f) && is_eventually(formulas[idx(f)].kids[1]);
}

// The front end leaves negation on predicates only; a negation anywhere
// else is pushed inwards here all the same.
int Reducer::from_tree(const Node* n, bool negated) {
  switch (n->type) {
    case TOK_TRUE: return negated ? f_false() : f_true();
    case TOK_FALSE: return negated ? f_true() : f_false();
    case TOK_PREDICATE: return intern(negated ? ROp::NotAp : ROp::Ap, predicate(n->sym), {});
    case TOK_NOT: return from_tree(n->lft, !negated);
    case TOK_NEXT: return mk_next(from_tree(n->lft, negated));
    case TOK_AND:
    case TOK_OR: {
      int l = from_tree(n->lft, negated), r = from_tree(n->rgt, negated);
      return (n->type == TOK_AND) != negated ? mk_and({l, r}) : mk_or({l, r});
    }
    case TOK_UNTIL:
    case TOK_RELEASE: {
      int l = from_tree(n->lft, negated), r = from_tree(n->rgt, negated);
      return (n->type == TOK_UNTIL) != negated ? mk_until(l, r) : mk_release(l, r);
    }
    default: return negated ? f_true() : f_false();
  }
}

// The formula of tree n, with the conjunctions that join_eventualities()
// takes noted, or joined in the second construction.
int Reducer::read(const Node* n) {
  joins = second ? Change::made : Change::noted;
  const int f = from_tree(n, false);
  joins = Change::off;
  return f;
}

// a && b: flattened, sorted, without repeats, false on a complementary
// pair.  With rewriting: X a && X b = X (a && b), F G a && F G b =
// F G (a && b), (a U c) && (b U c) = (a && b) U c, (a R b) && (a R c) =
// a R (b && c), and an operand that another one implies is dropped.  G a
// && G b stays apart (G is distributed instead), so that each member can
// loop on its own.
int Reducer::mk_and(std::vector<int> kids) {
  std::vector<int> flat;
  for (int c : kids) {
    const RFormula& f = formulas[idx(c)];
    if (f.op == ROp::False) return f_false();
    if (f.op == ROp::True) continue;
    if (f.op == ROp::And) flat.insert(flat.end(), f.kids.begin(), f.kids.end());
    else flat.push_back(c);
  }
  std::sort(flat.begin(), flat.end());
  flat.erase(std::unique(flat.begin(), flat.end()), flat.end());
  for (int c : flat) {
    const RFormula& f = formulas[idx(c)];
    if (f.op == ROp::Ap && std::binary_search(flat.begin(), flat.end(), intern(ROp::NotAp, f.ap, {})))
      return f_false();
  }
  if (options.logic_simplification && flat.size() > 1) {
    std::vector<int> nexts, persist, rest;
    for (int c : flat) {
      const RFormula& f = formulas[idx(c)];
      if (f.op == ROp::Next) nexts.push_back(f.kids[0]);
      else if (is_eventually(c) && is_always(f.kids[1])) persist.push_back(formulas[idx(f.kids[1])].kids[1]);
      else rest.push_back(c);
    }
    bool changed = join_eventualities(rest, persist) || nexts.size() > 1 || persist.size() > 1;
    // Untils with a common right operand, releases with a common left one.
    for (std::size_t i = 0; i < rest.size() && !changed; i++)
      for (std::size_t j = i + 1; j < rest.size() && !changed; j++) {
        const RFormula& x = formulas[idx(rest[i])];
        const RFormula& y = formulas[idx(rest[j])];
        if (x.op != y.op) continue;
        int x0 = x.kids.empty() ? -1 : x.kids[0], x1 = x.kids.size() < 2 ? -1 : x.kids[1];
        int y0 = y.kids.empty() ? -1 : y.kids[0], y1 = y.kids.size() < 2 ? -1 : y.kids[1];
        if (x.op == ROp::Until && x1 == y1 && !is_eventually(rest[i]) && !is_eventually(rest[j])) {
          int merged = mk_until(mk_and({x0, y0}), x1);
          rest.erase(rest.begin() + static_cast<long>(j));
          rest[i] = merged;
          changed = true;
        } else if (x.op == ROp::Release && x0 == y0 && !is_always(rest[i]) && !is_always(rest[j])) {
          int merged = mk_release(x0, mk_and({x1, y1}));
          rest.erase(rest.begin() + static_cast<long>(j));
          rest[i] = merged;
          changed = true;
        }
      }
    if (changed) {
      if (!nexts.empty()) rest.push_back(nexts.size() > 1 ? mk_next(mk_and(nexts)) : mk_next(nexts[0]));
      if (!persist.empty()) rest.push_back(mk_eventually(mk_always(mk_and(persist))));
      return mk_and(rest);
    }
  }
  if (options.logic_simplification) absorb(flat, true);
  if (flat.empty()) return f_true();
  if (flat.size() == 1) return flat[0];
  return intern(ROp::And, -1, std::move(flat));
}

// The pure universality u where f says F u: f is F u itself, or an || of
// such (one at least) and of members both pure eventualities and pure
// universalities (e = F e); -1 otherwise.  <> [] b counts as F of [] b,
// though it is such an e itself.  An || builds its u only when asked: the
// first construction only looks, and a formula made there would move the
// ids of the ones after it.
int Reducer::universal_under_f(int f, bool build) {
  const RFormula& x = formulas[idx(f)];
  if (is_eventually(f)) return formulas[idx(x.kids[1])].universal ? x.kids[1] : -1;
  if (x.op != ROp::Or) return -1;
  std::vector<int> under;
  bool any = false;
  for (int d : x.kids) {
    const RFormula& y = formulas[idx(d)];
    if (is_eventually(d) && formulas[idx(y.kids[1])].universal) {
      under.push_back(y.kids[1]);
      any = true;
    } else if (y.eventual && y.universal) {
      under.push_back(d);
    } else {
      return -1;
    }
  }
  if (!any) return -1;
  return build ? mk_or(under) : f;
}

// F u1 && ... && F un = F (u1 && ... && un) for pure universalities: from
// where the last of them holds on, all do.  Taken for the members of a
// conjunction (`rest`, and the F G members in `persist`) that say F u when
// one of them is an ||: [] <> a1 || <> [] b1, which is F ([] <> a1 || []
// b1).  The automaton then waits once for all of them, 2^n + 1 tableau
// states for n such members instead of 3^n + 1, but it is not always the
// smaller, so only the second construction joins them, and only from
// kJoinMembers members on: below, no claim of the families that have them
// was smaller so (streett, gf-chain, gh-r), and the second construction
// doubled the time of the small ones (gh-r 4: 65 ms under -r against 6 ms
// by default).  True when the members were joined.
bool Reducer::join_eventualities(std::vector<int>& rest, std::vector<int>& persist) {
  constexpr std::size_t kJoinMembers = 5;
  if (joins == Change::off) return false;
  // A member joined before counts its own: the formula is read two
  // members at a time, so F (u1 && ... && u5) && F u6 is where n = 6 is.
  std::size_t joinable = persist.size(), ors = 0;
  for (int c : rest) {
    const int u = universal_under_f(c, false);
    if (u < 0) continue;
    const RFormula& x = formulas[idx(c)];
    joinable += x.op == ROp::Until && formulas[idx(u)].op == ROp::And ? formulas[idx(u)].kids.size() : 1;
    ors += x.op == ROp::Or;
  }
  if (joinable < kJoinMembers || ors == 0) return false;
  if (joins == Change::noted) {
    second_pays = true;
    return false;
  }
  std::vector<int> under, others;
  for (int y : persist) under.push_back(mk_always(y));
  for (int c : std::vector<int>(rest)) {
    const int u = universal_under_f(c, true);
    (u >= 0 ? under : others).push_back(u >= 0 ? u : c);
  }
  others.push_back(mk_eventually(mk_and(under)));
  rest = std::move(others);
  persist.clear();
  return true;
}

// The dual of mk_and: X a || X b = X (a || b), F a || F b = F (a || b),
// G F a || G F b = G F (a || b), (a U b) || (a U c) = a U (b || c),
// (a R c) || (b R c) = (a || b) R c.
int Reducer::mk_or(std::vector<int> kids) {
  std::vector<int> flat;
  for (int c : kids) {
    const RFormula& f = formulas[idx(c)];
    if (f.op == ROp::True) return f_true();
    if (f.op == ROp::False) continue;
    if (f.op == ROp::Or) flat.insert(flat.end(), f.kids.begin(), f.kids.end());
    else flat.push_back(c);
  }
  std::sort(flat.begin(), flat.end());
  flat.erase(std::unique(flat.begin(), flat.end()), flat.end());
  for (int c : flat) {
    const RFormula& f = formulas[idx(c)];
    if (f.op == ROp::Ap && std::binary_search(flat.begin(), flat.end(), intern(ROp::NotAp, f.ap, {})))
      return f_true();
  }
  if (options.logic_simplification && flat.size() > 1) {
    std::vector<int> nexts, eventually, recur, rest;
    for (int c : flat) {
      const RFormula& f = formulas[idx(c)];
      if (f.op == ROp::Next) nexts.push_back(f.kids[0]);
      else if (is_gf(c)) recur.push_back(formulas[idx(f.kids[1])].kids[1]);
      else if (is_eventually(c)) eventually.push_back(f.kids[1]);
      else rest.push_back(c);
    }
    bool changed = nexts.size() > 1 || eventually.size() > 1 || recur.size() > 1;
    for (std::size_t i = 0; i < rest.size() && !changed; i++)
      for (std::size_t j = i + 1; j < rest.size() && !changed; j++) {
        const RFormula& x = formulas[idx(rest[i])];
        const RFormula& y = formulas[idx(rest[j])];
        if (x.op != y.op) continue;
        int x0 = x.kids.empty() ? -1 : x.kids[0], x1 = x.kids.size() < 2 ? -1 : x.kids[1];
        int y0 = y.kids.empty() ? -1 : y.kids[0], y1 = y.kids.size() < 2 ? -1 : y.kids[1];
        if (x.op == ROp::Until && x0 == y0) {
          int merged = mk_until(x0, mk_or({x1, y1}));
          rest.erase(rest.begin() + static_cast<long>(j));
          rest[i] = merged;
          changed = true;
        } else if (x.op == ROp::Release && x1 == y1 && !is_always(rest[i]) && !is_always(rest[j])) {
          int merged = mk_release(mk_or({x0, y0}), x1);
          rest.erase(rest.begin() + static_cast<long>(j));
          rest[i] = merged;
          changed = true;
        }
      }
    if (changed) {
      if (!nexts.empty()) rest.push_back(nexts.size() > 1 ? mk_next(mk_or(nexts)) : mk_next(nexts[0]));
      if (!eventually.empty()) rest.push_back(mk_eventually(mk_or(eventually)));
      if (!recur.empty()) rest.push_back(mk_always(mk_eventually(mk_or(recur))));
      return mk_or(rest);
    }
  }
  if (options.logic_simplification) absorb(flat, false);
  if (flat.empty()) return f_false();
  if (flat.size() == 1) return flat[0];
  return intern(ROp::Or, -1, std::move(flat));
}

// X of a formula that is both a pure eventuality and a pure universality is
// the formula itself: its truth does not depend on any finite prefix.
int Reducer::mk_next(int f) {
  const RFormula& x = formulas[idx(f)];
  if (x.op == ROp::True || x.op == ROp::False) return f;
  if (options.logic_simplification && x.eventual && x.universal) return f;
  return intern(ROp::Next, -1, {f});
}

// The operands that `pick` chooses, and the others.  Copies: building
// formulas from them may move the table the operands live in.
template <typename Pick>
std::pair<std::vector<int>, std::vector<int>> Reducer::split(const std::vector<int>& kids, Pick pick) const {
  std::pair<std::vector<int>, std::vector<int>> out;
  for (int c : kids) (pick(formulas[idx(c)]) ? out.first : out.second).push_back(c);
  return out;
}

// f with the X dropped from the front of it, or of each of its operands
// when it is a `junction` (Or under G F, And under F G, which distribute
// there): f itself when there is none.
int Reducer::without_next(int f, ROp junction) {
  auto strip = [this](int g) {
    while (formulas[idx(g)].op == ROp::Next) g = formulas[idx(g)].kids[0];
    return g;
  };
  const RFormula x = formulas[idx(f)];
  if (x.op == ROp::Next) return strip(f);
  if (x.op != junction) return f;
  std::vector<int> kids;
  bool changed = false;
  for (int c : x.kids) {
    kids.push_back(strip(c));
    changed = changed || kids.back() != c;
  }
  if (!changed) return f;
  return junction == ROp::Or ? mk_or(kids) : mk_and(kids);
}

// a U b: b when b is a pure eventuality or a is false or equal to b;
// F F a = F a, F G F a = G F a, X a U X b = X (a U b).
int Reducer::mk_until(int a, int b) {
  const RFormula& r = formulas[idx(b)];
  const RFormula& l = formulas[idx(a)];
  if (r.op == ROp::True || r.op == ROp::False || l.op == ROp::False || a == b) return b;
  if (options.logic_simplification) {
    if (r.eventual) return b;
    if (l.op == ROp::Next && r.op == ROp::Next) return mk_next(mk_until(l.kids[0], r.kids[0]));
    if (l.op == ROp::True && r.op == ROp::Next) return mk_next(mk_eventually(r.kids[0]));
    // F (u && X v) = F (u && v) for pure universalities u and v: from
    // where both hold on, u && v does.  ([] p && X X [] q is what F G (p
    // && X X q) becomes.)
    if (l.op == ROp::True && r.op == ROp::And && r.universal)
      if (int y = without_next(b, ROp::And); y != b) return mk_eventually(y);
    // F (a && s) = F a && s, for s as in mk_release.
    if (l.op == ROp::True && r.op == ROp::And) {
      auto [parts, rest] = split(r.kids, [](const RFormula& y) { return y.eventual && y.universal; });
      if (!parts.empty() && !rest.empty()) {
        parts.push_back(mk_eventually(mk_and(rest)));
        return mk_and(parts);
      }
    }
    // F G (a || u) = F G a || F G u for a pure universality u (the dual).
    if (l.op == ROp::True && is_always(b)) {
      int x = r.kids[1];
      const RFormula inside = formulas[idx(x)];
      // F G (a && X b) = F G (a && b), the dual of the rule in mk_release.
      if (int y = without_next(x, ROp::And); y != x) return mk_eventually(mk_always(y));
      if (inside.op == ROp::Or) {
        auto [parts, rest] = split(inside.kids, [](const RFormula& y) { return y.universal; });
        if (!parts.empty()) {
          for (int& u : parts) u = mk_eventually(mk_always(u));
          if (!rest.empty()) parts.push_back(mk_eventually(mk_always(mk_or(rest))));
          return mk_or(parts);
        }
      }
    }
  }
  return intern(ROp::Until, -1, {a, b});
}

// The dual of mk_until.
int Reducer::mk_release(int a, int b) {
  const RFormula& r = formulas[idx(b)];
  const RFormula& l = formulas[idx(a)];
  if (r.op == ROp::True || r.op == ROp::False || l.op == ROp::True || a == b) return b;
  if (options.logic_simplification) {
    if (r.universal) return b;
    if (l.op == ROp::Next && r.op == ROp::Next) return mk_next(mk_release(l.kids[0], r.kids[0]));
    if (l.op == ROp::False && r.op == ROp::Next) return mk_next(mk_always(r.kids[0]));
    // G (e || X f) = G (e || f) for pure eventualities e and f, the dual.
    if (l.op == ROp::False && r.op == ROp::Or && r.eventual)
      if (int y = without_next(b, ROp::Or); y != b) return mk_always(y);
    if (l.op == ROp::False && r.op == ROp::And) {
      std::vector<int> parts;
      for (int c : std::vector<int>(r.kids)) parts.push_back(mk_always(c));
      return mk_and(parts);
    }
    // G (a || s) = G a || s for s both a pure eventuality and a pure
    // universality: its truth is the same at every position.
    if (l.op == ROp::False && r.op == ROp::Or) {
      auto [parts, rest] = split(r.kids, [](const RFormula& y) { return y.eventual && y.universal; });
      if (!parts.empty() && !rest.empty()) {
        parts.push_back(mk_always(mk_or(rest)));
        return mk_or(parts);
      }
    }
    // G F (a && e) = G F a && G F e for a pure eventuality e: at each of
    // the infinitely many a, e holds already, being true later.
    if (l.op == ROp::False && is_eventually(b)) {
      int x = r.kids[1];
      const RFormula inside = formulas[idx(x)];
      // G F (a || X b) = G F a || G F X b = G F (a || b): G F ignores any
      // finite prefix, so X goes; G F (!a || X^n a) is then valid.
      if (int y = without_next(x, ROp::Or); y != x) return mk_always(mk_eventually(y));
      if (inside.op == ROp::And) {
        auto [parts, rest] = split(inside.kids, [](const RFormula& y) { return y.eventual; });
        if (!parts.empty()) {
          for (int& e : parts) e = mk_always(mk_eventually(e));
          if (!rest.empty()) parts.push_back(mk_always(mk_eventually(mk_and(rest))));
          return mk_and(parts);
        }
      }
    }
  }
  return intern(ROp::Release, -1, {a, b});
}

// f implies g, by the shape of the two formulas alone (sound, not
// complete): the rules of the boolean operators, a U b and a R b as
// disjunctions and conjunctions of their unfoldings, and X on both sides.
bool Reducer::implies(int f, int g) {
  if (f == g) return true;
  const RFormula& x = formulas[idx(f)];
  const RFormula& y = formulas[idx(g)];
  if (x.op == ROp::False || y.op == ROp::True) return true;
  const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(f)} << 32 | static_cast<std::uint32_t>(g);
  if (const std::uint8_t* known = implied.find(key)) return *known != 0;
  implied.try_emplace(key, 0);  // no rule may lean on the answer it is computing
  const RFormula fx = x, gy = y;
  auto any = [&](const std::vector<int>& in, auto test) {
    for (int c : in)
      if (test(c)) return true;
    return false;
  };
  auto every = [&](const std::vector<int>& in, auto test) {
    for (int c : in)
      if (!test(c)) return false;
    return true;
  };
  bool r = false;
  if (gy.op == ROp::And) r = every(gy.kids, [&](int c) { return implies(f, c); });
  else if (fx.op == ROp::Or) r = every(fx.kids, [&](int c) { return implies(c, g); });
  else if (gy.op == ROp::Or && any(gy.kids, [&](int c) { return implies(f, c); })) r = true;
  else if (fx.op == ROp::And && any(fx.kids, [&](int c) { return implies(c, g); })) r = true;
  if (!r && gy.op == ROp::Until) {  // a U b follows from b, and from c U d with c -> a, d -> a U b
    r = implies(f, gy.kids[1]) ||
        (fx.op == ROp::Until && implies(fx.kids[0], gy.kids[0]) && implies(fx.kids[1], g)) ||
        (fx.op == ROp::Next && gy.kids[0] == f_true() && implies(fx.kids[0], g));
  }
  if (!r && fx.op == ROp::Release)  // c R d gives d, and a R b when c -> a and c R d -> b
    r = implies(fx.kids[1], g) ||
        (gy.op == ROp::Release && implies(fx.kids[0], gy.kids[0]) && implies(f, gy.kids[1]));
  if (!r && gy.op == ROp::Release)  // a && b gives a R b, and so does G b
    r = implies(f, gy.kids[1]) && (fx.universal || implies(f, gy.kids[0]));
  if (!r && fx.op == ROp::Until)  // a U b holds a or b now
    r = implies(fx.kids[0], g) && implies(fx.kids[1], g);
  if (!r && fx.op == ROp::Next && gy.op == ROp::Next) r = implies_next_chains(f, g);
  // A pure universality holds at the next step too, and a pure eventuality
  // that holds at the next step holds now: G a implies X^k a, X^k F a
  // implies F a.
  else if (!r && fx.universal && gy.op == ROp::Next) r = implies(f, gy.kids[0]);
  else if (!r && gy.eventual && fx.op == ROp::Next) r = implies(fx.kids[0], g);
  *implied.find(key) = r ? 1 : 0;  // found again: the rules above may have moved it
  return r;
}

// implies() of f = X^a u and g = X^b v, a and b at least 1, u and v not
// X.  There the only rules are X on both sides, to (a - 1, b - 1), X under
// a universality on the left, to (a, b - 1), and under an eventuality on
// the right, to (a - 1, b), which walk the grid of (a, b) point by point:
// 4.2 M points for [](<> X^2048 p -> p).  Every point within the grid
// answers by those rules alone, so the answer is that of some point they
// reach on its edges (a' = 0 or b' = 0), asked here directly: those of
// the diagonal from (a, b), and with a universality the points below it
// on b' = 0 (and on a' = 0 where b >= a), with an eventuality those to
// its left, likewise.
bool Reducer::implies_next_chains(int f, int g) {
  std::vector<int> fs{f}, gs{g};  // X^a u, X^(a-1) u, ..., u; likewise for g
  while (formulas[idx(fs.back())].op == ROp::Next) fs.push_back(formulas[idx(fs.back())].kids[0]);
  while (formulas[idx(gs.back())].op == ROp::Next) gs.push_back(formulas[idx(gs.back())].kids[0]);
  const int a = static_cast<int>(fs.size()) - 1, b = static_cast<int>(gs.size()) - 1;
  auto at = [&](int i, int j) { return implies(fs[idx(a - i)], gs[idx(b - j)]); };  // X^i u, X^j v
  const bool universal = formulas[idx(f)].universal, eventual = formulas[idx(g)].eventual;
  const int m = std::min(a, b);
  if (universal && eventual) {
    for (int i = 0; i <= a; i++)
      if (at(i, 0)) return true;
    for (int j = 1; j <= b; j++)
      if (at(0, j)) return true;
    return false;
  }
  if (at(a - m, b - m)) return true;  // the end of the diagonal
  if (universal) {
    for (int i = a - m + 1; i <= a; i++)
      if (at(i, 0)) return true;
    for (int j = 0; j < b - a; j++)
      if (at(0, j)) return true;
  }
  if (eventual) {
    for (int j = b - m + 1; j <= b; j++)
      if (at(0, j)) return true;
    for (int i = 0; i < a - b; i++)
      if (at(i, 0)) return true;
  }
  return false;
}

// Drops the operands that another operand makes redundant: of an And those
// implied by another one, of an Or those that imply another one.  Of two
// equivalent operands the first stays.
void Reducer::absorb(std::vector<int>& kids, bool conjunction) {
  if (kids.size() < 2 || kids.size() > 64) return;
  std::vector<char> gone(kids.size(), 0);
  for (std::size_t i = 0; i < kids.size(); i++)
    for (std::size_t j = 0; j < kids.size() && !gone[i]; j++) {
      if (i == j || gone[j]) continue;
      if (conjunction ? implies(kids[j], kids[i]) : implies(kids[i], kids[j])) gone[i] = 1;
    }
  std::size_t w = 0;
  for (std::size_t i = 0; i < kids.size(); i++)
    if (!gone[i]) kids[w++] = kids[i];
  kids.resize(w);
}

// The formula in the syntax of the input, for the -d listings.
std::string Reducer::text(int f) const {
  const RFormula& x = formulas[idx(f)];
  auto sub = [this](int c) {
    const RFormula& y = formulas[idx(c)];
    bool plain = y.op == ROp::True || y.op == ROp::False || y.op == ROp::Ap || y.op == ROp::NotAp ||
                 y.op == ROp::Next;
    if (plain) return text(c);
    std::string s(1, '(');
    s += text(c);
    s += ')';
    return s;
  };
  switch (x.op) {
    case ROp::True: return "true";
    case ROp::False: return "false";
    case ROp::Ap: return predicates[idx(x.ap)];
    case ROp::NotAp: return std::string("!").append(predicates[idx(x.ap)]);
    case ROp::Next: return std::string("X ").append(sub(x.kids[0]));
    case ROp::And:
    case ROp::Or: {
      std::string s;
      for (std::size_t i = 0; i < x.kids.size(); i++) {
        if (i) s += x.op == ROp::And ? " && " : " || ";
        s += sub(x.kids[i]);
      }
      return s;
    }
    case ROp::Until:
      if (is_eventually(f)) return std::string("<> ").append(sub(x.kids[1]));
      return sub(x.kids[0]) + " U " + sub(x.kids[1]);
    case ROp::Release:
      if (is_always(f)) return std::string("[] ").append(sub(x.kids[1]));
      return sub(x.kids[0]) + " V " + sub(x.kids[1]);
  }
  return "?";
}

}  // namespace kestro
