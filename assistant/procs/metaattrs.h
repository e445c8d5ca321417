// Attributes of the main program's objects, as the rule language sees
// them: an attribute is a name declared by a "metaattribute" rule, and an
// object's value of it is what the reading rule of the object's type (or
// the nearest ancestor type that has one) answers for the object. Readers
// live in RCLWorld::MetaGET and VerifyIsMetaAttribute; these are the
// procedures and the precondition over them.
#pragma once

#include <cstdint>

#include "assistant/procs/atom.h"

// One attribute read for many objects, as RCLWorld::MetaGET reads it: the
// reader found for an object's kind is kept while the live rules stay as
// they are, so a set of one kind costs one search up the types.
class AttributeReading {
 public:
  AttributeReading(RCLWorld* world, RCLAtom* attribute);
  ~AttributeReading();
  AttributeReading(const AttributeReading&) = delete;
  AttributeReading& operator=(const AttributeReading&) = delete;
  // A new tree, null (no object, or an attribute that names no rule), or an
  // error leaf.
  RCLXTree* Of(RCLAtom* object);
  // The object's value compared with the value by MetaCmp's code (an
  // ambiguous value first resolved for the object's reader): "yes" or
  // "no", null when there is no single value to compare, or an error.
  RCLXTree* Compare(RCLAtom* object, RCLAtom* value, int kind);
  RCLAtom* Attribute() const { return attribute; }

 private:
  void Find(RCLAtom* kind);
  bool Declared();

  RCLWorld* world;
  RCLAtom* attribute;
  uint64_t generation = 0;
  RAtomList kind;  // the kind the reader was found for, held
  const RCLRule* reader = nullptr;
  // Whether the attribute names a rule, as of the live rules' generation
  // declaredAt; -1 before the first look.
  int declared = -1;
  uint64_t declaredAt = 0;
  int readers = -1;  // at the nearest type that has one; -1 before a search
  // The reader's call as the parser builds it, with the object's place
  // empty between readings: made once, not once per object.
  RCLXTree* call = nullptr;
  // The last few distinct values read, held until the reading ends: a
  // reader that answers from a few values (colours, flags, yes or no)
  // would otherwise make and drop the same atoms object after object.
  static constexpr int kRecent = 8;
  RCLAtom* recent[kRecent] = {};
  int nextRecent = 0;
  void Keep(const RCLXTree* value);
};

#define QM_ATTR_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
// Declares the words of argument 4: a list of the new declaration's name,
// empty when it was declared before.
QM_ATTR_PROC(MetaAtrDef);
// The object's value: attribute 1 and object 3, or object 0 and
// attribute 3.
QM_ATTR_PROC(MetaGet1);
QM_ATTR_PROC(MetaGet2);
// Makes or changes "is T ' s <attribute> hidden": "no" after "show", else
// "yes"; answers the rule's name.
QM_ATTR_PROC(MAthide);
#undef QM_ATTR_PROC

// Lets an attribute phrase apply only where the object's type has a
// reader of the attribute, and types the phrase by the reader's value type.
int MetaGetPC(RCLRule* rule, RCLXTree* candidate, RCLWorld* world);
