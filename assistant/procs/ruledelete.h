// The procedures that delete rules (refusing while other rules use them),
// forget them unconditionally, and find and repair rules whose stored
// values name rules that are gone.
#pragma once

#include "assistant/procs/atom.h"

// Deleting one rule or a list: "this rule is used by %d others ..." or
// "these rules are used by %d others ..." with the users' names when other
// rules use them; nothing is deleted then.
RCLXTree* LLdelrul(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLdelrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Forgetting without any check.
RCLXTree* LLforgetrul(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLforgetrlz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The live rules, by number, whose values name rules that exist nowhere;
// of those, the ones whose values no longer parse (only parsed, never
// run).
RCLXTree* LLunrunnable(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* LLunparsable(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Rebuilds the values of the listed rules that name missing rules;
// "Could not parse %d rules." and their names for the failures.
RCLXTree* LLreparse(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Forgets every rule the names (a list, or one name) name, in order.
void Forget(RCLWorld* world, const RCLXTree* names);
