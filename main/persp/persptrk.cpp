// The trackers in the perspective view: symbols at solved and seed
// positions, lines to linked targets, and in a locked view the shot's
// unsolved trackers just beyond the near plane on their image rays.
#include <GL/gl.h>

#include <cmath>

#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kColourFlashOn = 78, kColourFlashOff = 79, kColourSelected = 12, kColourTrackers = 13;
constexpr int kColourPlanar = 10, kColourSeed = 22, kColourLink = 77, kColourNotExported = 98;
constexpr int kColourZWT = 114, kColourAuto = 115;
constexpr int kNoColour = 0x818283;
constexpr unsigned kShow3DPoints = 1u << 2, kShow3DSeeds = 1u << 3, kShowTrackers = 1u << 5, kOnlyThisObject = 1u << 10;
constexpr unsigned kAsDots = 1u << 7, kAltColours = 1u << 8, kOnlySelected = 1u << 11;
constexpr int kPosValid = 4;

int IntOr(QilI* scene, int table, int row, int field, int def) {
  return scene->GetSafeType(table, row, field) == DT_INT ? scene->GetInt(table, row, field) : def;
}

void ColorFromWord(int word) {
  glColor3f((word & 0xFF) * 0.003921569f, ((word >> 8) & 0xFF) * 0.003921569f, ((word >> 16) & 0xFF) * 0.003921569f);
}

bool Flashing(QilI* scene, int t) {
  if (scene->flashState < 0) return false;
  for (int i = 0; i < scene->flashTrackers.Count(); i++)
    if (scene->flashTrackers[i] == t) return true;
  return false;
}

}  // namespace

int PerspTrackerColour(QilI* scene, int t, bool planar) {
  if (Flashing(scene, t)) return PrefColor(scene->flashState != 0 ? kColourFlashOn : kColourFlashOff);
  if (IntOr(scene, A_TRACKER, t, TrkF::Selected, 0)) return PrefColor(kColourSelected);
  const int own = IntOr(scene, A_TRACKER, t, (scene->trackerViewFlags & kAltColours) ? TrkF::AltColor : TrkF::Color, 0);
  if (own != kNoColour) return own;
  if (IntOr(scene, A_TRACKER, t, TrkF::ZeroWeighted, 0)) return PrefColor(kColourZWT);
  if (!planar && !IntOr(scene, A_TRACKER, t, TrkF::IsExported, 1)) return PrefColor(kColourNotExported);
  if (IntOr(scene, A_TRACKER, t, TrkF::BlipSource, -1) >= 0) return PrefColor(kColourAuto);
  return PrefColor(planar ? kColourPlanar : kColourTrackers);
}

bool Perspect::TrackerVisible(int t) {
  const int owner = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
  if (showOnlyLocked && lockObject >= 0) return owner == lockObject;
  const bool selected = IntOr(scene, A_TRACKER, t, TrkF::Selected, 0) != 0;
  if (!selected && (scene->trackerViewFlags & kOnlySelected)) return false;
  return !(scene->viewFlags & kOnlyThisObject) || owner == scene->activeObject.row;
}

void Perspect::ImageRayPoint(double u, double v, double aspect, double out[3]) {
  const double t = std::tan(fov / 2);
  const double d[3] = {u * t, -v * t / aspect, -1};
  const double* X = viewLocation;
  const double* Y = viewLocation + 3;
  const double* Z = viewLocation + 6;
  for (int j = 0; j < 3; j++) out[j] = viewLocation[9 + j] + 1.01 * nearClip * (d[0] * X[j] + d[1] * Y[j] - Z[j]);
}

