// The camera view's scene layers (see camlayers.h): what each draws, with
// its sizes, colours and conditions.
#include "camview/camlayers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camview/camflex.h"
#include "camview/camgl.h"
#include "camview/camlayers_pvt.h"
#include "camview/splineoutline.h"
#include "camview/overlaypoints.h"
#include "camview/camview.h"
#include "camview/map3d.h"
#include "core/spline.h"
#include "platform/dc.h"
#include "prefs/prefids.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/blipread.h"
#include "scene/types/fields.h"
#include "scene/camdrag.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"
#include "ui/vumgr.h"

namespace {

// A stored colour equal to this value counts as not set: splines then fall back to a colour chosen
// by owner, and notes to preference colour 296.
constexpr int kNoOwnColour = 0x818283;
constexpr int kLensPanel = 3, kFeaturePanel = 7, kRotoPanel = 8;
constexpr uint16_t kBlipPositive = 0x0001, kBlipCornerBit = 0x2000, kBlipBigBit = 0x4000;

COLORREF Colour(int index) { return static_cast<COLORREF>(PrefColor(index)); }

// A client coordinate that stays drawable for far-away points (a missing
// safe-area edge is 1e30).
LONG ClampCoord(double c) { return static_cast<LONG>(std::lround(std::clamp(c, -1e7, 1e7))); }

POINT Client(CamView* view, double u, double v) { return CamClient(view, u, v); }

}  // namespace

// Maps view coordinates, where the image spans -1 to 1 on both axes, to whole client pixels. The
// rounded result is clamped to 1e7 either way, so the difference of two such points still fits a
// 32-bit LONG.
POINT CamClient(CamView* view, double u, double v) {
  const double ndc[2] = {u, v};
  double x = 0, y = 0;
  view->NDCToClient(ndc, &x, &y);
  return POINT{ClampCoord(x), ClampCoord(y)};
}

// The Thing handed back is the caller's to free, so its fields are copied out before the delete.
// With nothing selected the result keeps the defaults of CamSelected.
CamSelected CamCurrentSelection(QilI* scene) {
  CamSelected s;
  if (Thing* t = GetSelectionThing(scene)) {
    s.kind = t->GetKind();
    s.index = t->GetIndex();
    s.part = t->GetPart();
    s.flex = t->GetFlex();
    s.curve = t->GetCurve();
    s.owner = t->GetOwnerObject().row;
    s.code = t->GetCode();
    delete t;
  }
  return s;
}

// The last enable word at or before the frame is on; a track without such
// a word is off.
bool EnabledAt(QilI* scene, int table, int row, int field, int frame) {
  // Binary search that needs the words in ascending frame order. With words at frames 0, 10 and 20
  // and frame 15, it settles on the word at 10, and that word's state is the answer. An empty
  // track leaves found at -1.
  const int n = scene->GetSafeCount(table, row, field);
  int lo = 0, hi = n - 1, found = -1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    uint32_t w = 0;
    scene->Get(DT_ENABLE, &w, 4, table, row, field, mid);
    if (EnableFrame(w) <= frame) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (found < 0) return false;
  uint32_t w = 0;
  scene->Get(DT_ENABLE, &w, 4, table, row, field, found);
  return EnableState(w);
}

// Yields `otherwise` when the row, type or element check in FieldGet fails, so callers can read
// optional fields without testing for them first.
int FieldInt(QilI* scene, int table, int row, int field, int otherwise, int elem) {
  int v = otherwise;
  return FieldGet(scene, DT_INT, &v, 4, table, row, field, elem) ? v : otherwise;
}

// Bounds-checked read that leaves dst untouched on failure, which is why callers fill in their
// default beforehand. A negative elem reads the field itself and checks its type. A list element
// is checked against the count alone, so the caller must pass the type the list really holds.
bool FieldGet(QilI* scene, int type, void* dst, int len, int table, int row, int field, int elem) {
  if (row < 0 || row >= scene->GetSafeCount(table)) return false;
  if (elem < 0) {
    if (scene->GetSafeType(table, row, field) != type) return false;
    scene->Get(type, dst, len, table, row, field);
    return true;
  }
  if (elem >= scene->GetSafeCount(table, row, field)) return false;
  scene->Get(type, dst, len, table, row, field, elem);
  return true;
}

void FieldString(QilI* scene, Str* out, int table, int row, int field) {
  out->Empty();
  if (row >= 0 && row < scene->GetSafeCount(table) && scene->GetSafeType(table, row, field) == DT_STR)
    scene->GetString(out, table, row, field);
}

// The factor by which outline x values are divided to reach view coordinates. A spline without a
// valid shot, or a shot with a zero or negative aspect, gives 1, so the division is always
// defined.
double SplineAspect(QilI* s, int spline) {
  const int shot = FieldInt(s, A_SPLINE, spline, SplF::Shot, -1);
  const double aspect = shot >= 0 && shot < s->GetCount(A_SHOT) ? s->GetDouble(A_SHOT, shot, ShotF::ImageAspect) : 1;
  return aspect > 0 ? aspect : 1;
}

// Distance from p to the segment rather than to the endless line: k is the projection clamped to
// the two ends. For a (0,0), b (10,0), p (13,4), k is cut from 1.3 to 1 and the distance is
// hypot(3,4) = 5, a hit when tol is 5 or more. If a equals b, k is 0 and the distance to a is
// used.
bool NearSegmentPx(POINT a, POINT b, POINT p, double tol) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  const double k = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(p.x - (a.x + k * dx), p.y - (a.y + k * dy)) <= tol;
}

