// The translation pipeline, the timing of its steps, and the canonical text
// by which subformulas are named and ordered.
#include <sys/resource.h>

#include "kestro.hpp"

namespace kestro {

namespace {

struct rusage tr_debut, tr_fin;
TimeVal t_diff;
std::string dumpbuf;  // canonical text under construction

TimeVal user_time(const struct rusage& r) { return {r.ru_utime.tv_sec, r.ru_utime.tv_usec}; }

// Appends the prefix text of n, right operand before left operand.
void sdump(const Node* n) {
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

}  // namespace

Symbol* DoDump(Node* n) {
  if (!n) return nullptr;
  if (n->type == TOK_PREDICATE) return n->sym;
  dumpbuf.clear();
  sdump(n);
  return tl_lookup(dumpbuf);
}

void start_clock() {
  if (tl_stats) getrusage(RUSAGE_SELF, &tr_debut);
}

// Ends a timed step: the label line with the step's user time.
void report_time(const char* label) {
  getrusage(RUSAGE_SELF, &tr_fin);
  TimeVal end = user_time(tr_fin), begin = user_time(tr_debut);
  timeval_subtract(&t_diff, &end, &begin);
  std::fprintf(tl_out, "\n%s %i.%06is", label, static_cast<int>(t_diff.tv_sec),
               static_cast<int>(t_diff.tv_usec));
}

void trans(Node* n) {
  if (!n) return;
  if (tl_verbose) {
    std::fputs("\t/* Normlzd: ", tl_out);
    dump(n);
    std::fputs(" */\n", tl_out);
  }
  mk_alternating(n);
  mk_generalized();
  mk_buchi();
}

}  // namespace kestro
