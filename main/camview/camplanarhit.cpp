// Which part of a planar tracker lies under a client point: the parts of
// its picture (camplanar.cpp) plus the invisible rotation handles beyond
// the corners, and the solved and seed marks, tested in a fixed order.
#include <cstdio>
#include <cmath>
#include <cstdlib>

#include "camview/camplanar.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/linepick.h"

namespace {

constexpr double kBeyond = 8;  // pixels beyond a corner, away from the centre

// Keeps a reference to the look, not a copy, so the look must outlive this object.
class PlanarHit {
 public:
  PlanarHit(const PlanarLook& k, POINT pt) : k_(k), pt_(pt) {
    // The tolerance applies to each side of a point, inclusive: a sum of 5 accepts an 11 by 11
    // pixel square. It serves the point tests only; line tests use PointNearSegment's own reach.
    tol_ = PrefInt(kPrefHandleSize) + PrefInt(kPrefHandleSlop);
  }

  bool Box(POINT p) const { return std::abs(pt_.x - p.x) <= tol_ && std::abs(pt_.y - p.y) <= tol_; }
  bool Near(POINT a, POINT b) const { return PointNearSegment(a, b, pt_); }
  // The quad's edges TL-TR, TR-BR, BR-BL, BL-TL.
  bool NearQuad(const POINT* q) const {
    return Near(q[0], q[1]) || Near(q[1], q[3]) || Near(q[3], q[2]) || Near(q[2], q[0]);
  }
  // The index of the point 8 pixels beyond a corner of the quad (from its
  // mean) under the point, else -1.
  int Beyond(const double* d) const {
    // The unrounded corners are used here, so the direction away from the mean does not jitter
    // with pixel rounding on small quads.
    const double gx = (d[0] + d[2] + d[4] + d[6]) / 4, gy = (d[1] + d[3] + d[5] + d[7]) / 4;
    for (int c = 0; c < 4; ++c) {
      const double dx = d[2 * c] - gx, dy = d[2 * c + 1] - gy;
      double l = std::hypot(dx, dy);
      // A corner lying on the mean has no direction; length 1 avoids dividing by zero and puts its
      // handle on the mean itself.
      if (!(l > 0)) l = 1;
      // Scales the corner's offset from the mean by (l + 8) / l. With the mean at (100,100) and a
      // corner at (130,140), l is 50 and the factor 1.16, so the handle is at (135,146) after
      // rounding.
      const POINT p{static_cast<LONG>(std::lround(gx + dx * (l + kBeyond) / l)),
                    static_cast<LONG>(std::lround(gy + dy * (l + kBeyond) / l))};
      if (Box(p)) return c;
    }
    return -1;
  }
  // Where corner boxes overlap, the lowest index wins.
  int BoxOf(const POINT* q) const {
    for (int c = 0; c < 4; ++c)
      if (Box(q[c])) return c;
    return -1;
  }

  // The first match wins, so small parts come before the lines they sit on: a corner handle would
  // otherwise be taken for the outline passing through it. The caller sets *element and *mask to
  // -1 first, and a failed corner test writes -1 again, so a line hit reports element -1.
  int Test(int* element, int* mask) const {
    if (Near(k_.crossArm[0], k_.crossArm[1]) || Near(k_.crossArm[2], k_.crossArm[3])) return kPlanarHitCentre;
    if (k_.valid) {
      // Masks come before the corners and the outline, so a mask part lying over one of them is
      // the one picked.
      if (int code = Masks(element, mask)) return code;
      if (k_.handles) {
        if ((*element = BoxOf(k_.corner)) >= 0) return kPlanarHitCorner;
        if ((*element = Beyond(k_.cornerD)) >= 0) return kPlanarHitBeyondCorner;
      }
      // The outline, the pyramid's edges and the grid lines share one code, so a caller cannot
      // tell them apart.
      if (NearQuad(k_.corner)) return kPlanarHitLine;
      if (k_.pyramid) {
        if (k_.handles && Box(k_.apex)) return kPlanarHitApex;
        if (Near(k_.centre, k_.apex)) return kPlanarHitLine;
        for (const POINT& c : k_.corner)
          if (Near(c, k_.apex)) return kPlanarHitLine;
      }
      // The grid holds separate segments, hence the step of 2. Writing i + 1 < size() rather than
      // i < size() - 1 keeps an empty grid from wrapping the unsigned size.
      for (size_t i = 0; i + 1 < k_.grid.size(); i += 2)
        if (Near(k_.grid[i], k_.grid[i + 1])) return kPlanarHitLine;
    }
    // Lies outside the valid block, so the search region can still be picked when the tracker
    // itself has no valid position at the frame.
    if (k_.haveSearch) {
      if ((*element = BoxOf(k_.search)) >= 0) return kPlanarHitSearchCorner;
      if ((*element = Beyond(k_.searchD)) >= 0) return kPlanarHitBeyondSearch;
      if (NearQuad(k_.search)) return kPlanarHitSearchEdge;
    }
    *element = -1;
    return 0;
  }

 private:
  // Masks are tried in list order, each one completely: an earlier mask's curve is found before a
  // later mask's vertex. *element counts within the mask, while *mask is the mask's first vertex
  // in the tracker's list, so element 2 with mask 4 is vertex 6 of that list.
  int Masks(int* element, int* mask) const {
    for (const PlanarMaskLook& m : k_.masks) {
      if (m.selected && k_.maskHandles) {
        for (size_t i = 0; i < m.vertices.size(); ++i)
          if (Box(m.vertices[i])) {
            *element = static_cast<int>(i);
            *mask = m.first;
            return kPlanarHitMaskVertex;
          }
      }
      // Piece i runs from outline point i to i + 1, so pieceVertex needs an entry for each piece,
      // one fewer than the outline's points.
      for (size_t i = 0; i + 1 < m.outline.size(); ++i)
        if (Near(m.outline[i], m.outline[i + 1])) {
          *element = m.pieceVertex[i];
          *mask = m.first;
          return kPlanarHitMaskCurve;
        }
    }
    return 0;
  }