namespace {

// `extra` widens the box on its right and bottom edges, so with s = 3 and extra = 1 the box runs
// from c - 3 to c + 4.
void Square(CamLayerSink* sink, POINT c, int s, COLORREF colour, int extra = 0) {
  sink->FillBox(c.x - s, c.y - s, c.x + s + extra, c.y + s + extra, colour);
}

// The OpenGL width of a line that is `plain` wide without anti-aliasing and
// one pixel wider than the anti-aliased width with it.
double GLWidth(CamLayerSink* sink, double plain) { return sink->AAWidth() == 0 ? plain : sink->AAWidth() + 1; }

void Segment(CamLayerSink* sink, POINT a, POINT b, COLORREF colour, double width) {
  const POINT p[2] = {a, b};
  sink->Polyline(p, 2, colour, width, false);
}

// Lens and Unlens convert in place and leave the values alone when there is no map, no engine or
// no distortion, so callers need no test of their own.
void Lens(Map3DCamView* map, double* u, double* v) {
  if (map && map->engine && map->engine->Distorts()) map->engine->Distort(u, v, map->f);
}
void Unlens(Map3DCamView* map, double* u, double* v) {
  if (map && map->engine && map->engine->Distorts()) map->engine->Undistort(u, v, map->f);
}

int ShotCount(QilI* scene) { return scene->GetCount(A_SHOT); }

Blip BlipAt(QilI* scene, int shot, int frame, int i) { return ReadBlip(scene, shot, frame, i); }

// The next (step +1) or previous frame that is not flagged as without
// blips, within the shot; -1 when none.
int StepFrame(QilI* scene, int shot, int frame, int step) {
  // Both ends of the shot are included, and the start frame itself is not tested, because the
  // search begins one step away from it.
  const int first = scene->GetInt(A_SHOT, shot, ShotF::Start), last = scene->GetInt(A_SHOT, shot, ShotF::Stop);
  for (int f = frame + step; f >= first && f <= last; f += step)
    if (!scene->IsShotFrameSkipped(shot, f)) return f;
  return -1;
}

// Reads the preferences once when constructed, so one paint or pick uses the same settings
// throughout. Passes() does not look at minTrail; callers hand that to BlipTrailLength themselves.
struct BlipFilter {
  int onlyUnassigned, type, minTrail;
  BlipFilter()
      : onlyUnassigned(PrefInt(kPrefOnlyUnassigned)),
        type(PrefInt(kPrefShowBlipType)),
        minTrail(PrefInt(kPrefEnforceTrail) ? PrefInt(kPrefMinTrail) : 0) {}
  bool Passes(const Blip& b) const {
    if (onlyUnassigned && b.trk >= 0) return false;
    // Type 1 drops corner blips, type 2 drops the others, and any other value lets both through.
    const bool corner = (b.type & kBlipCornerBit) != 0;
    if ((type == 1 && corner) || (type == 2 && !corner)) return false;
    return true;
  }
};

// The polyline of a blip's trail in one direction, at most `span` frames
// from the shown frame.
void TrailPoints(CamView* view, int shot, int frame, int index, int step, int span, std::vector<POINT>* out) {
  QilI* s = view->scene;
  out->clear();
  Blip b = BlipAt(s, shot, frame, index);
  // The blip's own position always goes in first, so a result with a single point means there is
  // no trail in this direction.
  out->push_back(Client(view, b.u, b.v));
  for (int f = frame;;) {
    // A link is an index into the blip list of the neighbouring frame that has blips, not of the
    // adjacent frame number, so it has to be resolved together with StepFrame. An index past the
    // end of that list ends the trail.
    const int link = step > 0 ? b.following : b.previous;
    if (link < 0) break;
    f = StepFrame(s, shot, f, step);
    if (f < 0 || std::abs(f - frame) > span || link >= BlipCount(s, shot, f)) break;
    b = BlipAt(s, shot, f, link);
    out->push_back(Client(view, b.u, b.v));
  }
}

// The dashed outline pieces of the lasso.
struct DashCtx {
  CamLayerSink* sink;
};
// Matches the callback signature of DashPolyline. Even dashes are white and odd ones black, which
// keeps the lasso visible on light and dark images.
void LassoPiece(void* ctx, double x0, double y0, double x1, double y1, int parity) {
  const POINT p[2] = {{static_cast<LONG>(std::lround(x0)), static_cast<LONG>(std::lround(y0))},
                      {static_cast<LONG>(std::lround(x1)), static_cast<LONG>(std::lround(y1))}};
  static_cast<DashCtx*>(ctx)->sink->Polyline(p, 2, parity ? RGB(0, 0, 0) : RGB(255, 255, 255), 0, false);
}

}  // namespace

// ---------------------------------------------------------------------------

void DashPolyline(const POINT* pts, int n, int period,
                  void (*piece)(void*, double, double, double, double, int), void* ctx) {
  // Carried across the corners so that the dash pattern does not restart at each vertex. With
  // period 8 and segments 5 and 10 long, the pieces are 0-5 with parity 0, then 0-3 of the second
  // segment still with parity 0, then 3-10 with parity 1.
  double along = 0;  // length drawn so far; the parity is along / period
  for (int i = 0; i + 1 < n; ++i) {
    const double x0 = pts[i].x, y0 = pts[i].y, dx = pts[i + 1].x - x0, dy = pts[i + 1].y - y0;
    const double len = std::hypot(dx, dy);
    double t = 0;
    // A zero-length segment never enters this loop, which also keeps the divisions by len below
    // defined.
    while (t < len) {
      const double next = std::min(len, (std::floor(along / period) + 1) * period - along + t);
      const int parity = static_cast<int>(std::floor(along / period)) & 1;
      piece(ctx, x0 + dx * t / len, y0 + dy * t / len, x0 + dx * next / len, y0 + dy * next / len, parity);
      along += next - t;
      t = next;
    }
  }
}

void CamLayerSink::Ellipse(const RECT& box, COLORREF colour) {
  // The box's right and bottom are exclusive, hence the -1: a box from 0 to 11 gets centre 5 and
  // radius 5 and touches pixels 0 to 10. The ring has 18 chords of 20 degrees, with the 19th point
  // repeating the first to close it.
  const double cx = (box.left + box.right - 1) / 2.0, cy = (box.top + box.bottom - 1) / 2.0;
  const double rx = (box.right - box.left - 1) / 2.0, ry = (box.bottom - box.top - 1) / 2.0;
  POINT ring[19];
  for (int k = 0; k <= 18; ++k)
    ring[k] = POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(k * M_PI / 9))),
                    static_cast<LONG>(std::lround(cy + ry * std::sin(k * M_PI / 9)))};
  Polyline(ring, 19, colour, 0, false);
}

