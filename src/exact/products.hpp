// What the generalized stage keeps for its products from state to state:
// their acceptance coding and the pruning of their enumeration.
#ifndef KESTRO_EXACT_PRODUCTS_HPP
#define KESTRO_EXACT_PRODUCTS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../support/open_table.hpp"
#include "records.hpp"

namespace kestro {

// The acceptance coding of the generalized stage's products: the exits of
// the until nodes, and the byte tables that give a product's acceptance
// set, or its code, without walking the exits.
struct ProductAcceptance {
  // Per until node f, in the order of `final`: the transitions of f that
  // leave f behind (f not in their targets), as flat words: targets
  // (node_size), then true and false conditions (sym_size each).  A product
  // fulfils f when it asks for at least what one of them asks for.
  struct Exits {
    int node;                          // the until node
    std::vector<std::uint32_t> words;  // its exits, one flat row each
  };
  std::vector<Exits> exits;  // one per until node
  // The exits as byte tables, when there are at most 64 of them: for each
  // byte of a product's words that some exit asks for bits of, the exits
  // that miss a bit given the product's value of that byte.  A product then
  // meets exactly the exits that no table entry of its bytes names.
  struct ExitByte {
    int part;     // 0 targets, 1 true, 2 false conditions
    int word;     // in that part
    int shift;    // of the byte in the word
    int table;    // offset of its 256 entries in exit_tables
  };
  bool exit_tables_usable = false;         // at most 64 exits: the tables below are made
  std::vector<ExitByte> exit_bytes;        // the bytes some exit asks for bits of
  std::vector<std::uint64_t> exit_tables;  // 256 entries per byte: the exits missed
  std::vector<std::uint64_t> exits_of_node;  // per entry of `exits`: its exits
  // An acceptance set holds only the nodes of `exits`; with at most 64 of
  // them it is exactly a mask of their indexes, its code, which keys the
  // acceptance groups with no hash and no collision.  A product's code comes
  // from table lookups on whole bytes: the met exits to the nodes they
  // fulfil (per byte of the exits met), and the target bytes to the nodes
  // pending there.
  bool acc_exact = false;             // at most 64 until nodes: sets are coded exactly
  std::uint64_t all_exit_nodes = 0;   // the code of every until node
  std::vector<std::uint64_t> met_tables;   // 256 entries per byte of exits
  std::vector<ExitByte> pending_bytes;     // of the target words holding an exit node
  std::vector<std::uint64_t> pending_tables;  // 256 entries per such byte: the nodes pending
  // With at most 32 until nodes, each with at most one exit, and pending
  // taken from the targets: one table per byte of the product that gives
  // both the nodes whose exit it misses (low half) and the nodes pending in
  // it (high half).
  bool acc_one_exit = false;              // the one-table path applies
  std::uint64_t no_exit_nodes = 0;        // until nodes without an exit
  std::vector<ExitByte> acc_bytes;        // the bytes of the product the tables read
  std::vector<std::uint64_t> acc_tables;  // 256 entries per byte: missed exits and pending nodes
  std::vector<std::uint32_t> code_sets;  // per byte of a code and value: its set's words
  std::uint64_t acc_code = 0;  // of the product at hand, when acc_exact
  // How acceptance_of() finds a product's acceptance, chosen once per
  // translation from the tables above.
  enum class Path { one_exit, code, one_word, tables, walk };
  Path path = Path::walk;  // the one chosen
  // The nodes pending in a product's targets, from the byte tables.
  std::uint64_t pending_code(const std::uint32_t* to) const {
    std::uint64_t pending = 0;
    for (const ExitByte& b : pending_bytes)
      pending |= pending_tables[idx(b.table) + ((to[b.word] >> b.shift) & 0xFF)];
    return pending;
  }
};

// The pruning of the generalized stage's product enumeration (make_gtrans):
// the alternating states' transitions as flat rows, the flat copy of the
// filed transitions, the credits and the dead-subtree proofs of the search.
struct ProductPruning {
  // The pruning of the product enumeration (make_gtrans).  Every alternating
  // state's transitions as flat rows of `row_width` words (targets, true
  // conditions, false conditions), and per state the words that all its
  // transitions ask for and that any of them asks for.
  struct Rows {
    int first = 0;  // offset in row_words
    int count = 0;  // rows, one per transition
  };
  int row_width = 0;  // words of a row
  std::vector<Rows> node_rows;  // by alternating state
  std::vector<ATrans*> last_transition;  // of each alternating state's list
  std::vector<std::uint32_t> row_words;                // the rows of every state, one after another
  std::vector<std::uint32_t> node_common, node_any;  // a row per state: words all / any of its rows ask for
  // The search's room: per level of the members still open, the product so
  // far, the least and the largest leaf below it, and the common and any
  // words of the open members.
  std::vector<std::uint32_t> prune_room;  // the rows of each level, one after another
  // The filed transitions of the state at hand once more, as flat rows per
  // acceptance group in no particular order: whether one lies strictly
  // below a product is the question of nearly every product, and a flat
  // scan answers it without following the list.  `flat_usable` goes false
  // on a hash collision of two acceptance sets, and the list answers.
  struct FlatGroup {
    std::uint32_t stamp = 0;  // flat_stamp while in use
    std::vector<std::uint32_t> acc;                 // the group's acceptance set
    std::vector<std::vector<std::uint32_t>> cols;  // one per word of a row
  };
  std::vector<FlatGroup> flat_groups;  // in no particular order
  std::uint32_t flat_stamp = 0;        // of the state at hand
  bool flat_wanted = false;  // the rows may be made for the state at hand
  static constexpr int flat_threshold = 32;  // members walked that make them
  bool flat_usable = false;               // the flat rows answer for the state at hand
  std::vector<std::uint32_t> prune_acc;   // room for a leaf's acceptance set
  std::vector<std::int64_t> prune_leaves;  // of the subtrees of the state at hand, by depth
  struct PruneCredit {
    std::int64_t balance = 4096;  // leaves saved less the weighted search steps spent
    unsigned idle = 0;       // prefixes passed without a search
  };
  std::vector<PruneCredit> prune_credit;  // by depth, over the whole construction
  // Search levels proven to have no leaf that may be filed, by depth, open
  // members and product so far, for the state at hand: a transition that
  // lies strictly below a leaf keeps doing so (it is only ever removed for
  // one below it in its group), so the proof holds for the rest of the
  // expansion.
  struct DeadLevel {
    std::uint64_t hash = 0;          // of the level's key
    std::uint32_t generation = 0;    // the table's
    std::uint32_t key_at = 0;        // offset of the key in dead_keys
  };
  struct DeadHash {
    std::uint64_t operator()(const DeadLevel& d) const { return d.hash; }
  };
  OpenTable<DeadLevel, DeadHash> dead;   // the proofs, by hash
  std::vector<std::uint32_t> dead_keys;  // per proof: depth and open members, then the product so far
  const int* prune_members = nullptr;  // the members of the state at hand, length first
  int prune_depth = 0;                 // of the search's root level
  std::int64_t prune_budget = 0;         // search steps left to the search at hand
  // The rows (targets, true and false conditions) of the groups' members,
  // by member: the search of a group reads them in one place instead of
  // following three pointers per transition.
  std::vector<std::uint32_t> member_rows;  // row_width words per member
  std::vector<std::uint32_t> sweep_leaf;  // the product's row
};

}  // namespace kestro

#endif
