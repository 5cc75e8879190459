// kestro: LTL to Buchi automaton translation as a library.
//
// translate() runs one whole translation on an object of its own, so any
// number of calls may run one after the other or in several threads at once.
// Its result is what the command `kestro -f FORMULA` with the same options
// prints on standard output, and the status the command ends with.
//
// translate_to_automaton() runs the same translation and gives its result as
// data: the automaton that -H writes, or the error that ended it.
#ifndef KESTRO_PUBLIC_KESTRO_HPP
#define KESTRO_PUBLIC_KESTRO_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// ------------------------------------------------ the automaton as data --

// A proposition or its negation.
struct Literal {
  std::size_t proposition;  // index into Automaton::propositions
  bool positive;            // false: the proposition negated
};

// A conjunction of literals, in increasing proposition order; empty, it is
// true.
using Cube = std::vector<Literal>;

// A disjunction of cubes.
using Guard = std::vector<Cube>;

struct State {
  std::string label;  // the never claim's label, and the state's name in HOA and dot
  bool accepting;     // a Buchi accepting state ({0} in HOA)
};

// A transition from `source` to `target` on every letter that satisfies
// `guard`: one line of the never claim, one HOA edge per cube.
struct Edge {
  std::size_t source;
  std::size_t target;
  Guard guard;
};

// The Buchi automaton that -H writes, with state-based acceptance.  States
// are numbered as in HOA: in the order the never claim writes them, the
// initial state first.  Edges are grouped by source state in that order,
// each state's in the order of its claim lines.
struct Automaton {
  std::vector<std::string> propositions;  // the HOA AP line: the order the translation first met them
  std::vector<State> states;
  std::size_t initial = 0;                // always 0: the claim writes the initial state first
  std::vector<Edge> edges;
};

// ---------------------------------------------------- the error as data --

enum class ErrorKind {
  syntax,            // the formula does not parse; also the empty formula
  formula_too_long,  // more than 4095 characters
  out_of_memory,     // "not enough memory"
  internal,          // a broken invariant: "cannot happen, ..." and the like
};

// The error that ended a translation, as the command's report shows it.
struct Error {
  ErrorKind kind;
  std::string message;  // the report's first line without "kestro: " and the ", saw" part
  std::string token;    // the token seen ("end of formula", "&&", "#", ...); empty where the report names none
  // The index into the formula of the character that the report's caret
  // stands under; the end of the text is at its size, and the caret stands
  // one column after the read position, so this may be past the end.  For
  // formula_too_long it is 4095, the first character past the limit, and
  // for the empty formula 0.
  std::size_t offset;
};

namespace detail {
struct Written;  // the final automaton as the writers see it
}

// The outcome of translate_to_automaton(): the automaton or the error, and
// the text of `describe` and `statistics`.  A value: copies share the
// automaton as the writers see it, which nothing changes.
class Translation {
 public:
  bool has_automaton() const noexcept { return outcome_.index() == 0; }
  explicit operator bool() const noexcept { return has_automaton(); }
  // The automaton; null after an error.
  const Automaton* automaton() const noexcept { return std::get_if<Automaton>(&outcome_); }
  // The error; null when there is an automaton.
  const Error* error() const noexcept { return std::get_if<Error>(&outcome_); }
  // What the command prints besides the automaton and the error report: the
  // -d listings and the -s lines, in their order; empty unless asked.
  const std::string& listing() const noexcept { return listing_; }
  // The automaton written in `format`: the bytes that translate() gives for
  // it, after the listings; empty after an error.  Throws only
  // std::bad_alloc.
  std::string text(Output format) const;

 private:
  friend Translation translate_to_automaton(std::string_view formula, const Options& options);
  Translation(std::variant<Automaton, Error> outcome, std::string listing,
              std::shared_ptr<const detail::Written> written);

  std::variant<Automaton, Error> outcome_;
  std::string listing_;
  std::shared_ptr<const detail::Written> written_;
};

// Translates `formula` as translate() does (the same automaton, the same
// error at the same place) and gives the result as data; `options.output`
// is not read, Translation::text() writes any format.  A translation ends
// with an Error, never an exception, but for std::bad_alloc while the
// result itself is built.
Translation translate_to_automaton(std::string_view formula, const Options& options = {});

}  // namespace kestro

#endif