void DrawLensGrid(CamView* view, CamLayerSink* sink, Map3DCamView* map) {
  QilI* s = view->scene;
  if (!(s->viewFlags & (1u << 16)) || s->currentPanel != kLensPanel) return;
  const COLORREF pen = Colour(116);
  POINT line[101];
  // Pass 0 draws 11 lines of constant v, 0.2 apart, and pass 1 draws 13 lines of constant u, 1/6
  // apart, both covering -1 to 1. Each line is sampled at 101 points that go through the lens one
  // by one, since two end points would show no bending.
  for (int pass = 0; pass < 2; ++pass) {
    const int lines = pass == 0 ? 11 : 13;
    for (int k = 0; k < lines; ++k) {
      const double c = pass == 0 ? 0.2 * k - 1 : k / 6.0 - 1;
      for (int i = 0; i <= 100; ++i) {
        double u = pass == 0 ? 0.02 * i - 1 : c, v = pass == 0 ? c : 0.02 * i - 1;
        Lens(map, &u, &v);
        line[i] = Client(view, u, v);
      }
      sink->Polyline(line, 101, pen, 0, false);
    }
  }
  // The lens centre, by the camera's advanced lens type.
  const ObjRef cam = s->GetObjCamera(ObjRef{view->objRow});
  const int type = s->GetInt(A_OBJ, cam.row, ObjF::AdvLensType);
  const int frame = s->currentFrame;
  double u = 0, v = 0;
  // Reads the pair of lens parameters that holds the centre, at the current frame. Their numbers
  // differ by lens type, so a new type needs its own branch below; an unlisted type returns and
  // gets no centre cross.
  auto params = [&](int a, int b) {
    u = s->GetObjAdvLensParam(a, cam, frame);
    v = s->GetObjAdvLensParam(b, cam, frame);
  };
  if (type == 1) {
    Point p{0, 0};
    s->Get(DT_POINT, &p, sizeof p, A_OBJ, cam.row, ObjF::LensCenter);
    u = p.x, v = p.y;
  } else if (type == 3 || type == 7) {
    params(18, 19);
  } else if (type == 4) {
    params(5, 6);
  } else if (type == 5 || type == 8) {
    params(9, 10);
  } else if (type == 2 || type == 6 || (type >= 9 && type <= 12)) {
    params(6, 7);
  } else {
    return;
  }
  const POINT c = Client(view, u, v);
  // A GDI line leaves out its end pixel, so outside OpenGL the stroke goes one further to cover 8
  // pixels on both sides of the centre.
  const int reach = sink->IsGL() ? 8 : 9;
  Segment(sink, {c.x - 8, c.y - 8}, {c.x + reach, c.y + reach}, pen, 0);
  Segment(sink, {c.x + 8, c.y - 8}, {c.x - reach, c.y + reach}, pen, 0);
}

// Fills in the lines and the selected part. selLine is -1 for no selection; selEnd is -1 for the
// whole line, 0 or 1 for one end and -2 for nothing. An object row out of range gives an empty
// result.
void CollectCheckLines(QilI* s, int obj, CamCheckLines* out) {
  out->lines.clear();
  out->selLine = -1, out->selEnd = -2;
  if (obj < 0 || obj >= s->GetCount(A_OBJ)) return;
  const int camera = s->GetObjCamera(ObjRef{obj}).row;
  const auto prep = TheCamViewHooks().prepCheckLines;
  int code = -1;
  if (prep && prep(s, camera, &out->lines, &code)) {
    if (code >= 0) out->selLine = code / 4, out->selEnd = code % 4 - 1;
    return;
  }
  const int points = s->GetSafeCount(A_OBJ, obj, ObjF::CheckPoints);
  const int words = s->GetSafeCount(A_OBJ, obj, ObjF::CheckWords);
  // Points are stored in pairs, and an odd one at the end is ignored: 5 points make 2 lines. A
  // line without a matching word gets flags 0.
  for (int i = 0; 2 * i + 1 < points; ++i) {
    Point p1{0, 0}, p2{0, 0};
    s->Get(DT_POINT, &p1, sizeof p1, A_OBJ, obj, ObjF::CheckPoints, 2 * i);
    s->Get(DT_POINT, &p2, sizeof p2, A_OBJ, obj, ObjF::CheckPoints, 2 * i + 1);
    out->lines.push_back(CamCheckLine{{p1.x, p1.y}, {p2.x, p2.y}, i < words ? s->GetInt(A_OBJ, obj, ObjF::CheckWords, i) : 0});
  }
  const CamSelected sel = CamCurrentSelection(s);
  if (sel.kind == KIND_CHECKLINE && sel.owner == obj) out->selLine = sel.index, out->selEnd = sel.part;
}

