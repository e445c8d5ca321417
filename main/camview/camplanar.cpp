// A planar tracker's look at a frame (camplanar.h) and its Cairo drawing.
#include "camview/camplanar.h"

#include <algorithm>
#include <cmath>

#include "camview/camlayers.h"
#include "camview/camview.h"
#include "planar/pose/cornermap.h"
#include "planar/pose/planarpose.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Gathers a planar tracker's state at a frame into a PlanarLook of client pixel shapes, then
// paints those shapes with GDI. ReadPlanarLook clears the look and lets a LookReader fill it;
// DrawPlanarTracker takes its shapes from the result and its pens from the two colour functions.
// The reader's steps depend on their order: the state flags come first because the search area
// needs them, and the corners come before the grid, cross, pyramid and masks, which are mapped
// through the corner records. Two optional hooks supply the search corners and the curved mask
// outlines.
constexpr int kNoOwnColour = 0x818283;
constexpr int kPanelPlanar = 12, kPanelPlanarOptions = 13;
// More grid lines than this a side draw as this many: a hostile file's
// count must not become a loop of billions.
constexpr int kMaxGridLines = 1000;
// Bits of a mask vertex's flag: 2 starts a new mask, 4 makes that mask a minus mask, 1 makes the
// vertex sharp. A flag of 6 therefore opens a minus mask.
constexpr unsigned char kMaskFirst = 2, kMaskMinus = 4, kMaskSharp = 1;

CamPlanarHooks gHooks;

