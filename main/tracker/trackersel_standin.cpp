/*
 * Keeps tracker selection in the rows themselves, with scene->selected as a cache of the active
 * object's selected rows that is rebuilt only while scene->dirty is set.
 */
#include "tracker/trackersel_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

void RefreshTrackerSelection(QilI* scene) {
  if (!scene->dirty) return;
  scene->selected.Clear();
  int n = scene->GetSafeCount(A_TRACKER);
  for (int i = 0; i < n; i++) {
    if (scene->GetInt(A_TRACKER, i, TrkF::Selected) &&
        scene->GetInt(A_TRACKER, i, TrkF::Owner) == scene->activeObject.row)
      scene->selected.Add(i);
  }
  scene->dirty = 0;
}

void DeselectAllTrackers(QilI* scene) {
  RefreshTrackerSelection(scene);
  // The cache holds only rows of the active object, so selected flags on other objects' trackers
  // stay as they are.
  for (int i = 0; i < scene->selected.Count(); i++)
    scene->SetInt(0, A_TRACKER, scene->selected[i], TrkF::Selected);
  scene->SelectionChanged();
}

void SetTrackerSelected(QilI* scene, int tracker, bool on) {
  scene->SetInt(on ? 1 : 0, A_TRACKER, tracker, TrkF::Selected);
  scene->SelectionChanged();
}

Vector GetTrackerLockPos(QilI* scene, int tracker) {
  Vector v{0, 0, 0};
  if (scene->GetSafeType(A_TRACKER, tracker, TrkF::LockPos) == DT_VECTOR)
    scene->Get(DT_VECTOR, &v, sizeof(v), A_TRACKER, tracker, TrkF::LockPos);
  return v;
}

void DeleteTrackerRows(QilI* scene, const int* rows, int n) {
  // Goes from the highest row down, so the remaining row numbers still hold if a deletion moves
  // later rows up.
  for (int i = n - 1; i >= 0; i--) scene->Delete(1, A_TRACKER, rows[i]);
  scene->SelectionChanged();
}