void DrawCheckLines(CamView* view, CamLayerSink* sink, Map3DCamView* map) {
  QilI* s = view->scene;
  if (s->currentPanel != kLensPanel) return;
  const int hs = PrefInt(kPrefHandleSize), lw = PrefInt(kPrefTrackerLineWidth);
  const int axisMode = s->GetInt(A_SCENE, ScnF::AxisMode);
  CamCheckLines checks;
  CollectCheckLines(s, view->objRow, &checks);
  const int selLine = checks.selLine, selEnd = checks.selEnd;
  for (int i = 0; i < static_cast<int>(checks.lines.size()); ++i) {
    const CamCheckLine& l = checks.lines[i];
    const Point p1{l.a[0], l.a[1]}, p2{l.b[0], l.b[1]};
    const int flags = l.flags;
    // A selected line lights up in parts: selEnd 0 highlights the first square, 1 the second, and
    // -1 both squares and the line itself.
    const bool selected = i == selLine;
    // The ends are image positions: the squares sit where they were put.
    Square(sink, Client(view, p1.x, p1.y), hs, Colour(selected && selEnd != 1 ? 9 : 43));
    Square(sink, Client(view, p2.x, p2.y), hs, Colour(selected && selEnd != 0 ? 9 : 43));

    COLORREF colour = Colour(42);
    // The low two bits name an axis, drawn in red, green or blue. Axis mode 1 swaps the colours of
    // 2 and 3. Selection of the whole line overrides the axis colour, and anything unmatched keeps
    // colour 42.
    const int a = flags & 3;
    if (selected && selEnd == -1) colour = Colour(9);
    else if (a == 1 && (axisMode == 0 || axisMode == 1)) colour = RGB(255, 32, 32);
    else if (a == 2 && axisMode == 0) colour = RGB(32, 255, 32);
    else if (a == 2 && axisMode == 1) colour = RGB(32, 32, 255);
    else if (a == 3 && axisMode == 0) colour = RGB(32, 32, 255);
    else if (a == 3 && axisMode == 1) colour = RGB(32, 255, 32);
    const bool directed = (flags & 0x100) != 0;
    double width = directed ? lw : 0;
    if (sink->IsGL() && lw != 0) width = GLWidth(sink, 2);

    // The mask tests the direction bit and the axis bits together, so the ends swap only for a
    // directed line of axis 2 in axis mode 1. The arrowhead below then lands on p1.
    const bool reversed = axisMode == 1 && (flags & 0x103) == 0x102;
    Point from = reversed ? p2 : p1, to = reversed ? p1 : p2;
    // Straight in the undistorted image, bent by the lens as the image is.
    Unlens(map, &from.x, &from.y);
    // Interpolation has to happen between undistorted ends, with the lens applied to each of the
    // 17 samples afterwards. Interpolating the image positions directly would give a straight line
    // that ignores the lens.
    Unlens(map, &to.x, &to.y);
    POINT line[17];
    for (int k = 0; k <= 16; ++k) {
      double u = from.x + k / 16.0 * (to.x - from.x), v = from.y + k / 16.0 * (to.y - from.y);
      Lens(map, &u, &v);
      line[k] = Client(view, u, v);
    }
    sink->Polyline(line, 17, colour, width, !directed);
    if (!directed) continue;
    // The arrowhead follows the last of the 16 pieces, so it matches the bent line's direction at
    // the tip. The barbs end 15 pixels back and 5 to the side: for a tip at (100,50) and a
    // previous sample at (90,50) they end at (85,45) and (85,55). If the last two samples fall on
    // the same pixel there is no direction, and no head is drawn.
    const POINT e = line[16], b = line[15];
    const double len = std::hypot(b.x - e.x, b.y - e.y);
    if (len <= 0) continue;
    const double dx = 5 * (b.x - e.x) / len, dy = 5 * (b.y - e.y) / len;
    const POINT h1{static_cast<LONG>(std::lround(e.x + 3 * dx - dy)), static_cast<LONG>(std::lround(e.y + 3 * dy + dx))};
    const POINT h2{static_cast<LONG>(std::lround(e.x + 3 * dx + dy)), static_cast<LONG>(std::lround(e.y + 3 * dy - dx))};
    Segment(sink, e, h1, colour, width);
    Segment(sink, e, h2, colour, width);
  }
}

// A skipped frame is replaced by the nearest earlier frame with blips, or failing that by the
// nearest later one. If the shot has neither, the frame comes back unchanged.
int BlipFrameShown(QilI* scene, int shot, int frame) {
  if (!scene->IsShotFrameSkipped(shot, frame)) return frame;
  int f = StepFrame(scene, shot, frame, -1);
  if (f < 0) f = StepFrame(scene, shot, frame, +1);
  return f < 0 ? frame : f;
}

// The result depends on limit. A negative limit returns the trail's length in frames, counting
// both directions and the blip itself. Otherwise it is a yes or no: 1 if the trail has at least
// limit frames, else 0. With limit 3, a blip linked once forward and once back counts 1, 2, 3 and
// gives 1. Limits 0 and 1 are met by any blip, so nothing is read.
int BlipTrailLength(CamView* view, int shot, int frame, int blip, int limit) {
  if (limit >= 0 && limit < 2) return 1;
  QilI* s = view->scene;
  int count = 1;
  for (int step : {+1, -1}) {
    Blip b = BlipAt(s, shot, frame, blip);
    for (int f = frame;;) {
      const int link = step > 0 ? b.following : b.previous;
      if (link < 0) break;
      f = StepFrame(s, shot, f, step);
      if (f < 0 || link >= BlipCount(s, shot, f)) break;
      b = BlipAt(s, shot, f, link);
      // Stopping as soon as the limit is met avoids following long trails to their ends for each
      // blip.
      if (++count >= limit && limit > 0) return 1;
    }
  }
  return limit < 0 ? count : 0;
}

void DrawBlips(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  if (s->currentPanel != kFeaturePanel) return;
  const int shot = view->shotRow;
  if (shot < 0 || shot >= ShotCount(s)) return;
  const int frame = BlipFrameShown(s, shot, s->currentFrame);
  const int n = BlipCount(s, shot, frame);
  const BlipFilter filter;
  const bool trails = PrefInt(kPrefShowBlipTrails) != 0;
  const int span = PrefInt(kPrefTrail), hs = PrefInt(kPrefHandleSize);
  // The squares are drawn in a second loop so that no trail of a later blip covers the square of
  // an earlier one.
  std::vector<int> shown;
  std::vector<POINT> trail;
  for (int i = 0; i < n; ++i) {
    const Blip b = BlipAt(s, shot, frame, i);
    if (!filter.Passes(b)) continue;
    if (trails) {
      // The trail minimum is applied here just when trails are shown; with trails off, passing the
      // filter is enough.
      if (BlipTrailLength(view, shot, frame, i, filter.minTrail) != 1) continue;
      TrailPoints(view, shot, frame, i, +1, span, &trail);
      if (trail.size() > 1) sink->Polyline(trail.data(), static_cast<int>(trail.size()), Colour(48), 0, false);
      TrailPoints(view, shot, frame, i, -1, span, &trail);
      if (trail.size() > 1) sink->Polyline(trail.data(), static_cast<int>(trail.size()), Colour(49), 0, false);
    }
    shown.push_back(i);
  }
  for (int i : shown) {
    const Blip b = BlipAt(s, shot, frame, i);
    // The corner bit wins over the sign: a corner blip gets 239 whether or not its positive bit is
    // set.
    const int colour = (b.type & kBlipCornerBit) ? 239 : (b.type & kBlipPositive) ? 46 : 47;
    Square(sink, Client(view, b.u, b.v), hs + ((b.type & kBlipBigBit) ? 2 : 0), Colour(colour));
  }
}

