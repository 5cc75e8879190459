// Bad-input campaign against the built executable: single bytes, token soup,
// texts at the length limit, formula files and argument vectors.  Every run
// must end with status 0 and a well-formed never claim, or with status 1 and
// the usage text or exactly one "kestro: " message; standard error stays
// empty (the sanitized build reports there), and the working directory gains
// no file but "_tmp2_" in the extra-file mode.  Everything is generated from
// fixed seeds, so a failure repeats.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.hpp"

namespace {

using kestro_test::file_exists;
using kestro_test::make_temp_dir;
using kestro_test::read_file;
using kestro_test::run_kestro;
using kestro_test::RunResult;
using kestro_test::usage_text;
using kestro_test::write_file;

constexpr std::size_t kMaxFormula = 4095;

const std::string kTooLong = "kestro: formula too long\n";

// ------------------------------------------------------------- texts --

// Input texts in failure messages: every byte visible, long ones cut.
std::string shown(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); i++) {
    if (s.size() > 240 && i == 80) {
      out += "\"... (" + std::to_string(s.size()) + " bytes)";
      return out;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string shown(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += shown(a);
  }
  return out;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; i++) out += s;
  return out;
}

// The text as the driver loads it: tabs, newlines and double quotes read as
// spaces.
std::string loaded(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '"') c = ' ';
  return s;
}

// The first line of a formula file as -F reads it: at most 4095 characters,
// its newline included when it fits.
std::string first_line(const std::string& file) {
  std::size_t end = file.find('\n');
  end = end == std::string::npos ? file.size() : end + 1;
  return file.substr(0, std::min(end, kMaxFormula));
}

// The formula as the claim's header comment repeats it: a "*/" would close
// the comment early, so it comes out as "* /".
std::string in_header(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i++) {
    out += text[i];
    if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') out += ' ';
  }
  return out;
}

bool name_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_name(std::string_view n) {
  if (n.empty() || n[0] < 'a' || n[0] > 'z') return false;
  for (char c : n)
    if (!name_char(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t k; (k = s.find(sep, at)) != std::string::npos; at = k + sep.size())
    out.push_back(s.substr(at, k - at));
  out.push_back(s.substr(at));
  return out;
}

// Equality of two outputs, shown around the first difference rather than
// in full (the texts run to several thousand bytes).
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) at++;
  const std::size_t from = at > 60 ? at - 60 : 0;
  return ::testing::AssertionFailure()
         << "outputs differ at byte " << at << " (lengths " << got.size() << ", " << want.size()
         << ")\n  got:  ..." << shown(got.substr(from, 160)) << "\n  want: ..."
         << shown(want.substr(from, 160));
}

// The never claim of a single proposition, as the claim for "p" reads.
std::string claim_of(const std::string& prop, const std::string& text) {
  return "never { /* " + in_header(text) + " */\naccept_init:\n\tif\n\t:: (" + prop +
         ") -> goto accept_all\n\tfi;\naccept_all:\n\tskip\n}\n";
}

// ------------------------------------------------------ the front end --

// Token codes as the lexer returns them.
namespace tok {
constexpr int End = 59, Always = 257, And = 258, Equiv = 259, Eventually = 260, False = 261,
              Implies = 262, Not = 263, Or = 264, Predicate = 265, True = 266, Until = 267,
              Release = 268, Next = 269;
}

std::string explain(int code) {
  switch (code) {
    case tok::End: return "end of formula";
    case tok::Always: return "[]";
    case tok::And: return "&&";
    case tok::Equiv: return "<->";
    case tok::Eventually: return "<>";
    case tok::False: return "false";
    case tok::Implies: return "->";
    case tok::Not: return "!";
    case tok::Or: return "||";
    case tok::Predicate: return "predicate";
    case tok::True: return "true";
    case tok::Until: return "U";
    case tok::Release: return "V";
    case tok::Next: return "X";
    default: return std::string(1, static_cast<char>(code));
  }
}

std::string report(const std::string& message, int seen, const std::string& text, int cnt) {
  std::string out = "kestro: " + message;
  if (seen != -1 && seen != 0) out += ", saw '" + explain(seen) + "'";
  return out + "\nkestro: " + text + "\n" + std::string(9 + static_cast<std::size_t>(cnt), '-') +
         "^\n";
}

// What the lexer and parser rules make of a loaded text: a formula, with the
// predicates the parser took in, or the exact error report.  It follows the
// character reader too, so the caret position comes out as well.
struct Prediction {
  bool ok = false;
  std::set<std::string> names;
  std::string report;
};

class FrontEnd {
 public:
  explicit FrontEnd(const std::string& text) : s_(text) {}

  Prediction run() {
    Prediction p;
    try {
      next();
      level(1);
      p.ok = true;
      p.names = names_;
    } catch (const Failure& f) {
      p.report = report(f.message, yychar_, s_, cnt_);
    }
    return p;
  }

 private:
  struct Failure {
    std::string message;
  };

  int getc() {
    if (cnt_ < static_cast<int>(s_.size())) return static_cast<signed char>(s_[cnt_++]);
    cnt_++;
    return -1;
  }
  void unget() {
    if (cnt_ > 0) cnt_--;
  }

  int follow(char want, int code) {
    int c = getc();
    if (c == want) return code;
    unget();
    yychar_ = c;
    throw Failure{std::string("expected '") + want + "'"};
  }

