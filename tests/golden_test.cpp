// End-to-end runs of the executable against hand-derived outputs.  Each
// data/golden/NAME.case holds the command line (words separated by blanks,
// single quotes group) on its first line and the exact standard output after
// it.  What no run can fix is masked on both sides: the CPU times of the -s
// label lines ("<T>"), the byte total of the memory line ("<N>") and the
// size-class rows of the allocation table, whose classes follow from record
// layouts (each run of them becomes one "<class rows>" line).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace {

using kestro_test::mask_times;
using kestro_test::split_args;

namespace fs = std::filesystem;

fs::path golden_dir() { return fs::path(KESTRO_TEST_DATA) / "golden"; }

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(golden_dir()))
    if (entry.path().extension() == ".case") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A number printed with "%<width>ld": right-aligned, blanks only as padding.
bool padded_number(const std::string& field, size_t width) {
  size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  size_t digits = field.size() - first;
  if (!std::all_of(field.end() - static_cast<long>(digits), field.end(),
                   [](unsigned char c) { return std::isdigit(c); }))
    return false;
  return field.size() == std::max(width, digits);
}

bool class_row(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields.size() == 4 && padded_number(fields[0], 5) && padded_number(fields[1], 6) &&
         padded_number(fields[2], 6) && padded_number(fields[3], 6);
}

std::string mask(const std::string& text) {
  static const std::string memory = "total memory used: ";
  std::string out;
  std::istringstream lines(mask_times(text));
  std::string line;
  bool in_rows = false;
  while (std::getline(lines, line)) {
    bool newline = !lines.eof();
    if (class_row(line)) {
      if (!in_rows) out += "<class rows>\n";
      in_rows = true;
      continue;
    }
    in_rows = false;
    if (line.rfind(memory, 0) == 0 && padded_number(line.substr(memory.size()), 9)) line = memory + "<N>";
    out += line;
    if (newline) out += '\n';
  }
  return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Output) {
  std::string text = kestro_test::read_file((golden_dir() / (GetParam() + ".case")).string());
  size_t eol = text.find('\n');
  ASSERT_NE(eol, std::string::npos) << "case file without an argument line";
  std::vector<std::string> args = split_args(text.substr(0, eol));
  std::string expected = text.substr(eol + 1);

  std::string dir = kestro_test::make_temp_dir();  // a run must not depend on stray files
  kestro_test::RunResult r = kestro_test::run_kestro(args, dir);
  fs::remove_all(dir);
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(mask(r.out), mask(expected));
}

INSTANTIATE_TEST_SUITE_P(golden, Golden, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The masks themselves: they must hide only what varies between runs.
TEST(golden_mask, HidesTimesTotalsAndClassRows) {
  std::string out =
      "\nBuilding the Buchi automaton : 12.000345s\n1 states, 1 transitions\n"
      "\ntotal memory used:     10224\n size\t  pool\tallocs\t frees\n"
      "    2\t    63\t    40\t    12\n   79\t     1\t     1\t     0\n"
      "atrans\t     5\t     8\t     5\n";
  EXPECT_EQ(mask(out),
            "\nBuilding the Buchi automaton : <T>\n1 states, 1 transitions\n"
            "\ntotal memory used: <N>\n size\t  pool\tallocs\t frees\n<class rows>\n"
            "atrans\t     5\t     8\t     5\n");
  // Misformatted figures stay visible.
  EXPECT_EQ(mask("total memory used: 10224\n"), "total memory used: 10224\n");
  EXPECT_EQ(mask("  2\t 63\t 40\t 12\n"), "  2\t 63\t 40\t 12\n");
  EXPECT_EQ(mask("0.12s\n"), "0.12s\n");
  EXPECT_EQ(mask("7.0000001s\n"), "7.0000001s\n");
}

}  // namespace
