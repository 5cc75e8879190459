// Semantic property test of the translation: for random formulas and random
// ultimately periodic words, the never claim that kestro writes (under every
// combination of the simplification switches) must accept exactly the words
// on which the formula holds, and the HOA of the same translation must
// describe the claim's automaton and accept the same words.  The expected
// answer comes from a direct evaluation of the formula on the word, never
// from expected output texts.
#include <gtest/gtest.h>
#include <kestro/kestro.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "harness.hpp"
#include "semantic/hoa.hpp"
#include "semantic/lasso.hpp"
#include "semantic/ltl.hpp"
#include "semantic/never_claim.hpp"
#include "semantic/trivial.hpp"

using namespace kestro_sem;

namespace {

// ------------------------------------------------------------ running kestro --

// The simplification switches of the command and the option each clears.
struct Switch {
  const char* flag;
  bool kestro::Options::*option;
};
constexpr std::array<Switch, 5> kSwitches = {{
    {"-l", &kestro::Options::logic_simplification},
    {"-p", &kestro::Options::automaton_simplification},
    {"-o", &kestro::Options::on_the_fly_simplification},
    {"-c", &kestro::Options::scc_simplification},
    {"-a", &kestro::Options::acceptance_trick},
}};
constexpr unsigned kAllSwitchSets = 1u << kSwitches.size();
// Each switch set is run with the default construction and with -r: the bit
// above the switches selects -r.
constexpr unsigned kReduceBit = kAllSwitchSets;
constexpr unsigned kAllRuns = 2 * kAllSwitchSets;

std::string switch_text(unsigned set) {
  std::string out;
  for (size_t i = 0; i < kSwitches.size(); i++)
    if (set >> i & 1) out += (out.empty() ? "" : " ") + std::string(kSwitches[i].flag);
  if (set & kReduceBit) out += out.empty() ? "-r" : " -r";
  return out.empty() ? "(none)" : out;
}

kestro::Options switch_options(unsigned switches, kestro::Output output) {
  kestro::Options options;
  for (size_t i = 0; i < kSwitches.size(); i++)
    if (switches >> i & 1) options.*kSwitches[i].option = false;
  options.reduce = (switches & kReduceBit) != 0;
  options.output = output;
  return options;
}

// FNV-1a: a seed for the words that depends on the formula alone.
std::uint64_t text_seed(const std::string& text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

// Whether the HOA of the formula `text` is checked under the switch set as
// well as the claim.  A second translation under each of the 32 sets would
// more than double the test time, and the writer only sees the final
// automaton: each formula is checked with the defaults and with one more set
// that its text picks, so that over many formulas every set is met.
bool hoa_checked(unsigned switches, const std::string& text) {
  unsigned set = switches % kAllSwitchSets;
  return set == 0 || set == text_seed(text) % kAllSwitchSets;
}

// One translation, read back; `problem` is empty when the run and the claim
// are in order.
struct Translation {
  std::string problem;
  std::string text;  // the claim as written
  NeverClaim claim;
};

Translation translate(const std::string& formula_text, const std::set<std::string>& formula_names,
                      unsigned switches) {
  kestro::Result r = kestro::translate(formula_text, switch_options(switches, kestro::Output::never_claim));
  Translation t;
  t.text = r.text;
  if (r.status != 0) {
    t.problem = "exit status " + std::to_string(r.status);
    return t;
  }
  try {
    t.claim = read_never_claim(r.text);
  } catch (const ClaimFormatError& e) {
    t.problem = e.what();
    return t;
  }
  if (t.claim.comment != formula_text) t.problem = "header comment \"" + t.claim.comment + "\"";
  for (const ClaimState& s : t.claim.states)
    for (const ClaimTransition& tr : s.transitions)
      for (const Guard& g : tr.guards)
        for (const Literal& l : g)
          if (!formula_names.count(l.name)) t.problem = "guard on " + l.name + ", not in the formula";
  return t;
}

// The HOA of the same translation, read back and held against the claim;
// `problem` is empty when both describe the same automaton.
struct HoaTranslation {
  std::string problem;
  std::string text;  // the HOA as written
  Hoa hoa;
};

HoaTranslation translate_hoa(const std::string& formula_text, const NeverClaim& claim, unsigned switches) {
  kestro::Result r = kestro::translate(formula_text, switch_options(switches, kestro::Output::hoa));
  HoaTranslation t;
  t.text = r.text;
  if (r.status != 0) {
    t.problem = "HOA: exit status " + std::to_string(r.status);
    return t;
  }
  try {
    t.hoa = read_hoa(r.text);
  } catch (const HoaFormatError& e) {
    t.problem = e.what();
    return t;
  }
  if (t.hoa.name != formula_text) {
    t.problem = "HOA name \"" + t.hoa.name + "\"";
  } else if (std::string d = difference(t.hoa, claim); !d.empty()) {
    t.problem = "HOA against the claim: " + d;
  }
  return t;
}

const char* verdict(bool accepted) { return accepted ? "accepted" : "rejected"; }

// What is wrong with the translation of `formula_text` under `switches`: the
// claim (and the HOA, when `with_hoa`) must accept exactly the words whose
// entry in `expected` is true.  Empty when nothing is; else the first fault
// and the texts written.
std::string disagreement(const std::string& formula_text, const std::set<std::string>& formula_names,
                         const Alphabet& names, const std::vector<Lasso>& words,
                         const std::vector<bool>& expected, unsigned switches, bool with_hoa) {
  Translation t = translate(formula_text, formula_names, switches);
  if (!t.problem.empty()) return t.problem + "\nclaim:\n" + t.text;
  HoaTranslation h;
  if (with_hoa) h = translate_hoa(formula_text, t.claim, switches);
  auto texts = [&] { return "\nclaim:\n" + t.text + (with_hoa ? "HOA:\n" + h.text : ""); };
  if (!h.problem.empty()) return h.problem + texts();
  ClaimAutomaton a(t.claim, names);
  std::optional<ClaimAutomaton> b;
  if (with_hoa) b.emplace(as_never_claim(h.hoa), names);
  for (size_t i = 0; i < words.size(); i++) {
    const bool claim = a.accepts(words[i]);
    const std::string word = "word " + to_string(words[i], names) + ": ";
    if (claim != expected[i])
      return word + "expected " + verdict(expected[i]) + ", claim " + verdict(claim) + texts();
    if (b && b->accepts(words[i]) != claim)
      return word + "claim " + verdict(claim) + ", HOA " + verdict(!claim) + texts();
  }
  return "";
}

// The same for f printed in full, with its truth on the words computed here.
std::string disagreement(const Formula& f, const Alphabet& names, const std::vector<Lasso>& words,
                         unsigned switches, bool with_hoa) {
  std::vector<bool> expected;
  for (const Lasso& w : words) expected.push_back(holds(f, names, w));
  return disagreement(print_ltl(f), predicates(f), names, words, expected, switches, with_hoa);
}

// Greedy shrinking of a failing formula: replace a subformula by one of its
// operands, a constant or a predicate while the failure persists.
FormulaPtr replace_at(const FormulaPtr& f, int& k, const FormulaPtr& by) {
  if (k-- == 0) return by;
  if (is_unary(f->op)) {
    FormulaPtr l = replace_at(f->lhs, k, by);
    return l == f->lhs ? f : make_unary(f->op, l);
  }
  if (is_binary(f->op)) {
    FormulaPtr l = replace_at(f->lhs, k, by);
    FormulaPtr r = replace_at(f->rhs, k, by);
    return l == f->lhs && r == f->rhs ? f : make_binary(f->op, l, r, f->alt);
  }
  return f;
}

const Formula* node_at(const Formula& f, int& k) {
  if (k-- == 0) return &f;
  if (f.lhs)
    if (const Formula* g = node_at(*f.lhs, k)) return g;
  if (f.rhs)
    if (const Formula* g = node_at(*f.rhs, k)) return g;
  return nullptr;
}

int node_count(const Formula& f) {
  return 1 + (f.lhs ? node_count(*f.lhs) : 0) + (f.rhs ? node_count(*f.rhs) : 0);
}

FormulaPtr shrink(FormulaPtr f, const Alphabet& names, const std::vector<Lasso>& words, unsigned switches,
                  bool with_hoa) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    const int nodes = node_count(*f);
    for (int pos = 0; pos < nodes && !smaller; pos++) {
      int k = pos;
      const Formula* g = node_at(*f, k);
      if (!is_unary(g->op) && !is_binary(g->op)) continue;
      std::vector<FormulaPtr> options = {g->lhs, make_leaf(Op::True), make_leaf(Op::False)};
      if (g->rhs) options.push_back(g->rhs);
      for (const std::string& n : names) options.push_back(make_leaf(Op::Var, n));
      for (const FormulaPtr& by : options) {
        int at = pos;
        FormulaPtr candidate = replace_at(f, at, by);
        if (!disagreement(*candidate, names, words, switches, with_hoa).empty()) {
          f = candidate;
          smaller = true;
          break;
        }
      }
    }
  }
  return f;
}

