// The time bar's painter: the scale, the background by cache status or
// tracker count, the current frame, the keys of the selected tracker,
// spline, curve point, object or textured mesh, the GeoH solved runs, hold
// regions, ticks and labels, the playback markers and the solve range.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "geoh/access/geohfields.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/dingbat.h"
#include "ui/panels/tbar.h"
#include "ui/panels/tbar_pvt.h"

namespace {

// Colour-list entries of the bar.
enum : int {
  kCurrentTime = 60,
  kTrackerKey = 61,
  kObjectKey = 62,
  kSubsteps = 63,
  kSteps = 64,
  kMarkerOutline = 65,
  kStartMarker = 66,
  kEndMarker = 67,
  kUncached = 83,
  kHoldRegion = 122,
  kCached = 277,
  kOffEnd = 278,
  kText = 279,
  kAutoStart = 280,
  kAutoEnd = 281,
  kBaseline = 282,
  kTrackerAuxKey = 304,
  kGeoHSolved = 323,
  kCountOK = 326,
  kCountSafe = 327,
  kCountEdge = 328,
  kCountBad = 329,
  kOK = 29,
  kBad = 30,
  kJumped = 31,
  kAtEdge = 32,
  kEnabled = 33,
  kLifetimesBad = 38,
};
constexpr int kPanelSolver = 4, kPanelFeatures = 7, kPanelRoto = 8, kPanelLens = 3;
constexpr int kMarkerSize = 6;
// Bit of viewFlags. PaintTimeBar goes through the back buffer when this bit is set and a back DC
// exists.
constexpr unsigned kDoubleBuffer = 0x2;

// The glyph of a playback range marker: a corner with a diagonal.
class AniMark : public Dingbat {
 public:
  AniMark(int end, int large) : end_(end), large_(large) {}
  // Puts the corner in coordinates centred on the glyph. At a width of 6, r_ is 2.5, so the
  // upright edge lies at -2.5 for the start marker and at 2.5 for the end marker, and the level
  // edge at 2.5 for both.
  void Layout() override {
    r_ = (width - 1) * 0.5;
    cx_ = end_ ? r_ : -r_;
    cy_ = r_;
  }
  // Returns an index into the list of GetColors: 1 for the outline, 0 for the fill, and -1, which
  // is no entry, beyond the diagonal. The distance to the diagonal is left unscaled by the square
  // root of two, so kDiagonal is 0.625 times that root and the three edges come out equally thick.
  int ClassifyPoint(double a, double b) override {
    constexpr double kEdge = 0.625, kDiagonal = 0.8838834764831844;
    const double diagonal = end_ ? std::fabs(a + b) : std::fabs(b - a);
    if (std::fabs(a - cx_) <= kEdge || std::fabs(b - cy_) <= kEdge || diagonal <= kDiagonal) return 1;
    // Tested after the edges, so the outer half of the diagonal's stroke still counts as outline.
    // For the start marker (-1.5, 0.5) gives 0 and (1.5, -0.5) gives -1.
    if (end_ ? b <= -a : b <= a) return -1;
    return 0;
  }
  // The order must agree with ClassifyPoint: entry 0 is the fill, entry 1 the outline.
  int GetColors(const int** list) override {
    static const int kStart[] = {kStartMarker, kMarkerOutline};
    static const int kEnd[] = {kEndMarker, kMarkerOutline};
    *list = end_ ? kEnd : kStart;
    return 2;
  }
  int variant() const { return large_; }

 private:
  int end_, large_;
  double r_ = 0, cx_ = 0, cy_ = 0;
};

// The four glyphs live as long as the process, so the reference stays valid between paints.
// Nonzero arguments count as 1, which keeps the indexes in range.
AniMark& Marker(int end, int large) {
  static AniMark marks[2][2] = {{AniMark(0, 0), AniMark(0, 1)}, {AniMark(1, 0), AniMark(1, 1)}};
  return marks[end ? 1 : 0][large ? 1 : 0];
}

// What the drawing steps of one paint share. It borrows the DC and the scene and frees neither.
// The range a to c may reach past both ends of the shot, while first to last is cut to it; last
// below first means that no frame is drawn, as the defaults do.
struct Painter {
  HDC dc;
  QilI* s;
  int w, h;
  int a = 0, c = 0;          // first and last visible frames
  int first = 0, last = -1;  // the drawn frames (visible and within the shot)

