// The WIN procedures: rules find the main program's windows and controls
// (a title, a label, a class, a control id, a panel slot, a role), read and
// set their properties, click them, read and set control values, and list
// and describe them. Windows are window atoms ("HWND" and the handle's
// hexadecimal digits; the stock "HWND0" for none).
//
// Every procedure but WINkids, WINshowkids and WINsay first checks the
// link ("No Quillmere instance available", nothing sent), then its own
// arguments, then accepts any open change and unlocks, so the main
// program's user interface runs. Numbers the main program cannot take as
// an int (NaN, the infinities, past 32 bits) are "bad type".
#pragma once

#include "assistant/procs/atom.h"

#define QM_WIN_PROC(name) RCLXTree* name(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world)

// Lookups (winlookup.cpp). Those that read the calling rule's pattern
// (WINbyname, WINbylabel, WINchildbyname, WINchildbylabel) answer "this
// needs its rule" when called without one.
QM_WIN_PROC(WINmain);
QM_WIN_PROC(WINpopup);
QM_WIN_PROC(WINmouse);
QM_WIN_PROC(WINactive);
QM_WIN_PROC(WINstatus);
QM_WIN_PROC(WINpanel);
QM_WIN_PROC(WINfloating);
QM_WIN_PROC(WINalltop);
QM_WIN_PROC(WINbyname);
QM_WIN_PROC(WINbylabel);
QM_WIN_PROC(WINchildbyname);
QM_WIN_PROC(WINchildbylabel);
QM_WIN_PROC(WINchildbyclass);
QM_WIN_PROC(WINbyid);
QM_WIN_PROC(WINchildbyid);

// Properties of the window at position 3, and actions (winprops.cpp).
QM_WIN_PROC(WINname);
QM_WIN_PROC(WINclass);
QM_WIN_PROC(WINwinid);
QM_WIN_PROC(WINvalid);
QM_WIN_PROC(WINenable);
QM_WIN_PROC(WINparent);
QM_WIN_PROC(WINchild);
QM_WIN_PROC(WINsibling);
QM_WIN_PROC(WINposize);
QM_WIN_PROC(WINsetname);
QM_WIN_PROC(WINsetposize);
QM_WIN_PROC(WINclose);
QM_WIN_PROC(WINhide);
QM_WIN_PROC(WINrestore);
QM_WIN_PROC(WINmaximize);
QM_WIN_PROC(WINclk);
QM_WIN_PROC(WINclkmen);

// Control values (wincontrols.cpp): readers take the control at position
// 3, setters at 1 with the value at 7.
QM_WIN_PROC(WINchecked);
QM_WIN_PROC(WINsetchecked);
QM_WIN_PROC(WINoptionnum);
QM_WIN_PROC(WINsetoptionnum);
QM_WIN_PROC(WINoptiontext);
QM_WIN_PROC(WINsetoptiontext);
QM_WIN_PROC(WINedit);
QM_WIN_PROC(WINsetedit);
QM_WIN_PROC(WINspinner);
QM_WIN_PROC(WINsetspinner);

// Listing and describing (winlist.cpp): no link check and no unlock; the
// walks end with the link, and after 100,000 children.
QM_WIN_PROC(WINkids);
QM_WIN_PROC(WINshowkids);
QM_WIN_PROC(WINsay);

#undef QM_WIN_PROC
