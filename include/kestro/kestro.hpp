// kestro: LTL to Buchi automaton translation as a library.
//
// translate() runs one whole translation on an object of its own, so any
// number of calls may run one after the other or in several threads at once.
// Its result is what the command `kestro -f FORMULA` with the same options
// prints on standard output, and the status the command ends with.
#ifndef KESTRO_PUBLIC_KESTRO_HPP
#define KESTRO_PUBLIC_KESTRO_HPP

#include <string>
#include <string_view>

namespace kestro {

// How the final automaton is written.
enum class Output {
  never_claim,  // a Promela never claim, for Spin (the command's default)
  hoa,          // the Hanoi Omega-Automata format, v1 (-H)
  dot,          // a Graphviz graph (-g)
};

// The command's switches; the defaults are the command without options.
struct Options {
  bool logic_simplification = true;       // -l clears it
  bool automaton_simplification = true;   // -p clears it
  bool on_the_fly_simplification = true;  // -o clears it
  bool scc_simplification = true;         // -c clears it
  bool acceptance_trick = true;           // -a clears it
  bool describe = false;                  // -d
  bool statistics = false;                // -s
  Output output = Output::never_claim;    // -H, -g
  bool reduce = false;                    // -r: the construction for the smallest claims
};

struct Result {
  int status;        // the exit status the command would end with: 0 or 1
  std::string text;  // every byte the command would print on standard output
};

// Translates `formula`, which may hold any bytes: the answer for text that
// the command could not be given (a NUL byte) is the report of an unexpected
// character at that position.  Only the times and the memory figures of
// `statistics` differ from run to run.
Result translate(std::string_view formula, const Options& options = {});

}  // namespace kestro

#endif
