// libFuzzer target on the library entry point.  The first byte picks the
// options, the rest is the formula, any bytes at all.  Each input is
// translated twice: the second answer must be the first one, so that no
// translation leaves anything behind for the next.
#include <kestro/kestro.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kestro::Options o;
  std::uint8_t bits = data[0];
  o.logic_simplification = !(bits & 1);
  o.automaton_simplification = !(bits & 2);
  o.on_the_fly_simplification = !(bits & 4);
  o.scc_simplification = !(bits & 8);
  o.acceptance_trick = !(bits & 16);
  o.describe = bits & 32;
  // -s prints CPU times, which differ between the two runs.
  std::string_view formula(reinterpret_cast<const char*>(data + 1), size - 1);
  kestro::Result first = kestro::translate(formula, o);
  if (first.status != 0 && first.status != 1) __builtin_trap();
  kestro::Result second = kestro::translate(formula, o);
  if (second.status != first.status || second.text != first.text) __builtin_trap();
  if (bits & 64) {
    o.statistics = true;
    if (kestro::translate(formula, o).status != first.status) __builtin_trap();
  }
  return 0;
}
