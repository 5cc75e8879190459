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

// The words of a case file's command line: blanks separate them, single
// quotes group.
std::vector<std::string> split_args(const std::string& line);

// The text with every "%i.%06is" figure of the -s lines as "<T>": the CPU
// times are the only bytes that differ from run to run.
std::string mask_times(const std::string& text);

// The formulas of the .ltl collections in `dir`, one per line, files in
// name order.
std::vector<std::string> collection_formulas(const std::string& dir);

// A run under AddressSanitizer costs several times as much: the long tests
// look at a sample there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace kestro_test

#endif
