// The roto panel (dialog template 137, carrier panel 8): lists the active
// shot's roto layers front first, edits the selected layer's flags, object,
// colour, name and animated enable, reorders and deletes layers, makes
// alpha-file layers and arms the camera view's roto tools (Create, Circle,
// Box, Import Tracker to CP), whose mouse work is the RotoOverlay's
// (roto/rotomouse.h). Every scene change is one undo step. Main thread only.
#pragma once

#include "core/base/str.h"
#include "roto/rotopanids.h"
#include "core/base/win32.h"

class QilI;

INT_PTR RotoPanelDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Reloads every control of the panel from the scene.
void RefreshRotoPanel(QilI* scene, HWND panel);
// The text of a layer's row: the name, two spaces, "o " (ignored), "- "
// (inverted) or "+ ", the object's name or "Garbage"; in parentheses when
// the layer is hidden.
void RotoLayerRowText(QilI* scene, int spline, Str* out);
// Asks for an alpha file, for the spline's layer or (-1) a new one; *out is
// the chosen path when one was chosen and it differs from the one before,
// else empty.
void ChooseSplineAlphaFile(Str* out, QilI* scene, int spline);
// Makes the panel's help text and tooltip table known to the translations.
void RegisterRotopanTexts();
