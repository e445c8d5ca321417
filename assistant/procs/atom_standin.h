// Atoms of the rule language, their dictionary and atom lists: the least
// the engine needs until the procedure library brings its own. An atom is
// interned by text and kind in the world's dictionary, so two atoms are
// equal exactly when they are the same atom; it is reference counted, and
// every stored atom pointer holds one reference.
#pragma once

#include <cstdint>

#include "assistant/engine/rclindex.h"
#include "core/base/str.h"
#include "core/base/tab.h"

class RCLAtom;
class RCLRule;
class RCLWorld;
class RCLXTree;
struct RCLStuff;  // the procedures' evaluation state; the engine only passes it on

// A built-in procedure: a new tree owned by the caller, or null.
using RCLProc = RCLXTree* (*)(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// A precondition: non-zero keeps the candidate.
using RCLPrecond = int (*)(RCLRule* rule, RCLXTree* candidate, RCLWorld* world);

// Told when an atom it holds weakly dies.
class WeakAtomHolder {
 public:
  virtual void AtomDying(RCLAtom* atom) = 0;

 protected:
  ~WeakAtomHolder() = default;
};

class RCLAtom {
 public:
  RCLAtom(const char* text, int len, RCLAtom* kind);  // takes a reference on kind
  ~RCLAtom();                                         // tells its holders first
  RCLAtom(const RCLAtom&) = delete;
  RCLAtom& operator=(const RCLAtom&) = delete;

  const char* Text() const { return text.Text(); }
  int Len() const { return text.Len(); }
  RCLAtom* Kind() const { return kind; }
  int Refs() const { return refs; }

  void AddRef() { ++refs; }
  void AddHolder(WeakAtomHolder* holder) { holders.Add(holder); }
  void RemoveHolder(WeakAtomHolder* holder);
  // The display text: numbers "%lg" of the number, strings in double
  // quotes, every other atom its text.
  void DisplayString(Str& out) const;

  double number = 0;    // numbers: the value; colours: the packed colour
  int64_t integer = 0;  // date-times: the ticks
  RCLProc proc = nullptr;        // "@proc" atoms
  RCLPrecond precond = nullptr;  // "@precond" atoms

 private:
  friend void Release(RCLAtom* atom);
  Str text;
  RCLAtom* kind;
  int refs = 0;
  Tab<WeakAtomHolder*> holders;
};

// Drops one reference; at zero the atom dies. Null is ignored.
void Release(RCLAtom* atom);

// The world's atom dictionary: atoms ordered by text, then kind identity,
// each pair at most once. It holds its atoms weakly.
class RCLDict final : public WeakAtomHolder {
 public:
  RCLDict();
  // Every atom still alive stops naming the dictionary; those nobody holds
  // are freed, the others stay.
  ~RCLDict();
  RCLDict(const RCLDict&) = delete;
  RCLDict& operator=(const RCLDict&) = delete;

  // The atom of this text and kind, made when absent (reference count 0:
  // the caller takes its own).
  RCLAtom* Find(const char* text, int len, RCLAtom* kind);
  RCLAtom* Find(const char* text, RCLAtom* kind);
  // The same lookup without making one; null when absent.
  RCLAtom* FindNoAdd(const char* text, int len, RCLAtom* kind);
  int Count() const { return index.Count(); }

  void AtomDying(RCLAtom* atom) override;

 private:
  RCLIndex index;
};

// A growable list of atoms holding one reference each; capacity grows by
// (3n + 32) / 8.
class RAtomList {
 public:
  RAtomList() = default;
  RAtomList(const RAtomList& other) { *this = other; }
  ~RAtomList();
  RAtomList& operator=(const RAtomList& other);  // self-assignment changes nothing

  int Count() const { return items.Count(); }
  RCLAtom* operator[](int i) const { return items[i]; }
  RCLAtom* const* Items() const { return items.Items(); }
  void Add(RCLAtom* atom);  // takes a reference; null allowed
  void Clear();             // drops every reference, keeps the array

 private:
  Tab<RCLAtom*> items;
};
