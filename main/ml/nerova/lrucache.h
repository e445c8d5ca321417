// A cache that keeps the most recently used entries up to a fixed count.
// The models keep their converters, resizers and host states in it: the
// values are shared pointers, so an entry evicted while someone still holds
// its value lives on in that holder's hands. Not locked: its owners call it
// under the model context's lock.
#pragma once

#include <cstdint>
#include <list>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace ML::Util {

template <class Key, class Value>
class LRU_Cache {
 public:
  explicit LRU_Cache(uint64_t capacity) : capacity(capacity) {}

  // Stores the value under the key as the most recently used entry,
  // replacing an entry of that key; past the capacity the least recently
  // used entry goes.
  void put(Key key, Value value) {
    const auto old = index.find(key);
    const bool present = old != index.end();
    entries.emplace_front(key, std::move(value));
    if (present) {
      entries.erase(old->second);
      index.erase(old);
    }
    index[std::move(key)] = entries.begin();
    if (index.size() > capacity) {
      index.erase(entries.back().first);
      entries.pop_back();
    }
  }

  // The value of the key, which becomes the most recently used; a missing
  // key throws std::range_error.
  Value get(const Key& key) {
    const auto it = index.find(key);
    if (it == index.end()) throw std::range_error("There is no such key in cache");
    if (it->second != entries.begin()) entries.splice(entries.begin(), entries, it->second);
    return it->second->second;
  }

  bool contains(const Key& key) const { return index.count(key) != 0; }
  // Drops the key's entry, if there is one.
  void erase(const Key& key) {
    const auto it = index.find(key);
    if (it == index.end()) return;
    entries.erase(it->second);
    index.erase(it);
  }
  uint64_t size() const { return index.size(); }

 private:
  using Entries = std::list<std::pair<Key, Value>>;
  Entries entries;  // most recently used first
  std::unordered_map<Key, typename Entries::iterator> index;
  const uint64_t capacity;
};

}  // namespace ML::Util
