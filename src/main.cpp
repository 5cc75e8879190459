// The run driver: command line, formula input buffer, the uniform error
// report, the infix printer and the time subtraction.
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "kestro.hpp"

namespace kestro {

int tl_simp_log = 1;   // logic simplification while parsing (-l clears)
int tl_simp_diff = 1;  // a-posteriori simplification (-p clears)
int tl_simp_fly = 1;   // on-the-fly simplification (-o clears)
int tl_simp_scc = 1;   // component simplification (-c clears)
int tl_fjtofj = 1;     // the trick in accepting conditions (-a clears)
int tl_verbose = 0;    // -d
int tl_stats = 0;      // -s
int tl_errs = 0;

std::FILE* tl_out = nullptr;
std::string uform;
int hasuform = 0;
int cnt = 0;

// Names the argument pair that holds the formula: entry 1 is "-f", entry 2
// the text.  Null when no formula option was given.
static char** add_ltl = nullptr;
static char** ltl_file = nullptr;
static std::string out1;              // scratch file removed on failure
static std::string file_formula;      // first line of the -F file

static const char* const usage_text[] = {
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
};

void alldone(int status) {
  if (!out1.empty()) unlink(out1.c_str());
  std::exit(status);
}

void usage() {
  for (const char* line : usage_text) std::fputs(line, stdout);
  alldone(1);
}

// Opens a file for reading; a directory opens on Linux but cannot be read,
// so it counts as a file that cannot be opened.
static std::FILE* open_readable(const char* name) {
  std::FILE* f = std::fopen(name, "r");
  struct stat st;
  if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// Copies src into dst byte for byte and returns dst, still open and
// positioned after the copy; null when either file cannot be opened or src
// cannot be read.
std::FILE* cpyfile(const char* src, const char* dst) {
  std::FILE* in = open_readable(src);
  std::FILE* out = std::fopen(dst, "w");
  bool copied = in && out;
  if (copied) {
    char buf[1024];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
    copied = !std::ferror(in);
  }
  if (in) std::fclose(in);
  if (!copied && out) std::fclose(out);
  return copied ? out : nullptr;
}

int tl_Getchar() {
  if (cnt < hasuform) return static_cast<signed char>(uform[cnt++]);
  cnt++;
  return -1;
}

void tl_UnGetchar() {
  if (cnt > 0) cnt--;
}

void put_uform() { std::fputs(uform.c_str(), tl_out); }

// The formula text inside the never claim's header comment: a "*/" in it
// would close the comment early and let the text leak into the model.
void put_uform_comment() {
  for (std::size_t i = 0; i < uform.size(); i++) {
    std::fputc(uform[i], tl_out);
    if (uform[i] == '*' && i + 1 < uform.size() && uform[i + 1] == '/') std::fputc(' ', tl_out);
  }
}

// Loads the formula of an "-f text" pair into the input buffer and runs the
// whole translation inside the parser.
int tl_main(int argc, char** argv) {
  while (argc > 1 && argv[1][0] == '-') {
    if (argv[1][1] != 'f') usage();
    argv++, argc--;
    char* text = argv[1];
    for (char* c = text; *c; c++)
      if (*c == '\t' || *c == '\n' || *c == '"') *c = ' ';
    if (std::strlen(text) > FORMULA_MAX) {
      std::fputs("kestro: formula too long\n", stdout);
      alldone(1);
    }
    uform = text;
    hasuform = static_cast<int>(uform.size());
    argv++, argc--;
  }
  if (hasuform == 0) usage();
  tl_parse();
  if (tl_stats) {
    std::printf("\ntotal memory used: %9ld\n", All_Mem);
    a_stats();
  }
  return tl_errs;
}

// Reads the first line of the -F file (at most FORMULA_MAX characters) into
// file_formula; a file that cannot be read is reported like a missing one.
static void read_formula_file(const char* name) {
  std::FILE* f = open_readable(name);
  if (!f) {
    std::printf("kestro: cannot open %s\n", name);
    alldone(1);
  }
  char buf[FORMULA_MAX + 1];
  if (!std::fgets(buf, sizeof buf, f)) {
    bool failed = std::ferror(f);
    buf[0] = '\0';
    if (failed) {
      std::fclose(f);
      std::printf("kestro: cannot open %s\n", name);
      alldone(1);
    }
  }
  std::fclose(f);
  file_formula = buf;
}

int main(int argc, char** argv) {
  tl_out = stdout;
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    switch (argv[i][1]) {
      case 'a': tl_fjtofj = 0; break;
      case 'c': tl_simp_scc = 0; break;
      case 'd': tl_verbose = 1; break;
      case 'l': tl_simp_log = 0; break;
      case 'o': tl_simp_fly = 0; break;
      case 'p': tl_simp_diff = 0; break;
      case 's': tl_stats = 1; break;
      case 'f': add_ltl = argv + i - 1; i++; break;
      case 'F': ltl_file = argv + i; i++; break;
      default: usage();
    }
    i++;
  }
  if (ltl_file) {
    if (!ltl_file[1]) usage();  // -F without a file name
    add_ltl = ltl_file - 1;
    ltl_file[0][1] = 'f';
    read_formula_file(ltl_file[1]);
    ltl_file[1] = file_formula.data();
  }
  if (!add_ltl) usage();
  int left = argc - i;
  if (left < 0) usage();
  if (left == 0) return tl_main(2, add_ltl);

  out1 = "_tmp1_";
  std::FILE* out = cpyfile(argv[i], "_tmp2_");
  if (!out) {
    std::printf("kestro: cannot cp %s to %s\n", argv[i], "_tmp2_");
    alldone(1);
  }
  tl_out = out;
  tl_main(2, add_ltl);
  return std::fclose(out) == 0 ? 0 : 1;
}

// ------------------------------------------------------------ diagnostics --

void tl_explain(int code) {
  switch (code) {
    case TOK_END: std::fputs("end of formula", stdout); break;
    case TOK_ALWAYS: std::fputs("[]", stdout); break;
    case TOK_AND: std::fputs("&&", stdout); break;
    case TOK_EQUIV: std::fputs("<->", stdout); break;
    case TOK_EVENTUALLY: std::fputs("<>", stdout); break;
    case TOK_FALSE: std::fputs("false", stdout); break;
    case TOK_IMPLIES: std::fputs("->", stdout); break;
    case TOK_NOT: std::fputs("!", stdout); break;
    case TOK_OR: std::fputs("||", stdout); break;
    case TOK_PREDICATE: std::fputs("predicate", stdout); break;
    case TOK_TRUE: std::fputs("true", stdout); break;
    case TOK_UNTIL: std::fputs("U", stdout); break;
    case TOK_RELEASE: std::fputs("V", stdout); break;
    case TOK_NEXT: std::fputs("X", stdout); break;
    default: std::printf("%c", code); break;
  }
}

// Writes the message, with the argument put in place of its "%s" when one is
// given; messages are never used as printf formats.
static void put_message(std::string_view message, const char* argument) {
  std::size_t at = argument ? message.find("%s") : std::string_view::npos;
  if (at == std::string_view::npos) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    return;
  }
  std::fwrite(message.data(), 1, at, stdout);
  std::fputs(argument, stdout);
  std::fwrite(message.data() + at + 2, 1, message.size() - at - 2, stdout);
}