POINT Round(double x, double y) {
  return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

// Expects a freshly reset look: the grid and masks are appended, and flags such as `flashing` and
// `haveSearch` are only ever switched on.
class LookReader {
 public:
  LookReader(CamView* view, int t, int frame, PlanarLook* out)
      : v_(view), s_(view->scene), t_(t), f_(frame), o_(out) {}

  void Read() {
    o_->tracker = t_;
    o_->owner = s_->GetInt(A_TRACKER, t_, TrkF::Owner);
    o_->ownObject = o_->owner == v_->objRow;
    o_->selected = o_->ownObject && s_->GetInt(A_TRACKER, t_, TrkF::Selected) != 0;
    // Set for a tracker in the view's shown selection that doesn't count as selected here, for
    // instance one owned by another object.
    o_->cross = !o_->selected && t_ < v_->shownSelFlag.Count() && v_->shownSelFlag[t_];
    o_->ownColour = s_->GetInt(A_TRACKER, t_,
                               (s_->trackerViewFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color);
    if (s_->flashState >= 0)
      for (int k = 0; k < s_->flashTrackers.Count(); ++k) o_->flashing |= s_->flashTrackers[k] == t_;
    o_->locked = s_->GetInt(A_TRACKER, t_, TrkF::IsDone) != 0;
    o_->zwt = s_->GetInt(A_TRACKER, t_, TrkF::ZeroWeighted) != 0;
    double u, v;
    // Bit 4 of the flags marks a valid position and bit 8 a key at this frame.
    const int flags = s_->GetPos2D(t_, f_, &u, &v, nullptr, true);
    o_->valid = (flags & 4) != 0;
    o_->key = (flags & 8) != 0;
    const TrackerAccess& ta = *s_;
    const bool panel = s_->currentPanel == kPanelPlanar || s_->currentPanel == kPanelPlanarOptions;
    // Handles need a sole selected, unlocked tracker of the view's object and one of the two
    // planar panels open.
    o_->handles = o_->selected && ta.selected.Count() == 1 && !o_->locked && panel;
    const int shot = o_->owner >= 0 ? s_->GetInt(A_OBJ, o_->owner, ObjF::Shot) : -1;
    aspect_ = shot >= 0 ? s_->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 1;
    // Written as a negated comparison so that NaN falls back to 1 together with zero and negative
    // values.
    if (!(aspect_ > 0)) aspect_ = 1;
    Search();
    Corners();
    Grid();
    Cross();
    Pyramid();
    Masks();
  }

 private:
  void Client(const double uv[2], double* x, double* y) const { v_->NDCToClient(uv, x, y); }
  POINT ClientPoint(const double uv[2]) const {
    double x, y;
    Client(uv, &x, &y);
    return Round(x, y);
  }
  void PlaneToImage(double s, double t, double uv[2]) const {
    const double st[2] = {s, t};
    ZPlaneToImage(st, o_->records, o_->is3D, uv);
  }
  POINT PlanePoint(double s, double t) const {
    double uv[2];
    PlaneToImage(s, t, uv);
    return ClientPoint(uv);
  }

  void Search() {
    // The search area belongs to frames without a key, and only while handles are shown.
    if (!o_->handles || o_->key || !gHooks.searchCorners) return;
    double q[8];
    if (!gHooks.searchCorners(s_, t_, f_, q)) return;
    o_->haveSearch = true;
    for (int c = 0; c < 4; ++c) {
      Client(q + 2 * c, &o_->searchD[2 * c], &o_->searchD[2 * c + 1]);
      o_->search[c] = Round(o_->searchD[2 * c], o_->searchD[2 * c + 1]);
    }
    o_->searchKeyed = s_->IsPlanarSearchKeyed(0, t_, f_);
  }

  void Corners() {
    Vector rec[4];
    int is3D = 0;
    // Also fills image_ with the four corners as u, v pairs, which Pyramid uses later for the
    // pose.
    s_->GetPlanarCorners(t_, f_, rec, &is3D, image_);
    o_->is3D = is3D != 0;
    // The records are packed three to a corner, so corner 2 sits at 6 to 8. Pixel positions are
    // kept both unrounded and rounded.
    for (int c = 0; c < 4; ++c) {
      o_->records[3 * c] = rec[c].x;
      o_->records[3 * c + 1] = rec[c].y;
      o_->records[3 * c + 2] = rec[c].z;
      Client(image_ + 2 * c, &o_->cornerD[2 * c], &o_->cornerD[2 * c + 1]);
      o_->corner[c] = Round(o_->cornerD[2 * c], o_->cornerD[2 * c + 1]);
    }
    o_->cornerKeyed = s_->IsPlanarCornerKeyed(0, t_, f_);
  }

  void Grid() {
    if (o_->locked) return;
    const int gx = std::clamp(s_->GetInt(A_TRACKER, t_, TrkF::PlanarGridX), 0, kMaxGridLines);
    const int gy = std::clamp(s_->GetInt(A_TRACKER, t_, TrkF::PlanarGridY), 0, kMaxGridLines);
    // Only inner lines are made, since the sides come from the corner quad: gx = 3 gives 0.25, 0.5
    // and 0.75. Each line adds two points, and the painter relies on that pairing.
    for (int i = 1; i <= gx; ++i) {
      const double t = static_cast<double>(i) / (gx + 1);
      o_->grid.push_back(PlanePoint(t, 0));
      o_->grid.push_back(PlanePoint(t, 1));
    }
    for (int i = 1; i <= gy; ++i) {
      const double t = static_cast<double>(i) / (gy + 1);
      o_->grid.push_back(PlanePoint(0, t));
      o_->grid.push_back(PlanePoint(1, t));
    }
  }

  // A unit direction in image coordinates between two plane points.
  void Direction(double s0, double t0, double s1, double t1, double d[2]) const {
    double a[2], b[2];
    PlaneToImage(s0, t0, a);
    PlaneToImage(s1, t1, b);
    d[0] = a[0] - b[0];
    d[1] = a[1] - b[1];
    const double l = std::hypot(d[0], d[1]);
    // A zero or non-finite length gives a zero direction, so the cross arm shrinks to a point and
    // no NaN reaches the rounding.
    if (l > 0 && std::isfinite(l)) {
      d[0] /= l;
      d[1] /= l;
    } else {
      d[0] = d[1] = 0;
    }
  }

  void Cross() {
    const Point c = s_->GetPlanarCenter(t_);
    double du[2], dv[2], p[2];
    // The arms follow the plane's own axes as seen in the image, measured over a step of 0.001 to
    // either side of the centre.
    Direction(c.x + 0.001, c.y, c.x - 0.001, c.y, du);
    Direction(c.x, c.y + 0.001, c.x, c.y - 0.001, dv);
    PlaneToImage(c.x, c.y, p);
    // The arm length is the inverse of scaleX times imgW, so it shrinks as the image is enlarged:
    // 2 times 500 gives 0.01. Without a positive width it is 0, which avoids the division.
    const double l = v_->scaleX * v_->imgW > 0 ? 10.0 / (v_->scaleX * v_->imgW) : 0;
    const double* dirs[2] = {du, dv};
    for (int k = 0; k < 2; ++k) {
      const double a[2] = {p[0] + l * dirs[k][0], p[1] + l * dirs[k][1]};
      const double b[2] = {p[0] - l * dirs[k][0], p[1] - l * dirs[k][1]};
      o_->crossArm[2 * k] = ClientPoint(a);
      o_->crossArm[2 * k + 1] = ClientPoint(b);
    }
  }

  void Pyramid() {
    if (!(s_->trackerViewFlags & kAppearPlanarPyramids) || !o_->is3D) return;
    // Corners 0 and 2 share a side; when both fall on one pixel the quad has collapsed and no
    // pyramid is made.
    if (o_->corner[0].x == o_->corner[2].x && o_->corner[0].y == o_->corner[2].y) return;
    PlanarPose pose;
    if (!PlanarPoseFromCorners(image_, aspect_, &pose)) return;
    double centre[2], apex[2];
    PlanarPoseApex(pose, centre, aspect_, apex);
    // A non-finite apex has no pixel to be rounded to, so the pyramid is dropped.
    if (!std::isfinite(apex[0]) || !std::isfinite(apex[1])) return;
    o_->pyramid = true;
    o_->centre = ClientPoint(centre);
    o_->apex = ClientPoint(apex);
  }

  // All masks of a tracker lie in one flat vertex list that is cut at the vertices flagged as
  // first. Flags 2, 0, 0, 6, 0 give a mask of three vertices and a minus mask of two, starting at
  // index 3.
  void Masks() {
    if (!o_->ownObject) return;
    int owner = -1;
    const int selectedMask = s_->GetSelectedMask(&owner);
    // Vertex y values are divided by this aspect for the outline, and Finish multiplies them back
    // before mapping to the image.
    const double a = s_->GetPlanarMainAspect(t_) > 0 ? s_->GetPlanarMainAspect(t_) : 1;
    o_->maskHandles = o_->handles && v_->objRow == s_->activeObject.row;
    const int n = std::min(s_->ListCount(t_, TrkF::PlanarMaskVerts), s_->ListCount(t_, TrkF::PlanarMaskFlags));
    std::vector<double> xy;
    std::vector<unsigned char> sharp;
    // Runs one step past the last vertex so that the final mask is closed by the same branch as
    // the others; that step reads no vertex and leaves the loop.
    for (int i = 0; i <= n; ++i) {
      Point p{0, 0};
      char flag = 0;
      if (i < n) {
        s_->Get(DT_POINT, &p, sizeof p, A_TRACKER, t_, TrkF::PlanarMaskVerts, i);
        s_->Get(DT_CHAR, &flag, 1, A_TRACKER, t_, TrkF::PlanarMaskFlags, i);
      }
      // Vertex 0 opens a mask whether or not its flag says so, which is why the test asks for i >
      // 0.
      if (i == n || (i > 0 && (flag & kMaskFirst))) {
        if (!o_->masks.empty()) Finish(&o_->masks.back(), xy, sharp, a);
        xy.clear();
        sharp.clear();
        if (i == n) break;
      }
      if (xy.empty()) {
        o_->masks.emplace_back();
        PlanarMaskLook& m = o_->masks.back();
        m.first = i;
        m.minus = (flag & kMaskMinus) != 0;
        m.selected = owner == t_ && selectedMask == i;
      }
      xy.push_back(p.x);
      xy.push_back(p.y / a);
      sharp.push_back((flag & kMaskSharp) ? 1 : 0);
      const double st[2] = {p.x, p.y};
      double uv[2];
      ZPlaneToImage(st, o_->records, o_->is3D, uv);
      o_->masks.back().vertices.push_back(ClientPoint(uv));
    }
  }

  // The mask's outline through the plane; each piece remembers the control
  // vertex it leaves from (the curve passes through its vertices).
  void Finish(PlanarMaskLook* m, const std::vector<double>& xy, const std::vector<unsigned char>& sharp,
              double a) const {
    const int n = static_cast<int>(sharp.size());
    if (n < 2) return;
    std::vector<double> line;
    if (gHooks.maskOutline) gHooks.maskOutline(n, xy.data(), sharp.data(), 0.001, &line);
    // Without a usable outline from the hook, the mask becomes a closed polygon: its vertices
    // joined by straight lines, with the first repeated at the end.
    if (line.size() < 4) {
      line.assign(xy.begin(), xy.end());
      line.push_back(xy[0]);
      line.push_back(xy[1]);
    }
    int vertex = 0;
    const size_t points = line.size() / 2;
    for (size_t k = 0; k < points; ++k) {
      const double st[2] = {line[2 * k], a * line[2 * k + 1]};
      double uv[2];
      ZPlaneToImage(st, o_->records, o_->is3D, uv);
      m->outline.push_back(ClientPoint(uv));
      const int next = vertex + 1;
      // Moves on when an outline point coincides with the next control vertex, so the outline must
      // visit them in order. A triangle drawn as v0, v1, v2, v0 gives the pieces 0, 1, 2; the
      // closing piece stays with the last vertex.
      if (k > 0 && next < n && std::fabs(line[2 * k] - xy[2 * next]) < 1e-9 &&
          std::fabs(line[2 * k + 1] - xy[2 * next + 1]) < 1e-9)
        vertex = next;
      if (k + 1 < points) m->pieceVertex.push_back(vertex);
    }
  }

  CamView* v_;
  QilI* s_;
  int t_, f_;
  PlanarLook* o_;
  double aspect_ = 1;
  double image_[8] = {};
};

void Line(HDC dc, POINT a, POINT b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

// Corners 1 and 2 are opposite each other, so the path runs 0, 1, 3, 2, 0; plain index order would
// draw crossing lines.
void Quad(HDC dc, const POINT* q) {
  MoveToEx(dc, q[0].x, q[0].y, nullptr);
  LineTo(dc, q[1].x, q[1].y);
  LineTo(dc, q[3].x, q[3].y);
  LineTo(dc, q[2].x, q[2].y);
  LineTo(dc, q[0].x, q[0].y);
}

void HandleSquare(HDC dc, POINT p, int h, COLORREF colour) {
  // FillRect leaves out the right and bottom edges, so the square is 2h + 1 pixels wide: h = 3 at
  // x = 100 fills 96 to 102.
  RECT r{p.x - h - 1, p.y - h - 1, p.x + h, p.y + h};
  FillRect(dc, &r, CamCachedBrush(colour));
}

}  // namespace

void InstallCamPlanarHooks(const CamPlanarHooks& hooks) { gHooks = hooks; }
const CamPlanarHooks& TheCamPlanarHooks() { return gHooks; }

void ReadPlanarLook(CamView* view, int tracker, int frame, PlanarLook* out) {
  *out = PlanarLook();
  LookReader(view, tracker, frame, out).Read();
}

// For the view's own tracker an invalid position outranks its own colour, and that outranks the
// zero-weighted and normal colours. A pen width of 0 draws a line one pixel wide in GDI.
int PlanarBaseColour(const PlanarLook& k, int lineWidth, int* width) {
  if (k.ownObject && !k.cross) {
    *width = lineWidth;
    if (!k.valid) {
      *width = 0;
      return PrefColor(11);
    }
    if (k.ownColour != kNoOwnColour) return k.ownColour;
    return PrefColor(k.zwt ? 114 : 10);
  }
  *width = k.cross ? lineWidth : 0;
  return PrefColor(k.cross ? 288 : 24);
}

// Flashing outranks selection; -1 tells the painter to keep the base pen.
int PlanarOutlineColour(const PlanarLook& k, QilI* scene) {
  if (k.flashing) return PrefColor(scene->flashState == 1 ? 78 : 79);
  return k.selected ? PrefColor(9) : -1;
}

int CamView::TrackerLineWidth() const { return PrefInt(altSize ? kPrefAltLineWidth : kPrefTrackerLineWidth); }

void CamView::DrawPlanarTracker(HDC dc, int tracker, int frame) {
  PlanarLook k;
  ReadPlanarLook(this, tracker, frame, &k);
  const int w = TrackerLineWidth(), h = PrefInt(kPrefHandleSize);
  int baseWidth = 0;
  const int base = PlanarBaseColour(k, w, &baseWidth);
  HPEN basePen = CamCachedPen(static_cast<COLORREF>(base), baseWidth);
  HGDIOBJ old = SelectObject(dc, basePen);
  const COLORREF unkeyed = PrefColor(294), keyed = PrefColor(295);
  // Drawn before the validity test, so the search area shows even on a frame where the tracker has
  // no valid position.
  if (k.haveSearch) {
    Quad(dc, k.search);
    for (const POINT& p : k.search) HandleSquare(dc, p, h, k.searchKeyed ? keyed : unkeyed);
  }
  if (!k.valid) {
    SelectObject(dc, old);
    return;
  }
  for (size_t i = 0; i + 1 < k.grid.size(); i += 2) Line(dc, k.grid[i], k.grid[i + 1]);
  const int outline = PlanarOutlineColour(k, scene);
  // This pen covers both the corner quad and the cross; the grid before it and the pyramid after
  // it use the base pen.
  if (outline >= 0) SelectObject(dc, CamCachedPen(static_cast<COLORREF>(outline), w));
  Quad(dc, k.corner);
  if (k.handles)
    for (const POINT& p : k.corner) HandleSquare(dc, p, h, k.cornerKeyed ? keyed : unkeyed);
  Line(dc, k.crossArm[0], k.crossArm[1]);
  Line(dc, k.crossArm[2], k.crossArm[3]);
  // The caller's pen goes back after each stage, so the DC never leaves this function holding one
  // of the cached pens.
  SelectObject(dc, old);
  if (k.pyramid) {
    SelectObject(dc, basePen);
    Line(dc, k.centre, k.apex);
    for (const POINT& p : k.corner) Line(dc, p, k.apex);
    if (k.handles) HandleSquare(dc, k.apex, h, k.cornerKeyed ? keyed : unkeyed);
    SelectObject(dc, old);
  }
  for (const PlanarMaskLook& m : k.masks) {
    if (m.outline.size() >= 2) {
      // The width depends only on whether w is zero: 1 pixel for w = 0, otherwise 2, and one more
      // for the selected mask.
      const int width = 2 + (m.selected ? 1 : 0) - (w == 0 ? 1 : 0);
      SelectObject(dc, CamCachedPen(PrefColor(m.minus ? 291 : 290), width));
      MoveToEx(dc, m.outline[0].x, m.outline[0].y, nullptr);
      for (size_t i = 1; i < m.outline.size(); ++i) LineTo(dc, m.outline[i].x, m.outline[i].y);
      SelectObject(dc, old);
    }
    if (m.selected && k.maskHandles)
      for (const POINT& p : m.vertices) {
        // These squares are centred on the vertex, unlike HandleSquare's: h = 3 at x = 100 fills
        // 97 to 103.
        RECT r{p.x - h, p.y - h, p.x + h + 1, p.y + h + 1};
        FillRect(dc, &r, CamCachedBrush(PrefColor(9)));
      }
  }
}