  int lex() {
    int c;
    do c = getc();
    while (c == ' ');
    if (c <= 0) return tok::End;
    if (c >= 'a' && c <= 'z') {
      std::string name(1, static_cast<char>(c));
      while (name_char(c = getc())) name += static_cast<char>(c);
      unget();
      if (name == "true") return tok::True;
      if (name == "false") return tok::False;
      name_ = name;
      return tok::Predicate;
    }
    switch (c) {
      case '!': return tok::Not;
      case 'U': return tok::Until;
      case 'V': return tok::Release;
      case 'X': return tok::Next;
      case '&': return follow('&', tok::And);
      case '/': return follow('\\', tok::And);
      case '|': return follow('|', tok::Or);
      case '\\': return follow('/', tok::Or);
      case '-': return follow('>', tok::Implies);
      case '[': return follow(']', tok::Always);
      case '<':
        c = getc();
        if (c == '>') return tok::Eventually;
        if (c == '-') {
          if (getc() == '>') return tok::Equiv;
          unget();
          throw Failure{"expected '<->'"};
        }
        unget();
        throw Failure{"expected '<>' or '<->'"};
      default: return c;
    }
  }

  void next() { yychar_ = lex(); }

  bool infix(int n) const {
    if (n == 0) return yychar_ == tok::Until || yychar_ == tok::Release;
    return yychar_ == tok::Or || yychar_ == tok::And || yychar_ == tok::Implies ||
           yychar_ == tok::Equiv;
  }

  void level(int n) {
    auto operand = [&] { n == 0 ? factor() : level(0); };
    operand();
    while (infix(n)) {
      next();
      operand();
    }
  }

  void factor() {
    switch (yychar_) {
      case '(':
        next();
        level(1);
        if (yychar_ != ')') throw Failure{"expected ')'"};
        next();
        return;
      case tok::Not:
      case tok::Next:
      case tok::Always:
      case tok::Eventually:
        next();
        factor();
        return;
      case tok::Predicate:
        names_.insert(name_);
        next();
        return;
      case tok::True:
      case tok::False: next(); return;
      default: throw Failure{"expected predicate"};
    }
  }

  const std::string& s_;
  int cnt_ = 0;
  int yychar_ = 0;
  std::string name_;  // name of the last predicate token read
  std::set<std::string> names_;
};

// ------------------------------------------------------------ shapes --

// A never claim: the header repeating `text` (when given), then labelled
// blocks of the line kinds the writer produces, every jump to a defined
// label, and only propositions of `allowed` (when given) in the conditions.
// `used` receives the propositions met.
::testing::AssertionResult is_claim(const std::string& out, const std::string* text,
                                    const std::set<std::string>* allowed = nullptr,
                                    std::set<std::string>* used = nullptr) {
  auto bad = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << " in:\n" << out.substr(0, 2000);
  };
  if (!out.starts_with("never {") || !out.ends_with("}\n")) return bad("not a never claim");
  const std::vector<std::string> lines = lines_of(out);
  const bool short_form = lines[0].starts_with("never {    /* ");
  const std::string open = short_form ? "never {    /* " : "never { /* ";
  if (!lines[0].starts_with(open) || !lines[0].ends_with(" */")) return bad("bad header");
  if (text && lines[0] != open + in_header(*text) + " */")
    return bad("header does not repeat " + shown(*text));
  const std::string body = out.substr(lines[0].size() + 1);
  if (short_form) {
    if (body != "T0_init:\n\tfalse;\n}\n" &&
        body != "accept_init:\n\tif\n\t:: (1) -> goto accept_init\n\tfi;\n}\n")
      return bad("four-blank header on a claim that is neither empty nor all-accepting");
    return ::testing::AssertionSuccess();
  }

  std::set<std::string> labels, targets, names;
  std::string last_label;
  std::size_t i = 1;
  auto at = [&] { return "line " + std::to_string(i + 1) + " " + shown(lines[i]); };
  while (i < lines.size() && lines[i] != "}") {
    const std::string& l = lines[i];
    std::string label = l.substr(0, l.size() ? l.size() - 1 : 0);
    if (!l.ends_with(":") || label.empty() ||
        !std::all_of(label.begin(), label.end(), [](char c) { return name_char(c); }))
      return bad(at() + ": a label expected");
    if (!labels.insert(label).second) return bad(at() + ": label defined twice");
    if (last_label == "accept_all") return bad(at() + ": block after accept_all");
    last_label = label;
    if (++i == lines.size()) return bad("claim ends after a label");
    if (lines[i] == "\tskip" || lines[i] == "\tfalse;") {
      if ((lines[i] == "\tskip") != (label == "accept_all"))
        return bad(at() + ": skip belongs to accept_all alone");
      i++;
      continue;
    }
    if (lines[i] != "\tif") return bad(at() + ": if, false or skip expected");
    i++;
    int choices = 0;
    for (; i < lines.size() && lines[i].starts_with("\t:: ("); i++, choices++) {
      const std::string rest = lines[i].substr(5);
      const std::size_t arrow = rest.rfind(") -> goto ");
      if (arrow == std::string::npos) return bad(at() + ": no goto");
      targets.insert(rest.substr(arrow + 10));
      for (const std::string& alt : split(rest.substr(0, arrow), ") || (")) {
        if (alt == "1") continue;
        for (const std::string& lit : split(alt, " && ")) {
          const std::string name = lit.starts_with("!") ? lit.substr(1) : lit;
          if (!is_name(name)) return bad(at() + ": bad condition");
          if (allowed && !allowed->count(name))
            return bad(at() + ": proposition " + name + " not in the formula");
          names.insert(name);
        }
      }
    }
    if (choices == 0) return bad(at() + ": empty choice");
    if (i == lines.size() || lines[i] != "\tfi;") return bad("choice without fi;");
    i++;
  }
  if (labels.empty()) return bad("claim without a state");
  if (i + 1 != lines.size()) return bad("text after the closing brace");
  for (const std::string& t : targets)
    if (!labels.count(t)) return bad("goto " + t + " names no label");
  if (used) *used = names;
  return ::testing::AssertionSuccess();
}

