#include "assistant/procs/atomlist.h"

#include "assistant/procs/atom.h"

RAtomList::~RAtomList() { Clear(); }

RAtomList& RAtomList::operator=(const RAtomList& other) {
  // Releasing first would free atoms that only this list held before they
  // are copied back: a list assigned to itself stays as it is.
  if (this == &other) return *this;
  for (RCLAtom* a : other.items)
    if (a) a->AddRef();
  Clear();
  items.Reserve(other.items.Count());
  for (RCLAtom* a : other.items) items.Add(a);
  return *this;
}

void RAtomList::Add(RCLAtom* atom) {
  if (atom) atom->AddRef();
  items.Add(atom);
}

void RAtomList::Clear() {
  for (RCLAtom* a : items) Release(a);
  items.Clear();
}

void RAtomList::SetTo(RCLAtom* atom) {
  if (atom) atom->AddRef();
  Clear();
  if (items.Capacity() == 0) items.Reserve(4);
  items.Add(atom);
}
