// SortedList: a small set of pointers in ascending address order, each with
// an int beside it (the rule dependency checks collect rules in it). It
// owns its two arrays and nothing they point to.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class T>
class SortedList {
  static_assert(std::is_pointer_v<T>, "SortedList holds pointers");

 public:
  SortedList() = default;
  ~SortedList() {
    std::free(items);
    std::free(values);
  }
  SortedList(const SortedList&) = delete;
  SortedList& operator=(const SortedList&) = delete;

  // 1 when inserted; 0, with nothing changed, when the pointer is there.
  int Insert(T item, int value) {
    const int at = Place(item);
    if (at < count && items[at] == item) return 0;
    Grow(items, itemCapacity, count);
    Grow(values, valueCapacity, valueCount);
    std::memmove(items + at + 1, items + at, sizeof(T) * (count - at));
    std::memmove(values + at + 1, values + at, sizeof(int) * (valueCount - at));
    items[at] = item;
    values[at] = value;
    ++count;
    ++valueCount;
    return 1;
  }
  bool Contains(T item) const {
    const int at = Place(item);
    return at < count && items[at] == item;
  }

  int Count() const { return count; }
  int Capacity() const { return itemCapacity; }
  T operator[](int i) const { return items[i]; }
  int Value(int i) const { return values[i]; }

 private:
  // Lower bound by address.
  int Place(T item) const {
    int lo = 0, hi = count;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (reinterpret_cast<uintptr_t>(items[mid]) < reinterpret_cast<uintptr_t>(item))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  // Room for one more: 16 entries at first, then twice the size.
  template <class E>
  static void Grow(E*& array, int& capacity, int used) {
    if (used < capacity) return;
    const int grown = capacity == 0 ? 16 : capacity * 2;
    void* p = std::realloc(array, sizeof(E) * grown);
    if (!p) std::abort();  // the allocator of the program never returns null
    array = static_cast<E*>(p);
    capacity = grown;
  }

  T* items = nullptr;
  int count = 0;
  int itemCapacity = 0;
  int* values = nullptr;
  int valueCount = 0;
  int valueCapacity = 0;
};