// Checks f, written as `text`, under every switch combination on `words`:
// the claim, and the HOA where hoa_checked says so.  Returns false once
// `failures` has reached the limit.
bool check_formula(const FormulaPtr& f, const std::string& text, const Alphabet& names,
                   const std::vector<Lasso>& words, int& failures) {
  constexpr int kMaxFailures = 5;
  std::vector<bool> expected;
  for (const Lasso& w : words) expected.push_back(holds(*f, names, w));
  const std::set<std::string> formula_names = predicates(*f);
  for (unsigned sw = 0; sw < kAllRuns; sw++) {
    const bool with_hoa = hoa_checked(sw, text);
    std::string report = disagreement(text, formula_names, names, words, expected, sw, with_hoa);
    if (report.empty()) continue;
    std::string shrunk;
    if (!disagreement(*f, names, words, sw, with_hoa).empty()) {
      FormulaPtr s = shrink(f, names, words, sw, with_hoa);
      shrunk = "\nsmallest failing formula found: " + print_ltl(*s) + "\n" +
               disagreement(*s, names, words, sw, with_hoa);
    }
    ADD_FAILURE() << "formula: " << text << "\nread as: " << print_ltl(*f)
                  << "\noptions: " << switch_text(sw) << "\n" << report << shrunk;
    if (++failures >= kMaxFailures) return false;
  }
  return true;
}

// ---------------------------------------------------------- random formulas --

