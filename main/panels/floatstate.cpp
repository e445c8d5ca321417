/*
 * Restores and records the place of a floating window through a short-lived VuState on the shared
 * TheVuCache.
 */
#include "panels/floatstate.h"

#include "platform/window.h"
#include "ui/vucache.h"

void OpenFloatingWindowState(HWND window, int menuId) {
  VuState state;
  VuCache::OpenWindowState(&TheVuCache, &state, menuId, 0, 1, window);
  RECT placed{};
  if (state.GetPlacement(&placed) && placed.left < placed.right)
    SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Accepts whatever opening the state recorded in the preset store.
  state.End();
}

void SaveFloatingWindowState(HWND window) {
  VuState state;
  // End is called only after a save that reported success.
  if (VuCache::SaveWindowState(&TheVuCache, &state, window)) state.End();
}
