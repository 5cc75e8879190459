// Formula records and the tests on them, used in process: equality and
// subformula search, the symbol table, the two printers, the node operations
// and the cache of normal forms.  Every test has a translation object of its
// own, so the symbol table, the pool and the cache start empty.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fixture.hpp"
#include "translation.hpp"

namespace {

using kestro::Node;
using kestro::Symbol;

// The test's own object k; trees from the prefix notation of tree_builder.hpp
// (build) and what dump prints (dumped).
using Fixture = kestro_test::WithInternal<>;

// Gives every case table below its test names, so a case struct used with it needs a `name`
// member. GoogleTest accepts only letters, digits and underscores there and wants each name unique
// within its suite.
template <typename T>
std::string name_of(const testing::TestParamInfo<T>& info) {
  return info.param.name;
}

// Blocks released so far in the size class of a node.
long node_frees(const kestro::Internal& k) { return k.event[2][(sizeof(Node) - 1) / 8 + 2]; }

// ---------------------------------------------------------------- equality --

struct EqualCase {
  const char* name;
  const char* a;
  const char* b;
  // Expected result of isequal, which takes a missing formula for true; sameform does not, so the
  // two columns differ in the rows that set `-` against `T`.
  int isequal;
  int sameform;  // -1: not asked (a predicate without symbol is fatal there)
};

// GoogleTest prints the parameter of a failed case with this operator; without it the report would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const EqualCase& c) { return os << c.a << " vs " << c.b; }

// A chain of one operator compares as a set along its right operands: `(& p (& q p))` equals `(& p
// q)`, since order and repetition do not count. A chain nested on the left is one operand and is
// not opened, so `(& (& p q) r)` differs from `(& p (& q r))`. Outside of chains repetition
// counts, as `(X (& p p))` against `(X p)` shows.
const EqualCase kEqual[] = {
    {"null_null", "-", "-", 1, 1},
    {"null_true", "-", "T", 1, 0},
    {"true_null", "T", "-", 1, 0},
    {"null_predicate", "-", "p", 0, 0},
    {"predicate_null", "p", "-", 0, 0},
    {"same_predicate", "p", "p", 1, 1},
    {"other_predicate", "p", "q", 0, 0},
    {"true_false", "T", "F", 0, 0},
    {"and_swapped", "(& p q)", "(& q p)", 1, 1},
    {"and_repeated", "(& p q)", "(& p (& q p))", 1, 1},
    {"and_repeated_inside", "(& p (& q q))", "(& q p)", 1, 1},
    {"and_extra_operand", "(& p q)", "(& p (& q r))", 0, 0},
    {"and_missing_operand", "(& p q)", "(& p -)", 0, 0},
    {"and_or", "(& p q)", "(| p q)", 0, 0},
    {"or_of_and_swapped", "(| p (& q r))", "(| (& r q) p)", 1, 1},
    {"until_swapped", "(U p q)", "(U q p)", 0, 0},
    {"until_same", "(U p q)", "(U p q)", 1, 1},
    {"until_release", "(U p q)", "(V p q)", 0, 0},
    {"not_of_swapped", "(! (& p q))", "(! (& q p))", 1, 1},
    {"next_of_swapped", "(X (| p q))", "(X (| q p))", 1, 1},
    {"until_of_swapped", "(U (& p q) r)", "(U (& q p) r)", 1, 1},
    {"left_nested_not_opened", "(& (& p q) r)", "(& p (& q r))", 0, 0},
    {"nested_chain_matched_whole", "(& (& p q) (& p q))", "(& p q)", 1, 1},
    {"repetition_only_in_chains", "(X (& p p))", "(X p)", 0, 0},
    {"missing_operand_as_true", "(& p -)", "(& p T)", 1, 0},
    {"missing_operand_under_not", "(! -)", "(! T)", 1, 0},
    {"symbolless_predicates", "?", "?", 1, -1},
    {"symbolless_and_named", "?", "p", 1, -1},
};

// The fixture is built anew for each row, so no symbol, node or cache entry passes from one case
// to the next.
class Equality : public kestro_test::WithInternal<testing::TestWithParam<EqualCase>> {};

TEST_P(Equality, IsequalAndSameform) {
  const EqualCase& c = GetParam();
  Node* a = build(c.a);
  Node* b = build(c.b);
  EXPECT_EQ(k.isequal(a, b), c.isequal);
  // A row with -1 must not reach sameform: a predicate without symbol ends the translation there,
  // which SameformPredicateWithoutSymbol tests on its own.
  if (c.sameform >= 0) {
    EXPECT_EQ(k.sameform(a, b), c.sameform);
  }
}

// The names come out as formula/Equality.IsequalAndSameform/null_null, which is the form a test
// filter has to match.
INSTANTIATE_TEST_SUITE_P(formula, Equality, testing::ValuesIn(kEqual), name_of<EqualCase>);

using formula_equality = Fixture;

// Two records with one text must count as the same predicate, so neither comparison may stop at
// the symbol pointers.
TEST_F(formula_equality, NamesCompareAsText) {
  char text[] = "p";
  Symbol own{text, nullptr};
  Node* a = build("(& p q)");
  Node* b = build("(& q p)");
  b->rgt->sym = &own;  // a second record named p
  ASSERT_NE(b->rgt->sym, a->lft->sym);
  EXPECT_EQ(k.isequal(a, b), 1);
  EXPECT_EQ(k.sameform(a->lft, b->rgt), 1);
  // Now `b` reads as q and r although no pointer has changed, so the result has to follow the text
  // at the time of the call.
  text[0] = 'r';
  EXPECT_EQ(k.isequal(a, b), 0);
}

// ------------------------------------------------------------------ search --

struct SearchCase {
  const char* name;
  // The operator whose chain `in` is opened as; TOK_AND and TOK_OR are the codes anywhere takes
  // for a formula that is not null.
  int op;
  const char* srch;
  const char* in;
  int expected;
};

std::ostream& operator<<(std::ostream& os, const SearchCase& c) { return os << c.srch << " in " << c.in; }

// Under TOK_AND each conjunct of `srch` is looked for by itself: p and q are both among q, r and
// p, so the first row gives 1. Under TOK_OR `srch` is looked for whole: `(| r (| p q))` offers r,
// p and q, none of which is `(| p q)`, hence 0. Operands match as in isequal, so a null `srch` is
// found where T stands. A null `in` gives 0 whatever the code.
const SearchCase kSearch[] = {
    {"conjuncts_found", kestro::TOK_AND, "(& p q)", "(& q (& r p))", 1},
    {"conjunct_missing", kestro::TOK_AND, "(& p s)", "(& q (& r p))", 0},
    {"repeated_conjuncts", kestro::TOK_AND, "(& p (& q p))", "(& q p)", 1},
    {"conjunct_left_nested", kestro::TOK_AND, "r", "(& (& p r) q)", 1},
    {"disjunction_as_conjunct", kestro::TOK_AND, "(| p q)", "(& r (| q p))", 1},
    {"conjunct_not_in_or", kestro::TOK_AND, "p", "(| p q)", 0},
    {"and_in_itself", kestro::TOK_AND, "p", "p", 1},
    {"and_in_null", kestro::TOK_AND, "p", "-", 0},
    {"disjunct_found", kestro::TOK_OR, "p", "(| q p)", 1},
    {"disjunction_never_found", kestro::TOK_OR, "(| p q)", "(| r (| p q))", 0},
    {"conjunction_as_disjunct", kestro::TOK_OR, "(& q p)", "(| r (& p q))", 1},
    {"disjunct_not_in_and", kestro::TOK_OR, "p", "(& p q)", 0},
    {"or_in_itself", kestro::TOK_OR, "p", "p", 1},
    {"or_in_null", kestro::TOK_OR, "p", "-", 0},
    {"null_found_as_true", kestro::TOK_OR, "-", "(| p T)", 1},
    {"other_code_in_null", kestro::TOK_UNTIL, "p", "-", 0},
};

class Search : public kestro_test::WithInternal<testing::TestWithParam<SearchCase>> {};

TEST_P(Search, Anywhere) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(k.anywhere(c.op, build(c.srch), build(c.in)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(formula, Search, testing::ValuesIn(kSearch), name_of<SearchCase>);

// The report of a call that ends the translation: no formula was read, so
// no ", saw" part, an empty formula line and the caret after nine dashes.
void expect_report(const kestro_test::Ending& e, const std::string& message) {
  // A fatal ASSERT leaves only this helper, not the calling test; that is enough to keep an empty
  // status from being dereferenced below.
  ASSERT_TRUE(e.status.has_value()) << "returned, printing: " << e.text;
  EXPECT_EQ(*e.status, 1);
  EXPECT_EQ(e.text, message + "\nkestro: \n---------^\n");
}

using formula_fatal = Fixture;

// The predicate without symbol sits below the until, so the comparison has to descend to the
// operands before it ends the translation.
TEST_F(formula_fatal, SameformPredicateWithoutSymbol) {
  Node* a = build("(U ? q)");
  Node* b = build("(U p q)");
  expect_report(ending([&] { k.sameform(a, b); }), "kestro: sameform...");
}

// Both trees carry the same code, since different codes merely compare unequal, as until and
// release do. The expected text includes the number of the code and changes if the token codes are
// renumbered.
TEST_F(formula_fatal, SameformUnknownCode) {
  Node* a = build("(-> p q)");
  Node* b = build("(-> p q)");
  expect_report(ending([&] { k.sameform(a, b); }), "type: 262\nkestro: cannot happen, sameform");
}

// The code is refused even though p would be found in itself; only a null `in` returns 0 before
// the code matters, as the row other_code_in_null shows.
TEST_F(formula_fatal, AnywhereOtherCode) {
  Node* p = build("p");
  expect_report(ending([&] { k.anywhere(kestro::TOK_UNTIL, p, p); }), "kestro: cannot happen, anywhere");
}

// ----------------------------------------------------------------- symbols --

struct HashCase {
  const char* name;
  const char* text;
  int bucket;
};

std::ostream& operator<<(std::ostream& os, const HashCase& c) { return os << '"' << c.text << '"'; }

// SharedBucket relies on `ab` and `v8` both giving 72. If a change of the hash parts them, choose
// another pair there too, or that test passes without any collision.
const HashCase kHash[] = {
    {"p", "p", 224}, {"abc", "abc", 87}, {"empty", "", 0},  {"q", "q", 226},
    {"pq", "pq", 162}, {"ab", "ab", 72},   {"v8", "v8", 72},
};

// hash depends on the text alone, so this suite needs no translation object.
class Bucket : public testing::TestWithParam<HashCase> {};

TEST_P(Bucket, Hash) { EXPECT_EQ(kestro::hash(GetParam().text), GetParam().bucket); }

INSTANTIATE_TEST_SUITE_P(formula, Bucket, testing::ValuesIn(kHash), name_of<HashCase>);

using formula_lookup = Fixture;

// One text has one record per translation object, which lets other code compare symbols by pointer
// as long as they come from the table.
TEST_F(formula_lookup, InternsEachText) {
  Symbol* p = k.tl_lookup("p");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "p");
  std::string again = "p";
  EXPECT_EQ(k.tl_lookup(again), p);
  again[0] = 'x';  // the entry keeps its own copy
  EXPECT_STREQ(p->name, "p");

  Symbol* pq = k.tl_lookup("pq");
  EXPECT_NE(pq, p);
  EXPECT_STREQ(pq->name, "pq");

  // The empty text is a name like any other: it gets a record of its own, not null, and a second
  // lookup finds that record again.
  Symbol* empty = k.tl_lookup("");
  EXPECT_STREQ(empty->name, "");
  EXPECT_EQ(k.tl_lookup(""), empty);
}

TEST_F(formula_lookup, SharedBucket) {
  // "ab" and "v8" hash alike; both stay reachable.
  Symbol* ab = k.tl_lookup("ab");
  Symbol* v8 = k.tl_lookup("v8");
  EXPECT_NE(ab, v8);
  // Both are looked up once more after both are in, so the search has to get past the entry that
  // shares the bucket.
  EXPECT_EQ(k.tl_lookup("ab"), ab);
  EXPECT_EQ(k.tl_lookup("v8"), v8);
  EXPECT_STREQ(ab->name, "ab");
  EXPECT_STREQ(v8->name, "v8");
}

// ------------------------------------------------------------ canonical text --

struct KeyCase {
  const char* name;
  const char* tree;
  // The expected text: of DoDump in kKeys, of dump in kDumps.
  const char* key;
};

std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.tree; }

// The key is the operator, then the right operand, then the left, without parentheses: `(& p (& q
// r))` gives `&`, then `&rq`, then `p`, together `&&rqp`. Implication and equivalence are written
// as a bare `?` without their operands, so different implications share one key.
const KeyCase kKeys[] = {
    {"until", "(U p q)", "Uqp"},
    {"and_of_not_next", "(& (! p) (X q))", "&Xq!p"},
    {"true", "T", "T"},
    {"false", "F", "F"},
    {"release", "(V p q)", "Vqp"},
    {"or", "(| a b)", "|ba"},
    {"chain", "(& p (& q r))", "&&rqp"},
    {"not_next", "(! (X p))", "!Xp"},
    {"until_of_and", "(U (& p q) r)", "Ur&qp"},
    {"implies", "(-> p q)", "?"},
    {"implies_inside", "(& p (-> q r))", "&?p"},
    {"equiv_under_next", "(X (<-> p q))", "X?"},
};

class Key : public kestro_test::WithInternal<testing::TestWithParam<KeyCase>> {};

// The key is itself a record of the symbol table, so looking up its text gives the same pointer,
// and equal trees can be recognised by comparing pointers.
TEST_P(Key, DoDump) {
  Symbol* s = k.DoDump(build(GetParam().tree));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, GetParam().key);
  EXPECT_EQ(s, k.tl_lookup(GetParam().key));
  EXPECT_EQ(k.DoDump(build(GetParam().tree)), s);  // an equal tree built again
}

