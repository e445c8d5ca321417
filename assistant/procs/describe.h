// Saying values and describing classes: a value said the way its class's
// rules want it, a class named with its article ("a tracker", "some
// trackers"), and every attribute of a class listed with its value type and
// whether it can be set.
#pragma once

#include "assistant/procs/atom.h"

#define QM_DESC_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_DESC_PROC(MetaSay);
QM_DESC_PROC(SAYntrm);
QM_DESC_PROC(MetaDescNT);
#undef QM_DESC_PROC

// The order of the class description's lines: byte by byte with the ASCII
// letters upper-cased, bytes compared as signed; a prefix first.
bool DescriptionLineBefore(const char* a, const char* b);
