// Negation normal form, right-linked chains of && and ||, and the canonical
// form of a chain: sorted by key, without duplicates, constants or operands
// that another operand makes redundant.
#include <cassert>
#include <cstring>
#include <limits>

#include "front_end.hpp"

namespace kestro {

namespace {

bool is_chain(const Node* n, int op) { return n && n->type == op; }

// The element of a chain entry: a chain node's operand, or the last element
// itself.
Node* element(Node* entry, int op) { return entry->type == op ? entry->lft : entry; }

// The terms of the working chain as anywhere(op, ·, can) sees them, indexed
// by digest. That search stops at the first struck-out entry of the chain,
// so each term keeps the position of its entry and terms at or after `cut`
// do not count.
class ChainTerms {
 public:
  ChainTerms(FrontEnd& k, int op) : k_(k), op_(op) {
    int position = 0;
    for (Node* p = k.can; p; p = is_chain(p, op) ? p->rgt : nullptr, ++position) {
      if (p->type == TOK_DELETED) {
        cut_ = position;
        break;
      }
      collect(element(p, op), position);
    }
  }

  void struck(int position) { cut_ = std::min(cut_, position); }

  // anywhere(op, srch, can).
  bool found(const Node* srch) const {
    if (op_ == TOK_AND && srch->type == TOK_AND) return found(srch->lft) && found(srch->rgt);
    auto visible_equal = [this, srch](const Term& t) {
      return t.position < cut_ && k_.isequal(t.node, srch);
    };
    return terms_.first(formula_digest(srch), visible_equal).has_value();
  }

 private:
  struct Term {
    const Node* node;
    int position;
  };

  void collect(const Node* n, int position) {
    if (!n) return;
    if (n->type == op_) {
      collect(n->lft, position);
      collect(n->rgt, position);
      return;
    }
    terms_.add(formula_digest(n), Term{n, position});
  }

