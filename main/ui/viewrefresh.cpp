/*
 * Spreads a change of the scene to the windows that show it, and keeps the list of floating views
 * it is sent to. UpdateAllViews sends the floating views their view refresh first, then repaints
 * the fixed windows, runs the selection read-out, refreshes the control panels and sends the
 * floating views a panel refresh, and ends with the edited mark and the main window. Window
 * handles are tested with IsWindow before they are messaged or redrawn, because handling one
 * message may destroy another window. The same list serves to find or close a view by its window
 * class.
 */
#include "ui/viewrefresh.h"

#include <cstring>
#include <vector>

#include "platform/geometry.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/qili.h"

void (*TheCreationMenuHook)(QilI* scene, HMENU menu) = nullptr;

namespace {

void RemoveAll(Tab<HWND>& list, HWND window) {
  // Backwards, so that a removal shifts only entries already looked at.
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (list[i] == window) list.RemoveAt(i);
  }
}

// A view may close itself, or another one, while it handles a refresh: walk
// a copy, and skip the windows that have died meanwhile.
void SendToFloatingViews(QilI* scene, UINT msg, int flags) {
  const Tab<HWND>& list = scene->floatingViewList;
  std::vector<HWND> copy(list.Count());
  for (int i = 0; i < list.Count(); ++i) copy[static_cast<size_t>(i)] = list[i];
  for (HWND window : copy) {
    if (IsWindow(window)) SendMessage(window, msg, static_cast<WPARAM>(flags), 0);
  }
}

void SendToPanels(QilI* scene, int flags, HWND skip) {
  for (int slot = 0; slot < kPanelCount; ++slot) {
    // The slot is read when its turn comes, so a panel that an earlier one closed or replaced is
    // seen as it is now.
    HWND panel = scene->panelWindows[slot];
    if (!panel || panel == skip || !IsWindow(panel)) continue;
    SendMessage(panel, WMU_PANELREFRESH, static_cast<WPARAM>(flags), 0);
  }
}

void Redraw(HWND window, UINT how) {
  if (window && IsWindow(window)) RedrawWindow(window, nullptr, nullptr, how);
}

}  // namespace

void (*TheSelectionReadout)(QilI* scene) = nullptr;

void AddViewWindow(QilI* scene, HWND window) {
  if (!scene || !window) return;
  // Taking the window out first keeps it listed once, so a broadcast reaches it once.
  RemoveAll(scene->floatingViewList, window);
  scene->floatingViewList.Append(window);
}

void RemoveViewWindow(QilI* scene, HWND window) {
  if (scene) RemoveAll(scene->floatingViewList, window);
}

void UpdateAllViews(QilI* scene, int flags) {
  // The panels and views read the scene as they refresh; a worker is
  // changing it now.
  if (!scene || scene->viewSuspended) return;
  SendToFloatingViews(scene, WMU_VIEWREFRESH, flags);
  if (!(flags & kRefreshKeepTimeBar)) Redraw(scene->timeBar, RDW_INVALIDATE | RDW_UPDATENOW);
  Redraw(scene->contentWindow, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Redraw(scene->errorView, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  if (!(flags & kRefreshKeepSelection) && TheSelectionReadout) TheSelectionReadout(scene);
  // Without the flag the skipped window is null, which leaves out no open panel.
  SendToPanels(scene, flags, (flags & kRefreshKeepOpenPanel) ? scene->currentPanelWindow : nullptr);
  SendToFloatingViews(scene, WMU_PANELREFRESH, flags);
  ShowEditedMark(scene);
  if (scene->mainWindow && IsWindow(scene->mainWindow)) InvalidateWindow(scene->mainWindow);
}

void ShowEditedMark(QilI* scene) {
  if (!scene) return;
  // What a dialog open now does stays out of the mark until its OK.
  const int edited = scene->UnsavedChangesOutsideDialogs() != 0 ? 1 : 0;
  // documentEdited holds what the window was last told. It changes only together with the window,
  // so a change that comes while there is no main window is still shown by a later call.
  if (edited != scene->documentEdited && scene->mainWindow && IsWindow(scene->mainWindow)) {
    SetDocumentEdited(scene->mainWindow, edited);
    scene->documentEdited = edited;
  }
}

void RefreshPanels(QilI* scene) {
  if (scene) SendToPanels(scene, 0, nullptr);
}

void FlashTrackers(QilI* scene, const int* rows, int count) {
  scene->flashTrackers.Clear();
  for (int i = 0; i < count; ++i) scene->flashTrackers.Add(rows[i]);
  // Ticks and state restart with the list, so a call during a flash begins a new one; SetTimer
  // with the same window and id replaces the running timer.
  scene->flashTicks = 0;
  scene->flashState = 0;
  if (scene->mainWindow) SetTimer(scene->mainWindow, kTrackerFlashTimer, 125, nullptr);
}

namespace {

// The first floating view of the scene whose class name is className.
HWND FirstFloatingView(QilI* scene, const char* className) {
  for (int i = 0; i < scene->floatingViewList.Count(); ++i) {
    char name[256] = {};
    HWND w = scene->floatingViewList[i];
    if (IsWindow(w) && GetClassName(w, name, sizeof name) && std::strcmp(name, className) == 0)
      return w;
  }
  return nullptr;
}

}  // namespace

bool HasFloatingView(QilI* scene, const char* className) {
  return FirstFloatingView(scene, className) != nullptr;
}

bool CloseFloatingView(QilI* scene, const char* className) {
  // SendMessage returns only after the view has handled WM_CLOSE. The result says that a view was
  // found, not that it agreed to close.
  HWND w = FirstFloatingView(scene, className);
  if (w) SendMessage(w, WM_CLOSE, 0, 0);
  return w != nullptr;
}
