// The command: the option scan, the -F file, the extra-file mode and the
// exit status, over one translation object.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "translation.hpp"

namespace kestro {

namespace {

// Opens a file for reading; a directory opens on Linux but cannot be read,
// so it counts as a file that cannot be opened, and so does a device when
// `devices` is false: a character device such as /dev/zero never ends.
std::FILE* open_readable(const char* name, bool devices = true) {
  std::FILE* f = std::fopen(name, "r");
  struct stat st;
  if (f && fstat(fileno(f), &st) == 0 &&
      (S_ISDIR(st.st_mode) || (!devices && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))))) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// Copies src into dst byte for byte and returns dst, still open and
// positioned after the copy; null when either file cannot be opened or src
// cannot be read.  src may be a file or a pipe, not a device.
std::FILE* cpyfile(const char* src, const char* dst) {
  std::FILE* in = open_readable(src, false);
  std::FILE* out = std::fopen(dst, "w");
  bool copied = in && out;
  if (copied) {
    char buf[1024];
    std::size_t n;
    while (copied && (n = std::fread(buf, 1, sizeof buf, in)) > 0) copied = std::fwrite(buf, 1, n, out) == n;
    copied = copied && !std::ferror(in);
  }
  if (in) std::fclose(in);
  if (!copied && out) std::fclose(out);
  return copied ? out : nullptr;
}

// The first line of the -F file (at most FORMULA_MAX characters); a file
// that cannot be read is reported like a missing one.
std::string read_formula_file(Internal& k, const char* name) {
  std::FILE* f = open_readable(name);
  if (!f) {
    k.print_std("kestro: cannot open %s\n", name);
    k.alldone(1);
  }
  char buf[FORMULA_MAX + 1];
  if (!std::fgets(buf, sizeof buf, f)) {
    bool failed = std::ferror(f);
    buf[0] = '\0';
    if (failed) {
      std::fclose(f);
      k.print_std("kestro: cannot open %s\n", name);
      k.alldone(1);
    }
  }
  std::fclose(f);
  return buf;
}

// Output is only known to be written once it is flushed.
void finish_writing(Internal& k, std::FILE* f) {
  if (std::fflush(f) != 0 || std::ferror(f)) k.write_failed(errno);
}

// The run of the command up to its exit status; failures throw Abort.
int drive(Internal& k, int argc, char** argv, std::string& out1) {
  const char* formula = nullptr;  // the text after -f
  bool has_formula = false;
  const char* formula_file = nullptr;
  bool has_file = false;
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    switch (argv[i][1]) {
      case 'a': k.options.acceptance_trick = false; break;
      case 'c': k.options.scc_simplification = false; break;
      case 'd': k.options.describe = true; break;
      case 'l': k.options.logic_simplification = false; break;
      case 'o': k.options.on_the_fly_simplification = false; break;
      case 'p': k.options.automaton_simplification = false; break;
      case 'r': k.options.reduce = true; break;
      case 's': k.options.statistics = true; break;
      case 'H': k.options.output = Output::hoa; break;
      case 'g': k.options.output = Output::dot; break;
      case 'f': formula = argv[i + 1]; has_formula = true; i++; break;
      case 'F': formula_file = argv[i + 1]; has_file = true; i++; break;
      default: k.usage();
    }
    i++;
  }
  std::string file_formula;
  if (has_file) {
    if (!formula_file) k.usage();  // -F without a file name
    file_formula = read_formula_file(k, formula_file);
    formula = file_formula.c_str();
    has_formula = true;
  }
  if (!has_formula) k.usage();
  int left = argc - i;
  if (left < 0) k.usage();
  if (left == 0) {
    k.load_formula(formula);
    k.run();
    finish_writing(k, stdout);
    return k.tl_errs;
  }

  out1 = "_tmp1_";
  std::FILE* out = cpyfile(argv[i], "_tmp2_");
  if (!out) {
    k.print_std("kestro: cannot cp %s to %s\n", argv[i], "_tmp2_");
    k.alldone(1);
  }
  k.file_out.file = out;
  k.tl_out = &k.file_out;
  k.load_formula(formula);
  k.run();
  finish_writing(k, stdout);
  k.file_out.file = nullptr;
  int closed = std::fclose(out);
  if (closed != 0) k.write_failed(errno);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Internal k;
  k.std_out.file = stdout;
  k.show_progress = isatty(STDERR_FILENO);
  std::string out1;  // scratch file removed on failure
  try {
    try {
      int status = drive(k, argc, argv, out1);
      k.clear_progress();
      return status;
    } catch (const std::bad_alloc&) {
      k.clear_progress();
      k.fatal("not enough memory", nullptr);
    }
  } catch (const Abort& abort) {
    k.clear_progress();
    if (!out1.empty()) unlink(out1.c_str());
    return abort.status;
  }
}

}  // namespace kestro
