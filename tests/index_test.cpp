// The transition groups of a state against walks of the state's list: the
// groups, the list order of the members, and the searches that remove
// members as they go, through long random runs of additions and removals
// with the list's own removal, which copies the successor over the removed
// transition.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/index.hpp"

namespace {

struct T {
  std::uint64_t key;
  long id;  // which addition the contents come from
  T* next;
};

struct Key {
  std::uint64_t operator()(const T* t) const { return t->key; }
};

// A circular list with a sentinel, removal as the construction does it, and
// released records reused first, as the record pools reuse them.
class List {
 public:
  List() {
    sentinel = make();
    sentinel->next = sentinel;
  }

  T* push_front(std::uint64_t key, long id) {
    T* t = make();
    *t = {key, id, sentinel->next};
    sentinel->next = t;
    return t;
  }

  void remove(T* x) {
    T* succ = x->next;
    x->key = succ->key;
    x->id = succ->id;
    x->next = succ->next;
    if (succ == sentinel) sentinel = x;
    spare.push_back(succ);
  }

  std::vector<T*> in_order() const {
    std::vector<T*> all;
    // Bounded: a removal of the sentinel by a broken search makes a cycle.
    for (T* t = sentinel->next; t != sentinel && all.size() < owned.size(); t = t->next) all.push_back(t);
    return all;
  }

  T* sentinel;

 private:
  T* make() {
    if (!spare.empty()) {
      T* t = spare.back();
      spare.pop_back();
      return t;
    }
    owned.push_back(std::make_unique<T>());
    return owned.back().get();
  }

