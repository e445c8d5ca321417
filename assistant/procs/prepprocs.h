// Preparation sets of a camera's shot (listed, the active one, a new one)
// and new scene elements of a type.
#pragma once

#include "assistant/procs/atom.h"

#define QM_PREP_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_PREP_PROC(PSshotpreps);  // the last argument the camera
QM_PREP_PROC(PSactive);     // argument 0 the camera; "nothing" when none is active
QM_PREP_PROC(PScreate);     // the last argument the camera
QM_PREP_PROC(QMcreate);     // argument 2 the type
#undef QM_PREP_PROC
