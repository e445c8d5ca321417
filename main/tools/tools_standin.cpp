// Stand-ins for the solve and coordinate tools: see the header.
#include "tools/tools_standin.h"

#include "ui/ui_standin.h"

void RegisterAxisCtl() { RegisterStandInClass("AxisCtl"); }
