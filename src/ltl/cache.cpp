// Formula nodes, the cache of normal forms, and formula equality with the
// searches for conjuncts and disjuncts.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../support/hash.hpp"
#include "front_end.hpp"

namespace kestro {

// ----------------------------------------------------------- node records --

Node* FrontEnd::tl_nn(int type, Node* lft, Node* rgt) {
  Node* n = tl_alloc<Node>();
  n->type = static_cast<std::int16_t>(type);
  n->lft = lft;
  n->rgt = rgt;
  return n;
}

Node* FrontEnd::getnode(const Node* n) {
  if (!n) return nullptr;
  Node* m = tl_alloc<Node>();
  *m = *n;
  return m;
}

Node* FrontEnd::dupnode(const Node* n) {
  if (!n) return nullptr;
  Node* m = getnode(n);
  m->lft = dupnode(n->lft);
  m->rgt = dupnode(n->rgt);
  return m;
}

void FrontEnd::releasenode(int all, Node* n) {
  if (!n) return;
  if (all) {
    releasenode(1, n->lft);
    n->lft = nullptr;
    releasenode(1, n->rgt);
    n->rgt = nullptr;
  }
  tfree(n);
}

// ---------------------------------------------------------------- equality --

// Two nodes differ by name only when both carry one.
static bool names_differ(const Node* a, const Node* b) {
  return a->sym && b->sym && std::strcmp(a->sym->name, b->sym->name) != 0;
}

// Every operand of from's op-chain is found in the chain `in`.
int FrontEnd::all_lfts(int op, const Node* from, const Node* in) {
  for (const Node* s = from; s; s = s->rgt) {
    if (s->type != op) return one_lft(op, s, in);
    if (s->lft && !one_lft(op, s->lft, in)) return 0;
  }
  return 1;
}

// f is n, or a node of n's op-chain, or found in a chain hanging from it.
int FrontEnd::one_lft(int op, const Node* f, const Node* n) {
  if (!f) return 1;
  for (const Node* s = n; s; s = s->rgt) {
    if (sameform(f, s)) return 1;
    if (s->type != op) return 0;
    if (one_lft(op, f, s->lft)) return 1;
  }
  return 0;
}

int FrontEnd::sameform(const Node* a, const Node* b) {
  if (!a && !b) return 1;
  if (!a || !b) return 0;
  if (a->type != b->type || names_differ(a, b)) return 0;
  switch (a->type) {
    case TOK_AND:
    case TOK_OR: return all_lfts(a->type, a, b) && all_lfts(a->type, b, a);
    case TOK_TRUE:
    case TOK_FALSE: return 1;
    case TOK_NOT:
    case TOK_NEXT: return sameform(a->lft, b->lft);
    case TOK_PREDICATE:
      if (!a->sym || !b->sym) fatal("sameform...", nullptr);
      return std::strcmp(a->sym->name, b->sym->name) == 0;
    case TOK_UNTIL:
    case TOK_RELEASE: return sameform(a->lft, b->lft) && sameform(a->rgt, b->rgt);
    default:
      print_std("type: %d\n", a->type);
      fatal("cannot happen, sameform", nullptr);
  }
}

// Structural comparison in which a missing operand counts as true, with the
// order-insensitive comparison of chains as the fallback.
int FrontEnd::isequal(const Node* a, const Node* b) {
  if (!a && !b) return 1;
  if (!a) return b->type == TOK_TRUE;
  if (!b) return a->type == TOK_TRUE;
  if (a->type != b->type || names_differ(a, b)) return 0;
  if (isequal(a->lft, b->lft) && isequal(a->rgt, b->rgt)) return 1;
  // Operands that are not equal are not the same formula either, so only a
  // chain can still be equal: its operands may come in another order.
  switch (a->type) {
    case TOK_NOT:
    case TOK_NEXT:
    case TOK_UNTIL:
    case TOK_RELEASE: return 0;
    default: return sameform(a, b);
  }
}

namespace {

std::uint64_t digest_of(const Node* n, bool& usable);

// The digests of the terms of an op-tree: nested chains of the same operator
// are opened up and the terms taken as a set, as the chain comparison of
// sameform() sees them.
void chain_terms(int op, const Node* n, std::vector<std::uint64_t>& terms, bool& usable) {
  if (n && n->type == op) {
    chain_terms(op, n->lft, terms, usable);
    chain_terms(op, n->rgt, terms, usable);
  } else {
    terms.push_back(digest_of(n, usable));
  }
}

// The bytes of a name, mixed one by one: the same value on every platform,
// which std::hash does not promise.
std::uint64_t name_digest(std::string_view name) {
  std::uint64_t h = name.size();
  for (char c : name) h = hash_mix(h, static_cast<unsigned char>(c));
  return h;
}

// A missing operand counts as true.
std::uint64_t digest_of(const Node* n, bool& usable) {
  if (!n) return hash_mix(0, TOK_TRUE);
  std::uint64_t h = hash_mix(0, static_cast<std::uint64_t>(n->type + 2));
  switch (n->type) {
    case TOK_AND:
    case TOK_OR: {
      std::vector<std::uint64_t> terms;
      chain_terms(n->type, n, terms, usable);
      std::sort(terms.begin(), terms.end());
      terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
      for (std::uint64_t t : terms) h = hash_mix(h, t);
      return h;
    }
    case TOK_TRUE: return hash_mix(0, TOK_TRUE);
    case TOK_PREDICATE:
      if (!n->sym) usable = false;
      else h = hash_mix(h, name_digest(n->sym->name));
      break;
    default: break;
  }
  h = hash_mix(h, digest_of(n->lft, usable));
  return hash_mix(h, digest_of(n->rgt, usable));
}

}  // namespace

Digest formula_digest(const Node* n) {
  bool usable = true;
  std::uint64_t value = digest_of(n, usable);
  return {value, usable};
}

// srch equals a term of the op-tree `in`.
int FrontEnd::any_in_tree(int op, const Node* srch, const Node* in) {
  if (!in) return 0;
  if (in->type == op) return any_in_tree(op, srch, in->lft) || any_in_tree(op, srch, in->rgt);
  return isequal(in, srch);
}

int FrontEnd::any_and(const Node* srch, const Node* in) {
  if (!in) return 0;
  if (srch->type == TOK_AND) return any_and(srch->lft, in) && any_and(srch->rgt, in);
  return any_in_tree(TOK_AND, srch, in);
}

int FrontEnd::anywhere(int op, const Node* srch, const Node* in) {
  if (!in) return 0;
  switch (op) {
    case TOK_AND: return any_and(srch, in);
    case TOK_OR: return any_in_tree(TOK_OR, srch, in);
    default: fatal("cannot happen, anywhere", nullptr);
  }
}

// ------------------------------------------------------------------- cache --

namespace {

// Exact identity, node for node.
int ismatch(const Node* a, const Node* b) {
  if (!a && !b) return 1;
  if (!a || !b) return 0;
  if (a->type != b->type || names_differ(a, b)) return 0;
  return ismatch(a->lft, b->lft) && ismatch(a->rgt, b->rgt);
}

}  // namespace

// Only the newest entry equal to n counts.
Cache* FrontEnd::lookup(const Node* n) {
  auto hit = cache_index.last(formula_digest(n), [this, n](const Cache* d) { return isequal(d->before, n) != 0; });
  return hit ? *hit : nullptr;
}

void FrontEnd::store(Cache* d) {
  d->next = stored;
  stored = d;
  cache_index.add(formula_digest(d->before), d);
}

Node* FrontEnd::in_cache(Node* n) {
  Cache* d = lookup(n);
  if (!d) return nullptr;
  if (d->same && ismatch(n, d->before)) return n;
  return dupnode(d->after);
}

Node* FrontEnd::cached(Node* n) {
  if (!n) return nullptr;
  if (Cache* d = lookup(n)) {
    if (d->same && ismatch(n, d->before)) return n;
    if (d->after) {
      releasenode(1, n);  // replaced by the cache's copy
      return dupnode(d->after);
    }
  }
  Cache* d = tl_alloc<Cache>();
  d->before = dupnode(n);
  d->after = canonical_chain(n);
  if (ismatch(d->before, d->after)) {
    d->same = 1;
    releasenode(1, d->after);
    d->after = d->before;
  }
  store(d);
  return dupnode(d->after);
}

}  // namespace kestro
