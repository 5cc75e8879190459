/*
 * Reads the text of a never claim line by line into a NeverClaim, throwing ClaimFormatError at the
 * first departure from the expected format, and decides whether a claim accepts a lasso word. A
 * Reader takes the header, then the state blocks, then turns goto labels into state indices.
 * ClaimAutomaton relies on those indices and compiles guards into edges with two bit masks. Its
 * acceptance test searches the product of states and word positions. Words must use the alphabet
 * order given to the constructor, since the masks keep bit positions and not names.
 */
#include "never_claim.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace kestro_sem {

namespace {

[[noreturn]] void fail(size_t line, const std::string& what) {
  throw ClaimFormatError("never claim, line " + std::to_string(line + 1) + ": " + what);
}

// substr clamps the length, so an s shorter than p compares unequal instead of throwing.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A number as "%i" writes it, at least `min`.
bool is_number(std::string_view s, int min) {
  // Nine digits at most keep the value within a 32-bit int, so std::stoi below cannot overflow.
  if (s.empty() || s.size() > 9) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (s.size() > 1 && s[0] == '0') return false;
  return std::stoi(std::string(s)) >= min;
}

// accept_all, or a prefix (accept_ or T<level>_) and init or S<n>.
bool is_label(std::string_view s) {
  if (s == "accept_all") return true;
  std::string_view rest;
  if (starts_with(s, "accept_")) {
    rest = s.substr(7);
  } else if (starts_with(s, "T")) {
    // For "T12_S3" the underscore is at 3, the level is "12" and the rest is "S3". "T_init" leaves
    // an empty level, which is_number refuses.
    size_t us = s.find('_');
    if (us == std::string_view::npos || !is_number(s.substr(1, us - 1), 0)) return false;
    rest = s.substr(us + 1);
  } else {
    return false;
  }
  return rest == "init" || (starts_with(rest, "S") && is_number(rest.substr(1), 1));
}

bool is_name(std::string_view s) {
  if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z') || s == "true" || s == "false") return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Keeps empty pieces, so the result has at least one element, even for empty input. "p && " split
// at " && " gives "p" and "", and the empty piece then fails as a literal. The pieces are views
// into s.
std::vector<std::string_view> split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t k = s.find(sep);
    out.push_back(s.substr(0, k));
    if (k == std::string_view::npos) return out;
    s = s.substr(k + sep.size());
  }
}

// Reads one claim. The lines are views into the caller's text, which must outlive the Reader; the
// NeverClaim it returns holds its own strings.
class Reader {
 public:
  explicit Reader(std::string_view text) {
    if (!ends_with(text, "\n")) fail(0, "text does not end with a newline");
    // The final newline is cut off first, as it would otherwise yield an empty last line and hide
    // the closing brace.
    lines_ = split(text.substr(0, text.size() - 1), "\n");
  }

  NeverClaim read() {
    NeverClaim claim;
    header(claim);
    if (lines_.size() < 3 || lines_.back() != "}") fail(lines_.size() - 1, "expected the closing '}'");
    size_t i = 1, end = lines_.size() - 1;
    while (i < end) claim.states.push_back(block(i, end));
    if (claim.states.empty()) fail(1, "no state");
    resolve(claim);
    if (claim.wide_header && !special_form(claim))
      fail(0, "the wide header belongs to the empty and the one-state claim only");
    return claim;
  }

 private:
  void header(NeverClaim& claim) {
    std::string_view h = lines_[0];
    if (starts_with(h, "never { /* ")) {
      claim.wide_header = false;
      h.remove_prefix(11);
    } else if (starts_with(h, "never {    /* ")) {
      claim.wide_header = true;
      h.remove_prefix(14);
    } else {
      fail(0, "expected \"never { /* \" or \"never {    /* \"");
    }
    if (!ends_with(h, " */")) fail(0, "header comment does not end with \" */\"");
    claim.comment = std::string(h.substr(0, h.size() - 3));
  }

