// Verbs on objects: a "metaverb" rule names a verb by its words; what it
// does to a type of object is a sentence rule of the verb's words and the
// type ("hide _trackers", "hide _tracker"). MetaVerb runs every verb of a
// sentence on the objects, once for them all when a plural rule fits,
// else once per object.
#pragma once

#include "assistant/procs/atom.h"

#define QM_VERB_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_VERB_PROC(MetaVerbDef);
QM_VERB_PROC(MetaVerbL1);
QM_VERB_PROC(MetaVerbL2);
QM_VERB_PROC(MetaVerb);
#undef QM_VERB_PROC

// The action rule of the verb for the type or its nearest ancestor (its
// plurals when asked), then, singular only, for any object; null when none.
// Each type of the walk is met once.
RCLRule* FindMetaVerbRule(RCLWorld* world, const RCLRule* verb, RCLAtom* type, bool plural);
