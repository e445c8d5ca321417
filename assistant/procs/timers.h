// Timers: an action run at a local date and time, once or again at a
// repetition. A timer n is not a structure of its own but stored-value
// rules ("the time of timer n", "the repetition of timer n", "the action of
// timer n", and "the instant of timer n": the UTC second it falls due at,
// which a start under another zone keeps), so questions about timers and
// the deletion of rules reach them like any other value. The engine's periodic timer event fires the due
// ones through MainTimerProc.
#pragma once

#include "assistant/procs/atom.h"

// Makes timer n (one past the highest existing): start is a date-time
// atom (its instant, the first the clocks show it at, is kept beside it),
// repetition a repetition atom or null, and the action tree is taken
// over. Returns the timer atom.
RCLAtom* CreateTimer(RCLWorld* world, RCLAtom* start, RCLAtom* repetition, RCLXTree* action);
// The stored tree of "time", "repetition" or "action" of timer n (the
// rule's, not a copy), or null; the rule too when asked.
RCLXTree* TimerValue(RCLWorld* world, const char* property, int n, RCLRule** rule = nullptr);
// Deletes the timer's rules; false when it had no time.
bool ForgetTimer(RCLWorld* world, int n);
// The numbers of the timers the rules hold, ascending: what the rule for
// "all timers" answers through TMall. The others list timers by that rule.
void TimerNumbers(RCLWorld* world, Tab<int>& out);

#define QM_TIMER_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_TIMER_PROC(MainTimerProc);
QM_TIMER_PROC(TMsent);  // "$TMsent": receives its call unevaluated
QM_TIMER_PROC(TMalarm);
QM_TIMER_PROC(TMremind);
QM_TIMER_PROC(TMall);
QM_TIMER_PROC(TMbynum);
QM_TIMER_PROC(TMbynam);
QM_TIMER_PROC(TMforget);
QM_TIMER_PROC(TMsay);
QM_TIMER_PROC(TMrepeat);
#undef QM_TIMER_PROC
int TMchknamPC(RCLRule* rule, RCLXTree* candidate, RCLWorld* world);