  // On entry i is the index of the label line; on return it is just past the block, where the next
  // label or the closing brace stands. end is the index of that brace and is not consumed.
  ClaimState block(size_t& i, size_t end) {
    ClaimState st;
    std::string_view l = lines_[i];
    if (!ends_with(l, ":") || !is_label(l.substr(0, l.size() - 1))) fail(i, "expected a state label");
    st.label = std::string(l.substr(0, l.size() - 1));
    st.accepting = starts_with(st.label, "accept_");
    st.skip = false;
    if (++i >= end) fail(i, "state without body");
    std::string_view body = lines_[i++];
    if (body == "\tfalse;") return st;
    if (body == "\tskip") {
      if (st.label != "accept_all") fail(i - 1, "skip outside accept_all");
      st.skip = true;
      return st;
    }
    if (body != "\tif") fail(i - 1, "expected \"\\tif\", \"\\tfalse;\" or \"\\tskip\"");
    std::set<std::string> targets;
    while (i < end && lines_[i] != "\tfi;") {
      st.transitions.push_back(transition(i));
      // Alternatives for one target have to share a line, joined by ") || (", so a repeated target
      // within a block is an error.
      if (!targets.insert(st.transitions.back().target).second)
        fail(i, "a second line for the same target");
      i++;
    }
    if (i >= end) fail(i, "missing \"\\tfi;\"");
    if (st.transitions.empty()) fail(i, "if without options");
    i++;
    return st;
  }

  ClaimTransition transition(size_t i) {
    std::string_view l = lines_[i];
    const std::string_view lead = "\t:: (", arrow = ") -> goto ";
    if (!starts_with(l, lead)) fail(i, "expected \"\\t:: (\"");
    size_t a = l.rfind(arrow);
    if (a == std::string_view::npos || a < lead.size()) fail(i, "expected \") -> goto \"");
    ClaimTransition t;
    t.target = std::string(l.substr(a + arrow.size()));
    // Only a placeholder: the target may be a block further down, so resolve fills in the index
    // once all labels are known.
    t.target_index = 0;
    if (!is_label(t.target)) fail(i, "bad goto target");
    // The outermost parentheses belong to lead and arrow. From "(p) || (!p)" the split therefore
    // sees "p) || (!p" and yields "p" and "!p".
    for (std::string_view g : split(l.substr(lead.size(), a - lead.size()), ") || ("))
      t.guards.push_back(guard(g, i));
    return t;
  }

  Guard guard(std::string_view g, size_t i) {
    Guard out;
    if (g == "1") return out;
    std::vector<std::string> order;  // distinct names in the order written
    for (std::string_view lit : split(g, " && ")) {
      bool positive = true;
      if (starts_with(lit, "!")) {
        positive = false;
        lit.remove_prefix(1);
      }
      if (!is_name(lit)) fail(i, "bad literal \"" + std::string(lit) + "\"");
      std::string name(lit);
      // A predicate appears once, except as "p && !p" (in both sets).
      if (!order.empty() && order.back() == name) {
        // The second literal on a name must be the negative one right after the positive: "p &&
        // !p" passes, while "p && p" and "!p && p" fail.
        if (!out.back().positive || positive) fail(i, "repeated literal " + name);
      } else {
        if (std::find(order.begin(), order.end(), name) != order.end())
          fail(i, "predicate " + name + " out of place");
        order.push_back(name);
      }
      out.push_back({name, positive});
    }
    // Predicates are written in one fixed order (their numbers) in every guard.
    for (size_t x = 0; x < order.size(); x++)
      for (size_t y = x + 1; y < order.size(); y++) {
        // After "p && q" has stored (p, q), a later "!q && p" gives the order q, p; the lookup
        // finds (p, q) and fails.
        if (before_.count({order[y], order[x]})) fail(i, "predicates " + order[x] + ", " + order[y] + " in changing order");
        before_.insert({order[x], order[y]});
      }
    return out;
  }

  // Works in two passes, because a goto may name a later block: the label index must be complete
  // before targets are looked up.
  void resolve(NeverClaim& claim) {
    std::map<std::string, size_t> index;
    for (size_t k = 0; k < claim.states.size(); k++) {
      const ClaimState& st = claim.states[k];
      if (!index.emplace(st.label, k).second) fail(0, "label " + st.label + " defined twice");
      if (ends_with(st.label, "_init") && k != 0) fail(0, "the initial state " + st.label + " is not first");
      if (st.label == "accept_all" && !st.skip) fail(0, "accept_all is not the skip block");
      if (st.skip && k + 1 != claim.states.size()) fail(0, "accept_all is not the last block");
    }
    for (ClaimState& st : claim.states)
      for (ClaimTransition& t : st.transitions) {
        auto it = index.find(t.target);
        if (it == index.end()) fail(0, "goto " + t.target + ": no such label");
        t.target_index = it->second;
      }
  }

