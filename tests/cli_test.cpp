// Command line, formula sources, the extra-file mode and the error reports,
// checked against the built executable: one table of cases, each run in a
// fresh working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"
#include "translation.hpp"

namespace {

using kestro_test::file_exists;
using kestro_test::make_temp_dir;
using kestro_test::read_file;
using kestro_test::RunResult;
using kestro_test::run_kestro;
using kestro_test::usage_text;
using kestro_test::write_file;

// The never claim of a single proposition; `header` is the formula text as
// the claim's comment repeats it.
std::string claim(const std::string& prop, const std::string& header) {
  return "never { /* " + header + " */\naccept_init:\n\tif\n\t:: (" + prop +
         ") -> goto accept_all\n\tfi;\naccept_all:\n\tskip\n}\n";
}
// Shorthand for inputs whose formula comes down to p although the echoed text holds more. For "p
// )" the header is "p )" and the guard is still (p).
std::string claim_p(const std::string& header) { return claim("p", header); }

// The caret line of a report: nine dashes, one more per character the
// lexer had consumed (`cnt`), then the caret.
std::string caret(int cnt) { return std::string(9 + cnt, '-') + "^\n"; }

// Text of a model file for the extra-file mode: a line longer than the
// copy's 1023-character pieces and no final newline.
const std::string kModel =
    "active proctype m() {\n\tskip\n}\n" + std::string(3000, '/') + "\n/* no newline */";

// The claim of p U q under -r.
const std::string kReducedUntil =
    "never { /* p U q */\nT0_init:\n\tif\n\t:: (q) -> goto accept_all\n\t:: (p && !q) -> goto T0_init\n\tfi;\n"
    "accept_all:\n\tskip\n}\n";

// The proposition sits at the very end, behind 4094 spaces, so losing even one character would
// leave only spaces and no formula to translate. The claim is expected to echo the full text,
// spaces included.
const std::string kLongest = std::string(4094, ' ') + "p";  // 4095 characters
// One character past the longest accepted text, so this and kLongest pin the limit from both
// sides.
const std::string kTooLong = std::string(4095, ' ') + "p";  // 4096 characters

// Selects the text a check reads: the run's standard output, or the content of _tmp2_ after the
// run.
enum class Where { Out, Tmp2 };
// Is compares the whole text. The partial forms serve output with figures that the table does not
// fix, such as the one after "total memory used: ", by matching the text around them.
enum class How { Is, StartsWith, EndsWith, Contains, Lacks };
// One expectation about one output. A case may hold several, and each is tested on its own, so one
// failure does not hide the next.
struct Check {
  Where where;
  How how;
  std::string text;
};
// These four helpers take the text by value and move it into the Check. A temporary is moved
// through, while a shared constant such as kReducedUntil is copied and stays intact for other
// rows.
Check out_is(std::string t) { return {Where::Out, How::Is, std::move(t)}; }
Check out_has(How h, std::string t) { return {Where::Out, h, std::move(t)}; }
// This looks only at content. A missing _tmp2_ is read as an empty string, so tmp2_is("") would
// also hold without the file; the row scan_stops_at_missing_model therefore asks for Tmp2::Present
// as well.
Check tmp2_is(std::string t) { return {Where::Tmp2, How::Is, std::move(t)}; }
// Used where listings follow the model in _tmp2_. With -d and a model, standard output is expected
// to hold just "formula: " and a newline, while the formula text and the listings come after the
// model's last byte.
Check tmp2_has(How h, std::string t) { return {Where::Tmp2, h, std::move(t)}; }

// Whether _tmp2_ must exist after the run, judged apart from its content. Unchecked asserts
// neither way.
enum class Tmp2 { Absent, Present, Unchecked };

// Rows fill these members by position, so their order is part of the table's format. The last
// three have defaults and can be left off, but a row that sets a later one must spell out those
// before it: d_before_f writes Tmp2::Absent and true only to reach same_out_as.
struct Case {
  // Becomes part of the gtest test name, so it must be unique in the table and use only letters,
  // digits and underscores.
  std::string name;
  // Order matters here: the rows expect a later -f to replace an earlier one, but -F to win over
  // -f on either side of it.
  std::vector<std::string> args;
  // Files created in the working directory before the run; a name ending
  // in '/' is created as a directory.
  std::vector<std::pair<std::string, std::string>> files;
  // The expected exit status. Death by a signal is checked separately, in expect_ok_run.
  int status;
  // Reports are expected on standard output, since every run must leave standard error empty.
  std::vector<Check> checks;
  // With Absent as the default, a row that says nothing about _tmp2_ still proves that the run did
  // not create it.
  Tmp2 tmp2 = Tmp2::Absent;
  // "_tmp1_" is created before every run; only a failure in the extra-file
  // mode removes it.
  bool tmp1_kept = true;
  // Another argument list whose standard output must be identical.
  std::vector<std::string> same_out_as = {};
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The table is built on the first call and shared by later ones, so its rows can use the strings
// defined above and call usage_text().
const std::vector<Case>& cases() {
  // The caret arguments count consumed characters, not the offending one: "p & q" fails on the
  // space after '&' and expects 3, which gives 9 + 3 = 12 dashes. When the parser meets the end of
  // the formula, that end counts as one more, so "(p" has two characters and expects 3. When an
  // operator breaks off at the end it does not count: "p &" has three characters and also expects
  // 3.
  static const std::vector<Case> table = {
      // ---- usage
      {"no_arguments", {}, {}, 1, {out_is(usage_text())}},
      {"first_argument_not_an_option", {"p", "-f", "q"}, {}, 1, {out_is(usage_text())}},
      {"lone_dash", {"-", "-f", "p"}, {}, 1, {out_is(usage_text())}},
      {"double_dash", {"--", "-f", "p"}, {}, 1, {out_is(usage_text())}},
      {"unknown_option", {"-f", "p", "-x"}, {}, 1, {out_is(usage_text())}},
      {"f_without_operand", {"-d", "-f"}, {}, 1, {out_is(usage_text())}},
      {"f_with_empty_text", {"-f", ""}, {}, 1, {out_is(usage_text())}},
      {"F_naming_empty_file", {"-F", "empty"}, {{"empty", ""}}, 1, {out_is(usage_text())}},
      {"options_only", {"-d", "-s", "-l"}, {}, 1, {out_is(usage_text())}},
      {"options_then_file_without_formula", {"-d", "model"}, {{"model", kModel}}, 1,
       {out_is(usage_text())}},
      {"F_without_operand", {"-f", "p", "-F"}, {}, 1, {out_is(usage_text())}},

      // ---- option letters and order
      {"fx_is_f", {"-fx", "p"}, {}, 0, {out_is(claim_p("p"))}},
      {"later_f_wins", {"-f", "p", "-f", "q"}, {}, 0, {out_is(claim("q", "q"))}},
      {"f_operand_may_begin_with_dash", {"-f", "-p"}, {}, 1,
       {out_is("kestro: expected '>', saw 'p'\nkestro: -p\n" + caret(1))}},
      {"sd_is_s",
       {"-sd", "-f", "p"},
       {},
       0,
       {out_has(How::StartsWith, "\nBuilding and simplification of the alternating automaton: "),
        out_has(How::Contains, claim_p("p") + "\ntotal memory used: "),
        out_has(How::Lacks, "formula: "), out_has(How::Lacks, "Normlzd")}},
      {"d_before_f",
       {"-d", "-f", "p"},
       {},
       0,
       {out_has(How::StartsWith,
                "formula: p\n\t/* Normlzd: (p) */\n\nAlternating automaton before simplification\n"),
        out_has(How::EndsWith, claim_p("p"))},
       Tmp2::Absent,
       true,
       {"-f", "p", "-d"}},

      // ---- lexical reports
      {"lone_and_before_space", {"-f", "p & q"}, {}, 1,
       {out_is("kestro: expected '&', saw ' '\nkestro: p & q\n" + caret(3))}},
      {"lone_and_at_end", {"-f", "p &"}, {}, 1,
       {out_is("kestro: expected '&'\nkestro: p &\n" + caret(3))}},
      {"slash_without_backslash", {"-f", "p /x"}, {}, 1,
       {out_is("kestro: expected '\\', saw 'x'\nkestro: p /x\n" + caret(3))}},
      {"backslash_without_slash", {"-f", "p \\ q"}, {}, 1,
       {out_is("kestro: expected '/', saw ' '\nkestro: p \\ q\n" + caret(3))}},
      {"lone_bar", {"-f", "p | q"}, {}, 1,
       {out_is("kestro: expected '|', saw ' '\nkestro: p | q\n" + caret(3))}},
      {"lone_minus", {"-f", "p - q"}, {}, 1,
       {out_is("kestro: expected '>', saw ' '\nkestro: p - q\n" + caret(3))}},
      {"lone_bracket", {"-f", "[ p"}, {}, 1,
       {out_is("kestro: expected ']', saw ' '\nkestro: [ p\n" + caret(1))}},
      {"less_space_greater_at_start", {"-f", "< >p"}, {}, 1,
       {out_is("kestro: expected '<>' or '<->'\nkestro: < >p\n" + caret(1))}},
      {"less_after_token_names_that_token", {"-f", "p < q"}, {}, 1,
       {out_is("kestro: expected '<>' or '<->', saw 'predicate'\nkestro: p < q\n" + caret(3))}},
      {"less_minus_space", {"-f", "<- p"}, {}, 1,
       {out_is("kestro: expected '<->'\nkestro: <- p\n" + caret(2))}},
      {"less_minus_at_end", {"-f", "<-"}, {}, 1,
       {out_is("kestro: expected '<->'\nkestro: <-\n" + caret(2))}},

      // ---- syntax reports
      {"unclosed_parenthesis", {"-f", "(p"}, {}, 1,
       {out_is("kestro: expected ')', saw 'end of formula'\nkestro: (p\n" + caret(3))}},
      {"parenthesis_closed_by_predicate", {"-f", "(p q)"}, {}, 1,
       {out_is("kestro: expected ')', saw 'predicate'\nkestro: (p q)\n" + caret(4))}},
      {"spaces_only", {"-f", "   "}, {}, 1,
       {out_is("kestro: expected predicate, saw 'end of formula'\nkestro:    \n" + caret(4))}},
      {"ends_in_operator", {"-f", "p &&"}, {}, 1,
       {out_is("kestro: expected predicate, saw 'end of formula'\nkestro: p &&\n" + caret(5))}},
      {"starts_with_operator", {"-f", "&& p"}, {}, 1,
       {out_is("kestro: expected predicate, saw '&&'\nkestro: && p\n" + caret(2))}},
      {"operator_then_parenthesis", {"-f", "p -> )"}, {}, 1,
       {out_is("kestro: expected predicate, saw ')'\nkestro: p -> )\n" + caret(6))}},
      {"unknown_character", {"-f", "= p"}, {}, 1,
       {out_is("kestro: expected predicate, saw '='\nkestro: = p\n" + caret(1))}},
      {"capitalised_true", {"-f", "True"}, {}, 1,
       {out_is("kestro: expected predicate, saw 'T'\nkestro: True\n" + caret(1))}},
      {"report_echoes_comment_end_unchanged", {"-f", "*/ p"}, {}, 1,
       {out_is("kestro: expected predicate, saw '*'\nkestro: */ p\n" + caret(1))}},

      // ---- text after a complete formula is ignored
      {"trailing_parenthesis", {"-f", "p )"}, {}, 0, {out_is(claim_p("p )"))}},
      {"trailing_predicate", {"-f", "p q"}, {}, 0, {out_is(claim_p("p q"))}},
      {"trailing_unknown_character", {"-f", "p = q"}, {}, 0, {out_is(claim_p("p = q"))}},
      {"byte_above_127_ends_formula", {"-f", "p\xc3\xa9"}, {}, 0,
       {out_is(claim_p("p\xc3\xa9"))}},
      {"comment_end_in_header", {"-f", "p */ q"}, {}, 0, {out_is(claim_p("p * / q"))}},
      {"tab_newline_quote_read_as_space", {"-f", "\t\"p\"\n"}, {}, 0,
       {out_is(claim_p("  p  "))}},

      // ---- formula length
      {"f_text_of_4095_characters", {"-f", kLongest}, {}, 0, {out_is(claim_p(kLongest))}},
      {"f_text_too_long", {"-f", kTooLong}, {}, 1, {out_is("kestro: formula too long\n")}},

      // ---- -F
      {"F_missing_file", {"-F", "nofile"}, {}, 1, {out_is("kestro: cannot open nofile\n")}},
      {"F_naming_directory", {"-F", "dir"}, {{"dir/", ""}}, 1,
       {out_is("kestro: cannot open dir\n")}},
      {"F_after_f_wins", {"-f", "q", "-F", "form"}, {{"form", "p"}}, 0,
       {out_is(claim_p("p"))}},
      {"F_before_f_wins", {"-F", "form", "-f", "q"}, {{"form", "p"}}, 0,
       {out_is(claim_p("p"))}},
      {"F_operand_may_begin_with_dash", {"-F", "-d"}, {{"-d", "p"}}, 0,
       {out_is(claim_p("p"))}},
      // The newline becomes a space, which the header repeats.
      {"F_first_line_only", {"-F", "form"}, {{"form", "p\n&& (\n"}}, 0,
       {out_is(claim_p("p "))}},
      // Reading one character more would meet "&&&", one less only spaces.
      {"F_first_line_cut_at_4095", {"-F", "form"}, {{"form", kLongest + "&&&\n"}}, 0,
       {out_is(claim_p(kLongest))}},

      // ---- -r with every other option
      {"r", {"-r", "-f", "p U q"}, {}, 0, {out_is(kReducedUntil)}},
      {"r_second_character_only", {"-rx", "-f", "p U q"}, {}, 0, {out_is(kReducedUntil)}},
      {"r_all_switches_off",
       {"-r", "-l", "-p", "-o", "-c", "-a", "-f", "p U q"},
       {},
       0,
       {out_has(How::StartsWith, "never { /* p U q */\n"), out_has(How::Contains, "(q) -> goto accept_all")}},
      {"r_d",
       {"-r", "-d", "-f", "p U q"},
       {},
       0,
       {out_has(How::StartsWith, "formula: p U q\n\t/* Normlzd: ((p) U (q)) */\n\nGeneralized Buchi automaton\n"),
        out_has(How::Contains, "\nBuchi automaton after reduction\n"), out_has(How::EndsWith, "\n\n" + kReducedUntil),
        out_has(How::Lacks, "Alternating automaton")}},
      {"r_s",
       {"-r", "-s", "-f", "p U q"},
       {},
       0,
       {out_has(How::StartsWith, "\nBuilding the generalized Buchi automaton : "),
        out_has(How::Contains, "s\n2 states, 3 transitions\n\nReducing the Buchi automaton : "),
        out_has(How::Contains, kReducedUntil + "\ntotal memory used: ")}},
      // The second construction, owing X chains of eventualities whole and
      // joining eventualities, lists its stages after the first's and says
      // whether it was kept.
      {"r_d_second_construction_kept",
       {"-r", "-d", "-f", "[](p -> X X X X X X <>q)"},
       {},
       0,
       {out_has(How::Contains, "\n\nAgain, owing X chains whole and joining eventualities: kept\n\nGeneralized Buchi automaton\n")}},
      {"r_s_second_construction_not_kept",
       {"-r", "-s", "-f", "[]((<>(X X X (!q)) U !q))"},
       {},
       0,
       {out_has(How::Contains, "\nAgain, owing X chains whole and joining eventualities: not kept\n\nBuilding the generalized")}},
      {"r_H", {"-r", "-H", "-f", "p U q"}, {}, 0, {out_has(How::StartsWith, "HOA: v1\nname: \"p U q\"\nStates: 2\n")}},
      {"r_g", {"-r", "-g", "-f", "p U q"}, {}, 0, {out_has(How::StartsWith, "digraph kestro {\n")}},
      {"r_F", {"-r", "-F", "form"}, {{"form", "p U q"}}, 0, {out_is(kReducedUntil)}},
      {"r_model",
       {"-r", "-f", "p U q", "model"},
       {{"model", kModel}},
       0,
       {out_is(""), tmp2_is(kModel + kReducedUntil)},
       Tmp2::Present},
      {"r_syntax_error", {"-r", "-f", "p U"}, {}, 1, {out_has(How::StartsWith, "kestro: expected predicate, saw 'end of formula'\n")}},

      // ---- extra-file mode
      {"model_then_claim",
       {"-f", "p", "model"},
       {{"model", kModel}},
       0,
       {out_is(""), tmp2_is(kModel + claim_p("p"))},
       Tmp2::Present},
      {"arguments_after_model_not_read",
       {"-f", "p", "model", "-d", "missing"},
       {{"model", kModel}},
       0,
       {out_is(""), tmp2_is(kModel + claim_p("p"))},
       Tmp2::Present},
      {"model_with_d_listings",
       {"-d", "-f", "p", "model"},
       {{"model", kModel}},
       0,
       {out_is("formula: \n"),
        tmp2_has(How::StartsWith,
                 kModel +
                     "p\t/* Normlzd: (p) */\n\nAlternating automaton before simplification\n"),
        tmp2_has(How::EndsWith, claim_p("p"))},
       Tmp2::Present},
      {"F_formula_with_model",
       {"-F", "form", "model"},
       {{"form", "p"}, {"model", kModel}},
       0,
       {out_is(""), tmp2_is(kModel + claim_p("p"))},
       Tmp2::Present},
      {"scan_stops_at_missing_model",
       {"-f", "p", "q", "-d"},
       {},
       1,
       {out_is("kestro: cannot cp q to _tmp2_\n"), tmp2_is("")},
       Tmp2::Present,
       false},
      {"report_with_model",
       {"-f", "(p", "model"},
       {{"model", kModel}},
       1,
       {out_is("kestro: expected ')', saw 'end of formula'\nkestro: (p\n" + caret(3)),
        tmp2_is(kModel)},
       Tmp2::Present,
       false},
      {"empty_formula_with_model",
       {"-f", "", "model"},
       {{"model", kModel}},
       1,
       {out_is(usage_text()), tmp2_is(kModel)},
       Tmp2::Present,
       false},
      {"too_long_with_model",
       {"-f", kTooLong, "model"},
       {{"model", kModel}},
       1,
       {out_is("kestro: formula too long\n")},
       Tmp2::Unchecked,
       false},
      // The formula file is opened before the mode is chosen.
      {"F_missing_file_with_model",
       {"-F", "nofile", "model"},
       {{"model", kModel}},
       1,
       {out_is("kestro: cannot open nofile\n")}},
  };
  return table;
}

// Owns one temporary directory for one run. The destructor deletes it with its contents, so pass
// this by reference: a copy would delete the directory while the original still uses it.
struct WorkDir {
  std::string path = make_temp_dir();
  ~WorkDir() {
    // The error_code overload reports a failed removal in ec instead of throwing, as an exception
    // leaving a destructor would end the test program. The result is ignored, so a leftover
    // directory does not fail a case.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Joins by plain concatenation, so a trailing '/' in a table name stays in the path.
  std::string at(const std::string& name) const { return path + "/" + name; }
};

// The caller supplies the directory because it inspects the files left there after the run. The
// arguments are passed apart from the case so that same_out_as can be run on the same files.
RunResult run_in_fresh_dir(const Case& c, const std::vector<std::string>& args, WorkDir& dir) {
  for (const auto& [name, text] : c.files) {
    // The empty test must come first, since back() on an empty string is undefined. For a
    // directory entry such as "dir/" the text is ignored.
    if (!name.empty() && name.back() == '/') {
      std::filesystem::create_directory(dir.at(name));
    } else {
      write_file(dir.at(name), text);
    }
  }
  // Only the file's existence is checked later, so its text is arbitrary.
  write_file(dir.at("_tmp1_"), "scratch\n");
  // Running inside the directory lets the rows use bare names such as "model", and puts _tmp2_
  // where the test looks for it.
  return run_kestro(args, dir.path);
}

// Says nothing about the exit status: a run that reports a bad formula and exits with 1 passes
// here too. The expectations are non-fatal, so the caller goes on to its other checks.
void expect_ok_run(const RunResult& r) {
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.err, "");
}

class Cli : public ::testing::TestWithParam<Case> {};

// Runs once per row. The files are examined while dir is alive, because its destructor removes
// them when the test body ends.
TEST_P(Cli, Run) {
  const Case& c = GetParam();
  WorkDir dir;
  RunResult r = run_in_fresh_dir(c, c.args, dir);
  expect_ok_run(r);
  EXPECT_EQ(r.status, c.status);

  // Looked up once after the run; the answer serves both the existence check and the decision
  // whether to read the file.
  bool tmp2_there = file_exists(dir.at("_tmp2_"));
  // Tmp2::Unchecked matches neither branch, so nothing is asserted for it.
  if (c.tmp2 == Tmp2::Absent) {
    EXPECT_FALSE(tmp2_there) << "_tmp2_ was created";
  } else if (c.tmp2 == Tmp2::Present) {
    EXPECT_TRUE(tmp2_there) << "_tmp2_ is missing";
  }
  EXPECT_EQ(file_exists(dir.at("_tmp1_")), c.tmp1_kept) << "_tmp1_ kept/removed wrongly";

  // Reading only an existing file lets a missing one fail through the existence check above, while
  // the content checks still run against an empty string.
  const std::string tmp2 = tmp2_there ? read_file(dir.at("_tmp2_")) : "";
  for (const Check& k : c.checks) {
    const std::string& got = k.where == Where::Out ? r.out : tmp2;
    const char* what = k.where == Where::Out ? "stdout" : "_tmp2_";
    switch (k.how) {
      case How::Is:
        EXPECT_EQ(got, k.text) << what;
        break;
      case How::StartsWith:
        // EXPECT_TRUE on its own would print just true or false, so the wanted and the actual text
        // are added to the message.
        EXPECT_TRUE(got.starts_with(k.text)) << what << " does not start with:\n"
                                             << k.text << "\n--- got:\n" << got;
        break;
      case How::EndsWith:
        EXPECT_TRUE(got.ends_with(k.text)) << what << " does not end with:\n"
                                           << k.text << "\n--- got:\n" << got;
        break;
      case How::Contains:
        EXPECT_NE(got.find(k.text), std::string::npos) << what << " lacks:\n"
                                                       << k.text << "\n--- got:\n" << got;
        break;
      // An empty output would satisfy this too, so the rows pair it with a positive check. In
      // sd_is_s it shows that "-sd" does not switch on the -d listings.
      case How::Lacks:
        EXPECT_EQ(got.find(k.text), std::string::npos) << what << " contains:\n"
                                                       << k.text << "\n--- got:\n" << got;
        break;
    }
  }

  // An empty list means no comparison, so a run without arguments cannot be named as the other
  // run.
  if (!c.same_out_as.empty()) {
    // A second directory keeps files left by the first run from affecting this one.
    WorkDir other;
    RunResult r2 = run_in_fresh_dir(c, c.same_out_as, other);
    expect_ok_run(r2);
    EXPECT_EQ(r2.status, r.status);
    // Compared with the first run's actual output, which the checks above may have pinned only in
    // part. For d_before_f this shows that "-d -f p" and "-f p -d" print the same. The content of
    // _tmp2_ is not compared.
    EXPECT_EQ(r2.out, r.out);
  }
}

// The naming function replaces gtest's default index, giving names such as cli/Cli.Run/lone_dash
// that can be picked with a filter and do not shift when rows are inserted.
INSTANTIATE_TEST_SUITE_P(cli, Cli, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The progress line that a terminal shows during a long translation.
TEST(ProgressLine, CountsInWords) {
  // Each count is 1 in one row and something else in another, so the two words must choose their
  // plural independently. Zero takes the plural, as in "0 states, 1 transition".
  const struct { int states, transitions; const char* text; } cases[] = {
      {1, 5024, "kestro: stage: 1 state, 5024 transitions"},
      {0, 1, "kestro: stage: 0 states, 1 transition"},
      {233, 0, "kestro: stage: 233 states, 0 transitions"},
  };
  // progress_text is called on the class itself, so the wording is tested without a translation
  // object or a terminal.
  for (const auto& c : cases)
    EXPECT_EQ(kestro::Internal::progress_text("stage", c.states, c.transitions), c.text);
}

}  // namespace
