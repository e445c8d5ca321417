// The date and time procedures: spoken times of day (an hour with or
// without am or pm, hours and minutes, 24-hour times, noon, midnight) and
// moments (today, tomorrow or yesterday at a time, a weekday, a day of the
// month, a month and day, a count of units from now or ago), saying them,
// and when rules were made. Children are read by the rule's item
// positions; a number that cannot be an hour, a day, a month or a count
// gives "number out of range".
#pragma once

#include "assistant/procs/atom.h"

#define QM_TIME_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_TIME_PROC(DTnow);
QM_TIME_PROC(DTctime);
QM_TIME_PROC(DTsay);
QM_TIME_PROC(DT1tm);
QM_TIME_PROC(DTtmt);
QM_TIME_PROC(DTttm);
QM_TIME_PROC(DTtm2d);
QM_TIME_PROC(DT2dtm);
QM_TIME_PROC(DTtmyd);
QM_TIME_PROC(DTydtm);
QM_TIME_PROC(DTdywk);
QM_TIME_PROC(DTthedt);
QM_TIME_PROC(DTmoda);
QM_TIME_PROC(DTdamo);
QM_TIME_PROC(DTtmdt);
QM_TIME_PROC(DTdttm);
QM_TIME_PROC(DTdelay);
QM_TIME_PROC(DTago);
QM_TIME_PROC(DTrulcreate);
QM_TIME_PROC(DTrlzafter);
QM_TIME_PROC(TM1hr);
QM_TIME_PROC(TM12hr);
QM_TIME_PROC(TMhrmn);
QM_TIME_PROC(TMmilhr);
QM_TIME_PROC(TMnoon);
QM_TIME_PROC(TMmidn);
#undef QM_TIME_PROC

// The error of a number that does not fit where it goes.
constexpr const char* kNumberOutOfRange = "number out of range";
// A whole number of an argument's atom, cut toward zero (cut) or rounded
// halves to even, within [lo, hi]; false for NaN, a missing argument and
// anything outside.
bool ArgWhole(const RCLXTree* arg, bool cut, int64_t lo, int64_t hi, int64_t* out);
