// The HOA output (-H, Output::hoa): the test-side reader on chosen texts,
// kestro's exact text for small formulas checked by hand, the listings of
// -d and -s around it, and the command against the library.
#include <gtest/gtest.h>
#include <kestro/kestro.hpp>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.hpp"
#include "output/writers.hpp"
#include "option_letters.hpp"
#include "semantic/hoa.hpp"

using namespace kestro_sem;

namespace {

// ------------------------------------------------------------- the reader --

// kestro's HOA of p U q: AP 0 is q, AP 1 is p.
const std::string kUntil =
    "HOA: v1\nname: \"p U q\"\nStates: 2\nStart: 0\nAP: 2 \"q\" \"p\"\nacc-name: Buchi\n"
    "Acceptance: 1 Inf(0)\nproperties: trans-labels explicit-labels state-acc\n--BODY--\n"
    "State: 0 \"T0_init\"\n[1] 0\n[0] 1\nState: 1 \"accept_all\" {0}\n[t] 1\n--END--\n";
const std::string kUntilClaim =
    "never { /* p U q */\nT0_init:\n\tif\n\t:: (p) -> goto T0_init\n\t:: (q) -> goto accept_all\n\tfi;\n"
    "accept_all:\n\tskip\n}\n";

// `text` with the first `from` replaced by `to`; `from` must occur.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" in the text");
  return text.replace(at, from.size(), to);
}

// kUntil edited so that its states' edges no longer overlap.
std::string deterministic(const std::string& text) {
  return edited(text, "state-acc\n", "state-acc deterministic\n");
}

// An automaton over p and q whose state i has self-loops with the labels
// states[i], with the properties line that `complete` and `deterministic`
// ask for.
std::string automaton(const std::vector<std::vector<std::string>>& states, bool complete, bool deterministic) {
  std::string text = "HOA: v1\nname: \"a\"\nStates: " + std::to_string(states.size()) +
                     "\nStart: 0\nAP: 2 \"p\" \"q\"\nacc-name: Buchi\nAcceptance: 1 Inf(0)\n"
                     "properties: trans-labels explicit-labels state-acc" +
                     (complete ? " complete" : "") + (deterministic ? " deterministic" : "") + "\n--BODY--\n";
  for (size_t i = 0; i < states.size(); i++) {
    text += "State: " + std::to_string(i) + " \"s" + std::to_string(i) + "\" {0}\n";
    for (const std::string& label : states[i]) text += "[" + label + "] " + std::to_string(i) + "\n";
  }
  return text + "--END--\n";
}

TEST(hoa_reader, ReadsKestroText) {
  Hoa a = read_hoa(kUntil);
  EXPECT_EQ(a.name, "p U q");
  EXPECT_EQ(a.start, 0u);
  EXPECT_EQ(a.aps, (std::vector<std::string>{"q", "p"}));
  EXPECT_FALSE(a.complete_stated);
  EXPECT_FALSE(a.deterministic_stated);
  ASSERT_EQ(a.states.size(), 2u);
  EXPECT_EQ(a.states[0].name, "T0_init");
  EXPECT_FALSE(a.states[0].accepting);
  ASSERT_EQ(a.states[0].edges.size(), 2u);
  ASSERT_EQ(a.states[0].edges[0].label.size(), 1u);
  EXPECT_EQ(a.states[0].edges[0].label[0].ap, 1u);
  EXPECT_TRUE(a.states[0].edges[0].label[0].positive);
  EXPECT_EQ(a.states[0].edges[0].target, 0u);
  EXPECT_EQ(a.states[0].edges[1].target, 1u);
  EXPECT_EQ(a.states[1].name, "accept_all");
  EXPECT_TRUE(a.states[1].accepting);
  ASSERT_EQ(a.states[1].edges.size(), 1u);
  EXPECT_TRUE(a.states[1].edges[0].label.empty());

  // Escapes, negation, and one predicate in both polarities (a label that
  // no valuation enables, as kestro can write it).
  Hoa b = read_hoa(deterministic(
      edited(edited(kUntil, "\"p U q\"", "\"a \\\"b\\\" \\\\ c\""), "[1] 0", "[0&!0&!1] 0")));
  EXPECT_EQ(b.name, "a \"b\" \\ c");
  const std::vector<HoaLiteral>& l = b.states[0].edges[0].label;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_TRUE(l[0].ap == 0 && l[0].positive && l[1].ap == 0 && !l[1].positive && l[2].ap == 1 && !l[2].positive);
}

