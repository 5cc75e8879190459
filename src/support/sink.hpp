// Where the stages' text goes: the final automaton, the -d listings and the
// -s figures.
#ifndef KESTRO_SUPPORT_SINK_HPP
#define KESTRO_SUPPORT_SINK_HPP

#include <string_view>

namespace kestro {

// Text put piece after piece.
class Sink {
 public:
  virtual void put(std::string_view text) = 0;

 protected:
  ~Sink() = default;
};

// A construction's listings and statistics, its clock and its progress
// line, as the translation that runs it keeps them.
class Report : public Sink {
 public:
  virtual void start_clock() = 0;                    // a timed step begins
  virtual void report_time(const char* label) = 0;  // it ends: the -s label line
  virtual void tick(const char* stage, int states, int transitions) = 0;  // progress

 protected:
  ~Report() = default;
};

}  // namespace kestro

#endif
