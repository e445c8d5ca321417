// RCLDict: the world's atom dictionary, which guarantees one atom for each
// pair (text, kind). It holds its atoms weakly: an atom lives while it is
// referenced, and a dying atom tells the dictionary, which drops it.
#pragma once

#include <vector>

#include "assistant/engine/rclindex.h"

class RCLAtom;

// Told once by each atom it holds weakly, while the atom is still whole.
class WeakAtomHolder {
 public:
  virtual void AtomDying(RCLAtom* atom) = 0;

 protected:
  ~WeakAtomHolder() = default;  // holders are never deleted through this type
};

// Texts byte by byte (strcmp's order), then the kind's identity, an atom
// without kind first.
int AtomTextKindCompare(const void* a, const void* b);
// The destruction walk's callback (atom, dictionary): takes the dictionary
// off the atom's holders.
void RCLAtomDeleter(void* atom, void* dict);

class RCLDict final : public WeakAtomHolder {
 public:
  RCLDict();
  // Every atom stops naming the dictionary; the referenced ones live on,
  // those nobody holds are freed with it.
  ~RCLDict();
  RCLDict(const RCLDict&) = delete;
  RCLDict& operator=(const RCLDict&) = delete;

  // The atom of this text and kind, made when absent (with no reference:
  // a caller that keeps it adds one). Never null.
  RCLAtom* Find(const char* text, int len, RCLAtom* kind);
  RCLAtom* Find(const char* text, RCLAtom* kind);
  // Find for each of count texts of one kind: out[i] is the atom of
  // texts[i] (lens[i] bytes). Filed in text order, each next to the one
  // before, so a batch of new texts (a folder's listing) costs no descent
  // for most of them.
  void FindMany(const char* const* texts, const int* lens, int count, RCLAtom* kind, RCLAtom** out);
  // The same lookup without making one; null when absent.
  RCLAtom* FindNoAdd(const char* text, int len, RCLAtom* kind) const;
  int Count() const { return index.Count() - static_cast<int>(dead.size()); }

  void AtomDying(RCLAtom* atom) override;

 private:
  // Find, starting next to the finger (the node of an atom that sorts no
  // later) when there is one; the atom's node.
  RCLTreez* FindFrom(RCLTreez* finger, const char* text, int len, RCLAtom* kind);

  // Takes the dead atoms' nodes out; every lookup does so first.
  void Settle() const;

  // The dictionary's contents change only through its own calls, so the
  // nodes of atoms that died since the last call are taken out by the next,
  // together: a dropped listing's thousands of paths in one pass. A dead
  // node's item is gone, and nothing reads it before it leaves. Both are
  // mutable for lookups that change nothing the dictionary holds.
  mutable RCLIndex index;
  mutable std::vector<RCLTreez*> dead;
};