// Returns the first matching blip in list order, not the nearest. The frame is used as given,
// without the fallback of BlipFrameShown, and a frame that has no blip list yields -1.
int PickBlipAt(CamView* view, POINT pt, int shot, int frame) {
  QilI* s = view->scene;
  if (shot < 0 || shot >= ShotCount(s) || !BlipFrameHasList(s, shot, frame)) return -1;
  const BlipFilter filter;
  const int r = PrefInt(kPrefHandleSize) + PrefInt(kPrefHandleSlop);  // handle size plus slop
  for (int i = 0, n = BlipCount(s, shot, frame); i < n; ++i) {
    const Blip b = BlipAt(s, shot, frame, i);
    if (!filter.Passes(b) || BlipTrailLength(view, shot, frame, i, filter.minTrail) != 1) continue;
    // The hit area is a square, larger by 2 for big blips just as their drawn square is, with the
    // slop preference added around it.
    const int radius = r + ((b.type & kBlipBigBit) ? 2 : 0);
    const POINT c = Client(view, b.u, b.v);
    if (std::abs(pt.x - c.x) <= radius && std::abs(pt.y - c.y) <= radius) return i;
  }
  return -1;
}

void DrawRotoSplines(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  if (!(s->viewFlags & (1u << 23))) return;
  const int shot = view->shotRow, frame = s->currentFrame;
  if (shot < 0 || shot >= ShotCount(s)) return;
  const int splines = s->GetSafeCount(A_SPLINE);
  int selected = s->GetInt(A_SCENE, ScnF::SelectedSpline);
  // The stored selection may point past the end of the table; treating that as none keeps it from
  // matching a row.
  if (selected >= splines) selected = -1;
  const bool onlySelected = (s->viewFlags & (1u << 12)) != 0;
  const bool gl = sink->IsGL();
  const int hs = PrefInt(kPrefHandleSize);
  // Vertex handles and names appear just in the view of the active object while the roto panel is
  // open; other views show outlines alone.
  const bool points = view->objRow == s->activeObject.row && s->currentPanel == kRotoPanel;
  Tab<Point> outline;
  std::vector<POINT> line;
  for (int k = 0, n = s->GetSafeCount(A_SHOT, shot, ShotF::Splines); k < n; ++k) {
    const int r = s->GetInt(A_SHOT, shot, ShotF::Splines, k);
    if (r < 0 || r >= splines) continue;
    // In selected-only mode the selected spline is drawn even if its Show field is off; otherwise
    // Show decides.
    if (onlySelected ? r != selected : !FieldInt(s, A_SPLINE, r, SplF::Show)) continue;
    COLORREF colour;
    double width = 0;
    // The order of the tests sets the precedence: selection first, then ignored or disabled at
    // this frame, then the spline's own colour, and last a colour by owner, which tells this
    // view's object, no object and another object apart.
    if (r == selected) {
      colour = Colour(378), width = 2;
    } else if (FieldInt(s, A_SPLINE, r, SplF::Ignored) || !EnabledAt(s, A_SPLINE, r, SplF::Enables, frame)) {
      colour = Colour(402);
    } else if (s->GetSafeType(A_SPLINE, r, SplF::Color) == DT_INT && FieldInt(s, A_SPLINE, r, SplF::Color) != kNoOwnColour) {
      colour = static_cast<COLORREF>(FieldInt(s, A_SPLINE, r, SplF::Color));
    } else {
      const int owner = FieldInt(s, A_SPLINE, r, SplF::Object);
      colour = Colour(owner == view->objRow ? 50 : owner < 0 ? 380 : 51);
    }
    if (gl) width = r == selected ? GLWidth(sink, 2) : (sink->AAWidth() == 0 ? 1 : sink->AAWidth());
    const double aspect = SplineAspect(s, r);
    SplineOutline(s, r, frame, 0.001, &outline);
    line.clear();
    // Outline x values are scaled by the image aspect while y is not, so with aspect 1.5 an x of
    // 1.5 becomes 1, the right edge of the view. The vertex positions below need the same division
    // to stay on the outline.
    for (int i = 0; i < outline.Count(); ++i) line.push_back(Client(view, outline[i].x / aspect, outline[i].y));
    if (line.size() > 1) sink->Polyline(line.data(), static_cast<int>(line.size()), colour, width, false);

    if (!points || FieldInt(s, A_SPLINE, r, SplF::Lock)) continue;
    double u = 0, v = 0;
    POINT first{0, 0};
    bool haveFirst = false;
    for (int i = 0; SplineVertexUV(s, r, i, frame, &u, &v); ++i) {
      // Vertex 1 gets no handle, but i still counts it, so the lookups in the key, selection and
      // flag lists stay aligned with the vertex numbers.
      if (i == 1) continue;
      const POINT c = Client(view, u / aspect, v);
      // Stays zero when the frame lies outside the vertex's key list, so such a vertex is drawn as
      // not keyed.
      RotoKey key{0, 0, 0};
      if (frame >= 0 && frame < s->GetSafeCount(A_SPLINEVTX, r, i))
        s->Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, r, i, frame);
      const bool keyed = key.isKey != 0;
      const bool picked = i < s->GetSafeCount(A_SPLINE, r, SplF::SelectedPoints) &&
                          FieldInt(s, A_SPLINE, r, SplF::SelectedPoints, 0, i) != 0;
      // Indexed by keyed + 2 * picked: a keyed, picked vertex takes entry 3, colour 377. On a
      // spline that is not selected, picked is ignored and only the keyed state shows.
      static const int kBrushes[4] = {53, 379, 376, 377};
      const COLORREF fill = Colour(r == selected ? kBrushes[(keyed ? 1 : 0) + (picked ? 2 : 0)] : keyed ? 379 : 53);
      // The first vertex is always a larger square, and its position anchors the name below.
      if (i == 0) {
        first = c, haveFirst = true;
        Square(sink, c, hs + 2, fill, 1);
      } else if (gl && !(i < s->GetSafeCount(A_SPLINE, r, SplF::PointFlags) &&
                         FieldInt(s, A_SPLINE, r, SplF::PointFlags, 0, i) != 0)) {
        sink->Dot(c.x, c.y, hs + 3, fill);
      } else {
        Square(sink, c, hs, fill, 1);
      }
    }
    const int layer = FieldInt(s, A_SPLINE, r, SplF::LayerType);
    if (haveFirst && s->currentPanelWindow && layer != 1 && layer != 2) {
      Str name;
      FieldString(s, &name, A_SPLINE, r, SplF::Name);
      const SIZE size = sink->MeasureText(name.Text(), false);
      // Centred under the first vertex, 6 pixels down. The right edge is the left edge plus the
      // full width, so odd widths lose nothing: a width of 15 runs from -7 to +8.
      const RECT box{first.x - size.cx / 2, first.y + 6, first.x - size.cx / 2 + size.cx, first.y + 6 + size.cy};
      sink->TextInBox(box, name.Text(), Colour(392), true);
    }
  }
}

