// The library's entry point: one translation object per call.
#include <new>

#include "translation.hpp"

namespace kestro {

Result translate(std::string_view formula, const Options& options) {
  Result result{0, {}};
  Internal k;
  k.std_out.text = &result.text;
  k.options = options;
  try {
    try {
      k.load_formula(formula);
      k.run();
      result.status = k.tl_errs ? 1 : 0;
    } catch (const std::bad_alloc&) {
      k.fatal("not enough memory", nullptr);
    }
  } catch (const Abort& abort) {
    result.status = abort.status;
  }
  return result;
}

}  // namespace kestro