INSTANTIATE_TEST_SUITE_P(formula, Key, testing::ValuesIn(kKeys), name_of<KeyCase>);

using formula_key = Fixture;

// Null gives no symbol at all, as opposed to the record that a lookup of the empty text would
// return.
TEST_F(formula_key, NullHasNone) { EXPECT_EQ(k.DoDump(nullptr), nullptr); }

// For a predicate the symbol of the node is handed back without a lookup. `own` has the same text
// but is not in the table, so a lookup by name would return `lexed` instead.
TEST_F(formula_key, PredicateGivesItsOwnSymbol) {
  char text[] = "p";
  Symbol own{text, nullptr};
  Node* n = build("p");
  Symbol* lexed = n->sym;
  EXPECT_EQ(k.DoDump(n), lexed);
  n->sym = &own;
  EXPECT_EQ(k.DoDump(n), &own);
}

// -------------------------------------------------------------------- dump --

const KeyCase kDumps[] = {
    {"null", "-", ""},
    {"predicate", "p", "(p)"},
    {"negation", "(! p)", "! ((p))"},
    {"next", "(X p)", "X ((p))"},
    {"and", "(& a b)", "((a) && (b))"},
    {"or", "(| a b)", "((a) || (b))"},
    {"until_next", "(U p (X q))", "((p) U X ((q)))"},
    {"release", "(V p q)", "((p) V (q))"},
    {"true", "T", "true"},
    {"false", "F", "false"},
    {"deleted", "D", " D "},
    {"deleted_inside", "(& p D)", "((p) &&  D )"},
};

