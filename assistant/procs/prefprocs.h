// The main program's preferences in the rule language: a declaration makes
// the rules that read and set one, and those rules' procedures.
#pragma once

#include "assistant/procs/atom.h"

#define QM_PREF_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
// Argument 2 the words, 5 the type, the last the tamsel name; "readonly"
// at 7 of ten or more makes only the reading rule.
QM_PREF_PROC(QLprefdef);
QM_PREF_PROC(QLgetpref);  // the rule's value the tamsel name
QM_PREF_PROC(QLsetpref);  // the last argument the value
#undef QM_PREF_PROC
