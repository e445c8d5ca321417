// Words and phrases shaped (quoted, capitalised, joined into a name,
// collected word by word), text shown and said, the rule set's own warnings
// and errors, and the conversation or the console copied to a file.
#pragma once

#include "assistant/procs/atom.h"

#define QM_OUTPUT_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_OUTPUT_PROC(LLquowd);
QM_OUTPUT_PROC(LLcapitalize);
QM_OUTPUT_PROC(LLnamify);
QM_OUTPUT_PROC(LLphrs0);
QM_OUTPUT_PROC(LLphrs1);
QM_OUTPUT_PROC(LLphrs2);
QM_OUTPUT_PROC(LLsay);
QM_OUTPUT_PROC(LLdisplay);
QM_OUTPUT_PROC(BLprint);
QM_OUTPUT_PROC(LLwarning);
QM_OUTPUT_PROC(LLerror);
QM_OUTPUT_PROC(LLwcopy);
QM_OUTPUT_PROC(LLconsole);
#undef QM_OUTPUT_PROC
