// Stand-ins for the tracker and its views: see the header.
#include "tracker/tracker_standin.h"

#include "ui/ui_standin.h"

void RegisterTrackerView() { RegisterStandInClass("TrackerView"); }