  FrontEnd& k_;
  int op_;
  int cut_ = std::numeric_limits<int>::max();
  DigestIndex<Term> terms_;
};

// An element struck out by another element p of the same chain.
bool redundant(FrontEnd& k, int op, const Node* p, const Node* q, const ChainTerms& terms) {
  if (k.isequal(p, q)) return true;
  if (op == TOK_AND) {
    if (k.anywhere(TOK_OR, p, q)) return true;
    return q->type == TOK_UNTIL && terms.found(q->rgt);
  }
  if (k.anywhere(TOK_AND, p, q)) return true;
  return q->type == TOK_RELEASE && q->lft && q->lft->type == TOK_FALSE && terms.found(q->rgt);
}

}  // namespace

// Sort order of an operand N with key `key` against element e: negative
// when N goes before e, 0 when N is a duplicate of e, positive when after.
// Keys can collide (names are written without separators), so an equal key
// counts as a duplicate only when the formulas are equal too.
int FrontEnd::compare(const char* key, const Node* N, Node* e) {
  int c = std::strcmp(key, DoDump(e)->name);
  if (c == 0 && !isequal(N, e)) return 1;
  return c;
}

// Strikes an entry out; a struck-out last element loses its right operand.
void FrontEnd::strike(Node* entry, int op) {
  bool chain_node = entry->type == op;
  entry->type = TOK_DELETED;
  if (!chain_node) {
    releasenode(1, entry->rgt);
    entry->rgt = nullptr;
  }
}

// Returns the constant that is the result, or null to go on; sets
// *fallback when a neutral constant was struck out.
Node* FrontEnd::constants_pass(int op, Node** fallback) {
  int absorbing = op == TOK_AND ? TOK_FALSE : TOK_TRUE;
  int neutral = op == TOK_AND ? TOK_TRUE : TOK_FALSE;
  for (Node* p = can; p; p = is_chain(p, op) ? p->rgt : nullptr) {
    Node* e = element(p, op);
    if (e->type == absorbing) {
      releasenode(1, can);
      can = tl_nn(absorbing, nullptr, nullptr);
      return can;
    }
    if (e->type == neutral) {
      strike(p, op);
      *fallback = tl_nn(neutral, nullptr, nullptr);
      break;
    }
  }
  return nullptr;
}

// A struck-out chain node ends both walks where they reach it.
void FrontEnd::redundancy_pass(int op) {
  ChainTerms terms(*this, op);
  for (Node* P = can; P; P = is_chain(P, op) ? P->rgt : nullptr) {
    int position = 0;
    for (Node* Q = can; Q; Q = is_chain(Q, op) ? Q->rgt : nullptr, ++position) {
      if (Q == P) continue;
      if (Q->type == TOK_DELETED) break;
      if (P->type == TOK_DELETED) continue;
      if (redundant(*this, op, element(P, op), element(Q, op), terms)) {
        strike(Q, op);
        terms.struck(position);
        break;
      }
    }
  }
}

void FrontEnd::release_entry(Node* entry) {
  entry->rgt = nullptr;
  releasenode(1, entry);
}

// Unlinks the struck-out entries; a chain node left without a successor is
// replaced by its own element.
void FrontEnd::removal_pass(int op) {
  Node* kept = nullptr;
  Node* p = can;
  while (p) {
    if (p->type != TOK_DELETED) {
      kept = p;
      p = is_chain(p, op) ? p->rgt : nullptr;
      continue;
    }
    Node* succ = p->rgt;
    if (kept) kept->rgt = succ; else can = succ;
    release_entry(p);
    if (!succ) {
      if (is_chain(kept, op)) {
        Node* e = kept->lft;
        kept->type = e->type;
        kept->sym = e->sym;
        kept->lft = e->lft;
        kept->rgt = e->rgt;
        releasenode(0, e);
      }
      break;
    }
    p = succ;
  }
}

// Inserts the copy N into the sorted chain, before the first greater element.
void FrontEnd::insert_sorted(int op, Node* N) {
  const char* key = DoDump(N)->name;
  if (!is_chain(can, op)) {
    int c = compare(key, N, can);
    if (c == 0) releasenode(1, N);
    else can = c < 0 ? tl_nn(op, N, can) : tl_nn(op, can, N);
    return;
  }
  Node* prev = nullptr;
  Node* p = can;
  for (; is_chain(p, op); prev = p, p = p->rgt) {
    int c = compare(key, N, p->lft);
    if (c == 0) {
      releasenode(1, N);
      return;
    }
    if (c < 0) {
      Node* link = tl_nn(op, N, p);
      if (prev) prev->rgt = link; else can = link;
      return;
    }
  }
  assert(prev);  // can is a chain node, so the walk passed one
  int c = compare(key, N, p);
  if (c == 0) releasenode(1, N);
  else prev->rgt = c < 0 ? tl_nn(op, N, p) : tl_nn(op, p, N);
}

// Collects copies of the operands of n's op-tree into `can`, right first.
void FrontEnd::addcan(int op, const Node* n) {
  if (!n) return;
  if (n->type == op) {
    addcan(op, n->rgt);
    addcan(op, n->lft);
    return;
  }
  Node* N = dupnode(n);
  if (!can) can = N;
  else insert_sorted(op, N);
}

Node* FrontEnd::right_linked(Node* n) {
  if (!n) return nullptr;
  if (n->type == TOK_AND || n->type == TOK_OR) {
    while (n->lft && n->lft->type == n->type) {
      Node* t = n->lft;
      n->lft = t->rgt;
      t->rgt = n;
      n = t;
    }
  }
  n->lft = right_linked(n->lft);
  n->rgt = right_linked(n->rgt);
  return n;
}

// The normal form of every subformula of n, bottom up through the cache: a
// subformula met before is replaced by the cache's copy.
Node* FrontEnd::canonical_tree(Node* n) {
  if (!n) return nullptr;
  if (Node* m = in_cache(n)) {
    if (m != n) releasenode(1, n);  // replaced by the cache's copy
    return m;
  }
  n->rgt = canonical_tree(n->rgt);
  n->lft = canonical_tree(n->lft);
  return cached(n);
}

// One chain of && or || in its canonical order, constants and redundant
// members dropped; its internal errors keep the name the reports have
// always given them.
Node* FrontEnd::canonical_chain(Node* n) {
  if (!n) return nullptr;
  if (n->type != TOK_AND && n->type != TOK_OR) return n;
  int op = n->type;
  can = nullptr;
  addcan(op, n);
  releasenode(1, n);
  if (!can) fatal("cannot happen, Canonical", nullptr);
  Node* fallback = nullptr;
  if (Node* constant = constants_pass(op, &fallback)) return constant;
  redundancy_pass(op);
  removal_pass(op);
  if (can) return can;
  if (!fallback) fatal("cannot happen, Canonical", nullptr);
  return fallback;
}

// Moves a negation down to the predicates; the node and its operand are
// reused or released.
Node* FrontEnd::push_negation(Node* n) {
  if (n->type != TOK_NOT) {
    tl_explain(n->type);
    fatal(": assertion failed\n", nullptr);
  }
  Node* o = n->lft;
  assert(o);
  int dual = 0;
  switch (o->type) {
    case TOK_TRUE:
    case TOK_FALSE:
      n->type = static_cast<std::int16_t>(o->type == TOK_TRUE ? TOK_FALSE : TOK_TRUE);
      releasenode(1, o);
      n->lft = nullptr;
      break;
    case TOK_NOT: {
      Node* m = o->lft;
      releasenode(0, o);
      releasenode(0, n);
      if (!m) return nullptr;
      n = m;
      break;
    }
    case TOK_AND: dual = TOK_OR; break;
    case TOK_OR: dual = TOK_AND; break;
    case TOK_UNTIL: dual = TOK_RELEASE; break;
    case TOK_RELEASE: dual = TOK_UNTIL; break;
    case TOK_NEXT:
      o->type = TOK_NOT;
      n->type = TOK_NEXT;
      n->lft = push_negation(o);
      break;
    default: break;
  }
  if (dual) {
    n->type = static_cast<std::int16_t>(dual);
    n->rgt = push_negation(tl_nn(TOK_NOT, o->rgt, nullptr));
    o->rgt = nullptr;
    o->type = TOK_NOT;
    n->lft = push_negation(o);
  }
  return canonical_tree(right_linked(n));
}

}  // namespace kestro