// For names a, b, ab and ba, (a U ab) and (ba U a) are different formulas
// whose operands, written one after the other, spell the same text: the kind
// of subformulas that a canonical ordering by such texts must keep apart.
bool colliding_pair(Rng& rng, const Alphabet& names, FormulaPtr& x, FormulaPtr& y) {
  auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  std::vector<std::pair<std::string, std::string>> family;
  for (const std::string& a : names)
    for (const std::string& b : names)
      if (a != b && has(a + b) && has(b + a)) family.emplace_back(a, b);
  if (family.empty()) return false;
  const auto& [a, b] = family[rng.below(static_cast<unsigned>(family.size()))];
  static const Op ops[] = {Op::Until, Op::Release, Op::And, Op::Or};
  Op op = ops[rng.below(std::size(ops))];
  x = make_binary(op, make_leaf(Op::Var, a), make_leaf(Op::Var, a + b));
  y = make_binary(op, make_leaf(Op::Var, b + a), make_leaf(Op::Var, a));
  if (rng.chance(50)) std::swap(x, y);
  return true;
}

FormulaPtr random_formula(Rng& rng, const Alphabet& names, unsigned ops) {
  if (ops == 0) {
    if (rng.chance(12)) return make_leaf(rng.chance(50) ? Op::True : Op::False);
    return make_leaf(Op::Var, names[rng.below(static_cast<unsigned>(names.size()))]);
  }
  static const struct { Op op; bool alt; } kinds[] = {
      {Op::Not, false},  {Op::Next, false},    {Op::Always, false},  {Op::Eventually, false},
      {Op::And, false},  {Op::And, true},      {Op::Or, false},      {Op::Or, true},
      {Op::Implies, false}, {Op::Equiv, false}, {Op::Until, false},  {Op::Release, false},
  };
  const auto& k = kinds[rng.below(std::size(kinds))];
  if (is_unary(k.op)) return make_unary(k.op, random_formula(rng, names, ops - 1));
  FormulaPtr x, y;
  bool boolean = k.op == Op::And || k.op == Op::Or || k.op == Op::Implies || k.op == Op::Equiv;
  if (ops == 3 && boolean && rng.chance(50) && colliding_pair(rng, names, x, y))
    return make_binary(k.op, x, y, k.alt);
  unsigned left = rng.below(ops);
  FormulaPtr l = random_formula(rng, names, left);
  return make_binary(k.op, l, random_formula(rng, names, ops - 1 - left), k.alt);
}

// Two to four predicates; pq and qp next to p and q make concatenated names
// ambiguous (see colliding_pair).
Alphabet random_names(Rng& rng) {
  Alphabet pool = {"p", "q", "pq", "qp"};
  for (size_t i = pool.size(); i > 1; i--) std::swap(pool[i - 1], pool[rng.below(static_cast<unsigned>(i))]);
  pool.resize(rng.between(2, 4));
  if (rng.chance(15)) pool.back() = "p_2";
  return pool;
}

std::vector<Lasso> random_words(Rng& rng, size_t alphabet_size) {
  std::vector<Lasso> words;
  for (int i = 0; i < 30; i++) words.push_back(random_lasso(rng, alphabet_size, 3, 3));
  return words;
}

constexpr std::uint64_t kSeed = 0x6b6573747230ULL;
constexpr unsigned kFormulasPerChunk = 250;
// Beyond this size a formula without any simplification (-l -p -o) can take
// seconds, or megabytes of claim, for a single run.
constexpr unsigned kMaxOperators = 10;

// Under the sanitizers a translation costs several times as much, so
// sanitized builds check every fifth formula only: the normal build checks
// them all.
constexpr unsigned kStride = kestro_test::kSanitized ? 5 : 1;

// ------------------------------------------------- the test side on its own --

// Truth of f at position i straight from the definitions: the path from i
// meets every position it will ever reach within w.size() steps.
bool reference(const Formula& f, const Alphabet& names, const Lasso& w, size_t i,
               std::map<std::pair<const Formula*, size_t>, bool>& memo) {
  auto key = std::make_pair(&f, i);
  if (auto it = memo.find(key); it != memo.end()) return it->second;
  auto at = [&](const FormulaPtr& g, size_t j) { return reference(*g, names, w, j, memo); };
  bool r = false;
  switch (f.op) {
    case Op::True: r = true; break;
    case Op::False: r = false; break;
    case Op::Var: {
      auto it = std::find(names.begin(), names.end(), f.name);
      r = it != names.end() && (w.at(i) >> (it - names.begin()) & 1);
      break;
    }
    case Op::Not: r = !at(f.lhs, i); break;
    case Op::Next: r = at(f.lhs, w.succ(i)); break;
    case Op::And: r = at(f.lhs, i) && at(f.rhs, i); break;
    case Op::Or: r = at(f.lhs, i) || at(f.rhs, i); break;
    case Op::Implies: r = !at(f.lhs, i) || at(f.rhs, i); break;
    case Op::Equiv: r = at(f.lhs, i) == at(f.rhs, i); break;
    case Op::Until:
    case Op::Eventually: {
      const FormulaPtr& goal = f.op == Op::Until ? f.rhs : f.lhs;
      size_t j = i;
      for (size_t step = 0; step < w.size() && !r; step++, j = w.succ(j)) {
        if (at(goal, j)) r = true;
        else if (f.op == Op::Until && !at(f.lhs, j)) break;
      }
      break;
    }
    case Op::Release:
    case Op::Always: {
      const FormulaPtr& kept = f.op == Op::Release ? f.rhs : f.lhs;
      size_t j = i;
      r = true;
      for (size_t step = 0; step < w.size(); step++, j = w.succ(j)) {
        if (!at(kept, j)) {
          r = false;
          break;
        }
        if (f.op == Op::Release && at(f.lhs, j)) break;
      }
      break;
    }
  }
  memo[key] = r;
  return r;
}

