// Events in the rule language: the two words that name each event, the
// event rules of controls, menus and windows (by full name, by id and for
// every one), the wait for an event of a type, and the readers of the event
// being handled and of the last control, menu and window events.
#pragma once

#include "assistant/procs/atom.h"

#define QM_EVENT_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)
QM_EVENT_PROC(EVwait);  // "$EVwait": its call unevaluated
QM_EVENT_PROC(EVcompleted);
QM_EVENT_PROC(EVtype);
QM_EVENT_PROC(EVinput);
QM_EVENT_PROC(EVwindow);
QM_EVENT_PROC(EVwindowid);
QM_EVENT_PROC(EVmenucmd);
QM_EVENT_PROC(EVcontrol);
QM_EVENT_PROC(EVnotify);
QM_EVENT_PROC(EVwname);
QM_EVENT_PROC(EVfname);
QM_EVENT_PROC(EVcname);
QM_EVENT_PROC(EVcclass);
QM_EVENT_PROC(EVmname);
QM_EVENT_PROC(EVlastfull);
QM_EVENT_PROC(EVlastclass);
QM_EVENT_PROC(EVlastmnm);
QM_EVENT_PROC(EVlastcnm);
QM_EVENT_PROC(EVlastwnm);
QM_EVENT_PROC(EVlastinput);
QM_EVENT_PROC(EVlastm);
QM_EVENT_PROC(EVlastc);
QM_EVENT_PROC(EVlasti);
QM_EVENT_PROC(EVsaytype);
QM_EVENT_PROC(EVstartup);  // "$EVstartup": its call unevaluated
#undef QM_EVENT_PROC
