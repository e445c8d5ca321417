// Stand-ins for the control panels and dialogs: see the header.
#include "panels/panels_standin.h"

#include "ui/ui_standin.h"

void RegisterSplashPopup() { RegisterStandInClass("SplashPopup"); }
