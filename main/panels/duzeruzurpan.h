// The detailed DuzeRuzur panel (dialog 235, "DuzeRuzur Phase Settings"): a
// modeless window showing every setting of one DuzeRuzur phase in two
// halves, the viewing side and the source side. It follows the phase
// selection unless locked to one phase, and steps, duplicates and deletes
// the scene's DuzeRuzur phases. Several may be open; each takes the lowest
// free instance number. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class QilI;

constexpr int kDuzeRuzurPanTemplate = 235;
constexpr int kDuzeRuzurViewArea = 2109;
constexpr int kDuzeRuzurSourceArea = 2308;
constexpr int kDuzeRuzurSourceFirstId = 10100;

INT_PTR DuzeRuzurPanProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The phase row the panel shows, -1 none.
int DuzeRuzurPanPhase(QilI* scene, HWND hwnd);
// The title, the areas' phase row and whether their controls are enabled.
void DuzeRuzurPanRefresh(QilI* scene, HWND hwnd);
// A new panel owned by the main window, shown.
HWND OpenDuzeRuzurPan(QilI* scene);

// The panel's instance number (-1 for a window that is no panel) and lock
// (the locked phase's unique id, 0 unlocked).
int DuzeRuzurPanInstance(HWND hwnd);
int64_t DuzeRuzurPanLock(HWND hwnd);

// Instance numbers over a set of 32 bits: the lowest clear bit is taken
// (31 when bits 0 to 30 are all set); freeing clears it.
int TakePanelInstance(uint32_t* bits);
void FreePanelInstance(uint32_t* bits, int number);
