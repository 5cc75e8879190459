/*
 * Builds, compares, generates, parses and prints LTL formula trees. Parsing splits the text into
 * tokens and then descends through three grammar levels, from the boolean connectives through U
 * and V to the factors. The loose printer mirrors those levels when it decides on parentheses, so
 * a change to precedence or grouping in the parser has to be repeated there. Whether a node has
 * one, two or no operands is decided by is_unary and is_binary, which the recursive functions
 * consult before they follow a child pointer.
 */
#include "ltl.hpp"

#include <cctype>
#include <iterator>
#include <vector>

namespace kestro_sem {

// Nodes are const once built, so several parents may share one subtree.
FormulaPtr make_leaf(Op op, std::string name) {
  return std::make_shared<const Formula>(Formula{op, std::move(name), nullptr, nullptr});
}

FormulaPtr make_unary(Op op, FormulaPtr operand) {
  return std::make_shared<const Formula>(Formula{op, "", std::move(operand), nullptr});
}

FormulaPtr make_binary(Op op, FormulaPtr lhs, FormulaPtr rhs, bool alt) {
  return std::make_shared<const Formula>(Formula{op, "", std::move(lhs), std::move(rhs), alt});
}

bool is_unary(Op op) {
  return op == Op::Not || op == Op::Next || op == Op::Always || op == Op::Eventually;
}

bool is_binary(Op op) {
  return op == Op::And || op == Op::Or || op == Op::Implies || op == Op::Equiv ||
         op == Op::Until || op == Op::Release;
}

bool same(const Formula& a, const Formula& b) {
  if (a.op != b.op || a.name != b.name || a.alt != b.alt) return false;
  if (is_unary(a.op)) return same(*a.lhs, *b.lhs);
  if (is_binary(a.op)) return same(*a.lhs, *b.lhs) && same(*a.rhs, *b.rhs);
  return true;
}

// Constants and predicates count 0, so !p U true has 2.
int operator_count(const Formula& f) {
  if (is_unary(f.op)) return 1 + operator_count(*f.lhs);
  if (is_binary(f.op)) return 1 + operator_count(*f.lhs) + operator_count(*f.rhs);
  return 0;
}

static void collect(const Formula& f, std::set<std::string>& out) {
  if (f.op == Op::Var) out.insert(f.name);
  if (f.lhs) collect(*f.lhs, out);
  if (f.rhs) collect(*f.rhs, out);
}

std::set<std::string> predicates(const Formula& f) {
  std::set<std::string> out;
  collect(f, out);
  return out;
}

// Spends exactly ops operators: one here and the rest in the operands. names must not be empty,
// since a leaf may pick from it.
FormulaPtr random_plain_formula(Rng& rng, const std::vector<std::string>& names, unsigned ops) {
  if (ops == 0) {
    if (rng.chance(8)) return make_leaf(rng.chance(50) ? Op::True : Op::False);
    return make_leaf(Op::Var, names[rng.below(static_cast<unsigned>(names.size()))]);
  }
  static const Op kOps[] = {Op::Not, Op::Next,    Op::Always,  Op::Eventually, Op::And,   Op::Or,
                            Op::Implies, Op::Equiv, Op::Until, Op::Release};
  const Op op = kOps[rng.below(std::size(kOps))];
  if (is_unary(op)) return make_unary(op, random_plain_formula(rng, names, ops - 1));
  // With ops 4 and left 1 the right side gets 2, and 1 + 1 + 2 is 4 again.
  const unsigned left = rng.below(ops);
  // Drawn in its own statement because the order in which arguments are evaluated is unspecified;
  // two draws inside one call could give different trees for the same seed.
  FormulaPtr l = random_plain_formula(rng, names, left);
  return make_binary(op, l, random_plain_formula(rng, names, ops - 1 - left));
}

// ------------------------------------------------------------------ parser --

namespace {

enum class Tok { End, LParen, RParen, Not, Next, Always, Eventually, And, Or, Implies, Equiv,
                 Until, Release, True, False, Name };

struct Token {
  Tok tok;
  std::string text;  // Name: the name; And/Or: the spelling
};

// Turns the text into tokens and ends them with Tok::End. Blanks are the only spacing accepted; a
// tab is an unexpected character.
std::vector<Token> lex(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    throw ParseError(what + " at offset " + std::to_string(i) + " in \"" + std::string(s) + "\"");
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ') {
      i++;
      continue;
    }
    // Names start with a lower-case letter, which keeps them apart from X, U and V. Later
    // characters may be upper case, so "pUq" is one name while "p U q" is three tokens.
    if (c >= 'a' && c <= 'z') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) j++;
      std::string name(s.substr(i, j - i));
      i = j;
      if (name == "true") out.push_back({Tok::True, name});
      else if (name == "false") out.push_back({Tok::False, name});
      else out.push_back({Tok::Name, name});
      continue;
    }
    // No spelling here is the beginning of another, so the order of the entries does not affect
    // the match. A new operator that breaks this must place the longer spelling first.
    static const struct { const char* text; Tok tok; } ops[] = {
        {"<->", Tok::Equiv}, {"->", Tok::Implies}, {"<>", Tok::Eventually}, {"[]", Tok::Always},
        {"&&", Tok::And},    {"/\\", Tok::And},    {"||", Tok::Or},         {"\\/", Tok::Or},
        {"!", Tok::Not},     {"X", Tok::Next},     {"U", Tok::Until},       {"V", Tok::Release},
        {"(", Tok::LParen},  {")", Tok::RParen},
    };
    bool found = false;
    for (const auto& op : ops) {
      std::string_view t(op.text);
      if (s.substr(i, t.size()) == t) {
        out.push_back({op.tok, std::string(t)});
        i += t.size();
        found = true;
        break;
      }
    }
    if (!found) fail(std::string("unexpected character '") + c + "'");
  }
  // The parser steps past a token only after recognising it as something other than End, so this
  // last entry keeps pos_ within the vector without bounds checks.
  out.push_back({Tok::End, ""});
  return out;
}

