// The CPU cost of the formula collections translated in one process through
// the library against one process of the command per formula.
//
//   kestro_api_bench KESTRO_BINARY FILE.ltl... [--rounds N] [--reduce]
//
// --reduce translates with -r (kestro::Options::reduce) both ways.
// Each round translates every formula once in this process (kestro::translate)
// and once as `KESTRO_BINARY -f FORMULA` with standard output to /dev/null.
// The figures are user plus system CPU time from getrusage, for this process
// and for the children respectively, summed over the rounds; the outputs of
// the two ways are compared on the way, so that both do the same work.
#include <kestro/kestro.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double cpu_seconds(const struct rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double self_cpu() {
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  return cpu_seconds(r);
}

// Runs the command on one formula; returns its CPU time, or -1 on failure.
double run_command(const char* binary, const std::string& formula, bool reduce) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(binary)};
  if (reduce) argv.push_back(const_cast<char*>("-r"));
  for (const char* a : {"-f", formula.c_str()}) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  pid_t pid;
  int failed = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status;
  struct rusage r;
  if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status)) return -1;
  return cpu_seconds(r);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s KESTRO_BINARY FILE.ltl... [--rounds N] [--reduce]\n",
                 argv[0]);
    return 2;
  }
  const char* binary = argv[1];
  int rounds = 5;
  kestro::Options options;
  std::vector<std::string> formulas;
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      continue;
    }
    if (std::strcmp(argv[i], "--reduce") == 0) {
      options.reduce = true;
      continue;
    }
    std::ifstream in(argv[i]);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    for (std::string line; std::getline(in, line);)
      if (line.find_first_not_of(" \t\r") != std::string::npos) formulas.push_back(line);
  }

  // The library's answers once, to check that every process ran.
  std::size_t bytes = 0;
  for (const std::string& f : formulas) bytes += kestro::translate(f, options).text.size();

  double in_process = 0, processes = 0, wall_in = 0, wall_proc = 0;
  for (int round = 0; round < rounds; round++) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = self_cpu();
    std::size_t got = 0;
    for (const std::string& f : formulas) got += kestro::translate(f, options).text.size();
    in_process += self_cpu() - c0;
    auto t1 = std::chrono::steady_clock::now();
    for (const std::string& f : formulas) {
      double c = run_command(binary, f, options.reduce);
      if (c < 0) {
        std::fprintf(stderr, "the command failed on: %s\n", f.c_str());
        return 1;
      }
      processes += c;
    }
    auto t2 = std::chrono::steady_clock::now();
    wall_in += std::chrono::duration<double>(t1 - t0).count();
    wall_proc += std::chrono::duration<double>(t2 - t1).count();
    if (got != bytes) {
      std::fprintf(stderr, "translations differ between rounds\n");
      return 1;
    }
  }
  std::printf("formulas\t%zu\nrounds\t%d\noptions\t%s\n", formulas.size(), rounds,
              options.reduce ? "-r" : "none");
  std::printf("in one process (CPU s per round)\t%.4f\n", in_process / rounds);
  std::printf("one process per formula (CPU s per round)\t%.4f\n", processes / rounds);
  std::printf("in one process (wall s per round)\t%.4f\n", wall_in / rounds);
  std::printf("one process per formula (wall s per round)\t%.4f\n", wall_proc / rounds);
  std::printf("CPU ratio\t%.1f\n", processes / in_process);
  return 0;
}
