// The main program's recent scene files, its folder preferences and
// current folder, the assistant's own folders, and importing and
// re-importing meshes and lidar point clouds.
#pragma once

#include <string>
#include <utility>

#include "assistant/procs/atom.h"

#define QM_RECENT_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_RECENT_PROC(QMFmru);     // with four or more arguments argument 0's number counts from 1; else the newest
QM_RECENT_PROC(QMFmruf);    // all of them, newest first
QM_RECENT_PROC(QMFmrum);    // the newest matching argument 2's pattern ("name*tail.ext*tail")
QM_RECENT_PROC(QMFgetpf);   // argument 0 the folder preference's number
QM_RECENT_PROC(QMFsetpf);   // argument 1 the number, the last the folder
QM_RECENT_PROC(QMFfolder);  // argument 1 "user" or "application"
QM_RECENT_PROC(QMFchdir);   // the last argument the folder
QM_RECENT_PROC(QMFcurdir);
QM_RECENT_PROC(QMFimmsh);   // the last argument the file; the new mesh becomes the context's
QM_RECENT_PROC(QMFrimmsh);  // argument 1 the mesh; the last of three or more the file, else its own
#undef QM_RECENT_PROC

// The text before the first occurrence of the character and the text after
// it; without one the whole text and an empty one.
std::pair<std::string, std::string> SplitAtFirst(const std::string& text, char c);
