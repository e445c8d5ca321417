/*
 * Builds three unit wireframe models once and turns them into pixel segments for one camera or
 * object at a frame. ObjectSegments picks the model, pose and size, then AddIconSegments scales,
 * places and projects the vertices and appends one segment per edge to the caller's list. Sizes
 * taken from preferences are fractions of the visible width, so those icons keep their pixel size
 * when the zoom changes. An object with linked children gets one segment group per child, tagged
 * with the child's row, instead of the plain icon.
 */
#include "ui/panels/vpticons.h"

#include <cmath>

#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "ui/panels/viewport.h"

namespace {

VptIcon MakeCamera() {
  VptIcon icon;
  auto& v = icon.vertices;
  auto& e = icon.edges;
  // The body box from (-0.25, -0.25, 0) to (0.25, 0.25, 0.5).
  for (int c = 0; c < 8; ++c) v.push_back({c & 1 ? 0.25 : -0.25, c & 2 ? 0.25 : -0.25, c & 4 ? 0.5 : 0.0});
  // Corners that differ in one bit share an edge. Going only from a clear bit to a set one yields
  // each of the 12 edges once: corner 1 adds 1-3 and 1-5.
  for (int c = 0; c < 8; ++c)
    for (int bit : {1, 2, 4})
      if (!(c & bit)) e.push_back({c, c | bit});
  // The lens pyramid: apex at the origin, base square at z = -0.5.
  const int apex = static_cast<int>(v.size());
  v.push_back({0, 0, 0});
  const double base[4][2] = {{-0.25, -0.25}, {0.25, -0.25}, {0.25, 0.25}, {-0.25, 0.25}};
  for (const auto& b : base) v.push_back({b[0], b[1], -0.5});
  for (int i = 0; i < 4; ++i) {
    e.push_back({apex + 1 + i, apex + 1 + (i + 1) % 4});
    e.push_back({apex, apex + 1 + i});
  }
  // The film reel: a ten-sided prism between x = -0.1 and x = 0.1.
  static const double kRim[10][2] = {{0.2603, 0.3034}, {0.3289, 0.4012}, {0.4418, 0.4401}, {0.5561, 0.4052},
                                     {0.6280, 0.3098}, {0.6300, 0.1903}, {0.5615, 0.0925}, {0.4486, 0.0536},
                                     {0.3343, 0.0885}, {0.2624, 0.1839}};
  // The rim index must be taken before the push: the first rim is reel..reel+9, the second
  // reel+10..reel+19, and the edges below count on that layout.
  const int reel = static_cast<int>(v.size());
  for (double x : {-0.1, 0.1})
    for (const auto& r : kRim) v.push_back({x, r[0], r[1]});
  for (int i = 0; i < 10; ++i) {
    e.push_back({reel + i, reel + (i + 1) % 10});
    e.push_back({reel + 10 + i, reel + 10 + (i + 1) % 10});
    e.push_back({reel + i, reel + 10 + i});
  }
  return icon;
}

VptIcon MakeObject() {
  VptIcon icon;
  icon.vertices = {{0.5, 0, 0}, {-0.5, 0, 0}, {0, 0.5, 0}, {0, -0.5, 0}, {0, 0, 0.5}, {0, 0, -0.5}, {0, 0, 0}};
  // Vertices 0/1, 2/3 and 4/5 are opposite tips, so pairing only across axes gives the
  // octahedron's 12 edges and no diagonal. The spokes from centre vertex 6 come last.
  for (int a : {0, 1})
    for (int b : {2, 3, 4, 5}) icon.edges.push_back({a, b});
  for (int a : {2, 3})
    for (int b : {4, 5}) icon.edges.push_back({a, b});
  for (int i = 0; i < 6; ++i) icon.edges.push_back({6, i});
  return icon;
}

VptIcon MakeLink() {
  VptIcon icon;
  // Exactly one unit long on the third axis, so scaling by the distance to a child puts the far
  // tip on that child.
  icon.vertices = {{0, 0, 0}, {0, 0, 1}, {0.1, 0, 0.3}, {0, 0.1, 0.3}, {-0.1, 0, 0.3}, {0, -0.1, 0.3}};
  for (int i = 0; i < 4; ++i) {
    icon.edges.push_back({2 + i, 2 + (i + 1) % 4});
    icon.edges.push_back({0, 2 + i});
    icon.edges.push_back({1, 2 + i});
  }
  return icon;
}

void Position(QilI* s, int object, int frame, double out[3]) {
  OldTransformKey pose{};
  s->GetObjPose(ObjRef{object}, frame, &pose, kPathSolvedElseSeed);
  for (int i = 0; i < 3; ++i) out[i] = pose.xform.m[9 + i];
}

double Distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A pose whose third axis points along unit d and whose first two are any
// orthonormal pair across it.
Transform AlongDirection(const double d[3], const double at[3]) {
  // The helper axis must not run nearly parallel to d, or the cross product shrinks towards zero
  // and the division by n fails. For d = (0, 0, 1) it is x, giving a = (0, -1, 0) and b = (1, 0,
  // 0).
  const double helper[3] = {std::fabs(d[0]) < 0.9 ? 1.0 : 0.0, std::fabs(d[0]) < 0.9 ? 0.0 : 1.0, 0};
  double a[3] = {helper[1] * d[2] - helper[2] * d[1], helper[2] * d[0] - helper[0] * d[2],
                 helper[0] * d[1] - helper[1] * d[0]};
  const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  for (double& c : a) c /= n;
  const double b[3] = {d[1] * a[2] - d[2] * a[1], d[2] * a[0] - d[0] * a[2], d[0] * a[1] - d[1] * a[0]};
  Transform x{};
  for (int i = 0; i < 3; ++i) {
    x.m[i] = a[i];
    x.m[3 + i] = b[i];
    x.m[6 + i] = d[i];
    x.m[9 + i] = at[i];
  }
  return x;
}

}  // namespace

