// The translation object's run of one loaded formula, and the usage text.
#include <chrono>

#include "translation.hpp"

namespace kestro {

namespace {

// Pieces that usage() writes in array order; one without a final newline runs on into the next, as
// the two entries for -f do, so order matters.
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

// Translates the loaded formula; the memory figures close the -s output.
void Internal::run() {
  // usage() does not return, so parsing never starts without a loaded formula.
  if (hasuform == 0) usage();
  progress_start = std::chrono::steady_clock::now();
  // The parser hands its finished tree to trans(), so the automaton stages run within this call
  // and the totals must follow it.
  tl_parse();
  if (options.statistics) {
    // Counts whole pieces taken by obtain(), including blocks now back on free lists.
    print_std("\ntotal memory used: %9lld\n", static_cast<long long>(All_Mem));
    pool_stats();
    record_stats();
  }
#ifdef KESTRO_COUNTERS
  print_counters();
#endif
}

void Internal::usage() {
  for (const char* line : usage_text) put_std(line);
  // Must not return: usage() is declared [[noreturn]].
  alldone(1);
}

}  // namespace kestro
