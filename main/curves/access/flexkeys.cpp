// Curve control points over frames, curve and flex splines and the even
// resampling of flex paths. See flexaxs.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/spline.h"
#include "curves/access/flexaxs.h"
#include "curves/access/pointspline.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Keeps curve control points as lists of per-frame entries and turns them, and the points of
// flexes, into splines. Entries with isKey set are the source; the others are derived from them by
// RecalcCurvePoint, so a change of keys has to end in a recalc before the frames between are read.
// Curve splines are fitted through what GetCurvePoint reads at one frame. Flex paths are read from
// solved or seed points, then carried into the world by the host's pose, or measured by
// ArcLengthMap and written back as evenly spaced solved points.
constexpr RotoKey kNoKey{0, 0, 0};

}  // namespace

// Tells a missing list (-1) from an empty one (0). SetCurvePoint writes into an empty list but
// refuses a missing one, while the readers' tests turn both away.
int FlexAccess::KeyListLength(int curve, int cp) {
  Scene* db = FlexDb();
  if (!ValidCurve(curve) || cp < 0 || db->GetSafeType(A_CURVEVTX, curve, cp) != DT_LIS) return -1;
  return db->GetCount(A_CURVEVTX, curve, cp);
}

int FlexAccess::CurvePointCount(int curve) { return ValidCurve(curve) ? FlexDb()->GetSafeCount(A_CURVEVTX, curve) : 0; }

Point FlexAccess::GetCurvePoint(int curve, int cp, int frame) {
  const int n = KeyListLength(curve, cp);
  if (n <= 0) return Point{0, 0};
  RotoKey key = kNoKey;
  // The frame is clamped to the list: with 10 entries, frame 25 reads entry 9 and frame -3 reads
  // entry 0.
  FlexDb()->Get(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, cp, std::clamp(frame, 0, n - 1));
  return Point{key.x, key.y};
}

bool FlexAccess::IsCurveKeyed(int curve, int cp, int frame) {
  if (cp < 0) {
    for (int i = 0, n = CurvePointCount(curve); i < n; ++i)
      if (IsCurveKeyed(curve, i, frame)) return true;
    return false;
  }
  // A missing list has length -1, so even frame 0 stops here.
  if (frame < 0 || frame >= KeyListLength(curve, cp)) return false;
  RotoKey key = kNoKey;
  FlexDb()->Get(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, cp, frame);
  return key.isKey != 0;
}

// A frame past the end lengthens the list. With recalc false the unkeyed frames keep their old
// values, so a caller writing several keys must finish with RecalcCurvePoint, as InsertCurvePoint
// does.
void FlexAccess::SetCurvePoint(int curve, int cp, int frame, double u, double v, bool recalc) {
  // A NaN or infinite key would spread through the spline into the unkeyed frames.
  if (KeyListLength(curve, cp) < 0 || frame < 0 || frame >= kMaxCurveFrames || !std::isfinite(u) || !std::isfinite(v))
    return;
  const RotoKey key{1, static_cast<float>(u), static_cast<float>(v)};
  FlexDb()->Set(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, cp, frame);
  if (recalc) RecalcCurvePoint(curve, cp);
}

void FlexAccess::RecalcCurvePoint(int curve, int cp) {
  if (cp < 0) {
    for (int i = 0, n = CurvePointCount(curve); i < n; ++i) RecalcCurvePoint(curve, i);
    return;
  }
  const int n = KeyListLength(curve, cp);
  if (n <= 0) return;
  Scene* db = FlexDb();
  std::vector<RotoKey> list(n);
  for (int f = 0; f < n; ++f) db->Get(DT_ROTOKEY, &list[f], sizeof list[f], A_CURVEVTX, curve, cp, f);
  // Keyed entries become the knots, with the frame number as abscissa, so the knots rise strictly.
  // Keys at 0, 10 and 20 in a list of 30 give k = 3 and leave 27 entries to derive.
  std::vector<double> frames, u, v;
  for (int f = 0; f < n; ++f) {
    if (!list[f].isKey) continue;
    frames.push_back(f);
    u.push_back(list[f].x);
    v.push_back(list[f].y);
  }
  const int k = static_cast<int>(frames.size());
  std::vector<double> u2(k), v2(k);
  SplineSetup(frames.data(), u.data(), k, u2.data());
  SplineSetup(frames.data(), v.data(), k, v2.data());
  for (int f = 0; f < n; ++f) {
    if (list[f].isKey) continue;
    const RotoKey e{0, static_cast<float>(SplineEval(frames.data(), u.data(), u2.data(), k, f)),
                    static_cast<float>(SplineEval(frames.data(), v.data(), v2.data(), k, f))};
    // The result is narrowed to float before the comparison, as the list stores floats. A recalc
    // that changes nothing therefore writes nothing to the scene.
    if (e.x != list[f].x || e.y != list[f].y) db->Set(DT_ROTOKEY, &e, sizeof e, A_CURVEVTX, curve, cp, f);
  }
}

