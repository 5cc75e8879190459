// Formula trees for in-process tests, written in a prefix notation:
// "(& a b)", "(| a b)", "(U a b)", "(V a b)", "(-> a b)", "(<-> a b)",
// "(! a)", "(X a)"; a name is a predicate, T and F the constants, D a
// struck-out entry, ? a predicate without a symbol and - a missing operand;
// and back to text through the infix printer.  The nodes and symbols are
// those of the translation object given.
#ifndef KESTRO_TESTS_TREE_BUILDER_HPP
#define KESTRO_TESTS_TREE_BUILDER_HPP

#include <cstddef>
#include <string>
#include <string_view>

#include "translation.hpp"

namespace kestro_test {

// Builds the tree that starts at text[i] and leaves i just past it.
kestro::Node* build(kestro::Internal& k, std::string_view text, std::size_t& i);

// Builds the tree that `text` spells from its start.
kestro::Node* build(kestro::Internal& k, std::string_view text);

// What dump writes to the output stream (tl_out) for `n`.
std::string dumped(kestro::Internal& k, const kestro::Node* n);

}  // namespace kestro_test

#endif
