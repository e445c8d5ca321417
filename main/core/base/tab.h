// Tab: the growable, bounds-checked array {items, cnt, capacity}. Elements are
// moved bitwise (realloc), so T must be trivially relocatable; the table does
// not destroy its elements (a Tab of pointers owns nothing).
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/base/assert.h"

template <typename T>
class Tab {
  // Elements are copied and moved with memcpy and never destroyed: a type
  // that owns memory (Str, std containers) would be freed under the table.
  static_assert(std::is_trivially_copyable_v<T>, "Tab holds only trivially copyable elements");
public:
  Tab() = default;
  Tab(const Tab& other) { CopyFrom(other); }
  Tab& operator=(const Tab& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  ~Tab() { std::free(items); }

  int Count() const { return cnt; }
  int Capacity() const { return capacity; }
  T* Items() { return items; }
  const T* Items() const { return items; }

  T& operator[](int idx) {
    Check(idx);
    return items[idx];
  }
  const T& operator[](int idx) const {
    Check(idx);
    return items[idx];
  }

  // Appends with the normal growth rule: capacity + (3 * capacity + 32) / 8.
  T& Add(const T& value) {
    if (cnt == capacity) return GrowAndAdd(value, capacity + (3 * capacity + 32) / 8);
    std::memcpy(static_cast<void*>(&items[cnt]), &value, sizeof(T));
    return items[cnt++];
  }
  void Append(const T& value) { Add(value); }
  // The second growth rule (preference pen and brush caches): by 64 while
  // three times the capacity is below 520, else by three eighths.
  T& AddSlow(const T& value) {
    if (cnt == capacity)
      return GrowAndAdd(value, capacity + (3 * capacity < 520 ? 64 : 3 * capacity / 8));
    std::memcpy(static_cast<void*>(&items[cnt]), &value, sizeof(T));
    return items[cnt++];
  }

  // Grows the storage to exactly n elements when smaller; never shrinks.
  void Reserve(int n) {
    if (n <= capacity) return;
    void* grown = std::realloc(items, static_cast<size_t>(n) * sizeof(T));
    QM_ASSERT(grown != nullptr);
    items = static_cast<T*>(grown);
    capacity = n;
  }
  void SetCount(int n) {
    Reserve(n);
    cnt = n;
  }
  void Clear() { cnt = 0; }
  // Empties the table and frees its storage.
  void Release() {
    std::free(items);
    items = nullptr;
    cnt = capacity = 0;
  }
  void RemoveAt(int idx) {
    Check(idx);
    std::memmove(static_cast<void*>(&items[idx]), &items[idx + 1],
                 static_cast<size_t>(cnt - idx - 1) * sizeof(T));
    --cnt;
  }
  void InsertAt(int idx, const T& value) {
    QM_ASSERT((unsigned int)idx <= (unsigned int)cnt);
    // `value` may be an element of this table: copy it before anything moves.
    alignas(T) unsigned char saved[sizeof(T)];
    std::memcpy(saved, static_cast<const void*>(&value), sizeof(T));
    Add(value);
    std::memmove(static_cast<void*>(&items[idx + 1]), &items[idx],
                 static_cast<size_t>(cnt - 1 - idx) * sizeof(T));
    std::memcpy(static_cast<void*>(&items[idx]), saved, sizeof(T));
  }

  T* begin() { return items; }
  T* end() { return items + cnt; }
  const T* begin() const { return items; }
  const T* end() const { return items + cnt; }

private:
  // `value` may be an element of this table, which the realloc frees, so
  // it is copied aside first.
  T& GrowAndAdd(const T& value, int newCapacity) {
    alignas(T) unsigned char saved[sizeof(T)];
    std::memcpy(saved, static_cast<const void*>(&value), sizeof(T));
    Reserve(newCapacity);
    std::memcpy(static_cast<void*>(&items[cnt]), saved, sizeof(T));
    return items[cnt++];
  }
  void Check(int idx) const {
    if ((unsigned int)idx >= (unsigned int)cnt)
      AssertFailAt("(unsigned int)idx < (unsigned int)cnt", __FILE__, __LINE__);
  }
  void CopyFrom(const Tab& other) {
    SetCount(other.cnt);
    if (other.cnt) std::memcpy(static_cast<void*>(items), other.items, sizeof(T) * other.cnt);
  }

  T* items = nullptr;
  int cnt = 0;
  int capacity = 0;
};