class Parser {
 public:
  Parser(std::string_view text) : text_(text), toks_(lex(text)) {}

  FormulaPtr parse() {
    FormulaPtr f = level1();
    // level1 stops at the first token it cannot use, so "p q" or a surplus ')' is noticed only
    // here.
    if (peek() != Tok::End) fail("trailing text");
    return f;
  }

 private:
  Tok peek() const { return toks_[pos_].tok; }

  [[noreturn]] void fail(const std::string& what) const {
    throw ParseError(what + " at token " + std::to_string(pos_) + " in \"" + text_ + "\"");
  }

  // ||, &&, -> and <-> share one level and group from the left.
  FormulaPtr level1() {
    FormulaPtr left = level0();
    for (;;) {
      Tok t = peek();
      Op op;
      if (t == Tok::And) op = Op::And;
      else if (t == Tok::Or) op = Op::Or;
      else if (t == Tok::Implies) op = Op::Implies;
      else if (t == Tok::Equiv) op = Op::Equiv;
      else return left;
      // Both spellings give the same token, so the text is read before pos_ moves on, to keep the
      // distinction in the tree.
      bool alt = toks_[pos_].text == "/\\" || toks_[pos_].text == "\\/";
      pos_++;
      // The tree so far becomes the left operand: "a -> b && c" is read as (a -> b) && c.
      left = make_binary(op, left, level0(), alt);
    }
  }

  // U and V bind more tightly than the level above, also grouping from the left.
  FormulaPtr level0() {
    FormulaPtr left = factor();
    for (;;) {
      Tok t = peek();
      if (t != Tok::Until && t != Tok::Release) return left;
      pos_++;
      left = make_binary(t == Tok::Until ? Op::Until : Op::Release, left, factor());
    }
  }

  // A unary operator takes just the next factor, so "!p U q" is (!p) U q. Parentheses restart at
  // level1 and leave no node of their own.
  FormulaPtr factor() {
    // The reference stays valid after pos_++ because the token vector is not changed during
    // parsing.
    const Token& t = toks_[pos_];
    switch (t.tok) {
      case Tok::LParen: {
        pos_++;
        FormulaPtr f = level1();
        if (peek() != Tok::RParen) fail("expected ')'");
        pos_++;
        return f;
      }
      case Tok::Not: pos_++; return make_unary(Op::Not, factor());
      case Tok::Next: pos_++; return make_unary(Op::Next, factor());
      case Tok::Always: pos_++; return make_unary(Op::Always, factor());
      case Tok::Eventually: pos_++; return make_unary(Op::Eventually, factor());
      case Tok::True: pos_++; return make_leaf(Op::True);
      case Tok::False: pos_++; return make_leaf(Op::False);
      case Tok::Name: pos_++; return make_leaf(Op::Var, t.text);
      default: fail("expected a predicate, a constant, a unary operator or '('");
    }
  }

