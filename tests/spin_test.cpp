// kestro's never claims in their real consumer: each claim is appended to a
// small Promela model over the formula's predicates, compiled with Spin and
// the C compiler, and searched for acceptance cycles by the verifier.  Spin
// serves only as the reader of kestro's claims; the expected verdicts come
// from the test-side evaluation of the formula on the model's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "semantic/lasso.hpp"
#include "semantic/ltl.hpp"

using namespace kestro_sem;

namespace {

// --------------------------------------------------------------- the models --

// A finite graph of valuations; state 0 is initial and every state has a
// successor, so that every run is infinite.
struct Model {
  std::vector<Letter> letter;
  std::vector<std::vector<size_t>> next;
};

Model lasso_model(const Lasso& w) {
  Model m;
  for (size_t i = 0; i < w.size(); i++) {
    m.letter.push_back(w.at(i));
    m.next.push_back({w.succ(i)});
  }
  return m;
}

std::string valuation(const Alphabet& names, Letter l, const char* separator) {
  std::string out;
  for (size_t i = 0; i < names.size(); i++)
    out += (i ? separator : "") + names[i] + " = " + (l >> i & 1 ? "1" : "0");
  return out;
}

// The claim moves first on every step of the product, so it reads the
// initial valuation before the model has moved: the globals start with the
// letter of state 0, and each d_step, a single indivisible step, moves along
// one edge and sets the letter of its target.  The claim thus reads every
// letter of a run exactly once, in order.
std::string promela(const Model& m, const Alphabet& names) {
  std::string text = names.empty() ? "" : "bool " + valuation(names, m.letter[0], ", ") + ";\n";
  text += "byte at = 0;\n\n";
  text += "active proctype model() {\n  do\n";
  for (size_t s = 0; s < m.next.size(); s++)
    for (size_t t : m.next[s])
      text += "  :: d_step { at == " + std::to_string(s) + " -> at = " + std::to_string(t) +
              (names.empty() ? "" : "; " + valuation(names, m.letter[t], "; ")) + " }\n";
  text += "  od\n}\n\n";
  return text;
}

std::string model_text(const Model& m, const Alphabet& names) {
  std::string out;
  for (size_t s = 0; s < m.next.size(); s++) {
    out += std::to_string(s) + "{";
    for (size_t i = 0; i < names.size(); i++)
      if (m.letter[s] >> i & 1) out += (out.back() == '{' ? "" : ",") + names[i];
    out += "}->";
    for (size_t k = 0; k < m.next[s].size(); k++) out += (k ? "," : "") + std::to_string(m.next[s][k]);
    out += " ";
  }
  return out;
}

// A few states, one or two successors each, at least one state that branches.
Model random_branching_model(Rng& rng, size_t alphabet_size) {
  const Letter all = static_cast<Letter>((std::uint64_t{1} << alphabet_size) - 1);
  Model m;
  const size_t n = rng.between(2, 5);
  bool branches = false;
  for (size_t s = 0; s < n; s++) {
    m.letter.push_back(static_cast<Letter>(rng.next()) & all);
    size_t a = rng.below(static_cast<unsigned>(n)), b = rng.below(static_cast<unsigned>(n));
    m.next.push_back(a == b || rng.chance(40) ? std::vector<size_t>{a} : std::vector<size_t>{a, b});
    branches |= m.next.back().size() == 2;
  }
  if (!branches) {
    std::vector<size_t>& first = m.next[0];
    first.push_back((first[0] + 1) % n);
  }
  return m;
}

// The simple lassos of the model from state 0: a path without repetition
// closed by an edge back onto it.  Each is a run of the model.
void model_lassos(const Model& m, std::vector<size_t>& path, std::vector<Lasso>& out) {
  for (size_t t : m.next[path.back()]) {
    auto again = std::find(path.begin(), path.end(), t);
    if (again != path.end()) {
      Lasso w;
      for (auto it = path.begin(); it != path.end(); ++it)
        (it < again ? w.prefix : w.loop).push_back(m.letter[*it]);
      out.push_back(w);
    } else {
      path.push_back(t);
      model_lassos(m, path, out);
      path.pop_back();
    }
  }
}

std::vector<Lasso> model_lassos(const Model& m) {
  std::vector<size_t> path = {0};
  std::vector<Lasso> out;
  model_lassos(m, path, out);
  return out;
}

// ---------------------------------------------------------- running Spin --

const std::vector<std::vector<std::string>> kOptionSets = {{}, {"-o"}, {"-p"}, {"-l", "-a", "-c"}, {"-r"}};

std::string options_text(const std::vector<std::string>& options) {
  std::string out;
  for (const std::string& o : options) out += (out.empty() ? "" : " ") + o;
  return out.empty() ? "(none)" : out;
}

bool have_program(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command in dir with both outputs to `log` there; true on exit
// status 0.
bool shell_in(const std::string& dir, const std::string& command, const std::string& log) {
  return std::system(("cd '" + dir + "' && " + command + " >" + log + " 2>&1").c_str()) == 0;
}

struct SpinRun {
  std::string formula;
  Alphabet names;
  Model model;
  size_t option_set = 0;
  bool extra_file = false;  // kestro appends the claim to the model file itself

  // results
  std::string problem;  // empty when Spin gave a verdict
  bool cycle = false;   // the verifier found an accepted run
  std::string source;   // the file Spin compiled
  std::string pan_output;
  std::string dir;
};

// The verdict of `pan -a`: any error counts as an accepted run only when it
// is one that the claim alone can cause.
void run_spin(SpinRun& r) {
  r.dir = kestro_test::make_temp_dir();
  const std::string model = promela(r.model, r.names);
  std::vector<std::string> args = kOptionSets[r.option_set];
  args.insert(args.end(), {"-f", r.formula});
  std::string file = "model.pml";
  if (r.extra_file) {
    kestro_test::write_file(r.dir + "/" + file, model);
    args.push_back(file);
    file = "_tmp2_";
  }
  kestro_test::RunResult k = kestro_test::run_kestro(args, r.dir);
  if (k.status != 0) {
    r.problem = "kestro exit status " + std::to_string(k.status) + "\n" + k.out + k.err;
    return;
  }
  if (r.extra_file) {
    r.source = kestro_test::read_file(r.dir + "/" + file);
    if (!k.out.empty()) r.problem = "claim on standard output as well as in " + file + ":\n" + k.out;
    else if (r.source.compare(0, model.size(), model) != 0) r.problem = file + " does not start with the model";
    if (!r.problem.empty()) return;
  } else {
    r.source = model + k.out;
    kestro_test::write_file(r.dir + "/" + file, r.source);
  }
  if (!shell_in(r.dir, "spin -a " + file, "spin.txt")) {
    r.problem = "spin -a failed:\n" + kestro_test::read_file(r.dir + "/spin.txt");
    return;
  }
  // Partial order reduction is sound only for stutter-invariant claims, and
  // claims with X are not.
  if (!shell_in(r.dir, "gcc -O0 -w -DNOREDUCE -o pan pan.c", "gcc.txt")) {
    r.problem = "gcc failed:\n" + kestro_test::read_file(r.dir + "/gcc.txt");
    return;
  }
  // The products are tiny; the default hash table (128 MB) in every thread
  // would only cost time.
  shell_in(r.dir, "./pan -a -w16", "pan.txt");
  r.pan_output = kestro_test::read_file(r.dir + "/pan.txt");
  const std::string& out = r.pan_output;
  const size_t at = out.find("errors: ");
  if (at == std::string::npos) {
    r.problem = "no verdict from pan";
    return;
  }
  const int errors = std::atoi(out.c_str() + at + 8);
  r.cycle = errors > 0;
  // accept_all ends in skip: the claim terminates, which Spin reports as an
  // accepted run of its own kind.
  const bool claim_error = out.find("acceptance cycle") != std::string::npos ||
                           out.find("end state in claim reached") != std::string::npos;
  if (errors > 1 || r.cycle != claim_error) r.problem = "unexpected pan result";
  else if (out.find("max search depth too small") != std::string::npos) r.problem = "search cut off";
}

// Runs all on a few threads, each run in its own directory.
void run_all(std::vector<SpinRun>& runs) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < runs.size();) run_spin(runs[i]);
  };
  const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; t++) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
}

