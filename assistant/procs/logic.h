// The yes-or-no connectives, counts of object sets, the set of all objects
// of a kind, the type of a value and whether an object or type belongs to
// a type. The connectives know only the word "yes": every other value,
// "no" and numbers included, counts as not "yes".
#pragma once

#include "assistant/procs/atom.h"

#define QM_LOGIC_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_LOGIC_PROC(BLnot);
QM_LOGIC_PROC(BLand);
QM_LOGIC_PROC(BLor);
QM_LOGIC_PROC(MetaCntS);  // shows the count; no value
QM_LOGIC_PROC(MetaCntE);
QM_LOGIC_PROC(MetaCntN);  // all objects of a kind counted; none counts 0
QM_LOGIC_PROC(MetaAll);
QM_LOGIC_PROC(LLtypeof);
// Walks up the parents from the object's type (or the type itself), each
// type once, so parents taught in a circle still end the walk.
QM_LOGIC_PROC(LLmemberof);
#undef QM_LOGIC_PROC
