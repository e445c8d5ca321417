// Scene elements of the main program by number, by name and by lists of
// numbers, and the name preconditions through which the parser takes a
// phrase only when a word of it names an element of the right kind.
#pragma once

#include "assistant/procs/atom.h"

#define QM_LOOKUP_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
// By number: the number in argument 1 (MEbynum: argument 0's text first).
QM_LOOKUP_PROC(CMbynum);
QM_LOOKUP_PROC(OBbynum);
QM_LOOKUP_PROC(TKbynum);
QM_LOOKUP_PROC(MEbynum);
QM_LOOKUP_PROC(PHbynum);
QM_LOOKUP_PROC(LTbynum);
QM_LOOKUP_PROC(NTbynum);
// By name: argument 0's text (PSbyname: the last argument's).
QM_LOOKUP_PROC(CMbynam);
QM_LOOKUP_PROC(MOBbynam);
QM_LOOKUP_PROC(TKbyname);
QM_LOOKUP_PROC(MEbyname);
QM_LOOKUP_PROC(PHbynam);
QM_LOOKUP_PROC(LTbyname);
QM_LOOKUP_PROC(NTbyname);
QM_LOOKUP_PROC(PSbyname);
// Lists of numbers: argument 1's children; problems become notes.
QM_LOOKUP_PROC(TKnumlis);
QM_LOOKUP_PROC(PHnumlis);
QM_LOOKUP_PROC(LTnumlis);
QM_LOOKUP_PROC(NTnumlis);
#undef QM_LOOKUP_PROC

#define QM_LOOKUP_PC(name) int name(RCLRule* rule, RCLXTree* candidate, RCLWorld* world)
QM_LOOKUP_PC(CMchknamPC);
QM_LOOKUP_PC(MOBchknamPC);
QM_LOOKUP_PC(TKchknamPC);
QM_LOOKUP_PC(MEchknamPC);
QM_LOOKUP_PC(PHchknamPC);
QM_LOOKUP_PC(LTchknamPC);
QM_LOOKUP_PC(NTchknamPC);
QM_LOOKUP_PC(PSchknamPC);
#undef QM_LOOKUP_PC
