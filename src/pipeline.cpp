// The translation pipeline, the timing of its steps, and the canonical text
// by which subformulas are named and ordered.
#include <sys/resource.h>

#include <cstdio>

#include "translation.hpp"
#include "output/writers.hpp"
#include "reduce/reduce.hpp"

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
  if (options.statistics) clock_start = thread_user_time();
}

// Ends a timed step: the label line with the step's user time.
void Internal::report_time(const char* label) {
  TimeVal end = thread_user_time(), begin = clock_start, diff;
  timeval_subtract(&diff, &end, &begin);
  print("\n%s %i.%06is", label, static_cast<int>(diff.tv_sec), static_cast<int>(diff.tv_usec));
}

// The text of the progress line, counts in words a reader expects: "1
// state", "2 states".
std::string Internal::progress_text(const char* stage, int states, int transitions) {
  auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); };
  return std::string("kestro: ") + stage + ": " + count(states, " state, ", " states, ") +
         count(transitions, " transition", " transitions");
}

// Rewrites the progress line in place, at most four times a second, once
// the translation has run for two seconds.
void Internal::show_progress_line(const char* stage, int states, int transitions) {
  auto now = std::chrono::steady_clock::now();
  if (now - progress_start < std::chrono::seconds(2)) return;
  if (progress_visible && now - progress_shown < std::chrono::milliseconds(250)) return;
  std::fprintf(stderr, "\r%s\033[K", progress_text(stage, states, transitions).c_str());
  std::fflush(stderr);
  progress_shown = now;
  progress_visible = true;
}

void Internal::clear_progress() {
  if (!progress_visible) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_visible = false;
}

namespace {

// The translation as the stages and writers see it: where their text goes,
// the clock of -s and the progress line.
class Out final : public Report {
 public:
  explicit Out(Internal& k) : k(k) {}
  void put(std::string_view text) override { k.put(text); }
  void start_clock() override { k.start_clock(); }
  void report_time(const char* label) override { k.report_time(label); }
  void tick(const char* stage, int states, int transitions) override { k.tick(stage, states, transitions); }

 private:
  Internal& k;
};

}  // namespace

void Internal::write_automaton(const AutomatonView& a) {
  Out out(*this);
  switch (options.output) {
    case Output::hoa: write_hoa(a, uform, out); break;
    case Output::dot: write_dot(a, uform, out); break;
    default: write_claim(a, uform, out); break;
  }
}

// The -r construction: the tree is read into its own formulas, in the first
// timed step, and released.
void Internal::reduce(Node* n) {
  Out out(*this);
  Reducer r(options, out);
  start_clock();
  int f = r.from_tree(n, false);
  releasenode(1, n);
  write_automaton(r.run(f));
}

void Internal::trans(Node* n) {
  if (!n) return;
  if (options.describe) {
    put("\t/* Normlzd: ");
    dump(n);
    put(" */\n");
  }
  if (options.reduce) {
    reduce(n);
    return;
  }
  mk_alternating(n);
  mk_generalized();
  mk_buchi();
}

}  // namespace kestro
