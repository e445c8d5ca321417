// The GDI picture of a viewport, back to front: background, grid, meshes,
// pivot boxes, lights, helper points, trackers, flash rings, cameras and
// objects with their paths, the lasso, the labels, the axis triad and the
// frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camview/camflex.h"
#include "camview/camlayers.h"
#include "mesh/data/meshrow.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/panels/map3dvpt.h"
#include "ui/panels/viewport.h"
#include "ui/panels/vpt_pvt.h"
#include "ui/panels/vpticons.h"
#include "ui/panels/vptscenemeshes.h"

namespace {

// Stored in a tracker's colour field, this value means no colour of its own. TrackerColour then
// goes on to choose a preference colour by the tracker's state.
constexpr COLORREF kNoOwnColour = 0x818283;

enum Colour : int {
  kBackground = kVptBackground,
  kGrid = kVptGrid,
  kMajorGrid = kVptMajorGrid,
  kAxes = kVptAxes,
  kLabels = kVptLabels,
  kPaths = kVptPaths,
  kPathKeys = kVptPathKeys,
  kSelectedTrackers = kVptSelectedTrackers,
  kTrackers = kVptTrackers,
  kOtherTrackers = kVptOtherTrackers,
  kSeeds = kVptSeeds,
  kSelectedObject = kVptSelectedObject,
  kPivot = kVptPivot,
  kSelectedMesh = kVptSelectedMesh,
  kLinkedTarget = kVptLinkedTarget,
  kFlashOn = kVptFlashOn,
  kFlashOff = kVptFlashOff,
  kNotExported = kVptNotExported,
  kZwtTrackers = kVptZwtTrackers,
  kAutoTrackers = kVptAutoTrackers,
  kFlashOutline = kVptFlashOutline,
};

// The one pen of a plain colour, made again only for another colour or
// width.
struct CachedPen {
  HPEN pen = nullptr;
  COLORREF colour = 0;
  int width = -1;
};
// Outlives any one Painter, so a run of marks in one colour reuses a single pen, across repaints
// too.
CachedPen gPen;

// The cache owns the pen it returns, so callers must not delete it. The handle is good only until
// a call with another colour or width: asking for red at 0 and then red at 2 deletes the first
// pen.
HPEN ColourPen(COLORREF colour, int width) {
  if (!gPen.pen || gPen.colour != colour || gPen.width != width) {
    if (gPen.pen) DeleteObject(gPen.pen);
    gPen.pen = CreatePen(PS_SOLID, width, colour);
    gPen.colour = colour;
    gPen.width = width;
  }
  return gPen.pen;
}

// LineTo leaves out its last pixel: from (0,0) to (3,0) it sets x = 0, 1 and 2. Chained lines hide
// this, since the next one starts on the missing pixel; lone lines use Stroke.
void Line(HDC dc, POINT a, POINT b) {
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

// Both directions, so the end pixels are the same whichever way GDI leaves
// the last one out.
void Stroke(HDC dc, POINT a, POINT b) {
  Line(dc, a, b);
  Line(dc, b, a);
}

// Lives for a single paint. The constructor takes the frame number, line width and selection once,
// so every layer agrees on them, and Paint then draws the layers. PaintTo must call
// SetupOrientation before building one, because the triad reads the viewport's base matrix.
class Painter {
public:
  Painter(Viewport* view, HDC dc) : v_(view), s_(view->qi), dc_(dc), frame_(view->qi->currentFrame), map_(view) {
    map_.Setup(nullptr, frame_, nullptr);
    lineWidth_ = PrefInt(kPrefTrackerLineWidth);
    // The selection item belongs to this object and is deleted in the destructor. It may be null,
    // so each use tests it first.
    selection_ = GetSelectionThing(s_);
  }
  ~Painter() { delete selection_; }

  // Nothing here is depth sorted: a later call simply covers an earlier one, so the call order is
  // the stacking order. Grid must also come before Labels, because it sets the step that the
  // spacing label prints.
  void Paint() {
    const int w = v_->clientWidth, h = v_->clientHeight;
    HBRUSH brush = CreateSolidBrush(PrefColor(kBackground));
    RECT all{0, 0, w, h};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
    // The pen found on the device context is kept here and put back as the last step, so no pen
    // used by the layers stays selected after the paint.
    previousPen_ = SelectObject(dc_, GetStockObject(BLACK_PEN));
    Grid();
    DrawSceneMeshes(s_, frame_, dc_, &map_);
    MeshPivots();
    CamGdiSink lights(dc_);
    for (int l = 0; l < s_->GetCount(A_LIGHT); ++l) DrawLightInView(s_, l, frame_, &lights, &map_);
    Helpers();
    // Arrow leaves its own alignment on the device context, and a back buffer carries that into
    // the next paint. Name passes DrawText a rectangle measured from its left and top, so the
    // alignment is reset before any tracker is drawn.
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    // PaintGDI sets this mode only when it paints straight to the window; the buffered route
    // depends on this line to keep text from filling a box behind itself.
    SetBkMode(dc_, TRANSPARENT);
    Trackers();
    FlashRings();
    for (int k = 0; k < s_->GetCount(A_OBJ); ++k)
      if (s_->GetInt(A_OBJ, k, ObjF::Show)) {
        // The path goes first so that an object's icon lies over its own path. A later object's
        // path can still cross an earlier object's icon.
        Path(k);
        Icon(k);
      }
    Lasso();
    Labels();
    Triad();
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    // The last visible column and row are w - 1 and h - 1, so a 200 by 100 client has its far
    // corner at (199, 99). Ending back at (0, 0) closes the frame.
    const POINT corners[5] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}};
    MoveToEx(dc_, 0, 0, nullptr);
    for (int i = 1; i < 5; ++i) LineTo(dc_, corners[i].x, corners[i].y);
    SelectObject(dc_, previousPen_);
  }

private:
  void Pen(int colourIndex, int width) { SelectObject(dc_, GetPrefPen(colourIndex, width)); }
  // The bool only selects this overload. Without it a COLORREF would convert to int and be taken
  // as a preference colour number by the two-argument Pen.
  void Pen(COLORREF colour, int width, bool plain) {
    (void)plain;
    SelectObject(dc_, ColourPen(colour, width));
  }

