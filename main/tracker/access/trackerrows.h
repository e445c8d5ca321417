// The selection items' plain reads and writes of the tracker rows: the
// selected flag, the lock position and row deletion, without the tracker
// accessor's clearing of the multiple and single selections.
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
