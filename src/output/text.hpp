// The pieces of text that the writers share.
#ifndef KESTRO_OUTPUT_TEXT_HPP
#define KESTRO_OUTPUT_TEXT_HPP

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "view.hpp"

namespace kestro {

// Text written in blocks: room is made before it is written, so that the
// literals of a guard are copied without a check of the size each.  Large
// automata have millions of lines: the writers put the text once it holds
// kBlock bytes, not a write per word.
class TextBuffer {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 16;  // bytes put at once

  void add(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
  }
  void add(char c) {
    *room(1) = c;
    used_++;
  }
  // At least n bytes free at the end; advance() then counts those written.
  char* room(std::size_t n) {
    if (used_ + n > data_.size()) data_.resize(std::max(2 * data_.size(), used_ + n));
    return data_.data() + used_;
  }
  void advance(std::size_t n) { used_ += n; }
  std::string_view text() const { return {data_.data(), used_}; }
  std::size_t size() const { return used_; }
  void clear() { used_ = 0; }

 private:
  std::vector<char> data_;  // the room; the text is its first used_ bytes
  std::size_t used_ = 0;
};

// Guards as conjunctions joined by `conj`, `none` for one without a
// literal.  Each literal's text, the conjunction before it, is made once:
// large claims write millions of literals (45 MB of them at ccj-alpha 16
// under -r), and a guard is then one copy per literal, of a fixed 16 bytes
// where the text is that short (the pool has that much to spare at its
// end), instead of three appends.
class GuardText {
 public:
  // The predicates by their names, or (HOA) by their numbers.
  GuardText(const AutomatonView& a, std::string_view conj, bool numbered = false) : a_(a), conj_(conj.size()) {
    for (std::size_t p = 0; p < a.predicates.size(); p++)
      for (bool positive : {false, true}) {
        const std::string number = numbered ? std::to_string(p) : std::string();
        const std::string_view name = numbered ? std::string_view(number) : a.predicates[p];
        const std::size_t from = pool_.size();
        pool_.insert(pool_.end(), conj.begin(), conj.end());
        if (!positive) pool_.push_back('!');
        pool_.insert(pool_.end(), name.begin(), name.end());
        texts_.push_back({from, pool_.size() - from});
        longest_ = std::max(longest_, pool_.size() - from);
      }
    pool_.resize(pool_.size() + kCopy);
  }

  void append(TextBuffer& out, const AutomatonView::Guard& g, std::string_view none) const {
    if (g.literals == 0) {
      out.add(none);
      return;
    }
    char* const start = out.room(g.literals * longest_ + kCopy);
    char* to = start;
    auto copy = [&](std::size_t from, std::size_t size) {
      if (size <= kCopy) std::memcpy(to, pool_.data() + from, kCopy);
      else std::memcpy(to, pool_.data() + from, size);
      to += size;
    };
    const AutomatonView::Literal* l = a_.literals.data() + g.first_literal;
    const Text& first = texts_[2 * std::size_t{l[0].predicate} + l[0].positive];
    copy(first.from + conj_, first.size - conj_);
    for (std::size_t i = 1; i < g.literals; i++) {
      const Text& t = texts_[2 * std::size_t{l[i].predicate} + l[i].positive];
      copy(t.from, t.size);
    }
    out.advance(static_cast<std::size_t>(to - start));
  }

 private:
  struct Text {
    std::size_t from;  // where in the pool
    std::size_t size;  // its bytes
  };
  static constexpr std::size_t kCopy = 16;  // bytes of the fixed copy
  const AutomatonView& a_;
  std::size_t conj_;             // bytes of the conjunction
  std::size_t longest_ = 0;      // bytes of the longest literal's text
  std::vector<char> pool_;       // the literals' texts, then kCopy bytes to spare
  std::vector<Text> texts_;      // by 2 * predicate + positive: conjunction, '!' if negative, name
};

// A double-quoted string of HOA and of the dot language: `"` and `\`
// escaped, so that the text shows as it is.
inline std::string quoted(std::string_view text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace kestro

#endif
