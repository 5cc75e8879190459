// What every layer shares: the output streams and their failures, the
// formatted writes, the end of a translation, the clock of the -s steps and
// the progress line.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common.hpp"

namespace kestro {

namespace {

// The user CPU time of the calling thread: translations in other threads
// do not count towards this one's figures.
TimeVal thread_user_time() {
  struct rusage r;
  getrusage(RUSAGE_THREAD, &r);
  return {r.ru_utime.tv_sec, r.ru_utime.tv_usec};
}

}  // namespace

// A file that refuses a write ends the translation at once: nothing the
// rest of the run writes could reach it either.
void Common::write(Stream& to, const char* bytes, std::size_t size) {
  if (progress_visible) clear_progress();  // the terminal may show both streams
  if (to.text) to.text->append(bytes, size);
  else if (std::fwrite(bytes, 1, size, to.file) != size) write_failed(errno);
}

// The report goes to standard error, since the output is what failed.
void Common::write_failed(int error) {
  clear_progress();
  std::fprintf(stderr, "kestro: cannot write output: %s\n", std::strerror(error));
  alldone(1);
}

void Common::vprint(Stream& to, const char* format, std::va_list args) {
  if (!to.text) {
    if (std::vfprintf(to.file, format, args) < 0) write_failed(errno);
    return;
  }
  char small[256];
  std::va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    to.text->append(small, static_cast<std::size_t>(n));
  } else if (n > 0) {
    std::size_t at = to.text->size();
    to.text->resize(at + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(to.text->data() + at, static_cast<std::size_t>(n) + 1, format, again);
    to.text->resize(at + static_cast<std::size_t>(n));
  }
  va_end(again);
}

void Common::print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vprint(*tl_out, format, args);
  va_end(args);
}

void Common::print_std(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vprint(std_out, format, args);
  va_end(args);
}

// Ends the translation with `status`; its entry point catches the throw.
void Common::alldone(int status) { throw Abort{status}; }

void Common::start_clock() {
  if (options.statistics) clock_start = thread_user_time();
}

// Ends a timed step: the label line with the step's user time.
void Common::report_time(const char* label) {
  TimeVal end = thread_user_time(), begin = clock_start, diff;
  timeval_subtract(&diff, &end, &begin);
  print("\n%s %i.%06is", label, static_cast<int>(diff.tv_sec), static_cast<int>(diff.tv_usec));
}

// The text of the progress line, counts in words a reader expects: "1
// state", "2 states".
std::string Common::progress_text(const char* stage, int states, int transitions) {
  auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); };
  return std::string("kestro: ") + stage + ": " + count(states, " state, ", " states, ") +
         count(transitions, " transition", " transitions");
}

// Rewrites the progress line in place, at most four times a second, once
// the translation has run for two seconds.
void Common::show_progress_line(const char* stage, int states, int transitions) {
  auto now = std::chrono::steady_clock::now();
  if (now - progress_start < std::chrono::seconds(2)) return;
  if (progress_visible && now - progress_shown < std::chrono::milliseconds(250)) return;
  std::fprintf(stderr, "\r%s\033[K", progress_text(stage, states, transitions).c_str());
  std::fflush(stderr);
  progress_shown = now;
  progress_visible = true;
}

void Common::clear_progress() {
  if (!progress_visible) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_visible = false;
}

int timeval_subtract(TimeVal* result, TimeVal* x, TimeVal* y) {
  if (x->tv_usec < y->tv_usec) {
    x->tv_usec += 1000000;
    x->tv_sec -= 1;
  }
  result->tv_sec = x->tv_sec - y->tv_sec;
  result->tv_usec = x->tv_usec - y->tv_usec;
  return x->tv_sec < y->tv_sec;
}

}  // namespace kestro
