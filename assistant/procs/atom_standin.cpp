#include "assistant/procs/atom_standin.h"

#include <cstring>

namespace {

int CompareTextKind(const char* text, int len, const RCLAtom* kind, const RCLAtom* atom) {
  const int n = len < atom->Len() ? len : atom->Len();
  int c = std::memcmp(text, atom->Text(), static_cast<size_t>(n));
  if (c == 0) c = len < atom->Len() ? -1 : len > atom->Len() ? 1 : 0;
  if (c != 0) return c;
  const auto a = reinterpret_cast<uintptr_t>(kind), b = reinterpret_cast<uintptr_t>(atom->Kind());
  return a < b ? -1 : a > b ? 1 : 0;
}

int CompareAtoms(const void* key, const void* item) {
  const auto* k = static_cast<const RCLAtom*>(key);
  return CompareTextKind(k->Text(), k->Len(), k->Kind(), static_cast<const RCLAtom*>(item));
}

}  // namespace

RCLAtom::RCLAtom(const char* t, int len, RCLAtom* k) : kind(k) {
  text.SetMidC(t, 0, len);
  if (kind) kind->AddRef();
}

RCLAtom::~RCLAtom() {
  // Holders may unregister while being told, so each is taken off first.
  while (holders.Count() > 0) {
    WeakAtomHolder* h = holders[holders.Count() - 1];
    holders.RemoveAt(holders.Count() - 1);
    h->AtomDying(this);
  }
  Release(kind);
}

void RCLAtom::RemoveHolder(WeakAtomHolder* holder) {
  for (int i = 0; i < holders.Count(); ++i) {
    if (holders[i] == holder) {
      holders.RemoveAt(i);
      return;
    }
  }
}

void RCLAtom::DisplayString(Str& out) const {
  if (kind && std::strcmp(kind->Text(), "@number") == 0)
    out.Printf("%lg", number);
  else if (kind && std::strcmp(kind->Text(), "@string") == 0)
    out.Printf("\"%s\"", Text());
  else
    out = Text();
}

void Release(RCLAtom* atom) {
  if (!atom) return;
  if (--atom->refs <= 0) delete atom;
}

RCLDict::RCLDict() : index(CompareAtoms, true) {}

RCLDict::~RCLDict() {
  // Every atom stops naming the dictionary. The ones nobody holds go with
  // it; the others live on, uninterned. A reference taken on each first
  // keeps an atom whose kind dies along the way from going twice.
  Tab<RCLAtom*> atoms;
  if (index.root)
    index.root->FreeStorage([](void* item, void* out) { static_cast<Tab<RCLAtom*>*>(out)->Add(static_cast<RCLAtom*>(item)); },
                            &atoms);
  index.Clear();
  for (RCLAtom* a : atoms) {
    a->AddRef();
    a->RemoveHolder(this);
  }
  for (RCLAtom* a : atoms) Release(a);
}

// A lookup by text and kind walks the nodes itself: the index's own
// searches take a key of the items' type, and making a probe atom would
// copy the text for every lookup.
RCLAtom* RCLDict::FindNoAdd(const char* text, int len, RCLAtom* kind) {
  for (RCLTreez* n = index.root; n;) {
    auto* atom = static_cast<RCLAtom*>(n->item);
    const int c = CompareTextKind(text, len, kind, atom);
    if (c == 0) return atom;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

RCLAtom* RCLDict::Find(const char* text, int len, RCLAtom* kind) {
  if (RCLAtom* atom = FindNoAdd(text, len, kind)) return atom;
  auto* atom = new RCLAtom(text, len, kind);
  atom->AddHolder(this);
  index.Add(atom);
  return atom;
}

RCLAtom* RCLDict::Find(const char* text, RCLAtom* kind) {
  return Find(text, static_cast<int>(std::strlen(text)), kind);
}

void RCLDict::AtomDying(RCLAtom* atom) { index.Remove(atom); }

RAtomList::~RAtomList() { Clear(); }

RAtomList& RAtomList::operator=(const RAtomList& other) {
  if (this == &other) return *this;
  for (RCLAtom* a : other.items)
    if (a) a->AddRef();
  Clear();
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
