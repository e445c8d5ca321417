// The procedures that list rules by what they are, contain, mean, produce,
// use or carry, and print rules in the conversation. Every list is a fresh
// list of rule-name values; none fails.
#pragma once

#include "assistant/procs/atom.h"

// Live, hidden, and live then hidden rules, by number.
RCLXTree* LLallrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLhidrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLcmplrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Rules by their words: exactly these, containing them in one run, or
// whose stored value prints as them (with the wild cards).
RCLXTree* LLrlzfor(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrlzabt(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrlzmean(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Rules of a head; of a head whose outcome gives a stored value.
RCLXTree* LLrlzprd(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrlzdef(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Rules that use a procedure or precondition; that carry a mark; of one
// creator; of a precedence tag.
RCLXTree* LLrlzusg(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLrlzmrk(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLmyrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLprecrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Printing a list of rules, or one.
RCLXTree* LLprtrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLprtrul(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