// The one report of every error: message, the token seen, the formula and a
// caret under the read position; then the run ends.
void fatal(std::string_view message, const char* argument) {
  std::fputs("kestro: ", stdout);
  put_message(message, argument);
  if (tl_yychar != -1 && tl_yychar != 0) {
    std::fputs(", saw '", stdout);
    tl_explain(tl_yychar);
    std::fputs("'", stdout);
  }
  std::printf("\nkestro: %s\n---------", uform.c_str());
  for (int i = 0; i < cnt; i++) std::fputc('-', stdout);
  std::fputs("^\n", stdout);
  std::fflush(stdout);
  tl_errs++;
  alldone(1);
}

void Fatal(std::string_view message, const char* argument) { fatal(message, argument); }

void tl_yyerror(std::string_view message) { fatal(message, nullptr); }

void* emalloc(std::size_t size) {
  void* p = std::calloc(1, size);
  if (!p) fatal("not enough memory", nullptr);
  return p;
}

// ------------------------------------------------------- infix printing --

void dump(const Node* n) {
  if (!n) return;
  switch (n->type) {
    case TOK_AND:
    case TOK_OR:
    case TOK_UNTIL:
    case TOK_RELEASE: {
      const char* op = n->type == TOK_AND ? " && " : n->type == TOK_OR ? " || "
                       : n->type == TOK_UNTIL ? " U " : " V ";
      std::fputs("(", tl_out);
      dump(n->lft);
      std::fputs(op, tl_out);
      dump(n->rgt);
      std::fputs(")", tl_out);
      break;
    }
    case TOK_NOT:
    case TOK_NEXT:
      std::fputs(n->type == TOK_NOT ? "!" : "X", tl_out);
      std::fputs(" (", tl_out);
      dump(n->lft);
      std::fputs(")", tl_out);
      break;
    case TOK_PREDICATE: std::fprintf(tl_out, "(%s)", n->sym->name); break;
    case TOK_TRUE: std::fputs("true", tl_out); break;
    case TOK_FALSE: std::fputs("false", tl_out); break;
    case TOK_DELETED: std::fputs(" D ", tl_out); break;
    default:
      std::fputs("Unknown token: ", stdout);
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
