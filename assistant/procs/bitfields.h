// Attributes that are one bit of another, integer attribute (a flags
// word): a definition makes the attribute, a getter rule that reads the
// word and takes the bit, and unless read-only a setter rule that changes
// the bit and writes the word back. The rules keep the word's attribute
// and the bit number as their stored data.
#pragma once

#include "assistant/procs/atom.h"

#define QM_BIT_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_BIT_PROC(BFatrdef);
QM_BIT_PROC(BFgetatr);
QM_BIT_PROC(BFsetatr);
#undef QM_BIT_PROC