void DrawSafeAreas(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  // Bit k of the mask switches on child k of the Safe Areas preset, which is why the loop below
  // stops at 64 even if there are more children.
  const uint64_t mask = static_cast<uint64_t>(s->ui.safeMask);
  if (!mask || !TheWFPStore || TheWFPStore->NSource() <= WFSRC_SCENE) return;
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 1);
  WFPreset* holder = current ? TheWFPStore->FindChild(current, "Safe Areas", "Safe Areas", 1) : nullptr;
  if (!holder) return;
  for (int k = 0; k < 64 && k < holder->ChildCount(); ++k) {
    if (!(mask >> k & 1)) continue;
    double r[4];
    ReadSafeArea(holder, k, r);
    // Turns percentages into view coordinates: 0 becomes -1, 50 becomes 0 and 100 becomes 1. The
    // fifth point repeats the first to close the rectangle.
    auto at = [&](double x, double y) { return Client(view, 0.02 * x - 1, 0.02 * y - 1); };
    const POINT p[5] = {at(r[0], r[1]), at(r[0], r[3]), at(r[2], r[3]), at(r[2], r[1]), at(r[0], r[1])};
    sink->Polyline(p, 5, Colour(200), 0, false);
  }
}

// Past either end of a vertex's key list the nearest key is held: with 10 keys, frame 25 reads key
// 9. A vertex without keys still adds a point at (0,0), which keeps the index in `out` equal to
// the vertex number.
int CurvePoints(QilI* scene, int curve, int frame, std::vector<Point>* out) {
  out->clear();
  for (int k = 0, n = scene->GetSafeCount(A_CURVEVTX, curve); k < n; ++k) {
    const int keys = scene->GetSafeCount(A_CURVEVTX, curve, k);
    RotoKey key{0, 0, 0};
    if (keys > 0) scene->Get(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, k, std::clamp(frame, 0, keys - 1));
    out->push_back(Point{key.x, key.y});
  }
  return static_cast<int>(out->size());
}

// Unlike CurvePoints, this does not clamp: a frame outside the list has no key, even though a held
// position is shown there.
bool CurveKeyed(QilI* scene, int curve, int point, int frame) {
  if (frame < 0 || frame >= scene->GetSafeCount(A_CURVEVTX, curve, point)) return false;
  RotoKey key{0, 0, 0};
  scene->Get(DT_ROTOKEY, &key, sizeof key, A_CURVEVTX, curve, point, frame);
  return key.isKey != 0;
}

void SampleCurve(const std::vector<Point>& pts, std::vector<Point>* out) {
  out->clear();
  const int n = static_cast<int>(pts.size());
  if (n == 0) return;
  // A single point is passed through as it is, because the knot spacing below divides by n - 1.
  if (n == 1) {
    out->push_back(pts[0]);
    return;
  }
  std::vector<double> x(n), y(2 * n), cx(n), cy(n), y2x(n), y2y(n), y2(2 * n);
  for (int i = 0; i < n; ++i) {
    // Knots are evenly spaced from 0 to 1, with x and y fitted as two separate splines over them
    // and then interleaved for SplineEval2. Three points give knots 0, 0.5 and 1 and 72 steps, so
    // 73 samples, and sample 36 falls on the middle knot.
    x[i] = static_cast<double>(i) / (n - 1);
    cx[i] = pts[i].x, cy[i] = pts[i].y;
    y[2 * i] = pts[i].x, y[2 * i + 1] = pts[i].y;
  }
  SplineSetup(x.data(), cx.data(), n, y2x.data());
  SplineSetup(x.data(), cy.data(), n, y2y.data());
  for (int i = 0; i < n; ++i) y2[2 * i] = y2x[i], y2[2 * i + 1] = y2y[i];
  const int steps = 24 * n;
  for (int k = 0; k <= steps; ++k) {
    const SplinePoint2 p = SplineEval2(x.data(), y.data(), y2.data(), n, static_cast<double>(k) / steps);
    out->push_back(Point{p.x, p.y});
  }
}

