// Records with an int key, and the index comparator and set ordering over
// pointers to them, for the index's test and benchmark.
#pragma once

struct KeyedItem {
  int key;
};

inline int CompareKeyedItems(const void* key, const void* item) {
  const int a = static_cast<const KeyedItem*>(key)->key, b = static_cast<const KeyedItem*>(item)->key;
  return a < b ? -1 : a > b ? 1 : 0;
}

struct KeyedItemLess {
  bool operator()(const KeyedItem* a, const KeyedItem* b) const { return a->key < b->key; }
};
