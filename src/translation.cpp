// The translation object's edges: its options, where its output goes, the
// formula input buffer, the uniform error report, the usage text, the infix
// printer and the time subtraction.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "translation.hpp"

namespace kestro {

namespace {

const char* const usage_text[] = {
    "usage: kestro [-flag] -f formula\n",
    "                   or -F file\n",
    " -f \"formula\"\ttranslate LTL ",
    "into never claim\n",
    " -F file\tlike -f, but with the LTL ",
    "formula stored in a 1-line file\n",
    " -d\t\tdisplay automata (D)escription at each step\n",
    " -s\t\tcomputing time and automata sizes (S)tatistics\n",
    " -l\t\tdisable (L)ogic formula simplification\n",
    " -p\t\tdisable a-(P)osteriori simplification\n",
    " -o\t\tdisable (O)n-the-fly simplification\n",
    " -c\t\tdisable strongly (C)onnected components simplification\n",
    " -a\t\tdisable trick in (A)ccepting conditions\n",
    " -H\t\twrite the automaton in the (H)OA format\n",
    " -g\t\twrite the automaton as a (G)raphviz graph\n",
    " -r\t\t(R)educe the automaton further\n",
};

}  // namespace


// ----------------------------------------------------------------- output --

// A file that refuses a write ends the translation at once: nothing the
// rest of the run writes could reach it either.
void Internal::write(Stream& to, const char* bytes, std::size_t size) {
  if (progress_visible) clear_progress();  // the terminal may show both streams
  if (to.text) to.text->append(bytes, size);
  else if (std::fwrite(bytes, 1, size, to.file) != size) write_failed(errno);
}

// The report goes to standard error, since the output is what failed.
void Internal::write_failed(int error) {
  clear_progress();
  std::fprintf(stderr, "kestro: cannot write output: %s\n", std::strerror(error));
  alldone(1);
}

void Internal::vprint(Stream& to, const char* format, std::va_list args) {
  if (!to.text) {
    if (std::vfprintf(to.file, format, args) < 0) write_failed(errno);
    return;
  }
  char small[256];
  std::va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    to.text->append(small, static_cast<std::size_t>(n));
  } else if (n > 0) {
    std::size_t at = to.text->size();
    to.text->resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(to.text->data() + at, static_cast<std::size_t>(n) + 1, format, again);
    to.text->resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

void Internal::print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vprint(*tl_out, format, args);
  va_end(args);
}

void Internal::print_std(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vprint(std_out, format, args);
  va_end(args);
}

// ------------------------------------------------------------ formula input --

// The formula as -f gives it: tabs, newlines and quotes count as blanks.
void Internal::load_formula(std::string_view text) {
  if (text.size() > FORMULA_MAX) {
    put_std("kestro: formula too long\n");
    alldone(1);
  }
  uform.assign(text);
  for (char& c : uform)
    if (c == '\t' || c == '\n' || c == '"') c = ' ';
  hasuform = static_cast<int>(uform.size());
}

// Translates the loaded formula; the memory figures close the -s output.
void Internal::run() {
  if (hasuform == 0) usage();
  progress_start = std::chrono::steady_clock::now();
  tl_parse();
  if (options.statistics) {
    print_std("\ntotal memory used: %9ld\n", All_Mem);
    a_stats();
  }
#ifdef KESTRO_COUNTERS
  print_counters();
#endif
}

// One line per counter, for the benchmark scripts to read.
void Internal::print_counters() {
  const std::pair<const char*, long> all[] = {
      {"products", counters.products},
      {"null_products", counters.null_products},
      {"superfluous", counters.superfluous},
      {"filed", counters.filed},
      {"removed_later", counters.removed_later},
      {"duplicates", counters.duplicates},
      {"skipped", counters.skipped},
      {"gstates_created", counters.gstates_created},
      {"gstates_expanded", counters.gstates_expanded},
      {"gstates_folded", counters.gstates_folded},
      {"gstates_freed", counters.gstates_freed},
      {"bstates_created", counters.bstates_created},
      {"bstates_expanded", counters.bstates_expanded},
      {"bstates_folded", counters.bstates_folded},
      {"bstates_freed", counters.bstates_freed},
  };
  for (const auto& [name, value] : all) std::fprintf(stderr, "counter\t%s\t%ld\n", name, value);
}

// A NUL byte cannot end the text here: the formula is a counted view.
int Internal::tl_Getchar() {
  if (cnt < hasuform) {
    char c = uform[cnt++];
    if (c == '\0') return TOK_NUL;
    return static_cast<signed char>(c);
  }
  cnt++;
  return -1;
}

void Internal::tl_UnGetchar() {
  if (cnt > 0) cnt--;
}

void Internal::put_uform() { put(uform); }

// ------------------------------------------------------------- diagnostics --

// Ends the translation with `status`; its entry point catches the throw.
void Internal::alldone(int status) { throw Abort{status}; }

void Internal::usage() {
  for (const char* line : usage_text) put_std(line);
  alldone(1);
}

void Internal::tl_explain(int code) {
  switch (code) {
    case TOK_END: put_std("end of formula"); break;
    case TOK_ALWAYS: put_std("[]"); break;
    case TOK_AND: put_std("&&"); break;
    case TOK_EQUIV: put_std("<->"); break;
    case TOK_EVENTUALLY: put_std("<>"); break;
    case TOK_FALSE: put_std("false"); break;
    case TOK_IMPLIES: put_std("->"); break;
    case TOK_NOT: put_std("!"); break;
    case TOK_OR: put_std("||"); break;
    case TOK_PREDICATE: put_std("predicate"); break;
    case TOK_TRUE: put_std("true"); break;
    case TOK_UNTIL: put_std("U"); break;
    case TOK_RELEASE: put_std("V"); break;
    case TOK_NEXT: put_std("X"); break;
    case TOK_NUL: put_std(std::string_view("\0", 1)); break;
    default: {
      char c = static_cast<char>(code);
      put_std(std::string_view(&c, 1));
      break;
    }
  }
}

// Writes the message, with the argument put in place of its "%s" when one is
// given; messages are never used as printf formats.
void Internal::put_message(std::string_view message, const char* argument) {
  std::size_t at = argument ? message.find("%s") : std::string_view::npos;
  if (at == std::string_view::npos) {
    put_std(message);
    return;
  }
  put_std(message.substr(0, at));
  put_std(argument);
  put_std(message.substr(at + 2));
}

// The one report of every error: message, the token seen, the formula and a
// caret under the read position; then the translation ends.
void Internal::fatal(std::string_view message, const char* argument) {
  put_std("kestro: ");
  put_message(message, argument);
  if (tl_yychar != -1 && tl_yychar != 0) {
    put_std(", saw '");
    tl_explain(tl_yychar);
    put_std("'");
  }
  put_std("\nkestro: ");
  put_std(uform);
  put_std("\n---------");
  for (int i = 0; i < cnt; i++) put_std("-");
  put_std("^\n");
  if (std_out.file) std::fflush(std_out.file);
  tl_errs++;
  alldone(1);
}

void Internal::Fatal(std::string_view message, const char* argument) { fatal(message, argument); }

void Internal::tl_yyerror(std::string_view message) { fatal(message, nullptr); }

void* Internal::emalloc(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) fatal("not enough memory", nullptr);
  return p;
}

// ---------------------------------------------------------- infix printing --

void Internal::dump(const Node* n) {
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

int timeval_subtract(TimeVal* result, TimeVal* x, TimeVal* y) {
  if (x->tv_usec < y->tv_usec) {
    x->tv_usec += 1000000;
    x->tv_sec -= 1;
  }
  result->tv_sec = x->tv_sec - y->tv_sec;
  result->tv_usec = x->tv_usec - y->tv_usec;
  return x->tv_sec < y->tv_sec;
}

}  // namespace kestro
