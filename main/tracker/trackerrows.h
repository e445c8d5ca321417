// Stand-in for the tracker accessor's selection and lock calls until the
// 2-D tracker is built: plain reads and writes of the tracker rows.
#pragma once

#include "scene/nodetab.h"

class QilI;

// Rebuilds the selected-tracker cache when it is dirty (the tracker
// accessor's own rebuild).
void RefreshTrackerSelection(QilI* scene);
void DeselectAllTrackers(QilI* scene);
void SetTrackerSelected(QilI* scene, int tracker, bool on);
// The lock (seed) position with the solved coordinates of unlocked axes.
Vector GetTrackerLockPos(QilI* scene, int tracker);
// Deletes the listed tracker rows (ascending).
void DeleteTrackerRows(QilI* scene, const int* rows, int n);
