// The main program's scene as a file: its changed mark, saving, opening
// and merging scene files, naming it, new scenes from shots and added
// shots, a shot's aspect ratio and redrawing the views.
#pragma once

#include "assistant/procs/atom.h"

#define QM_SCENE_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_SCENE_PROC(QMFchgd);       // three arguments ending in "changed" mark the scene changed, else unchanged
QM_SCENE_PROC(QMFhaschgd);    // yes or no
QM_SCENE_PROC(QMFsavechgd);   // the save question
QM_SCENE_PROC(QMFopen);       // argument 0 the mode ("merge" or not), 1 the path
QM_SCENE_PROC(QMFaddshot);    // the rule's head: "add" first, an aspectpreset; the last argument the path
QM_SCENE_PROC(QMFaddstereo);  // the same with a pair of paths last
QM_SCENE_PROC(QMFpair);       // copies of argument 0 and the last
QM_SCENE_PROC(QMFsetfn);      // the last argument the new file name, saved at once
QM_SCENE_PROC(QMFsavefn);     // a copy saved under the last argument's name
QM_SCENE_PROC(QMFchgasp);     // argument 1 the camera or object, the last the aspect
QM_SCENE_PROC(QMFredraw);
#undef QM_SCENE_PROC
