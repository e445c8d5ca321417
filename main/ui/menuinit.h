// The menu bar's changing parts, filled each time it opens: the recent
// scene files, the undo and redo captions, the object list and the keys
// shown beside the items; the undo and redo history popups of the tool bar;
// and the step every way of opening a scene file ends with.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class QilI;

// Does nothing unless `menu` is the main window's menu bar.
void OnInitMenu(QilI* scene, HMENU menu);

// Whether a command of the menu bar runs something: the menu dispatch lives
// above this floor, so the start-up installs its answer. Items whose command
// runs nothing (no handler) are greyed each time the bar opens, after every
// other state is set, so no enabled item is silent. Null (the default)
// greys nothing.
using MenuCommandTest = bool (*)(UINT id);
void InstallMenuCommandRuns(MenuCommandTest runs);
// The script menus (File > Import and Export, the Script menu) are built
// from the script catalogue above this floor: start-up installs the step
// that brings them up to date, run each time the bar opens.
using ScriptMenuBuilder = void (*)(QilI* scene, HMENU menuBar);
void InstallScriptMenuBuilder(ScriptMenuBuilder build);
// The label of the View menu's safe-areas submenu, translated above this
// floor: start-up installs it; without it the label is "Safe Areas".
using MenuLabelText = void (*)(Str* text);
void InstallSafeAreaMenuText(MenuLabelText text);
// Greys the items of `menu` and its submenus whose command runs nothing.
void GreyCommandsThatRunNothing(HMENU menu);
// The check mark the Edit and Track menus give a setting item (lock
// selection, hand-held prediction, pan to follow, ...): 1 or 0, or -1 for
// an id that is no such item. The camera view's menu shows the same.
int SettingItemChecked(QilI* scene, UINT id);

// Shows the keys of a menu's items (position -1: every item, submenus
// included; else that one item) from the key map: the key of the item's
// action in `context`, else in `fallback`; an item without one shows none.
// The menu bar and the views' right-click menus call it.
void SetMenuAccelerators(QilI* scene, HMENU menu, int context, int fallback, int position);

// Fills `popup` with the undo (redo) history, a run of equal labels past
// preference 352's count condensed into one entry with " (*n)", and the
// scene's steps per entry; answers the number of entries.
int FillUndoHistoryMenu(QilI* scene, HMENU popup, int redo);
// Shows the history popup under the tool bar's undo (redo) button; nothing
// when the history is empty.
void BuildUndoMenu(QilI* scene, int redo);

// The path goes on top of the recent scene files (`forget` 0), or the
// scene's file name is cleared; then the scene's view state is restored. 1.
int NoteOpenedSceneFile(QilI* scene, const char* path, int forget);