void Perspect::DrawTrackers(int frame) {
  const bool locked = lockObject >= 0 && lockObject < scene->GetSafeCount(A_OBJ);
  const int lockShot = locked ? IntOr(scene, A_OBJ, lockObject, ObjF::Shot, -1) : -1;
  const double aspect = lockShot >= 0 && scene->GetSafeType(A_SHOT, lockShot, ShotF::ImageAspect) == DT_DBL
                            ? scene->GetDouble(A_SHOT, lockShot, ShotF::ImageAspect) : 1;
  const int trackers = scene->GetSafeCount(A_TRACKER);
  const bool dots = scene->trackerViewFlags & kAsDots, asX = PrefInt(kPrefTrackersAsX) != 0;
  const double* X = viewLocation;
  const double* Y = viewLocation + 3;

  // Symbols at solved and seed positions.
  double m = scene->GetSafeType(A_SCENE, ScnF::PerspTrackerSize) == DT_DBL ? scene->GetDouble(A_SCENE, ScnF::PerspTrackerSize) : 0;
  if (m == 0) m = PrefDouble(kPrefRelTrackerSize) * worldSize;
  double s = 0.5 * m;
  if (asX) m *= 0.3, s = m;
  double A[3], B[3];
  for (int j = 0; j < 3; j++) A[j] = s * X[j], B[j] = m * Y[j];
  auto add = [&](const double* P, double a, double b, int tag) {
    const double q[3] = {P[0] + a * A[0] + b * B[0], P[1] + a * A[1] + b * B[1], P[2] + a * A[2] + b * B[2]};
    AddTaggedVertex(q, tag);
  };
  ClearScratch();
  for (int t = 0; t < trackers; t++) {
    if (!IntOr(scene, A_TRACKER, t, TrkF::Show, 1) || !TrackerVisible(t)) continue;
    const int c = picking ? t : PerspTrackerColour(scene, t, false);
    Vector w;
    if ((scene->viewFlags & kShow3DPoints) && scene->GetWorldPos3D(t, frame, &w)) {
      const double P[3] = {w.x, w.y, w.z};
      if (dots) add(P, 0, 0, c);
      else if (asX) add(P, 1, 1, c), add(P, -1, -1, c), add(P, 1, -1, c), add(P, -1, 1, c);
      else add(P, 1, 1, c), add(P, -1, 1, c), add(P, 0, 0, c);
    }
    double P[3];
    const bool seed = IntOr(scene, A_TRACKER, t, TrkF::IsSeed, 0) ||
                      ((IntOr(scene, A_TRACKER, t, TrkF::AxisLocks, 0) & 7) && IntOr(scene, A_TRACKER, t, TrkF::Opposite, -1) < 0);
    if ((scene->viewFlags & kShow3DSeeds) && seed && IntOr(scene, A_TRACKER, t, TrkF::Owner, -1) == scene->activeObject.row &&
        scene->GetWorldLockPos(t, frame, P)) {
      if (dots) add(P, 0, 0, picking ? t : PrefColor(kColourSeed));
      else if (asX) add(P, 1, 0, c), add(P, -1, 0, c), add(P, 0, -1, c), add(P, 0, 1, c);
      else add(P, -1, -1, c), add(P, 1, -1, c), add(P, 0, 0, c);
    }
  }
  const float base = pixelScaleF;
  if (dots && !picking) {
    if (PrefInt(kPrefTrackerLineWidth)) glPointSize(3 * base);
    glEnable(GL_POINT_SMOOTH);
  }
  TaggedRuns(dots ? GL_POINTS : asX ? GL_LINES : GL_TRIANGLES, dots ? kBatchPoints : asX ? kBatchSegments : kBatchTriangles,
             1);
  if (dots && !picking) {
    glDisable(GL_POINT_SMOOTH);
    glPointSize(base);
  }
  if (!(scene->viewFlags & kShowTrackers)) return;

  // Lines from linked trackers to their targets (drawn only).
  if (!picking) {
    ClearScratch();
    auto end = [&](int t, double* out) {
      Vector w;
      if (scene->GetWorldPos3D(t, frame, &w)) {
        out[0] = w.x, out[1] = w.y, out[2] = w.z;
        return true;
      }
      double u, v;
      if (!locked || !(scene->GetPos2D(t, frame, &u, &v) & kPosValid)) return false;
      ImageRayPoint(u, v, aspect, out);
      return true;
    };
    for (int t = 0; t < trackers; t++) {
      const int target = IntOr(scene, A_TRACKER, t, TrkF::Opposite, -1);
      if (target < 0 || target >= trackers) continue;
      const int owner = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
      if (locked && IntOr(scene, A_OBJ, owner, ObjF::Shot, -2) != lockShot) continue;
      double a[3], b[3];
      if (!end(t, a) || !end(target, b)) continue;
      AddTaggedVertex(a, 0), AddTaggedVertex(b, 0);
    }
    if (!pickTags.empty()) {
      ColorFromWord(PrefColor(kColourLink));
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, scratchVertices.data());
      glDrawArrays(GL_LINES, 0, GLsizei(pickTags.size()));
      glDisableClientState(GL_VERTEX_ARRAY);
    }
  }

  // The locked shot's unsolved trackers, a boxed cross at their 2-D position.
  if (!locked) return;
  ClearScratch();
  const double q = std::tan(fov / 2) * 0.01 * nearClip;
  for (int j = 0; j < 3; j++) A[j] = q * X[j], B[j] = q * Y[j];
  for (int t = 0; t < trackers; t++) {
    const int owner = IntOr(scene, A_TRACKER, t, TrkF::Owner, -1);
    if (owner < 0 || IntOr(scene, A_OBJ, owner, ObjF::Shot, -2) != lockShot) continue;
    if (!IntOr(scene, A_TRACKER, t, TrkF::Show, 1) || !TrackerVisible(t)) continue;
    if (IntOr(scene, A_TRACKER, t, TrkF::SolveState, 0)) continue;
    double u, v, P[3];
    if (!(scene->GetPos2D(t, frame, &u, &v) & kPosValid)) continue;
    ImageRayPoint(u, v, aspect, P);
    const int c = picking ? t : PerspTrackerColour(scene, t, false);
    const double box[5][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 1}};  // (A, B) factors
    for (int k = 0; k < 4; k++) add(P, box[k][0], box[k][1], c), add(P, box[k + 1][0], box[k + 1][1], c);
    add(P, 0, 1, c), add(P, 0, -1, c), add(P, -1, 0, c), add(P, 1, 0, c);
  }
  TaggedRuns(GL_LINES, kBatchSegments, 1);
}
