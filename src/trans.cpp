// The translation pipeline, the timing of its steps, and the canonical text
// by which subformulas are named and ordered.
#include <sys/resource.h>

#include "kestro.hpp"

namespace kestro {

namespace {

// The user CPU time of the calling thread: translations in other threads
// do not count towards this one's figures.
TimeVal thread_user_time() {
  struct rusage r;
  getrusage(RUSAGE_THREAD, &r);
  return {r.ru_utime.tv_sec, r.ru_utime.tv_usec};
}

}  // namespace

// Appends the prefix text of n, right operand before left operand.
void Internal::sdump(const Node* n) {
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

Symbol* Internal::DoDump(Node* n) {
  if (!n) return nullptr;
  if (n->type == TOK_PREDICATE) return n->sym;
  dumpbuf.clear();
  sdump(n);
  return tl_lookup(dumpbuf);
}

void Internal::start_clock() {
  if (tl_stats) clock_start = thread_user_time();
}

// Ends a timed step: the label line with the step's user time.
void Internal::report_time(const char* label) {
  TimeVal end = thread_user_time(), begin = clock_start, diff;
  timeval_subtract(&diff, &end, &begin);
  print("\n%s %i.%06is", label, static_cast<int>(diff.tv_sec), static_cast<int>(diff.tv_usec));
}

void Internal::trans(Node* n) {
  if (!n) return;
  if (tl_verbose) {
    put("\t/* Normlzd: ");
    dump(n);
    put(" */\n");
  }
  mk_alternating(n);
  mk_generalized();
  mk_buchi();
}

}  // namespace kestro
