// Writing attributes of the main program's objects: one attribute of
// several objects to one value, the attribute a value's type chooses, and
// an attribute's values exchanged between two objects. Every write goes
// through RCLWorld::MetaSETD.
#pragma once

#include "assistant/procs/atom.h"

#define QM_SET_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_SET_PROC(MetaSet1);  // objects 1, attribute 4, value 5
QM_SET_PROC(MetaSet2);  // attribute 2, objects 4, value 5
QM_SET_PROC(MetaSet3);  // objects 1, values 2; errors are not reported
QM_SET_PROC(MetaSwap);  // attribute 2, objects 4 and 6
#undef QM_SET_PROC
