// The listener's command families beyond the lock, undo, stack and database
// words: each returns false for a code it does not serve, so that
// ListenerDispatchCommand asks the next.
#pragma once

#include "platform/win32.h"

class QilI;
class Str;
struct ListenerClient;

// Preferences, scene state, frames and playback, panels and layouts, system.
bool ListenerStateCommand(ListenerClient* c, QilI* scene, int code);
// Trackers, selections and the client's script settings.
bool ListenerTrackerCommand(ListenerClient* c, QilI* scene, int code);
// Scene files and mesh import.
bool ListenerFileCommand(ListenerClient* c, QilI* scene, int code);
// Shots by row.
bool ListenerShotCommand(ListenerClient* c, QilI* scene, int code);
// Windows, controls and menus.
bool ListenerWindowCommand(ListenerClient* c, QilI* scene, int code);
bool ListenerMenuCommand(ListenerClient* c, QilI* scene, int code);
// A connection's open BEGINP is cancelled when it goes.
void ListenerReleasePrefHold(ListenerClient* c);

// What these words need of the user interface, which sits above the
// listener; app/ installs the real ones at start-up. Until then each does
// nothing.
struct ListenerUiHooks {
  void (*startPlayback)(QilI* scene) = nullptr;
  void (*updatePlayButtons)(QilI* scene) = nullptr;
  void (*openPanel)(QilI* scene, int panel) = nullptr;
  void (*setFloatingPanelMode)(QilI* scene, int mode) = nullptr;
  // Switches the view layout and refreshes the tool bar.
  void (*changeViewLayout)(QilI* scene, const char* name) = nullptr;
  // Brings a menu's recent lists, checks and enabled states up to date.
  void (*initMenu)(QilI* scene, HMENU menu) = nullptr;
  // Rooms: the current one's name; entering one by name or by its panel;
  // a layout shown and kept by the current room.
  void (*roomName)(QilI* scene, Str* out) = nullptr;
  void (*enterRoom)(QilI* scene, const char* name) = nullptr;
  void (*enterRoomOfPanel)(QilI* scene, int panel) = nullptr;
  void (*showLayoutInRoom)(QilI* scene, const char* name) = nullptr;
};
const ListenerUiHooks& ListenerUi();
void InstallListenerUi(const ListenerUiHooks& hooks);
void ListenerStartPlayback(QilI* scene);
void ListenerUpdatePlayButtons(QilI* scene);
void ListenerOpenPanel(QilI* scene, int panel);
void ListenerSetFloatingPanelMode(QilI* scene, int mode);
void ListenerChangeViewLayout(QilI* scene, const char* name);
void ListenerInitMenu(QilI* scene, HMENU menu);

// The script-object words and RUNSCRIPTFILE need the interpreter and the
// script tools, which sit above the listener's library: start-up installs
// their family (InstallListenerScriptWords). Without it they answer "BADCMD".
using ListenerWordFamily = bool (*)(ListenerClient* c, QilI* scene, int code);
void InstallListenerScriptFamily(ListenerWordFamily family);
bool ListenerScriptFamily(ListenerClient* c, QilI* scene, int code);

// The row of the element named by the kind (depth 1) and name (depth 2)
// strings, -1 when none; pops them (and, for "TRKOBJ", the object below).
int ListenerFindElementByName(ListenerClient* c, QilI* scene);

// Not words: what a connection thread hands the main thread to do there.
constexpr int kCmdBeepOnMain = 1001;
