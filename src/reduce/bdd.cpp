// A small decision-diagram package: guards of the -r automata, their
// products and their printing as sums of products.
#include <algorithm>
#include <cassert>
#include <climits>

#include "bdd.hpp"

namespace kestro {

namespace {

enum : std::uint32_t {
  OP_AND = 1, OP_OR = 2, OP_DIFF = 3, OP_COFACTOR0 = 4, OP_COFACTOR1 = 5, OP_EXISTS = 6, OP_UP = 7, OP_MEETS = 8
};

constexpr std::uint64_t kTagMask = ~std::uint64_t{0} << 32;
constexpr std::size_t kMaxCache = std::size_t{1} << 20;  // entries of the operation cache
constexpr std::size_t kSmallUnique = std::size_t{1} << 18;  // unique slots up to which the cache matches them
constexpr std::size_t kCubeProducts = std::size_t{1} << 14;  // entries of and_cube()'s table

std::uint64_t mix(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t h = a * 0x9e3779b97f4a7c15ULL;
  h ^= b + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
  h ^= c * 0xc2b2ae3d27d4eb4fULL + (h << 6) + (h >> 2);
  return h ^ (h >> 31);
}

}  // namespace

Bdds::Bdds() {
  nodes.push_back({INT_MAX, 0, 0});
  nodes.push_back({INT_MAX, 1, 1});
  unique = ZeroTable<std::uint64_t>(std::size_t{1} << (64 - unique_shift));
  // Small at first, as the unique table: grow_cache() grows it with its
  // use, and zeroing a large one is most of a short run's extra cost.
  cache = ZeroTable<Entry>(1 << 11);
}

// The unique table stays at most three quarters full: the tags let a
// probe pass the slots of other nodes without reading them, so the longer
// probes cost little (up to 2 % more instructions on the families),
// while a table kept half full took twice the memory wherever the nodes
// fill between a half and three quarters of a power of two (and-f 11
// under -r: 28.3 k page faults against 20.1 k).  A node's slot is given by
// the top bits of its hash, which its tag holds: the entries move to the
// larger table without reading a node or hashing again.
//
// The table doubles in place, so that its old pages are not faulted in
// again (a third of u-left 8's page faults under -r were a fresh table's).
// An entry's slot in the doubled table is at least twice its old one, so
// taken from the last slot down, each entry probes only slots above the
// ones still to move, and no probe passes over an entry that moves later.
// The few that would (those near the start, whose probe wrapped round the
// end or went further than their slot number, and those whose new probe
// would wrap) are put in again once the others are placed.
void Bdds::grow_unique() {
  const std::size_t old = unique.size();
  const int shift = unique_shift - 1;
  unique.double_size();
  const std::size_t size = unique.size();
  std::vector<std::uint64_t> later;
  for (std::size_t i = old; i-- > 0;) {
    const std::uint64_t e = unique[i];
    if (!e) continue;
    unique[i] = 0;
    std::size_t at = idx(e >> shift);
    if (at < i) {
      later.push_back(e);
      continue;
    }
    while (at < size && unique[at]) at++;
    if (at == size) later.push_back(e);
    else unique[at] = e;
  }
  const std::size_t mask = size - 1;
  for (std::uint64_t e : later) {
    std::size_t at = idx(e >> shift);
    while (unique[at]) at = (at + 1) & mask;
    unique[at] = e;
  }
  unique_shift = shift;
}

// The cache grows with its use rather than with the diagrams: once it has
// taken half as many results as it has slots, so that its hit rate does
// not fall as the operations grow, up to twice the unique table (as large
// as the unique table while that is small: on the near cases of -r, 10%
// to 24% fewer page faults and 1% to 3% fewer instructions; past it,
// and-f 13, rv-counter 13 and tv-uu 12 ran slower with the smaller cache)
// and a bound past which a larger cache only cost memory and page faults.  Runs
// that make their nodes without apply() (the tableau's cubes) keep it
// small.  Growing keeps the results it holds: dropping them made every
// doubling recompute them.  It doubles in place: the slot of a result in
// slot i is i or i plus the old size, one more bit of the same hash, so
// the results move only into the new half, and the old half's pages are
// not faulted in again (half of ccj-alpha 10's page faults under -r were
// the growing cache's).  Kept out of line, so that remember() stays small
// enough to be inlined where it is called.
[[gnu::noinline]] void Bdds::grow_cache() {
  cache_writes = 0;
  const std::size_t per_slot = unique.size() <= kSmallUnique ? 1 : 2;  // cache entries per unique slot
  if (cache.size() >= std::min(unique.size() * per_slot, kMaxCache)) return;
  const std::size_t old = cache.size();
  cache.double_size();
  for (std::size_t i = 0; i < old; i++) {
    Entry& e = cache[i];
    if (!e.op) continue;
    const std::size_t at = slot(e.op, e.a, e.b);
    assert(at == i || at == i + old);
    if (at != i) {
      cache[at] = e;
      e = Entry{};
    }
  }
}

// A slot holds the node's index in its low half and the high half of its
// hash above: most slots of a probe that hold another node are passed over
// without reading that node.
Bdd Bdds::make(int level, Bdd lo, Bdd hi) {
  if (lo == hi) return lo;
  std::size_t mask = unique.size() - 1;
  // The multiplication carries every bit of the mix into the top ones.
  std::uint64_t h = mix(static_cast<std::uint64_t>(level), lo, hi) * 0xd6e8feb86659fd93ULL;
  std::uint64_t tag = h & kTagMask;
  std::size_t at = idx(h >> unique_shift);
  while (std::uint64_t e = unique[at]) {
    if ((e & kTagMask) == tag) {
      auto i = static_cast<Bdd>(e);
      const Node& n = nodes[i];
      if (n.level == level && n.lo == lo && n.hi == hi) return i;
    }
    at = (at + 1) & mask;
  }
  if (nodes.size() >= node_limit) throw Overflow{};
  auto index = static_cast<Bdd>(nodes.size());
  nodes.push_back({level, lo, hi});
  unique[at] = tag | index;
  if (nodes.size() * 4 > unique.size() * 3) grow_unique();
  return index;
}

std::uint32_t Bdds::slot(std::uint32_t op, Bdd a, Bdd b) const {
  return static_cast<std::uint32_t>(mix(op, a, b) & (cache.size() - 1));
}

// The operation cache's answer for op on a and b, when it holds one.
bool Bdds::cached(std::uint32_t op, Bdd a, Bdd b, Bdd& result) const {
  const Entry& e = cache[slot(op, a, b)];
  if (e.op != op || e.a != a || e.b != b) return false;
  result = e.result;
  return true;
}

// Keeps a result, in the slot of its key in the cache as it is now: the
// operation's own recursion may have grown it.
inline void Bdds::remember(std::uint32_t op, Bdd a, Bdd b, Bdd result) {
  if (++cache_writes > cache.size() / 2) [[unlikely]] grow_cache();
  cache[slot(op, a, b)] = {op, a, b, result};
}

// The answers of apply() that need no recursion (a constant or equal
// operands), true with r set when there is one; otherwise the operands of
// the commutative operations come in order, for the cache.  Inlined into
// each call, so that such an answer costs no call of apply_below().
inline bool Bdds::answer_at_once(std::uint32_t op, Bdd& a, Bdd& b, Bdd& r) {
  switch (op) {
    case OP_AND:
      if (a == BDD_FALSE || b == BDD_FALSE) return r = BDD_FALSE, true;
      if (a == BDD_TRUE) return r = b, true;
      if (b == BDD_TRUE || a == b) return r = a, true;
      if (a > b) std::swap(a, b);
      return false;
    case OP_OR:
      if (a == BDD_TRUE || b == BDD_TRUE) return r = BDD_TRUE, true;
      if (a == BDD_FALSE) return r = b, true;
      if (b == BDD_FALSE || a == b) return r = a, true;
      if (a > b) std::swap(a, b);
      return false;
    default:  // OP_DIFF
      if (a == BDD_FALSE || b == BDD_TRUE || a == b) return r = BDD_FALSE, true;
      if (b == BDD_FALSE) return r = a, true;
      if (a == BDD_TRUE && nodes[b].lo <= BDD_TRUE && nodes[b].hi <= BDD_TRUE)
        return r = make(nodes[b].level, nodes[b].hi, nodes[b].lo), true;
      return false;
  }
}

Bdd Bdds::apply(std::uint32_t op, Bdd a, Bdd b) {
  if (Bdd r; answer_at_once(op, a, b, r)) return r;
  return apply_below(op, a, b);
}

// apply() of operands that answer_at_once() left: through the cache, or
// by the two sides of the top variable, false side first.
Bdd Bdds::apply_below(std::uint32_t op, Bdd a, Bdd b) {
  if (Bdd known; cached(op, a, b, known)) return known;
  int la = nodes[a].level, lb = nodes[b].level;
  int top = la < lb ? la : lb;
  Bdd a0 = la == top ? nodes[a].lo : a, a1 = la == top ? nodes[a].hi : a;
  Bdd b0 = lb == top ? nodes[b].lo : b, b1 = lb == top ? nodes[b].hi : b;
  // Copies: answer_at_once() may swap them, and the sides are compared
  // with the operands' below.
  Bdd x = a0, y = b0, lo;
  if (!answer_at_once(op, x, y, lo)) lo = apply_below(op, x, y);
  x = a1, y = b1;
  Bdd hi;
  if (!answer_at_once(op, x, y, hi)) hi = apply_below(op, x, y);
  // A result equal to an operand is that node: no need to look it up.
  Bdd r = la == top && lo == a0 && hi == a1 ? a : lb == top && lo == b0 && hi == b1 ? b : make(top, lo, hi);
  remember(op, a, b, r);
  return r;
}

// f and not any of `minus`: Diff(f, Or(minus)) without making the nodes of
// the disjunction.  Each node made is one of the result, in the order
// Diff() would make them.  Results of two or more subtrahends are kept for
// the call: a diagram with many paths is met again below each of them.
Bdd Bdds::diff_all(Bdd f, const Bdd* minus, std::size_t count) {
  diff_memo.clear();
  diff_keys.clear();
  if (diff_stack.size() < count) diff_stack.resize(count);
  std::copy(minus, minus + count, diff_stack.begin());
  return diff_below(f, 0, count);
}

// diff_all() of f and the subtrahends diff_stack[from, end), which it may
// reorder and shorten; the subtrahends of its two sides go above them.
// Indexes only: the stack grows under the recursion.
Bdd Bdds::diff_below(Bdd f, std::size_t from, std::size_t end) {
  Bdd* m = diff_stack.data();
  std::size_t kept = from;
  for (std::size_t i = from; i < end; i++) {
    Bdd g = m[i];
    if (g == BDD_FALSE) continue;
    if (g == BDD_TRUE || g == f) return BDD_FALSE;
    // In order and without repeats as they come: there are few.
    std::size_t at = kept;
    while (at > from && m[at - 1] > g) at--;
    if (at > from && m[at - 1] == g) continue;
    for (std::size_t k = kept; k > at; k--) m[k] = m[k - 1];
    m[at] = g;
    kept++;
  }
  end = kept;
  if (f == BDD_FALSE) return BDD_FALSE;
  if (end == from) return f;
  if (end - from == 1) return Diff(f, m[from]);
  std::uint64_t hash = mix(end - from, f, 0);
  for (std::size_t i = from; i < end; i++) hash = mix(hash, m[i], 1);
  const auto length = static_cast<std::uint32_t>(end - from + 1);
  auto same = [&](const DiffEntry& e) {
    const Bdd* key = diff_keys.data() + e.key;
    return e.hash == hash && e.length == length && key[0] == f && std::equal(m + from, m + end, key + 1);
  };
  if (const DiffEntry* known = diff_memo.find(hash, same)) return known->result;
  int top = nodes[f].level;
  for (std::size_t i = from; i < end; i++) top = std::min(top, nodes[m[i]].level);
  if (diff_stack.size() < end + (end - from)) diff_stack.resize(2 * (end + (end - from)));
  Bdd sides[2];
  for (int hi = 0; hi < 2; hi++) {
    m = diff_stack.data();
    for (std::size_t i = from; i < end; i++) {
      const Node& n = nodes[m[i]];
      m[end + i - from] = n.level != top ? m[i] : hi ? n.hi : n.lo;
    }
    const Node& n = nodes[f];
    sides[hi] = diff_below(n.level != top ? f : hi ? n.hi : n.lo, end, end + (end - from));
  }
  Bdd r = make(top, sides[0], sides[1]);
  m = diff_stack.data();
  auto key = static_cast<std::uint32_t>(diff_keys.size());
  diff_keys.push_back(f);
  diff_keys.insert(diff_keys.end(), m + from, m + end);
  diff_memo.insert({hash, key, length, r, 0});
  return r;
}

// And(c, f) for a cube c: where f is a cube too down to c's last
// variable, the two merge literal by literal and the result is built
// from below, as And() would build it, with no cache lookup; otherwise
// And() itself.  The products of the -r tableau are mostly such.
Bdd Bdds::and_cube(Bdd c, Bdd f) {
  // The tableau forms the same products for state after state: they are
  // kept in a table of their own, which leaves And()'s cache to the
  // operations that recur on their own.
  if (c == BDD_FALSE || f == BDD_FALSE) return BDD_FALSE;
  if (c == BDD_TRUE) return f;
  if (f == BDD_TRUE || f == c) return c;
  if (cube_products.size() == 0) cube_products = ZeroTable<Entry>(kCubeProducts);
  Entry& e = cube_products[mix(c, f, 0) & (kCubeProducts - 1)];
  if (e.op && e.a == c && e.b == f) return e.result;
  if (!cube(c, cube_scratch.mine)) return And(c, f);
  Bdd r = cube_product(c, f);
  e = {1, c, f, r};  // the table is fixed: the slot stays where it was
  return r;
}

// and_cube() of the cube c, whose literals are in cube_scratch.mine, and f.
Bdd Bdds::cube_product(Bdd c, Bdd f) {
  auto& [mine, theirs, both, theirs_nodes, both_nodes] = cube_scratch;
  int last = mine.back().first;
  theirs.clear();
  theirs_nodes.clear();
  Bdd rest = f;
  while (nodes[rest].level <= last) {
    const Node& n = nodes[rest];
    if (n.lo != BDD_FALSE && n.hi != BDD_FALSE) return And(c, f);
    theirs.push_back({n.level, n.lo == BDD_FALSE});
    theirs_nodes.push_back(rest);
    rest = n.lo == BDD_FALSE ? n.hi : n.lo;
  }
  if (rest == BDD_FALSE) return BDD_FALSE;
  both.clear();
  both_nodes.clear();
  std::size_t i = 0, j = 0;
  while (i < mine.size() || j < theirs.size()) {
    if (j == theirs.size() || (i < mine.size() && mine[i].first < theirs[j].first)) {
      both.push_back(mine[i++]);
      both_nodes.push_back(BDD_FALSE);
    } else if (i == mine.size() || theirs[j].first < mine[i].first) {
      both.push_back(theirs[j]);
      both_nodes.push_back(theirs_nodes[j++]);
    } else {
      if (mine[i].second != theirs[j].second) return BDD_FALSE;
      both.push_back(mine[i++]);
      both_nodes.push_back(theirs_nodes[j++]);
    }
  }
  // Below c's lowest literal the product is f's own chain: its nodes are
  // taken as they are, without a lookup each.
  std::size_t k = both.size();
  while (k > 0 && both_nodes[k - 1] != BDD_FALSE) rest = both_nodes[--k];
  while (k-- > 0)
    rest = both[k].second ? make(both[k].first, BDD_FALSE, rest) : make(both[k].first, rest, BDD_FALSE);
  return rest;
}

// Whether a and b share a point: And(a, b) != false without making the
// conjunction's nodes.
bool Bdds::intersects(Bdd a, Bdd b) {
  if (a == BDD_FALSE || b == BDD_FALSE) return false;
  if (a == BDD_TRUE || b == BDD_TRUE || a == b) return true;
  if (a > b) std::swap(a, b);
  if (Bdd known; cached(OP_MEETS, a, b, known)) return known != BDD_FALSE;
  int la = nodes[a].level, lb = nodes[b].level;
  int top = la < lb ? la : lb;
  Bdd a0 = la == top ? nodes[a].lo : a, a1 = la == top ? nodes[a].hi : a;
  Bdd b0 = lb == top ? nodes[b].lo : b, b1 = lb == top ? nodes[b].hi : b;
  bool r = intersects(a0, b0) || intersects(a1, b1);
  remember(OP_MEETS, a, b, r ? BDD_TRUE : BDD_FALSE);
  return r;
}

Bdd Bdds::And(Bdd a, Bdd b) { return apply(OP_AND, a, b); }
Bdd Bdds::Or(Bdd a, Bdd b) { return apply(OP_OR, a, b); }
Bdd Bdds::Diff(Bdd a, Bdd b) { return apply(OP_DIFF, a, b); }

// f with the variable of `level` fixed to `value`.
Bdd Bdds::cofactor(Bdd f, int level, bool value) {
  int l = nodes[f].level;
  if (l > level) return f;
  if (l == level) return value ? nodes[f].hi : nodes[f].lo;
  std::uint32_t op = value ? OP_COFACTOR1 : OP_COFACTOR0;
  auto b = static_cast<Bdd>(level);
  if (Bdd known; cached(op, f, b, known)) return known;
  Bdd lo = cofactor(nodes[f].lo, level, value);
  Bdd hi = cofactor(nodes[f].hi, level, value);
  Bdd r = lo == nodes[f].lo && hi == nodes[f].hi ? f : make(l, lo, hi);
  remember(op, f, b, r);
  return r;
}

// The cache key of a range: its number among the ranges seen, so that no
// two ranges share results (the sum of their ends did not keep [0, 3) and
// [1, 2) apart).  The translation uses a few ranges.
Bdd Bdds::range_key(const Range& range) {
  for (std::size_t i = 0; i < ranges.size(); i++)
    if (ranges[i] == range) return static_cast<Bdd>(i);
  ranges.push_back(range);
  return static_cast<Bdd>(ranges.size() - 1);
}

// f with every variable of the range quantified existentially, or (`up`)
// closed upwards in them: the true side of each such variable takes what
// its false side has.  `key` stands for the range in the cache.
Bdd Bdds::range_op(std::uint32_t op, Bdd f, const Range& range, Bdd key) {
  int l = nodes[f].level;
  if (l >= range.last) return f;
  if (Bdd known; cached(op, f, key, known)) return known;
  Bdd lo = range_op(op, nodes[f].lo, range, key);
  Bdd hi = range_op(op, nodes[f].hi, range, key);
  Bdd r;
  if (!range.holds(l)) r = lo == nodes[f].lo && hi == nodes[f].hi ? f : make(l, lo, hi);
  else if (op == OP_EXISTS) r = Or(lo, hi);
  else r = make(l, lo, Or(lo, hi));
  remember(op, f, key, r);
  return r;
}

// Most guards of large automata are one cube.  Where the range lies above
// the rest, its variables drop off, or stay as they are when all are owed,
// by following the cube down, with no lookup on the way.  Where the range
// is interleaved with the rest, the cube is rebuilt without its literals
// of the range (for up_close(), its negative ones: owing more is allowed
// then), from below, as range_op() would make the same nodes.  Cubes share
// their lower parts, so the answer of every node on the way is kept
// (`at` picks the range and operation): the rebuild stops at the highest
// node already answered, whose nodes below exist already.
Bdd Bdds::cube_in_range(Bdd f, const Range& range, bool up, bool& is_cube, std::size_t at) {
  auto& path = cube_path;
  path.clear();
  is_cube = false;
  Bdd rest = f;
  Bdd known = BDD_FALSE;
  for (; nodes[rest].level < range.last; rest = nodes[rest].lo == BDD_FALSE ? nodes[rest].hi : nodes[rest].lo) {
    const Node& n = nodes[rest];
    if (n.lo != BDD_FALSE && n.hi != BDD_FALSE) return f;
    if ((known = range_answer(at, rest)) != BDD_FALSE) break;  // a cube's: another walk's rebuild
    path.push_back(rest);
  }
  is_cube = true;
  Bdd r = known != BDD_FALSE ? known : rest;
  for (std::size_t k = path.size(); k-- > 0;) {
    const Node n = nodes[path[k]];
    const bool positive = n.lo == BDD_FALSE;
    // A node whose part below comes back as it was is its own answer:
    // making it again would only find it, at a cache miss each.
    const Bdd below = positive ? n.hi : n.lo;
    if (!range.holds(n.level) || (up && positive)) {
      if (r == below) r = path[k];
      else r = positive ? make(n.level, BDD_FALSE, r) : make(n.level, r, BDD_FALSE);
    }
    keep_range_answer(at, path[k], r);
  }
  return r;
}

// The answer of a range operation for f kept by node, false while not
// known (no answer for a nonfalse f is false): the guards are asked for
// again and again, more often than the operation cache keeps them.
inline Bdd Bdds::range_answer(std::size_t at, Bdd f) const {
  if (range_answers.size() <= at || range_answers[at].size() <= f) return BDD_FALSE;
  return range_answers[at][f];
}

inline void Bdds::keep_range_answer(std::size_t at, Bdd f, Bdd answer) {
  if (range_answers.size() <= at) range_answers.resize(at + 1);
  auto& answers = range_answers[at];
  if (answers.size() <= f) answers.resize(std::max(nodes.size(), std::size_t{f} + 1), BDD_FALSE);
  answers[f] = answer;
}

// exists_range() and up_close() of f over an interleaved range: a cube is
// rebuilt, anything else goes through range_op(); either answer is kept.
Bdd Bdds::interleaved_range_op(std::uint32_t op, Bdd f, const Range& range, Bdd key) {
  const bool up = op == OP_UP;
  const std::size_t at = 2 * std::size_t{key} + (up ? 1 : 0);
  if (Bdd known = range_answer(at, f); known != BDD_FALSE) return known;
  bool is_cube;
  Bdd r = cube_in_range(f, range, up, is_cube, at);
  if (!is_cube) r = range_op(op, f, range, key);
  keep_range_answer(at, f, r);
  return r;
}

Bdd Bdds::exists_range(Bdd f, int first, int last, bool odd) {
  for (Bdd g = f; !odd; g = nodes[g].lo == BDD_FALSE ? nodes[g].hi : nodes[g].lo) {
    if (nodes[g].level >= last) return g;
    if (nodes[g].level < first || (nodes[g].lo != BDD_FALSE && nodes[g].hi != BDD_FALSE)) break;
  }
  Range range{first, last, odd};
  Bdd key = range_key(range);
  if (!odd || f == BDD_FALSE) return range_op(OP_EXISTS, f, range, key);
  return interleaved_range_op(OP_EXISTS, f, range, key);
}

Bdd Bdds::up_close(Bdd f, int first, int last, bool odd) {
  for (Bdd g = f; !odd; g = nodes[g].hi) {
    if (nodes[g].level >= last) return f;
    if (nodes[g].level < first || nodes[g].lo != BDD_FALSE) break;
  }
  Range range{first, last, odd};
  Bdd key = range_key(range);
  if (!odd || f == BDD_FALSE) return range_op(OP_UP, f, range, key);
  return interleaved_range_op(OP_UP, f, range, key);
}

// Whether f changes with the variable of `level`.
bool Bdds::depends(Bdd f, int level) {
  Bdd lo = cofactor(f, level, false);  // before hi: both may make nodes
  Bdd hi = cofactor(f, level, true);
  return lo != hi;
}

// A stamp that no node's `seen` holds yet: a walk marks the nodes it met.
void Bdds::new_stamp() {
  if (seen.size() < nodes.size()) seen.resize(nodes.size(), 0);
  if (++stamp == 0) {  // the stamps wrapped: start afresh
    std::fill(seen.begin(), seen.end(), 0);
    stamp = 1;
  }
}

// The number of nodes of f, constants included.
std::size_t Bdds::size(Bdd f) {
  new_stamp();
  std::size_t count = 0;
  std::vector<Bdd> todo{f};
  while (!todo.empty()) {
    Bdd g = todo.back();
    todo.pop_back();
    if (seen[g] == stamp) continue;
    seen[g] = stamp;
    count++;
    if (g > BDD_TRUE) {
      todo.push_back(nodes[g].lo);
      todo.push_back(nodes[g].hi);
    }
  }
  return count;
}

// The levels before `below` that f reads, appended to `out` (repeats left
// to the caller).
void Bdds::levels_above(Bdd f, int below, std::vector<int>& out) {
  new_stamp();
  std::vector<Bdd> todo{f};
  while (!todo.empty()) {
    Bdd g = todo.back();
    todo.pop_back();
    if (seen[g] == stamp || nodes[g].level >= below) continue;
    seen[g] = stamp;
    out.push_back(nodes[g].level);
    todo.push_back(nodes[g].lo);
    todo.push_back(nodes[g].hi);
  }
}

// The cover of a function between `lower` and `upper`, returned as its
// diagram, its cubes appended to `out` (Minato's irredundant sum of
// products).  Cubes gather literals from the root down, so each is in
// increasing level order.
Bdd Bdds::isop(Bdd lower, Bdd upper, std::vector<std::vector<std::pair<int, bool>>>& out) {
  if (lower == BDD_FALSE) return BDD_FALSE;
  if (upper == BDD_TRUE) {
    out.emplace_back();
    return BDD_TRUE;
  }
  int ll = nodes[lower].level, lu = nodes[upper].level;
  int top = ll < lu ? ll : lu;
  Bdd l0 = ll == top ? nodes[lower].lo : lower, l1 = ll == top ? nodes[lower].hi : lower;
  Bdd u0 = lu == top ? nodes[upper].lo : upper, u1 = lu == top ? nodes[upper].hi : upper;

  std::size_t first0 = out.size();
  Bdd r0 = isop(Diff(l0, u1), u0, out);
  for (std::size_t i = first0; i < out.size(); i++) out[i].insert(out[i].begin(), {top, false});
  std::size_t first1 = out.size();
  Bdd r1 = isop(Diff(l1, u0), u1, out);
  for (std::size_t i = first1; i < out.size(); i++) out[i].insert(out[i].begin(), {top, true});
  // Nodes one statement at a time, true sides first: their numbers follow
  // the order they are made in, which a call's arguments leave open.
  Bdd rest1 = Diff(l1, r1);
  Bdd rest0 = Diff(l0, r0);
  Bdd rest = Or(rest0, rest1);
  Bdd rd = isop(rest, And(u0, u1), out);
  Bdd with1 = make(top, BDD_FALSE, r1);
  Bdd with0 = make(top, r0, BDD_FALSE);
  return Or(Or(with0, with1), rd);
}

// Whether f is one cube, and its literals if so.  Such an f is its own
// irredundant cover: isop(f, f) finds that cube too, making no node, in
// many more steps.
bool Bdds::cube(Bdd f, std::vector<std::pair<int, bool>>& literals) const {
  literals.clear();
  if (f == BDD_FALSE) return false;
  while (f != BDD_TRUE) {
    const Node& n = nodes[f];
    if (n.lo != BDD_FALSE && n.hi != BDD_FALSE) return false;
    literals.push_back({n.level, n.lo == BDD_FALSE});
    f = n.lo == BDD_FALSE ? n.hi : n.lo;
  }
  return true;
}

std::vector<std::vector<std::pair<int, bool>>> Bdds::cubes(Bdd f) {
  std::vector<std::vector<std::pair<int, bool>>> out;
  isop(f, f, out);
  return out;
}

}  // namespace kestro
