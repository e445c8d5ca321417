// The listener's command families beyond the lock, undo, stack and database
// words: each returns false for a code it does not serve, so that
// ListenerDispatchCommand asks the next.
#pragma once

#include "core/base/win32.h"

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
// New scenes and shots from image files.
bool ListenerNewShotCommand(ListenerClient* c, QilI* scene, int code);
// Stores a shot's aspect as its reference aspect, the other aspects made
// consistent and its splines rescaled from the aspect it had (inside the
// caller's hold).
void ListenerSetShotAspect(QilI* scene, int shot, double aspect);
// An aspect a shot can hold: positive and below a million (so finite).
bool IsShotAspect(double aspect);
// Windows, controls and menus.
bool ListenerWindowCommand(ListenerClient* c, QilI* scene, int code);
// Whether the word acts on a control (a press, a value, a text, a close)
// whose window stands behind the innermost modal window: it waits then, as
// a word that changes the scene does. Read before the word runs.
bool ListenerWordActsBehindModal(ListenerClient* c, int code);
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
  // Switches to the view layout of that name and refreshes the tool bar;
  // false, changing nothing, when no layout has the name.
  bool (*changeViewLayout)(QilI* scene, const char* name) = nullptr;
  // Brings a menu's recent lists, checks and enabled states up to date.
  void (*initMenu)(QilI* scene, HMENU menu) = nullptr;
  // Rooms: the current one's name; entering one by name or by its panel;
  // a layout shown and kept by the current room. Each is false, changing
  // nothing, when no room or layout answers the name or panel.
  void (*roomName)(QilI* scene, Str* out) = nullptr;
  bool (*enterRoom)(QilI* scene, const char* name) = nullptr;
  bool (*enterRoomOfPanel)(QilI* scene, int panel) = nullptr;
  bool (*showLayoutInRoom)(QilI* scene, const char* name) = nullptr;
  // The Save Sequence dialog for a shot, owned by the main window; its result.
  int (*runSaveSequence)(QilI* scene, int shot) = nullptr;
  // The time bar's scale after the shots changed.
  void (*computeTimeBarScale)(QilI* scene) = nullptr;
  // Rebuilds what the camera views draw of the scene's geometry.
  void (*updateCamViewGeometry)(QilI* scene) = nullptr;
  // The main window's viewport panes: how many, and pane i's window and type.
  int (*paneCount)(QilI* scene) = nullptr;
  HWND (*paneWindow)(QilI* scene, int index, int* type) = nullptr;
};
const ListenerUiHooks& ListenerUi();
void InstallListenerUi(const ListenerUiHooks& hooks);
void ListenerStartPlayback(QilI* scene);
// Playback, and the tracking it does while a tracking panel is open, stops
// after the step it is in (STOP, and a client's lock as it begins: the
// frame is then the client's).
void ListenerStopPlayback(QilI* scene);
void ListenerUpdatePlayButtons(QilI* scene);
void ListenerOpenPanel(QilI* scene, int panel);
void ListenerSetFloatingPanelMode(QilI* scene, int mode);
// False without the hook or when no layout has the name.
bool ListenerChangeViewLayout(QilI* scene, const char* name);
void ListenerInitMenu(QilI* scene, HMENU menu);
// After the scene changed as a whole: the camera views' geometry, then
// every view.
void ListenerUpdateSceneViews(QilI* scene);
void ListenerComputeTimeBarScale(QilI* scene);

// What the words need of code above the listener's library that is not the
// user interface's: the script-object words and RUNSCRIPTFILE (the
// interpreter and the script tools), the script menus' catalogue and the
// flyout buttons' options. Start-up installs them (InstallListenerScriptWords);
// without them those words answer "BADCMD", the script menus have no
// entries and the buttons no options.
using ListenerWordFamily = bool (*)(ListenerClient* c, QilI* scene, int code);
struct ListenerScriptHooks {
  ListenerWordFamily family = nullptr;
  // Whether a command id of the script menus (52000 to 55999) names an entry.
  bool (*scriptMenuIdExists)(int id) = nullptr;
  // A flyout button's options: their count, the current one, and choosing
  // one as a click does (false when n is not one of them). -1 and false
  // for a window that is no such button.
  int (*buttonOptionCount)(HWND w) = nullptr;
  int (*buttonOption)(HWND w) = nullptr;
  bool (*setButtonOption)(HWND w, int n) = nullptr;
  // A button's check state: 0, 1, or 2 while it shows an undetermined
  // state (a selection of mixed settings); -1 for a window that is no
  // such button (null: its BM_GETCHECK answer).
  int (*buttonCheckState)(HWND w) = nullptr;
};
void InstallListenerScriptHooks(const ListenerScriptHooks& hooks);
const ListenerScriptHooks& ListenerScript();
bool ListenerScriptFamily(ListenerClient* c, QilI* scene, int code);

// The row of the element named by the kind (depth 1) and name (depth 2)
// strings, -1 when none; pops them (and, for "TRKOBJ", the object below).
int ListenerFindElementByName(ListenerClient* c, QilI* scene);

// Not words: what a connection thread hands the main thread to do there.
constexpr int kCmdBeepOnMain = 1001;