void FlexAccess::KeyAllCurvePoints(int curve, int frame) {
  for (int i = 0, n = CurvePointCount(curve); i < n; ++i) {
    // An existing key stays as it is. Any other point is keyed at the position it already has
    // there, so the curve keeps its shape at this frame.
    if (IsCurveKeyed(curve, i, frame)) continue;
    const Point p = GetCurvePoint(curve, i, frame);
    SetCurvePoint(curve, i, frame, p.x, p.y, true);
  }
}

// Turns each point about the origin by an angle in radians, scales it, then shifts it, and keys it
// at the frame even if it was not keyed before. With angle pi/2, scale 2 and du 3, the point (1,
// 0) becomes (3, 2). Turning about another centre needs that centre worked into du and dv.
void FlexAccess::TransformCurveKeys(int curve, int frame, double du, double dv, double scale, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0, n = CurvePointCount(curve); i < n; ++i) {
    const Point p = GetCurvePoint(curve, i, frame);
    SetCurvePoint(curve, i, frame, scale * (p.x * c - p.y * s) + du, scale * (p.x * s + p.y * c) + dv, true);
  }
}

void FlexAccess::UnkeyCurvePoint(int curve, int cp, int frame) {
  if (frame < 0 || frame >= KeyListLength(curve, cp)) return;
  Scene* db = FlexDb();
  RotoKey key = kNoKey;
  db->Get(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, cp, frame);
  // Clearing the flag keeps the list's length; the recalc then replaces the old position by one
  // derived from the remaining keys.
  key.isKey = 0;
  db->Set(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, cp, frame);
  RecalcCurvePoint(curve, cp);
}

// First samples the curve at t on all the frames needed, then inserts the new list and keys it
// with the samples. The sampling must come first: after the insertion GetCurvePoints would also
// fit through the new, still empty point.
int FlexAccess::InsertCurvePoint(int curve, int frame, double t) {
  const int n = CurvePointCount(curve);
  if (!ValidCurve(curve) || n >= kMaxFlexRows || frame < 0 || frame >= kMaxCurveFrames || !std::isfinite(t)) return -1;
  // The insertion index by the control points' own chord parameters.
  std::vector<double> param(n, 0);
  for (int i = 1; i < n; ++i) {
    const Point a = GetCurvePoint(curve, i - 1, frame), b = GetCurvePoint(curve, i, frame);
    param[i] = param[i - 1] + std::hypot(b.x - a.x, b.y - a.y);
  }
  if (n > 0 && param[n - 1] > 0)
    for (double& p : param) p /= param[n - 1];
  // With two or more points the search starts at 1, so nothing is inserted before the first point.
  // For parameters 0, 0.4 and 1, t = 0.5 gives index 2, t = 0.4 gives 1, and t = 1.2 gives 3,
  // which appends.
  int c = n <= 1 ? n : 1;
  if (n > 1)
    while (c < n && param[c] < t) ++c;
  // The model is the point now at the insertion index, or the last one when appending. On an empty
  // curve it is -1, and the new point gets a single key at (0, 0).
  const int model = c < n ? c : c - 1;
  struct Keyed {
    int frame;
    Point p;
  };
  std::vector<Keyed> keys;
  PointSpline2 shape;
  for (int f = 0, len = model >= 0 ? KeyListLength(curve, model) : 0; f < len; ++f) {
    // The requested frame is left out here because it is added after the loop, whether or not the
    // model is keyed there.
    if (f == frame || !IsCurveKeyed(curve, model, f)) continue;
    GetCurvePoints(curve, f, &shape);
    keys.push_back({f, shape.Eval(t)});
  }
  GetCurvePoints(curve, frame, &shape);
  keys.push_back({frame, shape.Eval(t)});
  Scene* db = FlexDb();
  db->Insert(1, A_CURVEVTX, curve, c);
  // The inserted entry must become a list before SetCurvePoint, which refuses anything that is not
  // DT_LIS.
  db->NewList(DT_ROTOKEY, &kNoKey, sizeof kNoKey, A_CURVEVTX, curve, c);
  for (const Keyed& k : keys) SetCurvePoint(curve, c, k.frame, k.p.x, k.p.y, false);
  RecalcCurvePoint(curve, c);
  return c;
}

void FlexAccess::GetCurvePoints(int curve, int frame, PointSpline2* out) {
  std::vector<Point> points;
  for (int i = 0, n = CurvePointCount(curve); i < n; ++i) points.push_back(GetCurvePoint(curve, i, frame));
  out->Fit(points);
}

std::vector<Vector> FlexAccess::GetFlexPathPoints(int flex) {
  std::vector<Vector> points;
  if (!ValidFlex(flex)) return points;
  Scene* db = FlexDb();
  int field = FlexF::SolvedPoints;
  // A single solved point is enough to hide all the seed points; the two are not mixed.
  if (db->GetSafeCount(A_FLEX, flex, field) == 0) field = FlexF::SeedPoints;
  if (db->GetSafeType(A_FLEX, flex, field) != DT_LIS) return points;
  points.resize(db->GetCount(A_FLEX, flex, field));
  for (size_t i = 0; i < points.size(); ++i)
    db->Get(DT_VECTOR, &points[i], sizeof points[i], A_FLEX, flex, field, static_cast<int>(i));
  return points;
}

