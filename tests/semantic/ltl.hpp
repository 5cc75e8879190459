// LTL formulas on the test side: a tree, a parser of kestro's input syntax
// and printers back to it.  Written apart from the translator so that the
// semantic tests do not share its mistakes.
#ifndef KESTRO_TESTS_SEMANTIC_LTL_HPP
#define KESTRO_TESTS_SEMANTIC_LTL_HPP

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "random.hpp"

namespace kestro_sem {

enum class Op {
  True, False, Var,                          // leaves
  Not, Next, Always, Eventually,             // unary
  And, Or, Implies, Equiv, Until, Release,   // binary
};

struct Formula;
using FormulaPtr = std::shared_ptr<const Formula>;

struct Formula {
  Op op;
  std::string name;  // Var only
  FormulaPtr lhs;    // unary operand, or left operand
  FormulaPtr rhs;    // right operand of a binary operator
  bool alt = false;  // And written "/\", Or written "\/"
};

FormulaPtr make_leaf(Op op, std::string name = "");
FormulaPtr make_unary(Op op, FormulaPtr operand);
FormulaPtr make_binary(Op op, FormulaPtr lhs, FormulaPtr rhs, bool alt = false);

bool is_unary(Op op);
bool is_binary(Op op);

// Structural equality, spelling included.
bool same(const Formula& a, const Formula& b);

// Number of operators (unary and binary nodes).
int operator_count(const Formula& f);

// The predicate names that occur in f.
std::set<std::string> predicates(const Formula& f);

struct ParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the whole text (trailing text is an error, unlike in kestro, so that
// test inputs cannot be silently truncated).  Throws ParseError.
FormulaPtr parse_ltl(std::string_view text);

// Every operand in parentheses; needs no knowledge of precedence to read.
std::string print_ltl(const Formula& f);

// Only the parentheses that precedence and grouping require, plus some
// random extra ones, with random spacing: exercises kestro's precedence and
// lexer.  parse_ltl of the result gives back a tree same() as f.
std::string print_ltl_loose(const Formula& f, Rng& rng);

// A random formula of `ops` operators over `names`, every operator alike
// (8% of the leaves are constants).
FormulaPtr random_plain_formula(Rng& rng, const std::vector<std::string>& names, unsigned ops);

}  // namespace kestro_sem

#endif
