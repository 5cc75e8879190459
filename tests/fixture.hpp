// The fixture of the in-process tests: a translation object of the test's
// own, so that every test starts from the state a translation starts from,
// in any order and in one process.  What the object prints outside of
// capture() collects in `out`.
#ifndef KESTRO_TESTS_FIXTURE_HPP
#define KESTRO_TESTS_FIXTURE_HPP

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "capture.hpp"
#include "support/sink.hpp"
#include "translation.hpp"
#include "tree_builder.hpp"

namespace kestro_test {

template <typename Base = ::testing::Test>
class WithInternal : public Base {
 protected:
  WithInternal() { k.std_out.text = &out; }

  std::string out;
  kestro::Internal k;

  template <typename F>
  std::string capture(F print) {
    return kestro_test::capture(k, print);
  }
  template <typename F>
  Ending ending(F call) {
    return kestro_test::ending(k, call);
  }
  kestro::Node* build(std::string_view text) { return kestro_test::build(k, text); }
  std::string dumped(const kestro::Node* n) { return kestro_test::dumped(k, n); }
};

// A report for a stage run on its own: its listings collect in `text`; the
// clock and the progress line are left out.
class TextReport final : public kestro::Report {
 public:
  std::string text;
  void put(std::string_view s) override { text += s; }
  void start_clock() override {}
  void report_time(const char*) override {}
  void tick(const char*, int, int) override {}
};

}  // namespace kestro_test

#endif