  // Recognises two shapes: a lone T0_init without transitions, and a lone accept_init whose single
  // guard is "1" (an empty conjunction) and leads back to itself.
  static bool special_form(const NeverClaim& c) {
    if (c.states.size() != 1) return false;
    const ClaimState& s = c.states[0];
    if (s.label == "T0_init") return s.transitions.empty();
    return s.label == "accept_init" && s.transitions.size() == 1 &&
           s.transitions[0].guards.size() == 1 && s.transitions[0].guards[0].empty() &&
           s.transitions[0].target == "accept_init";
  }

  std::vector<std::string_view> lines_;
  // Pairs (earlier, later) of predicate names, gathered over all guards of the claim and not reset
  // between states.
  std::set<std::pair<std::string, std::string>> before_;
};

}  // namespace

NeverClaim read_never_claim(std::string_view text) { return Reader(text).read(); }

ClaimAutomaton::ClaimAutomaton(const NeverClaim& claim, const Alphabet& names)
    : out_(claim.states.size()), accepting_(claim.states.size()) {
  for (size_t s = 0; s < claim.states.size(); s++) {
    const ClaimState& st = claim.states[s];
    accepting_[s] = st.accepting;
    // Empty masks put no condition on the letter, so this is a self-loop on every letter.
    if (st.skip) out_[s].push_back({0, 0, s});
    for (const ClaimTransition& t : st.transitions)
      for (const Guard& g : t.guards) {
        // Alternatives become separate edges to the same target. With names {p, q}, "p && !q"
        // gives pos = 1 and neg = 2.
        Edge e{0, 0, t.target_index};
        bool possible = true;
        for (const Literal& lit : g) {
          auto it = std::find(names.begin(), names.end(), lit.name);
          // A negative literal on an unknown name holds and adds no bit; a positive one rules out
          // the whole edge.
          if (it == names.end()) {
            possible = possible && !lit.positive;  // the predicate is always false
            continue;
          }
          (lit.positive ? e.pos : e.neg) |= Letter{1} << (it - names.begin());
        }
        // "p && !p" sets the same bit in both masks; no letter satisfies it, so the edge is
        // dropped.
        if (possible && !(e.pos & e.neg)) out_[s].push_back(e);
      }
  }
}

// Product of the automaton with the positions of the lasso; accepted iff a
// reachable strongly connected component with a cycle holds an accepting
// state (Tarjan's algorithm over the reachable product).
bool ClaimAutomaton::accepts(const Lasso& w) const {
  // A product node is state * n + position: with n = 3, node 7 is state 2 at position 1.
  const size_t n = w.size();
  if (out_.empty()) return false;
  auto successors = [&](size_t node) {
    std::vector<size_t> out;
    size_t s = node / n, i = node % n;
    Letter l = w.at(i);
    for (const Edge& e : out_[s])
      if ((l & e.pos) == e.pos && !(l & e.neg)) out.push_back(e.target * n + w.succ(i));
    return out;
  };
  const size_t none = static_cast<size_t>(-1);
  std::vector<size_t> index(out_.size() * n, none), low(out_.size() * n);
  std::vector<bool> on_stack(out_.size() * n);
  std::vector<size_t> stack;
  size_t counter = 0;
  bool found = false;
  // A std::function lets the lambda call itself. The recursion is at most out_.size() * n calls
  // deep, as each node is visited once.
  std::function<void(size_t)> visit = [&](size_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = true;
    bool self_loop = false;
    for (size_t u : successors(v)) {
      if (u == v) self_loop = true;
      if (index[u] == none) {
        visit(u);
        // Only nodes still on the stack may lower low[v]; an indexed node off the stack belongs to
        // a component already closed.
        low[v] = std::min(low[v], low[u]);
      } else if (on_stack[u]) {
        low[v] = std::min(low[v], index[u]);
      }
    }
    // v is not the root of its component, so it stays on the stack until the root pops it.
    if (low[v] != index[v]) return;
    // Must be read before the pops. If v is on top, the component is v alone and has a cycle only
    // through a self-loop. An accepting state that is passed once therefore does not count.
    bool cyclic = stack.back() != v || self_loop, accepting = false;
    for (;;) {
      size_t u = stack.back();
      stack.pop_back();
      on_stack[u] = false;
      accepting = accepting || accepting_[u / n];
      if (u == v) break;
    }
    found = found || (cyclic && accepting);
  };
  // Node 0 is the initial state at the first position, so components that no run reaches are left
  // out.
  visit(0);
  return found;
}

}  // namespace kestro_sem