const char* verdict(bool cycle) { return cycle ? "accepted run found" : "no accepted run"; }

std::string describe(const SpinRun& r) {
  return "formula: " + r.formula + "\noptions: " + options_text(kOptionSets[r.option_set]) +
         (r.extra_file ? " with the model file argument" : ", claim from standard output") +
         "\nmodel: " + model_text(r.model, r.names) + "\nin " + r.dir + "\n--- compiled file:\n" +
         r.source + "--- pan:\n" + r.pan_output;
}

// Removes the directories of the runs that passed; those of failures stay for
// a closer look.
void clean_up(const std::vector<SpinRun>& runs, const std::vector<bool>& failed) {
  for (size_t i = 0; i < runs.size(); i++)
    if (!failed[i]) std::filesystem::remove_all(runs[i].dir);
}

// --------------------------------------------------------------- the formulas --

Alphabet alphabet_of(const Formula& f) {
  std::set<std::string> used = predicates(f);
  return Alphabet(used.begin(), used.end());
}

// Every kStride-th formula of the collections, in file order.
constexpr unsigned kStride = 10;

std::vector<std::string> collection_sample() {
  std::vector<std::string> all = kestro_test::collection_formulas(KESTRO_FORMULAS), out;
  for (std::size_t i = 3; i < all.size(); i += kStride) out.push_back(all[i]);
  return out;
}

