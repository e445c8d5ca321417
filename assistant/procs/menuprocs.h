// The procedures that drive the main program's user interface as a user
// would: whether it is there, the solver, menu commands by id or by text,
// menu ticks and greyed states, and the current panel, room and view
// layout. Each is one short exchange on the session's line; all but
// QMisopen accept any open change and unlock first, so the main program's
// user interface runs.
#pragma once

#include "assistant/procs/atom.h"

// "yes" while connected, else "no"; inverted with four or more arguments.
RCLXTree* QMisopen(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// Starts a solve: mode 1 with four or more arguments, else 0.
RCLXTree* QMsolve(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The menu command of the last argument, posted (QMclkmen) or run before
// the main program answers (QMclkwmen).
RCLXTree* QMclkmen(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMclkwmen(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The menu-bar item of a text (argument 3 with three or more arguments,
// else 1), run before the answer with three or more, else posted; "menu
// item not found" for none.
RCLXTree* QMclkmenustr(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// Whether the menu-bar item of argument 0's id is ticked or greyed;
// inverted with four or more arguments.
RCLXTree* QMischk(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMisgray(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The same in the menu of the window of the last argument; inverted with
// six or more arguments.
RCLXTree* QMischkw(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMisgrayw(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// Switch to the panel, the room of a panel, the room, the view layout, or
// the view layout kept with the room, named by the last argument.
RCLXTree* QMchgpan(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMchgroompan(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMchgroom(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMsetview(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMsetroomview(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
// The current panel, room or view layout as the rules name it (a copy of
// the naming rule's value), or "no definition for the ...".
RCLXTree* QMcurpan(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMcurroom(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
RCLXTree* QMview(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world);
