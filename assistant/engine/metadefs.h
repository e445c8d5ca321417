// The definitions of meta-object types and named values: procedures that
// extend the grammar with a fixed set of rules, the preconditions those
// rules use, and saying a named value. Procedures receive their evaluated
// pattern elements in order and return new trees owned by the caller.
#pragma once

#include "assistant/procs/atom.h"

// S = element 5, P = element 7: ten rules (meta-object readings both ways,
// plural and singular facts, the type names, the last result as either),
// a list of their names in order. "MetSubDef": the word forms and names
// only, four rules.
RCLXTree* MetObDef(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
RCLXTree* MetSubDef(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// The atom "nothing".
RCLXTree* MetaNull(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// T = element 2, the value element 6, its name the words of element 8: the
// naming rule, and when missing the ambiguity rule of a shared name, the
// type's named-value rule and its "say" rule; a list of their names.
RCLXTree* MetaNmVl(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// Says the name of the value of element 2: null, or "unknown named value".
RCLXTree* SAYnmvl(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// Says the shared name an ambiguous value stands for; null.
RCLXTree* SAYambig(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);

// Preconditions: 1 keeps the candidate node, 0 drops it.
int MetaChksingPC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
int MetaChkplurPC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
// May type the node as the value's own meta-object type.
int VerifyValuePC(RCLRule* rule, RCLXTree* node, RCLWorld* world);
