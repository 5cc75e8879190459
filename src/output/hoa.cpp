// The automaton in the Hanoi Omega-Automata format (HOA v1), with state-based
// Buchi acceptance: the claim's states in its order, one edge per guard
// alternative.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "../support/hash.hpp"
#include "../support/open_table.hpp"

#include "text.hpp"
#include "writers.hpp"

namespace kestro {

namespace {

using Guard = AutomatonView::Guard;
using Literal = AutomatonView::Literal;

// The guards of a state as cubes, searched by splitting on the predicates
// from the highest down.  What is left of a cube once the values of the
// predicates above some p are fixed is the part of its literals, sorted by
// predicate, that lies at p and below: a prefix.  Equal prefixes share one
// number (0: the empty one), so a node of the search is the sorted set of
// its cubes' prefixes, and equal nodes, of any state, are answered once.
// The claims of -r have states of thousands of guards of dozens of
// literals whose predicates fall into independent groups (ccj-alpha: the
// p's and the q's): the nodes under different values of one group repeat,
// and without the memo the search took seconds.
class CubeSearch {
 public:
  explicit CubeSearch(const AutomatonView& a) : a_(a) {
    lasts_.push_back(0);
    rests_.push_back(0);
  }

  // Whether the automaton's states all cover every valuation, and whether
  // none has two edges on a common valuation.
  void properties(bool& complete, bool& deterministic) {
    complete = deterministic = true;
    for (const AutomatonView::State& s : a_.states) {
      if (!complete && !deterministic) return;
      std::vector<std::uint32_t> cubes = cubes_of(s);
      const bool repeated = std::adjacent_find(cubes.begin(), cubes.end()) != cubes.end();  // two equal cubes meet
      cubes.erase(std::unique(cubes.begin(), cubes.end()), cubes.end());
      if (deterministic && (repeated || meet(cubes))) deterministic = false;
      if (complete && !cover(cubes)) complete = false;
    }
  }

 private:
  struct NodeHash {
    std::size_t operator()(const std::vector<std::uint32_t>& node) const {
      std::uint64_t h = node.size();
      for (std::uint32_t x : node) h = hash_mix(h, x);
      return static_cast<std::size_t>(h);
    }
  };
  using Memo = std::unordered_map<std::vector<std::uint32_t>, bool, NodeHash>;

  // The prefixes of s's satisfiable cubes, sorted (equal ones kept).
  std::vector<std::uint32_t> cubes_of(const AutomatonView::State& s) {
    std::vector<std::uint32_t> cubes;
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a_.edges[s.first_edge + k];
      for (std::size_t i = 0; i < e.guards; i++) {
        const Guard& g = a_.guards[e.first_guard + i];
        codes_.clear();
        for (std::size_t j = 0; j < g.literals; j++) {
          const Literal& l = a_.literals[g.first_literal + j];
          codes_.push_back(2 * std::uint32_t{l.predicate} + l.positive);
        }
        if (!std::is_sorted(codes_.begin(), codes_.end())) std::sort(codes_.begin(), codes_.end());
        codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
        // A cube that asks for a predicate and its negation holds nowhere.
        bool holds = true;
        for (std::size_t j = 0; j + 1 < codes_.size(); j++)
          if (codes_[j] / 2 == codes_[j + 1] / 2) holds = false;
        if (!holds) continue;
        // Consecutive guards mostly share a long prefix (a cover's cubes
        // do): the numbers of the previous cube's prefixes are taken over.
        std::size_t same = 0;
        while (same < codes_.size() && same < last_codes_.size() && codes_[same] == last_codes_[same]) same++;
        last_ids_.resize(same);
        std::uint32_t prefix = same > 0 ? last_ids_[same - 1] : 0;
        for (std::size_t j = same; j < codes_.size(); j++) last_ids_.push_back(prefix = intern(codes_[j], prefix));
        last_codes_ = codes_;
        cubes.push_back(prefix);
      }
    }
    std::sort(cubes.begin(), cubes.end());
    return cubes;
  }

  // The number of the prefix that is `rest` with the literal `code` after it.
  std::uint32_t intern(std::uint32_t code, std::uint32_t rest) {
    auto [at, fresh] = prefixes_.try_emplace(std::uint64_t{code} << 32 | rest, static_cast<std::uint32_t>(lasts_.size()));
    if (fresh) {
      lasts_.push_back(code);
      rests_.push_back(rest);
    }
    return *at;
  }