TEST(hoa_reader, RejectsWhatKestroDoesNotWrite) {
  const std::string& u = kUntil;
  const std::string header_only = u.substr(0, u.find("--BODY--"));
  const struct { const char* why; std::string text; const char* message; } table[] = {
      {"empty", "", "does not end with a newline"},
      {"no final newline", u.substr(0, u.size() - 1), "does not end with a newline"},
      {"no HOA line", edited(u, "HOA: v1\n", ""), "the first line must be"},
      {"HOA line later", edited(edited(u, "HOA: v1\n", ""), "--BODY--", "HOA: v1\n--BODY--"), "the first line must be"},
      {"other version", edited(u, "v1", "v2"), "\"v1\""},
      {"unknown item", edited(u, "States:", "tool: \"kestro\"\nStates:"), "not a header item"},
      {"no colon", edited(u, "States: 2", "States 2"), "not a header item"},
      {"no blank after colon", edited(u, "States: 2", "States:2"), "after States:"},
      {"two Start", edited(u, "Start: 0\n", "Start: 0\nStart: 1\n"), "a second Start: line"},
      {"no Start", edited(u, "Start: 0\n", ""), "no Start: line"},
      {"no States", edited(u, "States: 2\n", ""), "no States: line"},
      {"no AP", edited(u, "AP: 2 \"q\" \"p\"\n", ""), "no AP: line"},
      {"no properties", edited(u, "properties: trans-labels explicit-labels state-acc\n", ""), "no properties:"},
      {"order", edited(edited(u, "States: 2\n", ""), "Start: 0\n", "Start: 0\nStates: 2\n"), "out of the order"},
      {"Start names no state", edited(u, "Start: 0", "Start: 2"), "names no state"},
      {"Start not a number", edited(u, "Start: 0", "Start: +0"), "the start state"},
      {"States: 0", edited(u, "States: 2", "States: 0"), "States: 0"},
      {"leading zero", edited(u, "States: 2", "States: 02"), "leading zero"},
      {"more AP names", edited(u, "AP: 2", "AP: 1"), "AP: 1 followed by 2 names"},
      {"fewer AP names", edited(u, "AP: 2", "AP: 3"), "AP: 3 followed by 2 names"},
      {"AP name twice", edited(u, "\"q\" \"p\"", "\"q\" \"q\""), "named twice"},
      {"empty AP name", edited(u, "\"q\" \"p\"", "\"\" \"p\""), "empty predicate name"},
      {"unquoted AP name", edited(u, "\"q\" \"p\"", "q p"), "quoted string"},
      {"two blanks between names", edited(u, "\"q\" \"p\"", "\"q\"  \"p\""), "quoted string"},
      {"unknown escape", edited(u, "\"p U q\"", "\"p \\U q\""), "escape other than"},
      {"unterminated name", edited(u, "\"p U q\"", "\"p U q"), "unterminated string"},
      {"text after the name", edited(u, "\"p U q\"", "\"p U q\" x"), "unexpected"},
      {"other acc-name", edited(u, "acc-name: Buchi", "acc-name: generalized-Buchi 1"), "acc-name:"},
      {"other acceptance", edited(u, "1 Inf(0)", "1 Fin(0)"), "acceptance condition"},
      {"two sets", edited(u, "1 Inf(0)", "2 Inf(0)&Inf(1)"), "acceptance condition"},
      {"property missing", edited(u, " state-acc", ""), "as the properties"},
      {"property unknown", edited(u, "state-acc\n", "state-acc colored\n"), "unexpected \" colored\""},
      {"header only", header_only, "no --BODY--"},
      {"no END", edited(u, "--END--\n", ""), "no --END--"},
      {"text after END", u + "x\n", "text after --END--"},
      {"END with text", edited(u, "--END--", "--END-- "), "after --END--"},
      {"stray body line", edited(u, "[t] 1", "t 1"), "expected State:, an edge or --END--"},
      {"edge before State", edited(u, "--BODY--\n", "--BODY--\n[t] 0\n"), "an edge before the first State:"},
      {"state not below States", edited(u, "State: 1 ", "State: 2 "), "state 2 not below States: 2"},
      {"state twice", edited(u, "State: 1 ", "State: 0 "), "state 0 defined twice"},
      {"state out of order", edited(u, "State: 0 ", "State: 1 "), "state 1 before state 0"},
      {"state missing", edited(u, "States: 2", "States: 3"), "States: 3 but 2 states"},
      {"state without name", edited(u, "State: 0 \"T0_init\"", "State: 0"), "after the state number"},
      {"mark {1}", edited(u, "{0}", "{1}"), "acceptance set 1"},
      {"mark {0 1}", edited(u, "{0}", "{0 1}"), "closing the acceptance mark"},
      {"mark {}", edited(u, "{0}", "{}"), "an acceptance set"},
      {"text after the mark", edited(u, "{0}", "{0} x"), "unexpected"},
      {"mark on an edge", edited(u, "[t] 1", "[t] 1 {0}"), "acceptance mark on an edge"},
      {"edge target", edited(u, "[0] 1", "[0] 2"), "target 2 not below States: 2"},
      {"edge without target", edited(u, "[0] 1", "[0]"), "closing the label"},
      {"AP index", edited(u, "[1] 0", "[2] 0"), "predicate 2 not below AP: 2"},
      {"empty label", edited(u, "[1] 0", "[] 0"), "a predicate index"},
      {"negated t", edited(u, "[t] 1", "[!t] 1"), "a predicate index"},
      {"blanks in label", edited(u, "[1] 0", "[1 & 0] 0"), "closing the label"},
      {"disjunction", edited(u, "[1] 0", "[1|0] 0"), "closing the label"},
      {"decreasing", edited(u, "[1] 0", "[1&0] 0"), "literal 0 out of order"},
      {"repeated", edited(u, "[1] 0", "[1&1] 0"), "literal 1 out of order"},
      {"negation first", edited(u, "[1] 0", "[!1&1] 0"), "literal 1 out of order"},
      {"states complete falsely", edited(u, "state-acc\n", "state-acc complete\n"),
       "states complete, which does not hold"},
      {"states deterministic falsely", edited(u, "state-acc\n", "state-acc deterministic\n"),
       "states deterministic, which does not hold"},
      {"properties reversed", edited(u, "state-acc\n", "state-acc deterministic complete\n"), "unexpected"},
      {"omits complete", automaton({{"t"}}, false, true), "omits complete, which holds"},
      {"omits deterministic", automaton({{"t"}}, true, false), "omits deterministic, which holds"},
  };
  for (const auto& row : table) {
    try {
      read_hoa(row.text);
      ADD_FAILURE() << row.why << ": read without complaint\n" << row.text;
    } catch (const HoaFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos)
          << row.why << ": \"" << e.what() << "\" does not say \"" << row.message << "\"";
    }
  }
}

