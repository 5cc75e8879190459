// What every layer of one translation uses: the options, the output
// streams, the progress line, the clock of -s, the bit sets and the pooled
// memory.  The layers above derive from it, in the order of the data flow:
// the front end (ltl/), the default construction (exact/), the translation.
#ifndef KESTRO_SUPPORT_COMMON_HPP
#define KESTRO_SUPPORT_COMMON_HPP

#include <cassert>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kestro/kestro.hpp"
#include "hash.hpp"

namespace kestro {

// The three kinds of bit set; the kind selects the length.
enum : int { NODE_SET = 0, SYM_SET = 1, SCC_SET = 2 };

using Set = std::uint32_t*;

// Seconds and microseconds of user CPU time.
struct TimeVal {
  std::int64_t tv_sec;
  std::int64_t tv_usec;
};

inline constexpr int FORMULA_MAX = 4095;  // characters of one formula
inline constexpr int A_LARGE = 80;        // first size class of the big blocks

// Thrown where a translation ends early (an error report, the usage text):
// the entry point of the translation catches it and takes its status.
struct Abort {
  int status;  // the exit status the translation ends with
};

// Where output goes: appended to a string (the library's result) or
// written to a file (the command's standard output, or _tmp2_).
struct Stream {
  std::string* text = nullptr;  // the string appended to, if any
  std::FILE* file = nullptr;    // else the file written
};

// Pure helpers on sets and hashes: nothing here depends on a translation.
inline constexpr int mod = 32;  // bits per set word
inline std::uint32_t set_bit(int element) { return 1u << (element % mod); }
inline void add_set(Set s, int element) { s[element / mod] |= set_bit(element); }
inline void rem_set(Set s, int element) { s[element / mod] &= ~set_bit(element); }
inline std::uint32_t in_set(const std::uint32_t* s, int element) { return s[element / mod] & set_bit(element); }
int timeval_subtract(TimeVal* result, TimeVal* x, TimeVal* y);

struct Common {
  Common() = default;
  virtual ~Common();
  Common(const Common&) = delete;
  Common& operator=(const Common&) = delete;

  // ------------------------------------------------------------ options --
  Options options;  // as the command line or the library's caller set them

  // --------------------------------------------------------------- output --
  Stream std_out;              // the command's standard output
  Stream file_out;             // _tmp2_ in the extra-file mode
  Stream* tl_out = &std_out;   // where the automata and the claim go

