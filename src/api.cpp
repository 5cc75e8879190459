// The library's entry points: one translation object per call, its text or
// its automaton and error as data.
#include <new>

#include "output/data.hpp"
#include "output/writers.hpp"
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

namespace {

// Text put into a string.
class StringSink final : public Sink {
 public:
  explicit StringSink(std::string& text) : text(text) {}
  void put(std::string_view piece) override { text.append(piece); }

 private:
  std::string& text;
};

}  // namespace

Translation::Translation(std::variant<Automaton, Error> outcome, std::string listing,
                         std::shared_ptr<const detail::Written> written)
    : outcome_(std::move(outcome)), listing_(std::move(listing)), written_(std::move(written)) {}

std::string Translation::text(Output format) const {
  std::string text;
  if (!written_) return text;
  StringSink out(text);
  write_automaton(written_->view, format, written_->formula, out);
  return text;
}

// The translation of translate(), with the final automaton kept and the
// error report taken as data; the listings still go into the text.  The
// command prints its usage text for the empty formula: as data that is a
// syntax error at its start.
Translation translate_to_automaton(std::string_view formula, const Options& options) {
  std::string listing;
  Error error{ErrorKind::syntax, "empty formula", "", 0};
  if (formula.empty()) return Translation(std::move(error), std::move(listing), nullptr);
  Internal k;
  k.std_out.text = &listing;
  k.options = options;
  k.keep_automaton = true;
  error = {ErrorKind::internal, "cannot happen, translate_to_automaton", "", 0};  // unless the translation says more
  k.error_data = &error;
  try {
    try {
      k.load_formula(formula);
      k.run();
      if (!k.tl_errs && k.kept) {
        Automaton a = automaton_of(k.kept->view);
        return Translation(std::move(a), std::move(listing), std::move(k.kept));
      }
    } catch (const std::bad_alloc&) {
      k.kept.reset();  // what was kept may be what ran out
      k.error_kind = ErrorKind::out_of_memory;
      k.fatal("not enough memory", nullptr);
    }
  } catch (const Abort&) {
  }
  return Translation(std::move(error), std::move(listing), nullptr);
}

}  // namespace kestro
