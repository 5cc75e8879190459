// What a piece of code writes to the translator's output stream (tl_out),
// caught in memory; tl_out is standard output again afterwards.
#ifndef KESTRO_TESTS_CAPTURE_HPP
#define KESTRO_TESTS_CAPTURE_HPP

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kestro.hpp"

namespace kestro_test {

template <typename F>
std::string capture(F print) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  kestro::tl_out = f;
  print();
  std::fclose(f);
  kestro::tl_out = stdout;
  std::string text(buf, len);
  std::free(buf);
  return text;
}

}  // namespace kestro_test

#endif