TEST(hoa_reader, CompleteAndDeterministic) {
  const struct { std::vector<std::vector<std::string>> states; bool complete, deterministic; } table[] = {
      {{{}}, false, true},
      {{{"t"}}, true, true},
      {{{"0", "!0"}}, true, true},
      {{{"0", "t"}}, true, false},
      {{{"0&1", "!0", "0&!1"}}, true, true},
      {{{"0&1", "!0"}}, false, true},         // p && !q enables nothing
      {{{"0", "1"}}, false, false},
      {{{"0&!0"}}, false, true},              // a label no valuation enables
      {{{"0&!0", "t"}}, true, true},
      {{{"1", "!1", "0&1"}}, true, false},
      {{{"!0&!1", "0", "1"}}, true, false},   // p && q enables two
      {{{"t"}, {"0"}}, false, true},          // every state counts
      {{{"t"}, {"0", "0"}}, false, false},
  };
  for (const auto& row : table) {
    const std::string text = automaton(row.states, row.complete, row.deterministic);
    Hoa a = read_hoa(text);  // throws unless properties: fit the computed answers
    EXPECT_EQ(is_complete(a), row.complete) << text;
    EXPECT_EQ(is_deterministic(a), row.deterministic) << text;
    // The other answer in properties: is refused.
    EXPECT_THROW(read_hoa(automaton(row.states, !row.complete, row.deterministic)), HoaFormatError) << text;
    EXPECT_THROW(read_hoa(automaton(row.states, row.complete, !row.deterministic)), HoaFormatError) << text;
  }
}

