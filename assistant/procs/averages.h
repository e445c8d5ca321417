// The average, median, minimum or maximum of an attribute: over a list of
// objects (AVGofmobs), or of one object over frames of the shot, asking the
// main program at each frame in turn (AVGattribs). Values may be numbers,
// points or vectors; the result has the widest shape seen.
#pragma once

#include "assistant/procs/atom.h"

#define QM_AVG_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_AVG_PROC(AVGofmobs);   // method 0, attribute 1, objects last; the rule's item 3 their type
QM_AVG_PROC(AVGattribs);  // object 0, method 3, attribute 4; frames last with six or more
#undef QM_AVG_PROC
