// The automaton and the error as data (translate_to_automaton) against the
// text of translate(): the HOA rebuilt here from the data alone is -H's, the
// texts and listings are translate()'s, and each error report rebuilt from
// the Error is the report translate() writes.
#include <gtest/gtest.h>

#include <kestro/kestro.hpp>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "harness.hpp"

namespace {

kestro::Options with(bool reduce, kestro::Output output = kestro::Output::never_claim) {
  kestro::Options o;
  o.reduce = reduce;
  o.output = output;
  return o;
}

std::string hoa_quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// A cube holds on the valuation (bit i: proposition i) unless one of its
// literals says otherwise.
bool holds(const kestro::Cube& cube, std::uint64_t valuation) {
  for (const kestro::Literal& l : cube)
    if (((valuation >> l.proposition) & 1) != (l.positive ? 1u : 0u)) return false;
  return true;
}

std::vector<const kestro::Cube*> cubes_of(const kestro::Automaton& a, std::size_t state) {
  std::vector<const kestro::Cube*> cubes;
  for (const kestro::Edge& e : a.edges)
    if (e.source == state)
      for (const kestro::Cube& c : e.guard) cubes.push_back(&c);
  return cubes;
}

// Whether every valuation of the propositions satisfies some cube of every
// state, and none two cubes of a state: by enumeration, which the
// collections' few propositions allow.
bool complete(const kestro::Automaton& a) {
  std::uint64_t valuations = std::uint64_t{1} << a.propositions.size();
  for (std::size_t s = 0; s < a.states.size(); s++) {
    std::vector<const kestro::Cube*> cubes = cubes_of(a, s);
    for (std::uint64_t v = 0; v < valuations; v++)
      if (std::none_of(cubes.begin(), cubes.end(), [&](const kestro::Cube* c) { return holds(*c, v); })) return false;
  }
  return true;
}

bool deterministic(const kestro::Automaton& a) {
  std::uint64_t valuations = std::uint64_t{1} << a.propositions.size();
  for (std::size_t s = 0; s < a.states.size(); s++) {
    std::vector<const kestro::Cube*> cubes = cubes_of(a, s);
    for (std::uint64_t v = 0; v < valuations; v++)
      if (std::count_if(cubes.begin(), cubes.end(), [&](const kestro::Cube* c) { return holds(*c, v); }) > 1)
        return false;
  }
  return true;
}

// The HOA text of the data, written here without the library's writer.
std::string hoa_of(const kestro::Automaton& a, const std::string& name) {
  std::string t = "HOA: v1\nname: " + hoa_quoted(name) + "\nStates: " + std::to_string(a.states.size());
  t += "\nStart: " + std::to_string(a.initial) + "\nAP: " + std::to_string(a.propositions.size());
  for (const std::string& p : a.propositions) t += " " + hoa_quoted(p);
  t += "\nacc-name: Buchi\nAcceptance: 1 Inf(0)\nproperties: trans-labels explicit-labels state-acc";
  if (complete(a)) t += " complete";
  if (deterministic(a)) t += " deterministic";
  t += "\n--BODY--\n";
  for (std::size_t s = 0; s < a.states.size(); s++) {
    t += "State: " + std::to_string(s) + " " + hoa_quoted(a.states[s].label);
    t += a.states[s].accepting ? " {0}\n" : "\n";
    for (const kestro::Edge& e : a.edges) {
      if (e.source != s) continue;
      for (const kestro::Cube& c : e.guard) {
        std::string label;
        for (const kestro::Literal& l : c) {
          if (!label.empty()) label += "&";
          if (!l.positive) label += "!";
          label += std::to_string(l.proposition);
        }
        t += "[" + (label.empty() ? std::string("t") : label) + "] " + std::to_string(e.target) + "\n";
      }
    }
  }
  return t + "--END--\n";
}

std::vector<std::string> collections() { return kestro_test::collection_formulas(KESTRO_FORMULAS); }

// The data read back into HOA is -H's text, with and without -r, and the
// edges of each source come together in the order of its states.
TEST(AutomatonData, RebuildsTheHoaOfTheCollections) {
  std::vector<std::string> formulas = collections();
  formulas.insert(formulas.end(), {"true", "false", "[] true", "p", "p U q", "\"p\"\tU q", "!(p U q) && X []r"});
  ASSERT_GT(formulas.size(), 150u);
  for (bool reduce : {false, true}) {
    for (const std::string& f : formulas) {
      kestro::Translation t = kestro::translate_to_automaton(f, with(reduce));
      ASSERT_TRUE(t.has_automaton()) << f;
      const kestro::Automaton& a = *t.automaton();
      EXPECT_EQ(a.initial, 0u);
      EXPECT_TRUE(std::is_sorted(a.edges.begin(), a.edges.end(),
                                 [](const kestro::Edge& x, const kestro::Edge& y) { return x.source < y.source; }));
      std::string blanked = f;
      std::replace_if(blanked.begin(), blanked.end(), [](char c) { return c == '\t' || c == '\n' || c == '"'; }, ' ');
      EXPECT_EQ(hoa_of(a, blanked), kestro::translate(f, with(reduce, kestro::Output::hoa)).text)
          << (reduce ? "-r " : "") << "-H -f " << f;
    }
  }
}

// Each text of the automaton is what translate() writes in that format;
// -d's listing is what it writes before the automaton, and -s's what it
// writes around it.
TEST(AutomatonData, TextsAndListingsAreTranslatesText) {
  for (const std::string& f : collections()) {
    for (bool reduce : {false, true}) {
      kestro::Options o = with(reduce);
      o.describe = true;
      kestro::Translation t = kestro::translate_to_automaton(f, o);
      for (kestro::Output format : {kestro::Output::never_claim, kestro::Output::hoa, kestro::Output::dot}) {
        o.output = format;
        EXPECT_EQ(t.listing() + t.text(format), kestro::translate(f, o).text) << f;
      }
      o = with(reduce);
      o.statistics = true;
      kestro::Translation s = kestro::translate_to_automaton(f, o);
      std::string text = kestro::translate(f, o).text;
      std::string claim = s.text(kestro::Output::never_claim);
      std::size_t at = text.find(claim);
      ASSERT_NE(at, std::string::npos) << f;
      text.erase(at, claim.size());
      EXPECT_EQ(kestro_test::mask_times(s.listing()), kestro_test::mask_times(text)) << f;
    }
  }
  EXPECT_EQ(kestro::translate_to_automaton("p U q").listing(), "");
}

// The report that translate() writes, rebuilt from the Error: the message,
// the token, the formula as read and the caret under `offset`.
std::string report_of(const kestro::Error& e, std::string formula) {
  std::replace_if(formula.begin(), formula.end(), [](char c) { return c == '\t' || c == '\n' || c == '"'; }, ' ');
  if (e.kind == kestro::ErrorKind::formula_too_long) return "kestro: " + e.message + "\n";
  std::string r = "kestro: " + e.message;
  if (!e.token.empty()) r += ", saw '" + e.token + "'";
  return r + "\nkestro: " + formula + "\n" + std::string(8 + e.offset, '-') + "^\n";
}

// Every error is translate()'s report as data, wherever it stands, with the
// kind of its cause.
TEST(ErrorData, IsTheReportOfTranslate) {
  struct Case {
    std::string formula;
    kestro::ErrorKind kind;
    std::string message, token;
    std::size_t offset;
  };
  using K = kestro::ErrorKind;
  const std::vector<Case> cases = {
      {"(p", K::syntax, "expected ')'", "end of formula", 4},
      {"=", K::syntax, "expected predicate", "=", 2},
      {"p & q", K::syntax, "expected '&'", " ", 4},
      {"p &", K::syntax, "expected '&'", "", 4},
      {"<", K::syntax, "expected '<>' or '<->'", "", 2},
      {"p U", K::syntax, "expected predicate", "end of formula", 5},
      {"p -", K::syntax, "expected '>'", "", 4},
      {std::string("p && \0 q", 8), K::syntax, "expected predicate", std::string(1, '\0'), 7},
      {std::string(4096, 'p'), K::formula_too_long, "formula too long", "", 4095},
  };
  for (const Case& c : cases) {
    kestro::Translation t = kestro::translate_to_automaton(c.formula);
    ASSERT_FALSE(t) << c.formula;
    ASSERT_EQ(t.automaton(), nullptr);
    const kestro::Error& e = *t.error();
    EXPECT_EQ(e.kind, c.kind) << c.formula;
    EXPECT_EQ(e.message, c.message) << c.formula;
    EXPECT_EQ(e.token, c.token) << c.formula;
    EXPECT_EQ(e.offset, c.offset) << c.formula;
    EXPECT_EQ(t.text(kestro::Output::hoa), "");
  }
  const std::vector<std::string> more = {
      "p && \xc3\xa9", "\xff", "[] (p -> \x80 q)", "<- p", "#", "p && # q", "\t\"p\"\n&&", "p U (q V", "!", "X X",
      "[] (p -> <>)", "(((p)", "p <-", "p <- q", "p /", "p \\", "p |", "p || || q", "true U", std::string(4094, 'p') + "&",
  };
  for (std::string f : more) {
    for (bool reduce : {false, true}) {
      kestro::Result want = kestro::translate(f, with(reduce));
      kestro::Translation t = kestro::translate_to_automaton(f, with(reduce));
      if (want.status == 0) {
        EXPECT_TRUE(t) << f;
        continue;
      }
      ASSERT_FALSE(t) << f;
      EXPECT_EQ(t.error()->kind, kestro::ErrorKind::syntax) << f;
      EXPECT_EQ(report_of(*t.error(), f), want.text) << f;
    }
  }
  kestro::Translation empty = kestro::translate_to_automaton("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error()->kind, kestro::ErrorKind::syntax);
  EXPECT_EQ(empty.error()->message, "empty formula");
  EXPECT_EQ(empty.error()->offset, 0u);
}

// A copy is the same automaton and writes the same texts after the first
// is gone.
TEST(AutomatonData, CopiesOutliveTheOriginal) {
  kestro::Translation* t = new kestro::Translation(kestro::translate_to_automaton("[] (p -> <> q)"));
  kestro::Translation copy = *t;
  std::string hoa = t->text(kestro::Output::hoa);
  std::size_t states = t->automaton()->states.size();
  delete t;
  EXPECT_EQ(copy.text(kestro::Output::hoa), hoa);
  EXPECT_EQ(copy.automaton()->states.size(), states);
  EXPECT_EQ(copy.text(kestro::Output::never_claim), kestro::translate("[] (p -> <> q)").text);
}

}  // namespace