  // Lines u = k·step (vertical) and v = k·step (horizontal) from the
  // multiple nearest the centre outwards while they stay in the client.
  void GridLines(double step) {
    const int w = v_->clientWidth, h = v_->clientHeight;
    const double z = v_->zoom;
    const double cu = v_->centre[0], cv = v_->centre[1];
    // The view centre lands on the middle pixel. With centre 3, zoom 10 and width 200, u = 5 gives
    // (5 - 3) * 10 + 100 = 120. The vertical version subtracts the other way round because client
    // y grows downward.
    const auto xOf = [&](double u) { return (u - cu) * z + (w >> 1); };
    const auto yOf = [&](double vv) { return (cv - vv) * z + (h >> 1); };
    const double ku = std::round(cu / step), kv = std::round(cv / step);
    // One walk goes up from the nearest multiple and the other starts one below it, so the middle
    // line is not drawn twice. Positions come from k * step rather than from a running sum, which
    // keeps rounding errors from piling up.
    for (int dir : {1, -1})
      for (double k = dir > 0 ? ku : ku - 1;; k += dir) {
        const double x = xOf(k * step);
        // Written as a negated range test so that a NaN position also ends the loop; x < 0 || x >
        // w would be false for NaN and let the walk run on.
        if (!(x >= 0 && x <= w)) break;
        Line(dc_, POINT{static_cast<int>(std::lround(x)), 0}, POINT{static_cast<int>(std::lround(x)), h});
      }
    for (int dir : {1, -1})
      for (double k = dir > 0 ? kv : kv - 1;; k += dir) {
        const double y = yOf(k * step);
        if (!(y >= 0 && y <= h)) break;
        Line(dc_, POINT{0, static_cast<int>(std::lround(y))}, POINT{w, static_cast<int>(std::lround(y))});
      }
  }

  void Grid() {
    // Kept in a member because Labels prints the same spacing later in the paint.
    step_ = VptGridStep(v_->zoom);
    Pen(kGrid, 0);
    GridLines(step_);
    Pen(kMajorGrid, 0);
    // Every tenth fine line is drawn over in the major colour, so this has to follow the fine
    // grid.
    GridLines(step_ * 10);
    Pen(kAxes, 0);
    const double origin[3] = {0, 0, 0};
    (void)origin;
    const int w = v_->clientWidth, h = v_->clientHeight;
    // World zero in pixels: with centre 3, zoom 10 and width 200 it is -30 + 100 = 70. There is no
    // range test, so an axis outside the client is left for GDI to clip.
    const int x = static_cast<int>(std::lround(-v_->centre[0] * v_->zoom + (w >> 1)));
    const int y = static_cast<int>(std::lround(v_->centre[1] * v_->zoom + (h >> 1)));
    Line(dc_, POINT{x, 0}, POINT{x, h});
    Line(dc_, POINT{0, y}, POINT{w, y});
  }