void DrawCurves2D(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  if (!(s->viewFlags & (1u << 14))) return;
  const CamSelected sel = CamCurrentSelection(s);
  // These stay at -1 unless a curve is selected. The selFlex >= 0 test below is needed so that
  // curves whose flex is also -1 are not highlighted as members of a selected flex.
  const int selCurve = sel.kind == KIND_CURVE ? sel.curve : -1;
  const int selFlex = sel.kind == KIND_CURVE ? sel.flex : -1;
  const int selPoint = sel.kind == KIND_CURVE ? sel.part : -1;
  const int camera = s->GetObjCamera(ObjRef{view->objRow}).row, frame = s->currentFrame;
  const int hs = PrefInt(kPrefHandleSize);
  std::vector<Point> pts, samples;
  std::vector<POINT> line;
  for (int c = 0, n = s->GetSafeCount(A_CURVE); c < n; ++c) {
    if (FieldInt(s, A_CURVE, c, CurveF::Object) != camera || !FieldInt(s, A_CURVE, c, CurveF::Visible)) continue;
    if (!EnabledAt(s, A_CURVE, c, CurveF::Enables, frame)) continue;
    const int flex = FieldInt(s, A_CURVE, c, CurveF::Flex);
    const COLORREF colour = Colour(c == selCurve ? 103 : (selFlex >= 0 && flex == selFlex) ? 104 : 102);
    CurvePoints(s, c, frame, &pts);
    SampleCurve(pts, &samples);
    line.clear();
    for (const Point& p : samples) line.push_back(Client(view, p.x, p.y));
    if (line.size() > 1) sink->Polyline(line.data(), static_cast<int>(line.size()), colour, 0, false);
    // Point handles appear on the selected curve alone. A handle grows by 2 where the point has a
    // key on this very frame.
    if (c != selCurve) continue;
    for (int k = 0; k < static_cast<int>(pts.size()); ++k)
      Square(sink, Client(view, pts[k].x, pts[k].y), hs + (CurveKeyed(s, c, k, frame) ? 2 : 0),
             Colour(k == selPoint ? 106 : 105), 1);
  }
}

void DrawHelpers(CamView* view, CamLayerSink* sink, Map3DCamView* map) {
  QilI* s = view->scene;
  const int lw = PrefInt(kPrefTrackerLineWidth);
  const CamSelected sel = CamCurrentSelection(s);
  const bool gl = sink->IsGL();
  for (int h = 0, n = s->GetSafeCount(A_HELPER); h < n; ++h) {
    if (!FieldInt(s, A_HELPER, h, HelpF::Show)) continue;
    Vector w{0, 0, 0};
    // If the position cannot be read, w stays at the origin and the marker is drawn there.
    FieldGet(s, DT_VECTOR, &w, sizeof w, A_HELPER, h, HelpF::Pos);
    const double p[3] = {w.x, w.y, w.z};
    Map3DPixel px;
    if (!map->ProjectPoint(p, &px, nullptr)) continue;
    const COLORREF colour =
        sel.kind == KIND_EXTRA && sel.code == h ? Colour(21) : static_cast<COLORREF>(FieldInt(s, A_HELPER, h, HelpF::Color));
    // As with the lens centre, a thin line outside OpenGL needs one more pixel to make the cross
    // symmetric. Wider lines and OpenGL keep 4.
    const int e = gl ? 4 : lw == 0 ? 5 : 4;
    const double width = gl ? 1 : lw;
    Segment(sink, {px.x - 4, px.y - 4}, {px.x + e, px.y + e}, colour, width);
    Segment(sink, {px.x + 4, px.y - 4}, {px.x - e, px.y + e}, colour, width);
  }
}

void DrawLasso(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  Tab<Point>& lasso = s->camDrag.lassoPts;
  if (view->objRow != s->activeObject.row || lasso.Count() <= 1) return;
  const int count = lasso.Count();
  lasso.Add(lasso[0]);
  std::vector<POINT> line;
  for (int i = 0; i < lasso.Count(); ++i) line.push_back(Client(view, lasso[i].x, lasso[i].y));
  // The closing point was added just for drawing. The list belongs to the drag state, so without
  // this reset it would grow by one point per paint.
  lasso.SetCount(count);
  DashCtx ctx{sink};
  DashPolyline(line.data(), static_cast<int>(line.size()), 8, LassoPiece, &ctx);
}

void DrawScriptGroups(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  if (view->shotRow != s->activeShot) return;
  const int lw = PrefInt(kPrefTrackerLineWidth);
  const double width = sink->IsGL() ? GLWidth(sink, lw) : lw;
  const CamOverlayPoints* groups = s->overlayPoints;
  for (int g = 0; groups && g < groups->Count(); ++g) {
    const CamOverlayGroup* group = groups->At(g);
    const std::vector<float>& p = group->points;  // (x, y) pairs, two points a line
    // Four floats make one line, and an incomplete group at the end is dropped: 10 floats give 2
    // lines.
    for (size_t i = 0; i + 3 < p.size(); i += 4)
      Segment(sink, Client(view, p[i], p[i + 1]), Client(view, p[i + 2], p[i + 3]), group->colour, width);
  }
}

