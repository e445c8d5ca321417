// The Advanced Feature Control window (dialog 135, modeless): the blip
// detector's settings of the current shot (or its neural network's), the
// peel limits of the active object, the camera view's internal image type
// and Auto Re-blip, which recomputes the current frame's blips after every
// change. Opened and closed by the feature panel's "Advanced" button and
// brought back by the saved window state (kind 1238). Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kAdvancedFeatureDialog = 135;
constexpr int kAdvancedFeatureKind = 1238;
constexpr int IDC_ADV_VIEWTYPE = 1222, IDC_ADV_REBLIP = 1233;
constexpr int IDC_ADV_MINLENGTH = 1262, IDC_ADV_MAXCOUNT = 1266, IDC_ADV_PERFRAME = 1271;

// Opens the window (owned by `owner`, the main window when null) unless it
// is open; its handle.
HWND OpenAdvancedFeatureWindow(QilI* scene, HWND owner);
// The saved window state's opener.
void OpenAdvancedFeaturesFromViewState(QilI* scene);
INT_PTR AdvancedFeatureProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void RefreshAdvancedFeature(QilI* scene);
// After a neural-net choice: the rows for the shot's model ("neurnet") or
// the detector's ("advfeaspec"), rebuilt when the other set shows; the
// network rows' values refreshed when `modelStored`.
void SwitchAdvancedRows(QilI* scene, bool modelStored);
// Which rows show: 1 the network's, 0 the detector's; -1 when closed.
int AdvancedRowSet();
