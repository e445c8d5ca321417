/*
 * Reads and writes tracker rows directly through the scene; the functions that change rows call
 * SelectionChanged after their writes.
 */
#include "tracker/access/trackerrows.h"

#include "scene/types/fields.h"
#include "scene/qili.h"

void RefreshTrackerSelection(QilI* scene) {
  if (scene->dirty) scene->RefreshSelection();
}

void DeselectAllTrackers(QilI* scene) {
  RefreshTrackerSelection(scene);
  for (int i = 0; i < scene->selected.Count(); i++)
    scene->SetInt(0, A_TRACKER, scene->selected[i], TrkF::Selected);
  scene->SelectionChanged();
}

void SetTrackerSelected(QilI* scene, int tracker, bool on) {
  scene->SetInt(on ? 1 : 0, A_TRACKER, tracker, TrkF::Selected);
  scene->SelectionChanged();
}

Vector GetTrackerLockPos(QilI* scene, int tracker) {
  double p[3] = {0, 0, 0};
  if (scene->GetSafeType(A_TRACKER, tracker, TrkF::LockPos) == DT_VECTOR) scene->GetLockPos(tracker, p);
  return Vector{p[0], p[1], p[2]};
}

void DeleteTrackerRows(QilI* scene, const int* rows, int n) {
  // Runs from the last row back, so a deletion cannot shift a row still waiting: with rows 2 and
  // 5, removing 5 first leaves 2 valid.
  for (int i = n - 1; i >= 0; i--) scene->Delete(1, A_TRACKER, rows[i]);
  scene->SelectionChanged();
}
