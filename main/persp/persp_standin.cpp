// Stand-ins for the perspective view: see the header.
#include "persp/persp_standin.h"

#include "ui/ui_standin.h"

void RegisterPerspect() { RegisterStandInClass("Perspect"); }
