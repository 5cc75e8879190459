// libFuzzer target on the library entry point.  The first two bytes pick
// the options (every one of them), the rest is the formula, any bytes at
// all.  Each input is
// translated twice: the second answer must be the first one, so that no
// translation leaves anything behind for the next.
#include <kestro/kestro.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  kestro::Options o;
  const std::uint8_t bits = data[0];
  o.logic_simplification = !(bits & 1);
  o.automaton_simplification = !(bits & 2);
  o.on_the_fly_simplification = !(bits & 4);
  o.scc_simplification = !(bits & 8);
  o.acceptance_trick = !(bits & 16);
  o.describe = bits & 32;
  o.reduce = bits & 128;
  const kestro::Output outputs[] = {kestro::Output::never_claim, kestro::Output::hoa, kestro::Output::dot};
  o.output = outputs[data[1] % 3];
  // -s prints CPU times, which differ between the two runs.
  std::string_view formula(reinterpret_cast<const char*>(data + 2), size - 2);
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
