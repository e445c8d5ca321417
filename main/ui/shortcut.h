// Key presses to actions: the shortcut handler that the message pre-filter
// runs for every WM_KEYDOWN, the last command any window received (offered
// by the key map editor), and the key text shown beside a command.
#pragma once

#include "core/base/str.h"
#include "core/base/win32.h"

class KeyMgr;
class QilI;

// The view context of a window class: -2 camera view ... -11 preferences
// manager; -1 for every other class.
int ViewContextOfClass(const char* className);

// Whether a focused window of this class uses the key itself (a spinner's
// arrows and number keys, a drop-down's Space, Up, Down and F4, the room
// bar's arrows, Home and End, the time bar's Left, Right, Page Up, Page
// Down, Home and End), so the key map leaves it to the window.
bool ControlTakesKey(const char* className, int vk);

// 1 when the key was consumed (performed or swallowed), 0 when the window
// gets it. `km->scene` is the scene interface for the call.
int HandleShortcutKey(KeyMgr* km, HWND hwnd, int vk);

// Remembers the command of every relayed WM_COMMAND but the one opening the
// key map editor.
void NoteCommandContext(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
extern int LastCommandId;
extern int LastCommandContext;

// The key map's text of the key bound to a command in a key context (-1
// main, -2 camera view, ...; 0 and up the panels), or of its alias's key
// when it has none of its own, for tooltips and bars: 1 and the text in
// *out, else 0 and *out empty.
int GetShortcutText(int command, int context, Str* out);

// The camera view window showing the active shot, or null; installed by
// start-up until the camera views provide it.
using ActiveCamViewFn = HWND (*)(QilI* scene);
extern ActiveCamViewFn TheActiveCamView;
// The user's alert sound; tests count it.
using AlertSoundFn = void (*)();
extern AlertSoundFn TheAlertSound;
