// The procedures that name a rule (by name, number, words or what it
// produces) and read or change its precedences, creator and marks.
#pragma once

#include "assistant/procs/atom.h"

// A rule by name, by number ("rule number must be an integer", "no such
// rule number"), by a list of numbers (failures as warnings), by all of
// its parts, by words it contains, by its one symbol; a rule's head.
RCLXTree* LLrulnam(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrulnum(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrlznum(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrulfor(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrulabt(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrul2fr(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrulnt(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Precedences: read, set in line, copied or set over lists; the creator
// id; marks.
RCLXTree* LLprecof(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLprecinl(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLpreced(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLselover(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLcreator(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLmark(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Accepts a parse only when its first item names an existing rule.
int LLrulnamPC(RCLRule* rule, RCLXTree* candidate, RCLWorld* world);
