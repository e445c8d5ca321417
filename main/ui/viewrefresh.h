// The refresh of every view after a change of the scene: the floating view
// windows (FloatingViewList), the time bar, the view area, the control
// panels and the main window's edited mark. Main thread only; workers post
// WMU_UPDATEALLVIEWS to the main window instead.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr UINT WMU_VIEWREFRESH = 3875;
constexpr UINT WMU_PANELREFRESH = 4013;

// UpdateAllViews flags, combinable.
enum : int {
  kRefreshKeepTimeBar = 1,    // the caller redraws the time bar itself
  kRefreshKeepOpenPanel = 2,  // the caller is the open panel
  kRefreshKeepSelection = 4,  // the caller is the selection read-out
};

// A floating view registers on creation and unregisters on destruction. Adding
// a listed window moves it to the end; removing an unlisted one does nothing.
void AddViewWindow(QilI* scene, HWND window);
void RemoveViewWindow(QilI* scene, HWND window);

// Does nothing while the scene's views are suspended (a worker is changing
// the scene).
void UpdateAllViews(QilI* scene, int flags);
// Brings the main window's edited mark in step with the scene's unsaved
// changes (UpdateAllViews does it too); a save calls it, as it refreshes no
// view.
void ShowEditedMark(QilI* scene);

// Run on a 3-D view's (viewport or perspective) context menu before it is shown: adds the custom mesh
// items and checks the creation kind. Installed at start-up; null does nothing.
extern void (*TheCreationMenuHook)(QilI* scene, HMENU menu);

// Whether a floating view of the scene has the window class (names compared
// exactly).
bool HasFloatingView(QilI* scene, const char* className);
// WM_CLOSE to the first floating view of the class in the list's order;
// whether there was one. Views that open only once close this way first.
bool CloseFloatingView(QilI* scene, const char* className);

// The main window's timer that steps the tracker flash.
constexpr uintptr_t kTrackerFlashTimer = 3;
// The trackers flash in the views: the scene interface's flash list becomes
// `rows` and the main window's flash timer starts from its first tick.
void FlashTrackers(QilI* scene, const int* rows, int count);
// The selection bar's read-out, which UpdateAllViews runs unless told to
// keep it; installed at start-up by the main window's bars, null does
// nothing.
extern void (*TheSelectionReadout)(QilI* scene);
// WMU_PANELREFRESH (wParam 0) to every open control panel, in slot order.
void RefreshPanels(QilI* scene);