  void write(Stream& to, const char* bytes, std::size_t size);
  [[noreturn]] void write_failed(int error);
  void put(std::string_view s) { write(*tl_out, s.data(), s.size()); }
  void putc_out(char c) { write(*tl_out, &c, 1); }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void put_std(std::string_view s) { write(std_out, s.data(), s.size()); }
  void print_std(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(Stream& to, const char* format, std::va_list args);

  // Ends the translation with `status`; its entry point catches the throw.
  [[noreturn]] void alldone(int status);
  // The one report of every error, then the end of the translation.  The
  // front end writes the report: it knows the formula and the read position.
  [[noreturn]] void fatal(std::string_view message, const char* argument = nullptr) {
    report_error(message, argument);
    alldone(1);
  }
  virtual void report_error(std::string_view message, const char* argument) = 0;

  // ------------------------------------------------------------ progress --
  // The command on a terminal shows a progress line on standard error once a
  // translation has run for a while; the stages tick it as they build.
  bool show_progress = false;     // standard error is a terminal and the command runs
  unsigned progress_ticks = 0;   // ticks since the clock was last read
  bool progress_visible = false;  // a progress line stands on the terminal
  std::chrono::steady_clock::time_point progress_start, progress_shown;  // of the run, of the line

  void tick(const char* stage, int states, int transitions) {
    if (show_progress && (++progress_ticks & 1023) == 0) show_progress_line(stage, states, transitions);
  }
  void show_progress_line(const char* stage, int states, int transitions);
  void clear_progress();
  static std::string progress_text(const char* stage, int states, int transitions);

  // ---------------------------------------------------------------- clock --
  TimeVal clock_start{};  // user CPU time of the thread at the start of a step

  void start_clock();
  void report_time(const char* label);

  // ----------------------------------------------------------------- sets --
  int node_size = 0;  // words of a set of alternating states
  int sym_size = 0;   // words of a set of predicates
  int scc_size = 0;   // words of a set of components

  // The operations are inline: every stage calls them, and a build without
  // link-time optimization (the WebAssembly one) would otherwise call them
  // across files.
  int set_size(int kind) const { return kind == SYM_SET ? sym_size : kind == SCC_SET ? scc_size : node_size; }
  Set new_set(int kind) { return static_cast<Set>(tl_emalloc(set_size(kind) * mod / 8)); }
  void clear_set(Set s, int kind) {
    for (int i = 0; i < set_size(kind); i++) s[i] = 0;
  }
  Set make_set(int element, int kind) {
    Set s = new_set(kind);
    if (element != -1) add_set(s, element);
    return s;
  }
  void copy_set(const std::uint32_t* from, Set to, int kind) {
    for (int i = 0; i < set_size(kind); i++) to[i] = from[i];
  }
  Set dup_set(const std::uint32_t* s, int kind) {
    Set d = new_set(kind);
    copy_set(s, d, kind);
    return d;
  }
  void merge_sets(Set to, const std::uint32_t* from, int kind) {
    for (int i = 0; i < set_size(kind); i++) to[i] |= from[i];
  }
  void do_merge_sets(Set to, const std::uint32_t* a, const std::uint32_t* b, int kind) {
    for (int i = 0; i < set_size(kind); i++) to[i] = a[i] | b[i];
  }
  int empty_intersect_sets(const std::uint32_t* a, const std::uint32_t* b, int kind) const {
    std::uint32_t any = 0;
    for (int i = 0; i < set_size(kind); i++) any |= a[i] & b[i];
    return any == 0;
  }
  int empty_set(const std::uint32_t* s, int kind) const {
    std::uint32_t any = 0;
    for (int i = 0; i < set_size(kind); i++) any |= s[i];
    return any == 0;
  }
  int same_sets(const std::uint32_t* a, const std::uint32_t* b, int kind) const {
    std::uint32_t diff = 0;
    for (int i = 0; i < set_size(kind); i++) diff |= a[i] ^ b[i];
    return diff == 0;
  }
  int included_set(const std::uint32_t* a, const std::uint32_t* b, int kind) const {
    std::uint32_t outside = 0;
    for (int i = 0; i < set_size(kind); i++) outside |= a[i] & ~b[i];
    return outside == 0;
  }
  int* list_set(const std::uint32_t* s, int kind);
  // Equal sets of a kind have equal hashes (all words are hashed).
  std::uint64_t hash_set(const std::uint32_t* s, int kind) const {
    std::uint64_t h = 0;
    for (int i = 0; i < set_size(kind); i++) h = hash_mix(h, s[i]);
    return h;
  }

  // --------------------------------------------------------------- memory --
  std::uint64_t* freelist[A_LARGE] = {};  // free pooled blocks per size class
  std::vector<void*> chunks;              // every piece obtained, given back at destruction
  long req[A_LARGE] = {};                 // blocks of the last refill per class
  long event[3][A_LARGE] = {};            // pooled, allocated, freed blocks per class
  std::int64_t All_Mem = 0;               // bytes obtained from the system
  void* obtain(std::size_t bytes);
  void refill(int cls);
  void* big_block(int cls);
  [[noreturn]] void double_free();

  // A block is whole 8-byte cells: one header cell (the class, with a marker
  // while in use), then the payload.  A released block keeps its class in
  // the header (marker cleared) and the link of its free list in its first
  // payload cell, so that no link value can be mistaken for the marker.
  // Inline, as the set operations are: they are called from every stage.
  static constexpr std::uint64_t kInUse = 0x55000000u;      // the marker
  static constexpr std::uint64_t kMarkerMask = 0xFF000000u;
  static constexpr std::uint64_t kClassMask = 0x00FFFFFFu;
  static constexpr int kCell = 8;
  enum { POOL_ROW = 0, ALLOCS_ROW = 1, FREES_ROW = 2 };  // the rows of `event`
  static int size_class(int len) { return (len - 1) / kCell + 2; }
  static std::uint64_t*& link_of(std::uint64_t* block) { return *reinterpret_cast<std::uint64_t**>(block + 1); }

  void* tl_emalloc(int len) {
    assert(len >= 1);
    int cls = size_class(len);
    if (cls >= A_LARGE) return big_block(cls);
    if (!freelist[cls]) refill(cls);
    std::uint64_t* block = freelist[cls];
    freelist[cls] = link_of(block);
    event[ALLOCS_ROW][cls]++;
    block[0] = static_cast<std::uint64_t>(cls) | kInUse;
    std::memset(block + 1, 0, static_cast<std::size_t>(cls - 1) * kCell);
    return block + 1;
  }
  void tfree(void* p) {
    std::uint64_t* block = static_cast<std::uint64_t*>(p) - 1;
    if ((block[0] & kMarkerMask) != kInUse) double_free();
    int cls = static_cast<int>(block[0] & kClassMask);
    block[0] = static_cast<std::uint64_t>(cls);
    if (cls >= A_LARGE) {
      event[FREES_ROW][0]++;
      return;
    }
    link_of(block) = freelist[cls];
    freelist[cls] = block;
    event[FREES_ROW][cls]++;
  }
  void pool_stats();  // the -s table of the pools

  // A typed view of tl_emalloc for records and arrays of records.  A
  // record is requested at its size where pointers have 64 bits, so that
  // the size classes, and with them the -s table and the big blocks of -d,
  // are the same where pointers are narrower (wasm32).
  template <typename T>
  T* tl_alloc(int count = 1) {
    static_assert(sizeof(void*) == 8 ? sizeof(T) == size64<T>() : sizeof(T) <= size64<T>());
    return static_cast<T*>(tl_emalloc(size64<T>() * count));
  }
  template <typename T>
  static constexpr int size64() {
    if constexpr (std::is_pointer_v<T>) return 8;
    else if constexpr (std::is_arithmetic_v<T>) return static_cast<int>(sizeof(T));
    else return T::size64;  // each pooled record states it
  }
};

}  // namespace kestro

#endif
