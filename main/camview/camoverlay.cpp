// The tracker overlay: the view's selection map, and one tracker's trail,
// body, 3-D symbols, radar, name and flash ring, worked out once and drawn
// through a back end; the software back end (GDI) is here, the OpenGL one
// in camoverlaygl.cpp.
#include "camview/camoverlay.h"

#include "camview/camoverlay_pvt.h"

#include <cmath>
#include <map>
#include <utility>

#include "camview/camlayers.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "camview/camhooks.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// A tracker whose colour field holds this value has no colour of its own; its items then take the
// preference colour for their state.
constexpr int kNoOwnColour = 0x818283;

HPEN CachedPen(COLORREF colour, int width) { return CamCachedPen(colour, width); }
HBRUSH CachedBrush(COLORREF colour) { return CamCachedBrush(colour); }

// FillRect leaves out the right and bottom edges, so a square of 2h+1 pixels needs bounds 2h+1
// apart.
void Square(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, CachedBrush(colour));
}

// The software back end: GDI calls into the view's device context, every
// pen and brush it selected put back at the end.
class GdiInk : public OverlayInk {
 public:
  // Selecting a stock pen is the way to learn the caller's pen, which the destructor puts back.
  // The cached pens selected in between are not deleted here.
  explicit GdiInk(HDC dc) : dc_(dc), oldPen_(SelectObject(dc, GetStockObject(BLACK_PEN))) {}
  ~GdiInk() override { SelectObject(dc_, oldPen_); }
  void Pen(COLORREF colour, int width) override { SelectObject(dc_, CachedPen(colour, width)); }
  void Line(int x0, int y0, int x1, int y1) override {
    MoveToEx(dc_, x0, y0, nullptr);
    // LineTo stops short of its end pixel, so a line from x - 8 to x + 8 covers x - 8 to x + 7.
    LineTo(dc_, x1, y1);
  }
  void Tracker(bool, int lw) override { lw_ = lw; }
  void Polyline(const POINT* p, int n) override {
    if (n < 1) return;
    MoveToEx(dc_, p[0].x, p[0].y, nullptr);
    // MoveToEx has already placed point 0, so the loop starts at 1; a single point gets a
    // zero-length line to itself instead.
    for (int i = n == 1 ? 0 : 1; i < n; ++i) LineTo(dc_, p[i].x, p[i].y);
  }
  // Uses the line width kept by Tracker(), which must therefore come first. Since LineTo omits its
  // end, a one-pixel pen covers y - 1 and y when that width is non-zero, otherwise just y.
  void Dot(int x, int y) override { Line(x, lw_ ? y - 1 : y, x, y + 1); }
  void Handle(int x, int y, int h, COLORREF colour) override { Square(dc_, x - h - 1, y - h - 1, x + h, y + h, colour); }
  // Future squares are centred on the point, prior ones sit a pixel up and left: with hs 2 they
  // cover x - 2 to x + 2 and x - 3 to x + 1.
  void TrailPoint(int x, int y, bool future, int hs) override {
    if (future)
      Square(dc_, x - hs, y - hs, x + hs + 1, y + hs + 1, PrefColor(kFuture));
    else
      Square(dc_, x - hs - 1, y - hs - 1, x + hs, y + hs, PrefColor(kPrior));
  }
  void Radar(POINT c, double radius) override {
    const int r = static_cast<int>(std::lround(radius));
    Circle(c, r, PrefColor(kRadar), 2);
  }
  void FlashRing(POINT c) override { Circle(c, 20, PrefColor(kFlashOutline), 5); }
  void Name(const char* text, POINT anchor, COLORREF colour) override {
    SetTextColor(dc_, colour);
    SetBkMode(dc_, TRANSPARENT);
    // The first DrawText only measures; the second draws in a box of that size. A text 41 wide at
    // anchor x 100 runs from 80 to 121.
    RECT m{0, 0, 0, 0};
    DrawText(dc_, text, -1, &m, DT_CALCRECT | DT_NOPREFIX);
    const int w = m.right - m.left, h = m.bottom - m.top;
    RECT r{anchor.x - w / 2, anchor.y + 2, anchor.x - w / 2 + w, anchor.y + 2 + h};
    DrawText(dc_, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  void Planar(CamView* view, int t, int frame) override { view->DrawPlanarTracker(dc_, t, frame); }

 private:
  // The null brush keeps the image inside the circle visible. The brush is put back at once, but
  // the circle's pen stays selected, so a caller must set a pen before its next line.
  void Circle(POINT c, int r, COLORREF colour, int width) {
    SelectObject(dc_, CachedPen(colour, width));
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    Ellipse(dc_, c.x - r, c.y - r, c.x + r, c.y + r);
    SelectObject(dc_, oldBrush);
  }
  HDC dc_;
  HGDIOBJ oldPen_;
  int lw_ = 0;
};

// Everything one call needs of a tracker.
struct TrackerLook {
  // Table rows; -1 stands for none.
  int row = -1, owner = -1, shot = -1;
  bool ownObject = false, selected = false, crossSelected = false, flashing = false;
  bool locked = false, supervised = false, zwt = false;
  int ownColour = kNoOwnColour;
  bool valid = false, key = false;
  // The two positions are equal unless the tracker is valid at the frame and has an active offset,
  // which is then added to the display one.
  double rawU = 0, rawV = 0, u = 0, v = 0;  // raw and display position
  bool offsetActive = false;
  // Sizes are half extents in normalised units: a box reaches sizeW to each side of its centre,
  // and the search size is a margin added beyond that.
  double offU = 0, offV = 0, sizeW = 0, sizeH = 0, searchU = 0, searchV = 0;
};

// Draws one tracker at one frame. The constructor reads the tracker's state into t_, and Draw()
// then runs the items in a fixed order, each testing its own view flags and sending its primitives
// to the back end. The items share the name anchor, so a painter serves one tracker only.
class OverlayPainter {
 public:
  OverlayPainter(CamView* view, OverlayInk* ink, int tracker, int frame, Map3DCamView* map)
      : view_(view), s_(view->scene), ink_(ink), frame_(frame), map_(map) {
    Read(tracker);
    lw_ = PrefInt(kPrefTrackerLineWidth);
    hs_ = PrefInt(kPrefHandleSize);
  }

  // The order matters twice: later items paint over earlier ones, and the first item to set the
  // anchor decides where the name goes. Body comes before Solved, so the name hangs under the
  // solved point only when the body set no anchor.
  void Draw() {
    if (!s_->GetInt(A_TRACKER, t_.row, TrkF::Show)) return;
    ink_->Tracker(t_.ownObject, lw_);
    if (t_.shot == view_->shotRow && (s_->viewFlags & (1u << 8))) Trail();
    if (s_->viewFlags & (1u << 5)) Body();
    Seed();
    Solved();
    Radar();
    Name();
    Flash();
  }

 private:
  void Read(int row) {
    t_.row = row;
    t_.owner = s_->GetInt(A_TRACKER, row, TrkF::Owner);
    t_.shot = t_.owner >= 0 ? s_->GetInt(A_OBJ, t_.owner, ObjF::Shot) : -1;
    t_.ownObject = t_.owner == view_->objRow;
    // A tracker of another object never counts as selected here; it can only be cross-selected,
    // through the view's selection map.
    t_.selected = t_.ownObject && s_->GetInt(A_TRACKER, row, TrkF::Selected);
    t_.crossSelected =
        !t_.selected && row < view_->shownSelFlag.Count() && view_->shownSelFlag[row];
    // A negative flash state means nothing flashes; zero and positive values are the two phases
    // StatePen tells apart.
    if (s_->flashState >= 0) {
      for (int k = 0; k < s_->flashTrackers.Count(); ++k)
        t_.flashing |= s_->flashTrackers[k] == row;
    }
    t_.locked = s_->GetInt(A_TRACKER, row, TrkF::IsDone) != 0;
    t_.supervised = s_->GetInt(A_TRACKER, row, TrkF::BlipSource) < 0;
    t_.zwt = s_->GetInt(A_TRACKER, row, TrkF::ZeroWeighted) != 0;
    t_.ownColour = s_->GetInt(A_TRACKER, row,
                              (s_->trackerViewFlags & (1u << 8)) ? TrkF::AltColor : TrkF::Color);
    // Bit 4 of the result says the position is valid at the frame, bit 8 that there is a key on
    // it.
    int flags = s_->GetPos2D(row, frame_, &t_.rawU, &t_.rawV, nullptr, true);
    t_.valid = flags & 4;
    t_.key = flags & 8;
    t_.offsetActive = s_->IsOffsetActive(row, frame_);
    if (t_.offsetActive) s_->GetOffset(row, frame_, &t_.offU, &t_.offV);
    t_.u = t_.rawU;
    t_.v = t_.rawV;
    if (t_.valid && t_.offsetActive) {
      t_.u += t_.offU;
      t_.v += t_.offV;
    }
    // Read even when the position is not valid, because the predicted search box in Body needs
    // both sizes.
    s_->GetSizeWH(row, frame_, &t_.sizeW, &t_.sizeH);
    s_->GetSearchSize(row, frame_, &t_.searchU, &t_.searchV);
  }

  POINT Client(double u, double v) const {
    double ndc[2] = {u, v}, x, y;
    view_->NDCToClient(ndc, &x, &y);
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }

  void Pen(int colourIndex, int width) { ink_->Pen(PrefColor(colourIndex), width); }
  void OwnPen() { ink_->Pen(static_cast<COLORREF>(t_.ownColour), lw_); }
  void Line(int x0, int y0, int x1, int y1) { ink_->Line(x0, y0, x1, y1); }
  // The first corner is repeated to close the outline, since Polyline joins only consecutive
  // points.
  void Box(const RECT& r) {
    const POINT p[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    ink_->Polyline(p, 5);
  }

  // The state colour; `forAuto` is the diamond of an automatic tracker;
  // `dead` gives the dead colour in place of the own-object colours.
  void StatePen(bool forAuto = false, bool dead = false) {
    // The tests run from strongest to weakest: flashing hides the selection colour, selection
    // hides the tracker's own colour, and the dead colour is reached only by an own-object tracker
    // that is none of these.
    if (t_.flashing) return Pen(s_->flashState ? kFlashOn : kFlashOff, lw_);
    if (t_.selected) return Pen(kSelected, lw_);
    if (t_.crossSelected) return Pen(kCross, lw_);
    if (t_.ownObject) {
      if (dead) return Pen(kDead, 0);
      if (t_.ownColour != kNoOwnColour) return OwnPen();
      return Pen(forAuto ? kAuto : (t_.zwt ? kZwt : kTrackers), lw_);
    }
    Pen(kOther, 0);
  }

  void DrawDot(int x, int y) { ink_->Dot(x, y); }

  void SetAnchor(int x, int y) {
    // Later calls are ignored, so the first item drawn keeps the name.
    if (anchorSet_) return;
    anchorSet_ = true;
    anchor_ = POINT{x, y};
  }

  void Trail() {
    const int n = PrefInt(kPrefTrail);
    const int first = s_->GetInt(A_SHOT, t_.shot, ShotF::Start), last = s_->GetInt(A_SHOT, t_.shot, ShotF::Stop);
    const bool squares = view_->zoom > 4;
    POINT start = Client(t_.u, t_.v);
    ink_->Smooth(true);
    // Future first, then prior, both from the current position; the prior square therefore lies on
    // top at the shared start point.
    for (int dir = 1; dir >= -1; dir -= 2) {
      Pen(dir > 0 ? kFuture : kPrior, 0);
      pts_.clear();
      pts_.push_back(start);
      for (int k = 1; k <= n; ++k) {
        int f = frame_ + dir * k;
        // The trail ends at the shot's limits or at the first frame without a valid position; it
        // does not bridge gaps. At frame 10 with n 5 and a last frame of 12, the future part holds
        // frames 10, 11 and 12.
        if (f < first || f > last) break;
        double u, v;
        if (!(s_->GetPos2D(t_.row, f, &u, &v) & 4)) break;
        pts_.push_back(Client(u, v));
      }
      ink_->Polyline(pts_.data(), static_cast<int>(pts_.size()));
      if (!squares) continue;
      for (const POINT& p : pts_) ink_->TrailPoint(p.x, p.y, dir > 0, hs_);
    }
    ink_->Smooth(false);
  }

  RECT BoxAround(double u, double v, double hw, double hh) const {
    POINT a = Client(u - hw, v - hh), b = Client(u + hw, v + hh);
    return RECT{a.x, a.y, b.x, b.y};
  }

  // Resize handles appear only for the sole selected tracker, while it is unlocked and the first
  // panel window exists.
  bool Handles() const {
    const TrackerAccess& ta = *s_;
    return ta.selected.Count() == 1 && ta.selected[0] == t_.row && !t_.locked &&
           s_->panelWindows[0] != nullptr;
  }

  // The end of a link or axis symbol: the projected solved position when
  // solved and visible, else the position at the frame when valid.
  bool LinkEnd(int row, POINT* out) {
    Vector w;
    if (s_->GetInt(A_TRACKER, row, TrkF::SolveState) && s_->GetWorldPos3D(row, frame_, &w)) {
      double p[3] = {w.x, w.y, w.z};
      if (Project(p, out)) return true;
    }
    double u, v;
    if (!(s_->GetPos2D(row, frame_, &u, &v) & 4)) return false;
    *out = Client(u, v);
    return true;
  }

  void AxisAndLink() {
    const int linked = s_->GetInt(A_TRACKER, t_.row, TrkF::Opposite);
    // An opposite row outside the tracker table counts as no link.
    const bool hasLinked = linked >= 0 && linked < s_->GetCount(A_TRACKER);
    const int linkedOwner = hasLinked ? s_->GetInt(A_TRACKER, linked, TrkF::Owner) : -1;
    const int axisLocks = s_->GetInt(A_TRACKER, t_.row, TrkF::AxisLocks) & 15;
    // The axis symbol is for locked axes without a link inside the same object; a link inside the
    // object gets the line further down instead.
    if ((s_->viewFlags & (1u << 3)) && axisLocks && (!hasLinked || linkedOwner != t_.owner)) {
      POINT p;
      bool have = false;
      Vector w;
      // A solved tracker uses its projected point or gets no symbol; the 2-D position serves
      // unsolved trackers only.
      if (s_->GetInt(A_TRACKER, t_.row, TrkF::SolveState)) {
        if (s_->GetWorldPos3D(t_.row, frame_, &w)) {
          double q[3] = {w.x, w.y, w.z};
          have = Project(q, &p);
        }
      } else if (t_.valid) {
        p = Client(t_.u, t_.v);
        have = true;
      }
      // A link to a tracker of the stereo partner object hides the symbol unless bit 10 of the
      // tracker view flags asks for it.
      if (have &&
          (!hasLinked || linkedOwner != view_->partnerObj || (s_->trackerViewFlags & (1u << 10)))) {
        Pen(kAxis, lw_);
        Line(p.x, p.y + 8, p.x, p.y - 8);
        Line(p.x - 8, p.y, p.x + 8, p.y);
        Line(p.x - 6, p.y + 6, p.x + 6, p.y - 6);
      }
    }
    if (hasLinked && linkedOwner == t_.owner) {
      POINT a, b;
      bool haveA = false;
      Vector w;
      if (s_->GetInt(A_TRACKER, t_.row, TrkF::SolveState) &&
          s_->GetWorldPos3D(t_.row, frame_, &w)) {
        double q[3] = {w.x, w.y, w.z};
        haveA = Project(q, &a);
      }
      // Unlike the axis symbol, the link line falls back to the 2-D position when the solved point
      // cannot be projected.
      if (!haveA && t_.valid) {
        a = Client(t_.u, t_.v);
        haveA = true;
      }
      if (haveA && LinkEnd(linked, &b)) {
        ink_->Smooth(true);
        Pen(kLinked, 0);
        Line(a.x, a.y, b.x, b.y);
        ink_->Smooth(false);
      }
    }
  }

  // The cases are tested in order: planar, locked shown as a dot, automatic (diamond), locked
  // supervised (box with ticks), and last the live supervised tracker with its search box, offset
  // cross and handles.
  void Body() {
    const bool dotsOnly = s_->trackerViewFlags & (1u << 5);
    const bool centralDot = s_->trackerViewFlags & (1u << 4);
    POINT p = Client(t_.u, t_.v);
    // Comes before the early returns so that links and axis locks show for every kind of tracker,
    // valid or not.
    AxisAndLink();
    if (s_->GetInt(A_TRACKER, t_.row, TrkF::Kind) == 4) {
      // This path sets no anchor, so a planar tracker's name can only hang under its solved point.
      ink_->Planar(view_, t_.row, frame_);
      return;
    }
    if (dotsOnly && t_.locked) {
      if (!t_.valid) return;
      StatePen();
      DrawDot(p.x, p.y);
      SetAnchor(p.x, p.y);
      return;
    }
    if (!t_.supervised) {
      if (!t_.valid) return;
      StatePen(true);
      // The size gives the half diagonals: with p at (100, 50) and e at (106, 54), the corners are
      // (100, 54), (94, 50), (100, 46) and (106, 50).
      POINT e = Client(t_.u + t_.sizeW, t_.v + t_.sizeH);
      int w = e.x - p.x, c = e.y - p.y;
      const POINT diamond[5] = {{p.x, p.y + c}, {p.x - w, p.y}, {p.x, p.y - c}, {p.x + w, p.y}, {p.x, p.y + c}};
      ink_->Polyline(diamond, 5);
      if (centralDot) DrawDot(p.x, p.y);
      SetAnchor(p.x, p.y + c);
      return;
    }
    if (t_.locked) {
      if (!t_.valid) return;
      StatePen();
      RECT r = BoxAround(t_.u, t_.v, t_.sizeW, t_.sizeH);
      Box(r);
      int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
      Line(mx, r.top, mx, r.top - 4);
      Line(mx, r.bottom, mx, r.bottom + 4);
      Line(r.left, my, r.left - 4, my);
      Line(r.right, my, r.right + 4, my);
      if (centralDot) DrawDot(p.x, p.y);
      // The name's top lands 2 pixels below the anchor, at bottom + 5, just clear of the 4-pixel
      // tick.
      SetAnchor(mx, r.bottom + 3);
      return;
    }
    StatePen(false, !t_.valid);
    // While an active offset is edited, the search box, tracker box and handles are left out and
    // only the offset cross remains.
    const bool editing = s_->ui.editOffsets && t_.offsetActive;
    const bool handles = Handles();
    double qu, qv;
    if (t_.ownObject && !editing && PredictTrackerPos2D(s_, t_.row, frame_, &qu, &qv) &&
        !s_->IsHandAnimated(t_.row, frame_)) {
      // Taking the offset off centres the search box on the raw position, as the tracker box is: a
      // prediction of 0.30 with an offset of 0.05 gives 0.25.
      if (t_.offsetActive) {
        qu -= t_.offU;
        qv -= t_.offV;
      }
      RECT r = BoxAround(qu, qv, t_.searchU + t_.sizeW, t_.searchV + t_.sizeH);
      Box(r);
      SetAnchor((r.left + r.right) / 2, r.bottom);
      if (handles)
        ink_->Handle(r.right, r.bottom, hs_, PrefColor(kSelected));
    }
    // Filled under the same conditions that the handle block below tests, so the handles never use
    // the zero rectangle.
    RECT box{0, 0, 0, 0};
    if (t_.valid && !editing) {
      box = BoxAround(t_.rawU, t_.rawV, t_.sizeW, t_.sizeH);
      Box(box);
      POINT r = Client(t_.rawU, t_.rawV);
      DrawDot(r.x, r.y);
      SetAnchor((box.left + box.right) / 2, box.bottom);
    }
    if (t_.valid && t_.offsetActive) {
      // The arms start 4 pixels from the display position, leaving its centre clear, and reach 8
      // pixels, or 16 while offsets are edited.
      const int b = s_->ui.editOffsets ? 16 : 8;
      Line(p.x + 4, p.y, p.x + b, p.y);
      Line(p.x - 4, p.y, p.x - b, p.y);
      Line(p.x, p.y + 4, p.x, p.y + b);
      Line(p.x, p.y - 4, p.x, p.y - b);
      if (s_->ui.editOffsets) SetAnchor(p.x, p.y + 16);
      // Bars across the ends of the horizontal arms mark an offset key on this frame.
      if (t_.selected && s_->FindOffsetKey(t_.row, frame_) >= 0) {
        Line(p.x + b, p.y - 4, p.x + b, p.y + 4);
        Line(p.x - b, p.y - 4, p.x - b, p.y + 4);
      }
    }
    if (handles && !editing && t_.valid) {
      // A stroke cutting the top left corner marks a position key on this frame.
      if (t_.key) Line(box.left + 8, box.top, box.left, box.top + 8);
      ink_->Handle(box.right, box.bottom, hs_, PrefColor(kSelected));
      if (s_->trackerViewFlags & (1u << 13)) {
        for (int i = 0; i < 2; ++i) {
          double cx, cy;
          s_->GetCrossHair(i, t_.row, frame_, &cx, &cy);
          // The cross-hair vector is half the line, so its two ends lie opposite each other around
          // the display position. A key on the frame makes their handles one step larger.
          POINT a = Client(t_.u + cx, t_.v + cy), z = Client(t_.u - cx, t_.v - cy);
          Line(a.x, a.y, z.x, z.y);
          int h = s_->HasCrossHairKeyAt(i, t_.row, frame_) ? hs_ + 1 : hs_;
          ink_->Handle(a.x, a.y, h, PrefColor(kSelected));
          ink_->Handle(z.x, z.y, h, PrefColor(kSelected));
        }
      }
    }
  }

  // Writes the point even when it returns false, so callers must test the result before using it.
  bool Project(const double w[3], POINT* out) {
    Map3DPixel px;
    int visible = map_->ProjectPoint(w, &px, nullptr);
    *out = POINT{px.x, px.y};
    return visible;
  }

  void Seed() {
    if (!t_.ownObject || !(s_->viewFlags & (1u << 3)) ||
        !s_->GetInt(A_TRACKER, t_.row, TrkF::IsSeed))
      return;
    double w[3];
    // The seed's plus marks the lock position, not the solved one, and sets no anchor for the
    // name.
    s_->GetWorldLockPos(t_.row, frame_, w);
    POINT p;
    if (!Project(w, &p)) return;
    if (t_.selected)
      Pen(kSelectedSeed, lw_);
    else if (t_.ownColour != kNoOwnColour)
      OwnPen();
    else
      Pen(kSeed, lw_);
    Line(p.x - 4, p.y, p.x + 4, p.y);
    Line(p.x, p.y - 4, p.x, p.y + 4);
  }

  bool SolvedPoint(POINT* out) {
    if (!s_->GetInt(A_TRACKER, t_.row, TrkF::SolveState)) return false;
    Vector w;
    if (!s_->GetWorldPos3D(t_.row, frame_, &w)) return false;
    double p[3] = {w.x, w.y, w.z};
    return Project(p, out);
  }

  void Solved() {
    if (!(s_->viewFlags & (1u << 2))) return;
    // Bit 14 limits the solved points to frames where the tracker also has a valid 2-D position.
    if ((s_->trackerViewFlags & (1u << 14)) && !t_.valid) return;
    POINT p;
    if (!SolvedPoint(&p)) return;
    if (t_.selected)
      Pen(kPos3DSelected, lw_);
    else if (t_.crossSelected)
      Pen(kPos3DCross, lw_);
    else if (t_.ownObject && t_.ownColour != kNoOwnColour)
      OwnPen();
    else if (t_.ownObject)
      Pen(kPos3D, lw_);
    else
      Pen(kPos3DOther, 0);
    // A diagonal cross, to tell the solved point from the upright plus of a seed.
    Line(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    Line(p.x + 4, p.y - 4, p.x - 4, p.y + 4);
    SetAnchor(p.x, p.y + 4);
  }

  void Radar() {
    if (!(s_->trackerViewFlags & (1u << 9)) || !t_.ownObject || !t_.valid) return;
    if (!s_->GetInt(A_TRACKER, t_.row, TrkF::SolveState)) return;
    const double rms = s_->GetDouble(A_OBJ, t_.owner, ObjF::RmsErr);
    if (!(rms > 0)) return;  // no error scale: no circle
    Vector w;
    if (!s_->GetWorldPos3D(t_.row, frame_, &w)) return;
    double world[3] = {w.x, w.y, w.z}, ndc[2];
    if (!map_->WorldToNormalized(world, ndc)) return;
    POINT p;
    if (!Project(world, &p)) return;
    double e;
    // Bit 0 of the mode measures the error as an angle between rays instead of a distance in the
    // image plane.
    if (s_->GetInt(A_SHOT, t_.shot, ShotF::VrMode) & 1) {
      e = RadarAngle(world);
    } else {
      double aspect = s_->GetDouble(A_SHOT, t_.shot, ShotF::ImageAspect);
      if (!(aspect > 0)) aspect = 1;
      // Dividing by the aspect brings the vertical difference to the horizontal scale before the
      // two are combined.
      e = std::hypot(t_.u - ndc[0], (t_.v - ndc[1]) / aspect);
    }
    ink_->Smooth(true);
    // The radius grows with the error relative to the object's RMS: width 1920, e 0.0005 and rms
    // 0.48 give 8 pixels.
    ink_->Radar(p, 4.0 * view_->imgW * e / rms);
    ink_->Smooth(false);
  }

  // The angle, over pi, between the ray of the display position and the
  // direction from the camera to the solved point.
  double RadarAngle(const double world[3]) {
    const double kPi = 3.141592653589793;
    // These reduce to u times pi and v times pi / 2: the image centre gives the ray (0, 0, -1),
    // and u 0.5 with v 0 gives (1, 0, 0).
    double lon = (t_.u + 1) * kPi - kPi, lat = (t_.v + 1) * kPi / 2 - kPi / 2;
    // Camera coordinates look along -Z with +Y up; image v grows downwards.
    double ray[3] = {std::sin(lon) * std::cos(lat), -std::sin(lat), -std::cos(lon) * std::cos(lat)};
    double c[3];
    map_->ToCamera(world, c);
    double cross[3] = {ray[1] * c[2] - ray[2] * c[1], ray[2] * c[0] - ray[0] * c[2],
                       ray[0] * c[1] - ray[1] * c[0]};
    double dot = ray[0] * c[0] + ray[1] * c[1] + ray[2] * c[2];
    // atan2 of the cross product's length and the dot product stays accurate for tiny angles and
    // needs no unit vectors, as the length of c scales both. A right angle gives 0.5.
    return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]),
                      dot) /
           kPi;
  }

  void Name() {
    if (!anchorSet_) return;
    const unsigned f = s_->trackerViewFlags;
    // Bit 0 names every tracker, bit 2 the selected and cross-selected ones, bit 1 the supervised
    // ones; no anchor means no name in any case.
    if (!((f & 1u) || ((f & 4u) && (t_.selected || t_.crossSelected)) ||
          ((f & 2u) && t_.supervised)))
      return;
    int colour;
    if (t_.selected)
      colour = PrefColor(kSelected);
    else if (t_.crossSelected)
      colour = PrefColor(kCross);
    else if (!t_.ownObject)
      colour = PrefColor(kOther);
    else if (t_.ownColour != kNoOwnColour)
      colour = t_.ownColour;
    else
      colour = PrefColor(t_.zwt ? kZwt : t_.supervised ? kTrackers : kAuto);
    Str name;
    s_->GetString(&name, A_TRACKER, t_.row, TrkF::Name);
    ink_->Name(name.Text(), anchor_, static_cast<COLORREF>(colour));
  }

  void Flash() {
    if (t_.shot != view_->shotRow || !t_.flashing) return;
    POINT c;
    // The ring prefers the display position; without a valid one it goes round the solved point,
    // and with neither nothing is drawn.
    if (t_.valid)
      c = Client(t_.u, t_.v);
    else if (!SolvedPoint(&c))
      return;
    ink_->Smooth(true);
    ink_->FlashRing(c);
    ink_->Smooth(false);
  }

  CamView* view_;
  QilI* s_;
  OverlayInk* ink_;
  int frame_;
  Map3DCamView* map_;
  TrackerLook t_;
  int lw_ = 0, hs_ = 0;
  bool anchorSet_ = false;
  POINT anchor_{0, 0};
  // Scratch points of the trail, cleared for each direction.
  std::vector<POINT> pts_;
};

}  // namespace

