// The "Viewport" window: class, view geometry, zoom, Zoom to Fill, the saved
// view state, the popup's states and the commands it hands on.
#include "ui/panels/viewport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "core/base/alloc.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/transform.h"
#include "curves/access/pointspline.h"
#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "scene/lightsolve.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/glview.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/actions.h"
#include "ui/appcursor.h"
#include "ui/mouselog.h"
#include "ui/panels/redit.h"
#include "ui/menuinit.h"
#include "ui/mousefilter.h"
#include "ui/uieventnotes.h"
#include "ui/viewrefresh.h"
#include "ui/panels/vptgl.h"
#include "ui/vucache.h"
#include "ui/panels/winproc.h"

HMENU (*TheViewportPopupSource)(QilI* scene) = nullptr;
bool (*TheViewportFlexEndPick)(QilI* scene, Thing* item) = nullptr;
// Each row's code equals its position, 0 to 13, but the command ids follow no pattern. An id
// therefore has to be matched through this table, never computed from the code.
const VptCreationObject kVptCreationObjects[kVptCreationObjectCount] = {
    {40176, 0, 0x1},     {40177, 1, 0x1},  {40178, 2, 0x1},  {40179, 3, 0x1},  {40180, 4, 0x1},
    {40181, 5, 0x1},     {40182, 6, 0x1},  {40219, 7, 0x1},  {40500, 8, 0x1},  {40216, 9, 0},
    {40217, 10, 0x2000}, {40604, 11, 0x1}, {40721, 12, 0x1}, {40745, 13, 0x1},
};
HCURSOR TheViewportSavedCursor = nullptr;
int TheVptFine = 0;
double TheVptBase = 0;