TEST(semantic_self, FixpointEvaluationAgreesWithPathDefinition) {
  for (unsigned n = 0; n < 3000; n++) {
    Rng rng(kSeed ^ 0x5e1f0000ULL ^ n);
    Alphabet names = random_names(rng);
    FormulaPtr f = random_formula(rng, names, rng.between(0, 10));
    Lasso w = random_lasso(rng, names.size(), 4, 4);
    std::vector<bool> fast = evaluate(*f, names, w);
    std::map<std::pair<const Formula*, size_t>, bool> memo;
    for (size_t i = 0; i < w.size(); i++)
      ASSERT_EQ(fast[i], reference(*f, names, w, i, memo))
          << print_ltl(*f) << " at position " << i << " of " << to_string(w, names);
  }
}

TEST(semantic_self, EvaluationOnKnownWords) {
  const Alphabet names = {"p", "q"};
  const struct { const char* formula; const char* word; bool holds; } table[] = {
      {"p U q", "{q}({})", true},         {"p U q", "({p})", false},
      {"p U q", "{p}{p}{q}({})", true},   {"p U q", "{p}{}{q}({})", false},
      {"p V q", "({q})", true},           {"p V q", "{q}{p,q}({})", true},
      {"p V q", "{q}({})", false},        {"p V q", "({p})", false},
      {"[] <> p", "({}{p})", true},       {"[] <> p", "{p}{p}({})", false},
      {"<> [] p", "{}{}({p})", true},     {"<> [] p", "({p}{})", false},
      {"X p", "{}({p})", true},           {"X p", "{p}({})", false},
      {"X X p", "{}({}{p})", true},       {"X X X p", "{}({}{p})", false},
      {"X X X X p", "{}({}{p})", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(holds(*parse_ltl(row.formula), names, parse_lasso(row.word, names)), row.holds)
        << row.formula << " on " << row.word;
}

TEST(semantic_self, LassoTextRoundTrip) {
  const Alphabet names = {"p", "qp"};
  for (const char* text : {"({})", "{p}{qp}({p,qp}{})", "{}{}{}({qp})"})
    EXPECT_EQ(to_string(parse_lasso(text, names), names), text);
  for (const char* bad : {"{p}", "{p}()", "({x})", "({p}", "({p})({p})", "({p})x"})
    EXPECT_THROW(parse_lasso(bad, names), std::invalid_argument) << bad;
}

TEST(semantic_self, ParserPrecedenceAndGrouping) {
  const struct { const char* text; const char* full; } table[] = {
      {"p || q && r", "(p || q) && r"},
      {"p && q || r", "(p && q) || r"},
      {"p -> q -> r", "(p -> q) -> r"},
      {"p <-> q -> r", "(p <-> q) -> r"},
      {"p /\\ q \\/ r", "(p /\\ q) \\/ r"},
      {"p U q U r", "(p U q) U r"},
      {"p V q U r", "(p V q) U r"},
      {"p U q || r", "(p U q) || r"},
      {"p || q V r", "p || (q V r)"},
      {"! p U q", "(!p) U q"},
      {"[] p U q", "([]p) U q"},
      {"<> p V q", "(<>p) V q"},
      {"X p && q", "(X p) && q"},
      {"!!p", "!(!(p))"},
      {"X[]<>!p", "X([](<>(!(p))))"},
      {"Xp_1 Uq", "(X p_1) U q"},
      {"Xp_1Uq", "X p_1Uq"},
      {"pX", "pX"},
      {"  (((p)))  ", "p"},
      {"truex || falsey", "truex || falsey"},
  };
  for (const auto& row : table) {
    FormulaPtr a = parse_ltl(row.text), b = parse_ltl(row.full);
    EXPECT_TRUE(same(*a, *b)) << row.text << " read as " << print_ltl(*a);
  }
  EXPECT_FALSE(same(*parse_ltl("p || (q && r)"), *parse_ltl("p || q && r")));
  EXPECT_FALSE(same(*parse_ltl("p && q"), *parse_ltl("p /\\ q")));
  EXPECT_EQ(parse_ltl("true")->op, Op::True);
  EXPECT_EQ(parse_ltl("false")->op, Op::False);
  for (const char* bad : {"", "p &&", "(p", "p)", "p q", "P", "& p", "p & q", "< > p", "p <- q", "[ ] p",
                          "_p", "1", "p U", "U p", "!"})
    EXPECT_THROW(parse_ltl(bad), ParseError) << '"' << bad << '"';
}

TEST(semantic_self, PrintersReadBack) {
  for (unsigned n = 0; n < 3000; n++) {
    Rng rng(kSeed ^ 0x9a550000ULL ^ n);
    Alphabet names = random_names(rng);
    FormulaPtr f = random_formula(rng, names, rng.between(0, 12));
    std::string full = print_ltl(*f), loose = print_ltl_loose(*f, rng);
    ASSERT_TRUE(same(*parse_ltl(full), *f)) << full;
    ASSERT_TRUE(same(*parse_ltl(loose), *f)) << loose << " is not " << full;
  }
}

const char* const kUntilClaim =
    "never { /* p U q */\nT0_init:\n\tif\n\t:: (p) -> goto T0_init\n\t:: (q) -> goto accept_all\n\tfi;\n"
    "accept_all:\n\tskip\n}\n";
const char* const kEmptyClaim = "never {    /* false */\nT0_init:\n\tfalse;\n}\n";
const char* const kTrueClaim =
    "never {    /* true */\naccept_init:\n\tif\n\t:: (1) -> goto accept_init\n\tfi;\n}\n";
const char* const kMergedClaim =
    "never { /* f */\nT0_init:\n\tif\n\t:: (p) || (!p) -> goto T0_S2\n\t:: (q) -> goto accept_S2\n\tfi;\n"
    "T0_S2:\n\tif\n\t:: (1) -> goto accept_S2\n\tfi;\n"
    "accept_S2:\n\tif\n\t:: (q) -> goto accept_all\n\t:: (1) -> goto T0_S2\n\tfi;\n"
    "T0_S3:\n\tfalse;\naccept_all:\n\tskip\n}\n";

const char* const kInfinitelyOftenClaim =
    "never { /* []<>q */\nT0_init:\n\tif\n\t:: (q) -> goto accept_S1\n\t:: (1) -> goto T0_init\n\tfi;\n"
    "accept_S1:\n\tif\n\t:: (q) -> goto accept_S1\n\t:: (1) -> goto T0_init\n\tfi;\n}\n";
// accept_S1 lies on a cycle only for letters alternating between p and q.
const char* const kDeadEndClaim =
    "never { /* d */\nT0_init:\n\tif\n\t:: (p) -> goto accept_S1\n\t:: (p) -> goto T0_S2\n\tfi;\n"
    "accept_S1:\n\tif\n\t:: (q) -> goto T0_S2\n\tfi;\nT0_S2:\n\tif\n\t:: (p) -> goto accept_S1\n\tfi;\n}\n";

TEST(semantic_self, ReadsUntilClaim) {
  NeverClaim c = read_never_claim(kUntilClaim);
  EXPECT_EQ(c.comment, "p U q");
  EXPECT_FALSE(c.wide_header);
  ASSERT_EQ(c.states.size(), 2u);
  EXPECT_EQ(c.states[0].label, "T0_init");
  EXPECT_FALSE(c.states[0].accepting);
  ASSERT_EQ(c.states[0].transitions.size(), 2u);
  const ClaimTransition& loop = c.states[0].transitions[0];
  ASSERT_EQ(loop.guards.size(), 1u);
  ASSERT_EQ(loop.guards[0].size(), 1u);
  EXPECT_EQ(loop.guards[0][0].name, "p");
  EXPECT_TRUE(loop.guards[0][0].positive);
  EXPECT_EQ(loop.target_index, 0u);
  EXPECT_EQ(c.states[0].transitions[1].target_index, 1u);
  EXPECT_EQ(c.states[1].label, "accept_all");
  EXPECT_TRUE(c.states[1].accepting);
  EXPECT_TRUE(c.states[1].skip);
  EXPECT_TRUE(c.states[1].transitions.empty());
}

TEST(semantic_self, ReadsSpecialAndMergedClaims) {
  NeverClaim e = read_never_claim(kEmptyClaim);
  EXPECT_EQ(e.comment, "false");
  EXPECT_TRUE(e.wide_header);
  ASSERT_EQ(e.states.size(), 1u);
  EXPECT_FALSE(e.states[0].accepting);
  EXPECT_TRUE(e.states[0].transitions.empty());

  NeverClaim t = read_never_claim(kTrueClaim);
  ASSERT_EQ(t.states.size(), 1u);
  EXPECT_TRUE(t.states[0].accepting);
  ASSERT_EQ(t.states[0].transitions.size(), 1u);
  EXPECT_TRUE(t.states[0].transitions[0].guards.at(0).empty());

  NeverClaim m = read_never_claim(kMergedClaim);
  ASSERT_EQ(m.states.size(), 5u);
  const ClaimTransition& merged = m.states[0].transitions.at(0);
  ASSERT_EQ(merged.guards.size(), 2u);
  EXPECT_TRUE(merged.guards[0].at(0).positive);
  EXPECT_FALSE(merged.guards[1].at(0).positive);
  EXPECT_EQ(merged.target_index, 1u);
  EXPECT_TRUE(m.states[3].transitions.empty());
  EXPECT_FALSE(m.states[3].skip);
}

TEST(semantic_self, RejectsMalformedClaims) {
  const std::string body = "T0_init:\n\tif\n\t:: (p) -> goto T0_init\n\tfi;\n}\n";
  const struct { const char* why; std::string text; } table[] = {
      {"no final newline", "never { /* p */\n" + body.substr(0, body.size() - 1)},
      {"two blanks in header", "never {  /* p */\n" + body},
      {"unclosed comment", "never { /* p\n" + body},
      {"no closing brace", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto T0_init\n\tfi;\n"},
      {"text after the brace", "never { /* p */\n" + body + "x\n"},
      {"no states", "never { /* p */\n}\n"},
      {"missing fi", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto T0_init\n}\n"},
      {"empty if", "never { /* p */\nT0_init:\n\tif\n\tfi;\n}\n"},
      {"undefined target", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto T0_S1\n\tfi;\n}\n"},
      {"non-accepting all", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto T0_all\n\tfi;\n}\n"},
      {"skip elsewhere", "never { /* p */\naccept_S1:\n\tskip\n}\n"},
      {"accept_all with if", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto accept_all\n\tfi;\n"
                             "accept_all:\n\tif\n\t:: (1) -> goto accept_all\n\tfi;\n}\n"},
      {"accept_all not last", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto accept_all\n\tfi;\n"
                              "accept_all:\n\tskip\nT0_S1:\n\tfalse;\n}\n"},
      {"init not first", "never { /* p */\nT0_S1:\n\tfalse;\nT0_init:\n\tfalse;\n}\n"},
      {"label twice", "never { /* p */\nT0_init:\n\tfalse;\nT0_S1:\n\tfalse;\nT0_S1:\n\tfalse;\n}\n"},
      {"bad label", "never { /* p */\nstate1:\n\tfalse;\n}\n"},
      {"state 0", "never { /* p */\nT0_S0:\n\tfalse;\n}\n"},
      {"leading zero", "never { /* p */\nT00_init:\n\tfalse;\n}\n"},
      {"no tab", "never { /* p */\nT0_init:\n\tif\n:: (p) -> goto T0_init\n\tfi;\n}\n"},
      {"no parentheses", "never { /* p */\nT0_init:\n\tif\n\t:: p -> goto T0_init\n\tfi;\n}\n"},
      {"single ampersand", "never { /* p */\nT0_init:\n\tif\n\t:: (p & q) -> goto T0_init\n\tfi;\n}\n"},
      {"dangling and", "never { /* p */\nT0_init:\n\tif\n\t:: (p && ) -> goto T0_init\n\tfi;\n}\n"},
      {"constant name", "never { /* p */\nT0_init:\n\tif\n\t:: (true) -> goto T0_init\n\tfi;\n}\n"},
      {"upper-case name", "never { /* p */\nT0_init:\n\tif\n\t:: (P) -> goto T0_init\n\tfi;\n}\n"},
      {"repeated literal", "never { /* p */\nT0_init:\n\tif\n\t:: (p && p) -> goto T0_init\n\tfi;\n}\n"},
      {"negation first", "never { /* p */\nT0_init:\n\tif\n\t:: (!p && p) -> goto T0_init\n\tfi;\n}\n"},
      {"order changes", "never { /* p */\nT0_init:\n\tif\n\t:: (p && q) -> goto T0_init\n"
                        "\t:: (!q && p) -> goto T0_S1\n\tfi;\nT0_S1:\n\tfalse;\n}\n"},
      {"target twice", "never { /* p */\nT0_init:\n\tif\n\t:: (p) -> goto T0_init\n"
                       "\t:: (q) -> goto T0_init\n\tfi;\n}\n"},
      {"empty alternative", "never { /* p */\nT0_init:\n\tif\n\t:: (p) || () -> goto T0_init\n\tfi;\n}\n"},
      {"wide header, general claim", "never {    /* p */\n" + body},
      {"narrow label missing colon", "never { /* p */\nT0_init\n\tfalse;\n}\n"},
  };
  for (const auto& row : table) EXPECT_THROW(read_never_claim(row.text), ClaimFormatError) << row.why;
  // Contradictory guards are written as such and are well-formed.
  EXPECT_NO_THROW(read_never_claim("never { /* p */\nT0_init:\n\tif\n\t:: (p && !p && q) -> goto T0_init\n\tfi;\n}\n"));
}

TEST(semantic_self, ClaimAcceptance) {
  const Alphabet names = {"p", "q"};
  const struct { const char* claim; const char* word; bool accepted; } table[] = {
      {kUntilClaim, "{q}({})", true},          {kUntilClaim, "({p})", false},
      {kUntilClaim, "{p}{p}{q}({})", true},    {kUntilClaim, "{p}{}{q}({})", false},
      {kUntilClaim, "({p}{p}{q})", true},      {kUntilClaim, "({})", false},
      {kEmptyClaim, "({})", false},            {kEmptyClaim, "{p,q}({p}{q})", false},
      {kTrueClaim, "({})", true},              {kTrueClaim, "{p}({q}{p,q})", true},
      // T0_S2 and accept_S2 alternate on every letter.
      {kMergedClaim, "({q})", true},           {kMergedClaim, "{}{}({})", true},
      {kInfinitelyOftenClaim, "({}{q})", true}, {kInfinitelyOftenClaim, "({q})", true},
      {kInfinitelyOftenClaim, "{q}{q}({})", false}, {kInfinitelyOftenClaim, "{q}({p})", false},
      // An accepting state that is reached but lies on no cycle.
      {kDeadEndClaim, "({p})", false},         {kDeadEndClaim, "{p}({q})", false},
      {kDeadEndClaim, "{p}{p}({q})", false},   {kDeadEndClaim, "({p}{q})", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(ClaimAutomaton(read_never_claim(row.claim), names).accepts(parse_lasso(row.word, names)),
              row.accepted)
        << row.claim << "on " << row.word;
  // A guard over a predicate that the words do not mention reads it as false.
  const NeverClaim other = read_never_claim(
      "never { /* r */\naccept_init:\n\tif\n\t:: (r) -> goto accept_init\n\t:: (!r) -> goto T0_S1\n\tfi;\n"
      "T0_S1:\n\tif\n\t:: (!r && p) -> goto accept_init\n\tfi;\n}\n");
  EXPECT_FALSE(ClaimAutomaton(other, names).accepts(parse_lasso("({})", names)));
  EXPECT_TRUE(ClaimAutomaton(other, names).accepts(parse_lasso("({p})", names)));
}

// ---------------------------------------------------- kestro against the truth --

// Known formulas on chosen words: checks evaluator and translator alike.
TEST(semantic_known, KnownFormulasOnChosenWords) {
  const Alphabet names = {"p", "q", "pq", "qp"};
  const struct { const char* formula; const char* word; bool holds; } table[] = {
      {"p U q", "{q}({})", true},
      {"p U q", "({p})", false},
      {"p U q", "{p}{p}{q}({})", true},
      {"p V q", "({q})", true},
      {"p V q", "{q}({})", false},
      {"[]<>p", "({}{p})", true},
      {"[]<>p", "{p}{p}({})", false},
      {"<>[]p", "{}{}({p})", true},
      {"<>[]p", "({p}{})", false},
      {"false", "({})", false},
      {"false", "{p}({p,q})", false},
      {"true", "({})", true},
      {"true", "{p}({q}{})", true},
      {"p", "{p}({})", true},
      {"!p", "{p}({})", false},
      {"X p", "{}({p})", true},
      {"X p", "{p}({})", false},
      {"p -> q", "{p}({})", false},
      {"p <-> q", "{p,q}({})", true},
      {"p <-> q", "{q}({q})", false},
      {"p /\\ q", "{p,q}({})", true},
      {"p \\/ q", "({})", false},
      // grouping: (p || q) && qp, (p -> q) -> p, (!p) U q, ([]p) U q
      {"p || q && qp", "{p}({})", false},
      {"p -> q -> p", "({})", false},
      {"! p U q", "{p}({})", false},
      {"[] p U q", "{q}({})", true},
      // (p U q) U qp against p U (q U qp); (p U q) || qp against p U (q || qp)
      {"p U q U qp", "{p}({qp})", false},
      {"p U q || qp", "{p}({qp})", false},
      {"p || q U qp", "{p}({})", true},
      {"X p && q", "{q}({p})", true},
      // operands that spell the same text when written one after the other
      {"(p U pq) && (qp U p)", "{pq}({})", false},
      {"(p U pq) || (qp U p)", "{p}({})", true},
      {"(p U pq) <-> (qp U p)", "{pq}({})", false},
      {"(p U pq) <-> (qp U p)", "({p})", false},
      {"!((p U pq) <-> (qp U p))", "({p})", true},
      {"(pq V q) <-> (q V qp)", "({qp})", false},
      {"(q && qp) || (pq && q)", "{q,pq}({})", true},
      {"X (p U pq) && X (qp U p)", "{}{p}({})", false},
  };
  int failures = 0;
  for (const auto& row : table) {
    FormulaPtr f = parse_ltl(row.formula);
    Lasso w = parse_lasso(row.word, names);
    ASSERT_EQ(holds(*f, names, w), row.holds) << row.formula << " on " << row.word;
    if (!check_formula(f, row.formula, names, {w}, failures)) return;
  }
}

// Each formula checked on random words and on chosen ones.
void check_formulas(const Alphabet& names, std::initializer_list<const char*> texts,
                    std::initializer_list<const char*> chosen) {
  int failures = 0;
  for (const char* text : texts) {
    Rng rng(text_seed(text));
    std::vector<Lasso> words = random_words(rng, names.size());
    for (const char* w : chosen) words.push_back(parse_lasso(w, names));
    if (!check_formula(parse_ltl(text), text, names, words, failures)) return;
  }
}

// Eventualities owed along X chains, where -r's tableau may owe every step
// between the least and the greatest: owing only the latest would accept
// [] p for the first, and the last two are cases where that second
// construction is kept and where it is not.
TEST(semantic_known, EventualitiesOwedAlongNextChains) {
  check_formulas({"p", "q", "r"},
                 {"[](p -> X X X X X X <>q)", "[](p -> X X X <>q) && [](r -> X X X X X <>q)",
                  "<>[](p -> X X X X <>(q && <>r))", "[]((X X X (<>(!q)) U !q))", "[]((<>(X X X (!q)) U !q))"},
                 {"({p})", "{p}{p}{p}({})", "{p}{}{}{}{}{}({q})", "({p}{}{}{}{}{}{}{q})", "({p,r}{q}{r})"});
}

// Conjunctions of [] <> a || <> [] b, which -r's second construction reads
// as F of one conjunction: from five members on, so the first runs it and
// keeps its claim, the second (four members) does not run it.
TEST(semantic_known, EventualitiesOfUniversalitiesJoined) {
  check_formulas(
      {"a1", "a2", "a3", "a4", "a5", "b1", "b2", "b3", "b4", "b5"},
      {"([]<>a1 || <>[]b1) && ([]<>a2 || <>[]b2) && ([]<>a3 || <>[]b3) && ([]<>a4 || <>[]b4) && ([]<>a5 || <>[]b5)",
       "([]<>a1 -> []<>a2) && ([]<>a2 -> []<>a3) && ([]<>a3 -> []<>a4) && ([]<>a4 -> []<>a5)"},
      {"({a1,a2,a3,a4,a5})", "{}({b1,b2,b3,b4,b5})", "({a1,b2,b3,b4,b5}{b2,b3,b4,b5})",
       "({b1,b2,b3,b4}{a5,b1,b2,b3,b4})", "({a1,a2,a3,a4}{b5})"});
}

// Under -a the degeneralized automaton of this formula has two states that
// would share the label accept_S10; the claim is only well formed (and
// readable) if one of them gets a fresh id.
TEST(semantic_known, ClashingLabelsGetFreshIds) {
  const Alphabet names = {"p1", "p2", "p3", "p4"};
  const char* text = "<> ! X (<> (X (p3 U p2) V (p1 U p1)) || ([] p2 <-> p4))";
  std::vector<Lasso> words;
  for (const char* w : {"({})", "{p4}({p2})", "({p1,p2})", "{}{p2,p4}({p3}{p1})"})
    words.push_back(parse_lasso(w, names));
  int failures = 0;
  check_formula(parse_ltl(text), text, names, words, failures);
}

class semantic_random : public ::testing::TestWithParam<unsigned> {};

TEST_P(semantic_random, ClaimsAcceptExactlyTheModels) {
  int failures = 0;
  for (unsigned n = GetParam() * kFormulasPerChunk; n < (GetParam() + 1) * kFormulasPerChunk; n++) {
    if (n % kStride != 0) continue;
    Rng rng(kSeed + n);
    Alphabet names = random_names(rng);
    FormulaPtr f = random_formula(rng, names, rng.between(0, kMaxOperators));
    std::string text = print_ltl_loose(*f, rng);
    std::vector<Lasso> words = random_words(rng, names.size());
    if (!check_formula(f, text, names, words, failures)) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, semantic_random, ::testing::Range(0u, 12u));

// Valid and unsatisfiable formulas that do not say so in their text: their
// automata, or their negations', have no state, no reachable state or no
// accepting cycle at some step, under every switch set.
constexpr std::uint64_t kTrivialSeed = 0x7472697669616cULL;
constexpr unsigned kTrivialPerChunk = 60;

class semantic_trivial : public ::testing::TestWithParam<unsigned> {};

TEST_P(semantic_trivial, ClaimsAcceptAllWordsOrNone) {
  int failures = 0;
  std::vector<TrivialFormula> cases;
  if (GetParam() == 0) cases = known_trivial_formulas();
  for (unsigned n = GetParam() * kTrivialPerChunk; n < (GetParam() + 1) * kTrivialPerChunk; n++) {
    if (n % kStride != 0) continue;
    Rng rng(kTrivialSeed + n);
    cases.push_back(trivial_formula(rng, random_names(rng), rng.between(1, 5)));
  }
  for (const TrivialFormula& c : cases) {
    std::set<std::string> used = predicates(*c.formula);
    Alphabet names(used.begin(), used.end());
    if (names.empty()) names.push_back("p");
    std::string text = print_ltl(*c.formula);
    Rng rng(text_seed(text));
    std::vector<Lasso> words = random_words(rng, names.size());
    // The generator's own claim, on the test side.
    for (const Lasso& w : words)
      ASSERT_EQ(holds(*c.formula, names, w), c.valid) << text << " on " << to_string(w, names);
    if (!check_formula(c.formula, text, names, words, failures)) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, semantic_trivial, ::testing::Range(0u, 4u));

// The published formula collections, as further inputs: one case per file.
std::vector<std::string> collection_files() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(KESTRO_FORMULAS))
    if (e.path().extension() == ".ltl") files.push_back(e.path().stem().string());
  std::sort(files.begin(), files.end());
  return files;
}

int temporal_depth(const Formula& f) {
  int d = std::max(f.lhs ? temporal_depth(*f.lhs) : 0, f.rhs ? temporal_depth(*f.rhs) : 0);
  bool temporal = f.op == Op::Next || f.op == Op::Always || f.op == Op::Eventually || f.op == Op::Until ||
                  f.op == Op::Release;
  return d + temporal;
}

class semantic_collection : public ::testing::TestWithParam<std::string> {};

TEST_P(semantic_collection, ClaimsAcceptExactlyTheModels) {
  std::ifstream in(std::string(KESTRO_FORMULAS) + "/" + GetParam() + ".ltl");
  ASSERT_TRUE(in) << GetParam();
  int failures = 0;
  unsigned index = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || index++ % kStride != 0) continue;
    FormulaPtr f = parse_ltl(line);
    // Without on-the-fly simplification a chain of d nested operators such as
    // X unfolds into 2^d states: the deepest formulas of the collections take
    // seconds for every such run.
    if (temporal_depth(*f) > 10) continue;
    std::set<std::string> used = predicates(*f);
    Alphabet names(used.begin(), used.end());
    Rng rng(text_seed(line));
    std::vector<Lasso> words = random_words(rng, names.size());
    if (!check_formula(f, line, names, words, failures)) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, semantic_collection, ::testing::ValuesIn(collection_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The scalable families at small n: their members combine in ways the
// collections seldom show (nested untils whose unfoldings share their
// obligations, many members of several alternatives each).
class semantic_family : public ::testing::TestWithParam<std::string> {};

TEST_P(semantic_family, ClaimsAcceptExactlyTheModels) {
  std::ifstream in(KESTRO_FAMILIES);
  ASSERT_TRUE(in);
  int failures = 0, checked = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string family, n, text;
    std::getline(fields, family, '\t');
    std::getline(fields, n, '\t');
    std::getline(fields, text);
    // The small n only; under the sanitizers n = 5 of gh-r alone takes half
    // a minute.
    if (family != GetParam() || std::stoi(n) > (kestro_test::kSanitized ? 4 : 5)) continue;
    FormulaPtr f = parse_ltl(text);
    std::set<std::string> used = predicates(*f);
    Alphabet names(used.begin(), used.end());
    Rng rng(text_seed(text));
    std::vector<Lasso> words = random_words(rng, names.size());
    checked++;
    if (!check_formula(f, text, names, words, failures)) return;
  }
  EXPECT_GT(checked, 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Families, semantic_family,
                         ::testing::Values("and-f", "or-g", "and-gf", "or-fg", "u-left", "u-right", "r-left",
                                           "r-right", "theta", "gh-q", "gh-r", "ccj-alpha", "tv-uu", "rv-counter"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