const std::vector<std::string> kMessages = {
    "expected '&'", "expected '\\'",      "expected '|'",   "expected '/'",
    "expected '>'", "expected ']'",       "expected '<->'", "expected '<>' or '<->'",
    "expected ')'", "expected predicate", "syntax error"};

bool is_token_text(const std::string& t) {
  static const std::set<std::string> texts = {"end of formula", "[]", "&&", "<->", "<>",
                                              "false",          "->", "!",  "||",  "predicate",
                                              "true",           "U",  "V",  "X"};
  return t.size() == 1 || texts.count(t);
}

// An error report: the message with the token seen, the formula (`text`
// when given) and a caret no further than one past its end.
::testing::AssertionResult is_report(const std::string& out, const std::string* text) {
  auto bad = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << " in report:\n" << shown(out);
  };
  const std::vector<std::string> lines = lines_of(out);
  if (!out.ends_with("\n") || lines.size() != 3) return bad("not three lines");
  if (!lines[0].starts_with("kestro: ")) return bad("no kestro: prefix");
  const std::string first = lines[0].substr(8);
  bool known = false;
  for (const std::string& m : kMessages) {
    const std::string saw = m + ", saw '";
    if (first == m ||
        (first.starts_with(saw) && first.size() > saw.size() && first.ends_with("'") &&
         is_token_text(first.substr(saw.size(), first.size() - saw.size() - 1))))
      known = true;
  }
  if (!known) return bad("unknown message");
  if (!lines[1].starts_with("kestro: ")) return bad("no formula line");
  const std::string formula = lines[1].substr(8);
  if (text && formula != *text) return bad("formula line does not show " + shown(*text));
  const std::size_t dashes = lines[2].find_first_not_of('-');
  if (dashes == std::string::npos || lines[2].substr(dashes) != "^") return bad("bad caret line");
  if (dashes < 9 || dashes > 9 + formula.size() + 1) return bad("caret outside the formula");
  return ::testing::AssertionSuccess();
}

// ------------------------------------------------------------ running --

using Files = std::vector<std::pair<std::string, std::string>>;  // "name/" is a directory

struct Ran {
  RunResult r;
  std::optional<std::string> tmp2;  // its text, when "_tmp2_" is there
  bool tmp1 = false;                // "_tmp1_" is there
};

// A run that loops forever ends by SIGXCPU instead of blocking the suite
// (children inherit the limit, which no case comes near).
void limit_cpu() {
  static const bool done = [] {
    rlimit rl{};
    getrlimit(RLIMIT_CPU, &rl);
    if (rl.rlim_max == RLIM_INFINITY || rl.rlim_max > 600) rl.rlim_cur = 600;
    setrlimit(RLIMIT_CPU, &rl);
    return true;
  }();
  (void)done;
}

// Runs one case in a fresh directory and checks what holds for every run:
// no signal, nothing on standard error, status 0 or 1, the given files left
// alone and no new file but "_tmp2_" (and that one only in the extra-file
// mode).  "_tmp1_" may go; the cases check it.
Ran run_case(const std::vector<std::string>& args, const Files& files, bool extra_mode,
             bool read_only_dir = false) {
  limit_cpu();
  const std::filesystem::path dir = make_temp_dir();
  auto at = [&](const std::string& name) { return (dir / name).string(); };
  std::set<std::string> given;
  for (const auto& [name, text] : files) {
    if (name.ends_with("/")) {
      std::filesystem::create_directory(at(name));
      given.insert(name.substr(0, name.size() - 1));
    } else {
      write_file(at(name), text);
      given.insert(name);
    }
  }
  if (read_only_dir) chmod(dir.c_str(), 0555);
  Ran x;
  x.r = run_kestro(args, dir.string());
  if (read_only_dir) chmod(dir.c_str(), 0755);

  EXPECT_FALSE(x.r.signaled) << "signal " << x.r.status - 128;
  EXPECT_EQ(x.r.err, "");
  EXPECT_TRUE(x.r.status == 0 || x.r.status == 1) << "status " << x.r.status;
  for (const auto& [name, text] : files) {
    if (name == "_tmp1_" || name == "_tmp2_" || name.ends_with("/")) continue;
    EXPECT_TRUE(file_exists(at(name))) << name << " was removed";
    EXPECT_TRUE(same_text(read_file(at(name)), text)) << name << " was changed";
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (given.count(name)) continue;
    EXPECT_TRUE(extra_mode && name == "_tmp2_") << "the run left " << shown(name);
  }
  if (file_exists(at("_tmp2_"))) x.tmp2 = read_file(at("_tmp2_"));
  x.tmp1 = file_exists(at("_tmp1_"));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return x;
}

// What comes with the claim on the output stream: nothing, the -d
// listings before it, or the -s stage lines before it and the memory totals
// after it.
enum class Extras { None, Described, Stats };

// The claim within `out`, once what surrounds it is as `extras` says.
::testing::AssertionResult claim_within(const std::string& out, const std::string& text,
                                        Extras extras, std::string& claim) {
  claim = out;
  if (extras == Extras::None) return ::testing::AssertionSuccess();
  const std::string lead = extras == Extras::Described
                               ? "formula: " + text + "\n"
                               : "\nBuilding and simplification of the alternating automaton: ";
  if (!out.starts_with(lead))
    return ::testing::AssertionFailure() << "does not start with " << shown(lead);
  // The claim starts a line; the formula text holds no line break.
  const std::size_t at = out.rfind("\nnever {");
  const std::size_t end =
      extras == Extras::Stats ? out.rfind("}\n\ntotal memory used: ") : out.size() - 2;
  if (at == std::string::npos || end == std::string::npos || end < at)
    return ::testing::AssertionFailure() << "no claim in " << shown(out);
  claim = out.substr(at + 1, end + 2 - (at + 1));
  return ::testing::AssertionSuccess();
}

