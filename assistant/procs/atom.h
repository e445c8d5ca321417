// RCLAtom: the interned symbol of the rule language. Every word, number,
// quoted string, nonterminal, procedure name, rule name, kind and name
// space is an atom, interned by (text, kind) in the world's dictionary, so
// two atoms are the same symbol exactly when they are the same object.
//
// Counted references: whoever stores an atom pointer that must keep the
// atom alive adds one (AddRef) and later calls Release; a fresh atom has
// none. Objects that index atoms without holding them (the dictionary) are
// weak holders, told when the atom dies. No lock: atoms live on the
// engine's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assistant/procs/atomdict.h"
#include "assistant/procs/atomlist.h"
#include "assistant/procs/atomtext.h"
#include "assistant/engine/rstring.h"

class RCLRule;
class RCLWorld;
class RCLXTree;
struct RCLStuff;  // the procedures' evaluation state; the engine only passes it on

// A built-in procedure: a new tree owned by the caller, or null.
using RCLProc = RCLXTree* (*)(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// A precondition: non-zero keeps the candidate.
using RCLPrecond = int (*)(RCLRule* rule, RCLXTree* candidate, RCLWorld* world);

class RCLAtom {
  friend class RCLDict;
  friend void RCLAtomDeleter(void* atom, void* dict);

 public:
  // A new atom: the text copied (inline up to 27 bytes), a reference taken
  // on the kind, no values, no procedure, no holders, no references.
  RCLAtom(const char* text, int len, RCLAtom* kind);
  // Releases the kind and frees the holder array and the text; the holders
  // were told by Release before.
  ~RCLAtom();
  RCLAtom(const RCLAtom&) = delete;
  RCLAtom& operator=(const RCLAtom&) = delete;

  // Atoms come from the engine's pool of their size, made and freed
  // without the allocator.
  static void* operator new(size_t size);
  static void operator delete(void* atom);

  const char* Text() const { return text.Text(); }
  int Len() const { return text.Len(); }
  RCLAtom* Kind() const { return kind; }
  int Refs() const { return refcount; }

  void AddRef() { ++refcount; }
  // Holders are told in list order when the atom dies. Growth: by the
  // larger of 8 and three eighths.
  void AddHolder(WeakAtomHolder* holder);
  // The last holder moves into the freed place.
  void RemoveHolder(WeakAtomHolder* holder);
  int HolderCount() const { return holderCount; }

  // The text by which a value is shown: numbers "%lg" of the number,
  // strings in double quotes (nothing escaped), colours "#RRGGBB" of their
  // packed number, every other atom its text.
  void DisplayString(Str& out) const;

 private:
  friend void Release(RCLAtom* atom);
  AtomText text;

 public:
  double number = 0;    // numbers: the value; colours: the packed colour; steps, timers ...: their number
  int64_t integer = 0;  // date-times: the ticks
 private:
  RCLAtom* kind;

 public:
  RCLProc proc = nullptr;        // "@proc" atoms
  RCLPrecond precond = nullptr;  // "@precond" atoms
 private:
  // The first holder (almost always the only one, the dictionary) lives in
  // the atom itself; the array takes over when a second one comes.
  WeakAtomHolder* firstHolder[1] = {nullptr};
  WeakAtomHolder** holders = firstHolder;
  int32_t holderCount = 0;
  int32_t holderCapacity = 1;
  int32_t refcount = 0;
  // The dictionary's node of this atom, so a dying atom leaves it without
  // a search; null once the dictionary is gone.
  RCLTreez* entry = nullptr;
};

// Drops one reference; when the count was 1 or less the atom dies: each
// holder is told, first to last, then the atom is destroyed (which releases
// its kind the same way). Null is ignored.
void Release(RCLAtom* atom);
