// Geometry derived from an object's path: the smoothed position and the
// path-aligned pose (see scene/objaxs.h). Nothing is written to the scene.
#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "scene/types/fields.h"
#include "scene/objaxs.h"
#include "scene/qili.h"
#include "scene/sceneops_pvt.h"

using namespace sceneops;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V {
  double x, y, z;
};
V Sub(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V Cross(const V& a, const V& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(const V& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
bool Same(const V& a, const V& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// A zero vector stays zero.
V Unit(const V& a) {
  double n = Length(a);
  return n == 0 ? a : V{a.x / n, a.y / n, a.z / n};
}

void SetRows(Transform* out, const V& r0, const V& r1, const V& r2) {
  const V rows[3] = {r0, r1, r2};
  for (int i = 0; i < 3; ++i) {
    out->m[3 * i] = rows[i].x;
    out->m[3 * i + 1] = rows[i].y;
    out->m[3 * i + 2] = rows[i].z;
  }
}

}  // namespace

bool ObjectAccess::GetObjSmoothedPosition(ObjRef o, int frame, int halfWidth, Vector* out, int seedPath) {
  QM_ASSERT(halfWidth >= 0);
  Scene* db = Db();
  const int shot = IntOr(db, 0, A_OBJ, o.row, ObjF::Shot);
  const int start = IntOr(db, 0, A_SHOT, shot, ShotF::Start), stop = IntOr(db, 0, A_SHOT, shot, ShotF::Stop);
  const int which = seedPath ? kPathSeed : kPathSolved;
  HexKey k;
  if (GetObjPathKey(o, frame, &k, which) == 0) return false;
  int back = frame;
  for (int f = frame - 1; f >= std::max(frame - halfWidth, start); --f) {
    if (GetObjPathKey(o, f, &k, which) == 0) break;
    back = f;
  }
  int reach = 0;
  for (int f = frame + 1; f - frame <= frame - back && f <= stop; ++f) {
    if (GetObjPathKey(o, f, &k, which) == 0) break;
    reach = f - frame;
  }
  // A Blackman window over 2k + 1 frames without its zero end points.
  const double u = 2 * kPi / (2 * reach + 2);
  double sum = 0, x = 0, y = 0, z = 0;
  for (int j = 1; j <= 2 * reach + 1; ++j) {
    GetObjPathKey(o, frame - reach - 1 + j, &k, which);
    double w = reach == 0 ? 1 : 0.42 - 0.5 * std::cos(j * u) + 0.08 * std::cos(2 * j * u);
    sum += w;
    x += w * k.x, y += w * k.y, z += w * k.z;
  }
  *out = {x / sum, y / sum, z / sum};
  return true;
}

bool ObjectAccess::GetObjPathAlignedPose(ObjRef o, int frame, int halfWidth, Transform* out, int seedPath) {
  OldTransformKey pose;
  int valid = GetObjPose(o, frame, &pose, seedPath ? kPathSeed : kPathSolved);
  *out = pose.xform;
  if (valid == 0) return false;
  Scene* db = Db();
  const int shot = IntOr(db, 0, A_OBJ, o.row, ObjF::Shot);
  const int start = IntOr(db, 0, A_SHOT, shot, ShotF::Start), stop = IntOr(db, 0, A_SHOT, shot, ShotF::Stop);
  Vector c, prev, next;
  if (!GetObjSmoothedPosition(o, frame, halfWidth, &c, seedPath)) {
    SetRows(out, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    out->m[9] = out->m[10] = out->m[11] = 0;
    return false;
  }
  if (frame <= start || !GetObjSmoothedPosition(o, frame - 1, halfWidth, &prev, seedPath)) prev = c;
  if (frame >= stop || !GetObjSmoothedPosition(o, frame + 1, halfWidth, &next, seedPath)) next = c;
  const V p0{c.x, c.y, c.z}, pm{prev.x, prev.y, prev.z}, pp{next.x, next.y, next.z};
  if (Same(pp, pm)) {
    SetRows(out, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    out->m[9] = c.x, out->m[10] = c.y, out->m[11] = c.z;
    return true;
  }
  const V t = Unit(Sub(pp, pm));
  const V back = Sub(p0, pm);
  const V bend = Cross(back, t);
  // A path that does not bend (even or uneven speed along a line, or a
  // missing neighbour at the shot's ends) has no side to bend to: it gets
  // the frame of straight motion rather than two zero rows.
  const bool straight = Same(Sub(pp, p0), back) || Length(bend) <= 1e-9 * Length(back);
  if (straight) {
    // The second row is up, or x along a vertical path.
    const V s = Cross(t, {0, 0, 1});
    if (Length(s) != 0)
      SetRows(out, t, {0, 0, 1}, Unit(s));
    else
      SetRows(out, t, {1, 0, 0}, Unit(Cross(t, {1, 0, 0})));
  } else {
    const V b = Unit(bend);
    SetRows(out, t, b, Unit(Cross(t, b)));
  }
  return true;
}
