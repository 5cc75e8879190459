// Running the built kestro executable from tests: the command as it is used,
// with its argument vector, exit status and files; and those files.
#ifndef KESTRO_TESTS_HARNESS_HPP
#define KESTRO_TESTS_HARNESS_HPP

#include <string>
#include <vector>

namespace kestro_test {

struct RunResult {
  int status = -1;       // exit status, or 128 + signal number
  bool signaled = false; // ended by a signal
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

// Path of the kestro executable under test.
std::string kestro_binary();

// Runs the executable with `args` (argv[1..]) in directory `dir` (the
// current directory when empty).
RunResult run_kestro(const std::vector<std::string>& args, const std::string& dir = "");

// A fresh, empty, private directory under the system's temporary directory.
std::string make_temp_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// The usage text kestro prints on standard output for a command line it
// cannot use.
const std::string& usage_text();

}  // namespace kestro_test

#endif
