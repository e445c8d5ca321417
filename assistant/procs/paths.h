// The path-name procedures: taking file and folder names apart and putting
// them together (either "/" or "\" separates when taking apart, "/" joins),
// a new extension or folder, completion with the working directory, and
// the next or previous file of a numbered sequence. Only the working
// directory is read from the system; no procedure fails.
#pragma once

#include <string>

#include "assistant/procs/atom.h"

#define QM_PATH_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_PATH_PROC(FOPcombine);   // child 0: a list; its elements' names joined
QM_PATH_PROC(FOPaddextn);   // child 0: path, last: extension
QM_PATH_PROC(FOPindir);     // child 0: path, last: folder
QM_PATH_PROC(FOPnextfile);  // last: path
QM_PATH_PROC(FOPprevfile);  // last: path
QM_PATH_PROC(FOPchkfil);    // last: path
QM_PATH_PROC(FOPchkdir);    // last: path
QM_PATH_PROC(FOP2str);      // child 0 with fewer than 3 children, else child 3
QM_PATH_PROC(FOPdir);       // child 3
QM_PATH_PROC(FOPfbase);     // child 3
QM_PATH_PROC(FOPextn);      // child 3
QM_PATH_PROC(FOPdbase);     // child 3
QM_PATH_PROC(FOPparent);    // child 3
QM_PATH_PROC(FOPsubdir);    // child 0 and the last child
#undef QM_PATH_PROC

// The numbered neighbours of a name: the digits that end it before its
// last "." (anywhere in the text), counted up or down as text, keeping
// their width (at least 1). "shot" goes up to "shot1"; a name whose digits
// are all zeros (or absent) does not go down.
void NextNumberedName(const char* name, RString& out);
void PreviousNumberedName(const char* name, RString& out);
// A folder text without one trailing "/".
std::string FolderWithoutSlash(const char* text);
// The process's working directory at any length; empty when unreadable.
void WorkingDirectory(RString& out);
