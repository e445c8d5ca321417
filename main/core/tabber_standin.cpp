// Stand-in for the tab strip until the dialog layer exists.
#include "core/tabber.h"

#include "ui/ui_standin.h"

void RegisterTabber() { RegisterStandInClass("Tabber"); }
