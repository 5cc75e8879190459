// The texts of a formula: the infix printer of the -d listings, and the
// canonical text by which subformulas are named and ordered.
#include "front_end.hpp"

namespace kestro {

void FrontEnd::dump(const Node* n) {
  if (!n) return;
  switch (n->type) {
    case TOK_AND:
    case TOK_OR:
    case TOK_UNTIL:
    case TOK_RELEASE: {
      const char* op = n->type == TOK_AND ? " && " : n->type == TOK_OR ? " || "
                       : n->type == TOK_UNTIL ? " U " : " V ";
      put("(");
      dump(n->lft);
      put(op);
      dump(n->rgt);
      put(")");
      break;
    }
    case TOK_NOT:
    case TOK_NEXT:
      put(n->type == TOK_NOT ? "!" : "X");
      put(" (");
      dump(n->lft);
      put(")");
      break;
    case TOK_PREDICATE: print("(%s)", n->sym->name); break;
    case TOK_TRUE: put("true"); break;
    case TOK_FALSE: put("false"); break;
    case TOK_DELETED: put(" D "); break;
    default:
      put_std("Unknown token: ");
      tl_explain(n->type);
      break;
  }
}

// Appends the prefix text of n, right operand before left operand.
void FrontEnd::sdump(const Node* n) {
  while (n) {
    switch (n->type) {
      case TOK_NEXT: dumpbuf += 'X'; n = n->lft; continue;
      case TOK_NOT: dumpbuf += '!'; n = n->lft; continue;
      case TOK_AND:
      case TOK_OR:
      case TOK_UNTIL:
      case TOK_RELEASE:
        dumpbuf += n->type == TOK_AND ? '&' : n->type == TOK_OR ? '|' : n->type == TOK_UNTIL ? 'U' : 'V';
        sdump(n->rgt);
        n = n->lft;
        continue;
      case TOK_TRUE: dumpbuf += 'T'; return;
      case TOK_FALSE: dumpbuf += 'F'; return;
      case TOK_PREDICATE: dumpbuf += n->sym->name; return;
      default: dumpbuf += '?'; return;
    }
  }
}

Symbol* FrontEnd::DoDump(Node* n) {
  if (!n) return nullptr;
  if (n->type == TOK_PREDICATE) return n->sym;
  dumpbuf.clear();
  sdump(n);
  return tl_lookup(dumpbuf);
}

}  // namespace kestro
