// RCLIndex beside std::multiset over the same items (pointers to keyed
// records, compared by key): inserting a whole set, finding items and
// taking the ordinal of an item. The multiset's ordinal is a walk from the
// start; the index's comes from its subtree sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "assistant/engine/rclindex.h"
#include "assistant/engine/tests/keyeditems.h"

namespace {

using Item = KeyedItem;
constexpr RCLIndex::Comparator ByKey = CompareKeyedItems;

using ItemLess = KeyedItemLess;

// The items with random keys (some repeated), and a separate order of
// probes so the cache does not follow the insertion.
struct Data {
  explicit Data(size_t n) : items(n), probes(n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) items[i].key = static_cast<int>(rng() % (n * 4));
    for (size_t i = 0; i < n; ++i) probes[i] = &items[i];
    std::shuffle(probes.begin(), probes.end(), rng);
  }
  std::vector<Item> items;
  std::vector<Item*> probes;
};

void IndexInsert(benchmark::State& state) {
  Data d(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    RCLIndex index(ByKey, false);
    for (Item& it : d.items) index.Add(&it);
    benchmark::DoNotOptimize(index.root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MultisetInsert(benchmark::State& state) {
  Data d(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::multiset<Item*, ItemLess> set;
    for (Item& it : d.items) set.insert(&it);
    benchmark::DoNotOptimize(set.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void IndexFind(benchmark::State& state) {
  Data d(static_cast<size_t>(state.range(0)));
  RCLIndex index(ByKey, false);
  for (Item& it : d.items) index.Add(&it);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.FindRow(d.probes[i], kFindNotBelow));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void MultisetFind(benchmark::State& state) {
  Data d(static_cast<size_t>(state.range(0)));
  std::multiset<Item*, ItemLess> set;
  for (Item& it : d.items) set.insert(&it);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.lower_bound(d.probes[i]));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void IndexRank(benchmark::State& state) {
  Data d(static_cast<size_t>(state.range(0)));
  RCLIndex index(ByKey, false);
  for (Item& it : d.items) index.Add(&it);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.FindOrdRow(d.probes[i], kFindNotBelow));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void MultisetRank(benchmark::State& state) {
  Data d(static_cast<size_t>(state.range(0)));
  std::multiset<Item*, ItemLess> set;
  for (Item& it : d.items) set.insert(&it);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::distance(set.begin(), set.lower_bound(d.probes[i])));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(IndexInsert)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MultisetInsert)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(IndexFind)->RangeMultiplier(10)->Range(10000, 1000000);
BENCHMARK(MultisetFind)->RangeMultiplier(10)->Range(10000, 1000000);
BENCHMARK(IndexRank)->RangeMultiplier(10)->Range(10000, 1000000);
// The multiset walks from its start: a few rounds are enough.
BENCHMARK(MultisetRank)->RangeMultiplier(10)->Range(10000, 1000000)->Iterations(200);

}  // namespace
