// Stand-ins for the control panels and dialogs: see the header.
#include "panels/panels_standin.h"

#include "ui/ui_standin.h"

void RegisterSpinner() { RegisterStandInClass("Spinner"); }
void RegisterSwatch() { RegisterStandInClass("Swatch"); }
void RegisterQuadView() { RegisterStandInClass("QuadView"); }
void RegisterSplashPopup() { RegisterStandInClass("SplashPopup"); }
void UpdateGLColorTable() {}
void ReleaseAllPrefBrushes() {}
void ReloadViewportLayouts(QilI*) {}
void AdjustDialogOnOpen(HWND, int) {}
