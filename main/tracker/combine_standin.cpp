/*
 * Takes the first selected tracker's kind as the reference and stops at the first later one that
 * differs.
 */
#include "tracker/combine_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

int CombineSelectedTrackers(QilI* scene) {
  const int n = scene->SelectedCount();
  if (n < 2) return -1;
  const int kind = scene->GetInt(A_TRACKER, scene->GetSelected(0), TrkF::Kind);
  for (int i = 1; i < n; ++i)
    if (scene->GetInt(A_TRACKER, scene->GetSelected(i), TrkF::Kind) != kind) return -2;
  return 0;
}
