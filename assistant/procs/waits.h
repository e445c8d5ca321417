// Waiting inside a request: a short wait for some seconds (TMsleep) and a
// wait for an event of a type ($EVwait). While either waits the engine goes
// on taking events from its queue and handling them, so waits nest; each
// wait sets aside the wake-ups of the waits around it and posts them again
// when it ends, so the outer ones receive them afterwards.
#pragma once

#include "assistant/procs/atom.h"
#include "core/base/tab.h"

// Before waiting: pending output shown and said, the main program's lock
// given back (a dead link dropped), the input field focused.
void LetGoForWait(RCLWorld* world);
// Why a wait must end now, checked once per event taken: the assistant
// exiting, or the user's halt (consumed); null while it may go on.
const char* WaitCanceled(RCLWorld* world);
// Posts the set-aside wake-ups again, in the order they arrived.
void RepostWakeUps(RCLWorld* world, const Tab<int>& aside);

RCLXTree* TMsleep(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
