// The GeoHTrack panel (control panel 14, dialog template 227): the selected
// moving object's GeoH channels, locks and keys in one of eight views, the
// scene's GeoHTrack direction, the active shot's GeoH channel and alpha use,
// and the vertex weight map dialog (template 228). Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;
class OGLMovableBars;

constexpr int kGeoHPanelIndex = 14;
constexpr int kGeoHPanelTemplate = 227;
constexpr int kVertexWeightMapTemplate = 228;

// The process-wide view the channel spinners show and edit (0..7); not
// saved, kept across closing and reopening the panel.
extern int TheGeoHPanelMode;

// The channel shown in row 0..6 (X, Y, Z, Pan, Tilt, Roll, Dist.) under the
// scene's axis mode: with Y up the Y and Z rows swap channels.
int GeoHRowChannel(int axisMode, int row);

INT_PTR GeoHPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void GeoHPanelRefresh(QilI* scene, HWND panel);
// Flips the shown state of one view's toolbars named `name`; 1 when one
// was hidden (the view then returns to its Navigate mode).
int FlipGeoHToolbar(OGLMovableBars* bars, const char* name);
// Shows or hides the movable toolbar `name` in every perspective view.
void ToggleGeoHToolbar(QilI* scene, const char* name);
INT_PTR VertexWeightMapDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The tooltip tables "jeopanel" and "vtxweimap", the direction and done
// tips, the carrier's slot and the perspective view's "panel open" query.
void RegisterGeoHPanelTips();
