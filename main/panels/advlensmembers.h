// The advanced lens panels of the lens models 2 to 12 (panels/advlensrows.h),
// one procedure each.
#pragma once

#include "core/base/win32.h"

INT_PTR LensRad4PanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);   // models 2, 6
INT_PTR LensAna6PanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);   // models 3, 7
INT_PTR LensAna6MPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);  // models 5, 8
INT_PTR LensModPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);    // model 4
INT_PTR LensFishPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);   // models 9 to 12

// Installs every model's panel for the Lens panel's toggle (SetAdvLensPanel).
void RegisterAdvLensMembers();
