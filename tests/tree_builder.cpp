#include "tree_builder.hpp"

#include "capture.hpp"

namespace kestro_test {

using kestro::Node;

Node* build(std::string_view text, std::size_t& i) {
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
    int code = op == "&"     ? kestro::TOK_AND
               : op == "|"   ? kestro::TOK_OR
               : op == "U"   ? kestro::TOK_UNTIL
               : op == "V"   ? kestro::TOK_RELEASE
               : op == "->"  ? kestro::TOK_IMPLIES
               : op == "<->" ? kestro::TOK_EQUIV
               : op == "!"   ? kestro::TOK_NOT
                             : kestro::TOK_NEXT;
    Node* lft = build(text, i);
    Node* rgt = code == kestro::TOK_NOT || code == kestro::TOK_NEXT ? nullptr : build(text, i);
    skip();
    i++;  // ')'
    return kestro::tl_nn(code, lft, rgt);
  }
  std::string_view name = word();
  if (name == "-") return nullptr;
  if (name == "T") return kestro::tl_nn(kestro::TOK_TRUE, nullptr, nullptr);
  if (name == "F") return kestro::tl_nn(kestro::TOK_FALSE, nullptr, nullptr);
  if (name == "D") return kestro::tl_nn(kestro::TOK_DELETED, nullptr, nullptr);
  Node* n = kestro::tl_nn(kestro::TOK_PREDICATE, nullptr, nullptr);
  if (name != "?") n->sym = kestro::tl_lookup(name);
  return n;
}

Node* build(std::string_view text) {
  std::size_t i = 0;
  return build(text, i);
}

std::string dumped(const Node* n) {
  return capture([n] { kestro::dump(n); });
}

}  // namespace kestro_test
