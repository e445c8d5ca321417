/*
 * Builds a flat card mesh from a drag over solved trackers, or only selects trackers when Control
 * is held. ButtonDown picks between these and opens an undo hold; Drag cancels that hold, opens a
 * new one and rebuilds selection and card from scratch; ButtonUp accepts the last result. The
 * card's plane is worked out in the active object's coordinates, through the CardFrame made for
 * the view's frame. The lasso and the card outline are kept on the view, so both ButtonUp and
 * Cancel clear them.
 */
#include "persp/permodecard.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/random.h"
#include "core/base/str.h"
#include "core/transform.h"
#include "persp/cardplane.h"
#include "persp/permodelasso.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kShiftFlag = 4, kControlFlag = 8;
constexpr int kPlanePrimitive = 2;

double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Add(const Vector& a, const Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector Mul(const Vector& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const Vector& a) { return std::sqrt(Dot(a, a)); }
// A zero vector comes back unchanged, so callers get no division by zero but may get a result that
// is not of unit length.
Vector Unit(const Vector& a) {
  const double l = Length(a);
  return l > 0 ? Mul(a, 1 / l) : a;
}

uint64_t MonotonicCounter() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// The card's frame: the active object's (the world for a camera).
struct CardFrame {
  // R holds the camera's axes and C its position, both in the card's coordinates. The camera looks
  // along -R[2].
  Transform obj2cam, cam2obj;
  Vector R[3], C;
  // Where the camera ray through lasso-plane point (u, v) meets n·X = d.
  Vector RayOnPlane(double u, double v, const Vector& n, double d) const {
    const double k = 1 / std::sqrt(u * u + v * v + 1);
    const Vector dir = Mul(Sub(Add(Mul(R[0], u), Mul(R[1], v)), R[2]), k);
    const double along = Dot(n, dir);
    // Solves n·(C + t dir) = d for t. With the camera at (0,0,5) on the world axes, the plane z =
    // 0 and (u, v) = (0.5, 0), the hit is (2.5, 0, 0). A ray parallel to the plane gives the
    // camera position itself.
    const double t = along != 0 ? (d - Dot(n, C)) / along : 0;
    return Add(C, Mul(dir, t));
  }
};

CardFrame FrameOf(Perspect* view, int frame) {
  QilI* s = view->scene;
  CardFrame f;
  Transform toCamera, proj, pose{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  view->ViewProjection(frame, &toCamera, &proj);
  const ObjRef active = s->activeObject;
  // An object that is its own host is a camera; the pose then stays the identity and the card is
  // built in world coordinates.
  if (active.row >= 0 && active.row < s->GetSafeCount(A_OBJ) && s->GetInt(A_OBJ, active.row, ObjF::Host) != active.row) {
    OldTransformKey k{};
    s->GetObjPose(active, frame, &k, kPathSolvedElseSeed);
    pose = k.xform;
  }
  XformMul(&f.obj2cam, &pose, &toCamera);
  XformInvert(&f.cam2obj, &f.obj2cam);
  for (int i = 0; i < 3; ++i) f.R[i] = {f.cam2obj.m[3 * i], f.cam2obj.m[3 * i + 1], f.cam2obj.m[3 * i + 2]};
  f.C = {f.cam2obj.m[9], f.cam2obj.m[10], f.cam2obj.m[11]};
  return f;
}

// The card's corners on the view's lasso plane, closed by the drawing;
// empty when a corner is not in front of the camera.
std::vector<double> OutlineOnLassoPlane(const CardFrame& f, const Vector (&corners)[4]) {
  std::vector<double> out;
  for (const Vector& p : corners) {
    double c[3];
    XformApplyRot(c, &p.x, &f.obj2cam);
    for (int k = 0; k < 3; ++k) c[k] += f.obj2cam.m[9 + k];
    // Points in front of the camera have negative z. The negated test also turns away a z that is
    // not a number.
    if (!(c[2] < 0)) return {};
    out.push_back(c[0] / -c[2]);
    out.push_back(c[1] / -c[2]);
  }
  return out;
}

Vector SolvedPos(QilI* s, int t) {
  Vector p{0, 0, 0};
  s->Get(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::SolvedPos);
  return p;
}

// The type is tested first, so a tracker whose solve state is not stored as an integer counts as
// unsolved.
bool IsSolved(QilI* s, int t) { return s->GetSafeType(A_TRACKER, t, TrkF::SolveState) == DT_INT && s->GetInt(A_TRACKER, t, TrkF::SolveState) != 0; }

// "Card%02d" with the first number no mesh has.
void NameCard(QilI* s, int mesh, Str* name) {
  // Numbers are tried upwards from 1, leaving the card's own row out of the comparison. The loop
  // ends because the mesh table is finite; past 99 the name simply grows to three digits.
  for (int n = 1;; ++n) {
    char text[32];
    std::snprintf(text, sizeof text, "Card%02d", n);
    bool taken = false;
    for (int m = 0, count = s->GetSafeCount(A_MESH); m < count && !taken; ++m) {
      if (m == mesh) continue;
      Str other;
      s->GetString(&other, A_MESH, m, MeshF::Name);
      taken = std::strcmp(other.Text(), text) == 0;
    }
    if (!taken) {
      s->SetString(text, A_MESH, mesh, MeshF::Name);
      name->Set(text);
      return;
    }
  }
}

// The extension of a texture file name: after its last '.' in the file's
// own name, unless that is all digits; empty when there is none.
std::string ExtensionOf(const char* path) {
  std::string p = path ? path : "";
  if (p.size() >= 2 && p[1] == ':') p = p.substr(2);
  const size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p = p.substr(slash + 1);
  const size_t dot = p.rfind('.');
  if (dot == std::string::npos) return "";
  const std::string ext = p.substr(dot + 1);
  bool digits = !ext.empty();
  for (char c : ext) digits = digits && c >= '0' && c <= '9';
  // An all-digit ending is taken for a frame number: "tex.0001" gives an empty extension, while
  // "shot.tif" gives "tif".
  return digits ? "" : ext;
}

// The newest earlier mesh the program writes a texture for lends the card
// its texture settings; the extension of that texture ("png" without one).
std::string CopyTextureSettings(QilI* s, int card, bool* found) {
  *found = false;
  // Searching down from the row before the card finds the newest textured mesh first and keeps the
  // card from copying itself.
  for (int m = card - 1; m >= 0; --m) {
    if (s->GetSafeType(A_MESH, m, MeshF::TextureMode) != DT_INT || !s->GetInt(A_MESH, m, MeshF::TextureMode)) continue;
    static constexpr int kFields[] = {MeshF::Divisions,   MeshF::BackFace,        MeshF::InvertNormals,   MeshF::Shadow,
                                      MeshF::Opacity,     MeshF::TexXRes,         MeshF::TexYRes,         MeshF::TexFormat,
                                      MeshF::TexCompression, MeshF::TexFilter,    MeshF::TexFlip,         MeshF::TexWantAlpha,
                                      MeshF::TexIgnoreGarbage, MeshF::TexBlockingMode, MeshF::TexAlphaAdjust, MeshF::TiltLimit};
    for (int field : kFields) {
      // Each field is copied by the type it has in the source mesh; a field of another type, or
      // one not set there, leaves the card's value alone.
      const int type = s->GetSafeType(A_MESH, m, field);
      if (type == DT_INT) s->SetInt(s->GetInt(A_MESH, m, field), A_MESH, card, field);
      else if (type == DT_DBL) s->SetDouble(s->GetDouble(A_MESH, m, field), A_MESH, card, field);
      else if (type == DT_VECTOR) {
        Vector v;
        s->Get(DT_VECTOR, &v, sizeof v, A_MESH, m, field);
        s->Set(DT_VECTOR, &v, sizeof v, A_MESH, card, field);
      } else if (type == DT_STR) {
        Str text;
        s->GetString(&text, A_MESH, m, field);
        s->SetString(text.Text(), A_MESH, card, field);
      }
    }
    *found = true;
    Str file;
    s->GetString(&file, A_MESH, m, MeshF::TextureFile);
    const std::string ext = ExtensionOf(file.Text());
    return ext.empty() ? "png" : ext;
  }
  return "png";
}

}  // namespace

int AddPlanePMode::ButtonDown(Perspect* view, int x, int y, int keyFlags) {
  QilI* s = view->scene;
  pressX = x, pressY = y;
  view->lassoPoints.clear();
  view->cardOutline.clear();
  card = -1;
  if (keyFlags & kControlFlag) {
    // Plain Control replaces the selection (1) and Control with Shift adds to it (2). Without
    // Control a card is made (0), from the trackers already selected if there are some, otherwise
    // from those the lasso catches.
    select = keyFlags & kShiftFlag ? 2 : 1;
    preselected = 0;
  } else {
    select = 0;
    s->RefreshSelection();
    preselected = s->SelectedCount() > 0 ? 1 : 0;
  }
  if (!preselected) {
    double p[2];
    LassoPlanePoint(view, x, y, p);
    AddLassoPoint(&view->lassoPoints, p[0], p[1], s->ui.rectangularLasso != 0);
  }
  const uint64_t counter = MonotonicCounter();
  ShuffledRandomState random{};
  // The colour is drawn once at the press and kept in the mode, because every drag step makes the
  // card anew and it would otherwise flicker. The clock supplies both the seed and the number of
  // draws thrown away, 0 to 63.
  ShuffledRandomSeed(&random, static_cast<int32_t>(counter & 0xFFFFFFFFu));
  for (int i = 0, n = static_cast<int>((counter >> 24) & 63); i < n; ++i) ShuffledRandom(&random);
  cardColor = ShuffledRandom(&random) & 0xFFFFFF;
  s->Begin(QM_BEGIN_TAG);
  UpdateAllViews(s, 0);
  moved = 0;
  return 1;
}

int AddPlanePMode::Drag(Perspect* view, int x, int y, int) {
  QilI* s = view->scene;
  const PerspMeshOps& ops = ThePerspMeshOps();
  if (!preselected) {
    double p[2];
    LassoPlanePoint(view, x, y, p);
    AddLassoPoint(&view->lassoPoints, p[0], p[1], s->ui.rectangularLasso != 0);
  }
  // Cancelling removes the card of the previous step and brings back the selection as it was at
  // the press, so trackers the changed lasso no longer holds drop out. The new hold must be open
  // before anything below edits the scene.
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  card = -1;
  view->cardOutline.clear();
  const int frame = view->ViewFrame();
  const CardFrame f = FrameOf(view, frame);
  const int object = s->activeObject.row;
  std::vector<double>& lasso = view->lassoPoints;
  // Six numbers are three points, the fewest that enclose an area.
  if (!preselected && lasso.size() >= 6) {
    if (select == 1) s->DeselectAll();
    for (int i = 0, n = s->GetSafeCount(A_OBJ, object, ObjF::Trackers); i < n; ++i) {
      const int t = s->GetInt(A_OBJ, object, ObjF::Trackers, i);
      if (!s->GetInt(A_TRACKER, t, TrkF::Show) || !IsSolved(s, t)) continue;
      const Vector p = SolvedPos(s, t);
      double c[3];
      XformApplyRot(c, &p.x, &f.obj2cam);
      for (int k = 0; k < 3; ++k) c[k] += f.obj2cam.m[9 + k];
      const double z = std::fabs(c[2]);
      if (z > 0 && LassoContains(lasso, c[0] / z, c[1] / z)) s->SetSelected(t, 1);
    }
  }
  // A drag begins beyond 3 pixels on either axis: 3 is still a click, 4 is a drag. Once set, the
  // mark stays, even if the mouse returns to the press point.
  if (std::abs(x - pressX) > 3 || std::abs(y - pressY) > 3) moved = 1;
  if (!moved || select != 0) return 2;
  s->RefreshSelection();
  std::vector<int> trackers;
  std::vector<Vector> points;
  for (int i = 0, n = s->SelectedCount(); i < n; ++i) {
    const int t = s->GetSelected(i);
    if (!IsSolved(s, t)) continue;
    trackers.push_back(t);
    points.push_back(SolvedPos(s, t));
  }
  if (points.empty()) return 2;
  Vector n{0, 0, 1};
  double d = 0;
  std::vector<uint8_t> flags;
  // With too few points, or when no plane can be fitted, the plane goes through the points' mean
  // and faces the camera position. Its flags are all zero, so no tracker gets linked to the card.
  if (points.size() < 3 || !FitCardPlane(points, &n, &d, &flags, f.C, preselected != 0, ThePool)) {
    Vector mean{0, 0, 0};
    for (const Vector& p : points) mean = Add(mean, Mul(p, 1.0 / points.size()));
    n = Unit(Sub(mean, f.C));
    d = Dot(n, mean);
    flags.assign(points.size(), 0);
  }
  DebugLog("cam2obj %lg,%lg,%lg \n", f.C.x, f.C.y, f.C.z);
  DebugLog("slicing dot product %lg\n", Dot(n, f.R[2]));
  // Turns the normal to the viewer's side. Changing the sign of d as well keeps it the same plane.
  if (Dot(n, f.R[2]) < 0) n = Mul(n, -1), d = -d;
  DebugLog("plnrm %lg,%lg,%lg dot %lg\n", n.x, n.y, n.z, d);
  Vector beg, corn, end;
  if (preselected) {
    double a[2], b[2];
    LassoPlanePoint(view, pressX, pressY, a);
    LassoPlanePoint(view, x, y, b);
    const Vector A = f.RayOnPlane(a[0], a[1], n, d), B = f.RayOnPlane(b[0], b[1], n, d);
    const Vector diff = Sub(B, A);
    const double ax = std::fabs(diff.x), ay = std::fabs(diff.y), az = std::fabs(diff.z);
    // Press and current point are opposite corners. The first side follows the world axis along
    // which they differ most, laid into the plane. For n = (0,0,1), A = (0,0,0) and B = (4,1,0),
    // that gives v = (1,0,0), the corner (4,0,0) and a card of 4 by 1.
    const Vector e = ax > std::max(ay, az) ? Vector{1, 0, 0} : ay > az ? Vector{0, 1, 0} : Vector{0, 0, 1};
    const Vector u = Unit(Cross(e, n)), v = Unit(Cross(n, u));
    beg = A, corn = Add(A, Mul(v, Dot(v, diff))), end = B;
  } else {
    const size_t count = lasso.size() / 2;
    if (points.size() < 3) {
      if (count < 2) return 2;
      double umin = lasso[0], umax = lasso[0], vmin = lasso[1], vmax = lasso[1];
      for (size_t i = 0; i < count; ++i) {
        umin = std::min(umin, lasso[2 * i]), umax = std::max(umax, lasso[2 * i]);
        vmin = std::min(vmin, lasso[2 * i + 1]), vmax = std::max(vmax, lasso[2 * i + 1]);
      }
      DebugLog("drec mn %lg,%lg\n", umin, vmin);
      DebugLog("drec mx %lg,%lg\n", umax, vmax);
      // The lasso's bounding box is cast onto the plane through three of its corners: upper left,
      // upper right and lower right.
      beg = f.RayOnPlane(umin, vmax, n, d), corn = f.RayOnPlane(umax, vmax, n, d), end = f.RayOnPlane(umax, vmin, n, d);
    } else {
      if (count < 3) return 2;
      // The helper axis is chosen so that it cannot be parallel to n, which would make the cross
      // product zero. For n = (0,0,1) the in-plane axes p and q come out as x and y.
      const Vector a = std::fabs(n.z) >= std::fabs(n.x) && std::fabs(n.z) >= std::fabs(n.y) ? Vector{0, 1, 0} : Vector{0, 0, 1};
      const Vector p = Unit(Cross(a, n)), q = Unit(Cross(n, p));
      // The point of the plane nearest the origin; in-plane coordinates are measured from here.
      const Vector base = Mul(n, d);
      double pmin = 0, pmax = 0, qmin = 0, qmax = 0;
      for (size_t i = 0; i < count; ++i) {
        const Vector X = Sub(f.RayOnPlane(lasso[2 * i], lasso[2 * i + 1], n, d), base);
        const double pp = Dot(p, X), qq = Dot(q, X);
        DebugLog("point %lg,%lg to in-plane %lg,%lg\n", lasso[2 * i], lasso[2 * i + 1], pp, qq);
        if (i == 0) pmin = pmax = pp, qmin = qmax = qq;
        pmin = std::min(pmin, pp), pmax = std::max(pmax, pp), qmin = std::min(qmin, qq), qmax = std::max(qmax, qq);
      }
      DebugLog("drec mn %lg,%lg\n", pmin, qmin);
      DebugLog("drec mx %lg,%lg\n", pmax, qmax);
      auto corner = [&](double pp, double qq) { return Add(base, Add(Mul(p, pp), Mul(q, qq))); };
      beg = corner(pmin, qmin), end = corner(pmax, qmax);
      // The middle corner is chosen so that the first side is the longer one: extents of 6 by 2
      // and of 2 by 6 both give w = 6 and h = 2.
      corn = pmax - pmin >= qmax - qmin ? corner(pmax, qmin) : corner(pmin, qmax);
    }
  }
  DebugLog("ptbeg %lg,%lg,%lg\n", beg.x, beg.y, beg.z);
  DebugLog("ptcorn %lg,%lg,%lg\n", corn.x, corn.y, corn.z);
  DebugLog("ptend %lg,%lg,%lg\n", end.x, end.y, end.z);
  const double w = Length(Sub(corn, beg)), h = Length(Sub(end, corn));
  DebugLog("plane w,h %lg,%lg\n", w, h);
  const Vector centre = Mul(Add(beg, end), 0.5);
  Vector X = Sub(corn, beg), Y = Sub(end, corn);
  if (w > 0) X = Mul(X, 1 / w);
  if (h > 0) Y = Mul(Y, 1 / h);
  Vector Z = Cross(X, Y);
  if (!ops.createMesh || !ops.generatePrimitive) return 2;
  const int m = ops.createMesh(s);
  Str name;
  // The name has to be settled here, as it becomes part of the texture file name below.
  NameCard(s, m, &name);
  s->SetInt(kPlanePrimitive, A_MESH, m, MeshF::PrimType);
  s->SetString("Plane", A_MESH, m, MeshF::Kind);
  s->SetInt(1, A_MESH, m, MeshF::BackFace);
  s->SetInt(0, A_MESH, m, MeshF::Shadow);
  s->SetInt(cardColor, A_MESH, m, MeshF::Color);
  // A card on a moving object is made its child, matching the object coordinates FrameOf used;
  // under a camera it stays in the world.
  if (object >= 0 && object < s->GetSafeCount(A_OBJ) && s->GetInt(A_OBJ, object, ObjF::Host) != object && ops.setParent)
    ops.setParent(s, m, object);
  bool textured = false;
  // Runs after the defaults above, so an earlier textured mesh's back-face and shadow settings
  // replace them.
  const std::string ext = CopyTextureSettings(s, m, &textured);
  ops.generatePrimitive(s, m, kPlanePrimitive, textured ? 0 : 1);
  // A scene without a file name has nothing to build a texture path from, so its card gets no
  // texture file of its own.
  if (!s->fileName.IsEmpty()) {
    // F/shot.qmf gives F/shotCard01.<ext>.
    std::string path = s->fileName.Text();
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    const std::string file = folder + base + name.Text() + "." + ext;
    s->SetString(file.c_str(), A_MESH, m, MeshF::TextureFile);
    s->SetInt(1, A_MESH, m, MeshF::TextureMode);
    const int camera = view->ViewCameraObject();
    const int shot = camera >= 0 && camera < s->GetSafeCount(A_OBJ) ? s->GetInt(A_OBJ, camera, ObjF::Shot) : s->activeShot;
    s->SetInt(shot, A_MESH, m, MeshF::TexShot);
  }
  if (ops.flushGLCaches) ops.flushGLCaches(s);
  const double scale[3] = {w, h, 1};
  if (ops.setScale) ops.setScale(s, m, scale);
  card = m;
  // The fourth corner completes the parallelogram. The outline is taken before the axes are
  // flipped, which does not change the rectangle.
  const Vector corners[4] = {beg, corn, end, Sub(Add(beg, end), corn)};
  view->cardOutline = OutlineOnLassoPlane(f, corners);
  // Makes the card face the viewer. Reversing one in-plane axis together with Z keeps the axes
  // right-handed: X = (1,0,0) and Y = (0,-1,0) give Z = (0,0,-1), and after the flip Y = (0,1,0)
  // and Z = (0,0,1). The longer side keeps its direction.
  if (Dot(Z, f.R[2]) < 0) {
    if (w >= h) Y = Mul(Y, -1);
    else X = Mul(X, -1);
    Z = Mul(Z, -1);
    DebugLog("flipped plane w,h %lg,%lg\n", w, h);
  }
  const Transform local{{X.x, X.y, X.z, Y.x, Y.y, Y.z, Z.x, Z.y, Z.z, centre.x, centre.y, centre.z}};
  if (ops.setLocalTransform) ops.setLocalTransform(s, m, local);
  for (size_t i = 0; i < trackers.size(); ++i) {
    // The flags run parallel to the tracker list. Flagged trackers are linked to the card; the
    // others are deselected if the lasso caught them, while a selection made before the drag is
    // left as it was.
    if (flags[i] && ops.linkTrackerToCard) ops.linkTrackerToCard(s, m, trackers[i], frame);
    if (!flags[i] && !preselected) s->SetSelected(trackers[i], 0);
  }
  return 2;
}

int AddPlanePMode::ButtonUp(Perspect* view, int, int, int) {
  QilI* s = view->scene;
  // A press without a real drag clears the selection, with or without Control.
  if (!moved) {
    s->DeselectAll();
    s->Accept("Clear Selection");
  } else if (select != 0) {
    s->Accept("Select Trackers");
  } else {
    s->Accept("Add Card");
    if (card >= 0) {
      // Selecting the card is an undo step of its own, so one undo gives up the selection and a
      // second removes the card.
      s->Begin(QM_BEGIN_TAG);
      std::unique_ptr<Thing> item(MakeCheckedThing(s, KIND_MESH, card));
      SelectThing(s, item.get());
      s->Accept("Select Card");
    }
  }
  view->lassoPoints.clear();
  view->cardOutline.clear();
  UpdateAllViews(s, 0);
  return 1;
}

void AddPlanePMode::Cancel(Perspect* view) {
  view->lassoPoints.clear();
  view->cardOutline.clear();
  // Rolls back the hold opened by ButtonDown or by the latest Drag, and with it the unfinished
  // card and the selection changes.
  view->scene->Cancel();
}
