// A small deterministic generator: the same seed gives the same formulas and
// words on every platform and standard library (unlike <random>'s
// distributions), so a failing case can be reproduced from its seed alone.
#ifndef KESTRO_TESTS_SEMANTIC_RANDOM_HPP
#define KESTRO_TESTS_SEMANTIC_RANDOM_HPP

#include <cstdint>

namespace kestro_sem {

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  // splitmix64
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // Uniform in [0, n); n > 0.  The modulo bias is irrelevant for tests.
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

  // Uniform in [lo, hi].
  unsigned between(unsigned lo, unsigned hi) { return lo + below(hi - lo + 1); }

  // True with the given probability in percent.
  bool chance(unsigned percent) { return below(100) < percent; }

 private:
  std::uint64_t state_;
};

}  // namespace kestro_sem

#endif
