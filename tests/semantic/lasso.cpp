/*
 * Converts ultimately periodic words to and from text, draws random ones, and decides LTL formulas
 * on them. A word is treated as a finite graph of positions whose last one leads back to the start
 * of the loop, so one truth value per position covers the infinite word. Evaluation runs bottom up
 * over the formula tree, and the verdict for the whole word is the value at position 0. Bit
 * numbers follow the order of the names, so a word must be parsed, printed and evaluated with the
 * same alphabet.
 */
#include "lasso.hpp"

#include <algorithm>
#include <stdexcept>

namespace kestro_sem {

// The shift needs i below 32, the width of Letter, so an alphabet can have at most 32 names.
// Letter 5 over p, q, r gives "{p,r}".
static std::string letter_text(Letter l, const Alphabet& names) {
  std::string out = "{";
  bool first = true;
  for (size_t i = 0; i < names.size(); i++) {
    if (!(l >> i & 1)) continue;
    if (!first) out += ",";
    out += names[i];
    first = false;
  }
  return out + "}";
}

std::string to_string(const Lasso& w, const Alphabet& names) {
  std::string out;
  for (Letter l : w.prefix) out += letter_text(l, names);
  out += "(";
  for (Letter l : w.loop) out += letter_text(l, names);
  return out + ")";
}

// One pass from left to right, with in_loop choosing the vector that receives each letter. Over p,
// q the text "{p}({p,q}{})" gives prefix 1 and loop 3, 0.
Lasso parse_lasso(std::string_view text, const Alphabet& names) {
  Lasso w;
  bool in_loop = false, closed = false;
  size_t i = 0;
  auto fail = [&](const char* what) {
    throw std::invalid_argument(std::string(what) + " in word \"" + std::string(text) + "\"");
  };
  while (i < text.size()) {
    char c = text[i];
    if (closed) fail("text after the loop");
    if (c == '(') {
      if (in_loop) fail("nested '('");
      in_loop = true;
      i++;
    } else if (c == ')') {
      if (!in_loop) fail("')' without '('");
      closed = true;
      i++;
    } else if (c == '{') {
      size_t end = text.find('}', i);
      if (end == std::string_view::npos) fail("unclosed '{'");
      Letter l = 0;
      std::string_view body = text.substr(i + 1, end - i - 1);
      while (!body.empty()) {
        size_t comma = body.find(',');
        std::string_view name = body.substr(0, comma);
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) fail("unknown name");
        // Names are combined with OR, so their order and repetition inside the braces make no
        // difference.
        l |= Letter{1} << (it - names.begin());
        body = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
      }
      (in_loop ? w.loop : w.prefix).push_back(l);
      i = end + 1;
    } else {
      fail("unexpected character");
    }
  }
  // Tested after the scan so that a '(' left open is caught too. It also keeps the loop non-empty,
  // which Lasso::at and Lasso::succ depend on.
  if (!closed || w.loop.empty()) fail("missing or empty loop");
  return w;
}

Lasso random_lasso(Rng& rng, size_t alphabet_size, size_t max_prefix, size_t max_loop) {
  Lasso w;
  // The shift is done in 64 bits so that 32 names still give a full mask; two names give 3.
  Letter all = static_cast<Letter>((std::uint64_t{1} << alphabet_size) - 1);
  size_t u = rng.between(0, static_cast<unsigned>(max_prefix));
  // The lower bound is 1 because a loop may not be empty, so max_loop must be at least 1.
  size_t v = rng.between(1, static_cast<unsigned>(max_loop));
  for (size_t i = 0; i < u; i++) w.prefix.push_back(static_cast<Letter>(rng.next()) & all);
  for (size_t i = 0; i < v; i++) w.loop.push_back(static_cast<Letter>(rng.next()) & all);
  return w;
}

// The suffix of w from a position depends on the position alone, so each
// subformula is a vector of truth values over the positions.  a U b is the
// least and a V b the greatest solution of its expansion law on that finite
// graph; iterating from all-false (resp. all-true) reaches it in at most
// size() rounds.
std::vector<bool> evaluate(const Formula& f, const Alphabet& names, const Lasso& w) {
  const size_t n = w.size();
  std::vector<bool> r(n);
  switch (f.op) {
    case Op::True: r.assign(n, true); return r;
    case Op::False: return r;
    case Op::Var: {
      auto it = std::find(names.begin(), names.end(), f.name);
      if (it == names.end()) return r;
      size_t bit = static_cast<size_t>(it - names.begin());
      for (size_t i = 0; i < n; i++) r[i] = w.at(i) >> bit & 1;
      return r;
    }
    default: break;
  }
  std::vector<bool> a = evaluate(*f.lhs, names, w);
  // Unary operators have no rhs; b then stays empty, and their cases below do not read it.
  std::vector<bool> b = f.rhs ? evaluate(*f.rhs, names, w) : std::vector<bool>();
  // Step reads r while it is being overwritten, so a value found at k already counts for its
  // predecessors in the same round.
  auto fixpoint = [&](bool start, auto step) {
    r.assign(n, start);
    for (bool changed = true; changed;) {
      changed = false;
      // The jump back into the loop can still cost another round: for <>p on "({p}{})" the first
      // round sets only position 0, the second sets position 1 through it, and the third finds no
      // change.
      for (size_t k = n; k-- > 0;) {  // backwards: fewer rounds, same result
        bool v = step(k);
        if (v != r[k]) {
          r[k] = v;
          changed = true;
        }
      }
    }
  };
  switch (f.op) {
    case Op::Not:
      for (size_t i = 0; i < n; i++) r[i] = !a[i];
      break;
    case Op::Next:
      for (size_t i = 0; i < n; i++) r[i] = a[w.succ(i)];
      break;
    case Op::And:
      for (size_t i = 0; i < n; i++) r[i] = a[i] && b[i];
      break;
    case Op::Or:
      for (size_t i = 0; i < n; i++) r[i] = a[i] || b[i];
      break;
    case Op::Implies:
      for (size_t i = 0; i < n; i++) r[i] = !a[i] || b[i];
      break;
    case Op::Equiv:
      for (size_t i = 0; i < n; i++) r[i] = a[i] == b[i];
      break;
    case Op::Until:  // least: b ∨ (a ∧ X r)
      // For p U q on "{p}({q}{})" position 2 stays false, 1 is true by q, and 0 is true by p and
      // its successor.
      fixpoint(false, [&](size_t i) { return b[i] || (a[i] && r[w.succ(i)]); });
      break;
    case Op::Release:  // greatest: b ∧ (a ∨ X r)
      fixpoint(true, [&](size_t i) { return b[i] && (a[i] || r[w.succ(i)]); });
      break;
    case Op::Eventually:  // true U a
      fixpoint(false, [&](size_t i) { return a[i] || r[w.succ(i)]; });
      break;
    case Op::Always:  // false V a
      // The true start matters: on "({p})" the single position is its own successor, so starting
      // from false would leave []p false.
      fixpoint(true, [&](size_t i) { return a[i] && r[w.succ(i)]; });
      break;
    default:
      throw std::logic_error("evaluate: unexpected operator");
  }
  return r;
}

bool holds(const Formula& f, const Alphabet& names, const Lasso& w) { return evaluate(f, names, w)[0]; }

}  // namespace kestro_sem