  // The left edge of a frame. The right edge is taken as X(f + 1), so neighbouring cells meet
  // without a gap whatever the rounding.
  int X(int f) const { return TimeBarX(s, f); }
  // The right and bottom bounds are exclusive, as in a RECT. Empty or reversed spans draw nothing,
  // so callers need not check them first.
  void Fill(int x0, int x1, int y0, int y1, int colour) const {
    if (x1 <= x0 || y1 <= y0) return;
    RECT r{x0, y0, x1, y1};
    FillRect(dc, &r, GetPrefBrush(colour));
  }
  void Cell(int f, int colour) const { Fill(X(f), X(f + 1), 0, h, colour); }
  void Line(int x0, int y0, int x1, int y1, int colour, int width = 1) const {
    SelectObject(dc, GetPrefPen(colour, width));
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  }
  // A triangle standing on the bottom edge, as wide as its frame. With edges at 40 and 50, a
  // height of 20 and a rise of 6, the tip is at (45, 14).
  void Key(int f, int colour, int rise = 6) const {
    const int x0 = X(f), x1 = X(f + 1);
    const POINT tri[3] = {{x0, h}, {x1, h}, {(x0 + x1) / 2, h - rise}};
    SelectObject(dc, GetPrefBrush(colour));
    SelectObject(dc, GetPrefPen(colour, 1));
    Polygon(dc, tri, 3);
  }
  // Fills runs of drawn frames by a colour per frame (-1 none).
  template <typename F>
  void Runs(F colourOf) const {
    // Joins neighbouring frames of one colour into a single rectangle. Colours 5 5 -1 5 for frames
    // 3 to 6 fill 3 to 4 and then 6, leaving 5 as it was. The frame that ends a run is asked for
    // again as the start of the next, so colourOf must give the same answer both times.
    int f = first;
    while (f <= last) {
      const int colour = colourOf(f);
      int g = f + 1;
      while (g <= last && colourOf(g) == colour) ++g;
      if (colour >= 0) Fill(X(f), X(g), 0, h, colour);
      f = g;
    }
  }
};

int TextWidth(HDC dc, const char* text) {
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing, in the font selected at that moment, so the bar's font
  // must be in the DC before this is called.
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
  return r.right - r.left;
}

void Background(Painter& p) {
  const int shot = p.s->activeShot;
  p.Fill(0, p.X(p.first), 0, p.h, kOffEnd);
  p.Fill(p.X(p.last + 1), p.w, 0, p.h, kOffEnd);
  // With no frame of the shot in view the whole bar takes the off-end colour, and neither coverage
  // nor cache is looked up.
  if (p.last < p.first) {
    p.Fill(0, p.w, 0, p.h, kOffEnd);
    return;
  }
  if (p.s->timeBarBackground == 1) {
    Tab<int> colours;
    const int kinds[5] = {kOffEnd, kCountBad, kCountEdge, kCountSafe, kCountOK};
    p.s->CoverageColors(p.first, p.last, kinds, &colours);
    // The list is indexed by the frame number itself. Frames it does not reach take kLifetimesBad.
    p.Runs([&](int f) { return f >= 0 && f < colours.Count() ? colours[f] : kLifetimesBad; });
    return;
  }
  Tab<uint8_t> cached;
  p.s->GetShotCachedFrames(shot, &cached);  // copied under the fetcher's lock
  const int interlace = p.s->GetInt(A_SHOT, shot, ShotF::Interlace);
  const bool fields = interlace == 1 || interlace == 2;
  p.Runs([&](int f) {
    // For interlace 1 and 2 two bar frames share one cache entry: frames 10 and 11 both read entry
    // 5. Frames past the end of the list show as uncached.
    const int i = fields ? f / 2 : f;
    return i >= 0 && i < cached.Count() && cached[i] ? kCached : kUncached;
  });
}

void TrackerKeys(Painter& p) {
  QilI* s = p.s;
  // Runs for exactly one selected tracker. The feature and roto panels draw keys of their own in
  // the same place.
  if (s->SelectedCount() != 1 || s->currentPanel == kPanelFeatures || s->currentPanel == kPanelRoto) return;
  const int t = s->GetSelected(0);
  const int host = s->GetInt(A_TRACKER, t, TrkF::Owner);
  // The tracker's frames are bounded by the shot of the object that owns it; without an owner the
  // active shot stands in.
  const int shot = host >= 0 ? s->GetInt(A_OBJ, host, ObjF::Shot) : s->activeShot;
  const int length = s->GetShotLength(shot);
  const int lo = std::max(0, p.a), hi = std::min(length - 1, p.c);
  for (int f = lo; f <= hi; ++f) {
    // Only the state bits are wanted here, so no position is asked for.
    const int bits = s->GetPos2D(t, f, nullptr, nullptr);
    const bool primary = (bits & 8) != 0;
    // Excludes primary keys, so a frame gets at most one triangle and the primary colour wins.
    const bool secondary = !primary && (s->IsOffsetActive(t, f) || s->IsHandAnimated(t, f));
    // On the current frame a key suppresses the status cell, which leaves the current-time colour
    // visible behind the triangle. Without a key the status cell covers that colour.
    if (!(f == s->currentFrame && (primary || secondary))) {
      int colour = -1;
      // The first match wins, so the order sets the priority: 0x26 shows as at the edge although
      // bit 4 is set too. Of the low bits alone, 3 gives kBad, 2 gives kEnabled and 1 leaves the
      // background.
      if (bits & 0x20) colour = kAtEdge;
      else if (bits & 0x10) colour = kJumped;
      else if (bits & 4) colour = kOK;
      else if ((bits & 3) == 3) colour = kBad;
      else if (bits & 2) colour = kEnabled;
      if (colour >= 0) p.Cell(f, colour);
    }
    if (primary) p.Key(f, kTrackerKey);
    else if (secondary) p.Key(f, kTrackerAuxKey);
  }
}

// Fills the drawn frames where an enable track (DT_ENABLE words) is on.
void EnabledRuns(Painter& p, int table, int row, int field, int colour) {
  // A field that holds no list has no track to attach, and nothing is drawn for it.
  if (p.s->GetSafeType(table, row, field) != DT_LIS) return;
  BinKeys track;
  track.Attach(p.s, table, row, field);
  // Frames where the track is off return -1, so the cache or coverage background stays visible
  // there.
  p.Runs([&](int f) { return track.StateAt(f, false) ? colour : -1; });
}

// With the roto panel open: the selected spline of the active shot, on where
// its enable track is, and its keys.
void SplineKeys(Painter& p) {
  QilI* s = p.s;
  const int spline = s->GetInt(A_SCENE, ScnF::SelectedSpline);
  // The stored selection is checked against the table before a field of that row is read.
  if (s->currentPanel != kPanelRoto || spline < 0 || spline >= s->GetSafeCount(A_SPLINE)) return;
  if (s->GetInt(A_SPLINE, spline, SplF::Shot) != s->activeShot) return;
  EnabledRuns(p, A_SPLINE, spline, SplF::Enables, kOK);
  for (int f = p.first; f <= p.last; ++f)
    if (s->IsSplineKeyedAt(spline, f)) p.Key(f, kTrackerKey);
}

// With the feature panel open: the frames the shot's per-frame bytes mark.
void FeatureFrames(Painter& p) {
  if (p.s->currentPanel != kPanelFeatures) return;
  for (int f = p.first; f <= p.last; ++f)
    if (p.s->IsShotFrameSkipped(p.s->activeShot, f)) p.Key(f, kTrackerKey);
}

// The selection as an item of a kind, or null; the caller deletes it.
Thing* SelectionOfKind(QilI* s, int kind) {
  // Takes ownership of the selection item and passes it on only when the kind matches; otherwise
  // it is deleted here, which is harmless for null.
  Thing* thing = GetSelectionThing(s);
  if (thing && thing->GetKind() == kind) return thing;
  delete thing;
  return nullptr;
}

// The keys of the selected curve control point.
void CurvePointKeys(Painter& p) {
  Thing* thing = SelectionOfKind(p.s, KIND_CURVE);
  if (!thing) return;
  // Both numbers are copied out before the item is deleted.
  const int curve = thing->GetCurve(), point = thing->GetPart();
  delete thing;
  if (point < 0) return;
  for (int f = p.first; f <= p.last; ++f)
    if (p.s->IsCurveKeyed(curve, point, f)) p.Key(f, kTrackerKey);
}

// A GeoH-tracked object's runs of solved frames (its tracking keys the
// solved path) and its GeoH key frames.
void GeoHFrames(Painter& p, int row, int length) {
  QilI* s = p.s;
  // Reads past the path's end repeat its last entry, so frames beyond it
  // count as unsolved.
  const int pathLength = std::min(length, s->GetSafeCount(A_OBJ, row, ObjF::SolvedPath));
  p.Runs([&](int f) {
    HexKey key{};
    // The state must be exactly 2 to count as solved; other values leave the background.
    return f >= 0 && f < pathLength && s->GetObjPathKey(ObjRef{row}, f, &key, kPathSolved) == 2 ? kGeoHSolved : -1;
  });
  for (int f = std::max(0, p.a); f <= std::min(length - 1, p.c); ++f)
    if (s->IsGeoHKeyFrame(ObjRef{row}, f)) p.Key(f, kObjectKey);
}

// The object whose keys, holds and solve range the bar shows.
int ShownObject(QilI* s, bool followSelection) {
  // When following the selection, the selection's object is used whatever panel is open, with the
  // active object as fallback. Otherwise the roto panel turns the selection off and the result
  // without one is -1.
  if (followSelection || s->currentPanel != kPanelRoto) {
    if (Thing* thing = GetSelectionThing(s)) {
      const int row = thing->GetObject().row;
      delete thing;
      if (row >= 0) return row;
    }
  }
  return followSelection ? s->activeObject.row : -1;
}

void ObjectKeys(Painter& p) {
  QilI* s = p.s;
  if (s->currentPanel == kPanelRoto) return;
  Thing* thing = GetSelectionThing(s);
  const int row = thing ? thing->GetObject().row : -1;
  delete thing;
  if (row < 0) return;
  const int length = s->GetShotLength(s->GetInt(A_OBJ, row, ObjF::Shot));
  // GeoH objects get solved runs and GeoH keys instead of pose keys. The lens panel is the
  // exception: there the field of view keys below are shown for them as well.
  if (s->GetInt(A_OBJ, row, ObjF::SolverMode) == kGeoHSolverMode && s->currentPanel != kPanelLens) {
    GeoHFrames(p, row, length);
    return;
  }
  for (int f = std::max(0, p.a); f <= std::min(length - 1, p.c); ++f) {
    int bits = 0;
    // Whichever source is read, the lens panel's field of view or the object's pose, bit 2 of its
    // state marks a key.
    if (s->currentPanel == kPanelLens) {
      double fov = 0;
      bits = s->GetObjViewFOV(ObjRef{row}, f, &fov);
    } else {
      OldTransformKey pose;
      s->GetObjPose(ObjRef{row}, f, &pose, kPathSolvedElseSeed);
      bits = pose.state;
    }
    if (bits & 2) p.Key(f, kObjectKey);
  }
}

// While the texture panel is open: the selected mesh's texture enable
// track, on where it is, and its keys.
void MeshTextureFrames(Painter& p) {
  QilI* s = p.s;
  if (!s->texturePanel) return;
  Thing* thing = SelectionOfKind(s, KIND_MESH);
  if (!thing) return;
  const int mesh = thing->GetMesh();
  delete thing;
  // The row and the type of the field are checked first, because the loop below reads the track's
  // entries directly.
  if (mesh < 0 || mesh >= s->GetSafeCount(A_MESH) || s->GetSafeType(A_MESH, mesh, MeshF::TexEnable) != DT_LIS) return;
  EnabledRuns(p, A_MESH, mesh, MeshF::TexEnable, kEnabled);
  // Walks the track's entries rather than the frames: each word carries its own frame number, and
  // words outside the drawn range are passed over.
  for (int i = 0, n = s->GetCount(A_MESH, mesh, MeshF::TexEnable); i < n; ++i) {
    uint32_t word = 0;
    s->Get(DT_ENABLE, &word, sizeof word, A_MESH, mesh, MeshF::TexEnable, i);
    const int f = EnableFrame(word);
    if (f >= p.first && f <= p.last) p.Key(f, kTrackerKey);
  }
}

int HeldObject(QilI* s) {
  // With the preference on, the selection's object comes before the active one. Either may be no
  // object or a row past the table, so the result is checked and -1 means none.
  const int row = PrefInt(kPrefFollowSelection) ? ShownObject(s, true) : s->activeObject.row;
  return row >= 0 && row < s->GetSafeCount(A_OBJ) ? row : -1;
}

void HoldRegions(Painter& p) {
  const int row = HeldObject(p.s);
  if (row < 0) return;
  const int n = p.s->GetSafeCount(A_OBJ, row, ObjF::SoftLocks);
  int f = p.first;
  while (f <= p.last) {
    // Bit 0x100 of a frame's entry marks a hold. Frames beyond the stored list count as free.
    auto held = [&](int g) { return g >= 0 && g < n && (p.s->GetInt(A_OBJ, row, ObjF::SoftLocks, g) & 0x100); };
    if (!held(f)) {
      ++f;
      continue;
    }
    int g = f + 1;
    while (g <= p.last && held(g)) ++g;
    // One line along the top row for the whole run, up to the left edge of the first free frame.
    p.Line(p.X(f), 0, p.X(g), 0, kHoldRegion);
    f = g;
  }
}

void Ticks(Painter& p, int labelWidth, int uiOffset, int curLeft, int curRight) {
  const int major = TimeBarMajorStep(p.s->tbarPixelsPerFrame, labelWidth);
  const int minor = TimeBarMinorStep(major);
  // Rounds outward to whole major steps, below zero too: with a step of 10, frames -7 to 95 give
  // ticks from -10 to 100. Integer division would turn -7 into 0 and lose the first tick. The wide
  // type keeps the additions in the loops from overflowing an int.
  const long long from = static_cast<long long>(major) * static_cast<long long>(std::floor(p.a / double(major)));
  const long long to = static_cast<long long>(major) * static_cast<long long>(std::ceil(p.c / double(major)));
  // A step of zero would never end the loop. The minor ticks come first, so major ones cover them
  // where they coincide.
  if (minor > 0)
    for (long long f = from; f <= to; f += minor) p.Line(p.X(int(f)), p.h - 6, p.X(int(f)), p.h, kSubsteps);
  SetTextColor(p.dc, static_cast<COLORREF>(PrefColor(kText)));
  SetBkMode(p.dc, TRANSPARENT);
  // When the current frame is only about 3 pixels wide, a major tick there would hide much of it,
  // so the line is left out. The label is still written.
  const bool narrowCurrent = curRight - curLeft <= 3;
  for (long long f = from; f <= to; f += major) {
    const int x = p.X(int(f));
    if (!(narrowCurrent && x >= curLeft && x < curRight)) p.Line(x, 0, x, p.h, kSteps);
    char label[24];
    // Labels show the user's numbering: with an offset of 1, frame 0 reads 1.
    std::snprintf(label, sizeof label, "%lld", f + uiOffset);
    TextOut(p.dc, x + 2, 0, label, -1);
  }
}

void SolveRange(Painter& p) {
  if (p.s->currentPanel != kPanelSolver) return;
  const int row = HeldObject(p.s);
  if (row < 0) return;
  const int begin = p.s->GetInt(A_OBJ, row, ObjF::SolveBegin), end = p.s->GetInt(A_OBJ, row, ObjF::SolveEnd);
  const bool autoBegin = p.s->GetInt(A_OBJ, row, ObjF::SolveBeginAuto) != 0;
  const bool autoEnd = p.s->GetInt(A_OBJ, row, ObjF::SolveEndAuto) != 0;
  // Each end is coloured by whether it is set automatically or by hand, and drawn 2 pixels wide.
  p.Line(p.X(begin), 0, p.X(begin), p.h, autoBegin ? kAutoStart : kStartMarker, 2);
  p.Line(p.X(end), 0, p.X(end), p.h, autoEnd ? kAutoEnd : kEndMarker, 2);
}

void Draw(HDC dc, QilI* s, int w, int h) {
  Painter p{dc, s, w, h};
  const double ppf = s->tbarPixelsPerFrame;
  // A margin of at least 4 pixels, or one frame rounded up, so items that begin just outside the
  // window are still drawn in part. At 10 pixels per frame, offset 0 and width 800, the visible
  // range is -1 to 81. The scale divides here and must be above zero.
  const double m = std::ceil(std::max(4.0, ppf));
  p.a = static_cast<int>(std::floor((-m - s->tbarOffset) / ppf));
  p.c = std::max(p.a, static_cast<int>(std::floor((m + w - s->tbarOffset) / ppf)));
  const int shot = s->activeShot;
  const int start = s->GetInt(A_SHOT, shot, ShotF::Start), stop = s->GetInt(A_SHOT, shot, ShotF::Stop);
  p.first = std::max(p.a, start);
  p.last = std::min(p.c, stop);
  // Selected before the widths are measured and the labels are drawn, since both use the DC's
  // current font.
  SelectObject(dc, PrefFont::Get(PrefFont{99, 100, s->largeInterface ? 1 : 0, s->largeInterface ? 1.5 : 1.0}));
  const int d = s->GetShotFrameUIOffset(shot);
  char la[24], lc[24];
  std::snprintf(la, sizeof la, "%d", p.a + d);
  std::snprintf(lc, sizeof lc, "%d", p.c + d);
  // Either end can have the longer label: -100 is wider than 95.
  const int labelWidth = std::max(TextWidth(dc, la), TextWidth(dc, lc));

  // The steps paint over one another, so their order is the stacking order: background, current
  // frame, status cells and keys, holds, ticks, markers, solve range and baseline. The background
  // fills the full height and would wipe out whatever came before it.
  Background(p);
  const int cur = s->currentFrame;
  // Keeps the current frame at least 3 pixels wide when the scale is so small that its own cell
  // would be hard to see.
  const int curLeft = p.X(cur), curRight = std::max(p.X(cur) + 3, p.X(cur + 1));
  p.Fill(curLeft, curRight, 0, h, kCurrentTime);
  TrackerKeys(p);
  SplineKeys(p);
  FeatureFrames(p);
  CurvePointKeys(p);
  ObjectKeys(p);
  MeshTextureFrames(p);
  HoldRegions(p);
  Ticks(p, labelWidth, d, curLeft, curRight);
  AniMark& startMark = Marker(0, s->largeInterface);
  AniMark& endMark = Marker(1, s->largeInterface);
  startMark.Update(kMarkerSize, kMarkerSize);
  endMark.Update(kMarkerSize, kMarkerSize);
  startMark.Draw(dc, p.X(s->playStart), 0);
  // The end marker sits flush with the right edge of the last playback frame, hence the frame
  // after it less the marker's size.
  endMark.Draw(dc, p.X(s->playStop + 1) - kMarkerSize, 0);
  SolveRange(p);
  p.Line(0, h - 1, w, h - 1, kBaseline);
}

}  // namespace