  const PlanarLook& k_;
  POINT pt_;
  int tol_ = 0;
};

// Without a map nothing is visible and *out is left unset; with one, *out is filled even for an
// invisible point. Callers must test the result before they use the point.
bool Projected(Map3DCamView* map, const double w[3], POINT* out) {
  if (!map) return false;
  Map3DPixel px;
  const bool visible = map->ProjectPoint(w, &px, nullptr);
  *out = POINT{px.x, px.y};
  return visible;
}

constexpr int kCursorCross = 32515, kCursorSizeAll = 32646, kCursorSizeNWSE = 32642;

// A drag of a whole outline moves it; a point is placed precisely; the
// points beyond the corners turn the quad.
const PlanarPartInfo kParts[] = {
    {kPlanarHitCentre, kCursorCross},
    {kPlanarHitMaskVertex, kCursorCross},
    {kPlanarHitMaskCurve, 0},
    {kPlanarHitCorner, kCursorCross},
    {kPlanarHitBeyondCorner, kCursorSizeNWSE},
    {kPlanarHitLine, kCursorSizeAll},
    {kPlanarHitApex, kCursorCross},
    {kPlanarHitSearchCorner, kCursorCross},
    {kPlanarHitBeyondSearch, kCursorSizeNWSE},
    {kPlanarHitSearchEdge, kCursorSizeAll},
    {kPlanarHitSolved, 0},
    {kPlanarHitSeed, 0},
};

}  // namespace

const PlanarPartInfo* FindPlanarPart(int code) {
  // Codes are matched by equality, not as bit masks, so a combination of two codes finds nothing.
  for (const PlanarPartInfo& p : kParts)
    if (p.code == code) return &p;
  return nullptr;
}

std::string PlanarPartTip(const std::string& description, int code, int element, int spline) {
  static const char* const kCorners[] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
  // An element outside 0..3 gives an empty corner name rather than reading past the table.
  const char* corner = element >= 0 && element < 4 ? kCorners[element] : "";
  const char* name = description.c_str();
  // snprintf cuts a longer text to 511 characters and still ends it with a null; the default case
  // returns the description uncut.
  char text[512];
  switch (code) {
    case kPlanarHitSearchEdge: std::snprintf(text, sizeof text, "%s Search Area", name); break;
    case kPlanarHitSearchCorner: std::snprintf(text, sizeof text, "%s Search %s", name, corner); break;
    case kPlanarHitCorner: std::snprintf(text, sizeof text, "%s %s", name, corner); break;
    case kPlanarHitCentre: std::snprintf(text, sizeof text, "%s Center Point", name); break;
    // Splines and control points count from 0 in the code and from 1 on screen: spline 0, element
    // 2 reads "Spline 1 CP #3".
    case kPlanarHitMaskCurve: std::snprintf(text, sizeof text, "%s Spline %d", name, spline + 1); break;
    case kPlanarHitMaskVertex:
      std::snprintf(text, sizeof text, "%s Spline %d CP #%d", name, spline + 1, element + 1);
      break;
    case kPlanarHitApex: std::snprintf(text, sizeof text, "%s 3D Orientation Apex", name); break;
    case kPlanarHitBeyondCorner: std::snprintf(text, sizeof text, "%s Rotation handle", name); break;
    case kPlanarHitBeyondSearch: std::snprintf(text, sizeof text, "%s Search Rotation handle", name); break;
    default: return description;
  }
  return text;
}

// Reads a fresh look and tests its parts first; the solved and seed marks are tried only when none
// of those matched. element and mask may be null, and both are -1 on a miss and for the two marks.
int CamView::HitPlanarTracker(int tracker, POINT pt, int frame, Map3DCamView* map, int* element, int* mask) {
  int e = -1, m = -1;
  if (element) *element = -1;
  if (mask) *mask = -1;
  PlanarLook k;
  ReadPlanarLook(this, tracker, frame, &k);
  int code = PlanarHit(k, pt).Test(&e, &m);
  // The solved mark is an X: two diagonals reaching 4 pixels from the projected position. It needs
  // its view flag, a solve state, a world position and a map.
  if (!code && (scene->viewFlags & (1u << 2)) && scene->GetInt(A_TRACKER, tracker, TrkF::SolveState)) {
    Vector w;
    POINT p;
    if (scene->GetWorldPos3D(tracker, frame, &w)) {
      const double q[3] = {w.x, w.y, w.z};
      if (Projected(map, q, &p) &&
          (PointNearSegment({p.x - 4, p.y - 4}, {p.x + 4, p.y + 4}, pt) ||
           PointNearSegment({p.x + 4, p.y - 4}, {p.x - 4, p.y + 4}, pt)))
        code = kPlanarHitSolved;
    }
  }
  // The seed mark is an upright plus with arms of 4 pixels, and can be hit only on trackers of the
  // view's own object.
  if (!code && k.ownObject && (scene->viewFlags & (1u << 3)) && scene->GetInt(A_TRACKER, tracker, TrkF::IsSeed)) {
    double q[3];
    POINT p;
    scene->GetWorldLockPos(tracker, frame, q);
    if (Projected(map, q, &p) && (PointNearSegment({p.x - 4, p.y}, {p.x + 4, p.y}, pt) ||
                                  PointNearSegment({p.x, p.y - 4}, {p.x, p.y + 4}, pt)))
      code = kPlanarHitSeed;
  }
  if (code) {
    if (element) *element = e;
    if (mask) *mask = m;
  }
  return code;
}