class Infix : public kestro_test::WithInternal<testing::TestWithParam<KeyCase>> {};

// A predicate brings its own parentheses, and a unary operator puts another pair around its
// operand, so `(X q)` prints as `X ((q))`.
TEST_P(Infix, Dump) { EXPECT_EQ(dumped(build(GetParam().tree)), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(formula, Infix, testing::ValuesIn(kDumps), name_of<KeyCase>);

using formula_dump = Fixture;

// The formula goes where tl_out points, the complaint to standard output.
TEST_F(formula_dump, UnknownCodeOnStandardOutput) {
  Node* n = build("(& p (-> q r))");
  std::string text;
  kestro::Stream claim{&text, nullptr};
  // With tl_out turned to a stream of its own, the two texts separate. The complaint does not stop
  // the printing: the right operand stays empty and the closing parenthesis still follows.
  k.tl_out = &claim;
  EXPECT_EQ(capture([&] { k.dump(n); }), "Unknown token: ->");
  EXPECT_EQ(text, "((p) && )");
}

// ------------------------------------------------------------------- nodes --

using formula_nodes = Fixture;

TEST_F(formula_nodes, NewNode) {
  Node* l = build("p");
  Node* r = build("q");
  // The operands are linked in, not copied, so the new node shares them with whoever built them.
  Node* n = k.tl_nn(kestro::TOK_UNTIL, l, r);
  EXPECT_EQ(n->type, kestro::TOK_UNTIL);
  EXPECT_EQ(n->sym, nullptr);
  EXPECT_EQ(n->lft, l);
  EXPECT_EQ(n->rgt, r);
  // The code of a deleted node is negative, so the type field has to stay signed.
  EXPECT_EQ(k.tl_nn(kestro::TOK_DELETED, nullptr, nullptr)->type, -1);
}

TEST_F(formula_nodes, NullArguments) {
  EXPECT_EQ(k.getnode(nullptr), nullptr);
  EXPECT_EQ(k.dupnode(nullptr), nullptr);
  long before = node_frees(k);
  // Null is accepted with either flag and must not count as a released block.
  k.releasenode(0, nullptr);
  k.releasenode(1, nullptr);
  EXPECT_EQ(node_frees(k), before);
}

// getnode copies one node and shares its operands, so releasing both copies with all their
// operands would release those operands twice.
TEST_F(formula_nodes, ShallowCopy) {
  Node* n = build("(U p (X q))");
  Node* c = k.getnode(n);
  EXPECT_NE(c, n);
  EXPECT_EQ(c->type, n->type);
  EXPECT_EQ(c->lft, n->lft);
  EXPECT_EQ(c->rgt, n->rgt);
  // The until has no symbol, so only a predicate can show that the symbol is copied too.
  Node* p = k.getnode(n->lft);
  EXPECT_EQ(p->sym, n->lft->sym);
}

// Same shape, same symbols, no node in common.
void expect_deep_copy(const Node* src, const Node* copy) {
  if (!src) {
    EXPECT_EQ(copy, nullptr);
    return;
  }
  // Stops this level of the recursion before a missing copy is dereferenced.
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, src);
  EXPECT_EQ(copy->type, src->type);
  EXPECT_EQ(copy->sym, src->sym);
  expect_deep_copy(src->lft, copy->lft);
  expect_deep_copy(src->rgt, copy->rgt);
}

// The tree mixes unary and binary operators, predicates and constants, so absent operands and
// absent symbols are copied as well.
TEST_F(formula_nodes, DeepCopy) {
  Node* n = build("(& (! p) (| (U q (X r)) (V F T)))");
  Node* c = k.dupnode(n);
  expect_deep_copy(n, c);
  EXPECT_EQ(dumped(c), dumped(n));
  EXPECT_EQ(k.isequal(c, n), 1);
}

// The flag 0 releases the node alone, 1 the node with everything below it. Counted from `before`:
// the until makes 1, the conjunction with p and q makes 4, and the leaf r makes 5.
TEST_F(formula_nodes, ReleaseOneOrAll) {
  Node* n = build("(U (& p q) (X r))");
  // The operands are fetched first, because `n` may not be read once it is released.
  Node* l = n->lft;
  Node* r = n->rgt;
  long before = node_frees(k);
  k.releasenode(0, n);
  EXPECT_EQ(node_frees(k), before + 1);
  EXPECT_EQ(l->type, kestro::TOK_AND);  // the operands are the caller's
  EXPECT_STREQ(l->lft->sym->name, "p");
  k.releasenode(1, l);
  EXPECT_EQ(node_frees(k), before + 4);
  k.releasenode(1, r->lft);  // a leaf
  EXPECT_EQ(node_frees(k), before + 5);
}

// Releasing the conjunction with flag 1 has already released p, so a second release of p ends the
// translation with a report.
TEST_F(formula_nodes, ReleasedOperandIsFree) {
  Node* n = build("(& p q)");
  Node* l = n->lft;
  k.releasenode(1, n);
  expect_report(ending([&] { k.releasenode(0, l); }), "kestro: releasing a free block");
}

// ------------------------------------------------------------------- cache --

using formula_cache = Fixture;

// A miss is reported as null, even for a lone predicate; the caller then still has its own node.
TEST_F(formula_cache, EmptyCacheMisses) {
  EXPECT_EQ(k.in_cache(build("(& p q)")), nullptr);
  EXPECT_EQ(k.in_cache(build("p")), nullptr);
  EXPECT_EQ(k.cached(nullptr), nullptr);
}

// cached stores the chain together with its sorted form, and later lookups match as isequal does,
// regardless of order and repetition.
TEST_F(formula_cache, ChainFoundInAnyOrder) {
  EXPECT_EQ(dumped(k.cached(build("(& q p)"))), "((p) && (q))");
  EXPECT_EQ(k.in_cache(build("p")), nullptr);  // only the chain is stored

  for (const char* text : {"(& p q)", "(& q (& p q))", "(& q p)"}) {
    SCOPED_TRACE(text);
    Node* n = build(text);
    Node* hit = k.in_cache(n);
    ASSERT_NE(hit, nullptr);
    // Even `(& p q)`, which is already sorted, gets another node back, because the entry was made
    // from `(& q p)` and is not its own normal form.
    EXPECT_NE(hit, n);
    EXPECT_EQ(dumped(hit), "((p) && (q))");
    EXPECT_EQ(dumped(n), dumped(build(text)));  // the argument is left alone
  }
}

// Where a formula is its own normal form, a hit hands back the argument instead of a copy, from
// in_cache and cached alike. Callers therefore cannot take a result to be a new node.
TEST_F(formula_cache, OwnNormalFormReturnsTheNodeItself) {
  EXPECT_EQ(dumped(k.cached(build("r"))), "(r)");
  Node* other = build("r");
  EXPECT_EQ(k.in_cache(other), other);
  Node* third = build("r");
  EXPECT_EQ(k.cached(third), third);
}

TEST_F(formula_cache, SortedChainIsItsOwnNormalForm) {
  EXPECT_EQ(dumped(k.cached(build("(& s t)"))), "((s) && (t))");
  Node* same = build("(& s t)");
  EXPECT_EQ(k.in_cache(same), same);
  // The entry matches this chain too, but its order differs from the normal form, so here the
  // argument may not come back as the answer.
  Node* swapped = build("(& t s)");
  Node* hit = k.in_cache(swapped);
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(hit, swapped);
  EXPECT_EQ(dumped(hit), "((s) && (t))");
}

TEST_F(formula_cache, TwoOrdersShareOneEntry) {
  EXPECT_EQ(dumped(k.cached(build("(& y x)"))), "((x) && (y))");
  EXPECT_EQ(dumped(k.cached(build("(& x y)"))), "((x) && (y))");
  // Had the second call stored an entry of its own, that entry would be its
  // own normal form and a sorted chain would come back as itself.
  Node* sorted = build("(& x y)");
  // The only entry comes from `(& y x)`, so the sorted chain receives another node; in
  // SortedChainIsItsOwnNormalForm the same kind of question returns its argument.
  Node* hit = k.in_cache(sorted);
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(hit, sorted);
  EXPECT_EQ(dumped(hit), "((x) && (y))");
}

}  // namespace
