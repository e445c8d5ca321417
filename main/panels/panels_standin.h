// Stand-ins for the control panels and dialogs until it is built: each is the least the start-up needs.
#pragma once

#include "platform/win32.h"

class QilI;

void RegisterSpinner();
void RegisterSwatch();
void RegisterQuadView();
void RegisterSplashPopup();
void UpdateGLColorTable();
void ReleaseAllPrefBrushes();
void ReloadViewportLayouts(QilI* scene);
void AdjustDialogOnOpen(HWND dialog, int templateId);
// A cached solid brush of a colour preference; the caller does not delete it.
HBRUSH GetPrefBrush(int colour);
