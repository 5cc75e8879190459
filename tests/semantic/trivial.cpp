#include "trivial.hpp"

namespace kestro_sem {

namespace {

FormulaPtr un(Op op, FormulaPtr a) { return make_unary(op, std::move(a)); }
FormulaPtr bin(Op op, FormulaPtr a, FormulaPtr b) { return make_binary(op, std::move(a), std::move(b)); }
FormulaPtr neg(FormulaPtr a) { return un(Op::Not, std::move(a)); }

// One law of LTL applied at the root of f, whose operands are a and b; f
// itself when the dice pick none.  Each law is an equivalence on every word.
FormulaPtr law(Rng& rng, Op op, const FormulaPtr& a, const FormulaPtr& b) {
  const unsigned pick = rng.below(4);
  switch (op) {
    case Op::Eventually:
      if (pick == 0) return bin(Op::Or, a, un(Op::Next, un(Op::Eventually, a)));  // F a = a | X F a
      if (pick == 1) return neg(un(Op::Always, neg(a)));
      if (pick == 2) return un(Op::Eventually, un(Op::Eventually, a));
      return bin(Op::Until, make_leaf(Op::True), a);
    case Op::Always:
      if (pick == 0) return bin(Op::And, a, un(Op::Next, un(Op::Always, a)));  // G a = a & X G a
      if (pick == 1) return neg(un(Op::Eventually, neg(a)));
      if (pick == 2 && a->op == Op::Eventually) return un(Op::Always, un(Op::Eventually, un(Op::Next, a->lhs)));
      return bin(Op::Release, make_leaf(Op::False), a);
    case Op::Until:
      if (pick == 0) return bin(Op::Or, b, bin(Op::And, a, un(Op::Next, bin(Op::Until, a, b))));
      if (pick == 1) return neg(bin(Op::Release, neg(a), neg(b)));
      if (pick == 2) return bin(Op::And, bin(Op::Until, a, b), un(Op::Eventually, b));
      return bin(Op::Until, a, bin(Op::Until, a, b));
    case Op::Release:
      if (pick == 0) return bin(Op::And, b, bin(Op::Or, a, un(Op::Next, bin(Op::Release, a, b))));
      if (pick == 1) return neg(bin(Op::Until, neg(a), neg(b)));
      return bin(Op::Or, bin(Op::Release, a, b), un(Op::Always, b));
    case Op::Next:
      if (pick == 0 && a->op == Op::Not) return neg(un(Op::Next, a->lhs));
      if (pick == 1 && a->op == Op::And) return bin(Op::And, un(Op::Next, a->lhs), un(Op::Next, a->rhs));
      if (pick == 2 && a->op == Op::Until) return bin(Op::Until, un(Op::Next, a->lhs), un(Op::Next, a->rhs));
      return un(Op::Next, a);
    case Op::And:
      if (pick == 0) return neg(bin(Op::Or, neg(a), neg(b)));
      if (pick == 1) return bin(Op::And, b, a);
      return bin(Op::And, a, b);
    case Op::Or:
      if (pick == 0) return neg(bin(Op::And, neg(a), neg(b)));
      if (pick == 1) return bin(Op::Or, b, a);
      return bin(Op::Or, a, b);
    case Op::Implies:
      if (pick == 0) return bin(Op::Or, neg(a), b);
      if (pick == 1) return bin(Op::Implies, neg(b), neg(a));
      return bin(Op::Implies, a, b);
    case Op::Equiv:
      if (pick == 0) return bin(Op::And, bin(Op::Implies, a, b), bin(Op::Implies, b, a));
      if (pick == 1) return bin(Op::Equiv, neg(a), neg(b));
      return bin(Op::Equiv, a, b);
    case Op::Not:
      if (pick == 0) return neg(neg(neg(a)));
      return neg(a);
    default:
      return nullptr;
  }
}

}  // namespace

FormulaPtr equivalent(Rng& rng, const FormulaPtr& f) {
  if (!is_unary(f->op) && !is_binary(f->op)) return f;
  // Operands first, each in a statement of its own: the dice are thrown in
  // one order on every compiler.
  FormulaPtr a = equivalent(rng, f->lhs);
  FormulaPtr b = f->rhs ? equivalent(rng, f->rhs) : nullptr;
  if (!rng.chance(40)) return b ? make_binary(f->op, a, b, f->alt) : make_unary(f->op, a);
  return law(rng, f->op, a, b);
}

namespace {

// Schemata that hold whatever x and y are.  The first is the one that
// crashed a translator: its negation's automaton has no state, while the
// formula's own has several before its states are merged.
FormulaPtr valid_schema(Rng& rng, const FormulaPtr& x, const FormulaPtr& y) {
  switch (rng.below(5)) {
    case 0: return un(Op::Always, bin(Op::Until, x, bin(Op::Implies, x, un(Op::Always, un(Op::Eventually, x)))));
    case 1: return un(Op::Always, un(Op::Eventually, bin(Op::Implies, x, un(Op::Next, un(Op::Next, x)))));
    case 2: return bin(Op::Or, un(Op::Eventually, un(Op::Always, x)), un(Op::Always, un(Op::Eventually, neg(x))));
    case 3: return bin(Op::Implies, bin(Op::Until, x, y), un(Op::Eventually, y));
    default: return bin(Op::Or, bin(Op::Until, x, y), bin(Op::Release, neg(x), neg(y)));
  }
}

}  // namespace

TrivialFormula trivial_formula(Rng& rng, const Alphabet& names, unsigned ops) {
  if (rng.chance(40)) {
    FormulaPtr x = random_plain_formula(rng, names, ops);
    FormulaPtr y = random_plain_formula(rng, names, rng.below(ops + 1));
    FormulaPtr f = equivalent(rng, valid_schema(rng, x, y));
    if (rng.chance(50)) return {f, true};
    return {neg(f), false};
  }
  FormulaPtr g = random_plain_formula(rng, names, ops);
  FormulaPtr h = equivalent(rng, g);
  if (rng.chance(50)) std::swap(g, h);
  switch (rng.below(5)) {
    case 0: return {bin(Op::Implies, g, h), true};
    case 1: return {bin(Op::Equiv, g, h), true};
    case 2: return {bin(Op::Or, g, neg(h)), true};
    case 3: return {bin(Op::And, g, neg(h)), false};
    default: return {neg(bin(Op::Equiv, g, h)), false};
  }
}

std::vector<TrivialFormula> known_trivial_formulas() {
  const char* valid[] = {
      "[](p U (p -> []<>p))",
      "[]<>(p -> X X X p)",
      "<>[]p || []<>!p",
      "(p U q) -> <>q",
      "[](p -> <>p)",
  };
  std::vector<TrivialFormula> out;
  for (const char* text : valid) {
    FormulaPtr f = parse_ltl(text);
    out.push_back({f, true});
    out.push_back({neg(f), false});
  }
  return out;
}

}  // namespace kestro_sem