void MakeTimeBarBackBuffer(HWND hwnd, QilI* s) {
  // Drops the old pair first, so an empty client area leaves both handles null and painting goes
  // straight to the window.
  FreeTimeBarBackBuffer(s);
  RECT r{};
  GetClientRect(hwnd, &r);
  if (r.right <= 0 || r.bottom <= 0) return;
  HDC screen = GetDC(hwnd);
  s->tbarBackDC = CreateCompatibleDC(screen);
  // Made from the window's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // it would have no colour.
  s->tbarBackBitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  if (s->tbarBackDC && s->tbarBackBitmap) SelectObject(s->tbarBackDC, s->tbarBackBitmap);
  ReleaseDC(hwnd, screen);
}

void FreeTimeBarBackBuffer(QilI* s) {
  // The DC goes first, because a bitmap cannot be deleted while it is selected into one. Clearing
  // the handles lets this be called again without effect.
  if (s->tbarBackDC) DeleteDC(s->tbarBackDC);
  if (s->tbarBackBitmap) DeleteObject(s->tbarBackBitmap);
  s->tbarBackDC = nullptr;
  s->tbarBackBitmap = nullptr;
}

void PaintTimeBar(HWND hwnd, QilI* s) {
  PAINTSTRUCT ps;
  // BeginPaint clears the update region, and EndPaint must follow even when nothing is drawn.
  // Without the pair Windows would keep sending WM_PAINT.
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  // Falls back to drawing directly when the buffer could not be made.
  const bool buffered = (s->viewFlags & kDoubleBuffer) && s->tbarBackDC;
  if (dc && r.right > 0 && r.bottom > 0) {
    Draw(buffered ? s->tbarBackDC : dc, s, r.right, r.bottom);
    if (buffered) BitBlt(dc, 0, 0, r.right, r.bottom, s->tbarBackDC, 0, 0, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
}
