// Rule contexts: the conditions that say when a rule applies. The builders
// return context expressions (calls of the evaluators, with the phrase's
// words as children, so the children printed in order read as the phrase);
// the evaluators answer "yes" or "no"; the others set contexts on rules and
// on new rules, re-decide which rules are live, and list, test and describe
// rules by context.
#pragma once

#include <string>

#include "assistant/procs/atom.h"

// Builders.
RCLXTree* CTXand(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXor(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXnot(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXalways(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXnever(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXwindows(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXmacosx(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXlinux(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXme(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXlogin(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXmachine(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXaxismode(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Evaluators. The operating system answers are those the rule files
// expect: windows no, macosx yes, linux no.
RCLXTree* eCTXand(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXor(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXnot(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXalways(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXnever(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXwindows(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXmacosx(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXlinux(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXme(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXlogin(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXmachine(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* eCTXaxismode(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// Managing contexts.
RCLXTree* CTXnewrules(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXcurrent(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXsetrules1(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXsetrules2(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXcheck(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXgetctx(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXactive(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXsay(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXrulz(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* CTXverifyaxis(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);

// The login name of the real user: the user database's entry, else the
// environment's USER; "" when neither gives one. Tests replace it.
extern std::string (*gLoginName)();
// A working-on context for the item: a call of eCTXthis with "working",
// "on" and the item.
RCLXTree* WorkingOnContext(RCLWorld* world, RCLAtom* item);
