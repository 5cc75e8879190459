// The library entry point against the command: translate() must give the
// bytes and the status of `kestro -f FORMULA` with the same options, for
// every formula of the collections, for input the command line cannot
// carry, any number of times in one process and from several threads.
#include <gtest/gtest.h>

#include <kestro/kestro.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "option_letters.hpp"

namespace {

using kestro_test::run_kestro;

// The -f text of each golden case's command line.
std::vector<std::string> golden_formulas() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(KESTRO_TEST_DATA) + "/golden"))
    if (e.path().extension() == ".case") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> formulas;
  for (const auto& path : files) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> words = kestro_test::split_args(line);
    for (std::size_t i = 0; i + 1 < words.size(); i++)
      if (words[i] == "-f") formulas.push_back(words[i + 1]);
  }
  return formulas;
}

// The scalable families of the output corpus at their small sizes.
std::vector<std::string> family_formulas() {
  std::ifstream in(KESTRO_FAMILIES);
  std::vector<std::string> formulas;
  for (std::string line; std::getline(in, line);) {
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    if (std::stoi(line.substr(a + 1, b - a - 1)) <= 4) formulas.push_back(line.substr(b + 1));
  }
  return formulas;
}

// Under the sanitizers every run of the command costs several times as
// much: those builds compare every fourth formula, the normal build all.
constexpr std::size_t kStride = kestro_test::kSanitized ? 4 : 1;

// The formulas of the output corpus: the collections, the golden cases and
// the families.
std::vector<std::string> corpus_formulas() {
  std::vector<std::string> all = kestro_test::collection_formulas(KESTRO_FORMULAS);
  for (auto more : {golden_formulas(), family_formulas()}) all.insert(all.end(), more.begin(), more.end());
  std::vector<std::string> picked;
  for (std::size_t i = 0; i < all.size(); i += kStride) picked.push_back(all[i]);
  return picked;
}

kestro::Options options_of(const std::vector<std::string>& flags) {
  kestro::Options o;
  for (const std::string& f : flags) kestro_test::set_option(f[1], o);
  return o;
}

kestro_test::RunResult command(const std::string& formula, const std::vector<std::string>& flags) {
  std::vector<std::string> args = flags;
  args.push_back("-f");
  args.push_back(formula);
  return run_kestro(args);
}

void expect_same_as_command(const std::string& formula, const std::vector<std::string>& flags,
                            const kestro::Result& got) {
  kestro_test::RunResult want = command(formula, flags);
  std::string shown;
  for (const auto& f : flags) shown += f + " ";
  EXPECT_EQ(got.status, want.status) << shown << "-f " << formula;
  EXPECT_EQ(kestro_test::mask_times(got.text), kestro_test::mask_times(want.out)) << shown << "-f " << formula;
}

const std::vector<std::vector<std::string>> flag_sets = {
    {},     {"-d"}, {"-d", "-l"}, {"-d", "-p"}, {"-d", "-o"},        {"-d", "-c"},
    {"-d", "-a"}, {"-s"}, {"-H"},       {"-g"},       {"-d", "-s", "-o", "-a"},
    {"-r"},       {"-r", "-d", "-s"}, {"-r", "-H"},
};

