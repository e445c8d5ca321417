// Stand-ins for the camera view: see the header.
#include "camview/camview_standin.h"

#include "ui/ui_standin.h"

void RegisterCamView() { RegisterStandInClass("CamView"); }
