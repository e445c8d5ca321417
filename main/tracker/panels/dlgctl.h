// Small helpers the tracker's dialogs share for their toolkit controls:
// spinner set-up and values, check boxes, and placing a dialog at its saved
// placement or centred over the main window.
#pragma once

#include "core/base/win32.h"

class VuState;

void SetUpDlgSpinner(HWND dialog, int id, int kind, double minimum, double maximum, double step,
                     double byDefault);
void SetDlgSpinner(HWND dialog, int id, double value);
double DlgSpinnerValue(HWND dialog, int id);
void CheckDlgBox(HWND dialog, int id, bool on);
bool DlgBoxChecked(HWND dialog, int id);
// At the view state's "placement" when it has one, else centred over `over`.
void PlaceDialog(HWND dialog, HWND over, const VuState& state);
