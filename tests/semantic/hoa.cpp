/*
 * Reads an automaton from HOA text, accepting nothing but the layout kestro writes, and compares
 * it with a never claim. Reader takes the header before the body, because state numbers, edge
 * targets and predicate indices in the body are checked against counts the header gave; the first
 * departure throws HoaFormatError. Once the body is read, the stated properties are held against
 * completeness and determinism worked out from the labels by trying valuations. The conversion to
 * a claim and the comparison then use edge targets and predicate numbers directly as indices into
 * the result.
 */
#include "hoa.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestro_sem {

namespace {

[[noreturn]] void fail(size_t line, const std::string& what) {
  throw HoaFormatError("HOA, line " + std::to_string(line + 1) + ": " + what);
}

// substr shortens the count to what is left, so a text shorter than the prefix just compares
// unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A cursor over one line of the text.
class Cursor {
 public:
  Cursor(std::string_view text, size_t line) : rest_(text), line_(line) {}

  // Moves only on a full match. A failed attempt leaves the cursor where it was, so callers can
  // try alternatives and optional parts in turn.
  bool eat(std::string_view s) {
    if (!starts_with(rest_, s)) return false;
    rest_.remove_prefix(s.size());
    return true;
  }
  bool at(std::string_view s) const { return starts_with(rest_, s); }
  bool done() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

  void expect(std::string_view s, const std::string& where) {
    if (!eat(s)) fail(line_, "expected \"" + std::string(s) + "\" " + where);
  }
  void end(const std::string& where) {
    if (!done()) fail(line_, "unexpected \"" + std::string(rest_) + "\" " + where);
  }

  // A decimal number as %zu writes it: no sign, no leading zero.
  size_t number(const std::string& what) {
    size_t n = 0;
    while (n < rest_.size() && rest_[n] >= '0' && rest_[n] <= '9') n++;
    if (n == 0) fail(line_, "expected a number as " + what);
    // A lone 0 passes, 07 does not.
    if (n > 1 && rest_[0] == '0') fail(line_, "leading zero in " + what);
    // Eighteen digits stay below 10^18, which a 64-bit size_t holds, so the loop below cannot
    // overflow.
    if (n > 18) fail(line_, "implausibly large " + what);
    size_t value = 0;
    for (size_t i = 0; i < n; i++) value = value * 10 + static_cast<size_t>(rest_[i] - '0');
    rest_.remove_prefix(n);
    return value;
  }

  // A string of the format with the escapes \" and \\ only, unescaped.
  std::string quoted(const std::string& what) {
    if (!eat("\"")) fail(line_, "expected a quoted string as " + what);
    std::string out;
    for (;;) {
      if (rest_.empty()) fail(line_, "unterminated string in " + what);
      char c = rest_[0];
      rest_.remove_prefix(1);
      if (c == '"') return out;
      // The escaped character is consumed here and appended unseen by the test above, so an
      // escaped quote does not end the string.
      if (c == '\\') {
        if (rest_.empty() || (rest_[0] != '"' && rest_[0] != '\\'))
          fail(line_, "escape other than \\\" or \\\\ in " + what);
        c = rest_[0];
        rest_.remove_prefix(1);
      }
      out += c;
    }
  }

  size_t line() const { return line_; }

