// The command's output as it leaves the process: the -g graph as Graphviz
// draws it, output that cannot be written (a full device, a size limit, a
// pipe closed early), and a pipe given as the model of the extra-file mode.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "harness.hpp"

namespace {

using kestro_test::file_exists;
using kestro_test::kestro_binary;
using kestro_test::make_temp_dir;
using kestro_test::read_file;
using kestro_test::RunResult;
using kestro_test::run_kestro;
using kestro_test::write_file;

// A temporary directory removed at the end of the scope.
struct TempDir {
  std::string path = make_temp_dir();
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string at(const std::string& name) const { return path + "/" + name; }
};

// Runs `/bin/sh -c script sh params...` and returns its wait status; the
// script does its own redirections.
int shell(const std::string& script, const std::vector<std::string>& params = {}) {
  std::vector<std::string> words{"/bin/sh", "-c", script, "sh"};
  words.insert(words.end(), params.begin(), params.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0)
    if (errno != EINTR) return -1;
  return wstatus;
}

int exit_code(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

// A claim large enough to fill several pipe buffers and stdio buffers.
std::string big_formula() {
  std::string f;
  for (int i = 1; i <= 8; i++) f += (i > 1 ? " && <> p" : "<> p") + std::to_string(i);
  return f;
}

std::string cannot_write(int error) { return "kestro: cannot write output: " + std::string(std::strerror(error)) + "\n"; }

// ------------------------------------------------------------- the graph --

struct Edge {
  std::string from, to, label;
  auto operator<=>(const Edge&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Edge& e) {
  return os << e.from << " -> " << e.to << " [" << e.label << "]";
}

// What the never claim says: its states in order and an edge per guard
// line, with the guards written as the graph writes them.
struct Claim {
  std::vector<std::string> states;
  std::multiset<Edge> edges;
};

Claim read_claim(const std::string& text) {
  Claim c;
  std::istringstream in(text);
  std::string line;
  const std::string arrow = ") -> goto ";
  while (std::getline(in, line)) {
    if (line.starts_with("never {") || line == "}" || line == "\tif" || line == "\tfi;" || line == "\tfalse;") continue;
    if (!line.empty() && line.back() == ':' && line.find_first_of(" \t") == std::string::npos) {
      c.states.push_back(line.substr(0, line.size() - 1));
      continue;
    }
    if (line == "\tskip" && !c.states.empty()) {  // accept_all: a loop on anything
      c.edges.insert({c.states.back(), c.states.back(), "true"});
      continue;
    }
    std::size_t at = line.find(arrow);
    if (!line.starts_with("\t:: (") || at == std::string::npos || c.states.empty()) {
      ADD_FAILURE() << "unexpected claim line: " << line;
      continue;
    }
    // "(a && b) || (c)" as "a && b || c", "(1)" as "true".
    std::string guards = line.substr(5, at - 5), label;
    for (std::size_t from = 0;;) {
      std::size_t bar = guards.find(") || (", from);
      std::string alt = guards.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      label += (label.empty() ? "" : " || ") + (alt == "1" ? std::string("true") : alt);
      if (bar == std::string::npos) break;
      from = bar + 6;
    }
    c.edges.insert({c.states.back(), line.substr(at + arrow.size()), label});
  }
  return c;
}

// A quoted string of the dot language at the start of `s`, consumed.
std::string take_quoted(std::string_view& s) {
  std::string text;
  if (s.empty() || s[0] != '"') return "<not quoted: " + std::string(s) + ">";
  std::size_t i = 1;
  for (; i < s.size() && s[i] != '"'; i++) {
    if (s[i] == '\\' && i + 1 < s.size()) i++;
    text += s[i];
  }
  s.remove_prefix(std::min(i + 1, s.size()));
  return text;
}

// The graph as kestro writes it, one statement a line.
struct Dot {
  std::string label;
  bool left_to_right = false;
  std::vector<std::string> nodes;
  std::set<std::string> double_circles;
  std::vector<std::string> start_targets;
  std::multiset<Edge> edges;
};

Dot read_dot(const std::string& text) {
  Dot d;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view s = line;
    if (s == "digraph kestro {" || s == "}" || s == "  labelloc=t;" || s == "  node [shape=circle];" ||
        s == "  start [shape=point, style=invis];")
      continue;
    if (s == "  rankdir=LR;") {
      d.left_to_right = true;
      continue;
    }
    if (s.starts_with("  label=")) {
      s.remove_prefix(8);
      d.label = take_quoted(s);
      if (s != ";") ADD_FAILURE() << "unexpected dot line: " << line;
      continue;
    }
    if (s.starts_with("  start -> ")) {
      s.remove_prefix(11);
      d.start_targets.push_back(take_quoted(s));
      if (s != ";") ADD_FAILURE() << "unexpected dot line: " << line;
      continue;
    }
    if (!s.starts_with("  \"")) {
      ADD_FAILURE() << "unexpected dot line: " << line;
      continue;
    }
    s.remove_prefix(2);
    std::string name = take_quoted(s);
    if (s == ";") {
      d.nodes.push_back(name);
    } else if (s == " [shape=doublecircle];") {
      d.nodes.push_back(name);
      d.double_circles.insert(name);
    } else if (s.starts_with(" -> ")) {
      s.remove_prefix(4);
      std::string to = take_quoted(s);
      if (!s.starts_with(" [label=")) {
        ADD_FAILURE() << "unexpected dot line: " << line;
        continue;
      }
      s.remove_prefix(8);
      std::string label = take_quoted(s);
      if (s != "];") ADD_FAILURE() << "unexpected dot line: " << line;
      d.edges.insert({name, to, label});
    } else {
      ADD_FAILURE() << "unexpected dot line: " << line;
    }
  }
  return d;
}

std::string xml_text(std::string_view s) {
  std::string t;
  for (std::size_t i = 0; i < s.size(); i++) {
    if (s[i] != '&') {
      t += s[i];
      continue;
    }
    std::size_t semi = s.find(';', i);
    std::string_view ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp") t += '&';
    else if (ent == "lt") t += '<';
    else if (ent == "gt") t += '>';
    else if (ent == "quot") t += '"';
    else if (ent == "apos") t += '\'';
    else if (ent.starts_with("#")) t += static_cast<char>(std::stoi(std::string(ent.substr(1))));
    else t += "&" + std::string(ent) + ";";
    i = semi;
  }
  return t;
}

// The text between `open` (whose tag ends at the next '>') and `close`.
std::vector<std::string> elements(std::string_view s, std::string_view open, std::string_view close) {
  std::vector<std::string> found;
  for (std::size_t at = s.find(open); at != std::string_view::npos; at = s.find(open, at)) {
    std::size_t body = s.find('>', at) + 1, end = s.find(close, body);
    found.emplace_back(s.substr(body, end - body));
    at = end;
  }
  return found;
}

// The drawing as SVG: a node per visible state with its ellipses, an edge
// per arrow with its label, and the text outside them (the graph label).
struct Svg {
  std::multiset<std::string> nodes;
  std::vector<std::tuple<std::string, int>> ellipses;  // node, ellipses drawn
  std::multiset<Edge> edges;
  std::vector<std::string> other_text;
};

Svg read_svg(const std::string& svg) {
  Svg r;
  std::string rest;  // the SVG without its node and edge groups
  std::size_t done = 0;
  for (std::size_t at = svg.find("<g id=\""); at != std::string::npos; at = svg.find("<g id=\"", at)) {
    std::string_view tag(svg.data() + at, svg.find('>', at) - at);
    bool node = tag.find("class=\"node\"") != std::string_view::npos;
    bool edge = tag.find("class=\"edge\"") != std::string_view::npos;
    if (!node && !edge) {  // the graph's own group: look inside
      at += tag.size();
      continue;
    }
    std::size_t end = svg.find("</g>", at);
    std::string_view g(svg.data() + at, end - at);
    rest += svg.substr(done, at - done);
    done = end + 4;
    auto titles = elements(g, "<title", "</title>");
    std::string title = titles.empty() ? "" : xml_text(titles[0]);
    auto texts = elements(g, "<text", "</text>");
    if (node) {
      if (title == "start") continue;  // the invisible point, when drawn at all
      r.nodes.insert(title);
      int n = 0;
      for (std::size_t e = g.find("<ellipse"); e != std::string_view::npos; e = g.find("<ellipse", e + 1)) n++;
      r.ellipses.emplace_back(title, n);
    } else {
      std::size_t arrow = title.find("->");
      r.edges.insert({title.substr(0, arrow), title.substr(arrow + 2), texts.empty() ? "" : xml_text(texts[0])});
    }
    at = end;
  }
  rest += svg.substr(done);
  for (const auto& t : elements(rest, "<text", "</text>")) r.other_text.push_back(xml_text(t));
  return r;
}

std::string formula_at(const std::string& file, int line) {
  std::ifstream in(std::string(KESTRO_FORMULAS) + "/" + file);
  std::string text;
  for (int i = 0; i < line && std::getline(in, text);) i++;
  return text;
}

bool have_dot() { return shell("command -v dot >/dev/null 2>&1") == 0; }

TEST(output, GraphDrawnByGraphviz) {
  if (!have_dot()) GTEST_SKIP() << "Graphviz's dot is not installed (Debian package graphviz)";
  struct Source {
    std::string file;
    int line;
  };
  // Kept to graphs that dot lays out in a few milliseconds.
  const std::vector<Source> sources = {
      {"beem-patterns.ltl", 1},      {"beem-patterns.ltl", 2},      {"eh-patterns.ltl", 3},
      {"eh-patterns.ltl", 10},       {"hkrss-patterns.ltl", 30},    {"hkrss-patterns.ltl", 36},
      {"hkrss-patterns.ltl", 43},    {"property-patterns.ltl", 14}, {"property-patterns.ltl", 42},
      {"sb-patterns.ltl", 20},       {"sb-patterns.ltl", 21},
  };
  // The two fixed claims, accept_all, and a backslash the label must escape.
  std::vector<std::string> formulas = {"false", "true", "p U q", "[] (p -> <> q)", "p \\/ (q /\\ r)"};
  for (const auto& s : sources) {
    formulas.push_back(formula_at(s.file, s.line));
    ASSERT_FALSE(formulas.back().empty()) << s.file << ":" << s.line;
  }
  TempDir dir;
  for (const auto& f : formulas) {
    SCOPED_TRACE("formula: " + f);
    RunResult claim_run = run_kestro({"-f", f});
    RunResult dot_run = run_kestro({"-g", "-f", f});
    ASSERT_EQ(claim_run.status, 0) << claim_run.err;
    ASSERT_EQ(dot_run.status, 0) << dot_run.err;
    EXPECT_EQ(dot_run.err, "");
    const Claim claim = read_claim(claim_run.out);
    ASSERT_FALSE(claim.states.empty()) << claim_run.out;
    std::multiset<std::string> states(claim.states.begin(), claim.states.end());
    std::set<std::string> accepting;
    for (const auto& s : claim.states)
      if (s.starts_with("accept_")) accepting.insert(s);

    const Dot dot = read_dot(dot_run.out);
    EXPECT_EQ(dot.label, f);
    EXPECT_TRUE(dot.left_to_right);
    EXPECT_EQ(std::multiset<std::string>(dot.nodes.begin(), dot.nodes.end()), states) << dot_run.out;
    EXPECT_EQ(dot.double_circles, accepting) << dot_run.out;
    EXPECT_EQ(dot.start_targets, std::vector<std::string>{claim.states.front()}) << dot_run.out;
    EXPECT_EQ(dot.edges, claim.edges) << "claim:\n" << claim_run.out << "graph:\n" << dot_run.out;

    write_file(dir.at("graph.dot"), dot_run.out);
    int rendered = shell("dot -Tsvg \"$1/graph.dot\" -o \"$1/graph.svg\" 2>\"$1/dot.err\"", {dir.path});
    ASSERT_EQ(exit_code(rendered), 0) << read_file(dir.at("dot.err"));
    EXPECT_EQ(read_file(dir.at("dot.err")), "");
    const std::string svg_text = read_file(dir.at("graph.svg"));
    const Svg svg = read_svg(svg_text);
    EXPECT_EQ(svg.nodes, states) << svg_text;
    for (const auto& [node, ellipses] : svg.ellipses)
      EXPECT_EQ(ellipses, accepting.contains(node) ? 2 : 1) << "ellipses of " << node;
    std::multiset<Edge> drawn = claim.edges;
    drawn.insert({"start", claim.states.front(), ""});
    EXPECT_EQ(svg.edges, drawn);
    EXPECT_EQ(svg.other_text, std::vector<std::string>{f}) << "the graph label";
  }
}

TEST(output, GraphTextOfUntil) {
  RunResult r = run_kestro({"-g", "-f", "p U q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "digraph kestro {\n"
            "  rankdir=LR;\n"
            "  label=\"p U q\";\n"
            "  labelloc=t;\n"
            "  node [shape=circle];\n"
            "  start [shape=point, style=invis];\n"
            "  \"T0_init\";\n"
            "  \"accept_all\" [shape=doublecircle];\n"
            "  start -> \"T0_init\";\n"
            "  \"T0_init\" -> \"T0_init\" [label=\"p\"];\n"
            "  \"T0_init\" -> \"accept_all\" [label=\"q\"];\n"
            "  \"accept_all\" -> \"accept_all\" [label=\"true\"];\n"
            "}\n");
}

// ------------------------------------------------------- failed writes --

// Each case runs in a fresh directory holding a model and a _tmp1_; the
// argument list names the model for the extra-file mode.
struct WriteCase {
  std::string name;
  std::vector<std::string> args;
  std::string stdout_to;  // "/dev/full" or a file in the directory
  bool tmp2_full;         // _tmp2_ is a link to /dev/full
  bool fails;
  std::string never_out = "";  // what standard output must not reach
};

TEST(output, FullDevice) {
  const std::string big = big_formula();
  const std::vector<WriteCase> table = {
      {"small claim", {"-f", "p"}, "/dev/full", false, true},
      {"big claim", {"-f", big}, "/dev/full", false, true},
      {"big listings", {"-d", "-f", big}, "/dev/full", false, true},
      {"big graph", {"-g", "-f", big}, "/dev/full", false, true},
      {"big HOA", {"-H", "-f", big}, "/dev/full", false, true},
      {"statistics", {"-s", "-f", "p"}, "/dev/full", false, true},
      {"extra-file small", {"-f", "p", "model"}, "out", true, true},
      // The memory figures of -s come after the listings, on standard
      // output: a run that ends at the first refused write never gets there.
      {"extra-file big claim", {"-s", "-f", big, "model"}, "out", true, true, "total memory used"},
      {"extra-file big listings", {"-d", "-s", "-f", big, "model"}, "out", true, true, "total memory used"},
      // The formula label of -d still goes to standard output.
      {"extra-file, standard output full", {"-d", "-f", "p", "model"}, "/dev/full", false, true},
      {"extra-file, nothing for standard output", {"-f", "p", "model"}, "/dev/full", false, false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.at("model"), "model\n");
    write_file(dir.at("_tmp1_"), "scratch\n");
    if (c.tmp2_full) {
      ASSERT_EQ(symlink("/dev/full", dir.at("_tmp2_").c_str()), 0);
    }
    std::vector<std::string> params = {dir.path, c.stdout_to, kestro_binary()};
    params.insert(params.end(), c.args.begin(), c.args.end());
    int st = shell("cd \"$1\" || exit 125; out=$2; shift 2; exec \"$@\" >\"$out\" 2>kestro.err", params);
    const std::string err = read_file(dir.at("kestro.err"));
    bool extra = c.args.back() == "model";
    if (c.fails) {
      EXPECT_EQ(exit_code(st), 1);
      EXPECT_EQ(err, cannot_write(ENOSPC));
    } else {
      EXPECT_EQ(exit_code(st), 0);
      EXPECT_EQ(err, "");
    }
    EXPECT_EQ(file_exists(dir.at("_tmp1_")), !(extra && c.fails)) << "_tmp1_ goes when the extra-file mode fails";
    if (!c.never_out.empty()) {
      const std::string out = read_file(dir.at(c.stdout_to));
      EXPECT_EQ(out.find(c.never_out), std::string::npos) << out;
    }
  }
}

// A file size limit lets the first part through and refuses the rest, so
// the failure comes in the middle of the output, after some was written.
TEST(output, SizeLimit) {
  const std::string big = big_formula();
  struct LimitCase {
    std::vector<std::string> args;
    std::string written;  // the file the limit cuts short
  };
  const std::vector<LimitCase> table = {
      {{"-f", big}, "out"},
      {{"-d", "-f", big}, "out"},
      {{"-g", "-f", big}, "out"},
      {{"-d", "-f", big, "model"}, "_tmp2_"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.args.front() + " into " + c.written);
    TempDir whole, cut;
    for (const TempDir* d : {&whole, &cut}) {
      write_file(d->at("model"), "model\n");
      write_file(d->at("_tmp1_"), "scratch\n");
    }
    RunResult full = run_kestro(c.args, whole.path);
    ASSERT_EQ(full.status, 0);
    const std::string expected = c.written == "out" ? full.out : read_file(whole.at("_tmp2_"));
    ASSERT_GT(expected.size(), 100000u);

    std::vector<std::string> params = {cut.path, kestro_binary()};
    params.insert(params.end(), c.args.begin(), c.args.end());
    // 32 blocks of 512 or 1024 bytes: far below the output; an ignored
    // SIGXFSZ turns the limit into EFBIG.
    int st = shell("cd \"$1\" || exit 125; shift; trap '' XFSZ; ulimit -f 32 || exit 124;"
                   " exec \"$@\" >out 2>kestro.err",
                   params);
    EXPECT_EQ(exit_code(st), 1);
    EXPECT_EQ(read_file(cut.at("kestro.err")), cannot_write(EFBIG));
    const std::string got = read_file(cut.at(c.written));
    EXPECT_GE(got.size(), 16384u);
    EXPECT_LT(got.size(), expected.size());
    EXPECT_TRUE(expected.starts_with(got)) << "the part written is the start of the output";
    EXPECT_EQ(file_exists(cut.at("_tmp1_")), c.written == "out");
  }
}

// A reader that stops early ends kestro by SIGPIPE, as any filter, with no
// report of its own.
TEST(output, PipeClosedEarly) {
  const std::string big = big_formula();
  const std::vector<std::vector<std::string>> table = {{"-f", big}, {"-d", "-f", big}, {"-g", "-f", big}};
  for (const auto& args : table) {
    SCOPED_TRACE(args.front());
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const long capacity = fcntl(fds[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    RunResult whole = run_kestro(args);
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.out.size(), 3u * static_cast<std::size_t>(capacity)) << "the output must not fit the pipe";

    std::vector<std::string> words{kestro_binary()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string err_path = dir.at("kestro.err");
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The default action, whatever the test runner left ignored.
      std::signal(SIGPIPE, SIG_DFL);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fds[1], 1);
      dup2(err, 2);
      close(fds[0]);
      close(fds[1]);
      close(err);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    char first = 0;
    EXPECT_EQ(read(fds[0], &first, 1), 1);
    EXPECT_EQ(first, whole.out[0]);
    close(fds[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << "exit status " << exit_code(wstatus);
    if (WIFSIGNALED(wstatus)) {
      EXPECT_EQ(WTERMSIG(wstatus), SIGPIPE);
    }
    EXPECT_EQ(read_file(err_path), "");
  }
}

// ----------------------------------------------------- a pipe as the model --

TEST(output, NamedPipeModel) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  // Opening without blocking fails (ENXIO) until kestro opens the pipe for
  // reading; a kestro that never does cannot hang the test.
  std::atomic<bool> stop{false};
  std::atomic<bool> delivered{false};
  std::thread writer([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop && std::chrono::steady_clock::now() < give_up) {
      int fd = open(dir.at("fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      delivered = write(fd, "model\n", 6) == 6;
      close(fd);
      return;
    }
  });
  RunResult r = run_kestro({"-f", "p", "fifo"}, dir.path);
  stop = true;
  writer.join();
  EXPECT_TRUE(delivered) << "kestro never opened the pipe";
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  RunResult claim = run_kestro({"-f", "p"});
  ASSERT_EQ(claim.status, 0);
  EXPECT_EQ(read_file(dir.at("_tmp2_")), "model\n" + claim.out);
}

// A shell's process substitution, as in `kestro -f p <(printf 'model\n')`.
TEST(output, ProcessSubstitutionModel) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash for <(...)";
  TempDir dir;
  int st = shell("cd \"$1\" && exec /bin/bash -c 'exec \"$0\" -f p <(printf \"model\\n\") >out 2>kestro.err' \"$2\"",
                 {dir.path, kestro_binary()});
  EXPECT_EQ(exit_code(st), 0) << read_file(dir.at("out")) << read_file(dir.at("kestro.err"));
  EXPECT_EQ(read_file(dir.at("kestro.err")), "");
  RunResult claim = run_kestro({"-f", "p"});
  ASSERT_EQ(claim.status, 0);
  EXPECT_EQ(read_file(dir.at("_tmp2_")), "model\n" + claim.out);
}

}  // namespace
