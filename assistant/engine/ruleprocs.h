// The procedures with which the rule language writes its rules to a file
// as statements and builds them again: the outcomes of the ground rules
// that read such statements. Arguments are the calling rule's pattern
// elements in order; results are new trees owned by the caller.
#pragma once

#include "assistant/procs/atom.h"

// Element 2: a list of rule names; element 4: the file. Null, or the error
// "couldn't open output file" (the file is then untouched).
RCLXTree* LLarchrlz(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// Element 1: a rule name, element 3: the tree that becomes its auxiliary
// data (BLDaux) or context condition (BLDctx, which then files the rule
// live or dead as the condition says). The name, or the error "bad rule?".
RCLXTree* BLDaux(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
RCLXTree* BLDctx(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// Receives its call unevaluated: a copy of element 4 as it was parsed.
RCLXTree* BLDparse(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The name of the rule node BLDdefer makes: no rule ever has it.
constexpr char kDeferredRuleName[] = "missing";
// A rule node of no rule (kDeferredRuleName) for a sentence of element 2's
// nonterminal made of element 4's words, parsed when the rules allow.
RCLXTree* BLDdefer(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// A call of the procedure named by element 2 with element 4's arguments.
RCLXTree* BLDcall(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// An atom from its written form: a word for three elements, else text,
// kind name and then its number and integer field.
RCLXTree* BLDatm(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
// A list of element 1, and element 1's list with element 2 appended (an
// element 1 that is no list is taken as a list of itself).
RCLXTree* BLDlis1(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
RCLXTree* BLDlis2(RCLRule* rule, RCLXTree* args, RCLStuff* stuff, RCLWorld* world);
