// Prints what the command prints for every formula of a file under every
// option set given, through translate(), in one process: built natively and
// for WebAssembly, the two listings must be equal byte for byte (but for the
// times of -s).
//   outputs_driver FORMULAS OPTION-SET...   e.g. outputs_driver all.ltl "" "-r -d"
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "kestro/kestro.hpp"
#include "option_letters.hpp"

namespace {

// The switches of one option set, written as on the command line.
bool parse_options(const std::string& words, kestro::Options& o) {
  std::istringstream in(words);
  std::string w;
  while (in >> w) {
    if (w.size() != 2 || w[0] != '-' || !kestro_test::set_option(w[1], o)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: outputs_driver FORMULAS OPTION-SET...\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "outputs_driver: cannot open " << argv[1] << "\n";
    return 2;
  }
  std::vector<std::string> formulas;
  for (std::string line; std::getline(file, line);)
    if (!line.empty()) formulas.push_back(line);
  std::vector<kestro::Options> sets;
  for (int i = 2; i < argc; i++) {
    kestro::Options o;
    if (!parse_options(argv[i], o)) {
      std::cerr << "outputs_driver: bad option set '" << argv[i] << "'\n";
      return 2;
    }
    sets.push_back(o);
  }
  // Written in pieces of 64 KiB: under Node each write is a call out of the
  // module and a system call, which would weigh in the benchmark of the
  // translations.
  std::string out;
  auto flush = [&out] {
    bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return written;
  };
  for (const std::string& f : formulas) {
    for (std::size_t i = 0; i < sets.size(); i++) {
      kestro::Result r = kestro::translate(f, sets[i]);
      out.append("=== ").append(argv[i + 2]).append(" | ").append(f).append("\n").append(r.text);
      out.append("=== status ").append(std::to_string(r.status)).append("\n");
    }
    if (out.size() >= 65536 && !flush()) return 1;
  }
  return flush() && std::fflush(stdout) == 0 ? 0 : 1;
}