// The outcome the front-end rules predict for `text` (as loaded), where
// `out` is what the run wrote on its output stream.
void expect_formula(int status, const std::string& out, const std::string& text,
                    Extras extras = Extras::None) {
  if (text.size() > kMaxFormula) {
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(same_text(out, kTooLong));
    return;
  }
  if (text.empty()) {
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(same_text(out, usage_text()));
    return;
  }
  const Prediction p = FrontEnd(text).run();
  if (p.ok) {
    EXPECT_EQ(status, 0);
    std::string claim;
    EXPECT_TRUE(claim_within(out, text, extras, claim));
    EXPECT_TRUE(is_claim(claim, &text, &p.names));
  } else {
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(is_report(out, &text));
    EXPECT_TRUE(same_text(out, p.report));
  }
}

// Status 0 with a claim, or status 1 with the usage text or a report.
void expect_some_shape(const Ran& x) {
  if (x.r.status == 0) {
    EXPECT_TRUE(is_claim(x.r.out, nullptr));
  } else if (x.r.out != usage_text()) {
    EXPECT_TRUE(is_report(x.r.out, nullptr));
  }
}

using Check = std::function<void(const Ran&)>;

Check usage() {
  return [](const Ran& x) {
    EXPECT_EQ(x.r.status, 1);
    EXPECT_TRUE(same_text(x.r.out, usage_text()));
  };
}

Check says(const std::string& line) {
  return [line](const Ran& x) {
    EXPECT_EQ(x.r.status, 1);
    EXPECT_TRUE(same_text(x.r.out, line));
  };
}

// A -f text or the first line of a -F file, judged by the front-end rules.
Check translates(const std::string& raw, Extras extras = Extras::None) {
  return [text = loaded(raw), extras](const Ran& x) {
    expect_formula(x.r.status, x.r.out, text, extras);
  };
}

Check claim_is(const std::string& claim) {
  return [claim](const Ran& x) {
    EXPECT_EQ(x.r.status, 0);
    EXPECT_TRUE(same_text(x.r.out, claim));
  };
}

struct Case {
  std::string name;
  std::vector<std::string> args;
  Files files;
  Check check;
  bool extra_mode = false;
};

void run_table(const std::vector<Case>& table) {
  for (const Case& c : table) {
    SCOPED_TRACE(c.name + ": kestro " + shown(c.args));
    c.check(run_case(c.args, c.files, c.extra_mode));
  }
}

// ------------------------------------------------------------ generators --

// std::mt19937 is the same everywhere; the distributions are not.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : g_(seed) {}
  std::size_t below(std::size_t n) { return g_() % n; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }

 private:
  std::mt19937 g_;
};

const std::vector<std::string> kOperators = {"&",   "&&", "<-", "<",  "->", "-",  "<->",
                                             "[",   "]",  "[]", "<>", "/",  "\\", "/\\",
                                             "\\/", "|",  "||", "!",  "U",  "V",  "X"};
const std::vector<std::string> kNames = {"p",  "q",    "r0",    "pUq",  "x_Y",
                                         "aX", "true", "false", "True", "p9_"};
const std::vector<std::string> kBlanks = {" ", " ", "\t", "\n", "\""};
const std::vector<std::string> kOdd = {";", "=", "_", "*", "*/", "'", "%s", "%n", "#", ",", "{"};

// One piece of soup from a character class chosen at random.
std::string piece(Rng& g) {
  switch (g.below(10)) {
    case 0:
    case 1:
    case 2: return g.pick(kOperators);
    case 3: return g.below(2) ? "(" : ")";
    case 4: return g.pick(kNames);
    case 5: return g.pick(kBlanks);
    case 6: return std::string(1, static_cast<char>('A' + g.below(26)));
    case 7: return std::string(1, static_cast<char>('0' + g.below(10)));
    case 8: {
      std::size_t c = 1 + g.below(32);
      return std::string(1, static_cast<char>(c == 32 ? 127 : c));
    }
    default:
      return g.below(2) ? g.pick(kOdd) : std::string(1, static_cast<char>(128 + g.below(128)));
  }
}

std::string soup(Rng& g, std::size_t max_len) {
  const std::size_t len = 1 + g.below(max_len);
  std::string s;
  while (s.size() < len) s += piece(g);
  return s.substr(0, len);
}

// A well-formed formula over few propositions, kept short so that its
// translation stays cheap.
std::string formula(Rng& g, int depth) {
  static const std::vector<std::string> leaves = {"p", "q", "r", "true", "false", "p1"};
  static const std::vector<std::string> unary = {"!", "X", "[]", "<>", "! ", "X "};
  static const std::vector<std::string> binary = {" && ", " || ", " -> ", " <-> ", " U ",
                                                  " V ",  "/\\",  "\\/",  "&&",    "U"};
  if (depth == 0 || g.below(4) == 0) return g.pick(leaves);
  switch (g.below(3)) {
    case 0: return g.pick(unary) + formula(g, depth - 1);
    case 1: return "(" + formula(g, depth - 1) + g.pick(binary) + formula(g, depth - 1) + ")";
    default: return formula(g, depth - 1) + g.pick(binary) + formula(g, depth - 1);
  }
}

std::string short_formula(Rng& g) {
  for (;;) {
    std::string f = formula(g, 4);
    if (f.size() <= 40) return f;
  }
}

