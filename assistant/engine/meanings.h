// Meanings: a phrase taught by saying what it means in a sentence the
// assistant already understands. "$rdMeans" makes the rule (the phrase its
// body, the prepared sentence its auxiliary tree, "$EXmeans" its outcome);
// "$EXmeans" binds the phrase's variable parts in a resolver frame of
// their own and evaluates the stored sentence. Both receive the parse node
// of their call unevaluated and return a new tree owned by the caller.
#pragma once

#include "assistant/procs/atom.h"

// The name leaf of the new rule, or an error leaf.
RCLXTree* rdMeans(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// The value of the stored sentence, or the first error met. A sentence
// that names a rule deleted since is parsed again from its words first and
// kept in its new form.
RCLXTree* EXmeans(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