void PaintTrackerOverlay(CamView* view, OverlayInk* ink, int tracker, int frame, Map3DCamView* map) {
  // A new painter for each call keeps the anchor and state of one tracker from reaching the next.
  OverlayPainter(view, ink, tracker, frame, map).Draw();
}

void DrawTrackerOverlay(CamView* view, HDC dc, int tracker, int frame, Map3DCamView* map) {
  GdiInk ink(dc);
  PaintTrackerOverlay(view, &ink, tracker, frame, map);
}

// Must run before overlays are drawn: it sets the partner object and the flags by tracker row that
// the painter reads.
void CamView::BuildSelectionMap() {
  UpdateShotInfo();
  partnerObj = scene->GetStereoPartnerObj(ObjRef{objRow}).row;
  shownSel.SetCount(0);
  // When the active object is this view's stereo partner, the view shows the selection belonging
  // to its own object. If neither object is active the list stays empty.
  if (partnerObj >= 0 && partnerObj == scene->activeObject.row) {
    scene->GetSelectedOfObject(objRow, &shownSel);
  } else if (objRow == scene->activeObject.row) {
    // The scene's list may be out of date while it is dirty, so it is refreshed before being
    // copied.
    if (scene->dirty) scene->RefreshSelection();
    const TrackerAccess& ta = *scene;
    for (int k = 0; k < ta.selected.Count(); ++k) shownSel.Add(ta.selected[k]);
  }
  const int rows = scene->GetCount(A_TRACKER);
  shownSelFlag.SetCount(rows);
  for (int k = 0; k < rows; ++k) shownSelFlag[k] = 0;
  for (int k = 0; k < shownSel.Count(); ++k) {
    // Rows outside the tracker table stay in the list but get no flag, which keeps the write
    // within the array.
    if (shownSel[k] >= 0 && shownSel[k] < rows) shownSelFlag[shownSel[k]] = 1;
  }
}