  std::vector<std::unique_ptr<T>> owned;
  std::vector<T*> spare;
};

using Groups = kestro::TransGroups<T, Key>;

// The groups and the list order of the members are those of the list.
void expect_matches(const Groups& g, const List& list, std::uint64_t keys) {
  std::vector<T*> all = list.in_order();
  std::vector<T*> ordered;
  int m = g.front();
  for (std::size_t i = 0; i <= all.size() && g.at(m) != list.sentinel; i++, m = g.list_next(m))
    ordered.push_back(g.at(m));
  ASSERT_EQ(ordered, all);
  for (std::uint64_t k = 0; k < keys; k++) {
    std::vector<T*> walked, grouped;
    for (T* t : all)
      if (t->key == k) walked.push_back(t);
    for (int x = g.first(k); x != Groups::none && grouped.size() <= all.size(); x = g.after(x))
      grouped.push_back(g.at(x));
    ASSERT_EQ(grouped, walked) << "key " << k;
  }
}

// A search of the group of `key` that removes what `drop` takes, through the
// groups; returns the contents it looked at, in order.
template <typename Drop>
std::vector<long> search(Groups& g, List& list, std::uint64_t key, Drop drop) {
  std::vector<long> seen;
  const std::size_t bound = 2 * list.in_order().size() + 1;  // a broken chain may cycle
  for (int m = g.first(key); m != Groups::none && seen.size() < bound;) {
    T* t = g.at(m);
    seen.push_back(t->id);
    if (drop(t->id)) {
      m = g.removing(m);
      list.remove(t);
    } else {
      m = g.after(m);
    }
  }
  return seen;
}

// The same search as a walk of the whole list.
template <typename Drop>
std::vector<long> search_by_walk(List& list, std::uint64_t key, Drop drop) {
  std::vector<long> seen;
  for (T* t = list.sentinel->next; t != list.sentinel;) {
    if (t->key != key) {
      t = t->next;
      continue;
    }
    seen.push_back(t->id);
    if (drop(t->id)) list.remove(t);  // t holds its successor now
    else t = t->next;
  }
  return seen;
}

struct Case {
  const char* what;
  unsigned seed;
  std::uint64_t keys;  // keys are 0 .. keys-1
  int initial;         // transitions before the groups are made
  int steps;
  int drop_one_in;     // a search removes the members whose id this divides
  std::size_t direct = 0;  // keys below it have slots of their own
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class trans_groups : public ::testing::TestWithParam<Case> {};

TEST_P(trans_groups, follow_the_list_through_additions_searches_and_removals) {
  const Case& r = GetParam();
  std::mt19937 random(r.seed);
  auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
  List list, twin;  // twin: the same list, searched by walks only
  long id = 0;
  for (int i = 0; i < r.initial; i++, id++) {
    std::uint64_t key = pick(r.keys);
    list.push_front(key, id);
    twin.push_front(key, id);
  }
  Groups g(Key{});
  g.index_directly(r.direct);
  g.reset(list.sentinel);
  ASSERT_NO_FATAL_FAILURE(expect_matches(g, list, r.keys));
  std::size_t searched = 0, removed = 0;
  for (int step = 0; step < r.steps; step++) {
    std::uint64_t key = pick(r.keys);
    switch (pick(4)) {
      case 0:
      case 1:
        g.pushed_front(list.push_front(key, id));
        twin.push_front(key, id);
        id++;
        break;
      case 2: {
        long divisor = r.drop_one_in, salt = step;
        auto drop = [&](long x) { return (x + salt) % divisor == 0; };
        std::vector<long> seen = search(g, list, key, drop);
        ASSERT_EQ(seen, search_by_walk(twin, key, drop));
        searched += seen.size();
        break;
      }
      default: {  // one transition anywhere, the last one included
        std::vector<T*> all = list.in_order();
        if (all.empty()) break;
        std::size_t at = pick(all.size());
        int m = g.front();
        for (std::size_t i = 0; i < at; i++) m = g.list_next(m);
        g.removing(m);
        list.remove(all[at]);
        twin.remove(twin.in_order()[at]);
        removed++;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_matches(g, list, r.keys)) << "step " << step;
  }
  // The run did what it is for: searches that met members, and removals.
  EXPECT_GT(searched, 0u);
  EXPECT_GT(removed, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    runs, trans_groups,
    ::testing::Values(Case{"one_group", 1, 1, 5, 400, 3}, Case{"few_large_groups", 2, 3, 40, 600, 4},
                      Case{"many_small_groups", 3, 64, 100, 800, 2}, Case{"from_empty", 4, 5, 0, 600, 5},
                      Case{"searches_remove_all", 5, 4, 30, 400, 1},
                      Case{"direct_slots", 6, 8, 40, 600, 3, 8}, Case{"direct_and_hashed", 7, 16, 40, 600, 3, 5}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

}  // namespace

namespace {

// The maps over the one open-addressing table against std::map, through
// random runs of insertions, look-ups, erasures (with keys crowded into few
// home slots, so that runs wrap around the table's end and erasures move
// entries back) and clears.
TEST(open_table, pointer_and_flat_maps_agree_with_a_plain_map) {
  std::mt19937 random(7);
  std::vector<int> cells(4096);
  for (int round = 0; round < 20; round++) {
    kestro::PointerMap<int> pointers;
    kestro::FlatMap<int> flat;
    if (round % 2) flat.index_directly(64);
    std::map<int, int> model_p, model_f;
    for (int step = 0; step < 3000; step++) {
      // Keys from a small range: many repeats and long probe runs.
      const int key = static_cast<int>(random() % (round < 10 ? 96 : 2000));
      const int op = static_cast<int>(random() % 10);
      const int value = static_cast<int>(random());
      if (op < 4) {
        pointers.set(&cells[static_cast<std::size_t>(key)], value);
        model_p[key] = value;
        auto [v, made] = flat.try_emplace(static_cast<std::uint64_t>(key) * 977, value);
        EXPECT_EQ(made, !model_f.count(key));
        if (made) model_f[key] = value;
        EXPECT_EQ(*v, model_f[key]);
      } else if (op < 7) {
        pointers.erase(&cells[static_cast<std::size_t>(key)]);
        model_p.erase(key);
      } else if (op == 7 && step % 500 == 0) {
        pointers.clear();
        flat.clear();
        model_p.clear();
        model_f.clear();
      }
      for (int probe = 0; probe < 4; probe++) {
        const int k = static_cast<int>(random() % 2000);
        const int* p = pointers.find(&cells[static_cast<std::size_t>(k)]);
        ASSERT_EQ(p != nullptr, model_p.count(k) == 1) << "round " << round << " step " << step;
        if (p) {
          EXPECT_EQ(*p, model_p[k]);
        }
        const int* f = flat.find(static_cast<std::uint64_t>(k) * 977);
        ASSERT_EQ(f != nullptr, model_f.count(k) == 1) << "round " << round << " step " << step;
        if (f) {
          EXPECT_EQ(*f, model_f[k]);
        }
      }
    }
  }
}

}  // namespace
