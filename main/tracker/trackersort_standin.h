// Stand-in for the tracker lists' display order until the tracker panel's
// sort modes are built: the rows stay in the object's list order.
#pragma once

#include "core/tab.h"

class QilI;

void SortTrackersForDisplay(QilI* scene, Tab<int>* rows, int mode);
