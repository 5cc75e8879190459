/*
 * A recursive-descent reader turns prefix text into nodes made by `k.tl_nn`, and `dumped` turns a
 * node back into text. The index `i` is shared by reference through the recursion, so each operand
 * starts where the previous one ended.
 */
#include "tree_builder.hpp"

#include "capture.hpp"

namespace kestro_test {

using kestro::Node;

Node* build(kestro::Internal& k, std::string_view text, std::size_t& i) {
  auto skip = [&] {
    while (i < text.size() && text[i] == ' ') i++;
  };
  auto word = [&] {
    skip();
    std::size_t from = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '(' && text[i] != ')') i++;
    return text.substr(from, i - from);
  };
  skip();
  if (text[i] == '(') {
    i++;
    std::string_view op = word();
    // An operator not listed here, "X" included, becomes TOK_NEXT.
    int code = op == "&"     ? kestro::TOK_AND
               : op == "|"   ? kestro::TOK_OR
               : op == "U"   ? kestro::TOK_UNTIL
               : op == "V"   ? kestro::TOK_RELEASE
               : op == "->"  ? kestro::TOK_IMPLIES
               : op == "<->" ? kestro::TOK_EQUIV
               : op == "!"   ? kestro::TOK_NOT
                             : kestro::TOK_NEXT;
    // Keep these as separate statements: both calls advance `i`, and function arguments have no
    // fixed evaluation order.
    Node* lft = build(k, text, i);
    Node* rgt = code == kestro::TOK_NOT || code == kestro::TOK_NEXT ? nullptr : build(k, text, i);
    skip();
    i++;  // ')'
    return k.tl_nn(code, lft, rgt);
  }
  std::string_view name = word();
  // The dash is still consumed, so "(U - b)" gives a null left operand and `b` on the right.
  if (name == "-") return nullptr;
  if (name == "T") return k.tl_nn(kestro::TOK_TRUE, nullptr, nullptr);
  if (name == "F") return k.tl_nn(kestro::TOK_FALSE, nullptr, nullptr);
  if (name == "D") return k.tl_nn(kestro::TOK_DELETED, nullptr, nullptr);
  Node* n = k.tl_nn(kestro::TOK_PREDICATE, nullptr, nullptr);
  if (name != "?") n->sym = k.tl_lookup(name);
  return n;
}

Node* build(kestro::Internal& k, std::string_view text) {
  std::size_t i = 0;
  return build(k, text, i);
}

std::string dumped(kestro::Internal& k, const Node* n) {
  return capture(k, [&] { k.dump(n); });
}

}  // namespace kestro_test