  std::string text_;
  std::vector<Token> toks_;
  // Index of the next unread token; error messages report this number, not a text offset.
  size_t pos_ = 0;
};

// For a predicate the pointer leads into f.name, so it must be copied before the formula goes
// away; the printers put it into a std::string at once.
const char* op_text(const Formula& f) {
  switch (f.op) {
    case Op::Not: return "!";
    case Op::Next: return "X";
    case Op::Always: return "[]";
    case Op::Eventually: return "<>";
    case Op::And: return f.alt ? "/\\" : "&&";
    case Op::Or: return f.alt ? "\\/" : "||";
    case Op::Implies: return "->";
    case Op::Equiv: return "<->";
    case Op::Until: return "U";
    case Op::Release: return "V";
    case Op::True: return "true";
    case Op::False: return "false";
    case Op::Var: return f.name.c_str();
  }
  return "?";
}

// Grammar level of the expression a node stands for: factors (leaves and
// unary operators) -1, U and V 0, the four boolean connectives 1.
int level(Op op) {
  // Has to come before the is_binary test, which also accepts U and V.
  if (op == Op::Until || op == Op::Release) return 0;
  if (is_binary(op)) return 1;
  return -1;
}

// Declared ahead because loose and loose_operand call each other.
void loose(const Formula& f, Rng& rng, std::vector<std::string>& toks);

// Prints operand g where the grammar asks for an expression of level at most
// `max`; parenthesised when needed, and sometimes when not.
void loose_operand(const Formula& g, int max, Rng& rng, std::vector<std::string>& toks) {
  // The random draw happens only where parentheses are optional. In a U (b U c) the right operand
  // has level 0 against a maximum of -1, so its parentheses are required.
  bool parens = level(g.op) > max || rng.chance(15);
  if (parens) toks.push_back("(");
  loose(g, rng, toks);
  if (parens) toks.push_back(")");
}

void loose(const Formula& f, Rng& rng, std::vector<std::string>& toks) {
  if (is_unary(f.op)) {
    toks.push_back(op_text(f));
    loose_operand(*f.lhs, -1, rng, toks);
  } else if (is_binary(f.op)) {
    int l = level(f.op);
    loose_operand(*f.lhs, l, rng, toks);  // left grouping: the left operand may be of the same level
    toks.push_back(op_text(f));
    // One level lower than on the left, since a right operand of the same level would be regrouped
    // to the left when read back.
    loose_operand(*f.rhs, l - 1, rng, toks);
  } else {
    toks.push_back(op_text(f));
  }
}

// Accepts the same characters as the lexer does inside a name; the two have to change together.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

FormulaPtr parse_ltl(std::string_view text) { return Parser(text).parse(); }

// The whole formula gets no outer parentheses: p U !q becomes "(p) U (!(q))".
std::string print_ltl(const Formula& f) {
  if (is_unary(f.op)) return std::string(op_text(f)) + "(" + print_ltl(*f.lhs) + ")";
  if (is_binary(f.op))
    return "(" + print_ltl(*f.lhs) + ") " + op_text(f) + " (" + print_ltl(*f.rhs) + ")";
  return op_text(f);
}

// Collects the tokens first and adds the spacing afterwards, so that each gap can be judged by the
// tokens on both sides. Those tokens must not be empty, because their end characters are
// inspected.
std::string print_ltl_loose(const Formula& f, Rng& rng) {
  std::vector<std::string> toks;
  loose(f, rng, toks);
  std::string out = rng.chance(5) ? " " : "";
  for (size_t i = 0; i < toks.size(); i++) {
    if (i > 0) {
      // Adjacent name-like tokens (names, true, false, U, V, X) need a blank
      // or they would read as one name.
      bool needed = word_char(toks[i - 1].back()) && word_char(toks[i].front());
      if (needed || rng.chance(50)) out += rng.chance(10) ? "  " : " ";
    }
    out += toks[i];
  }
  if (rng.chance(5)) out += " ";
  return out;
}

}  // namespace kestro_sem
