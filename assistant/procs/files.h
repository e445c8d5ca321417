// The file and folder procedures that ask the file system: sizes, times
// and existence (by status, never by opening, so a FIFO cannot block),
// listings and pattern matches of a folder, creating a folder, the working
// directory, and naming a file or folder to the user.
#pragma once

#include "assistant/procs/atom.h"

#define QM_FILE_PROC(name) \
  RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_FILE_PROC(FOPflen);    // child 3: file
QM_FILE_PROC(FOPftim);    // child 3: file, child 6: "modification" or another word
QM_FILE_PROC(FOPfexist);  // child 0
QM_FILE_PROC(FOPdexist);  // child 0
QM_FILE_PROC(FOPfsay);    // child 1
QM_FILE_PROC(FOPdsay);    // child 1
QM_FILE_PROC(FOPfdel);
QM_FILE_PROC(FOPfdelmany);
QM_FILE_PROC(FOPflist);   // child 3: folder
QM_FILE_PROC(FOPdlist);   // child 3: folder
QM_FILE_PROC(FOPfmatch);  // child 3: folder, child 5: pattern
QM_FILE_PROC(FOPdmatch);  // child 3: folder, child 5: pattern
QM_FILE_PROC(FOPnewdir);  // last child: parent, child 4: name
QM_FILE_PROC(FOPchdir);   // last child
QM_FILE_PROC(FOPcurdir);
#undef QM_FILE_PROC
