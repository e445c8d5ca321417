// The main window ("Quillmere"): its procedure, the private messages
// through which workers and the command listener get work done on the main
// thread, file drops, the shutdown save, wheel forwarding and the shot
// aspect kept while resizing. Main thread only; other threads reach it with
// SendMessage or PostMessage.
#pragma once

#include <cstdint>

#include "core/base/win32.h"
#include "scene/scenekeep.h"  // ShutdownSaveName
#include "ui/viewrefresh.h"

class QilI;

enum : UINT {
  WMU_PLAYSTEP = 1160,
  WMU_ROOMTABCLICK = 1934,
  WMU_ROOMTABMENU = 1935,
  WMU_MOUSEWHEEL = 3840,
  WMU_LISTENERCOMMAND = 3858,
  WMU_LISTENERHOLD = 3859,
  WMU_RELEASEFOCUS = 3861,
  WMU_LISTENERSTATUS = 3862,
  WMU_LISTENERSOLVE = 3863,
  WMU_MESSAGEBOX = 3864,
  WMU_IMPORTMESH = 3865,
  WMU_RUNSCRIPT = 3866,
  // WMU_SAVEVIEWSTATE (3867) is the view cache's (ui/vucache.h).
  WMU_LOADVIEWSTATE = 3868,
  WMU_ASKLANGUAGE = 3870,
  WMU_ASSERT = 3871,
  WMU_BUILDPOPUP = 3872,
  WMU_UPDATETITLE = 3873,
  WMU_CHANGEROOM = 3874,
  WMU_UPDATEALLVIEWS = 3876,
  WMU_ASKBRANCHINGUNDO = 3877,
  WMU_OPENDOCUMENT = 3878,
};

// Timers of the main window: the tracker flash, the prefetch demon and the
// auto-save check.
enum : uintptr_t { kFlashTimer = kTrackerFlashTimer, kPrefetchTimer = 6, kAutoSaveTimer = 8 };

// The window procedure of the class "Quillmere". Its creation parameter is
// the scene interface; without one only the messages that need no scene
// mean anything.
LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// What the main window calls on the floors above (the room manager, the
// start-up's title, the undo's branching question), installed at start-up;
// null ones do nothing.
struct MainWindowHooks {
  void (*updateTitle)(QilI* scene) = nullptr;
  void (*askBranchingUndo)(QilI* scene) = nullptr;
  // Switches to room `index`; `panelOnly` keeps the view layout.
  void (*changeRoom)(QilI* scene, int index, int panelOnly) = nullptr;
  // Shows the room tab menu at a screen point.
  void (*roomTabMenu)(QilI* scene, POINT screen) = nullptr;
};
void InstallMainWindowHooks(const MainWindowHooks& hooks);

// The wheel delta forwarded to the view under the pointer: the high word
// of wParam clamped to [-120, 120], negated when `reversed`.
int ForwardedWheelDelta(WPARAM wParam, bool reversed);

// Changes the proposed frame rectangle of the main window (screen
// coordinates) so the view area keeps the active shot's aspect: the width
// stays, the height makes the view area width / aspect + 6 pixels high.
void ConstrainToShotAspect(QilI* scene, RECT* proposed);

// "Expand to Fit": lays the main window out again at its own frame and fits
// the shot into every camera view of the view area.
void ExpandToFit(QilI* scene);

