// The front end: the formula text, the lexer and its symbol table, the
// parser with its logic simplification, the normal form and its cache, the
// printers of formulas and the error report.  Both constructions read the
// tree it builds.
#ifndef KESTRO_LTL_FRONT_END_HPP
#define KESTRO_LTL_FRONT_END_HPP

#include <string>
#include <string_view>

#include "../support/common.hpp"
#include "../support/index.hpp"
#include "formula.hpp"

namespace kestro {

// The formula cache: a formula and its normal form.
struct Cache {
  Node* before;  // the formula as given
  Node* after;   // its normal form
  int same;      // after is before itself
  Cache* next;   // the next entry of the cache's list
  static constexpr int size64 = 32;  // its size with 64-bit pointers, as the pools count it
};

int hash(std::string_view text);
int isalnum_(int c);
Digest formula_digest(const Node* n);

struct FrontEnd : Common {
  // ---------------------------------------------------------- diagnostics --
  int tl_errs = 0;                         // errors reported
  Error* error_data = nullptr;             // the data call: the report goes here, not into the text
  ErrorKind error_kind = ErrorKind::internal;  // of the error being reported: the lexer and parser say syntax

  void report_error(std::string_view message, const char* argument) override;
  [[noreturn]] void tl_yyerror(std::string_view message);
  void tl_explain(int code);
  static std::string token_text(int code);
  static std::string message_text(std::string_view message, const char* argument);
  void put_message(std::string_view message, const char* argument);
  void dump(const Node* n);

  // ------------------------------------------------------- formula input --
  std::string uform;  // the formula text, tabs, newlines and quotes blanked
  int hasuform = 0;   // its length
  int cnt = 0;        // read position (one past the end once read)

  void load_formula(std::string_view text);
  int tl_Getchar();
  void tl_UnGetchar();
  void put_uform();

  // --------------------------------------------------- lexer and symbols --
  static constexpr int BUCKETS = 256;
  Symbol* symtab[BUCKETS] = {};  // interned names, chained per hash
  std::string yytext;            // text of the name token being read
  Node* tl_yylval = nullptr;     // value node of the last token
  int tl_yychar = 0;             // the token seen (0 before the first)

  int tl_yylex();
  int token(int code);
  int follow(int want, int code);
  int name_token(int first);
  int angle_token();
  Symbol* tl_lookup(std::string_view text);

  // --------------------------------------------------------------- parser --
  void tl_parse();
  void next_token();
  Node* tl_level(int n);
  Node* tl_factor();
  Node* temporal_factor(int op);
  Node* constant(int type);
  Node* negated(Node* n);
  Node* neg(const Node* x);
  Node* normal(Node* n);
  int implies(const Node* a, const Node* b);
  Node* simplify_until(Node* n);
  Node* simplify_release(Node* n);
  Node* simplify_next(Node* n);
  Node* simplify_and(Node* n);
  Node* simplify_or(Node* n);
  Node* simplify_implies(Node* n);
  Node* simplify_equiv(Node* n);
  Node* bin_simpler(Node* n);
  Node* simplified(Node* n);
  Node* infix_rewrite(Node* n);

  // ------------------------------------------------------- canonical text --
  std::string dumpbuf;  // canonical text under construction

  // The parser hands the finished tree to the translation, which runs the
  // whole construction inside the parser's call.
  virtual void trans(Node* n) = 0;
  Symbol* DoDump(Node* n);
  void sdump(const Node* n);

  // ------------------------------------------- negation and normal form --
  Node* can = nullptr;  // the working chain of one canonical_chain call

  Node* push_negation(Node* n);
  Node* right_linked(Node* n);
  Node* canonical_tree(Node* n);
  Node* canonical_chain(Node* n);
  int compare(const char* key, const Node* N, Node* e);
  void strike(Node* entry, int op);
  Node* constants_pass(int op, Node** fallback);
  void redundancy_pass(int op);
  void release_entry(Node* entry);
  void removal_pass(int op);
  void insert_sorted(int op, Node* N);
  void addcan(int op, const Node* n);

  // ---------------------------------------- cache, equality, node records --
  Cache* stored = nullptr;          // the cache entries, newest first
  DigestIndex<Cache*> cache_index;  // the same entries by digest

  Node* in_cache(Node* n);
  Node* cached(Node* n);
  Cache* lookup(const Node* n);
  void store(Cache* d);
  int isequal(const Node* a, const Node* b);
  int sameform(const Node* a, const Node* b);
  int all_lfts(int op, const Node* from, const Node* in);
  int one_lft(int op, const Node* f, const Node* n);
  int anywhere(int op, const Node* srch, const Node* in);
  int any_in_tree(int op, const Node* srch, const Node* in);
  int any_and(const Node* srch, const Node* in);
  Node* tl_nn(int type, Node* lft, Node* rgt);
  Node* getnode(const Node* n);
  Node* dupnode(const Node* n);
  void releasenode(int all, Node* n);


 protected:
  ~FrontEnd() override = default;
};

}  // namespace kestro

#endif
