// Stand-in for the automatic tracker clean-up until it is built: it
// changes no tracker and reports nothing.
#pragma once

#include "core/str.h"

class QilI;

// Cleans up the trackers of the scene after a first solve; `report` gets
// the text to show, one line per line feed.
void CleanUpTrackers(QilI* scene, Str* report);