TEST(hoa_reader, DifferenceFromTheClaim) {
  const NeverClaim until = read_never_claim(kUntilClaim);
  // p \/ q: the claim joins the two guards on one line, the HOA has an edge
  // for each.
  const NeverClaim join = read_never_claim(
      "never { /* p \\/ q */\naccept_init:\n\tif\n\t:: (q) || (p) -> goto accept_all\n\tfi;\n"
      "accept_all:\n\tskip\n}\n");
  const std::string joined =
      "HOA: v1\nname: \"p \\\\/ q\"\nStates: 2\nStart: 0\nAP: 2 \"p\" \"q\"\nacc-name: Buchi\n"
      "Acceptance: 1 Inf(0)\nproperties: trans-labels explicit-labels state-acc\n--BODY--\n"
      "State: 0 \"accept_init\" {0}\n[1] 1\n[0] 1\nState: 1 \"accept_all\" {0}\n[t] 1\n--END--\n";
  const std::string& u = kUntil;
  const struct { const char* why; const NeverClaim& claim; std::string hoa; const char* message; } table[] = {
      {"same", until, u, ""},
      {"same, joined guards", join, joined, ""},
      {"start", until, edited(u, "Start: 0", "Start: 1"), "Start: 1"},
      {"state more", until, edited(edited(u, "States: 2", "States: 3"), "--END--", "State: 2 \"T0_S1\"\n--END--"),
       "3 states, the claim has 2"},
      {"name", until, edited(u, "\"T0_init\"", "\"T0_S1\""), "the claim's state 0 is T0_init"},
      {"mark missing", until, edited(u, " {0}", ""), "not marked {0}"},
      {"mark added", until, edited(u, "\"T0_init\"", "\"T0_init\" {0}"), "marked {0} unlike"},
      {"target", until, edited(u, "[0] 1", "[0] 0"), "edge 1 is [0] 0"},
      {"predicates renamed", until, edited(u, "\"q\" \"p\"", "\"p\" \"q\""), "edge 0 is [1] 0"},
      {"negated", until, edited(u, "[1] 0", "[!1] 0"), "edge 0 is [!1] 0"},
      {"literal added", until, edited(u, "[1] 0", "[0&1] 0"), "edge 0 is [0&1] 0"},
      {"edge missing", until, deterministic(edited(u, "[1] 0\n", "")), "1 edges, the claim has 2 guards"},
      {"skip elsewhere", until, edited(u, "[t] 1", "[t] 0"), "edge 0 is [t] 0"},
      {"skip as a guard", until, edited(u, "[t] 1", "[0] 1"), "edge 0 is [0] 1"},
      {"edges swapped", join, edited(joined, "[1] 1\n[0] 1", "[0] 1\n[1] 1"), "edge 0 is [0] 1"},
  };
  for (const auto& row : table) {
    std::string d = difference(read_hoa(row.hoa), row.claim);
    if (*row.message == '\0') {
      EXPECT_EQ(d, "") << row.why;
    } else {
      EXPECT_NE(d.find(row.message), std::string::npos) << row.why << ": \"" << d << "\"";
    }
  }
}