// A formula with one slip: a character dropped, replaced or inserted, the
// text cut short, or left intact.
std::string near_miss(Rng& g) {
  std::string f = short_formula(g);
  const std::size_t at = g.below(f.size() + 1);
  switch (g.below(5)) {
    case 0:
      if (at < f.size()) f.erase(at, 1);
      break;
    case 1:
      if (at < f.size()) f.replace(at, 1, piece(g));
      break;
    case 2: f.insert(at, piece(g)); break;
    case 3: f.resize(at); break;
    default: break;
  }
  return f.empty() ? "(" : f;
}

// ------------------------------------------------------------ the cases --

// Every byte value alone.  Derived by hand from the lexer and parser rules:
// the caret stands after the character (cnt 1), or one further when the end
// of the text was read as the next token (cnt 2).
TEST(campaign, SingleBytes) {
  for (int b = 1; b < 256; b++) {
    const std::string raw(1, static_cast<char>(b));
    SCOPED_TRACE("kestro -f " + shown(raw));
    const Ran x = run_case({"-f", raw}, {}, false);
    const std::string text = loaded(raw);
    const char c = static_cast<char>(b);
    std::string want;
    if (b >= 'a' && b <= 'z') {
      want = claim_of(raw, raw);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '!' || c == 'X' || c == '(') {
      want = report("expected predicate", tok::End, text, 2);
    } else if (c == '&' || c == '|' || c == '/' || c == '\\' || c == '-' || c == '[') {
      const char second = c == '/' ? '\\' : c == '\\' ? '/' : c == '-' ? '>' : c == '[' ? ']' : c;
      want = report(std::string("expected '") + second + "'", -1, text, 1);
    } else if (c == '<') {
      want = report("expected '<>' or '<->'", 0, text, 1);
    } else if (c == ';' || b > 127) {
      want = report("expected predicate", tok::End, text, 1);
    } else {
      const int seen = c == 'U' ? tok::Until : c == 'V' ? tok::Release : b;
      want = report("expected predicate", seen, text, 1);
    }
    EXPECT_EQ(x.r.status, b >= 'a' && b <= 'z' ? 0 : 1);
    EXPECT_TRUE(same_text(x.r.out, want));
    if (x.r.status == 0) {
      EXPECT_TRUE(is_claim(x.r.out, &text));
    } else {
      EXPECT_TRUE(is_report(x.r.out, &text));
    }
  }
}

// Random strings from every character class, formulas with one slip, and
// bytes above 127 at the start, middle and end of formulas.  Each is checked
// against the outcome the lexer and parser rules predict, under a rotation
// of the switches (-d and -s included, whose texts surround the claim); some
// run in the extra-file mode, where the claim goes to "_tmp2_" and the
// report to standard output.
TEST(campaign, TokenSoup) {
  // Hand-picked corners first: keywords seen as tokens, operators cut
  // short, doubled or split, stray parentheses, names next to operators.
  std::vector<std::string> texts = {
      "(q true", "(p false)",  "(p True)",  "X",         "pX",      "Xp",    "p<>",
      "p <-> ",  "<-->",       "<->p",      "p -> -> q", "&&&",     "||",    "|||",
      "[][]",    "[ ]p",       "]",         "((p)",      "(p))",    ")p",    "p)(",
      "!!!",     "U p",        "p U",       "p V V q",   "p;q",     ";p",    "p\x80q",
      "\x80p",   "true false", "truefalse", "falsep",    "p_",      "_p",    "9p",
      "Ap",      "aA",         "p\x7f",     "\x01p",     "p = = q", "\"p\"", "p\tU\tq",
      "p\nU\nq", "/\\",        "\\/",       "p /\\",     "p\\/ q",  "<>-",   "p<-",
  };
  Rng g(20240611);
  for (int i = 0; i < 200; i++) texts.push_back(soup(g, 40));
  for (int i = 0; i < 150; i++) texts.push_back(near_miss(g));
  for (int i = 0; i < 20; i++) {
    const std::string f = short_formula(g);
    for (std::size_t at : {std::size_t{0}, f.size() / 2, f.size()}) {
      std::string s = f;
      s.insert(at, 1, static_cast<char>(128 + g.below(128)));
      texts.push_back(s);
    }
  }
  const std::vector<std::vector<std::string>> switches = {
      {}, {"-l"}, {"-p"}, {"-o"}, {"-c"}, {"-a"}, {"-l", "-p", "-o", "-c", "-a"}, {"-d"}, {"-s"}};
  const std::string model = "active proctype m() { skip }\n";
  for (std::size_t i = 0; i < texts.size(); i++) {
    std::vector<std::string> args = switches[i % switches.size()];
    const Extras extras = args == std::vector<std::string>{"-d"}   ? Extras::Described
                          : args == std::vector<std::string>{"-s"} ? Extras::Stats
                                                                   : Extras::None;
    args.push_back("-f");
    args.push_back(texts[i]);
    const bool extra = i % 5 == 4 && extras == Extras::None;
    if (extra) args.push_back("model");
    SCOPED_TRACE("kestro " + shown(args));
    Files files;
    if (extra) files = {{"model", model}, {"_tmp1_", "scratch\n"}};
    const Ran x = run_case(args, files, extra);
    const std::string text = loaded(texts[i]);
    if (!extra) {
      expect_formula(x.r.status, x.r.out, text, extras);
      continue;
    }
    ASSERT_TRUE(x.tmp2.has_value());
    ASSERT_TRUE(x.tmp2->starts_with(model));
    if (x.r.status == 0) {
      EXPECT_TRUE(same_text(x.r.out, ""));
      expect_formula(x.r.status, x.tmp2->substr(model.size()), text);
    } else {
      EXPECT_TRUE(same_text(*x.tmp2, model));
      expect_formula(x.r.status, x.r.out, text);
    }
    EXPECT_EQ(x.tmp1, x.r.status == 0) << "_tmp1_ goes on failure only";
  }
}