 private:
  std::string_view rest_;
  size_t line_;
};

// The header items in the order kestro writes them.
constexpr std::array<std::string_view, 8> kHeaderOrder = {
    "HOA", "name", "States", "Start", "AP", "acc-name", "Acceptance", "properties"};

// Dropping the final newline first means "a\nb\n" gives two lines and no empty third. The result
// has at least one entry, which lets header() report on the last line without a check. The views
// point into the caller's text.
std::vector<std::string_view> lines_of(std::string_view text) {
  if (text.empty() || text.back() != '\n') fail(0, "text does not end with a newline");
  std::vector<std::string_view> out;
  text.remove_suffix(1);
  for (;;) {
    // On the last line k is npos, and substr(0, npos) takes all that remains.
    size_t k = text.find('\n');
    out.push_back(text.substr(0, k));
    if (k == std::string_view::npos) return out;
    text.remove_prefix(k + 1);
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : lines_(lines_of(text)) {}

  Hoa read() {
    Hoa a{};
    size_t i = header(a);
    body(a, i);
    // state() already refuses a number at or above the header's count, so only too few states can
    // show up here. body() has left i on the --END-- line, which the message then names.
    if (a.states.size() != states_)
      fail(i, "States: " + std::to_string(states_) + " but " + std::to_string(a.states.size()) +
                  " states in the body");
    // Checked both ways: a property that is stated must hold, and one that holds must be stated.
    if (is_complete(a) != a.complete_stated)
      fail(properties_line_, a.complete_stated ? "states complete, which does not hold"
                                               : "omits complete, which holds");
    if (is_deterministic(a) != a.deterministic_stated)
      fail(properties_line_, a.deterministic_stated ? "states deterministic, which does not hold"
                                                    : "omits deterministic, which holds");
    return a;
  }

 private:
  // The header up to --BODY--; returns the index of the first body line.
  size_t header(Hoa& a) {
    std::array<bool, kHeaderOrder.size()> seen{};
    size_t last = 0, i = 0;
    for (; i < lines_.size() && lines_[i] != "--BODY--"; i++) {
      std::string_view l = lines_[i];
      size_t colon = l.find(':');
      std::string_view key = l.substr(0, colon);
      auto it = std::find(kHeaderOrder.begin(), kHeaderOrder.end(), key);
      // Without a colon the whole line becomes the key, so a bare "Start" would be found in the
      // table; the colon test refuses it.
      if (colon == std::string_view::npos || it == kHeaderOrder.end())
        fail(i, "not a header item kestro writes: \"" + std::string(l) + "\"");
      size_t k = static_cast<size_t>(it - kHeaderOrder.begin());
      if ((i == 0) != (k == 0)) fail(i, "the first line must be, and only it, \"HOA: v1\"");
      if (seen[k]) fail(i, "a second " + std::string(key) + ": line");
      // Repeats are gone by now, so this catches a real step back: States (2) after Start (3)
      // fails.
      if (k < last) fail(i, std::string(key) + ": out of the order kestro writes");
      seen[k] = true;
      last = k;
      Cursor c(l.substr(colon + 1), i);
      c.expect(" ", "after " + std::string(key) + ":");
      value(a, k, c);
    }
    if (i == lines_.size()) fail(i - 1, "no --BODY--");
    for (size_t k = 0; k < kHeaderOrder.size(); k++)
      if (!seen[k]) fail(i, "no " + std::string(kHeaderOrder[k]) + ": line in the header");
    // Has to follow the loop over missing lines, which ensures that both the state count and the
    // start have been read.
    if (a.start >= states_)
      fail(start_line_, "Start: " + std::to_string(a.start) + " names no state (States: " +
                            std::to_string(states_) + ")");
    return i + 1;
  }

  // k is a position in kHeaderOrder, so the case numbers must be kept in step with that array.
  void value(Hoa& a, size_t k, Cursor& c) {
    switch (k) {
      case 0:
        c.expect("v1", "as the version");
        break;
      case 1:
        a.name = c.quoted("the name");
        break;
      case 2:
        states_ = c.number("the state count");
        if (states_ == 0) fail(c.line(), "States: 0; kestro writes at least one state");
        break;
      case 3:
        start_line_ = c.line();
        a.start = c.number("the start state");
        break;
      case 4: {
        size_t count = c.number("the AP count");
        // The loop ends at the first character that is not a separating space. Whatever is left is
        // refused by end() before the names are counted against the stated number.
        while (c.eat(" ")) {
          std::string name = c.quoted("a predicate name");
          if (name.empty()) fail(c.line(), "empty predicate name");
          if (std::find(a.aps.begin(), a.aps.end(), name) != a.aps.end())
            fail(c.line(), "predicate \"" + name + "\" named twice");
          a.aps.push_back(std::move(name));
        }
        c.end("in AP:");
        if (a.aps.size() != count)
          fail(c.line(), "AP: " + std::to_string(count) + " followed by " + std::to_string(a.aps.size()) +
                             " names");
        break;
      }
      case 5:
        c.expect("Buchi", "as acc-name:");
        break;
      case 6:
        c.expect("1 Inf(0)", "as the acceptance condition");
        break;
      case 7:
        properties_line_ = c.line();
        c.expect("trans-labels explicit-labels state-acc", "as the properties");
        // The two optional words are tried in one fixed order: with " deterministic complete" the
        // second word is left over and refused by the end() after the switch.
        a.complete_stated = c.eat(" complete");
        a.deterministic_stated = c.eat(" deterministic");
        break;
    }
    c.end("in the header");
  }

  // i is advanced in place, so the caller knows where reading stopped. An edge line belongs to the
  // State: line most recently read.
  void body(Hoa& a, size_t& i) {
    for (;; i++) {
      if (i >= lines_.size()) fail(i - 1, "no --END--");
      Cursor c(lines_[i], i);
      if (c.eat("--END--")) {
        c.end("after --END--");
        if (i + 1 != lines_.size()) fail(i + 1, "text after --END--");
        return;
      }
      if (c.eat("State: ")) {
        state(a, c);
      } else if (c.at("[")) {
        if (a.states.empty()) fail(i, "an edge before the first State:");
        a.states.back().edges.push_back(edge(a, c));
      } else {
        fail(i, "expected State:, an edge or --END--");
      }
    }
  }

  // Numbers must run 0, 1, 2 and so on, which makes a state's number its index in a.states. With
  // two states read, only 2 is accepted: 1 counts as defined twice and 3 as too early.
  void state(Hoa& a, Cursor& c) {
    size_t n = c.number("the state number");
    if (n >= states_) fail(c.line(), "state " + std::to_string(n) + " not below States: " + std::to_string(states_));
    if (n < a.states.size()) fail(c.line(), "state " + std::to_string(n) + " defined twice");
    if (n > a.states.size()) fail(c.line(), "state " + std::to_string(n) + " before state " + std::to_string(a.states.size()));
    c.expect(" ", "after the state number");
    HoaState s{c.quoted("the state name"), false, {}};
    if (c.eat(" {")) {
      // Acceptance: 1 Inf(0) has the one set 0.
      size_t set = c.number("an acceptance set");
      if (set != 0) fail(c.line(), "acceptance set " + std::to_string(set) + " of a condition with one set");
      c.expect("}", "closing the acceptance mark {0}");
      s.accepting = true;
    }
    c.end("in State:");
    a.states.push_back(std::move(s));
  }

  // A target may name a state that comes later in the body, so it is checked against the header's
  // count and not against the states read so far. The label t leaves the literal list empty,
  // meaning always enabled.
  HoaEdge edge(const Hoa& a, Cursor& c) {
    c.expect("[", "opening the label");
    HoaEdge e{{}, 0};
    if (!c.eat("t")) {
      do {
        bool positive = !c.eat("!");
        size_t ap = c.number("a predicate index");
        if (ap >= a.aps.size())
          fail(c.line(), "predicate " + std::to_string(ap) + " not below AP: " + std::to_string(a.aps.size()));
        // kestro writes the literals by increasing predicate, a predicate
        // in both polarities as "n&!n".
        if (!e.label.empty()) {
          const HoaLiteral& last = e.label.back();
          // For one predicate, 0&!0 passes while 0&0 and !0&0 fail, so a predicate occurs at most
          // twice in a label.
          if (ap < last.ap || (ap == last.ap && (positive || !last.positive)))
            fail(c.line(), "literal " + std::string(positive ? "" : "!") + std::to_string(ap) + " out of order");
        }
        e.label.push_back({ap, positive});
      } while (c.eat("&"));
    }
    c.expect("] ", "closing the label");
    e.target = c.number("the edge target");
    if (e.target >= states_)
      fail(c.line(), "target " + std::to_string(e.target) + " not below States: " + std::to_string(states_));
    // end() would refuse this too; the separate test gives a message that says why.
    if (c.at(" {")) fail(c.line(), "an acceptance mark on an edge of a state-acc automaton");
    c.end("after the edge");
    return e;
  }

  // Views into the text given to the constructor, which must outlive the reader.
  std::vector<std::string_view> lines_;
  size_t states_ = 0;
  size_t start_line_ = 0;
  size_t properties_line_ = 0;
};

// For every valuation of the predicates that the labels of s mention, the
// number of edges it enables.
std::vector<unsigned> enabled_counts(const HoaState& s) {
  // A predicate's position in this list is its bit in a valuation: with used = {2, 0}, v = 1 makes
  // predicate 2 true and predicate 0 false.
  std::vector<size_t> used;
  for (const HoaEdge& e : s.edges)
    for (const HoaLiteral& l : e.label)
      if (std::find(used.begin(), used.end(), l.ap) == used.end()) used.push_back(l.ap);
  // The table doubles with each predicate; 20 of them already need 1048576 counts.
  if (used.size() > 20) throw std::length_error("a state mentions too many predicates to try all valuations");
  // With no predicates mentioned there is still one valuation, so a state without edges yields a
  // single count of 0.
  std::vector<unsigned> counts(size_t{1} << used.size());
  for (std::uint32_t v = 0; v < counts.size(); v++)
    for (const HoaEdge& e : s.edges) {
      // all_of holds for an empty label, so an edge labelled t counts under each valuation, while
      // n&!n counts under none.
      bool enabled = std::all_of(e.label.begin(), e.label.end(), [&](const HoaLiteral& l) {
        size_t bit = static_cast<size_t>(std::find(used.begin(), used.end(), l.ap) - used.begin());
        return static_cast<bool>(v >> bit & 1) == l.positive;
      });
      counts[v] += enabled;
    }
  return counts;
}

// Gives the form used in the text, such as [0&!1] 3, or [t] 3 for an empty label. A length above 1
// shows that a literal already follows the bracket.
std::string edge_text(const HoaEdge& e) {
  std::string out = "[";
  for (const HoaLiteral& l : e.label) out += (out.size() > 1 ? "&" : "") + std::string(l.positive ? "" : "!") + std::to_string(l.ap);
  return (e.label.empty() ? out + "t" : out) + "] " + std::to_string(e.target);
}

// Gives for example (p && !q) to state 2; an empty guard is shown as 1.
std::string guard_text(const Guard& g, size_t target) {
  std::string out = "(";
  for (const Literal& l : g) out += (out.size() > 1 ? " && " : "") + std::string(l.positive ? "" : "!") + l.name;
  return (g.empty() ? out + "1" : out) + ") to state " + std::to_string(target);
}

}  // namespace

Hoa read_hoa(std::string_view text) { return Reader(text).read(); }

// Each valuation must enable at least one edge in every state. Edges [0] and [!0] give counts 1
// and 1; [0] alone gives 0 when the predicate is false, and a state without edges fails.
bool is_complete(const Hoa& a) {
  for (const HoaState& s : a.states) {
    std::vector<unsigned> counts = enabled_counts(s);
    if (std::find(counts.begin(), counts.end(), 0u) != counts.end()) return false;
  }
  return true;
}

// No valuation may enable two edges of a state: [0] beside [t] gives 2 when the predicate is true.
// A state without edges passes.
bool is_deterministic(const Hoa& a) {
  for (const HoaState& s : a.states) {
    std::vector<unsigned> counts = enabled_counts(s);
    if (std::any_of(counts.begin(), counts.end(), [](unsigned n) { return n > 1; })) return false;
  }
  return true;
}

// Each edge becomes a transition of its own with a single guard, and states keep their order, so
// edge targets serve unchanged as claim indices. The start state is not carried over.
NeverClaim as_never_claim(const Hoa& a) {
  NeverClaim claim{a.name, false, {}};
  for (const HoaState& s : a.states) {
    ClaimState cs{s.name, s.accepting, false, {}};
    for (const HoaEdge& e : s.edges) {
      Guard g;
      for (const HoaLiteral& l : e.label) g.push_back({a.aps.at(l.ap), l.positive});
      cs.transitions.push_back({{g}, a.states.at(e.target).name, e.target});
    }
    claim.states.push_back(std::move(cs));
  }
  return claim;
}

// Returns a description of the first mismatch, or an empty string when there is none. States and
// edges are compared position by position, so the same edges in another order count as different.
std::string difference(const Hoa& a, const NeverClaim& claim) {
  if (a.start != 0) return "Start: " + std::to_string(a.start) + ", the claim starts in its first state";
  if (a.states.size() != claim.states.size())
    return std::to_string(a.states.size()) + " states, the claim has " + std::to_string(claim.states.size());
  for (size_t i = 0; i < a.states.size(); i++) {
    const HoaState& s = a.states[i];
    const ClaimState& c = claim.states[i];
    const std::string at = "state " + std::to_string(i) + " \"" + s.name + "\": ";
    if (s.name != c.label) return at + "the claim's state " + std::to_string(i) + " is " + c.label;
    if (s.accepting != c.accepting) return at + (s.accepting ? "marked {0}" : "not marked {0}") + " unlike the claim";
    // The claim's edges in the order written: a line's guards one by one.
    std::vector<std::pair<const Guard*, size_t>> guards;
    // A skip stands for one unconditional edge back to the same state. The list holds pointers, so
    // this empty guard has to live as long as the list does.
    const Guard always;
    if (c.skip) guards.emplace_back(&always, i);
    for (const ClaimTransition& t : c.transitions)
      for (const Guard& g : t.guards) guards.emplace_back(&g, t.target_index);
    // Equal sizes are established first, since the loop below indexes both lists with the same k.
    if (s.edges.size() != guards.size())
      return at + std::to_string(s.edges.size()) + " edges, the claim has " + std::to_string(guards.size()) + " guards";
    for (size_t k = 0; k < guards.size(); k++) {
      const HoaEdge& e = s.edges[k];
      const Guard& g = *guards[k].first;
      // The length test also guards the inner loop, which reads both literal lists at j.
      bool same = e.target == guards[k].second && e.label.size() == g.size();
      // Labels refer to predicates by number and guards by name, so the number is looked up in
      // a.aps before comparing.
      for (size_t j = 0; same && j < g.size(); j++)
        same = a.aps.at(e.label[j].ap) == g[j].name && e.label[j].positive == g[j].positive;
      if (!same)
        return at + "edge " + std::to_string(k) + " is " + edge_text(e) + ", the claim's guard " +
               guard_text(g, guards[k].second);
    }
  }
  return "";
}

}  // namespace kestro_sem
