// RAtomList: the growable list of atom references (a request's tokens, a
// rule's pattern, word lists). Each non-null entry holds one reference on
// its atom; entries may be null.
#pragma once

#include "core/base/tab.h"

class RCLAtom;

class RAtomList {
 public:
  RAtomList() = default;
  RAtomList(const RAtomList& other) { *this = other; }
  ~RAtomList();
  // Releases the own entries, then copies the other's (each non-null one
  // gaining a reference); an array too small is resized to exactly the
  // other's count. Assigning a list to itself changes nothing.
  RAtomList& operator=(const RAtomList& other);

  int Count() const { return items.Count(); }
  int Capacity() const { return items.Capacity(); }
  RCLAtom* operator[](int i) const { return items[i]; }
  RCLAtom* const* Items() const { return items.Items(); }
  // Appends, growing by (3n + 32) / 8: 0, 4, 9, 16, 26 ...
  void Add(RCLAtom* atom);
  // Releases every entry; the array stays.
  void Clear();
  // The list becomes the one atom (an array of 4 when there was none).
  void SetTo(RCLAtom* atom);

 private:
  Tab<RCLAtom*> items;
};