namespace {

// The shot row with the unique id (shots are kept in ascending unique-id
// order), or -1.
int ShotByUid(QilI* s, int64_t uid) {
  int lo = 0, hi = ShotCount(s) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    int64_t at = 0;
    s->Get(DT_LONG, &at, 8, A_SHOT, mid, ShotF::UniqueId);
    if (at == uid) return mid;
    if (at < uid) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

}  // namespace

// Gives -1 when no shot has the note's id, or when the id cannot be read and no shot has id 0.
int NoteShotRow(QilI* scene, int note) {
  int64_t uid = 0;
  FieldGet(scene, DT_LONG, &uid, 8, A_NOTE, note, NoteF::Shot);
  return ShotByUid(scene, uid);
}

// Works out whether a note shows at this frame and where its box lies. Drawing and picking both go
// through here, so a change to the layout keeps them in step.
bool NoteBoxFor(CamView* view, int note, int frame, CamLayerSink* measure, CamNoteBox* out) {
  QilI* s = view->scene;
  const int shot = NoteShotRow(s, note);
  // A note that matches no shot (-1) is allowed in any view; one tied to a shot shows just in
  // views of that shot.
  if (shot >= 0 && shot != view->shotRow) return false;
  if (!FieldInt(s, A_NOTE, note, NoteF::Show) || frame < FieldInt(s, A_NOTE, note, NoteF::FirstFrame) ||
      frame > FieldInt(s, A_NOTE, note, NoteF::LastFrame))
    return false;
  Str text;
  FieldString(s, &text, A_NOTE, note, NoteF::Text);
  const SIZE size = measure->MeasureText(text.Text(), false);
  // Leaves 6 pixels of margin on all sides, matching the inset DrawNotes gives the text.
  const int w = size.cx + 12, h = size.cy + 12;
  Point at{0, 0};
  FieldGet(s, DT_POINT, &at, sizeof at, A_NOTE, note, NoteF::Location);
  POINT a;
  // A stationary note is placed by the window's size and so does not follow the image when the
  // view is panned or zoomed: x = 0 in a window 800 wide gives 399.5, rounded to 400. Other notes
  // go through the view's mapping.
  if (FieldInt(s, A_NOTE, note, NoteF::Stationary))
    a = POINT{ClampCoord((at.x + 1) / 2 * view->clientW - 0.5), ClampCoord((at.y + 1) / 2 * view->clientH - 0.5)};
  else
    a = Client(view, at.x, at.y);
  out->anchor = a;
  // The box opens from its anchor towards the middle of the window. In a window 800 wide, an
  // anchor at x = 600 gives dx = -1, and the box spans 600 - w to 600.
  out->dx = 2 * a.x < view->clientW ? 1 : -1;
  out->dy = 2 * a.y < view->clientH ? 1 : -1;
  out->box.left = out->dx > 0 ? a.x : a.x - w;
  out->box.right = out->box.left + w;
  out->box.top = out->dy > 0 ? a.y : a.y - h;
  out->box.bottom = out->box.top + h;
  // The corner at the anchor, moved one pixel inside the box. Right and bottom are exclusive,
  // hence the 2 there against 1 at left and top.
  out->corner = POINT{out->dx > 0 ? out->box.left + 1 : out->box.right - 2,
                      out->dy > 0 ? out->box.top + 1 : out->box.bottom - 2};
  return true;
}

int PickNoteWith(CamView* view, POINT pt, int frame, CamLayerSink* measure) {
  // Runs from the last note down because DrawNotes paints upwards, so where boxes overlap the one
  // on top is picked.
  for (int n = view->scene->GetSafeCount(A_NOTE) - 1; n >= 0; --n) {
    CamNoteBox b;
    if (NoteBoxFor(view, n, frame, measure, &b) && pt.x >= b.box.left && pt.x < b.box.right &&
        pt.y >= b.box.top && pt.y < b.box.bottom)
      return n;
  }
  return -1;
}

int CamView::PickBlip(POINT pt, int shot, int frame) { return PickBlipAt(this, pt, shot, frame); }

int CamView::PickNote(POINT pt, int frame) {
  if (gl) return HitTestNoteGL(this, pt, frame);
  // Text has to be measured to know the box sizes, so a window DC is borrowed for that and given
  // back before returning.
  HDC dc = GetDC(hwnd);
  CamGdiSink measure(dc);
  const int note = PickNoteWith(this, pt, frame, &measure);
  ReleaseDC(hwnd, dc);
  return note;
}

void DrawNotes(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  if (!(s->viewFlags & (1u << 22))) return;
  const COLORREF ink = Colour(297);
  for (int n = 0, count = s->GetSafeCount(A_NOTE); n < count; ++n) {
    CamNoteBox b;
    if (!NoteBoxFor(view, n, s->currentFrame, sink, &b)) continue;
    const int own = FieldInt(s, A_NOTE, n, NoteF::Color);
    sink->FillBox(b.box.left, b.box.top, b.box.right, b.box.bottom,
                  own == kNoOwnColour ? Colour(296) : static_cast<COLORREF>(own));
    // An L-shaped mark at the anchor corner, with arms 10 pixels long pointing into the box along
    // dx and dy.
    const POINT hook[3] = {{b.corner.x + 10 * b.dx, b.corner.y}, b.corner, {b.corner.x, b.corner.y + 10 * b.dy}};
    sink->Polyline(hook, 3, ink, 0, false);
    Str text;
    FieldString(s, &text, A_NOTE, n, NoteF::Text);
    const RECT inner{b.box.left + 6, b.box.top + 6, b.box.right - 6, b.box.bottom - 6};
    sink->TextInBox(inner, text.Text(), ink, false);
  }
}

void PaintViewTitle(CamView* view, CamLayerSink* sink) {
  QilI* s = view->scene;
  if (view->objRow < 0 || view->objRow >= s->GetCount(A_OBJ)) return;
  Str name;
  s->GetString(&name, A_OBJ, view->objRow, ObjF::Name);
  const bool active = view->objRow == s->activeObject.row;
  std::string title = name.Text();
  if (active) title += "*";
  const COLORREF shadow = Colour(287);
  // The title is drawn nine times around (4,4) in the shadow colour, giving a one-pixel outline.
  // The coloured title must come last or the shadow would cover it.
  for (int y = 3; y <= 5; ++y)
    for (int x = 3; x <= 5; ++x) sink->TextAt(x, y, title.c_str(), shadow, active);
  const bool onActiveShot = s->GetInt(A_OBJ, view->objRow, ObjF::Shot) == s->activeShot;
  sink->TextAt(4, 4, title.c_str(), Colour(onActiveShot ? 6 : 369), active);
}

// The call order is the stacking order, with later layers covering earlier ones. The lens helpers
// accept a null map, but DrawHelpers uses it unchecked, so a map is required as soon as a helper
// is shown.
void PaintLayersBelowTrackers(CamView* view, CamLayerSink* sink, Map3DCamView* map) {
  QilI* s = view->scene;
  DrawLensGrid(view, sink, map);
  DrawCheckLines(view, sink, map);
  DrawBlips(view, sink);
  DrawRotoSplines(view, sink);
  DrawSafeAreas(view, sink);
  DrawCurves2D(view, sink);
  const int frame = s->currentFrame;
  DrawFlexesInView(s, sink, frame, map);
  DrawHelpers(view, sink, map);
  for (int l = 0, n = s->GetSafeCount(A_LIGHT); l < n; ++l) DrawLightInView(s, l, frame, sink, map);
}

void PaintLayersAboveTrackers(CamView* view, CamLayerSink* sink, Map3DCamView*) {
  DrawLasso(view, sink);
  DrawScriptGroups(view, sink);
}