constexpr std::uint64_t kSeed = 0x5350494e2d31ULL;
constexpr unsigned kRandomFormulas = 8;

std::vector<std::string> formula_sample() {
  std::vector<std::string> out = collection_sample();
  Rng rng(kSeed);
  const Alphabet names = {"p0", "p1", "p2"};
  for (unsigned n = 0; n < kRandomFormulas; n++)
    out.push_back(print_ltl_loose(*random_plain_formula(rng, names, rng.between(4, 9)), rng));
  return out;
}

// A lasso for formula number n on which the formula holds for odd n and fails
// for even n where a few tries find one, so that both verdicts are checked.
Lasso chosen_lasso(const Formula& f, const Alphabet& names, unsigned n) {
  Rng rng(kSeed ^ (0x1a550ULL + n));
  Lasso first = random_lasso(rng, names.size(), 3, 3);
  for (int attempt = 0; attempt < 50; attempt++) {
    Lasso w = attempt ? random_lasso(rng, names.size(), 3, 3) : first;
    if (holds(f, names, w) == (n % 2 == 1)) return w;
  }
  return first;
}

// ------------------------------------------------------------------ the tests --

#define SKIP_WITHOUT_SPIN()                                                                   \
  if (!have_program("spin") || !have_program("gcc"))                                         \
  GTEST_SKIP() << "needs the Spin model checker (Debian package spin) and gcc; .ci/run installs them"

// The convention, on words whose verdicts are evident: a run accepted by the
// claim of f is one on which f holds.
TEST(spin, HandPickedWords) {
  SKIP_WITHOUT_SPIN();
  const Alphabet names = {"p0"};
  const struct { const char* formula; const char* word; bool cycle; } table[] = {
      {"[] p0", "({p0})", true},        {"[] p0", "{p0}{p0}({})", false},
      {"<> !p0", "{p0}{p0}({})", true}, {"<> !p0", "({p0})", false},
      {"p0", "{}({p0})", false},        {"X p0", "{}({p0})", true},
      {"X X p0", "{}{p0}({})", false},  {"[]<> p0", "({}{p0})", true},
      {"<>[] p0", "({}{p0})", false},   {"[] (p0 <-> X !p0)", "({}{p0})", true},
  };
  std::vector<SpinRun> runs;
  for (const auto& row : table) {
    SpinRun r;
    r.formula = row.formula;
    r.names = names;
    r.model = lasso_model(parse_lasso(row.word, names));
    r.extra_file = runs.size() % 2;
    runs.push_back(r);
  }
  run_all(runs);
  std::vector<bool> failed(runs.size());
  for (size_t i = 0; i < runs.size(); i++) {
    const auto& row = table[i];
    ASSERT_EQ(holds(*parse_ltl(row.formula), names, parse_lasso(row.word, names)), row.cycle) << row.formula;
    failed[i] = !runs[i].problem.empty() || runs[i].cycle != row.cycle;
    EXPECT_FALSE(failed[i]) << "on " << row.word << " expected " << verdict(row.cycle) << ", Spin: "
                            << (runs[i].problem.empty() ? verdict(runs[i].cycle) : runs[i].problem) << "\n"
                            << describe(runs[i]);
  }
  clean_up(runs, failed);
}

