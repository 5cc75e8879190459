// Prints the claim of the formula given as its argument, then the status.
#include <kestro/kestro.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  kestro::Options options;
  options.describe = false;
  kestro::Result r = kestro::translate(argv[1], options);
  std::fwrite(r.text.data(), 1, r.text.size(), stdout);
  std::printf("status %d\n", r.status);
  return 0;
}