// A name that is a proposition: a letter, then letters, digits and '_'.
std::string long_name(std::size_t n, char first = 'p') {
  static const std::string tail = "aB_9zQ0";
  std::string s(1, first);
  while (s.size() < n) s += tail[s.size() % tail.size()];
  return s;
}

// ~100 names of 38 characters joined by `op`, the last name stretched so the
// whole text has exactly 4095 characters.
std::pair<std::string, std::set<std::string>> names_joined(const std::string& op) {
  std::vector<std::string> names;
  std::size_t len = 0;
  while (len + 4 + 38 <= kMaxFormula) {
    names.push_back("n" + std::to_string(100 + names.size()) + long_name(34, 'z'));
    len += (names.size() > 1 ? op.size() : 0) + 38;
  }
  names.back() += long_name(kMaxFormula - len, 'w');
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : op) + n;
  return {text, {names.begin(), names.end()}};
}

std::string body(const std::string& claim) { return claim.substr(claim.find('\n') + 1); }

// The same tree gives the same automaton: the claim below the header must
// equal that of `other`.
Check same_claim_as(const std::string& text, const std::vector<std::string>& other) {
  return [text, other](const Ran& x) {
    EXPECT_EQ(x.r.status, 0);
    EXPECT_TRUE(is_claim(x.r.out, &text));
    const Ran y = run_case(other, {}, false);
    EXPECT_EQ(y.r.status, 0);
    EXPECT_TRUE(same_text(body(x.r.out), body(y.r.out))) << "differs from kestro " << shown(other);
  };
}

Check uses_all_of(const std::string& text, const std::set<std::string>& names) {
  return [text, names](const Ran& x) {
    EXPECT_EQ(x.r.status, 0);
    std::set<std::string> used;
    EXPECT_TRUE(is_claim(x.r.out, &text, &names, &used));
    EXPECT_EQ(used, names);
  };
}

// Texts of 4095 characters, the most one formula may hold, through -f and
// through the first line of a -F file; one more character through -f is
// refused, while -F cuts the line.
TEST(campaign, LengthLimit) {
  const std::string parens = std::string(2047, '(') + "p" + std::string(2047, ')');
  const std::string nots = std::string(4094, '!') + "p";
  const std::string next_spaced = repeat("X ", 2047) + "p";
  const std::string next_packed = std::string(2047, 'X') + "p" + std::string(2047, ' ');
  const std::string next_full = std::string(4094, 'X') + "p";
  const std::string always = repeat("[]", 2047) + "p";
  const std::string eventually = repeat("<>", 2047) + "p";
  const std::string name4000 = long_name(4000);
  const std::string name4095 = long_name(kMaxFormula);
  const auto [conj, conj_names] = names_joined(" && ");
  const auto [disj, disj_names] = names_joined(" || ");
  for (const std::string* t : {&parens, &nots, &next_spaced, &next_packed, &next_full, &always,
                               &eventually, &name4095, &conj, &disj})
    ASSERT_EQ(t->size(), kMaxFormula);

  std::vector<Case> table = {
      {"parentheses", {"-f", parens}, {}, claim_is(claim_of("p", parens))},
      {"negations", {"-f", nots}, {}, claim_is(claim_of("p", nots))},
      {"next_spaced", {"-f", next_spaced}, {}, same_claim_as(next_spaced, {"-f", next_packed})},
      {"next_full", {"-f", next_full}, {}, uses_all_of(next_full, {"p"})},
      {"always", {"-f", always}, {}, same_claim_as(always, {"-f", "[]p"})},
      {"eventually", {"-f", eventually}, {}, same_claim_as(eventually, {"-f", "<>p"})},
      {"name_4000", {"-f", name4000}, {}, claim_is(claim_of(name4000, name4000))},
      {"name_4095", {"-f", name4095}, {}, claim_is(claim_of(name4095, name4095))},
      {"conjunction", {"-f", conj}, {}, uses_all_of(conj, conj_names)},
      {"disjunction", {"-f", disj}, {}, uses_all_of(disj, disj_names)},
      {"huge_f_text", {"-f", repeat("p && ", 20000) + "p"}, {}, says(kTooLong)},
      {"too_long_with_tabs", {"-f", "p" + std::string(kMaxFormula, '\t')}, {}, says(kTooLong)},
  };
  const std::vector<std::pair<std::string, std::string>> full = {
      {"parentheses", parens}, {"negations", nots},        {"next_full", next_full},
      {"always", always},      {"eventually", eventually}, {"name_4095", name4095},
      {"conjunction", conj}};
  for (const auto& [label, t] : full) {
    table.push_back({label + "_one_more_through_f", {"-f", t + " "}, {}, says(kTooLong)});
    table.push_back(
        {label + "_cut_through_F", {"-F", "form"}, {{"form", t + "&&&\n"}}, translates(t)});
  }
  // Errors at the far end of a full buffer: the caret may stand one past it.
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"open_parentheses", std::string(kMaxFormula, '(')},
      {"unclosed", std::string(2047, '(') + "p" + std::string(2046, ')') + " "},
      {"lone_and_last", std::string(kMaxFormula - 1, ' ') + "&"},
      {"negations_of_nothing", std::string(kMaxFormula, '!')},
      {"conjunction_open", repeat("p && ", kMaxFormula / 5)},
      {"less_minus_last", std::string(kMaxFormula - 2, ' ') + "<-"},
  };
  for (const auto& [label, t] : broken) {
    ASSERT_EQ(t.size(), kMaxFormula) << label;
    table.push_back({label, {"-f", t}, {}, translates(t)});
  }
  table.push_back({"F_name_4096_cut",
                   {"-F", "form"},
                   {{"form", long_name(4096) + "\n"}},
                   claim_is(claim_of(name4095, name4095))});
  const std::string name4094 = long_name(kMaxFormula - 1);
  table.push_back({"F_line_4094_and_newline",
                   {"-F", "form"},
                   {{"form", name4094 + "\n"}},
                   claim_is(claim_of(name4094, name4094 + " "))});
  table.push_back({"F_line_4095_and_newline",
                   {"-F", "form"},
                   {{"form", parens + "\nq\n"}},
                   claim_is(claim_of("p", parens))});
  run_table(table);
}