  // byIndex says which of the two colour arguments counts; the other is ignored. The sides run
  // head to tail, so the pixel each one leaves out is the first pixel of the next.
  void Box(POINT c, int colourIndex, COLORREF colour, bool byIndex) {
    if (byIndex) Pen(colourIndex, 0);
    else Pen(colour, 0, true);
    const POINT a{c.x - 4, c.y - 4}, b{c.x + 4, c.y - 4}, d{c.x + 4, c.y + 4}, e{c.x - 4, c.y + 4};
    Line(dc_, a, b);
    Line(dc_, b, d);
    Line(dc_, d, e);
    Line(dc_, e, a);
  }

  // Draws at most one box. The selected item gets the pivot colour when the viewport agrees to
  // show it; failing that, any item with a mesh gets a box in its own colour while pivots are
  // being edited. A selected mesh the viewport refuses can therefore still get the second kind.
  void PivotBox(Thing* item, const double pos[3]) {
    const POINT c = v_->Project(pos);
    const bool isSelection = selection_ && item->IsSame(selection_);
    if (isSelection && v_->ShowsPivotBox(item)) {
      Box(c, kPivot, 0, true);
    } else if (item->GetMesh() >= 0 && s_->ui.editPivots) {
      Box(c, 0, static_cast<COLORREF>(item->GetColor()), false);
    }
  }

  void MeshPivots() {
    for (int m = 0; m < s_->GetCount(A_MESH); ++m) {
      Transform world;
      GetMeshWorldTransform(s_, m, frame_, &world);
      Thing* item = MakeCheckedThing(s_, KIND_MESH, m);
      if (!item) continue;
      // Elements 9 to 11 of a Transform hold its translation, as VptPlanarCorners shows by adding
      // them after the rotation. The pointer thus passes the mesh's world position.
      PivotBox(item, &world.m[9]);
      delete item;
    }
  }

  void Helpers() {
    // With no helper selected this is -1, which matches no row, so each helper keeps its own
    // colour.
    const int sel = selection_ && selection_->GetKind() == KIND_EXTRA ? selection_->GetCode() : -1;
    for (int i = 0; i < s_->GetCount(A_HELPER); ++i) {
      if (!s_->GetInt(A_HELPER, i, HelpF::Show)) continue;
      Vector v{};
      s_->Get(DT_VECTOR, &v, sizeof v, A_HELPER, i, HelpF::Pos);
      const double p[3] = {v.x, v.y, v.z};
      const POINT c = v_->Project(p);
      const COLORREF colour = i == sel ? PrefColor(kSelectedMesh) : s_->GetInt(A_HELPER, i, HelpF::Color);
      Pen(colour, lineWidth_, true);
      // Stroke draws each diagonal both ways, so the cross reaches all four tips, 4 pixels from
      // the centre, and looks symmetric.
      Stroke(dc_, POINT{c.x - 4, c.y - 4}, POINT{c.x + 4, c.y + 4});
      Stroke(dc_, POINT{c.x + 4, c.y - 4}, POINT{c.x - 4, c.y + 4});
    }
  }

  bool Flashing(int t) const {
    // A negative flashState means nothing flashes. Zero and positive values are the two halves of
    // the blink, which Tracker turns into the off and on colours.
    if (s_->flashState < 0) return false;
    for (int k = 0; k < s_->flashTrackers.Count(); ++k)
      if (s_->flashTrackers[k] == t) return true;
    return false;
  }

  // Draws other objects' trackers first, then the active object's unselected ones, then the
  // selected list, so the marks being worked on end up on top. With a single object the first pass
  // is skipped.
  void Trackers() {
    const int active = s_->activeObject.row;
    const int n = s_->GetCount(A_TRACKER);
    if (s_->GetCount(A_OBJ) > 1)
      for (int t = 0; t < n; ++t)
        if (s_->GetInt(A_TRACKER, t, TrkF::Owner) != active) Tracker(t);
    for (int t = 0; t < n; ++t)
      if (s_->GetInt(A_TRACKER, t, TrkF::Owner) == active && !s_->GetInt(A_TRACKER, t, TrkF::Selected)) Tracker(t);
    // The last pass walks the selection list rather than the Selected flags tested above, so the
    // list is refreshed just before it is read.
    s_->RefreshSelection();
    for (int i = 0; i < s_->SelectedCount(); ++i) Tracker(s_->GetSelected(i));
  }

