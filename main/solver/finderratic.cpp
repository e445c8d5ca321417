/*
 * Joins a scene to the erratic-tracker detector. A small adapter hands the detector the object's
 * tracker rows and 2-D positions, and the rows it reports become the new selection. Options are
 * applied before the tracks are read or the selection is touched, so a refused option string ends
 * the call with only the report changed.
 */
#include "solver/finderratic.h"

#include "core/erratic.h"
#include "scene/shots/erraticadapter.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The object's tracker list and tracks as the tracker layer holds them.
class SceneErraticTracks : public ErraticTracks {
public:
  explicit SceneErraticTracks(QilI* scene) : scene(scene) {}
  void ObjectTrackers(int object, Tab<int>* rows) override {
    const int n = scene->GetSafeCount(A_OBJ, object, ObjF::Trackers);
    for (int k = 0; k < n; ++k) rows->Add(scene->GetInt(A_OBJ, object, ObjF::Trackers, k));
  }
  int GetPos2D(int tracker, int frame, double* u, double* v) override {
    return scene->GetPos2D(tracker, frame, u, v);
  }
  QilI* scene;
};

}  // namespace

int FindErratic(QilI* scene, int object, const char* options, ParallelPool* pool, Str* report,
                Tab<int>* bad) {
  QilIErraticView view(scene);
  ErraticDetector detector(&view, &object);
  Str error;
  if (!detector.ApplyOptions(options, &error)) {
    report->Empty();
    report->AppendStr(error);
    return -1;
  }
  SceneErraticTracks tracks(scene);
  Tab<int> rows;
  const int n = detector.Run(&tracks, pool, &rows, report);
  scene->DeselectAll();
  for (int t : rows) scene->SetSelected(t, 1);
  // Rows are appended, so entries the caller already had in the list stay.
  if (bad)
    for (int t : rows) bad->Add(t);
  return n;
}
