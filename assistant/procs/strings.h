// The string procedures: lengths, heads and tails by characters, joins, and
// tests that compare bytes with ASCII letters in either case. Arguments are
// read from the rule's item positions (see each procedure).
#pragma once

#include "assistant/procs/atom.h"

#define QM_STRING_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_STRING_PROC(STRsay);       // text of item 1: shown in back quotes, spoken as "the string quote ... unquote"
QM_STRING_PROC(STRlength);    // text of item 2: its characters
QM_STRING_PROC(STRhead);      // count of item 1, text of item 4
QM_STRING_PROC(STRtail);      // count of item 1, text of item 4
QM_STRING_PROC(STRxhead);     // count of item 4, text of item 7
QM_STRING_PROC(STRxtail);     // count of item 4, text of item 7
QM_STRING_PROC(STRcat);       // the texts of the elements of the list of item 1
QM_STRING_PROC(STRcat2);      // texts of items 0 and 3
QM_STRING_PROC(STRcontain);   // first and last items, and the opposites after them
QM_STRING_PROC(STRncontain);
QM_STRING_PROC(STRstarts);
QM_STRING_PROC(STRnstarts);
QM_STRING_PROC(STRends);
QM_STRING_PROC(STRnends);
QM_STRING_PROC(STRcmpeq);
QM_STRING_PROC(STRcmpne);
#undef QM_STRING_PROC