TEST(hoa_reader, AcceptanceThroughTheClaimStructure) {
  // AP 0 is q here, bit 0 of a letter is p: the mapping goes by name.
  const Alphabet names = {"p", "q"};
  const ClaimAutomaton a(as_never_claim(read_hoa(kUntil)), names);
  const ClaimAutomaton never(as_never_claim(read_hoa(deterministic(edited(kUntil, "[0] 1", "[0&!0] 1")))), names);
  const struct { const char* word; bool accepted; } table[] = {
      {"{q}({})", true},  {"({p})", false},          {"{p}{p}{q}({})", true},
      {"({})", false},    {"{p}{}{q}({})", false},   {"{p,q}({})", true},
  };
  for (const auto& row : table) {
    EXPECT_EQ(a.accepts(parse_lasso(row.word, names)), row.accepted) << row.word;
    EXPECT_FALSE(never.accepts(parse_lasso(row.word, names))) << row.word;
  }
}

// ---------------------------------------------------------- kestro's text --

kestro::Options options(const std::vector<std::string>& flags, kestro::Output output = kestro::Output::hoa) {
  kestro::Options o;
  o.output = output;
  for (const std::string& f : flags)
    if (f.size() != 2 || f[0] != '-' || !kestro_test::set_option(f[1], o)) throw std::logic_error("no option " + f);
  return o;
}

// The automaton in a text that kestro wrote with -d or -s around it.
std::string hoa_part(const std::string& text) {
  size_t begin = text.find("HOA: v1\n"), end = text.find("--END--\n");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
  return text.substr(begin, end + 8 - begin);
}

const std::string kHeader = "HOA: v1\nname: ";
const std::string kAcceptance = "acc-name: Buchi\nAcceptance: 1 Inf(0)\n";
const std::string kProperties = "properties: trans-labels explicit-labels state-acc";

// Each automaton was checked by hand against its formula: the runs, the
// accepting states visited, and the properties from the labels.
TEST(hoa_output, ExactTextOfSmallFormulas) {
  const struct { const char* formula; std::vector<std::string> flags; std::string hoa; } table[] = {
      // T0_init stays on p and leaves for accept_all on q: p && q enables
      // two edges, neither p nor q none.
      {"p U q", {},
       kHeader + "\"p U q\"\nStates: 2\nStart: 0\nAP: 2 \"q\" \"p\"\n" + kAcceptance + kProperties +
           "\n--BODY--\nState: 0 \"T0_init\"\n[1] 0\n[0] 1\nState: 1 \"accept_all\" {0}\n[t] 1\n--END--\n"},
      // No run at all: one state without edges, deterministic, not complete.
      {"false", {},
       kHeader + "\"false\"\nStates: 1\nStart: 0\nAP: 0\n" + kAcceptance + kProperties +
           " deterministic\n--BODY--\nState: 0 \"T0_init\"\n--END--\n"},
      {"true", {},
       kHeader + "\"true\"\nStates: 1\nStart: 0\nAP: 0\n" + kAcceptance + kProperties +
           " complete deterministic\n--BODY--\nState: 0 \"accept_init\" {0}\n[t] 0\n--END--\n"},
      // accept_S1 is entered on p only; [t] makes both states complete and
      // p enables two edges.
      {"[] <> p", {},
       kHeader + "\"[] <> p\"\nStates: 2\nStart: 0\nAP: 1 \"p\"\n" + kAcceptance + kProperties +
           " complete\n--BODY--\nState: 0 \"T0_init\"\n[0] 1\n[t] 0\nState: 1 \"accept_S1\" {0}\n[0] 1\n[t] 0\n"
           "--END--\n"},
      // Without the acceptance trick: accept_S2 is only entered from
      // accept_init, and accept_init only on p.
      {"[] <> p", {"-a"},
       kHeader + "\"[] <> p\"\nStates: 3\nStart: 0\nAP: 1 \"p\"\n" + kAcceptance + kProperties +
           " complete\n--BODY--\nState: 0 \"accept_init\" {0}\n[0] 0\n[t] 1\nState: 1 \"accept_S2\" {0}\n[t] 2\n"
           "[0] 0\nState: 2 \"T0_S2\"\n[t] 2\n[0] 0\n--END--\n"},
      // One edge on p: deterministic, and not complete.
      {"[] p", {},
       kHeader + "\"[] p\"\nStates: 1\nStart: 0\nAP: 1 \"p\"\n" + kAcceptance + kProperties +
           " deterministic\n--BODY--\nState: 0 \"accept_init\" {0}\n[0] 0\n--END--\n"},
      // The backslash of \/ escaped in the name; the claim's (q) || (p)
      // as two edges, which share p && q.
      {"p \\/ q", {},
       kHeader + "\"p \\\\/ q\"\nStates: 2\nStart: 0\nAP: 2 \"p\" \"q\"\n" + kAcceptance + kProperties +
           "\n--BODY--\nState: 0 \"accept_init\" {0}\n[1] 1\n[0] 1\nState: 1 \"accept_all\" {0}\n[t] 1\n"
           "--END--\n"},
  };
  for (const auto& row : table) {
    kestro::Result r = kestro::translate(row.formula, options(row.flags));
    EXPECT_EQ(r.status, 0) << row.formula;
    EXPECT_EQ(r.text, row.hoa) << row.formula;
    EXPECT_NO_THROW(read_hoa(row.hoa)) << row.formula;
  }
}

