/*
 * Runs the kestro executable in a child process and collects its output, and supplies the helpers
 * that tests use for files, command lines and texts. run_kestro prepares the arguments, and spawn
 * forks with one pipe each for standard output and standard error. The parent reads both pipes to
 * their end and only then waits for the exit status, since a child blocked on a full pipe would
 * never exit. Failures of the system calls in the parent are thrown as exceptions, while those in
 * the child become exit statuses.
 */
#include "harness.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestro_test {

std::string kestro_binary() { return KESTRO_BIN; }

// Reads both pipes to the end without deadlocking on either.
static void drain(int out_fd, int err_fd, RunResult& r) {
  char buf[65536];
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    // select overwrites the set with the descriptors that are ready, so it is filled again in
    // every round.
    fd_set fds;
    FD_ZERO(&fds);
    if (out_open) FD_SET(out_fd, &fds);
    if (err_open) FD_SET(err_fd, &fds);
    if (select(std::max(out_fd, err_fd) + 1, &fds, nullptr, nullptr, nullptr) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("select failed");
    }
    for (int k = 0; k < 2; k++) {
      int fd = k == 0 ? out_fd : err_fd;
      bool& open = k == 0 ? out_open : err_open;
      if (!open || !FD_ISSET(fd, &fds)) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      // Zero means that every write end is closed; a read error ends the stream in the same way.
      if (n <= 0) {
        open = false;
      } else {
        (k == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
}

static void collect(pid_t pid, RunResult& r) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFSIGNALED(wstatus)) {
    r.signaled = true;
    // Follows the shell's convention: a child killed by signal 9 gets 137. `signaled` tells this
    // from a program that itself exits with 137.
    r.status = 128 + WTERMSIG(wstatus);
  } else {
    r.status = WEXITSTATUS(wstatus);
  }
}

// `child` runs in the forked process and is expected not to return; if it does, as after a failed
// execv, the status is 127.
template <typename Child>
static RunResult spawn(Child child) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);  // the child must not repeat buffered output of ours
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    child();
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    _exit(127);
  }
  // The parent has to give up its write ends, or the pipes would never report their end and drain
  // would wait forever.
  close(out[1]);
  close(err[1]);
  RunResult r;
  drain(out[0], err[0], r);
  close(out[0]);
  close(err[0]);
  collect(pid, r);
  return r;
}

// The pointers lead into the strings of `words`, which must outlive the result unchanged. The
// closing null is what execv requires.
static std::vector<char*> make_argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

RunResult run_kestro(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> words{kestro_binary()};
  words.insert(words.end(), args.begin(), args.end());
  // The argument vector is built before the fork: a test that runs kestro
  // from several threads may fork while another thread holds the
  // allocator's lock, and the child may only make async-signal-safe calls.
  auto argv = make_argv(words);
  return spawn([&] {
    // A directory that cannot be entered gives 126, apart from the 127 of a program that cannot be
    // started.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
  });
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestro-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` then holds the name of the new directory.
  // Removing it is left to the caller.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A file that cannot be opened reads as empty text, without an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

const std::string& usage_text() {
  static const std::string text =
      "usage: kestro [-flag] -f formula\n"
      "                   or -F file\n"
      " -f \"formula\"\ttranslate LTL "
      "into never claim\n"
      " -F file\tlike -f, but with the LTL "
      "formula stored in a 1-line file\n"
      " -d\t\tdisplay automata (D)escription at each step\n"
      " -s\t\tcomputing time and automata sizes (S)tatistics\n"
      " -l\t\tdisable (L)ogic formula simplification\n"
      " -p\t\tdisable a-(P)osteriori simplification\n"
      " -o\t\tdisable (O)n-the-fly simplification\n"
      " -c\t\tdisable strongly (C)onnected components simplification\n"
      " -a\t\tdisable trick in (A)ccepting conditions\n"
      " -H\t\twrite the automaton in the (H)OA format\n"
      " -g\t\twrite the automaton as a (G)raphviz graph\n"
      " -r\t\t(R)educe the automaton further\n";
  return text;
}

std::vector<std::string> split_args(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      // A quote begins a word even with nothing inside, so `''` yields an empty argument. `-f 'p U
      // q'` gives two words, the second with its blanks.
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

static bool digit(char c) { return c >= '0' && c <= '9'; }

std::string mask_times(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && digit(text[j])) j++;
    // A time is digits, a point, exactly six digits and an s. In `12.000345s` j stops at the point
    // and j + 7 is the s; in `7.0000001s` that place holds a digit, so the text stays.
    bool figure = j > i && j + 7 < text.size() && text[j] == '.' && text[j + 7] == 's' &&
                  std::all_of(text.begin() + static_cast<long>(j) + 1, text.begin() + static_cast<long>(j) + 7, digit);
    if (figure) {
      out += "<T>";
      i = j + 8;
    } else if (j > i) {
      out.append(text, i, j - i);
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::vector<std::string> collection_formulas(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".ltl") files.push_back(e.path());
  // Directory order is unspecified; sorting the paths gives every run the same sequence of
  // formulas.
  std::sort(files.begin(), files.end());
  std::vector<std::string> formulas;
  for (const auto& path : files) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) formulas.push_back(line);
  }
  return formulas;
}

}  // namespace kestro_test
