// The translation pipeline: the tree to the default construction or to -r,
// and the final automaton to its writer.
#include "translation.hpp"
#include "output/data.hpp"
#include "output/writers.hpp"
#include "reduce/reduce.hpp"

namespace kestro {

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

// The data call keeps the automaton instead of writing it.
void Internal::write_automaton(const AutomatonView& a) {
  if (keep_automaton) {
    kept = retain(a, uform);
    return;
  }
  Out out(*this);
  kestro::write_automaton(a, options.output, uform, out);
}

namespace {

// States, then claim transitions: the order in which two claims compare.
std::pair<std::size_t, std::size_t> size_of(const AutomatonView& a) {
  return {a.states.size(), a.guards.size()};
}

}  // namespace

// The -r construction: the tree is read into its own formulas, in the first
// timed step, and released.  Where the tableau owed an X chain of a pure
// eventuality with gaps, or the formula joins eventualities of
// universalities (Reducer::join_eventualities()), a second construction,
// in a Reducer of its own, owes each chain whole and joins them, and the
// smaller claim is written (the first on a tie): the first is the
// construction as it always was, so no claim grows.  The second's -d and
// -s text follows the first's under a line that says which was kept.
void Internal::reduce(Node* n) {
  Out out(*this);
  Reducer r(options, out);
  start_clock();
  int f = r.read(n);
  AutomatonView first = r.run(f);
  if (!r.second_pays) {
    releasenode(1, n);
    write_automaton(first);
    return;
  }
  std::string text;
  Stream aside{&text, nullptr};
  // Put back however the second construction ends: what the run writes
  // after it goes through tl_out.
  struct Restore {
    Stream*& at;
    Stream* was;
    ~Restore() { at = was; }
  } restore{tl_out, tl_out};
  tl_out = &aside;
  Reducer again(options, out);
  again.second = true;
  start_clock();
  int g = again.read(n);
  releasenode(1, n);
  AutomatonView second = again.run(g);
  tl_out = restore.was;
  const bool smaller = size_of(second) < size_of(first);
  if (!text.empty())
    put(smaller ? "\nAgain, owing X chains whole and joining eventualities: kept\n"
                : "\nAgain, owing X chains whole and joining eventualities: not kept\n");
  put(text);
  write_automaton(smaller ? second : first);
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
  write_automaton(buchi_view());
}

}  // namespace kestro