// Every formula of the output corpus under each of its option sets, and
// with the statistics and the other formats, in one process one call after
// the other.
class TranslateCorpus : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(TranslateCorpus, GivesTheCommandsOutput) {
  std::vector<std::string> formulas = corpus_formulas();
  ASSERT_GT(formulas.size() * kStride, 200u);
  for (const std::string& f : formulas) expect_same_as_command(f, GetParam(), kestro::translate(f, options_of(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(OptionSets, TranslateCorpus, ::testing::ValuesIn(flag_sets),
                         [](const auto& info) {
                           std::string name = "plain";
                           if (!info.param.empty()) name.clear();
                           for (const std::string& f : info.param) name += f.substr(1);
                           return name;
                         });

// What the command answers for text it refuses, and for bytes it reads
// as the end of the formula.
TEST(Translate, GivesTheCommandsAnswerForBadInput) {
  const std::vector<std::string> inputs = {
      "",
      std::string(4096, 'p'),
      std::string(4095, 'p'),
      "p && \xc3\xa9",
      "\xff",
      "[] (p -> \x80 q)",
      "p U",
      "(p",
      "p -",
      "<- p",
      "#",
      "p && # q",
      "\t\"p\"\n",
  };
  for (const std::string& f : inputs) expect_same_as_command(f, {}, kestro::translate(f));
}

// A NUL byte is an unexpected character at its position: the answer is
// the command's for '#' there, with the NUL wherever the '#' shows.
TEST(Translate, ReportsANulByteWhereItStands) {
  const std::vector<std::string> with_hash = {"#", "p && #", "(p U #q)", "p#q", "[] (p -> <> #)"};
  for (std::string f : with_hash) {
    kestro_test::RunResult want = command(f, {});
    std::replace(want.out.begin(), want.out.end(), '#', '\0');
    std::replace(f.begin(), f.end(), '#', '\0');
    kestro::Result got = kestro::translate(f);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.text, want.out);
    EXPECT_NE(got.text.find('\0'), std::string::npos);
  }
}

// A view into a larger buffer: nothing after its end is read.
TEST(Translate, ReadsOnlyItsView) {
  std::string buffer = "p U q && r";
  kestro::Result part = kestro::translate(std::string_view(buffer).substr(0, 5));
  EXPECT_EQ(part.text, kestro::translate("p U q").text);
  EXPECT_EQ(part.status, 0);
}

// A failing translation leaves nothing behind for the next one.
TEST(Translate, LaterCallsGiveWhatAFreshCallGives) {
  const std::string f = "[] (p -> <> q) && <> r";
  kestro::Options d;
  d.describe = true;
  kestro::Result first = kestro::translate(f, d);
  kestro::translate("p U (");
  kestro::translate(std::string(5000, 'x'));
  kestro::translate("");
  kestro::translate("[] <> a && [] <> b && [] <> c", d);
  kestro::Result again = kestro::translate(f, d);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(again.text, first.text);
}

// Eight threads translate the same few hundred cases at once, each in its
// own order; every answer must be the single-threaded one.
TEST(TranslateThreads, EightThreadsGiveTheSingleThreadedAnswers) {
  std::vector<std::string> formulas = kestro_test::collection_formulas(KESTRO_FORMULAS);
  std::vector<std::pair<std::string, kestro::Options>> cases;
  for (const std::string& f : formulas) {
    cases.emplace_back(f, kestro::Options{});
    cases.emplace_back(f, options_of({"-d", "-o"}));
  }
  cases.emplace_back("p U (", kestro::Options{});
  cases.emplace_back("", kestro::Options{});
  cases.emplace_back(std::string(5000, 'q'), kestro::Options{});
  ASSERT_GE(cases.size(), 300u);

  std::vector<kestro::Result> expected;
  for (const auto& [f, o] : cases) expected.push_back(kestro::translate(f, o));

  ASSERT_NE(cases.size() % 7, 0u) << "the stride below must visit every case";

  constexpr int threads = 8;
  std::vector<std::vector<kestro::Result>> got(threads, std::vector<kestro::Result>(cases.size()));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    pool.emplace_back([&, t] {
      for (std::size_t n = 0; n < cases.size(); n++) {
        std::size_t i = (n * 7 + static_cast<std::size_t>(t) * 37) % cases.size();
        got[t][i] = kestro::translate(cases[i].first, cases[i].second);
      }
    });
  }
  for (std::thread& th : pool) th.join();
  for (int t = 0; t < threads; t++)
    for (std::size_t i = 0; i < cases.size(); i++) {
      EXPECT_EQ(got[t][i].status, expected[i].status) << cases[i].first;
      EXPECT_EQ(got[t][i].text, expected[i].text) << "thread " << t << ": " << cases[i].first;
    }
}

}  // namespace
