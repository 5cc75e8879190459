// The formula tree that the parser builds and both constructions read: its
// nodes, the interned names, and the one code space of tokens and node
// types.
#ifndef KESTRO_LTL_FORMULA_HPP
#define KESTRO_LTL_FORMULA_HPP

#include <cstdint>

namespace kestro {

// ---------------------------------------------------------------- tokens --
// One code space for lexer tokens and node types.  The codes 257..269 are
// consecutive and in this order; other units rely on the numeric values.
enum : int {
  TOK_DELETED = -1,  // a chain entry struck out during canonical rewriting
  TOK_END = 59,      // end of the formula (also a literal ';')
  TOK_NUL = 256,  // a NUL byte of the formula, an unexpected character
  TOK_ALWAYS = 257,
  TOK_AND,
  TOK_EQUIV,
  TOK_EVENTUALLY,
  TOK_FALSE,
  TOK_IMPLIES,
  TOK_NOT,
  TOK_OR,
  TOK_PREDICATE,
  TOK_TRUE,
  TOK_UNTIL,
  TOK_RELEASE,
  TOK_NEXT,
};

struct Symbol {  // an interned name: a predicate or a subformula's canonical text
  char* name;
  Symbol* next;  // in its bucket of the symbol table
  static constexpr int size64 = 16;  // its size with 64-bit pointers, as the pools count it
};

struct Node {  // a node of the formula tree
  std::int16_t type;  // a token code
  Symbol* sym;        // the predicate of TOK_PREDICATE, else null
  Node* lft;          // the operand of a unary operator, the left one of a binary
  Node* rgt;          // the right operand of a binary operator
  static constexpr int size64 = 32;  // its size with 64-bit pointers, as the pools count it
};

}  // namespace kestro

#endif