  // The colour of a tracker by the pen rule, without the flash; width 0 for
  // the other objects' trackers.
  COLORREF TrackerColour(int t, int* width) {
    *width = lineWidth_;
    // The first test that holds decides, so the order is the priority: selected, other object, own
    // colour, zero weighted, not exported, from a blip, plain. An exported tracker of the active
    // object with no own colour and BlipSource 5 falls through to the automatic tracker colour.
    if (s_->GetInt(A_TRACKER, t, TrkF::Selected)) return PrefColor(kSelectedTrackers);
    if (s_->GetInt(A_TRACKER, t, TrkF::Owner) != s_->activeObject.row) {
      *width = 0;
      return PrefColor(kOtherTrackers);
    }
    // Bit 8 of taffyFlags switches the whole display to the alternate colour field. The no-colour
    // value is tested in whichever field was read.
    const int own = s_->GetInt(A_TRACKER, t, (s_->taffyFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color);
    if (static_cast<COLORREF>(own) != kNoOwnColour) return static_cast<COLORREF>(own);
    if (s_->GetInt(A_TRACKER, t, TrkF::ZeroWeighted)) return PrefColor(kZwtTrackers);
    if (!s_->GetInt(A_TRACKER, t, TrkF::IsExported)) return PrefColor(kNotExported);
    if (s_->GetInt(A_TRACKER, t, TrkF::BlipSource) >= 0) return PrefColor(kAutoTrackers);
    return PrefColor(kTrackers);
  }

  void Tracker(int t) {
    if (!VptTrackerShown(s_, t)) return;
    int width = 0;
    COLORREF colour = TrackerColour(t, &width);
    // Saved before the flash changes the colour, so the name keeps a steady colour while the mark
    // blinks.
    const COLORREF textColour = colour;
    if (Flashing(t)) {
      colour = PrefColor(s_->flashState != 0 ? kFlashOn : kFlashOff);
      // Other objects' trackers come with width 0; a flashing one is raised to the normal width.
      width = lineWidth_;
    }
    Pen(colour, width, true);
    bool drawn = false;
    POINT label{0, 0};
    double corners[4][3];
    if ((s_->viewFlags & 4u) && VptPlanarCorners(s_, t, frame_, corners)) {
      POINT outline[4];
      for (int i = 0; i < 4; ++i) outline[i] = v_->Project(corners[i]);
      for (int i = 0; i < 4; ++i) Line(dc_, outline[i], outline[(i + 1) % 4]);
      // Corners 1 and 3 are diagonal opposites, so their midpoint is the rectangle's centre, and
      // an orthographic view keeps midpoints. For (120, 80) and (80, 40) the label goes to (100,
      // 60).
      label = POINT{(outline[1].x + outline[3].x) / 2, (outline[1].y + outline[3].y) / 2};
      drawn = true;
    }
    Vector pos{};
    // Not an alternative to the outline: a planar tracker that also has a 3-D position gets both
    // marks, and the label then moves from the rectangle to the point.
    if ((s_->viewFlags & 4u) && s_->GetWorldPos3D(t, frame_, &pos)) {
      const double p[3] = {pos.x, pos.y, pos.z};
      const POINT c = v_->Project(p);
      if (s_->taffyFlags & 64u) {
        // A line one pixel long: its end is left out, so just the pixel at c is set.
        Line(dc_, c, POINT{c.x, c.y + 1});
        label = c;
      } else {
        const POINT a{c.x - 4, c.y - 4}, b{c.x + 4, c.y + 4}, d{c.x + 4, c.y - 4}, e{c.x - 4, c.y + 4};
        if (lineWidth_ == 0) {
          Stroke(dc_, a, b);
          Stroke(dc_, d, e);
        } else {
          Line(dc_, a, b);
          Line(dc_, d, e);
        }
        label = POINT{c.x, c.y + 4};
      }
      drawn = true;
      // LinkLine selects another pen, so it has to follow the mark. Seed selects its own pen and
      // is not affected.
      LinkLine(t, c);
    }
    if (drawn) Name(t, label, textColour);
    // Outside the drawn test on purpose of order: a tracker with no 3-D position at this frame can
    // still show where its seed or lock lies.
    Seed(t);
  }

  void LinkLine(int t, POINT from) {
    const int target = s_->GetInt(A_TRACKER, t, TrkF::Opposite);
    // The stored row may be negative for no link or lie past the end of the table, so it is
    // checked before the target is read. A target without a solve state gets no line.
    if (target < 0 || target >= s_->GetCount(A_TRACKER) || !s_->GetInt(A_TRACKER, target, TrkF::SolveState)) return;
    Vector q{};
    if (!s_->GetWorldPos3D(target, frame_, &q)) return;
    const double p[3] = {q.x, q.y, q.z};
    const POINT to = v_->Project(p);
    // Skips links too short to see: from (100, 50) to (101, 49) nothing is drawn, to (102, 50) a
    // line is.
    if (std::abs(to.x - from.x) <= 1 && std::abs(to.y - from.y) <= 1) return;
    Pen(kLinkedTarget, 0);
    Line(dc_, from, to);
  }

  void Name(int t, POINT at, COLORREF colour) {
    const unsigned f = s_->taffyFlags;
    if (!(f & 8u)) return;
    const bool selected = s_->GetInt(A_TRACKER, t, TrkF::Selected) != 0;
    // Bit 8 is the master switch; then bit 1 names every tracker, bit 4 the selected ones and bit
    // 2 those with no blip source. Flags of 12 therefore name the selected trackers only.
    const bool wanted = (f & 1u) || (selected && (f & 4u)) || (s_->GetInt(A_TRACKER, t, TrkF::BlipSource) < 0 && (f & 2u));
    if (!wanted) return;
    Str name;
    s_->GetString(&name, A_TRACKER, t, TrkF::Name);
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing, and DT_NOPREFIX prints an ampersand in a name as it
    // is. Both calls need the same DT_NOPREFIX or the measured width would not match.
    DrawText(dc_, name.Text(), name.Len(), &r, DT_CALCRECT | DT_NOPREFIX);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Centred under the anchor with a 2 pixel gap. For anchor (100, 60) and text 31 by 12, the
    // rectangle runs from (85, 62) to (116, 74).
    RECT place{at.x - w / 2, at.y + 2, at.x - w / 2 + w, at.y + 2 + h};
    SetTextColor(dc_, selected ? PrefColor(kSelectedTrackers) : colour);
    DrawText(dc_, name.Text(), name.Len(), &place, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  }

  // Draws an upright cross, which stays readable where it meets the diagonal cross of the solved
  // position. VptSeedLike limits it to the active object, and a tracker without a lock position is
  // skipped.
  void Seed(int t) {
    if (!(s_->viewFlags & 8u) || !VptSeedLike(s_, t)) return;
    double lock[3];
    if (!s_->GetWorldLockPos(t, frame_, lock)) return;
    const POINT c = v_->Project(lock);
    Pen(s_->GetInt(A_TRACKER, t, TrkF::Selected) ? kSelectedTrackers : kSeeds, lineWidth_);
    Stroke(dc_, POINT{c.x - 4, c.y}, POINT{c.x + 4, c.y});
    Stroke(dc_, POINT{c.x, c.y - 4}, POINT{c.x, c.y + 4});
  }

  void FlashRings() {
    if (s_->flashState < 0) return;
    // Ellipse fills its inside with the current brush, so the null brush is needed to keep the
    // tracker visible within the ring.
    HGDIOBJ brush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    for (int k = 0; k < s_->flashTrackers.Count(); ++k) {
      const int t = s_->flashTrackers[k];
      Vector pos{};
      // The flash list holds row numbers, so each is checked against the present tracker count.
      // VptTrackerShown is not asked, so a hidden tracker still gets its ring.
      if (t < 0 || t >= s_->GetCount(A_TRACKER) || !s_->GetWorldPos3D(t, frame_, &pos)) continue;
      const double p[3] = {pos.x, pos.y, pos.z};
      const POINT c = v_->Project(p);
      Pen(kFlashOutline, 5);
      Ellipse(dc_, c.x - 20, c.y - 20, c.x + 20, c.y + 20);
    }
    SelectObject(dc_, brush);
  }

  void Path(int k) {
    if (!VptPathShown(s_, selection_, k)) return;
    const int shot = s_->GetInt(A_OBJ, k, ObjF::Shot);
    const int start = s_->GetInt(A_SHOT, shot, ShotF::Start), stop = s_->GetInt(A_SHOT, shot, ShotF::Stop);
    if (stop < start) return;
    if (s_->objectColorPath) Pen(static_cast<COLORREF>(s_->GetInt(A_OBJ, k, ObjF::Color)), 0, true);
    else Pen(kPaths, 0);
    std::vector<POINT> keys;
    OldTransformKey pose{};
    s_->GetObjPose(ObjRef{k}, start, &pose, kPathSolvedElseSeed);
    POINT last = v_->Project(&pose.xform.m[9]);
    if (pose.state == 2) keys.push_back(last);
    // The solved path is used when it has records and bit 17 of viewFlags is clear; otherwise the
    // seed path is drawn.
    const bool solved = s_->GetSafeCount(A_OBJ, k, ObjF::SolvedPath) > 0 && !(s_->viewFlags & (1u << 17));
    const int field = solved ? ObjF::SolvedPath : ObjF::SeedPath;
    const int n = s_->GetSafeCount(A_OBJ, k, field);
    // An empty channel has no record to read: the line stops at its start.
    for (int f = start + 1; n > 0 && f <= stop; ++f) {
      HexKey key{};
      // A channel shorter than the shot repeats its last record: with 50 records, frame 70 reads
      // record 49. Records with state 0 are passed over, and the line bridges the gap to the next
      // usable one.
      s_->Get(DT_HEXKEY, &key, sizeof key, A_OBJ, k, field, std::min(f, n - 1));
      if (key.state == 0) continue;
      const double p[3] = {key.x, key.y, key.z};
      const POINT next = v_->Project(p);
      Line(dc_, last, next);
      last = next;
      if (key.state == 2) keys.push_back(next);
    }
    // Key marks belong to the seed path, so they are left out under the same condition that chose
    // the solved path above.
    if (!s_->showSeedKeys || (s_->GetSafeCount(A_OBJ, k, ObjF::SolvedPath) > 0 && !(s_->viewFlags & (1u << 17))))
      return;
    Pen(kPathKeys, 0);
    for (POINT c : keys) {
      // Running to +2 makes up for the end pixel LineTo omits, so each stroke covers offsets -1 to
      // +1 and the mark is 3 pixels wide.
      Line(dc_, POINT{c.x - 1, c.y - 1}, POINT{c.x + 2, c.y + 2});
      Line(dc_, POINT{c.x - 1, c.y + 1}, POINT{c.x + 2, c.y - 2});
    }
  }

  void Icon(int k) {
    const bool selected = selection_ && selection_->GetObject().row == k &&
                          (selection_->GetKind() == KIND_CAMERA || selection_->GetKind() == KIND_OBJECT);
    if (selected) Pen(kSelectedObject, 0);
    else Pen(static_cast<COLORREF>(s_->GetInt(A_OBJ, k, ObjF::Color)), 0, true);
    std::vector<VptSegment> edges;
    ObjectSegments(v_, k, frame_, &edges);
    for (const auto& e : edges) Line(dc_, e.a, e.b);
    // Only an object that is its own host is given a camera item and a pivot box.
    if (s_->GetInt(A_OBJ, k, ObjF::Host) == k) {
      Thing* item = MakeCheckedThing(s_, KIND_CAMERA, k);
      if (!item) return;
      OldTransformKey pose{};
      s_->GetObjPose(ObjRef{k}, frame_, &pose, kPathSolvedElseSeed);
      PivotBox(item, &pose.xform.m[9]);
      delete item;
    }
  }

  // Dashes 8 pixels long alternating white and black, the phase carried
  // from edge to edge.
  void Lasso() {
    if (v_->lasso.size() < 2) return;
    HPEN white = CreatePen(PS_SOLID, 0, 0xffffff), black = CreatePen(PS_SOLID, 0, 0x000000);
    // Closes a copy, so the viewport's own lasso stays open for the mouse handling.
    std::vector<POINT> ring = v_->lasso;
    ring.push_back(ring.front());
    double phase = 0;
    bool isWhite = true;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      const double dx = ring[i + 1].x - ring[i].x, dy = ring[i + 1].y - ring[i].y;
      const double len = std::hypot(dx, dy);
      double at = 0;
      // A zero-length edge never enters the loop, which also keeps the divisions by len away from
      // zero.
      while (at < len) {
        // Stops at the end of the dash or of the edge, whichever is nearer. A 20 pixel edge gives
        // 8 white, 8 black and 4 white; the next edge starts at phase 4 and finishes that dash
        // with 4 more white.
        const double piece = std::min(8.0 - phase, len - at);
        SelectObject(dc_, isWhite ? white : black);
        const POINT a{static_cast<int>(std::lround(ring[i].x + dx * at / len)),
                      static_cast<int>(std::lround(ring[i].y + dy * at / len))};
        const POINT b{static_cast<int>(std::lround(ring[i].x + dx * (at + piece) / len)),
                      static_cast<int>(std::lround(ring[i].y + dy * (at + piece) / len))};
        Line(dc_, a, b);
        at += piece;
        phase += piece;
        if (phase >= 8) {
          phase = 0;
          isWhite = !isWhite;
        }
      }
    }
    // A pen must not be deleted while it is selected, so a stock pen takes its place first.
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    DeleteObject(white);
    DeleteObject(black);
  }

  void Labels() {
    SetTextColor(dc_, PrefColor(kLabels));
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    Str text(v_->name);
    if (s_->ui.editPivots) text.Append(" *** EDIT PIVOTS ***");
    TextOut(dc_, 4, 4, text.Text(), text.Len());
    if (!s_->showViewportSpacing) return;
    Str spacing;
    VptSpacingLabel(step_, &spacing);
    SetTextAlign(dc_, TA_RIGHT | TA_BOTTOM);
    TextOut(dc_, v_->clientWidth - 4, v_->clientHeight - 4, spacing.Text(), spacing.Len());
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
  }

  void Triad() {
    const int mode = s_->GetInt(A_SCENE, ScnF::AxisMode);
    double axes[3][3];
    VptTriadAxes(mode, axes);
    double tip[3][3];
    bool left = false, down = false;
    for (int i = 0; i < 3; ++i) {
      VptApply(v_->base, axes[i], tip[i]);
      // All three tips are worked out before the origin is fixed, because one axis pointing left
      // or down moves the whole triad. The offset is rounded first, so a slight tilt that covers
      // no pixel does not count.
      if (std::lround(tip[i][0] * 28) < 0) left = true;
      if (std::lround(tip[i][1] * 28) < 0) down = true;
    }
    // 42 is the 14 pixel margin plus the 28 pixel arrow: an axis pointing fully left ends at 42 -
    // 28 = 14, still inside the client.
    const POINT origin{left ? 42 : 14, v_->clientHeight - (down ? 42 : 14)};
    static const char* const kLetters[3] = {"X", "Y", "Z"};
    // COLORREF keeps red in its low byte, so these are red for X, green for Y and blue for Z.
    static const COLORREF kColours[3] = {0x0000ff, 0x00ff00, 0xff0000};
    for (int i = 0; i < 3; ++i) Arrow(origin, tip[i], kLetters[i], kColours[i]);
  }

  void Arrow(POINT origin, const double dir[3], const char* letter, COLORREF colour) {
    const POINT tip{origin.x + static_cast<int>(std::lround(dir[0] * 28)),
                    origin.y - static_cast<int>(std::lround(dir[1] * 28))};
    SetTextColor(dc_, colour);
    // The axis points along the line of sight, so there is no arrow to draw and len would be zero
    // below. The letter gets a suffix for the sign of the depth instead.
    if (tip.x == origin.x && tip.y == origin.y) {
      Str text(letter);
      text.Append(dir[2] >= 0 ? "t" : "a");
      SetTextAlign(dc_, TA_LEFT | TA_BOTTOM);
      TextOut(dc_, origin.x + 4, origin.y, text.Text(), text.Len());
      return;
    }
    Pen(colour, 0, true);
    Line(dc_, origin, tip);
    const double dx = origin.x - tip.x, dy = origin.y - tip.y, len = std::hypot(dx, dy);
    const double bx = 5 * dx / len, by = 5 * dy / len;
    // The head: the back vector turned ±45 degrees, about 7 pixels long.
    for (int sgn : {1, -1}) {
      // For an arrow pointing right the back vector is (-5, 0), which turns into (-5, -5) and (-5,
      // 5), each 5 * sqrt(2) or about 7.07 pixels long.
      const double hx = bx + sgn * -by, hy = by + sgn * bx;
      Line(dc_, tip, POINT{tip.x + static_cast<int>(std::lround(hx)), tip.y + static_cast<int>(std::lround(hy))});
    }
    // Puts the letter beyond the tip, on the side the arrow points to. A level arrow takes
    // TA_BOTTOM, so its letter sits above the line's end.
    UINT align = tip.x < origin.x ? TA_RIGHT : tip.x > origin.x ? TA_LEFT : TA_CENTER;
    align |= tip.y > origin.y ? TA_TOP : TA_BOTTOM;
    SetTextAlign(dc_, align);
    TextOut(dc_, tip.x, tip.y, letter, 1);
  }

  Viewport* v_;
  QilI* s_;
  HDC dc_;
  int frame_;
  Map3DVpt map_;
  int lineWidth_ = 2;
  double step_ = 1;
  Thing* selection_ = nullptr;
  HGDIOBJ previousPen_ = nullptr;
};

}  // namespace