  // The node's prefixes with p at `value`: those it contradicts dropped, the
  // others without their literals on p; `same` tells whether two of them
  // came to one prefix.
  std::vector<std::uint32_t> split(const std::vector<std::uint32_t>& node, std::uint32_t p, bool value, bool& same) const {
    std::vector<std::uint32_t> child;
    child.reserve(node.size());
    for (std::uint32_t s : node) {
      bool holds = true;
      for (; s != 0 && lasts_[s] / 2 == p; s = rests_[s])
        if ((lasts_[s] & 1) != static_cast<std::uint32_t>(value)) holds = false;
      if (holds) child.push_back(s);
    }
    std::sort(child.begin(), child.end());
    const auto end = std::unique(child.begin(), child.end());
    same = end != child.end();
    child.erase(end, child.end());
    return child;
  }

  // The memo only saves work: past a bound on the prefixes it holds, nodes
  // are answered without being kept, so that no guards make it grow
  // without end.
  void remember(Memo& memo, const std::vector<std::uint32_t>& node, bool answer) {
    if (kept_ + node.size() > kMemoBound) return;
    kept_ += node.size();
    memo.emplace(node, answer);
  }

  std::uint32_t next_predicate(const std::vector<std::uint32_t>& node) const {
    std::uint32_t p = 0;
    for (std::uint32_t s : node) p = std::max(p, lasts_[s] / 2);
    return p;
  }

  // The empty prefix holds on every valuation of the node.
  bool cover(const std::vector<std::uint32_t>& node) {
    if (node.empty()) return false;
    if (node.front() == 0) return true;
    if (auto known = covered_.find(node); known != covered_.end()) return known->second;
    const std::uint32_t p = next_predicate(node);
    bool same;
    bool r = cover(split(node, p, true, same)) && cover(split(node, p, false, same));
    remember(covered_, node, r);
    return r;
  }

  // The empty prefix and any other of the node meet: the other's literals
  // left lie on predicates not fixed yet and do not contradict one another.
  bool meet(const std::vector<std::uint32_t>& node) {
    if (node.size() < 2) return false;
    if (node.front() == 0) return true;
    if (auto known = met_.find(node); known != met_.end()) return known->second;
    const std::uint32_t p = next_predicate(node);
    bool r = false;
    for (bool value : {true, false}) {
      bool same;
      std::vector<std::uint32_t> child = split(node, p, value, same);
      if (same || meet(child)) {
        r = true;
        break;
      }
    }
    remember(met_, node, r);
    return r;
  }

  const AutomatonView& a_;
  std::vector<std::uint32_t> lasts_;  // by prefix: its last literal, 2 * predicate + positive
  std::vector<std::uint32_t> rests_;  // by prefix: the prefix before its last literal
  FlatMap<std::uint32_t> prefixes_;   // by last literal and the prefix before it
  std::vector<std::uint32_t> codes_;  // scratch: one cube's literals
  std::vector<std::uint32_t> last_codes_, last_ids_;  // the cube before: its literals, the numbers of its prefixes
  static constexpr std::size_t kMemoBound = std::size_t{1} << 24;  // prefixes the memos hold, 64 MiB
  Memo covered_, met_;                // the nodes answered
  std::size_t kept_ = 0;              // prefixes in both
};

}  // namespace

void write_hoa(const AutomatonView& a, std::string_view formula, Sink& out) {
  out.put("HOA: v1\nname: ");
  out.put(quoted(formula));
  out.put("\nStates: " + std::to_string(a.states.size()) + "\nStart: 0\nAP: " + std::to_string(a.predicates.size()));
  for (std::string_view p : a.predicates) {
    out.put(" ");
    out.put(quoted(p));
  }
  out.put("\nacc-name: Buchi\nAcceptance: 1 Inf(0)\nproperties: trans-labels explicit-labels state-acc");
  bool complete, deterministic;
  CubeSearch(a).properties(complete, deterministic);
  if (complete) out.put(" complete");
  if (deterministic) out.put(" deterministic");
  out.put("\n--BODY--\n");
  TextBuffer text;
  const GuardText guard_text(a, "&", true);
  for (std::size_t i = 0; i < a.states.size(); i++) {
    const AutomatonView::State& s = a.states[i];
    text.add("State: ");
    text.add(std::to_string(i));
    text.add(' ');
    text.add(quoted(s.label));
    text.add(s.accepting ? " {0}\n" : "\n");
    for (std::size_t k = 0; k < s.edges; k++) {
      const AutomatonView::Edge& e = a.edges[s.first_edge + k];
      const std::string target = std::to_string(e.target);
      for (std::size_t g = 0; g < e.guards; g++) {
        text.add('[');
        guard_text.append(text, a.guards[e.first_guard + g], "t");
        text.add("] ");
        text.add(target);
        text.add('\n');
      }
      if (text.size() >= TextBuffer::kBlock) {
        out.put(text.text());
        text.clear();
      }
    }
  }
  out.put(text.text());
  out.put("--END--\n");
}

}  // namespace kestro