const VptIcon& CameraIcon() {
  static const VptIcon icon = MakeCamera();
  return icon;
}
const VptIcon& ObjectIcon() {
  static const VptIcon icon = MakeObject();
  return icon;
}
const VptIcon& LinkIcon() {
  static const VptIcon icon = MakeLink();
  return icon;
}

void AddIconSegments(const Viewport* view, const VptIcon& icon, const Transform& pose, double s, int linkChild,
                     std::vector<VptSegment>* out) {
  // Each vertex is projected once and the edges index the results, so px must keep the order of
  // icon.vertices.
  std::vector<POINT> px;
  px.reserve(icon.vertices.size());
  for (const auto& v : icon.vertices) {
    const double scaled[3] = {s * v[0], s * v[1], s * v[2]};
    double w[3];
    XformApplyRot(w, scaled, &pose);
    for (int i = 0; i < 3; ++i) w[i] += pose.m[9 + i];
    px.push_back(view->Project(w));
  }
  for (const auto& e : icon.edges) out->push_back(VptSegment{px[e[0]], px[e[1]], linkChild});
}

void ObjectSegments(Viewport* view, int object, int frame, std::vector<VptSegment>* out) {
  QilI* s = view->qi;
  // Client width in world units: 800 pixels at zoom 4 are 200 units, and a preference of 0.1 gives
  // an icon of 20 units or 80 pixels. The floor of 1 keeps the size from becoming zero in an empty
  // window.
  const double widthUnits = std::max(view->clientWidth, 1) / view->zoom;
  if (s->GetInt(A_OBJ, object, ObjF::Host) == object) {
    OldTransformKey pose{};
    s->GetObjPose(ObjRef{object}, frame, &pose, kPathSolvedElseSeed);
    AddIconSegments(view, CameraIcon(), pose.xform, PrefDouble(kPrefCamScale) * widthUnits, -1, out);
    return;
  }
  Transform pose{};
  if (s->ui.editPivots) {
    s->GetGeoHPivotWorld(ObjRef{object}, frame, &pose);
  } else {
    OldTransformKey key{};
    s->GetObjPose(ObjRef{object}, frame, &key, kPathSolvedElseSeed);
    pose = key.xform;
  }
  const double here[3] = {pose.m[9], pose.m[10], pose.m[11]};
  double size = PrefDouble(kPrefObjScale) * widthUnits;
  std::vector<int> links;
  if (s->GetSafeType(A_OBJ, object, ObjF::GeoHChildren) == DT_LIS) {
    for (int i = 0; i < s->GetCount(A_OBJ, object, ObjF::GeoHChildren); ++i) {
      int64_t uid = 0;
      s->Get(DT_LONG, &uid, 8, A_OBJ, object, ObjF::GeoHChildren, i);
      // Children are stored by unique id, not by row; a zero id or one that finds no row is
      // skipped.
      const int row = uid ? FindRowByRuid(s, uid, A_OBJ, ObjF::UniqueId) : -1;
      if (row >= 0) links.push_back(row);
    }
  }
  if (links.empty()) {
    AddIconSegments(view, ObjectIcon(), pose, size, -1, out);
    return;
  }
  // From here on the size serves only children at zero distance; the other links are scaled by
  // their own distance.
  const int parent = s->GetGeoHParentRow(ObjRef{object});
  if (parent >= 0) {
    double p[3];
    Position(s, parent, frame, p);
    size = 0.2 * Distance(here, p);
  } else {
    double sum = 0;
    for (int row : links) {
      double p[3];
      Position(s, row, frame, p);
      sum += Distance(here, p);
    }
    // Mean distance to the children: 3 and 5 give 4. If all of them sit on the object, the
    // preference size stays.
    if (sum > 0) size = sum / links.size();
  }
  for (int row : links) {
    double p[3];
    Position(s, row, frame, p);
    const double d = Distance(here, p);
    // No direction exists at zero distance and the division below would fail, so the plain icon
    // stands in, still tagged with the child's row.
    if (d == 0) {
      AddIconSegments(view, ObjectIcon(), pose, size, row, out);
      continue;
    }
    const double dir[3] = {(p[0] - here[0]) / d, (p[1] - here[1]) / d, (p[2] - here[2]) / d};
    AddIconSegments(view, LinkIcon(), AlongDirection(dir, here), d, row, out);
  }
}
