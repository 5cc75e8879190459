// The formula front end seen from its result: the normalised tree that -d
// prints before the automaton stages, for formulas that exercise the parser's
// expansions, the simplification rules and the canonical ordering of chains.
// A few chain shapes never reach canonical rewriting whole from the parser
// (their sub-chains are normalised first), so those are fed to it directly.
#include <gtest/gtest.h>
#include <kestro/kestro.hpp>

#include <ostream>
#include <string>
#include <string_view>

#include "fixture.hpp"
#include "translation.hpp"

namespace {

using kestro::Node;

// ------------------------------------------------------------ end to end --

struct Case {
  const char* name;
  const char* opts;  // "" or "-l"
  const char* formula;
  const char* tree;  // as dump prints it
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.opts << " -f '" << c.formula << "'";
}

const Case kCases[] = {
    // Grouping: the four level-1 operators share one precedence, from the left.
    {"or_then_and", "", "a || b && c", "(((a) || (b)) && (c))"},
    {"or_then_and_l", "-l", "a || b && c", "(((a) || (b)) && (c))"},
    {"or_group_and", "", "(a || b) && c", "(((a) || (b)) && (c))"},
    {"or_of_and", "", "a || (b && c)", "((a) || ((b) && (c)))"},
    {"until_from_left", "", "a U b U c", "(((a) U (b)) U (c))"},
    {"not_binds_tighter", "", "! a U b", "(! ((a)) U (b))"},
    {"always_binds_tighter", "", "[] a U b", "((false V (a)) U (b))"},
    {"always_binds_tighter_l", "-l", "[] a U b", "((false V (a)) U (b))"},
    {"trailing_text", "", "p q", "(p)"},

    // Always and eventually.
    {"always_true", "", "[] true", "true"},
    {"always_true_l", "-l", "[] true", "(false V true)"},
    {"next_false", "", "X false", "false"},
    {"next_false_l", "-l", "X false", "X (false)"},
    {"always_always", "", "[] [] p", "(false V (p))"},
    {"always_always_l", "-l", "[] [] p", "(false V (false V (p)))"},
    {"always_of_release", "", "[] (a V b)", "(false V (b))"},
    {"always_of_release_l", "-l", "[] (a V b)", "(false V ((a) V (b)))"},
    {"eventually_of_until", "", "<> (a U b)", "(true U (b))"},
    {"eventually_of_until_l", "-l", "<> (a U b)", "(true U ((a) U (b)))"},
    {"eventually", "", "<> b", "(true U (b))"},
    {"eventually_eventually", "", "<> <> p", "(true U (p))"},
    {"eventually_eventually_l", "-l", "<> <> p", "(true U (true U (p)))"},

    // Implication and equivalence.
    {"implies", "", "p -> q", "(! ((p)) || (q))"},
    {"implies_l", "-l", "p -> q", "(! ((p)) || (q))"},
    {"implies_sorted", "", "q -> !p", "(! ((p)) || ! ((q)))"},
    {"implies_unsorted_l", "-l", "q -> !p", "(! ((q)) || ! ((p)))"},
    {"implies_self", "", "p -> p", "true"},
    {"implies_self_l", "-l", "p -> p", "(! ((p)) || (p))"},
    {"implies_chain", "", "a -> b -> c", "((! ((b)) && (a)) || (c))"},
    {"implies_chain_l", "-l", "a -> b -> c", "((! ((b)) && (a)) || (c))"},
    {"implies_compound", "", "(x && y) -> p", "(! ((x)) || (! ((y)) || (p)))"},
    {"implies_compound_l", "-l", "(x && y) -> p", "((! ((x)) || ! ((y))) || (p))"},
    {"equiv", "", "p <-> q", "((! ((p)) && ! ((q))) || ((p) && (q)))"},
    {"equiv_l", "-l", "p <-> q", "(((p) && (q)) || (! ((p)) && ! ((q))))"},
    {"equiv_self", "", "p <-> p", "true"},
    {"equiv_self_l", "-l", "p <-> p", "(((p) && (p)) || (! ((p)) && ! ((p))))"},
    {"equiv_compound", "", "(x && y) <-> p",
     "(((p) && ((x) && (y))) || (! ((p)) && (! ((x)) || ! ((y)))))"},
    {"equiv_compound_l", "-l", "(x && y) <-> p",
     "((((x) && (y)) && (p)) || ((! ((x)) || ! ((y))) && ! ((p))))"},

    // Negation normal form.
    {"not_true", "", "!true", "false"},
    {"not_true_l", "-l", "!true", "false"},
    {"not_false", "", "!false", "true"},
    {"not_not", "", "!!p", "(p)"},
    {"not_not_l", "-l", "!!p", "(p)"},
    {"not_not_not", "", "!!!p", "! ((p))"},
    {"not_not_not_l", "-l", "!!!p", "! ((p))"},
    {"not_and", "", "!(p && q)", "(! ((p)) || ! ((q)))"},
    {"not_and_swapped", "", "!(q && p)", "(! ((p)) || ! ((q)))"},
    {"not_and_swapped_l", "-l", "!(q && p)", "(! ((p)) || ! ((q)))"},
    {"not_until", "", "!(p U q)", "(! ((p)) V ! ((q)))"},
    {"not_until_l", "-l", "!(p U q)", "(! ((p)) V ! ((q)))"},
    {"not_release", "", "!(p V q)", "(! ((p)) U ! ((q)))"},
    {"not_next", "", "!X p", "X (! ((p)))"},
    {"not_next_l", "-l", "!X p", "X (! ((p)))"},

    // Simplification of each new node.
    {"and_same", "", "p && p", "(p)"},
    {"and_same_l", "-l", "p && p", "((p) && (p))"},
    {"and_true", "", "p && true", "(p)"},
    {"true_and", "", "true && p", "(p)"},
    {"and_false", "", "p && false", "false"},
    {"false_and", "", "false && p", "false"},
    {"contradiction", "", "p && !p", "false"},
    {"contradiction_l", "-l", "p && !p", "((p) && ! ((p)))"},
    {"tautology", "", "p || !p", "true"},
    {"and_absorbs_or", "", "p && (p || q)", "(p)"},
    {"and_absorbs_or_l", "-l", "p && (p || q)", "((p) && ((p) || (q)))"},
    {"or_absorbs_and", "", "p || (p && q)", "(p)"},
    {"until_and_goal", "", "(p U q) && q", "(q)"},
    {"untils_same_goal", "", "(p U r) && (q U r)", "(((p) && (q)) U (r))"},
    {"nexts_and", "", "X p && X q", "X (((q) && (p)))"},
    {"nexts_until", "", "X p U X q", "X (((p) U (q)))"},
    {"true_until_next", "", "true U X q", "X ((true U (q)))"},
    {"until_nested_right", "", "p U (p U q)", "((p) U (q))"},
    {"until_nested_left", "", "(p U q) U p", "((q) U (p))"},
    {"always_next", "", "false V X p", "X ((false V (p)))"},
    {"always_release", "", "false V (p V q)", "(false V (q))"},
    {"next_always_eventually", "", "X (false V (true U p))", "(false V (true U (p)))"},
    {"eventually_always_pair", "", "(true U (false V p)) && (true U (false V q))",
     "(true U (false V ((p) && (q))))"},

    // Canonical chains, reached through negations (with -l nothing else
    // rewrites them, so the chain rules alone decide).
    {"sorted", "-l", "!(!q || !p)", "((p) && (q))"},
    {"sorted_simp", "", "!(!q || !p)", "((p) && (q))"},
    {"negation_first", "-l", "!(!p || q)", "(! ((q)) && (p))"},
    {"negation_first_simp", "", "!(!p || q)", "(! ((q)) && (p))"},
    {"duplicate", "-l", "!(!p || !p)", "(p)"},
    {"all_equal", "-l", "!!(q && p && q)", "((p) && (q))"},
    {"all_equal_simp", "", "!!(q && p && q)", "((p) && (q))"},
    {"until_key_first", "-l", "!(!p || !(q U r))", "(((q) U (r)) && (p))"},
    {"until_key_first_simp", "", "!(!p || !(q U r))", "(((q) U (r)) && (p))"},
    {"and_neutral", "-l", "!(!p || false)", "(p)"},
    {"and_absorbing", "-l", "!(!p || true)", "false"},
    {"or_absorbing", "-l", "!(p && false)", "true"},
    {"or_neutral", "-l", "!(p && true)", "! ((p))"},
    {"only_neutral", "-l", "!(false || false)", "true"},
    {"contradiction_kept_l", "-l", "!(p || !p)", "(! ((p)) && (p))"},
    {"contradiction_simp", "", "!(p || !p)", "false"},
    {"absorb_disjunct", "-l", "!(!p || (!p && !q))", "(p)"},
    {"absorb_conjunct", "-l", "!(!p && (!p || !q))", "(p)"},
    {"absorb_until", "-l", "!(!q || !(p U q))", "(q)"},
    {"absorb_until_simp", "", "!(!q || !(p U q))", "(q)"},
    {"absorb_release", "-l", "!(!q && <> !q)", "(q)"},
    {"absorb_release_simp", "", "!(!q && <> !q)", "(q)"},
    // p strikes (p || q) at the second entry; both walks stop there, so the
    // third entry (p || r) is never compared with p.
    {"struck_entry_ends_walks", "-l", "!(!p || ((!p && !q) || (!p && !r)))",
     "((p) && ((p) || (r)))"},
    {"struck_entry_ends_walks_simp", "", "!(!p || ((!p && !q) || (!p && !r)))", "(p)"},
    // p strikes the head (t U p); every later inner walk ends at once.
    {"struck_head_ends_walks", "-l", "!(!p || (!(t U p) || (!p && !r)))",
     "((p) && ((p) || (r)))"},
    {"struck_head_ends_walks_simp", "", "!(!p || (!(t U p) || (!p && !r)))", "(p)"},
    // The conjunction of p, q, (p || r), (q || s): grouped from the left, each
    // sub-chain is normalised before the next operand joins it.
    {"four_operands", "-l", "!(!p || !q || (!p && !r) || (!q && !s))", "((p) && (q))"},
    {"four_operands_simp", "", "!(!p || !q || (!p && !r) || (!q && !s))", "((p) && (q))"},
    {"true_first", "-l", "!(false || !p || (!p && !q))", "(p)"},
    {"true_first_simp", "", "!(false || !p || (!p && !q))", "(p)"},
    {"constants_negated", "-l", "!(false || true || p)", "false"},
    {"constants_negated_simp", "", "!(false || true || p)", "false"},
    {"constants_twice_negated", "-l", "!!(false || true || p)", "true"},
    {"constants_twice_negated_simp", "", "!!(false || true || p)", "true"},

    // Key collisions: with predicates q, pq and qp, (pq && q) and (q && qp)
    // both have the key "&qpq" but are different formulas, so both stay; the
    // later one is placed after the one already in the chain.
    {"collision_implies", "", "!(pq && q) -> (q && qp)", "(((q) && (qp)) || ((pq) && (q)))"},
    {"collision_implies_l", "-l", "!(pq && q) -> (q && qp)", "(((pq) && (q)) || ((q) && (qp)))"},
    {"collision_twice_negated", "", "!!((pq && q) || (q && qp))",
     "(((q) && (qp)) || ((pq) && (q)))"},
    {"collision_twice_negated_l", "-l", "!!((pq && q) || (q && qp))",
     "(((q) && (qp)) || ((pq) && (q)))"},
    // The walk passes the colliding entry and stops before z.
    {"collision_walk_passes", "-l", "!((!pq || !q) && ((!q || !qp) && !z))",
     "(((q) && (qp)) || (((pq) && (q)) || (z)))"},
    // Colliding with the last entry: placed after it.
    {"collision_last_entry", "-l", "!((!pq || !q) && ((!q || !qp) && z))",
     "(! ((z)) || (((q) && (qp)) || ((pq) && (q))))"},
    // Collected again in reverse order, the two swap places.
    {"collision_reinserted", "-l", "!!((pq && q) || ((q && qp) || z))",
     "(((pq) && (q)) || (((q) && (qp)) || (z)))"},
};

class Normalised : public testing::TestWithParam<Case> {};

TEST_P(Normalised, DumpLine) {
  const Case& c = GetParam();
  ASSERT_TRUE(std::string_view(c.opts).empty() || std::string_view(c.opts) == "-l") << c.opts;
  kestro::Options options;
  options.describe = true;
  options.logic_simplification = std::string_view(c.opts) != "-l";
  kestro::Result r = kestro::translate(c.formula, options);
  EXPECT_EQ(r.status, 0) << r.text;

  const std::string head = "\t/* Normlzd: ";
  size_t at = r.text.find(head);
  ASSERT_NE(at, std::string::npos) << r.text;
  at += head.size();
  size_t end = r.text.find(" */\n", at);
  ASSERT_NE(end, std::string::npos) << r.text;
  EXPECT_EQ(r.text.substr(at, end - at), c.tree);
}

INSTANTIATE_TEST_SUITE_P(rewrite, Normalised, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// ------------------------------------------------------ hand-built trees --

// The test's own object k; trees from the prefix notation of tree_builder.hpp
// (build) and what dump prints (dumped).

struct TreeCase {
  const char* name;
  const char* in;
  const char* out;
};

std::ostream& operator<<(std::ostream& os, const TreeCase& c) { return os << c.in; }

const TreeCase kCanonical[] = {
    {"repeated", "(& q (& p q))", "((p) && (q))"},
    {"or_sorted", "(| b a)", "((a) || (b))"},
    {"negation_first", "(& p (! q))", "(! ((q)) && (p))"},
    {"until_before_name", "(& p (U q r))", "(((q) U (r)) && (p))"},
    {"and_true", "(& p T)", "(p)"},
    {"and_false", "(& p F)", "false"},
    {"or_true", "(| p T)", "true"},
    {"or_false", "(| p F)", "(p)"},
    {"true_and_true", "(& T T)", "true"},
    // One disjunction: the constants pass stops at false, true stays.
    {"false_true_p", "(| F (| T p))", "(true || (p))"},
    {"absorb_disjunct", "(& p (| p q))", "(p)"},
    {"absorb_conjunct", "(| p (& p q))", "(p)"},
    {"absorb_until", "(& q (U p q))", "(q)"},
    {"absorb_release", "(| q (V F q))", "(q)"},
    // (p || r) is struck; both walks end at it, (q || s) meets no q.
    {"struck_ends_walks", "(& p (& q (& (| p r) (| q s))))", "((p) && ((q) && ((q) || (s))))"},
    // Until elements sort by their right operand. (a U b) strikes (a U d),
    // as d is in the chain; the walk of (a U c) then meets (a U b), and the
    // search for b ends at the struck entry, so (a U b) stays although b
    // follows.
    {"struck_ends_until_search", "(& (U a b) (& (U a c) (& (U a d) (& b d))))",
     "(((a) U (b)) && (((a) U (c)) && ((b) && (d))))"},
    // true, first by key, is struck before any comparison is made.
    {"true_p_p_or_q", "(& T (& p (| p q)))", "((p) && ((p) || (q)))"},
    {"all_equal", "(& p (& p p))", "(p)"},
    {"equal_chains", "(| (& p q) (& p q))", "((p) && (q))"},
    {"collision_single", "(| (& pq q) (& q qp))", "(((q) && (qp)) || ((pq) && (q)))"},
    {"collision_walk_passes", "(| (& pq q) (| (& q qp) z))", "(((q) && (qp)) || (((pq) && (q)) || (z)))"},
    {"collision_last", "(| (& pq q) (| (! z) (& q qp)))", "(! ((z)) || (((q) && (qp)) || ((pq) && (q))))"},
    {"not_a_chain", "(U (& q p) r)", "(((q) && (p)) U (r))"},
};

class CanonicalChain : public kestro_test::WithInternal<testing::TestWithParam<TreeCase>> {};

TEST_P(CanonicalChain, Result) { EXPECT_EQ(dumped(k.canonical_chain(build(GetParam().in))), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(rewrite, CanonicalChain, testing::ValuesIn(kCanonical),
                         [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

using rewrite_canonical = kestro_test::WithInternal<>;

TEST_F(rewrite_canonical, NullStaysNull) { EXPECT_EQ(k.canonical_chain(nullptr), nullptr); }

const TreeCase kRightLinked[] = {
    {"and_run", "(& (& (& p q) r) s)", "((p) && ((q) && ((r) && (s))))"},
    {"mixed_codes_kept", "(& (| p q) r)", "(((p) || (q)) && (r))"},
    {"inner_run_exposed", "(& (& p (& q r)) s)", "((p) && ((q) && ((r) && (s))))"},
    {"both_sides", "(& (| (| a b) c) (& (& d e) f))", "(((a) || ((b) || (c))) && ((d) && ((e) && (f))))"},
    {"under_next", "(X (& (& p q) r))", "X (((p) && ((q) && (r))))"},
    {"under_until", "(U (| (| a b) c) d)", "(((a) || ((b) || (c))) U (d))"},
};

class RightLinked : public kestro_test::WithInternal<testing::TestWithParam<TreeCase>> {};

TEST_P(RightLinked, Result) { EXPECT_EQ(dumped(k.right_linked(build(GetParam().in))), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(rewrite, RightLinked, testing::ValuesIn(kRightLinked),
                         [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

using rewrite_right_linked = kestro_test::WithInternal<>;

TEST_F(rewrite_right_linked, NullStaysNull) { EXPECT_EQ(k.right_linked(nullptr), nullptr); }

}  // namespace
