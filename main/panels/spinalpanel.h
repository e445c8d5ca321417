// The Spinal Editing Controls panel (template 179): the spinal mode, the
// lock weight, the drag and release times, whether the extras follow every
// drag step, the preference store and restore, the factory defaults, the
// status of the last live solve and a button for the full solve. Modeless,
// one per scene interface, toggled by Window > Spinal Editing. Closing it
// turns spinal editing off; opening it restores the mode it was closed with.
#pragma once

#include "core/base/win32.h"

class QilI;
struct ToolTipRow;

constexpr int kSpinalTemplate = 179;

// Closes the panel when it is open, else opens it over the main window.
void ToggleSpinalPanel(QilI* scene);
// The open panel, or null.
HWND SpinalPanel(QilI* scene);
INT_PTR SpinalPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Shows the scene's spinal settings and mode.
void SpinalPanelRefresh(QilI* scene, HWND panel);
// Registers the panel's tooltip table ("spinal"); a repeated call does nothing.
void RegisterSpinalTips();
const ToolTipRow* SpinalTips();
// The colour preference the mode selector is tinted with (0: none).
int SpinalSelectorTint(QilI* scene);