// A model with a single run, the lasso w: Spin finds an accepted run exactly
// when f holds on w, under every option set, with the claim appended either
// way.
TEST(spin, SingleRunVerdictsMatchTheFormula) {
  SKIP_WITHOUT_SPIN();
  const std::vector<std::string> formulas = formula_sample();
  std::vector<SpinRun> runs;
  std::vector<Lasso> words;
  for (unsigned n = 0; n < formulas.size(); n++) {
    FormulaPtr f = parse_ltl(formulas[n]);
    Alphabet names = alphabet_of(*f);
    Lasso w = chosen_lasso(*f, names, n);
    for (size_t o = 0; o < kOptionSets.size(); o++) {
      SpinRun r;
      r.formula = formulas[n];
      r.names = names;
      r.model = lasso_model(w);
      r.option_set = o;
      r.extra_file = (n + o) % 2;
      runs.push_back(r);
      words.push_back(w);
    }
  }
  run_all(runs);
  std::vector<bool> failed(runs.size());
  unsigned accepted = 0;
  for (size_t i = 0; i < runs.size(); i++) {
    const SpinRun& r = runs[i];
    const bool expected = holds(*parse_ltl(r.formula), r.names, words[i]);
    accepted += expected;
    failed[i] = !r.problem.empty() || r.cycle != expected;
    EXPECT_FALSE(failed[i]) << "word " << to_string(words[i], r.names) << ": the formula "
                            << (expected ? "holds" : "fails") << ", Spin: "
                            << (r.problem.empty() ? verdict(r.cycle) : r.problem) << "\n" << describe(r);
  }
  // Both verdicts must be among the cases for the comparison to mean much.
  EXPECT_GE(accepted, runs.size() / 4);
  EXPECT_LE(accepted, runs.size() * 3 / 4);
  clean_up(runs, failed);
}

// A model that branches: all option sets give the same verdict, and it is an
// accepted run whenever one of the model's simple lassos satisfies f.
TEST(spin, BranchingVerdictsAgreeAcrossOptions) {
  SKIP_WITHOUT_SPIN();
  const std::vector<std::string> formulas = formula_sample();
  std::vector<SpinRun> runs;
  for (unsigned n = 0; n < formulas.size(); n++) {
    FormulaPtr f = parse_ltl(formulas[n]);
    Rng rng(kSeed ^ (0xb4a0c4ULL + n));
    Alphabet names = alphabet_of(*f);
    Model m = random_branching_model(rng, names.size());
    for (size_t o = 0; o < kOptionSets.size(); o++) {
      SpinRun r;
      r.formula = formulas[n];
      r.names = names;
      r.model = m;
      r.option_set = o;
      r.extra_file = (n + o + 1) % 2;
      runs.push_back(r);
    }
  }
  run_all(runs);
  std::vector<bool> failed(runs.size());
  unsigned accepted = 0;
  for (size_t first = 0; first < runs.size(); first += kOptionSets.size()) {
    const SpinRun& r0 = runs[first];
    bool some_lasso = false;
    std::string witness;
    for (const Lasso& w : model_lassos(r0.model))
      if (holds(*parse_ltl(r0.formula), r0.names, w)) {
        some_lasso = true;
        witness = to_string(w, r0.names);
        break;
      }
    std::string report;
    for (size_t i = first; i < first + kOptionSets.size(); i++) {
      const SpinRun& r = runs[i];
      if (!r.problem.empty()) report += r.problem + "\n";
      else if (r.cycle != r0.cycle) report += "verdicts differ between option sets\n";
      else if (some_lasso && !r.cycle) report += "no accepted run, but the run " + witness + " satisfies the formula\n";
    }
    accepted += r0.cycle;
    if (report.empty()) continue;
    std::string detail;
    for (size_t i = first; i < first + kOptionSets.size(); i++) {
      failed[i] = true;
      detail += "=== " + options_text(kOptionSets[runs[i].option_set]) + ": " +
                (runs[i].problem.empty() ? verdict(runs[i].cycle) : runs[i].problem) + "\n" + describe(runs[i]);
    }
    ADD_FAILURE() << report << detail;
  }
  const size_t models = runs.size() / kOptionSets.size();
  EXPECT_GE(accepted, models / 5);
  EXPECT_LE(accepted, models * 4 / 5);
  clean_up(runs, failed);
}

}  // namespace
