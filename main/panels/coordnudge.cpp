// The coordinate panel's nudge: the selected trackers' seeds move towards
// or away from the camera, scaled about the camera's position at the frame,
// or onto the camera's rays through their 2-D positions.
#include <cmath>

#include "core/transform.h"
#include "panels/coordpanel_pvt.h"
#include "scene/types/fields.h"
#include "scene/lens/lensray.h"
#include "scene/qili.h"

namespace coordpan {

namespace {

// A point of world space in the frame of object o at frame f (cameras: the
// world itself).
Vector InObjectFrame(QilI* s, int o, int f, const Vector& p) {
  if (s->GetInt(A_OBJ, o, ObjF::Host) == o) return p;
  OldTransformKey pose{};
  s->GetObjPose(ObjRef{o}, f, &pose, kPathSolvedElseSeed);
  Transform inv;
  XformInvert(&inv, &pose.xform);
  const double v[3] = {p.x, p.y, p.z};
  double r[3];
  XformApplyRot(r, v, &inv);
  return Vector{r[0] + inv.m[9], r[1] + inv.m[10], r[2] + inv.m[11]};
}

Vector CameraPosition(QilI* s, int o, int f) {
  const int host = s->GetInt(A_OBJ, o, ObjF::Host);
  OldTransformKey pose{};
  s->GetObjPose(ObjRef{host >= 0 && host < s->GetSafeCount(A_OBJ) ? host : o}, f, &pose, kPathSolvedElseSeed);
  return InObjectFrame(s, o, f, Vector{pose.xform.m[9], pose.xform.m[10], pose.xform.m[11]});
}

// A point of object o's frame in world space (cameras: unchanged).
Vector InWorld(QilI* s, int o, int f, const Vector& p) {
  if (s->GetInt(A_OBJ, o, ObjF::Host) == o) return p;
  OldTransformKey pose{};
  s->GetObjPose(ObjRef{o}, f, &pose, kPathSolvedElseSeed);
  const double v[3] = {p.x, p.y, p.z};
  double r[3];
  XformApplyRot(r, v, &pose.xform);
  return Vector{r[0] + pose.xform.m[9], r[1] + pose.xform.m[10], r[2] + pose.xform.m[11]};
}

// Constrained trackers become point locks (an absolute lock first zeroes
// its locked coordinates); a free one becomes a seed, from its solved
// position when it has one.
void MakeMovableSeed(QilI* s, int t, Vector* seed) {
  const int bits = s->GetInt(A_TRACKER, t, TrkF::AxisLocks);
  const int code = bits & kLockCodeBits;
  if (code & 8) {
    if (code & 1) seed->x = 0;
    if (code & 2) seed->y = 0;
    if (code & 4) seed->z = 0;
  }
  if (code != 0) {
    s->SetInt((bits & ~kLockCodeBits) | 7, A_TRACKER, t, TrkF::AxisLocks);
  } else if (!s->GetInt(A_TRACKER, t, TrkF::IsSeed)) {
    s->SetInt(1, A_TRACKER, t, TrkF::IsSeed);
    if (s->GetInt(A_TRACKER, t, TrkF::SolveState))
      s->Get(DT_VECTOR, seed, sizeof *seed, A_TRACKER, t, TrkF::SolvedPos);
  }
}

}  // namespace

void NudgeSeeds(QilI* s, int frame, double factor) {
  for (int t : Selection(s)) {
    Vector p{0, 0, 0};
    s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    MakeMovableSeed(s, t, &p);
    if (s->GetInt(A_TRACKER, t, TrkF::FarRequest)) {
      p = Vector{p.x * factor, p.y * factor, p.z * factor};  // a direction
    } else {
      const Vector c = CameraPosition(s, s->GetInt(A_TRACKER, t, TrkF::Owner), frame);
      p = Vector{c.x + factor * (p.x - c.x), c.y + factor * (p.y - c.y), c.z + factor * (p.z - c.z)};
    }
    s->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
  }
}

void AlignSeedsFromCamera(QilI* s, int frame) {
  for (int t : Selection(s)) {
    Vector p{0, 0, 0};
    s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    MakeMovableSeed(s, t, &p);
    const int owner = s->GetInt(A_TRACKER, t, TrkF::Owner);
    double u = 0, v = 0;
    Vector c, d;
    if ((s->GetPos2D(t, frame, &u, &v) & kTrkValid) &&
        CameraRayThrough(s, s->GetObjCamera(ObjRef{owner}), frame, u, v, &c, &d)) {
      if (s->GetInt(A_TRACKER, t, TrkF::FarRequest)) {
        // A far tracker's seed is a direction, turned into its object's axes.
        const double size = s->GetDouble(A_OBJ, owner, ObjF::WorldSize);
        const Vector a = InObjectFrame(s, owner, frame, Vector{0, 0, 0});
        const Vector b = InObjectFrame(s, owner, frame, d);
        p = Vector{(b.x - a.x) * size, (b.y - a.y) * size, (b.z - a.z) * size};
      } else {
        const Vector w = InWorld(s, owner, frame, p);
        const double reach = std::sqrt((w.x - c.x) * (w.x - c.x) + (w.y - c.y) * (w.y - c.y) + (w.z - c.z) * (w.z - c.z));
        p = InObjectFrame(s, owner, frame, Vector{c.x + d.x * reach, c.y + d.y * reach, c.z + d.z * reach});
      }
    }
    s->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
  }
}

}  // namespace coordpan