// The properties line of the writer on automata made up at random, checked
// by the reader against every valuation: guards of chance cubes (some
// contradicting themselves, some repeated, some true) and states whose
// guards split the valuations into disjoint cubes, so that complete and
// deterministic states, and states one guard away from them, all occur.
TEST(hoa_output, PropertiesOfChanceAutomata) {
  struct Text : kestro::Sink {
    std::string text;
    void put(std::string_view t) override { text += t; }
  };
  using View = kestro::AutomatonView;
  std::mt19937 random(20261226);
  auto chance = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  int complete = 0, deterministic = 0;
  for (int round = 0; round < 600; round++) {
    View a;
    const unsigned predicates = 2 + chance(4);
    for (unsigned p = 0; p < predicates; p++) a.predicates.emplace_back(names[p]);
    std::vector<View::Literal> cube;
    auto add_guard = [&] {
      a.guards.push_back({a.literals.size(), cube.size()});
      a.literals.insert(a.literals.end(), cube.begin(), cube.end());
    };
    // The cubes of a split of the valuations below `cube`, from predicate p on.
    std::function<void(unsigned)> split = [&](unsigned p) {
      if (p == predicates || chance(3) == 0) return add_guard();
      for (unsigned positive : {1u, 0u}) {
        cube.push_back({p, positive});
        split(p + 1);
        cube.pop_back();
      }
    };
    const unsigned states = 1 + chance(3);
    for (unsigned s = 0; s < states; s++) {
      View::State state{"S" + std::to_string(s), false, false, a.edges.size(), 0};
      const std::size_t first_guard = a.guards.size();
      cube.clear();
      if (chance(2) == 0) split(0);
      for (unsigned g = chance(4); g-- > 0;) {
        cube.clear();
        for (unsigned p = 0; p < predicates; p++) {
          const unsigned which = chance(3);
          if (which < 2) cube.push_back({p, which});
          if (which == 1 && chance(8) == 0) cube.push_back({p, 0});  // sometimes p && !p
        }
        add_guard();
        if (chance(6) == 0) add_guard();  // the same cube twice
      }
      // One edge per guard or all guards on one edge: the writer's edges
      // are per guard either way.
      const std::size_t guards = a.guards.size() - first_guard;
      if (guards > 0 && chance(2) == 0) {
        a.edges.push_back({chance(states), first_guard, guards});
        state.edges = 1;
      } else {
        for (std::size_t g = 0; g < guards; g++) a.edges.push_back({chance(states), first_guard + g, 1});
        state.edges = guards;
      }
      a.states.push_back(state);
    }
    Text out;
    kestro::write_hoa(a, "chance", out);
    Hoa read;
    ASSERT_NO_THROW(read = read_hoa(out.text)) << out.text;
    complete += read.complete_stated;
    deterministic += read.deterministic_stated;
  }
  // Both properties were met, and missed, often enough to count.
  EXPECT_GT(complete, 50);
  EXPECT_LT(complete, 550);
  EXPECT_GT(deterministic, 50);
  EXPECT_LT(deterministic, 550);
}

