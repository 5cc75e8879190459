// The recursive-descent parser, which expands the derived operators and
// simplifies every node as it is built, and the logic simplification rules.
#include "front_end.hpp"

namespace kestro {

namespace {

// Infix operators by level; 0 fills empty slots.
constexpr int prec[2][4] = {
    {TOK_UNTIL, TOK_RELEASE, 0, 0},
    {TOK_OR, TOK_AND, TOK_IMPLIES, TOK_EQUIV},
};

// Accepts null, so the rules below can ask about a child without first checking that it exists.
bool is(const Node* n, int type) { return n && n->type == type; }

// a is (false V (true U x)) or, with the constants swapped, (true U (false V x)).
bool always_eventually(const Node* a, int outer) {
  int inner = outer == TOK_RELEASE ? TOK_UNTIL : TOK_RELEASE;
  int c_outer = outer == TOK_RELEASE ? TOK_FALSE : TOK_TRUE;
  int c_inner = outer == TOK_RELEASE ? TOK_TRUE : TOK_FALSE;
  // The tests run left to right, so a->rgt->lft is read only once a->rgt is known to be a node.
  return is(a, outer) && is(a->lft, c_outer) && is(a->rgt, inner) && is(a->rgt->lft, c_inner);
}

// Level 0 holds the temporal operators and level 1 the logical ones, so U and V bind tighter. The
// zero test keeps a filler slot from matching a token code of 0.
bool is_operator_of(int level, int token) {
  for (int op : prec[level])
    if (op != 0 && op == token) return true;
  return false;
}

}  // namespace

Node* FrontEnd::constant(int type) { return tl_nn(type, nullptr, nullptr); }

// Takes over n: push_negation reuses or releases its nodes, so a caller that still needs the
// operand must copy it first, as neg does.
Node* FrontEnd::negated(Node* n) { return push_negation(tl_nn(TOK_NOT, n, nullptr)); }

// The normalised negation of a copy of x; x itself is untouched.
Node* FrontEnd::neg(const Node* x) { return negated(dupnode(x)); }

Node* FrontEnd::normal(Node* n) { return canonical_tree(right_linked(n)); }

// A syntactic sufficient test of "a implies b".
int FrontEnd::implies(const Node* a, const Node* b) {
  // A result of 0 means only that no rule applied, not that the implication is false. Each
  // recursive call descends into an operand of a or b, so the search ends. Example: for p && q
  // against p || r, the && rule tries p against p || r, the || rule then tries p against p, and
  // isequal settles it.
  if (isequal(a, b)) return 1;
  if (is(b, TOK_TRUE)) return 1;
  if (is(a, TOK_FALSE)) return 1;
  if (is(b, TOK_AND) && implies(a, b->lft) && implies(a, b->rgt)) return 1;
  if (is(a, TOK_OR) && implies(a->lft, b) && implies(a->rgt, b)) return 1;
  if (is(a, TOK_AND) && (implies(a->lft, b) || implies(a->rgt, b))) return 1;
  if (is(b, TOK_OR) && (implies(a, b->lft) || implies(a, b->rgt))) return 1;
  // An until is met at once when its right operand holds; dually, the next rule uses that a
  // release needs its right operand now.
  if (is(b, TOK_UNTIL) && implies(a, b->rgt)) return 1;
  if (is(a, TOK_RELEASE) && implies(a->rgt, b)) return 1;
  if (is(a, TOK_UNTIL) && implies(a->lft, b) && implies(a->rgt, b)) return 1;
  if (is(b, TOK_RELEASE) && implies(a, b->lft) && implies(a, b->rgt)) return 1;
  if (((is(a, TOK_UNTIL) && is(b, TOK_UNTIL)) || (is(a, TOK_RELEASE) && is(b, TOK_RELEASE))) &&
      implies(a->lft, b->lft) && implies(a->rgt, b->rgt))
    return 1;
  return 0;
}

// The result may be an operand, n itself with a changed child, or a new node, so callers must go
// on with the returned pointer.
Node* FrontEnd::simplify_until(Node* n) {
  Node *L = n->lft, *R = n->rgt;
  if (is(R, TOK_TRUE) || is(R, TOK_FALSE) || is(L, TOK_FALSE)) return R;
  if (implies(L, R)) return R;
  if (is(L, TOK_UNTIL) && isequal(L->lft, R)) {
    n->lft = L->rgt;
    return n;
  }
  if (is(R, TOK_UNTIL) && implies(L, R->lft)) return R;
  if (is(R, TOK_NEXT) && is(L, TOK_NEXT))
    return tl_nn(TOK_NEXT, tl_nn(TOK_UNTIL, L->lft, R->lft), nullptr);
  if (is(R, TOK_NEXT) && is(L, TOK_TRUE))
    return tl_nn(TOK_NEXT, tl_nn(TOK_UNTIL, constant(TOK_TRUE), R->lft), nullptr);
  if (!is(R, TOK_NEXT) && is(L, TOK_TRUE)) return always_eventually(R, TOK_RELEASE) ? R : n;
  // When L holds wherever R fails, it puts no constraint on the wait for R: !p U p becomes true U
  // p. neg works on a copy, so R can stay in n.
  if (implies(neg(R), L)) n->lft = constant(TOK_TRUE);
  return n;
}

Node* FrontEnd::simplify_release(Node* n) {
  Node *L = n->lft, *R = n->rgt;
  if (is(R, TOK_FALSE) || is(R, TOK_TRUE) || is(L, TOK_TRUE)) return R;
  if (implies(R, L)) return R;
  if (is(L, TOK_FALSE)) {
    // [] (p V q) is [] q: q must hold at every step, and that alone satisfies the inner release.
    if (is(R, TOK_RELEASE)) {
      n->rgt = R->rgt;
      return n;
    }
    if (is(R, TOK_NEXT))
      return tl_nn(TOK_NEXT, tl_nn(TOK_RELEASE, constant(TOK_FALSE), R->lft), nullptr);
    return always_eventually(R, TOK_UNTIL) ? R : n;
  }
  if (is(R, TOK_RELEASE) && implies(R->lft, L)) return R;
  // If L and R cannot hold together, R is never released and has to hold forever, which is what a
  // false left operand says.
  if (implies(L, neg(R))) n->lft = constant(TOK_FALSE);
  return n;
}

Node* FrontEnd::simplify_next(Node* n) {
  Node* L = n->lft;
  // Whether []<> x or <>[] x holds does not depend on the first step, so the X adds nothing.
  if (always_eventually(L, TOK_RELEASE) || always_eventually(L, TOK_UNTIL)) return L;
  return n;
}

Node* FrontEnd::simplify_and(Node* n) {
  Node *L = n->lft, *R = n->rgt;
  // p && (q U p) is p, since p now fulfils the until; p && (q V p) is instead the release, which
  // already demands p now.
  if (is(R, TOK_UNTIL) && isequal(R->rgt, L)) return L;
  if (is(L, TOK_UNTIL) && isequal(L->rgt, R)) return R;
  if (is(R, TOK_RELEASE) && isequal(R->rgt, L)) return R;
  if (is(L, TOK_RELEASE) && isequal(L->rgt, R)) return L;
  if (is(R, TOK_UNTIL)) {
    if (is(L, TOK_UNTIL) && isequal(R->rgt, L->rgt))
      return tl_nn(TOK_UNTIL, tl_nn(TOK_AND, L->lft, R->lft), L->rgt);
    if (is(L, TOK_RELEASE) && isequal(L->rgt, R->rgt)) return L;
  } else if (is(R, TOK_RELEASE)) {
    if (is(L, TOK_RELEASE) && isequal(R->lft, L->lft))
      return tl_nn(TOK_RELEASE, R->lft, tl_nn(TOK_AND, L->rgt, R->rgt));
  } else if (is(R, TOK_NEXT)) {
    if (is(L, TOK_NEXT)) return tl_nn(TOK_NEXT, tl_nn(TOK_AND, R->lft, L->lft), nullptr);
  }
  if (isequal(L, R)) return R;
  if (is(R, TOK_FALSE) || is(L, TOK_TRUE)) return R;
  if (implies(R, L)) return R;
  if (is(R, TOK_TRUE) || is(L, TOK_FALSE)) return L;
  if (implies(L, R)) return L;
  // <>[] distributes over &&, but []<> does not: p and q may each recur without ever meeting. So
  // the until form is merged here and the release form in simplify_or.
  if (always_eventually(L, TOK_UNTIL) && always_eventually(R, TOK_UNTIL))
    return tl_nn(TOK_UNTIL, constant(TOK_TRUE),
                 tl_nn(TOK_RELEASE, constant(TOK_FALSE),
                       tl_nn(TOK_AND, L->rgt->rgt, R->rgt->rgt)));
  // For p && !p, neg(R) yields p, and implies(p, p) makes the result false.
  if (implies(L, neg(R)) || implies(R, neg(L))) return constant(TOK_FALSE);
  return n;
}

Node* FrontEnd::simplify_or(Node* n) {
  Node *L = n->lft, *R = n->rgt;
  if (is(R, TOK_UNTIL) && isequal(R->rgt, L)) return R;
  if (is(R, TOK_UNTIL) && is(L, TOK_UNTIL) && isequal(R->lft, L->lft))
    return tl_nn(TOK_UNTIL, R->lft, tl_nn(TOK_OR, L->rgt, R->rgt));
  if (is(R, TOK_RELEASE) && isequal(R->rgt, L)) return L;
  if (isequal(L, R)) return L;
  if (is(R, TOK_FALSE) || is(L, TOK_TRUE)) return L;
  // An || keeps the weaker operand, where simplify_and keeps the stronger.
  if (implies(R, L)) return L;
  if (is(R, TOK_TRUE) || is(L, TOK_FALSE)) return R;
  if (implies(L, R)) return R;
  if (is(R, TOK_RELEASE) && is(L, TOK_RELEASE) && isequal(L->rgt, R->rgt))
    return tl_nn(TOK_RELEASE, tl_nn(TOK_OR, L->lft, R->lft), R->rgt);
  if (is(R, TOK_UNTIL) && is(L, TOK_RELEASE) && isequal(L->rgt, R->rgt)) return R;
  if (always_eventually(L, TOK_RELEASE) && always_eventually(R, TOK_RELEASE)) {
    // Inner nodes first, one per statement, in the same order everywhere.
    Node* either = tl_nn(TOK_OR, L->rgt->rgt, R->rgt->rgt);
    Node* eventually = tl_nn(TOK_UNTIL, constant(TOK_TRUE), either);
    return tl_nn(TOK_RELEASE, constant(TOK_FALSE), eventually);
  }
  if (implies(neg(R), L) || implies(neg(L), R)) return constant(TOK_TRUE);
  return n;
}

Node* FrontEnd::simplify_implies(Node* n) {
  Node *L = n->lft, *R = n->rgt;
  // This test must come before negated(L), which consumes L.
  if (implies(L, R)) return constant(TOK_TRUE);
  return normal(tl_nn(TOK_OR, negated(L), R));
}

Node* FrontEnd::simplify_equiv(Node* n) {
  Node *L = n->lft, *R = n->rgt;
  if (implies(L, R) && implies(R, L)) return constant(TOK_TRUE);
  // Each operand occurs twice in the result, so both are copied before negated consumes the
  // originals: p <-> q becomes (p && q) || (!p && !q).
  Node* copy_r = dupnode(R);
  Node* copy_l = dupnode(L);
  Node* both = normal(tl_nn(TOK_AND, copy_l, copy_r));
  Node* not_r = negated(R);
  Node* not_l = negated(L);
  Node* neither = normal(tl_nn(TOK_AND, not_l, not_r));
  return normal(tl_nn(TOK_OR, both, neither));
}

// Simplifies a node just built over already processed operands; not
// recursive, so the nodes it builds are not simplified again here.
Node* FrontEnd::bin_simpler(Node* n) {
  if (!n) return nullptr;
  switch (n->type) {
    case TOK_UNTIL: return simplify_until(n);
    case TOK_RELEASE: return simplify_release(n);
    case TOK_NEXT: return simplify_next(n);
    case TOK_AND: return simplify_and(n);
    case TOK_OR: return simplify_or(n);
    case TOK_IMPLIES: return simplify_implies(n);
    case TOK_EQUIV: return simplify_equiv(n);
    default: return n;
  }
}

Node* FrontEnd::simplified(Node* n) { return options.logic_simplification ? bin_simpler(n) : n; }

// Without logic simplification only the derived operators are expanded.
Node* FrontEnd::infix_rewrite(Node* n) {
  if (options.logic_simplification) return bin_simpler(n);
  Node *a = n->lft, *b = n->rgt;
  if (n->type == TOK_IMPLIES) return tl_nn(TOK_OR, negated(a), b);
  if (n->type == TOK_EQUIV) {
    // One copy per statement: which pooled nodes each gets stays fixed.
    Node* copy_a = dupnode(a);
    Node* copy_b = dupnode(b);
    Node* both = tl_nn(TOK_AND, copy_a, copy_b);
    Node* not_a = negated(a);
    Node* not_b = negated(b);
    return tl_nn(TOK_OR, both, tl_nn(TOK_AND, not_a, not_b));
  }
  return n;
}

// Each token read puts a new value node in tl_yylval, so a caller that wants the current one must
// save it before advancing.
void FrontEnd::next_token() { tl_yychar = tl_yylex(); }

// [] f and <> f, with the short cuts that simplification allows.
Node* FrontEnd::temporal_factor(int op) {
  next_token();
  Node* f = tl_factor();
  int unit = op == TOK_RELEASE ? TOK_FALSE : TOK_TRUE;
  if (options.logic_simplification) {
    if (is(f, TOK_TRUE) || is(f, TOK_FALSE)) return f;
    // [] [] p is just the inner [] p; otherwise the inner left operand is dropped, so [] (q V p)
    // becomes [] p and <> (q U p) becomes <> p.
    if (is(f, op)) {
      if (is(f->lft, unit)) return f;
      f = f->rgt;
    }
  }
  return simplified(tl_nn(op, constant(unit), f));
}

Node* FrontEnd::tl_factor() {
  Node* ptr = nullptr;
  switch (tl_yychar) {
    case '(':
      next_token();
      ptr = tl_level(1);
      if (tl_yychar != ')') tl_yyerror("expected ')'");
      next_token();
      // An -> or <-> inside the parentheses has been expanded to an || that simplify_or has not
      // yet seen; this call gives it that pass.
      ptr = simplified(ptr);
      break;
    case TOK_NOT:
      // The token's own node becomes the negation. Its operand is a single factor, so !p U q reads
      // as (!p) U q.
      ptr = tl_yylval;
      next_token();
      ptr->lft = tl_factor();
      ptr = simplified(push_negation(ptr));
      break;
    case TOK_NEXT:
      next_token();
      ptr = tl_factor();
      if (options.logic_simplification && (is(ptr, TOK_TRUE) || is(ptr, TOK_FALSE))) break;
      ptr = simplified(tl_nn(TOK_NEXT, ptr, nullptr));
      break;
    case TOK_ALWAYS: ptr = temporal_factor(TOK_RELEASE); break;
    case TOK_EVENTUALLY: ptr = temporal_factor(TOK_UNTIL); break;
    case TOK_PREDICATE:
    case TOK_TRUE:
    case TOK_FALSE:
      ptr = tl_yylval;
      next_token();
      break;
    default: tl_yyerror("expected predicate");
  }
  if (!ptr) tl_yyerror("expected predicate");
  return ptr;
}


Node* FrontEnd::tl_level(int n) {
  if (n < 0) return tl_factor();
  Node* ptr = tl_level(n - 1);
  // Operators of one level have equal rank and group to the left: p || q && r is built as (p || q)
  // && r.
  while (is_operator_of(n, tl_yychar)) {
    int op = tl_yychar;
    next_token();
    Node* rgt = tl_level(n - 1);
    ptr = infix_rewrite(tl_nn(op, ptr, rgt));
  }
  if (!ptr) tl_yyerror("syntax error");
  return ptr;
}

void FrontEnd::tl_parse() {
  // tl_level and tl_factor expect the current token in tl_yychar, so the first one is read here.
  next_token();
  Node* n = tl_level(1);
  if (options.describe) {
    print_std("formula: ");
    put_uform();
    print_std("\n");
  }
  trans(n);
}

}  // namespace kestro
