// The translation for JavaScript: one C function that takes the formula and
// the options as bits and answers in JSON, so that the page needs neither
// embind nor a copy of the data types.  Built only for WebAssembly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "kestro/kestro.hpp"

namespace {

// The options as the page sends them, one bit per switch of the command.
enum : unsigned {
  NO_LOGIC = 1u << 0,      // -l
  NO_AUTOMATON = 1u << 1,  // -p
  NO_ON_THE_FLY = 1u << 2, // -o
  NO_SCC = 1u << 3,        // -c
  NO_TRICK = 1u << 4,      // -a
  REDUCE = 1u << 5,        // -r
  DESCRIBE = 1u << 6,      // -d
  STATISTICS = 1u << 7,    // -s
};

kestro::Options options_of(unsigned bits) {
  kestro::Options o;
  o.logic_simplification = !(bits & NO_LOGIC);
  o.automaton_simplification = !(bits & NO_AUTOMATON);
  o.on_the_fly_simplification = !(bits & NO_ON_THE_FLY);
  o.scc_simplification = !(bits & NO_SCC);
  o.acceptance_trick = !(bits & NO_TRICK);
  o.reduce = bits & REDUCE;
  o.describe = bits & DESCRIBE;
  o.statistics = bits & STATISTICS;
  return o;
}

// A JSON string literal; bytes that are not valid UTF-8 reach JavaScript as
// U+FFFD through the page's decoder, so they are passed on as they are.
void put_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void put_field(std::string& out, const char* name, std::string_view text) {
  out += ",\"";
  out += name;
  out += "\":";
  put_string(out, text);
}

void put_number(std::string& out, const char* name, std::size_t n) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(n);
}

const char* kind_name(kestro::ErrorKind kind) {
  switch (kind) {
    case kestro::ErrorKind::syntax: return "syntax";
    case kestro::ErrorKind::formula_too_long: return "formula_too_long";
    case kestro::ErrorKind::out_of_memory: return "out_of_memory";
    case kestro::ErrorKind::internal: return "internal";
  }
  return "internal";
}

// The automaton's size as the page shows it: states, and transitions as
// the claim's guard alternatives (HOA edges).
void put_automaton(std::string& out, const kestro::Translation& t) {
  const kestro::Automaton& a = *t.automaton();
  std::size_t cubes = 0;
  for (const kestro::Edge& e : a.edges) cubes += e.guard.size();
  out += "{\"ok\":true";
  put_number(out, "states", a.states.size());
  put_number(out, "transitions", cubes);
  put_field(out, "claim", t.text(kestro::Output::never_claim));
  put_field(out, "hoa", t.text(kestro::Output::hoa));
  put_field(out, "dot", t.text(kestro::Output::dot));
}

// The report's parts; `offset` counts bytes of the formula as the page sent
// it, in UTF-8.
void put_error(std::string& out, const kestro::Error& e) {
  out += "{\"ok\":false";
  put_field(out, "kind", kind_name(e.kind));
  put_field(out, "message", e.message);
  put_field(out, "token", e.token);
  put_number(out, "offset", e.offset);
}

std::string answer(std::string_view formula, unsigned bits) {
  std::string out;
  try {
    kestro::Translation t = kestro::translate_to_automaton(formula, options_of(bits));
    if (t.automaton()) put_automaton(out, t);
    else put_error(out, *t.error());
    put_field(out, "listing", t.listing());
  } catch (const std::bad_alloc&) {
    out = "{\"ok\":false,\"kind\":\"out_of_memory\",\"message\":\"not enough memory\",\"token\":\"\",\"offset\":0,"
          "\"listing\":\"\"";
  }
  out += '}';
  return out;
}

}  // namespace

extern "C" {

// Translates the UTF-8 text `formula` of `length` bytes with the option
// bits; the answer is a NUL-terminated JSON object in memory of malloc, for
// kestro_web_free(), or null when even that does not fit.
char* kestro_web_translate(const char* formula, std::uint32_t length, std::uint32_t bits) {
  try {
    std::string json = answer(std::string_view(formula, length), bits);
    char* copy = static_cast<char*>(std::malloc(json.size() + 1));
    if (copy) std::memcpy(copy, json.c_str(), json.size() + 1);
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void kestro_web_free(char* answer) { std::free(answer); }

}