void VptTriadAxes(int mode, double axes[3][3]) {
  static const double kAxes[3][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                                        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
  // Row i of the chosen table is the internal direction of shown axis i. In mode 1 shown Y is (0,
  // 0, 1) and shown Z is (0, -1, 0).
  const auto& m = kAxes[mode == 1 || mode == 2 ? mode : 0];
  std::copy(&m[0][0], &m[0][0] + 9, &axes[0][0]);
}

bool VptPathShown(QilI* s, Thing* selection, int k) {
  switch (s->showPathsFor) {
    case 1: return true;
    case 2:
    case 3: {
      const int kind = selection ? selection->GetKind() : -1;
      // A null selection became kind -1 above, so it fails here along with meshes, helpers and
      // other kinds.
      if (kind != KIND_CAMERA && kind != KIND_OBJECT) return false;
      const ObjRef o = selection->GetObject();
      if (o.row < 0) return false;
      return o.row == k || (s->showPathsFor == 3 && s->IsGeoHDescendant(ObjRef{k}, o));
    }
    default: return false;
  }
}

bool VptTrackerShown(QilI* s, int t) {
  if (!s->GetInt(A_TRACKER, t, TrkF::Show)) return false;
  // The two filters add up: with both bits set, a tracker must be selected and also belong to the
  // active object.
  if ((s->taffyFlags & (1u << 11)) && !s->GetInt(A_TRACKER, t, TrkF::Selected)) return false;
  if ((s->viewFlags & (1u << 10)) && s->GetInt(A_TRACKER, t, TrkF::Owner) != s->activeObject.row) return false;
  return true;
}

bool VptSeedLike(QilI* s, int t) {
  // The low three lock bits are tested together, so a lock on one axis is enough.
  return s->GetInt(A_TRACKER, t, TrkF::Owner) == s->activeObject.row &&
         (s->GetInt(A_TRACKER, t, TrkF::IsSeed) || (s->GetInt(A_TRACKER, t, TrkF::AxisLocks) & 7));
}

bool VptPlanarCorners(QilI* s, int t, int frame, double corners[4][3]) {
  Transform pose;
  double w = 0, h = 0;
  // The pose is asked for only when the planar bit is set. On false the caller's corners are left
  // unwritten.
  if (!(s->GetInt(A_TRACKER, t, TrkF::PlanarMotion) & 1) || !s->GetPlanar3DPose(t, frame, 0, &pose, nullptr, &w, &h))
    return false;
  const double local[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  for (int i = 0; i < 4; ++i) {
    const double inPlane[3] = {local[i][0], local[i][1], 0};
    // Rotates the corner, then adds the translation. With w = 4 and h = 2 the first corner starts
    // as (-2, -1, 0) in the plane.
    XformApplyRot(corners[i], inPlane, &pose);
    for (int k = 0; k < 3; ++k) corners[i][k] += pose.m[9 + k];
  }
  return true;
}

void Viewport::PaintTo(HDC dc) {
  SetupOrientation();
  HGDIOBJ font = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
  // The temporary Painter is gone by the end of this statement, so its selection item is freed
  // before the old font returns.
  Painter(this, dc).Paint();
  SelectObject(dc, font);
}

void Viewport::PaintGDI() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  ReadClientSize();
  // Buffering needs both the view flag and an existing back buffer; otherwise the picture is drawn
  // straight to the window.
  const bool buffered = (qi->viewFlags & 2u) && backDC;
  if (buffered) {
    PaintTo(backDC);
    BitBlt(dc, 0, 0, clientWidth, clientHeight, backDC, 0, 0, SRCCOPY);
  } else {
    SetBkMode(dc, TRANSPARENT);
    PaintTo(dc);
    SetBkMode(dc, OPAQUE);
  }
  EndPaint(window, &ps);
}
