/*
 * Chooses the topmost objects to solve at a frame and runs one solver on each, counting failures
 * without stopping at the first. Each solve builds its own node tree from the hierarchy's root,
 * solves from the object's node and deletes the tree, so solves share results only through the
 * scene.
 */
#include "geoh/jeotrack.h"

#include <algorithm>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/jeonode.h"
#include "geoh/jeosolver.h"
#include "scene/qili.h"
#include "ui/analytics.h"

using namespace geoh;

namespace {

// In GeoHTrack mode, of the current shot and not done.
bool Trackable(QilI* scene, int row) {
  return row >= 0 && row < scene->GetSafeCount(A_OBJ) && scene->GetSafeType(A_OBJ, row) == DT_NOD &&
         IntOr(scene, -1, A_OBJ, row, ObjF::Shot) == scene->activeShot &&
         IntOr(scene, 0, A_OBJ, row, ObjF::SolverMode) == kGeoHSolverMode &&
         IntOr(scene, 0, A_OBJ, row, ObjF::GeoHLock) == 0;
}

// A field that is not an integer reads as 0, which is forward.
int SceneDirection(QilI* scene) {
  return scene->GetSafeType(A_SCENE, ScnF::GeoDirection) == DT_INT ? scene->GetInt(A_SCENE, ScnF::GeoDirection) : 0;
}

bool Below(QilI* scene, int row, int ancestor) { return scene->IsGeoHDescendant(ObjRef{row}, ObjRef{ancestor}); }

}  // namespace

std::vector<int> GeoHTrackList(QilI* scene, int frame) {
  std::vector<int> list;
  for (int r = 0, n = scene->GetSafeCount(A_OBJ); r < n; ++r) {
    if (!Trackable(scene, r) || Trackable(scene, scene->GetGeoHParentRow(ObjRef{r}))) continue;
    int c = r;
    // The step limit ends the climb even if the parent links form a loop.
    for (int steps = 0; steps <= kGeoHMaxDepth; ++steps) {
      const int p = scene->GetGeoHParentRow(ObjRef{c});
      if (p < 0 || !scene->GetGeoHAffectParent(ObjRef{c}, frame)) break;
      c = p;
    }
    // Siblings can climb to one object: if rows 4 and 5 both affect row 2, the second is skipped
    // here.
    if (std::find(list.begin(), list.end(), c) != list.end() ||
        std::any_of(list.begin(), list.end(), [&](int e) { return Below(scene, c, e); }))
      continue;
    // An entry below the new one would be tracked twice.
    list.erase(std::remove_if(list.begin(), list.end(), [&](int e) { return Below(scene, e, c); }), list.end());
    list.push_back(c);
  }
  return list;
}

void TrackGeoH(QilI* scene, int frame, int direction) {
  // Only zero against nonzero counts, so -1 matches a scene value of 1.
  if (direction != kGeoHSceneDirection && (direction != 0) != (SceneDirection(scene) != 0)) return;
  const std::vector<int> list = GeoHTrackList(scene, frame);
  TheGeoHTrackRepeat.current.clear();
  int failures = 0;
  for (int c : list) failures += TrackGeoHFrame(scene, c, frame, direction, 1) ? 0 : 1;
  TheGeoHTrackRepeat.Flush(&TheAnalytics, "TrackGeoH");
  // The exchange succeeds only from state 1, so a failure leaves any other state as it is.
  int playing = 1;
  if (failures) scene->playState.compare_exchange_strong(playing, 2);
}

JeoNode* BuildGeoHTrack(QilI* scene, int objRow, JeoNode** root) {
  *root = nullptr;
  int top = objRow;
  for (int steps = 0; steps <= kGeoHMaxDepth; ++steps) {
    const int p = scene->GetGeoHParentRow(ObjRef{top});
    if (p < 0) break;
    top = p;
  }
  JeoNode* tree = new JeoNode(scene, top, nullptr);
  // A negative row on the new node marks a failed build.
  if (tree->objRow < 0) {
    delete tree;
    return nullptr;
  }
  *root = tree;
  return tree->Find(objRow);
}

int TrackGeoHFrame(QilI* scene, int objRow, int frame, int direction, int reinterpolate) {
  if (objRow < 0 || objRow >= scene->GetSafeCount(A_OBJ) ||
      IntOr(scene, 0, A_OBJ, objRow, ObjF::SolverMode) != kGeoHSolverMode ||
      IntOr(scene, 0, A_OBJ, objRow, ObjF::GeoHLock) != 0)
    return 0;
  // Must be resolved before the solver is made, or -99 would be taken as backward.
  if (direction == kGeoHSceneDirection) direction = SceneDirection(scene);
  JeoNode* root = nullptr;
  JeoNode* node = BuildGeoHTrack(scene, objRow, &root);
  int result = 0;
  if (node) {
    // The inner scope destroys the solver, which points into the tree, before the tree is deleted.
    JeoSolver solver(node, frame, direction == 0 ? 1 : -1, reinterpolate);
    result = solver.Solve();
  }
  if (root) root->ReleaseMeshCaches();
  delete root;
  return result;
}