// Formula files: missing, empty, not a file, binary, without a final
// newline, and with more than one line.
TEST(campaign, FormulaFiles) {
  std::vector<Case> table = {
      {"missing", {"-F", "nofile"}, {}, says("kestro: cannot open nofile\n")},
      {"empty", {"-F", "form"}, {{"form", ""}}, usage()},
      {"directory", {"-F", "dir"}, {{"dir/", ""}}, says("kestro: cannot open dir\n")},
      {"dev_null", {"-F", "/dev/null"}, {}, usage()},
      {"no_final_newline", {"-F", "form"}, {{"form", "p U q"}}, translates("p U q")},
      {"newline_only", {"-F", "form"}, {{"form", "\n"}}, translates("\n")},
      {"empty_first_line", {"-F", "form"}, {{"form", "\np && q\n"}}, translates("\n")},
      {"crlf", {"-F", "form"}, {{"form", "p U q\r\n"}}, translates("p U q\r\n")},
      {"error_in_first_line", {"-F", "form"}, {{"form", "p U (q\np\n"}}, translates("p U (q\n")},
      {"second_line_ignored", {"-F", "form"}, {{"form", "[] p\n((((\n"}}, translates("[] p\n")},
      {"quotes_and_tabs",
       {"-F", "form"},
       {{"form", "\"p\"\t&&\tq\n"}},
       translates("\"p\"\t&&\tq\n")},
      {"high_byte_first", {"-F", "form"}, {{"form", "\xff p\n"}}, translates("\xff p\n")},
  };
  // Binary files: random bytes, NUL included, some longer than a line may be.
  Rng g(777);
  for (int k = 0; k < 16; k++) {
    std::string bytes(1 + g.below(k < 8 ? 64 : 6000), '\0');
    for (char& c : bytes) c = static_cast<char>(g.below(256));
    if (k % 4 == 0) bytes[0] = '\0';
    Check check = [](const Ran& x) { expect_some_shape(x); };
    // Without a NUL in it the first line is the formula text.
    if (first_line(bytes).find('\0') == std::string::npos) check = translates(first_line(bytes));
    table.push_back({"binary_" + std::to_string(k), {"-F", "form"}, {{"form", bytes}}, check});
  }
  run_table(table);
}

// Every single-letter option alone, before and after "-f p"; dashes; -f and
// -F repeated or left without operand.
TEST(campaign, ArgumentVectors) {
  std::vector<Case> table;
  const std::string options = "acdlopsHgr";
  auto letters = [] {
    std::string s;
    for (char c = 'a'; c <= 'z'; c++) s += c;
    for (char c = 'A'; c <= 'Z'; c++) s += c;
    return s;
  }();
  for (char c : letters) {
    const std::string opt = std::string("-") + c;
    const bool flag = options.find(c) != std::string::npos;
    Check good = translates("p", c == 'd'   ? Extras::Described
                                 : c == 's' ? Extras::Stats
                                            : Extras::None);
    if (c == 'H' || c == 'g') {
      // The automaton in the other formats, in place of the claim.
      const std::string start = c == 'H' ? "HOA: v1\nname: \"p\"\n" : "digraph kestro {\n";
      good = [start](const Ran& x) {
        EXPECT_EQ(x.r.status, 0);
        EXPECT_EQ(x.r.out.substr(0, start.size()), start);
      };
    }
    table.push_back({opt + "_alone", {opt}, {}, usage()});
    Check before = flag ? good : usage();
    bool extra = false;
    if (c == 'f') {
      // "-f" is taken as the formula and "p" as the model file.
      before = says("kestro: cannot cp p to _tmp2_\n");
      extra = true;
    }
    if (c == 'F') before = says("kestro: cannot open -f\n");
    table.push_back({opt + "_before", {opt, "-f", "p"}, {}, before, extra});
    table.push_back({opt + "_after", {"-f", "p", opt}, {}, flag ? good : usage()});
  }
  for (const std::string& dashes : std::vector<std::string>{"-", "--", "---"}) {
    table.push_back({dashes + "_alone", {dashes}, {}, usage()});
    table.push_back({dashes + "_before", {dashes, "-f", "p"}, {}, usage()});
    table.push_back({dashes + "_after", {"-f", "p", dashes}, {}, usage()});
  }
  const Files two = {{"f1", "q\n"}, {"f2", "p\n"}};
  const std::vector<Case> more = {
      {"nothing", {}, {}, usage()},
      {"formula_without_option", {"p"}, {}, usage()},
      {"f_last", {"-d", "-f"}, {}, usage()},
      {"F_last", {"-d", "-F"}, {}, usage()},
      {"F_last_after_f", {"-f", "p", "-F"}, {}, usage()},
      {"f_empty", {"-f", ""}, {}, usage()},
      {"f_blank", {"-f", " "}, {}, translates(" ")},
      {"f_dash", {"-f", "-"}, {}, translates("-")},
      {"later_f_wins", {"-f", "p", "-f", "q"}, {}, claim_is(claim_of("q", "q"))},
      {"bad_f_replaced", {"-f", "(", "-f", "p"}, {}, claim_is(claim_of("p", "p"))},
      {"good_f_replaced", {"-f", "p", "-f", "("}, {}, translates("(")},
      {"later_F_wins", {"-F", "f1", "-F", "f2"}, two, claim_is(claim_of("p", "p "))},
      {"missing_F_replaced", {"-F", "nofile", "-F", "f2"}, two, claim_is(claim_of("p", "p "))},
      {"F_replaced_by_missing",
       {"-F", "f2", "-F", "nofile"},
       two,
       says("kestro: cannot open nofile\n")},
      {"F_beats_bad_f", {"-F", "f2", "-f", "("}, two, claim_is(claim_of("p", "p "))},
      {"option_after_F", {"-F", "f2", "-l"}, two, translates("p\n")},
      {"fx_and_Fx", {"-fx", "q", "-Fx", "f2"}, two, claim_is(claim_of("p", "p "))},
      {"empty_model_name", {"-f", "p", ""}, {}, says("kestro: cannot cp  to _tmp2_\n"), true},
  };
  table.insert(table.end(), more.begin(), more.end());
  run_table(table);
}

