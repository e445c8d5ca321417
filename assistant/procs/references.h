// Phrases that refer back: "the tracker", "the trackers", "it", "them",
// "the n-th (last) tracker", "the last tracker", and the objects that an
// earlier command or a step of the running procedure produced. Each looks
// in the current resolver, then in the command history or the step results,
// then among all objects of the kind, and answers a new tree or an error
// the user sees. Nothing in the world changes.
#pragma once

#include "assistant/procs/atom.h"

#define QM_REF_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_REF_PROC(MetaAmb1);   // the tracker
QM_REF_PROC(MetaAmb2);   // the trackers
QM_REF_PROC(MetaAmb3);   // it
QM_REF_PROC(MetaAmb4);   // them
QM_REF_PROC(MetaAmb5);   // the n-th tracker
QM_REF_PROC(MetaAmb6);   // the n-th tracker, in the resolver only
QM_REF_PROC(MetaAmb7);   // the last tracker
QM_REF_PROC(MetaAmb9);   // the n-th last tracker
QM_REF_PROC(MetaAmb11);  // the tracker from command N
QM_REF_PROC(MetaAmb12);  // the trackers from command N
QM_REF_PROC(MetaAmb11s); // the tracker from step N
QM_REF_PROC(MetaAmb12s); // the trackers from step N
QM_REF_PROC(MetaAmb13);  // the tracker, also in earlier commands
QM_REF_PROC(MetaAmb14);  // the trackers, also in earlier commands
#undef QM_REF_PROC

// The objects an ordinal counts, in either spelling ("the 2nd tracker",
// "the second tracker"): the newest listed plural value, else the plural
// value of the last answer ("list tracker 8 and tracker 4", then "the 2nd
// tracker" is tracker 4), else all objects; null when none can be had.
RCLXTree* CountedObjects(RCLWorld* world, RCLAtom* plural, RCLStuff* stuff);
