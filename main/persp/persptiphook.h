// The perspective view's tooltip holder lives with the tooltip machinery
// above the view's floor; start-up installs these to make, feed and free it.
#pragma once

#include "core/base/win32.h"

class Perspect;

struct PerspTipHook {
  void* (*create)(Perspect* view, HWND window) = nullptr;
  void (*message)(void* holder, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) = nullptr;
  void (*destroy)(void* holder) = nullptr;
};
// Unset members: the view shows no tooltips.
extern PerspTipHook ThePerspTipHook;