// Output into "_tmp2_": the model's text, then the claim.  "_tmp1_" is
// never created and goes only when the run fails.
Check into_tmp2(const std::string& before, const std::string& text, bool tmp1_kept = true) {
  return [before, text, tmp1_kept](const Ran& x) {
    EXPECT_EQ(x.r.status, 0);
    EXPECT_TRUE(same_text(x.r.out, ""));
    ASSERT_TRUE(x.tmp2.has_value());
    EXPECT_TRUE(same_text(*x.tmp2, before + claim_of("p", text)));
    EXPECT_EQ(x.tmp1, tmp1_kept);
  };
}

Check fails_in_extra_mode(const Check& inner, std::optional<std::string> tmp2) {
  return [inner, tmp2](const Ran& x) {
    inner(x);
    EXPECT_FALSE(x.tmp1) << "_tmp1_ was not removed";
    if (tmp2) {
      ASSERT_TRUE(x.tmp2.has_value());
      EXPECT_TRUE(same_text(*x.tmp2, *tmp2));
    }
  };
}

TEST(campaign, ExtraFileMode) {
  const std::string model = "init { skip }\n" + std::string(2500, '/') + "\nno newline";
  const Files with_model = {{"model", model}, {"_tmp1_", "scratch\n"}};
  const Files no_model = {{"_tmp1_", "scratch\n"}};
  const std::vector<Case> table = {
      {"options_after_model_unread",
       {"-f", "p", "model", "-d"},
       with_model,
       into_tmp2(model, "p"),
       true},
      {"more_files_ignored",
       {"-f", "p", "model", "nofile", "-x"},
       with_model,
       into_tmp2(model, "p"),
       true},
      {"model_is_tmp1", {"-f", "p", "_tmp1_"}, no_model, into_tmp2("scratch\n", "p"), true},
      {"model_is_tmp2",
       {"-f", "p", "_tmp2_"},
       {{"_tmp2_", "old\n"}, {"_tmp1_", "x"}},
       into_tmp2("", "p"),
       true},
      // A device is not a model: /dev/zero would be copied without end.
      {"model_dev_null",
       {"-f", "p", "/dev/null"},
       no_model,
       fails_in_extra_mode(says("kestro: cannot cp /dev/null to _tmp2_\n"), std::nullopt),
       true},
      {"model_dev_zero",
       {"-f", "p", "/dev/zero"},
       no_model,
       fails_in_extra_mode(says("kestro: cannot cp /dev/zero to _tmp2_\n"), std::nullopt),
       true},
      {"F_formula",
       {"-F", "form", "model"},
       {{"form", "p"}, {"model", model}, {"_tmp1_", "x"}},
       into_tmp2(model, "p"),
       true},
      {"missing_model",
       {"-f", "p", "nofile"},
       no_model,
       fails_in_extra_mode(says("kestro: cannot cp nofile to _tmp2_\n"), std::nullopt),
       true},
      {"report",
       {"-f", "p U (q", "model"},
       with_model,
       fails_in_extra_mode(translates("p U (q"), model),
       true},
      {"empty_formula", {"-f", "", "model"}, with_model, fails_in_extra_mode(usage(), model), true},
      {"too_long",
       {"-f", std::string(4096, 'p'), "model"},
       with_model,
       fails_in_extra_mode(says(kTooLong), std::nullopt),
       true},
      // The formula file is read before the mode is chosen: nothing copied.
      {"missing_F_file",
       {"-F", "nofile", "model"},
       with_model,
       [](const Ran& x) {
         says("kestro: cannot open nofile\n")(x);
         EXPECT_FALSE(x.tmp2.has_value());
         EXPECT_TRUE(x.tmp1) << "_tmp1_ removed before the mode was chosen";
       },
       true},
      // A directory cannot be copied: refused like a missing file.
      {"model_directory",
       {"-f", "p", "dir"},
       {{"dir/", ""}, {"_tmp1_", "x"}},
       fails_in_extra_mode(says("kestro: cannot cp dir to _tmp2_\n"), std::nullopt),
       true},
  };
  run_table(table);
}

TEST(campaign, UnwritableDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a mode 0555 directory anyway";
  const std::vector<std::string> args = {"-f", "p", "model"};
  SCOPED_TRACE("kestro " + shown(args) + " in a mode 0555 directory");
  const Ran x = run_case(args, {{"model", "init { skip }\n"}}, true, true);
  EXPECT_EQ(x.r.status, 1);
  EXPECT_TRUE(same_text(x.r.out, "kestro: cannot cp model to _tmp2_\n"));
  EXPECT_FALSE(x.tmp2.has_value());
}

}  // namespace
