// Two ways a view follows the scene at each set-up: "Stay Locked to Host"
// moves the lock to the scene's active object, and "Pan To Follow" pans the
// 2-D offset onto the selection as seen from the view's camera.
#include <cmath>
#include <memory>

#include "persp/perspect.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr int kTrackedHere = 4;  // GetPos2D: a position at the frame

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

// The device coordinates of a world point seen by the view's camera; false
// behind it.
bool Project(const Perspect* view, const double p[3], double* x, double* y) {
  const double* loc = view->viewLocation;
  const double d[3] = {p[0] - loc[9], p[1] - loc[10], p[2] - loc[11]};
  const double xc = d[0] * loc[0] + d[1] * loc[1] + d[2] * loc[2];
  const double yc = d[0] * loc[3] + d[1] * loc[4] + d[2] * loc[5];
  const double zc = d[0] * loc[6] + d[1] * loc[7] + d[2] * loc[8];
  if (!(zc < 0)) return false;
  const double k = 1 / std::tan(view->fov / 2);
  const double aspect = view->clientHeight > 0 ? double(view->clientWidth) / view->clientHeight : 1;
  *x = k * xc / -zc;
  *y = k * aspect * yc / -zc;
  return true;
}

}  // namespace

void Perspect::FollowHost() {
  if (lockObject < 0 || !lockToHost) return;
  const int active = scene->activeObject.row;
  if (active < 0 || active >= scene->GetSafeCount(A_OBJ) || active == lockObject) return;
  lockObject = active;
  int64_t id = 0;
  if (scene->GetSafeType(A_OBJ, active, ObjF::UniqueId) == DT_LONG) scene->Get(DT_LONG, &id, 8, A_OBJ, active, ObjF::UniqueId);
  restoreLockRuid = id;
}

bool Perspect::PanToFollow(int frame) {
  if (!panToFollow) return false;
  const int selected = scene->SelectedCount();
  double x = 0, y = 0;
  if (selected == 0) {
    std::unique_ptr<Thing> item(GetSelectionThing(scene));
    if (!item) return false;
    double p[3];
    if (item->GetKind() == KIND_OBJECT) {
      OldTransformKey pose{};
      scene->GetObjPose(item->GetObject(), frame, &pose, kPathView);
      std::copy(pose.xform.m + 9, pose.xform.m + 12, p);
    } else if (item->GetKind() == KIND_EXTRA) {
      Vector v{0, 0, 0};
      if (scene->GetSafeType(A_HELPER, item->GetCode(), HelpF::Pos) == DT_VECTOR)
        scene->Get(DT_VECTOR, &v, sizeof v, A_HELPER, item->GetCode(), HelpF::Pos);
      p[0] = v.x, p[1] = v.y, p[2] = v.z;
    } else if (item->GetKind() == KIND_MESH) {
      Transform world;
      GetSubframeMeshTransform(item->GetMesh(), frame, &world);
      std::copy(world.m + 9, world.m + 12, p);
    } else {
      return false;
    }
    if (!Project(this, p, &x, &y)) return false;
    offset2D[0] = x, offset2D[1] = y;
    return true;
  }
  int count = 0;
  for (int i = 0; i < selected; i++) {
    const int t = scene->GetSelected(i);
    double px, py, p[3];
    Vector w;
    if (IntOr(scene, A_TRACKER, t, TrkF::SolveState, 0) && scene->GetWorldPos3D(t, frame, &w)) {
      p[0] = w.x, p[1] = w.y, p[2] = w.z;
      if (!Project(this, p, &px, &py)) continue;
    } else if (IntOr(scene, A_TRACKER, t, TrkF::IsSeed, 0)) {
      scene->GetWorldLockPos(t, frame, p);
      if (!Project(this, p, &px, &py)) continue;
    } else {
      // A 2-D track position, at the frame or (an unfinished tracker) the
      // nearest tracked one back along its direction; scaled as the labels
      // of a locked view place it.
      const bool done = IntOr(scene, A_TRACKER, t, TrkF::IsDone, 0) != 0;
      const int object = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
      const int shot = object >= 0 && object < scene->GetSafeCount(A_OBJ) ? IntOr(scene, A_OBJ, object, ObjF::Shot, -1) : -1;
      const bool known = shot >= 0 && shot < scene->GetSafeCount(A_SHOT);
      const int start = known ? IntOr(scene, A_SHOT, shot, ShotF::Start, 0) : frame;
      const int stop = known ? IntOr(scene, A_SHOT, shot, ShotF::Stop, frame) : frame;
      const int step = IntOr(scene, A_TRACKER, t, TrkF::Direction, 0) == 1 ? 1 : -1;
      double u = 0, v = 0;
      bool found = false;
      for (int f = frame; f >= start && f <= stop; f += step) {
        if (scene->GetPos2D(t, f, &u, &v) & kTrackedHere) {
          found = true;
          break;
        }
        if (done) break;
      }
      if (!found) continue;
      double aspect = known && scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                          ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                          : 1;
      if (!(aspect > 0)) aspect = 1;
      const double w = clientWidth, h = clientHeight > 0 ? clientHeight : 1;
      px = u, py = -v * (w / h) / aspect;
    }
    x += px, y += py, count++;
  }
  if (count == 0) return false;
  offset2D[0] = x / count, offset2D[1] = y / count;
  return true;
}
