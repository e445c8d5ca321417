// Key presses to actions: the shortcut handler that the message pre-filter
// runs for every WM_KEYDOWN, the last command any window received (offered
// by the key map editor), and the key text shown beside a command.
#pragma once

#include "core/str.h"
#include "platform/win32.h"

class KeyMgr;
class QilI;

// The view context of a window class: -2 camera view ... -11 preferences
// manager; -1 for every other class.
int ViewContextOfClass(const char* className);

// 1 when the key was consumed (performed or swallowed), 0 when the window
// gets it. `km->scene` is the scene interface for the call.
int HandleShortcutKey(KeyMgr* km, HWND hwnd, int vk);

// Remembers the command of every relayed WM_COMMAND but the one opening the
// key map editor.
void NoteCommandContext(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
extern int LastCommandId;
extern int LastCommandContext;

// The key text of a command, or of its alias when it has none of its own;
// 0 when neither has a key.
int ShortcutTextWithAlias(const KeyMgr& km, int command, int context, Str* out);

// The camera view window showing the active shot, or null; installed by
// start-up until the camera views provide it.
using ActiveCamViewFn = HWND (*)(QilI* scene);
extern ActiveCamViewFn TheActiveCamView;
// The user's alert sound; tests count it.
using AlertSoundFn = void (*)();
extern AlertSoundFn TheAlertSound;