TEST(hoa_output, NameEscapesBackslashes) {
  // The library, like -f, turns '"' into a blank; a backslash stays.
  const struct { const char* formula; const char* line; const char* name; } table[] = {
      {"p \\/ q", "name: \"p \\\\/ q\"\n", "p \\/ q"},
      {"p /\\ q \\/ r", "name: \"p /\\\\ q \\\\/ r\"\n", "p /\\ q \\/ r"},
      {"p /\\ \"q\"", "name: \"p /\\\\  q \"\n", "p /\\  q "},
  };
  for (const auto& row : table) {
    kestro::Result r = kestro::translate(row.formula, options({}));
    ASSERT_EQ(r.status, 0) << row.formula;
    EXPECT_NE(r.text.find(row.line), std::string::npos) << row.formula << "\n" << r.text;
    EXPECT_EQ(read_hoa(r.text).name, row.name) << row.formula;
  }
}

// -d and -s print what they print with the claim, the HOA in the claim's
// place: the listings before it, the memory table after it.
TEST(hoa_output, ListingsAroundTheAutomaton) {
  const std::vector<std::vector<std::string>> flag_sets = {{"-d"}, {"-s"}, {"-d", "-s"}, {"-d", "-s", "-a", "-c"}};
  for (const char* formula : {"p U q", "false", "[] <> p && <> q"}) {
    for (const auto& flags : flag_sets) {
      std::vector<std::string> switches;  // the flags without -d and -s
      for (const std::string& f : flags)
        if (f != "-d" && f != "-s") switches.push_back(f);
      const std::string claim = kestro::translate(formula, options(switches, kestro::Output::never_claim)).text;
      const std::string hoa = kestro::translate(formula, options(switches)).text;
      const std::string listed = kestro::translate(formula, options(flags, kestro::Output::never_claim)).text;
      const size_t at = listed.find(claim);
      ASSERT_NE(at, std::string::npos) << formula;
      ASSERT_GT(at, 0u) << formula << ": nothing listed before the claim";
      const kestro::Result r = kestro::translate(formula, options(flags));
      EXPECT_EQ(r.status, 0) << formula;
      EXPECT_EQ(kestro_test::mask_times(r.text), kestro_test::mask_times(listed.substr(0, at) + hoa + listed.substr(at + claim.size())))
          << formula;
      EXPECT_EQ(hoa_part(r.text), hoa) << formula;
      EXPECT_NO_THROW(read_hoa(hoa)) << formula;
    }
  }
}

// kestro -H prints what translate() gives with Output::hoa, status included.
TEST(hoa_output, CommandEqualsLibrary) {
  const std::vector<std::vector<std::string>> flag_sets = {
      {}, {"-l"}, {"-p"}, {"-o"}, {"-c"}, {"-a"}, {"-l", "-p", "-o", "-c", "-a"}, {"-d"}, {"-d", "-o", "-a"}};
  for (const char* formula : {"p U q", "false", "true", "[] <> p -> <> [] q", "!(p \\/ X q) V (p_2 /\\ q)",
                              "p U", "p &&"}) {
    for (const auto& flags : flag_sets) {
      std::vector<std::string> args = flags;
      args.insert(args.begin(), "-H");
      args.insert(args.end(), {"-f", formula});
      const kestro_test::RunResult run = kestro_test::run_kestro(args);
      const kestro::Result lib = kestro::translate(formula, options(flags));
      std::string shown;
      for (const std::string& a : args) shown += a + " ";
      EXPECT_EQ(run.status, lib.status) << shown;
      EXPECT_EQ(run.out, lib.text) << shown;
      if (lib.status == 0) {
        EXPECT_NO_THROW(read_hoa(hoa_part(lib.text))) << shown;
      } else {
        EXPECT_NE(lib.text.find("kestro: "), std::string::npos) << shown;  // the error report
      }
    }
  }
}

}  // namespace
