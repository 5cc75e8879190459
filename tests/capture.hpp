// What a piece of code makes a translation object print on its standard
// output stream (and through tl_out, which points there unless a test moves
// it), caught in a string; the stream is as before afterwards, also when
// the code ends the translation.
#ifndef KESTRO_TESTS_CAPTURE_HPP
#define KESTRO_TESTS_CAPTURE_HPP

#include <optional>
#include <string>

#include "translation.hpp"

namespace kestro_test {

template <typename F>
std::string capture(kestro::Internal& k, F print) {
  struct Restore {
    kestro::Internal& k;
    kestro::Stream saved;
    ~Restore() { k.std_out = saved; }
  } restore{k, k.std_out};
  std::string text;
  k.std_out = kestro::Stream{&text, nullptr};
  print();
  return text;
}

// How a call that must end the translation went: the status of the Abort
// it threw (none when it returned) and what it printed on the way.
struct Ending {
  std::optional<int> status;
  std::string text;
};

template <typename F>
Ending ending(kestro::Internal& k, F call) {
  Ending e;
  e.text = capture(k, [&] {
    try {
      call();
    } catch (const kestro::Abort& abort) {
      e.status = abort.status;
    }
  });
  return e;
}

}  // namespace kestro_test

#endif
