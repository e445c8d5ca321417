// Trackers and meshes beyond the element families: an object's trackers,
// the zero-weighted ones, the members of a list that belong to an object,
// flashing trackers, clearing the selection, and the scene as an element.
#pragma once

#include "assistant/procs/atom.h"

#define QM_TRACKER_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_TRACKER_PROC(TKtrkobj);    // argument 3 the camera or object
QM_TRACKER_PROC(TKallzwt);    // the active object's zero-weighted trackers
QM_TRACKER_PROC(TKzwtobj);    // argument 3 the camera or object
QM_TRACKER_PROC(TKzwtscn);
QM_TRACKER_PROC(TKflash1);    // argument 1 a tracker
QM_TRACKER_PROC(TKflash2);    // argument 1 a list of trackers
QM_TRACKER_PROC(MEmshobj);    // argument 0 a list of meshes or trackers, 2 the object
QM_TRACKER_PROC(SCNscn);
QM_TRACKER_PROC(PHcreate);    // not built: answers so
QM_TRACKER_PROC(PHforget);
QM_TRACKER_PROC(PHconnct);
QM_TRACKER_PROC(PHdiscon);
QM_TRACKER_PROC(QLclearsel);
#undef QM_TRACKER_PROC