void FlexAccess::GetFlexPath(int flex, PointSpline3* out) { out->Fit(GetFlexPathPoints(flex)); }

Transform FlexAccess::GetFlexHostTransform(int flex, int frame) {
  Transform out{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  Scene* db = FlexDb();
  // Each link from flex to object to shot is checked for type and range before it is followed; a
  // broken one leaves the identity.
  if (!ValidFlex(flex) || db->GetSafeType(A_FLEX, flex, FlexF::Object) != DT_INT) return out;
  const int host = db->GetInt(A_FLEX, flex, FlexF::Object);
  if (host < 0 || host >= db->GetSafeCount(A_OBJ) || db->GetSafeType(A_OBJ, host, ObjF::Shot) != DT_INT) return out;
  const int shot = db->GetInt(A_OBJ, host, ObjF::Shot);
  if (shot < 0 || shot >= db->GetSafeCount(A_SHOT) || db->GetSafeType(A_SHOT, shot, ShotF::FrameCount) != DT_INT)
    return out;
  int frames = db->GetInt(A_SHOT, shot, ShotF::FrameCount);
  const int lace = db->GetSafeType(A_SHOT, shot, ShotF::Interlace) == DT_INT ? db->GetInt(A_SHOT, shot, ShotF::Interlace) : 0;
  // The limit then counts fields: an interlaced shot of 100 frames accepts 0 to 199.
  if (lace == 1 || lace == 2) frames *= 2;
  if (frame < 0 || frame >= frames) return out;
  OldTransformKey pose{};
  if (Qil()->GetObjPose(ObjRef{host}, frame, &pose, kPathSolvedElseSeed) != 0) out = pose.xform;
  return out;
}

std::vector<Vector> FlexAccess::GetFlexWorldPoints(int flex, int frame) {
  std::vector<Vector> points = GetFlexPathPoints(flex);
  const Transform x = GetFlexHostTransform(flex, frame);
  // Points are row vectors: m[0], m[3] and m[6] feed x, and m[9] to m[11] hold the shift.
  const double* m = x.m;
  for (Vector& p : points)
    p = Vector{p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
               p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
  return points;
}

void FlexAccess::GetFlexPoints(int flex, int frame, PointSpline3* out) { out->Fit(GetFlexWorldPoints(flex, frame)); }

// The flex must exist; EquiSpace and EquiStep know it does from finding at least two path points.
// An empty vector leaves no solved points, so the path falls back to the seed points.
void FlexAccess::PutSolvedPoints(int flex, const std::vector<Vector>& points) {
  Scene* db = FlexDb();
  if (db->GetSafeType(A_FLEX, flex, FlexF::SolvedPoints) != DT_LIS) {
    const Vector zero{0, 0, 0};
    db->NewList(DT_VECTOR, &zero, sizeof zero, A_FLEX, flex, FlexF::SolvedPoints);
  }
  // Without this a shorter set would keep the tail of the old one.
  if (const int n = db->GetCount(A_FLEX, flex, FlexF::SolvedPoints)) db->Delete(n, A_FLEX, flex, FlexF::SolvedPoints, 0);
  for (size_t i = 0; i < points.size(); ++i)
    db->Set(DT_VECTOR, &points[i], sizeof points[i], A_FLEX, flex, FlexF::SolvedPoints, static_cast<int>(i));
}

void FlexAccess::EquiSpace(int flex, int n) {
  if (n < 2 || n > kMaxFlexResampled) return;
  ArcLengthMap map(Qil(), flex);
  map.Build();
  if (map.PathPoints() < 2) return;
  std::vector<Vector> points(n);
  // Dividing by n - 1 puts points on both ends: n = 5 samples 0, 0.25, 0.5, 0.75 and 1.
  for (int i = 0; i < n; ++i) points[i] = map.PointAt(static_cast<double>(i) / (n - 1));
  PutSolvedPoints(flex, points);
}

void FlexAccess::EquiStep(int flex, double step) {
  if (!(step > 0)) return;
  ArcLengthMap map(Qil(), flex);
  const double length = map.Build();
  if (map.PathPoints() < 2) return;
  const double steps = std::floor(length / step);
  // Tested as a double before the cast, since a tiny step can give a quotient too large for an
  // int. The negated form also stops NaN.
  if (!(steps < kMaxFlexResampled - 1)) return;
  const int k = static_cast<int>(steps);
  std::vector<Vector> points;
  for (int i = 0; i <= k; ++i) points.push_back(map.PointAt(length > 0 ? i * step / length : 1));
  const Vector end = map.PointAt(1);
  // A remainder under a hundredth of a step moves the last point to the end instead of adding one
  // very close to it. With step 3, length 10 gives points at 0, 3, 6, 9 and 10, while length 9.01
  // gives 0, 3, 6 and 9.01.
  if (length - k * step >= 0.01 * step) points.push_back(end);
  else points[k] = end;
  PutSolvedPoints(flex, points);
}