namespace {

constexpr char kClassName[] = "Viewport";
constexpr int kCmdZoomToFill = 40175;

struct BaseRow {
  const char* name;
  double r[3][3];
};
// The rows of each matrix are the world directions of u, v and depth. Front, for instance, maps
// (x, y, z) to u = x, v = z, d = -y. In rows 1 to 6 the depth row is the cross product of u and v,
// so no view mirrors the scene; keep that when editing. Row 0 is the fallback for any other kind.
const BaseRow kBases[7] = {
    {"", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {"Top", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"Bottom", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
    {"Left", {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}}},
    {"Right", {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    {"Front", {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
    {"Back", {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
};

// The shift rounds down, so a client 5 pixels wide has its half at 2. PixelToWorld, WorldToPixel
// and ZoomAt must all use this same half, or a point would not map back to its own pixel.
int HalfOf(int n) { return n >> 1; }
// The width serves as a divisor and multiplier for the zoom, so a client of width 0 counts as 1
// pixel.
double WidthForRatio(int w) { return std::max(w, 1); }

}  // namespace

// --- geometry ---------------------------------------------------------------

void VptBaseOrientation(int kind, VptOrient* out, const char** name) {
  // The range test keeps an unexpected kind from indexing outside the table.
  const BaseRow& row = kBases[kind >= 1 && kind <= 6 ? kind : 0];
  std::memcpy(out->r, row.r, sizeof out->r);
  out->t[0] = out->t[1] = out->t[2] = 0;
  if (name) *name = row.name;
}

void VptApply(const VptOrient& o, const double p[3], double out[3]) {
  // The result is built in a local array, so p and out may be the same array.
  double v[3];
  for (int i = 0; i < 3; ++i) v[i] = o.r[i][0] * p[0] + o.r[i][1] * p[1] + o.r[i][2] * p[2] + o.t[i];
  std::memcpy(out, v, sizeof v);
}

void VptCompose(VptOrient* out, const VptOrient& a, const VptOrient& b) {
  // Building in a local lets out be the same object as a or b.
  VptOrient c{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      c.r[i][j] = b.r[i][0] * a.r[0][j] + b.r[i][1] * a.r[1][j] + b.r[i][2] * a.r[2][j];
    // Applying b to a's result gives Rb·(Ra·p + ta) + tb, so a's translation is turned by b before
    // b's own is added.
    c.t[i] = b.r[i][0] * a.t[0] + b.r[i][1] * a.t[1] + b.r[i][2] * a.t[2] + b.t[i];
  }
  *out = c;
}

void VptInvert(VptOrient* out, const VptOrient& in) {
  const auto& m = in.r;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // A degenerate pose maps everything onto the view centre.
  const double k = det != 0 ? 1.0 / det : 0.0;
  // This is the transposed matrix of cofactors times 1/det, which also holds for poses that scale
  // or shear. A plain transpose would do for pure rotations alone.
  VptOrient v{};
  v.r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
  v.r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  v.r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  v.r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  v.r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  v.r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  v.r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  v.r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  v.r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  // Solving q = R·p + t for p gives R⁻¹·q - R⁻¹·t, so the new translation needs the inverted 3×3
  // computed above.
  for (int i = 0; i < 3; ++i) v.t[i] = -(v.r[i][0] * in.t[0] + v.r[i][1] * in.t[1] + v.r[i][2] * in.t[2]);
  *out = v;
}

// The scene's p·M + t is, for column vectors, Mᵀ·p + t.
VptOrient VptFromTransform(const Transform& x) {
  VptOrient o{};
  for (int i = 0; i < 3; ++i) {
    // The swapped indices transpose the 3×3 part, which Transform keeps in m[0] to m[8]; the
    // translation sits in m[9] to m[11]. VptToTransform uses the same indices in the other
    // direction, so the two must change together.
    for (int j = 0; j < 3; ++j) o.r[i][j] = x.m[j * 3 + i];
    o.t[i] = x.m[9 + i];
  }
  return o;
}

Transform VptToTransform(const VptOrient& o) {
  Transform x{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) x.m[j * 3 + i] = o.r[i][j];
    x.m[9 + i] = o.t[i];
  }
  return x;
}

double VptGridStep(double zoom) {
  // A zoom that is not positive and finite (a damaged state) would walk
  // the step to 0 or infinity and never stop: it gets the fallback zoom's
  // step, and the walk is bounded to the range of doubles.
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1.0;
  // The world length that ten pixels cover. The step is the power of ten that reaches it, which
  // puts grid lines roughly 10 to 100 pixels apart. Zoom 0.5 gives a = 20 and step 100, or 50
  // pixels; zoom 200 gives a = 0.05 and step 0.1, or 20 pixels.
  const double a = 10.0 / zoom;
  double step = 1.0;
  if (a > 1) {
    for (int n = 0; step < a && n < 400; ++n) step *= 10;
  } else {
    // The factor is a float constant, so small steps lie very near a power of ten but not exactly
    // on it. Compare them with a tolerance.
    for (int n = 0; a < step * 0.1f && n < 400; ++n) step *= 0.1f;
  }
  return step;
}

void VptSpacingLabel(double step, Str* out) {
  if (step >= 1e-6 && step <= 1000000) out->Printf("%g", step);
  else out->Printf("%.0e", step);
}

double VptClampZoom(double zoom) {
  // NaN would pass through std::clamp unchanged, so it is caught first. Infinity, zero and
  // negative values also become 1 and not the nearest bound.
  if (!std::isfinite(zoom) || zoom <= 0) return 1.0;
  return std::clamp(zoom, kVptMinZoom, kVptMaxZoom);
}

// --- the view ----------------------------------------------------------------

Viewport::Viewport(QilI* scene, int kind, HWND window) : kind(kind), window(window) {
  // The scene must be set before SetupOrientation, which reads it. The TimeScrub base keeps its
  // own scene pointer.
  qi = scene;
  TimeScrub::scene = scene;
  SetupOrientation();
}

Viewport::~Viewport() {
  DestroyGL();
  ReleaseBackBuffer();
  // The view owns the item held by a drag, so one still held when the window goes away is freed
  // here.
  delete grabbed;
  grabbed = nullptr;
}

int Viewport::GetFrame() { return qi->currentFrame; }
void Viewport::SetFrame(int frame) { SetCurrentFrame(qi, frame); }
void Viewport::Refresh() { UpdateAllViews(qi, 0); }

// Builds the world-to-view mapping. With tool coordinate system 1 and a valid active object, the
// view looks along that object's axes: the inverted pose takes world points into the object's
// space, then the base orientation applies. An unrotated object at (5, 0, 0) then sits at u = 0 in
// the Top view.
void Viewport::SetupOrientation() {
  VptBaseOrientation(kind, &base, &name);
  // Set before the checks, so each early return leaves the plain axis view in place.
  orient = base;
  if (qi->ui.toolCosys != 1) return;
  const int obj = qi->activeObject.row;
  if (obj < 0 || obj >= qi->GetCount(A_OBJ)) return;
  OldTransformKey pose{};
  // The pose is read at the frame current now. For the view to follow a later frame or another
  // active object, this function has to run again.
  qi->GetObjPose(qi->activeObject, qi->currentFrame, &pose, kPathSolvedElseSeed);
  VptOrient inverse;
  VptInvert(&inverse, VptFromTransform(pose.xform));
  VptCompose(&orient, inverse, base);
}

// Undoes WorldToPixel for the point at view depth 0. With a 200 × 100 client, zoom 10 and centre
// (0, 0), pixel (150, 20) gives u = (150 - 100) / 10 = 5 and v = 0 - (20 - 50) / 10 = 3, so Top
// returns (5, 3, 0). The zoom starts at 0 and divides here, so OnCreate must have run first.
void Viewport::PixelToWorld(double x, double y, double out[3]) const {
  const double z = zoom;
  const double view[3] = {(x - HalfOf(clientWidth)) / z + centre[0], centre[1] - (y - HalfOf(clientHeight)) / z, 0};
  VptOrient inverse;
  VptInvert(&inverse, orient);
  VptApply(inverse, view, out);
}

void Viewport::WorldToPixel(const double p[3], double* x, double* y) const {
  double v[3];
  VptApply(orient, p, v);
  *x = (v[0] - centre[0]) * zoom + HalfOf(clientWidth);
  *y = (centre[1] - v[1]) * zoom + HalfOf(clientHeight);
}

POINT Viewport::Project(const double p[3]) const {
  double x, y;
  WorldToPixel(p, &x, &y);
  auto clampInt = [](double t) {
    // Written as a negated comparison so that NaN lands here too. The limits keep lround and the
    // 32-bit casts below within range for points far off the view.
    if (!(t > -1e9)) return -1000000000L;
    if (t > 1e9) return 1000000000L;
    return std::lround(t);
  };
  return POINT{static_cast<int32_t>(clampInt(x)), static_cast<int32_t>(clampInt(y))};
}

void Viewport::ReadClientSize() {
  if (!window) return;
  RECT rc{};
  GetClientRect(window, &rc);
  clientWidth = rc.right - rc.left;
  clientHeight = rc.bottom - rc.top;
}

void Viewport::RedrawNow() {
  if (window) RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Viewport::ZoomAt(int delta, int x, int y) {
  // One notch of 120 multiplies the zoom by about 1.414 and two notches double it; a negative
  // delta shrinks it by the same factor.
  const double factor = std::exp(delta * static_cast<double>(0.3465735614299774f) / 120.0);
  // A pointer outside the client is replaced by the centre, where dx or dy becomes 0 and that axis
  // does not shift.
  if (x < 0 || x >= clientWidth) x = HalfOf(clientWidth);
  if (y < 0 || y >= clientHeight) y = HalfOf(clientHeight);
  const double old = zoom;
  const double now = VptClampZoom(old * factor);
  const double dx = x - HalfOf(clientWidth), dy = y - HalfOf(clientHeight);
  // Keeps the world point under the pointer where it is. With dx = 100 and the zoom going from 10
  // to 20, that point lies 10 units from the centre before and 5 after, so the centre moves by 5.
  // Since the clamped zoom is used, nothing moves once a bound is reached. The sign flips for v
  // because pixel y runs downwards.
  centre[0] += dx / old - dx / now;
  centre[1] -= dy / old - dy / now;
  zoom = now;
  RedrawNow();
  Str text;
  text.Printf("Display: %lgW x %lgH", clientWidth / zoom, clientHeight / zoom);
  if (qi->statusWindow) ErrorLog::ShowStatus(TheErrorLog, text.Text());
}

namespace {

// The u, v bounding box of what Zoom to Fill shows.
struct Box {
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  // Until a first point arrives the limits hold no data. That point sets all four, so the box does
  // not stretch to the origin by accident.
  bool any = false;
  void Add(const VptOrient& o, const double p[3]) {
    double v[3];
    VptApply(o, p, v);
    // One infinite or NaN coordinate would spoil the box and with it the centre and zoom, so such
    // a point is left out.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1])) return;
    for (int i = 0; i < 2; ++i) {
      if (!any || v[i] < lo[i]) lo[i] = v[i];
      if (!any || v[i] > hi[i]) hi[i] = v[i];
    }
    any = true;
  }
};

// Two independent filters hide a tracker: bit 11 of the taffy flags drops those not selected, and
// bit 10 of the view flags drops those the active object does not own.
bool TrackerFiltered(QilI* s, int t) {
  if ((s->taffyFlags & (1u << 11)) && !s->GetInt(A_TRACKER, t, TrkF::Selected)) return true;
  if ((s->viewFlags & (1u << 10)) && s->GetInt(A_TRACKER, t, TrkF::Owner) != s->activeObject.row) return true;
  return false;
}

void AddMeshes(QilI* s, const VptOrient& o, int frame, Box* box) {
  for (int m = 0; m < s->GetCount(A_MESH); ++m) {
    if (!s->GetInt(A_MESH, m, MeshF::Show)) continue;
    double low[3], high[3];
    if (!GetMeshBox(s, m, low, high)) continue;
    Transform world;
    GetMeshWorldTransform(s, m, frame, &world);
    for (int c = 0; c < 8; ++c) {
      // The three bits of c pick low or high for x, y and z, so c = 5 is high x, low y, high z.
      // All eight corners are needed because a turned box can have its extremes at any of them.
      const double p[3] = {c & 1 ? high[0] : low[0], c & 2 ? high[1] : low[1], c & 4 ? high[2] : low[2]};
      double w[3];
      XformApplyRot(w, p, &world);
      // The translation is added separately after the rotation, here and for the flex handles.
      for (int i = 0; i < 3; ++i) w[i] += world.m[9 + i];
      box->Add(o, w);
    }
  }
}

void AddTrackers(QilI* s, const VptOrient& o, int frame, Box* box) {
  for (int t = 0; t < s->GetCount(A_TRACKER); ++t) {
    if (!s->GetInt(A_TRACKER, t, TrkF::Show) || TrackerFiltered(s, t)) continue;
    Vector v{};
    if ((s->viewFlags & 4u) && s->GetWorldPos3D(t, frame, &v)) {
      const double p[3] = {v.x, v.y, v.z};
      box->Add(o, p);
    }
    // The lock position counts for seeds and for trackers with any of the three axis-lock bits,
    // provided that the active object owns them. Bits 4 and 8 of the view flags, which gate the
    // two kinds of point, are those UpdatePopup shows as checks.
    const bool seedish = s->GetInt(A_TRACKER, t, TrkF::IsSeed) || (s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & 7);
    double lock[3];
    if ((s->viewFlags & 8u) && s->GetInt(A_TRACKER, t, TrkF::Owner) == s->activeObject.row && seedish &&
        s->GetWorldLockPos(t, frame, lock))
      box->Add(o, lock);
  }
}

void AddHelpersAndLights(QilI* s, const VptOrient& o, int frame, Box* box) {
  for (int h = 0; h < s->GetCount(A_HELPER); ++h) {
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_HELPER, h, HelpF::Pos);
    const double p[3] = {v.x, v.y, v.z};
    box->Add(o, p);
  }
  for (int l = 0; l < s->GetCount(A_LIGHT); ++l) {
    if (!s->GetInt(A_LIGHT, l, LightF::Show)) continue;
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_LIGHT, l, LightF::FixedPos);
    const int mode = s->GetInt(A_LIGHT, l, LightF::TimeMode);
    // Mode 2 uses the stored fixed position as it is. The other modes try to solve one, mode 1
    // with frame -1 and the rest with the current frame, and fall back to the fixed position when
    // that fails.
    if (mode != 2) {
      Vector solved{};
      if (SolveLightPosition(s, l, mode == 1 ? -1 : frame, &solved)) v = solved;
    }
    const double p[3] = {v.x, v.y, v.z};
    box->Add(o, p);
  }
}

void AddPaths(QilI* s, const VptOrient& o, Box* box) {
  for (int k = 0; k < s->GetCount(A_OBJ); ++k) {
    if (!s->GetInt(A_OBJ, k, ObjF::Show)) continue;
    const int shot = s->GetInt(A_OBJ, k, ObjF::Shot);
    const int start = s->GetInt(A_SHOT, shot, ShotF::Start), stop = s->GetInt(A_SHOT, shot, ShotF::Stop);
    // The solved path is used when it has records and bit 17 of the view flags is clear; otherwise
    // the seed path stands in.
    const bool solved = s->GetSafeCount(A_OBJ, k, ObjF::SolvedPath) > 0 && !(s->viewFlags & (1u << 17));
    const int field = solved ? ObjF::SolvedPath : ObjF::SeedPath;
    const int n = s->GetSafeCount(A_OBJ, k, field);
    // An empty path has no record to read (not even record -1).
    if (n <= 0) continue;
    for (int f = start; f <= stop; ++f) {
      HexKey key{};
      // Frames beyond the last record repeat it: with 10 records and a shot ending at 14, frames
      // 10 to 14 all read record 9.
      s->Get(DT_HEXKEY, &key, sizeof key, A_OBJ, k, field, std::min(f, n - 1));
      double p[3] = {0, 0, 0};
      if (key.state != 0) p[0] = key.x, p[1] = key.y, p[2] = key.z;
      box->Add(o, p);
    }
  }
}

// With flexes drawn (bit 13 of the view flags): each flex in force sampled
// along its spline, 24 samples a control point, and its end handles that
// are in force, carried by its host.
void AddFlexes(QilI* s, const VptOrient& o, int frame, Box* box) {
  if (!(s->viewFlags & (1u << 13))) return;
  for (int f = 0; f < s->GetSafeCount(A_FLEX); ++f) {
    if (!s->GetInt(A_FLEX, f, FlexF::Shown)) continue;
    PointSpline3 spline;
    s->GetFlexPoints(f, frame, &spline);
    // A spline without control points gives n = 0, so the loop is skipped and nothing divides by
    // n. The parameter k / n runs from 0 to just under 1.
    const int n = 24 * spline.Count();
    for (int k = 0; k < n; ++k) {
      const Vector v = spline.Eval(static_cast<double>(k) / n);
      const double p[3] = {v.x, v.y, v.z};
      box->Add(o, p);
    }
    // The handles are stored relative to the host and need its transform, whereas the spline
    // samples above go into the box as evaluated.
    const Transform host = s->GetFlexHostTransform(f, frame);
    for (const auto& [inForce, handle] :
         {std::pair{FlexF::ShowStart, FlexF::StartHandle}, {FlexF::ShowEnd, FlexF::EndHandle}}) {
      if (!s->GetInt(A_FLEX, f, inForce)) continue;
      Vector v{};
      s->Get(DT_VECTOR, &v, sizeof v, A_FLEX, f, handle);
      const double local[3] = {v.x, v.y, v.z};
      double p[3];
      XformApplyRot(p, local, &host);
      for (int i = 0; i < 3; ++i) p[i] += host.m[9 + i];
      box->Add(o, p);
    }
  }
}

}  // namespace

void Viewport::ZoomToFill() {
  // The box is measured in view coordinates, so the orientation has to be current before any point
  // is added.
  SetupOrientation();
  const int frame = qi->currentFrame;
  Box box;
  AddMeshes(qi, orient, frame, &box);
  AddTrackers(qi, orient, frame, &box);
  AddHelpersAndLights(qi, orient, frame, &box);
  AddPaths(qi, orient, &box);
  AddFlexes(qi, orient, frame, &box);
  // An empty or single-point box has no size to fit. A lone point is joined with the view origin:
  // (4, 2) gives a box from (0, 0) to (4, 2) with its centre at (2, 1).
  if (!box.any || (box.lo[0] == box.hi[0] && box.lo[1] == box.hi[1])) {
    for (int i = 0; i < 2; ++i) {
      box.lo[i] = box.any ? std::min(box.lo[i], 0.0) : 0;
      box.hi[i] = box.any ? std::max(box.hi[i], 0.0) : 0;
    }
  }
  centre[0] = (box.lo[0] + box.hi[0]) / 2;
  centre[1] = (box.lo[1] + box.hi[1]) / 2;
  const int w = std::max(clientWidth, 1), h = std::max(clientHeight, 1);
  // World units per pixel, taken from the axis that needs more. A 20 × 10 box in a 200 × 200
  // client gives 0.1, hence zoom 9, and the box fills 180 of the 200 pixels.
  double s = std::max((box.hi[0] - box.lo[0]) / w, (box.hi[1] - box.lo[1]) / h);
  // Still zero when there is nothing to show, or one point at the view origin. The shorter client
  // side then spans about 1100 units.
  if (s == 0) s = 1000.0 / std::min(w, h);
  zoom = VptClampZoom(0.9 / s);
  RedrawNow();
}

// --- tooltips ------------------------------------------------------------------

int Viewport::GetTipText(HWND, POINT pt, Str* out) {
  // Reset on each call so that the colour of an earlier tracker tip does not carry over;
  // GetTipColor hands out this field.
  tipColour = 73;
  Thing* item = PickThing(qi->currentFrame, pt);
  if (!item) return 0;
  Str text;
  item->GetName(text);
  *out = text;
  const int t = item->GetTracker();
  if (t >= 0 && item->GetKind() == KIND_TRACKER) tipColour = qi->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0 ? 87 : 86;
  // PickThing passes ownership to its caller, so the item is freed once its name and tracker have
  // been read.
  delete item;
  return 1;
}

// --- object creation geometry -------------------------------------------------

void VptCreator::PlaceAt(int x, int y, Transform* out) {
  VptOrient inverse;
  VptInvert(&inverse, view->orient);
  *out = VptToTransform(inverse);
  const Vector p = PointAt(x, y);
  // The inverted view supplies the rotation, so a new object's axes line up with the view's right,
  // up and towards-the-viewer directions. Its translation is replaced by the world point under the
  // pixel.
  out->m[9] = p.x;
  out->m[10] = p.y;
  out->m[11] = p.z;
}
Vector VptCreator::PointAt(int x, int y) {
  double p[3];
  view->PixelToWorld(x, y, p);
  return Vector{p[0], p[1], p[2]};
}
// An orthographic view has one scale everywhere.
double VptCreator::PixelsPerUnit(int, int) { return view->zoom; }
HWND VptCreator::GetWindow() { return view->window; }

// --- back buffer and state -------------------------------------------------------

void Viewport::ReleaseBackBuffer() {
  if (!backDC) return;
  // GDI does not delete a bitmap while it is selected into a DC, so the earlier object goes back
  // in first.
  SelectObject(backDC, backPrevious);
  DeleteObject(backBitmap);
  DeleteDC(backDC);
  backDC = nullptr;
  backBitmap = nullptr;
  backPrevious = nullptr;
}

void Viewport::CreateBackBuffer() {
  ReleaseBackBuffer();
  ReadClientSize();
  HDC dc = GetDC(window);
  backDC = CreateCompatibleDC(dc);
  // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would yield
  // another. The minimum of 1 covers a client without area.
  backBitmap = CreateCompatibleBitmap(dc, std::max(clientWidth, 1), std::max(clientHeight, 1));
  backPrevious = SelectObject(backDC, backBitmap);
  SetBkMode(backDC, TRANSPARENT);
  ReleaseDC(window, dc);
}

void Viewport::OnCreate() {
  VuState state;
  ReadClientSize();
  const double ratioWidth = WidthForRatio(clientWidth);
  if (VuCache::OpenWindowState(&TheVuCache, &state, kViewportMenuId, kind, 0, window)) {
    double cu = centre[0], cv = centre[1];
    state.GetDoublePoint("ori", &cu, &cv, centre[0], centre[1]);
    // A stored value that is not a finite number counts as absent.
    if (std::isfinite(cu) && std::isfinite(cv)) centre[0] = cu, centre[1] = cv;
    // The stored value is the zoom per pixel of client width, so a view reopens showing the same
    // world width at any window size. Zoom 20 at 400 pixels is stored as 0.05 and becomes 40 at
    // 800 pixels; both show 20 units. With no stored value this default is 0, since zoom is still
    // 0, and the check below turns it into zoom 1.
    double siscale = zoom / ratioWidth;
    state.GetDouble("siscale", &siscale, siscale);
    zoom = std::isfinite(siscale) && siscale > 0 ? VptClampZoom(siscale * ratioWidth) : 1.0;
  } else {
    zoom = 1.0;
  }
  state.End();
  if (qi->ogl3d) CreateGL(window);
  // Without an OpenGL view (off, or none to be had) GDI paints through the
  // back buffer.
  if (!glView) CreateBackBuffer();
}

void Viewport::OnSize(int width, int height) {
  // Has to be computed before clientWidth is overwritten below. The visible world width stays the
  // same through a resize, while a change of height alone leaves the zoom as it was.
  const double ratio = zoom / WidthForRatio(clientWidth);
  zoom = VptClampZoom(ratio * WidthForRatio(width));
  clientWidth = width;
  clientHeight = height;
  if (glView) GLViewResize(glView);
  else CreateBackBuffer();
  RedrawNow();
}

void Viewport::SaveState() {
  VuState state;
  if (VuCache::SaveWindowState(&TheVuCache, &state, window)) {
    ReadClientSize();
    // The names "siscale" and "ori" and the division by width must match what OnCreate reads back.
    state.SetDouble("siscale", zoom / WidthForRatio(clientWidth));
    state.SetDoublePoint("ori", centre[0], centre[1]);
  }
  state.End();
}

// --- popup and commands -------------------------------------------------------------

namespace {

void SetState(HMENU menu, int id, bool checked, bool greyed) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  // With both flags false the state is 0, which also clears an earlier check and enables the item.
  // Items are addressed by command id, not by position.
  info.fState = (checked ? MFS_CHECKED : 0) | (greyed ? MFS_GRAYED : 0);
  SetMenuItemInfo(menu, id, FALSE, &info);
}

// Creation mode alone is not enough: until a creation type is chosen, the checks of tools 1 and 2
// stay visible.
bool Creating(QilI* s) { return s->ui.createMshMode != 0 && s->ui.createType >= 0; }

}  // namespace

void Viewport::UpdatePopup(HMENU menu) {
  if (!menu) return;
  QilI* s = qi;
  // Runs before the states are set, so for the ids handled below the values given here are the
  // ones that remain.
  if (TheCreationMenuHook) TheCreationMenuHook(s, menu);
  const auto& u = s->ui;
  SetState(menu, 40166, u.toolType == 0 && u.createMshMode == 0, false);
  SetState(menu, 40167, u.toolType == 1 && !Creating(s), false);
  SetState(menu, 40168, u.toolType == 2 && !Creating(s), false);
  SetState(menu, 40169, u.createMshMode != 0, false);
  SetState(menu, 40183, u.toolCosys == 1, false);
  SetState(menu, 40172, s->wholePath != 0, false);
  SetState(menu, 40234, s->wholeAffectsMeshes != 0, false);
  SetState(menu, 40548, u.editPivots != 0, false);
  SetState(menu, 40599, u.lockChildren != 0, false);
  SetState(menu, 40601, u.adjustRig != 0, false);
  Thing* sel = GetSelectionThing(s);
  const int mesh = sel ? sel->GetMesh() : -1;
  delete sel;
  if (mesh >= 0) {
    const int shadow = s->GetInt(A_MESH, mesh, MeshF::Shadow);
    Str file;
    // The field's type is tested before it is read as a string. Without an import file the text
    // stays empty, which greys item 40345.
    if (s->GetSafeType(A_MESH, mesh, MeshF::ImportFile) == DT_STR) s->GetString(&file, A_MESH, mesh, MeshF::ImportFile);
    SetState(menu, 40171, s->GetInt(A_MESH, mesh, MeshF::Show) != 0, false);
    SetState(menu, 40345, false, file.IsEmpty());
    SetState(menu, 40173, (shadow & 2) != 0, false);
    SetState(menu, 40174, (shadow & 1) != 0, false);
    SetState(menu, 40184, false, false);
  } else {
    for (int id : {40171, 40345, 40173, 40174, 40184}) SetState(menu, id, false, true);
  }
  // Ids 40565 to 40568 act as a radio group over the values 0 to 3 of showPathsFor.
  for (int m = 0; m < 4; ++m) SetState(menu, 40565 + m, s->showPathsFor == m, false);
  SetState(menu, 40614, s->showSeedKeys != 0, false);
  SetState(menu, 40678, s->objectColorPath != 0, false);
  SetState(menu, 40170, u.shouldLock != 0, false);
  SetState(menu, 40088, (s->viewFlags & 4u) != 0, false);
  SetState(menu, 40041, (s->viewFlags & 8u) != 0, false);
  SetState(menu, 40439, (s->taffyFlags & 8u) != 0, false);
  SetState(menu, 40445, (s->taffyFlags & 64u) != 0, false);
  SetState(menu, 40682, s->showViewportSpacing != 0, false);
  // The creation type in use.
  for (const VptCreationObject& c : kVptCreationObjects)
    SetState(menu, c.id, u.createMshMode != 0 && u.createType == c.code, false);
  SetMenuAccelerators(s, menu, -3, -1, 0);
}

// Handles a popup choice in three stages: ids in the table become scene actions, a few are carried
// out here, and the rest go on to the main window, among them the creation object ids such as
// 40176.
void Viewport::OnCommand(int id) {
  static const struct {
    int id, action;
  } kActions[] = {
      {40166, 1086}, {40167, 1089}, {40168, 1093}, {40169, 1096}, {40183, 1083}, {40172, 1120}, {40171, 1116},
      {40345, 2008}, {40173, 1342}, {40174, 1343}, {40184, 1115}, {40170, 1080},
  };
  for (const auto& a : kActions)
    if (a.id == id) {
      DoAction(qi, a.action, 0);
      return;
    }
  switch (id) {
    case 40234: qi->wholeAffectsMeshes = !qi->wholeAffectsMeshes; return;
    case 40682:
      qi->showViewportSpacing = !qi->showViewportSpacing;
      UpdateAllViews(qi, 0);
      return;
    case kCmdZoomToFill: ZoomToFill(); return;
    default:
      if (qi->mainWindow) SendMessage(qi->mainWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
      return;
  }
}

// --- messages ------------------------------------------------------------------------

LRESULT Viewport::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The hook receives pointers, so it may rewrite the message before it is handled; when it
  // returns false the message is dropped.
  if (TheMouseFilterHook && !TheMouseFilterHook(window, &msg, &wParam, &lParam)) return 0;
  LRESULT relayed = 0;
  if (glTip) glTip->HandleMessage(window, msg, wParam, lParam);
  else if (TTipBase::RelayToolTipMessage(this, window, msg, wParam, lParam, &relayed)) return relayed;
  if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) GrabFocusOnMouse(window, msg);
  switch (msg) {
    case WM_CREATE: OnCreate(); return 0;
    case WM_MOVE:
      if (glView) GLViewResize(glView);
      return 0;
    // The casts to 16 bits keep the sign, which matters most for the wheel message below, whose
    // delta and coordinates can be negative.
    case WM_SIZE: OnSize(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))); return 0;
    case WM_KILLFOCUS: ErrorLog::ShowStatus(TheErrorLog, ""); return 0;
    // Reports the background as erased, so the system does not clear the window before the picture
    // is painted, which would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
      if (glView) DrawViewportGL(this, window);
      else PaintGDI();
      return 0;
    case WM_SETCURSOR: return SetCursorNow();
    case WM_KEYDOWN:
      // Escape ends a drag by giving up the capture. The system answers with WM_CAPTURECHANGED,
      // which falls in the range handed to OnMouse below. Without a drag the key goes to the main
      // window like any other.
      if (wParam == VK_ESCAPE && GetCapture() == window && dragState != kVptIdle) {
        LogMouseMessage(window, WM_KEYDOWN, dragState);
        ReleaseCapture();
        return 0;
      }
      return qi->mainWindow ? SendMessage(qi->mainWindow, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      UIEventNotes::Post(LOWORD(wParam), window, 1);
      OnCommand(LOWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), window, 2);
      return 0;
    // Recomputes the mapping without redrawing; the sender has to see to the repaint.
    case WMU_REORIENT: SetupOrientation(); return 0;
    case WMU_MOUSEWHEEL:
      ZoomAt(static_cast<int16_t>(HIWORD(wParam)), static_cast<int16_t>(LOWORD(lParam)),
             static_cast<int16_t>(HIWORD(lParam)));
      return 1;
    case WMU_SAVEVIEWSTATE: SaveState(); return 0;
    case WMU_BUILDPOPUP: UpdatePopup(popup); return reinterpret_cast<LRESULT>(popup);
    case WM_CONTEXTPOINT:
      // The menu is made from the scene and the selection, not from where
      // the click falls: a still right click anywhere opens it.
      return dragState == kVptIdle && popup ? ContextPointAtCentre(window, lParam) : 0;
    default: break;
  }
  // The range holds more than mouse moves and buttons, so OnMouse says through the flag whether it
  // took the message; the others get default handling.
  if (msg >= WM_MOUSEMOVE && msg <= WM_CAPTURECHANGED) {
    bool handled = false;
    const LRESULT r = OnMouse(msg, wParam, lParam, &handled);
    if (handled) return r;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}

Viewport* GetViewport(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  char cls[32] = "";
  GetClassName(hwnd, cls, sizeof cls);
  // The class name is checked before the window's user data is read as a Viewport, because windows
  // of other classes may keep something else there.
  if (std::string_view(cls) != kClassName) return nullptr;
  return reinterpret_cast<Viewport*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

LRESULT ViewportWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    const auto* create = static_cast<const ViewportCreate*>(cs ? cs->lpCreateParams : nullptr);
    if (!create || !create->scene) return DefWindowProc(hwnd, msg, wParam, lParam);
    Viewport* view = nullptr;
    // The allocation is repeated for as long as OutOfMemory returns true; otherwise the window
    // goes on without a view.
    do {
      view = new (std::nothrow) Viewport(create->scene, create->kind, hwnd);
    } while (!view && OutOfMemory());
    if (!view) return DefWindowProc(hwnd, msg, wParam, lParam);
    if (TheViewportPopupSource) view->popup = TheViewportPopupSource(create->scene);
    // Stored before WM_CREATE is handled, so messages that arrive during OnCreate already find the
    // view.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
    // Listed among the scene's view windows, which "Fill All" walks.
    create->scene->viewWindows.Add(hwnd);
    return view->HandleMessage(msg, wParam, lParam);
  }
  auto* view = reinterpret_cast<Viewport*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Covers messages sent before WM_CREATE and after WM_DESTROY, when no view is attached.
  if (!view) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_DESTROY) {
    // Pairs with OpenWindowState in OnCreate. Nothing in this branch saves the zoom or centre, so
    // a save has to be requested while the view still exists.
    VuCache::CloseWindowState(&TheVuCache, hwnd);
    Tab<HWND>& views = view->qi->viewWindows;
    // Walks backwards because RemoveAt shifts the later entries down.
    for (int i = views.Count() - 1; i >= 0; --i)
      if (views[i] == hwnd) views.RemoveAt(i);
    // Cleared before the delete, so messages that still follow WM_DESTROY reach DefWindowProc and
    // not a freed view.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    delete view;
    return 0;
  }
  return view->HandleMessage(msg, wParam, lParam);
}

void RegisterViewportClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  // Without this style the system sends no double-click messages to the window.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ViewportWndProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}
