// The colour-curve editor's window, hit tests, points, mouse states,
// tooltips and context menu.
#include "prep/window/zazedit.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/undo.h"
#include "core/base/userfolderenv.h"
#include "image/fetchspec.h"
#include "image/imgbuffer.h"
#include "ui/prefcolors.h"
#include "platform/dialog.h"
#include "platform/glview.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "prep/prepcube.h"
#include "prep/window/prepui.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/appcursor.h"
#include "ui/filedlg.h"
#include "ui/oglfont.h"
#include "ui/panels/redit.h"
#include "ui/mousefilter.h"
#include "ui/menuroute.h"
#include "ui/uieventnotes.h"
#include "ui/vucache.h"

namespace {

// Vertical and horizontal redraw, double clicks, its own device context.
constexpr UINT kClassStyle = 0x0001 | 0x0002 | CS_DBLCLKS | CS_OWNDC;
constexpr UINT WMU_FLUSHGLMESH = 3849;
// wParam carries a Str to fill and lParam the client point; the reply is 1 when text was written.
constexpr UINT WMU_GETTIPTEXT = 3851;
// Stores the point in lParam as menuPoint and replies with the menu handle, its check marks
// brought up to date.
constexpr UINT WMU_CONTEXTMENU = 3872;
constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN;
constexpr int kFindNewScripts = 40149;
// Points closer than this (client points) to a neighbour's input are refused.
constexpr int kNeighbourGap = 8;
// A squared distance, compared without taking a root: a point is hit within about 6.6 client
// pixels.
constexpr double kPointPick2 = 43.2;
// Indexed by channel number, in the same order as kChannelNames.
constexpr const char kChannelLetters[] = "YRGBS";
constexpr const char* kChannelNames[] = {"Luminance (Y)", "Red (R)", "Green (G)", "Blue (B)", "Saturation (S)"};

const NSOpenGLPixelFormatAttribute kViewFormat[] = {NSOpenGLPFAAlphaSize, 8, NSOpenGLPFADoubleBuffer, 0};

// The object the pane's creation leaves for its view's WM_CREATE.
Zazide* gCreating = nullptr;

// The halves are read as signed 16-bit values, since a captured drag can leave the window to the
// left or above: 0xFFFE becomes -2, not 65534.
POINT PointOf(LPARAM l) { return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))}; }

const char* ChannelName(int k) { return k >= 0 && k < kZazideChannels ? kChannelNames[k] : "Unknown (?)"; }

// The maxima stay where the curve pass can still show something.
double KeepMaximum(double v) {
  // Written as a negation so that NaN also ends up at 1.
  if (!(v >= 1)) return 1;
  return std::min(v, 1000.0);
}

double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // Finds the nearest place along the segment as a fraction t, then clamps it to the ends. For (5,
  // 3) against (0, 0) to (10, 0), t is 0.5 and the distance 3. A segment of no length uses t = 0,
  // the distance to its start.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Bit k switches channel k on.
int EnableBits(QilI* s, int shot) { return s->GetInt(A_SHOT, shot, ShotF::KurveEnables); }

}  // namespace

// Must be called before the view's window is created: ZazideViewProc takes the pointer at
// WM_CREATE and clears it.
void SetCreatingZazide(Zazide* z) { gCreating = z; }

// LeftDown passes this label to Continue, and LeftUp and CancelMode pass it to Accept, so the
// three must build it alike. The index counts from 0 here, giving "Drag CP R2" for channel 1,
// point 2, while tips and status count from 1.
void ZazideDragLabel(int k, int i, Str* out) {
  out->Printf("Drag CP %c%d", k >= 0 && k < kZazideChannels ? kChannelLetters[k] : '?', i);
}

Zazide::Zazide(PrepUI* o, QilI* s, int row) : scene(s), owner(o), shot(row) {
  TimeScrub::scene = s;
  // The menu is a submenu of the scene's own right-click menu, so this object borrows it and does
  // not destroy it.
  if (s && s->rightClickMenus) contextMenu = GetSubMenu(s->rightClickMenus, kPopupKurveCorrector);
  UpdateGLColorTable();
}

Zazide::~Zazide() {
  delete cachedSpec;
  if (cachedImage) cachedImage->Release();
  // WM_DESTROY has already freed the font and set it to null if the window went first, so this
  // covers the case where it did not.
  delete font;
}

// Asks through a window message, so the text comes from TipText for that view. The caller gets a
// strdup copy to release with free, or null where there is no tip.
char* Zazide::GetTipText(HWND wnd, POINT pt) {
  Str text;
  if (!SendMessage(wnd, WMU_GETTIPTEXT, reinterpret_cast<WPARAM>(&text), MAKELPARAM(pt.x, pt.y))) return nullptr;
  return strdup(text.Text());
}

// Redraws just this view, at once. Before WM_CREATE and after WM_DESTROY view is null and nothing
// happens.
void Zazide::RedrawOwner() {
  if (view) RedrawWindow(view, nullptr, nullptr, kRedrawNow);
}
int Zazide::GetFrame() { return scene->currentFrame; }
void Zazide::SetFrame(int frame) {
  if (owner) owner->SetFrame(frame);
}
void Zazide::Refresh() {
  if (owner) owner->Refresh();
}

// Used after edits: the owner refreshes its views, and without an owner this view redraws itself.
void Zazide::RefreshOwner() {
  if (owner) owner->RefreshViews(0);
  else RedrawOwner();
}

// Outside key mode edits go to frame 0. RightDown relies on this when it takes a single key at
// frame 0 to mean a point that is not animated.
int Zazide::KeyFrame() { return owner && owner->keyMode ? scene->currentFrame : 0; }

// Fetches the control points for the current frame as flat x, y pairs and builds the curve from
// samples the scene derives from them. HitTestChannel uses both results.
void Zazide::CurveAt(int k, Tab<double>* points, ZazideCurve* curve) {
  scene->GetKurvePoints(shot, k, scene->currentFrame, points);
  Tab<double> xs, ys;
  scene->GetZazidEamples(shot, k, *points, &xs, &ys);
  curve->Build(xs.Items(), ys.Items(), xs.Count());
}

// Tries the control points first and then the line, so a point wins over the curve running through
// it. On a line hit, point is -1 and the result is true.
bool Zazide::HitTestChannel(int k, POINT p, int* point) {
  Tab<double> pts;
  ZazideCurve curve;
  CurveAt(k, &pts, &curve);
  *point = -1;
  const int count = pts.Count() / 2;
  double best = 0;
  for (int i = 0; i < count; ++i) {
    const double dx = CurveXToClient(pts[2 * i]) - p.x, dy = CurveYToClient(pts[2 * i + 1]) - p.y;
    const double d2 = dx * dx + dy * dy;
    // The strict comparison keeps the lower index when two points are equally near.
    if (*point < 0 || d2 < best) best = d2, *point = i;
  }
  if (*point >= 0 && best <= kPointPick2) return true;
  *point = -1;
  // One sample about every 4 pixels: a plot 400 wide gets 100 samples and 99 segments. At least 2
  // are taken, since the step divides by n - 1.
  const int n = std::max(2, static_cast<int>((plot.right - plot.left) / 4));
  const double D = TheWFPrefs ? TheWFPrefs->GetInt(kPrefHitLineTol) : 5;
  double ax = 0, ay = 0;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(range[0] + i / static_cast<double>(n - 1) * (range[2] - range[0]));
    const float y = static_cast<float>(curve.Value(x));
    const double bx = CurveXToClient(x), by = CurveYToClient(y);
    // The first sample has no segment behind it. The bounding box, widened by the tolerance, rules
    // out most segments before the distance is worked out.
    if (i > 0 && p.x >= std::min(ax, bx) - D && p.x <= std::max(ax, bx) + D && p.y >= std::min(ay, by) - D &&
        p.y <= std::max(ay, by) + D && PointSegmentDistance(p.x, p.y, ax, ay, bx, by) < D)
      return true;
    ax = bx, ay = by;
  }
  return false;
}

ZazideHit Zazide::HitTest(POINT p) {
  int point = -1;
  // The edit channel is tried first and without looking at showBits, so it wins where curves
  // cross. The others follow in channel order, if shown, and the range markers come last.
  if (editChannel >= 0 && editChannel < kZazideChannels && HitTestChannel(editChannel, p, &point))
    return {editChannel, point};
  for (int k = 0; k < kZazideChannels; ++k)
    if (k != editChannel && (showBits >> k & 1) && HitTestChannel(k, p, &point)) return {k, point};
  // The input marker is a triangle with its tip on the axis at input 1.0, widening downwards to 8
  // pixels either side at a depth of 14. At 7 pixels below the axis din is 0.5, so up to 4 pixels
  // sideways still hits.
  const double din = (p.y - CurveYToClient(0)) / 14;
  if (din >= 0 && din <= 1 && din >= std::fabs(p.x - CurveXToClient(1.0)) / 8) return {kZazHitInputMax, -1};
  // The same triangle turned on its side, to the left of the output axis at output 1.0.
  const double dout = (CurveXToClient(0) - p.x) / 14;
  if (dout >= 0 && dout <= 1 && dout >= std::fabs(p.y - CurveYToClient(1.0)) / 8) return {kZazHitOutputMax, -1};
  return {kZazHitNone, -1};
}

// Returns the new point's index in the edit channel, or -1 if it was refused. It opens no undo
// step itself: LeftDown begins one beforehand and cancels it on -1.
int Zazide::AddPoint(double x, double y) {
  const int k = editChannel;
  // A plot without area or a range without width gives no curve position.
  if (k < 0 || k >= kZazideChannels || !std::isfinite(x) || !std::isfinite(y)) return -1;
  Tab<double> pts;
  scene->GetKurvePoints(shot, k, scene->currentFrame, &pts);
  const int count = pts.Count() / 2;
  // Finds the slot that keeps the points in order of x: with points at 0, 0.5 and 1, an x of 0.7
  // goes to index 2.
  int j = 0;
  while (j < count && !(pts[2 * j] > x)) ++j;
  const double cx = CurveXToClient(x);
  // The gap is measured in client pixels, so how close two points may be depends on the plot's
  // size and range. A point at the same x as a neighbour has a gap of 0 and is refused.
  if (j > 0 && cx - CurveXToClient(pts[2 * (j - 1)]) <= kNeighbourGap) return -1;
  if (j < count && CurveXToClient(pts[2 * j]) - cx <= kNeighbourGap) return -1;
  // The insertion makes room at j, and the call after it gives the new point its position.
  scene->InsertKurvePoint(shot, k, j);
  scene->SetKurvePoint(shot, k, j, KeyFrame(), x, y);
  return j;
}

bool Zazide::TipText(POINT p, Str* out) {
  const ZazideHit h = HitTest(p);
  // The markers put their own codes into the channel field, so they are sorted out before it is
  // used as a channel.
  if (h.channel == kZazHitOutputMax) {
    out->Printf("Output value control. Maximum output value %.3lf. This marker controls where the output=1.0 value "
                "is. Drag it to control the maximum displayed output channel value.",
                range[3]);
  } else if (h.channel == kZazHitInputMax) {
    out->Printf("Input value control. Maximum input value %.3lf. This marker controls where the input=1.0 value is. "
                "Drag it to control the maximum displayed input channel value.",
                range[2]);
  } else if (h.channel >= 0 && h.point < 0) {
    out->Printf("%s channel. Right-click to make it on top as the edit channel; wider if it already is.",
                ChannelName(h.channel));
  } else if (h.channel >= 0) {
    double x = 0, y = 0;
    scene->GetKurvePoint(shot, h.channel, h.point, scene->currentFrame, &x, &y);
    // The suffix appears if the point has a key on exactly the current frame, not merely some key
    // elsewhere.
    const bool keyed = scene->FindKurvePointKey(shot, h.channel, h.point, scene->currentFrame) >= 0;
    out->Printf("%s CP%d at %.4lf, %.4lf%s", ChannelName(h.channel), h.point + 1, x, y, keyed ? " keyed" : "");
  } else {
    // Nothing was hit; out is left untouched and no tip appears.
    return false;
  }
  return true;
}

void Zazide::PutMenuChecks(HMENU menu) {
  // The order matches the four filter menu items and the table in Command, so item 2 stands for
  // kernel 5 in both.
  static constexpr int kKernels[] = {0, 3, 5, 9};
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  for (int i = 0; i < 4; ++i) {
    info.fState = kernel == kKernels[i] ? MFS_CHECKED : MFS_UNCHECKED;
    SetMenuItemInfo(menu, kZazFilterFirst + i, FALSE, &info);
  }
  info.fState = histSaturation ? MFS_CHECKED : MFS_UNCHECKED;
  SetMenuItemInfo(menu, kZazSaturation, FALSE, &info);
}

// ---- the editing state machine ----

void Zazide::LeftDown(POINT p) {
  // A press during another gesture is ignored, so the open undo step keeps its single owner.
  if (mode != kZazIdle) return;
  const ZazideHit h = HitTest(p);
  // SetSubStart marks the state that every later drag step goes back to. It therefore runs after
  // the channel has been switched on and a new point inserted, or the first step would throw those
  // away.
  auto start = [&](int m) {
    scene->SetSubStart();
    SetCapture(view);
    mode = m;
    moved = 0;
    pressX = p.x, pressY = p.y;
  };
  if (h.channel == kZazHitOutputMax || h.channel == kZazHitInputMax) {
    scene->Begin(QM_BEGIN_TAG);
    start(h.channel == kZazHitOutputMax ? kZazDragOutputMax : kZazDragInputMax);
    return;
  }
  if (h.channel < 0) return;
  const int k = h.channel;
  // A curve still at its defaults is switched on by its first edit, while one that was shaped and
  // then switched off stays off. This must be worked out before AddPoint, after which the curve is
  // no longer at its defaults.
  const bool enable = !(EnableBits(scene, shot) >> k & 1) && scene->IsKurveAtDefaults(shot, k);
  if (h.point >= 0) {
    editChannel = k;
    Str label;
    ZazideDragLabel(k, h.point, &label);
    // Continue rather than Begin lets repeated drags of one point join the same undo step.
    scene->Continue(label.Text());
    // Adds this channel's bit to the others: bits 1 with channel 2 give 5.
    if (enable) scene->SetShotKurveEnables(shot, EnableBits(scene, shot) | 1 << k);
    dragPoint = h.point;
    start(kZazDragPoint);
    RefreshOwner();
    return;
  }
  scene->Begin(QM_BEGIN_TAG);
  editChannel = k;
  double x = 0, y = 0;
  ClientToCurve(p, &x, &y);
  const int j = AddPoint(x, y);
  if (j < 0) {
    // No room for a point: the step opened above is dropped. The edit channel has still changed,
    // which the refresh shows.
    scene->Cancel();
    RefreshOwner();
    return;
  }
  if (enable) scene->SetShotKurveEnables(shot, EnableBits(scene, shot) | 1 << k);
  dragPoint = j;
  start(kZazDragNewPoint);
  if (owner) owner->RefreshPrepSetList();
}

void Zazide::LeftDoubleClick(POINT p) {
  if (mode != kZazIdle) return;
  const ZazideHit h = HitTest(p);
  // Needs a control point; a double click on the bare line or on a marker does nothing.
  if (h.channel < 0 || h.point < 0) return;
  scene->Begin(QM_BEGIN_TAG);
  const uint8_t corner = scene->GetKurvePointCorner(shot, h.channel, h.point);
  // Toggles between 0 and 1; any other corner value becomes 0.
  scene->SetKurvePointCorner(corner == 0 ? 1 : 0, shot, h.channel, h.point);
  scene->Accept("Change CP corner type");
  RefreshOwner();
}

void Zazide::DragPointTo(POINT p) {
  // Each step starts again from the state at the press and places the point by the cursor's
  // absolute position, so steps do not add up.
  scene->RevertToSubStart();
  Tab<double> pts;
  scene->GetKurvePoints(shot, editChannel, scene->currentFrame, &pts);
  const int count = pts.Count() / 2;
  double x = 0, y = 0;
  ClientToCurve(p, &x, &y);
  if (dragPoint >= 1) {
    const double left = CurveXToClient(pts[2 * (dragPoint - 1)]);
    // Holds the point off its left neighbour: with that one at 100, a cursor at 103 is moved to
    // 108 and converted again.
    if (p.x - left <= kNeighbourGap) {
      p.x = static_cast<int>(std::lround(left + kNeighbourGap));
      ClientToCurve(p, &x, &y);
    }
  }
  if (dragPoint + 1 < count) {
    const double right = CurveXToClient(pts[2 * (dragPoint + 1)]);
    if (right - p.x <= kNeighbourGap) {
      p.x = static_cast<int>(std::lround(right - kNeighbourGap));
      ClientToCurve(p, &x, &y);
    }
  }
  // The revert has already happened, so the point is back where it was at the press.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  double r[4];
  scene->GetShotKurveRange(shot, r);
  // std::clamp is undefined when the upper limit lies below the lower one; the max rules that out
  // for an inverted range.
  x = std::clamp(x, r[0], std::max(r[0], r[2]));
  y = std::clamp(y, r[1], std::max(r[1], r[3]));
  scene->SetKurvePoint(shot, editChannel, dragPoint, KeyFrame(), x, y);
  Str status;
  status.Printf("CP%d moved to %.3lf, %.3lf\n", dragPoint + 1, x, y);
  ErrorLog::ShowStatus(TheErrorLog, status.Text());
  RefreshOwner();
}

void Zazide::DragMarkerTo(POINT p) {
  // The cursor has to be measured against the range as it was at the press, not the one the last
  // step set. Hence the order of revert, SetupGL and ClientToCurve.
  scene->RevertToSubStart();
  SetupGL();
  double u = 0, v = 0;
  ClientToCurve(p, &u, &v);
  double r[4];
  scene->GetShotKurveRange(shot, r);
  const bool input = mode == kZazDragInputMax;
  const double by = input ? u : v;
  double& maximum = r[input ? 2 : 3];
  // The range is rescaled so that the 1.0 marker lands under the cursor. With a range of 0 to 4,
  // dragging to where 2 was gives 4 / 2 = 2, and 1.0 then sits halfway along. A position at or
  // below 0 leaves the maximum alone.
  if (by > 0) maximum /= by;
  maximum = KeepMaximum(maximum);
  scene->SetShotKurveRange(shot, r);
  RefreshOwner();
}

void Zazide::MouseMove(WPARAM keys, POINT p) {
  switch (mode) {
    case kZazDragPoint:
    case kZazDragNewPoint:
      // Movement under 3 pixels both ways is taken as a plain click, so the point is not nudged.
      // Once moved is set the test no longer applies, and the point can be brought back to its
      // start.
      if (!moved && std::abs(p.x - pressX) < 3 && std::abs(p.y - pressY) < 3) return;
      moved = 1;
      DragPointTo(p);
      return;
    case kZazDragInputMax:
    case kZazDragOutputMax: {
      // Just the offset along the marker's own axis counts towards the 3 pixels.
      const int off = mode == kZazDragInputMax ? p.x - pressX : p.y - pressY;
      if (!moved && std::abs(off) < 3) return;
      moved = 1;
      DragMarkerTo(p);
      return;
    }
    case kZazScrub:
      TimeScrub::Drag(this, keys, MAKELPARAM(p.x, p.y));
      return;
    default:
      return;
  }
}

void Zazide::LeftUp() {
  Str label;
  switch (mode) {
    case kZazDragPoint: ZazideDragLabel(editChannel, dragPoint, &label); break;
    // A click without movement ends here as well, and accepting it keeps the point that LeftDown
    // inserted.
    case kZazDragNewPoint: label.Set("Add control point"); break;
    case kZazDragInputMax: label.Set("Adjust kurve input range"); break;
    case kZazDragOutputMax: label.Set("Adjust kurve output range"); break;
    // Idle and scrubbing have no undo step from LeftDown to accept.
    default: return;
  }
  // The mode must be idle before ReleaseCapture, which sends WM_CAPTURECHANGED; its handler is
  // CancelMode, which would otherwise take the finished drag for an interrupted one.
  mode = kZazIdle;
  scene->Accept(label.Text());
  ReleaseCapture();
  RefreshOwner();
}

// A point drag's hold may have reopened the previous drag of the same
// point: going back to the press and accepting keeps that earlier drag,
// where a cancel would have undone it as well.
void Zazide::CancelMode(WPARAM keys, POINT p) {
  const int was = mode;
  // Cleared first, so that a message arriving while the cancel runs does not cancel a second time.
  mode = kZazIdle;
  if (was == kZazScrub) {
    TimeScrub::Cancel(this, keys, MAKELPARAM(p.x, p.y));
    return;
  }
  if (was == kZazDragPoint) {
    scene->RevertToSubStart();
    Str label;
    ZazideDragLabel(editChannel, dragPoint, &label);
    scene->Accept(label.Text());
  } else if (was >= kZazDragNewPoint && was <= kZazDragOutputMax) {
    // New points and marker drags opened their own step with Begin, so a cancel removes exactly
    // that one.
    scene->Cancel();
  } else {
    return;
  }
  RefreshOwner();
}

void Zazide::RightDown(WPARAM keys, POINT p) {
  if (mode != kZazIdle) {
    // A right press during a gesture cancels it and does nothing else. The capture goes
    // afterwards, when the mode is already idle.
    CancelMode(keys, p);
    ReleaseCapture();
    return;
  }
  const ZazideHit h = HitTest(p);
  if (h.channel >= 0 && h.point < 0) {
    // Choosing the edit channel is view state and not an undo step, so redrawing this view is
    // enough.
    editChannel = h.channel;
    RedrawOwner();
  } else if (h.channel >= 0) {
    scene->Begin(QM_BEGIN_TAG);
    // A point whose one key lies at frame 0 is not animated, so removing the key would mean
    // removing the point. That case deletes the point outright, as Shift does for any point.
    const bool lastKeyAtZero = scene->KurvePointKeyCount(shot, h.channel, h.point) == 1 &&
                               scene->FindKurvePointKey(shot, h.channel, h.point, 0) >= 0;
    if ((GetAsyncKeyState(VK_SHIFT) & 0x8000) || lastKeyAtZero) {
      scene->DeleteKurvePoint(shot, h.channel, h.point);
      scene->Accept("Delete curve control point");
    } else {
      // Takes away the key on the frame that edits currently go to, and the point itself stays.
      scene->DeleteKurvePointKeys(shot, h.channel, h.point, KeyFrame(), 0);
      scene->Accept("Remove CP key on frame");
    }
    RefreshOwner();
  } else {
    menuPoint = p;
    // Goes through the window procedure, which sets the check marks before it returns the menu.
    HMENU menu = reinterpret_cast<HMENU>(SendMessage(view, WMU_CONTEXTMENU, 0, MAKELPARAM(p.x, p.y)));
    POINT screen = p;
    // TrackPopupMenu wants screen coordinates. The chosen item comes back to this view as
    // WM_COMMAND and ends up in Command.
    ClientToScreen(view, &screen);
    if (menu) TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, view, nullptr);
  }
  ReleaseCapture();
}

// ---- commands ----

bool Zazide::Command(int id) {
  const int k = editChannel;
  const bool hasEdit = k >= 0 && k < kZazideChannels;
  // Wraps an edit in one undo step under the given label and refreshes afterwards. In this
  // function true means the id was recognised, even if there was no edit channel to work on.
  auto change = [&](const char* label, auto&& edit) {
    scene->Begin(QM_BEGIN_TAG);
    edit();
    scene->Accept(label);
    RefreshOwner();
  };
  static const char* const kCopyTo[] = {"Copy to Y", "Copy to  R", "Copy to G", "Copy to B"};
  static const char* const kCopyFrom[] = {"Copy from Y", "Copy from R", "Copy from G", "Copy from B"};
  if (id >= kZazCopyToFirst && id < kZazCopyToFirst + 4) {
    // The four ids follow channel order Y, R, G, B, so the offset is the target channel.
    const int to = id - kZazCopyToFirst;
    if (!hasEdit) return true;
    change(kCopyTo[to], [&] {
      // Copying a channel onto itself is skipped, but its curve is still switched on.
      if (to != k) scene->CopyKurve(shot, k, to);
      scene->SetShotKurveEnables(shot, EnableBits(scene, shot) | 1 << to);
    });
    return true;
  }
  if (id >= kZazCopyFromFirst && id < kZazCopyFromFirst + 4) {
    const int from = id - kZazCopyFromFirst;
    if (!hasEdit) return true;
    change(kCopyFrom[from], [&] {
      if (from != k) scene->CopyKurve(shot, from, k);
      const int bits = EnableBits(scene, shot);
      if (!(bits >> k & 1)) scene->SetShotKurveEnables(shot, bits | 1 << k);
    });
    return true;
  }
  if (id >= kZazFilterFirst && id < kZazFilterFirst + 4) {
    static constexpr int kKernels[] = {0, 3, 5, 9};
    // A display setting: it changes no scene data and opens no undo step.
    kernel = kKernels[id - kZazFilterFirst];
    RefreshOwner();
    return true;
  }
  switch (id) {
    case kZazResetCurve:
      if (hasEdit) change("Reset channel", [&] { scene->ResetKurve(A_SHOT, shot, k); });
      return true;
    case kZazResetAll:
      // The resets share one step, so a single undo brings all the curves back.
      change("Reset all channels", [&] {
        for (int c = 0; c < kZazideChannels; ++c) scene->ResetKurve(A_SHOT, shot, c);
      });
      return true;
    case kZazAutoMaxInput: AutoSetMaxInput(); return true;
    case kZazMaxOutputFromInput: SetMaxOutputFromInput(); return true;
    case kZazWriteCube: WriteCube(); return true;
    case kZazCopyYToRGB:
      change("Copy Y to RGB", [&] {
        for (int c = kZazideR; c <= kZazideB; ++c) scene->CopyKurve(shot, kZazideY, c);
        // Clears the bits of Y, R, G and B and then sets R, G and B (2 + 4 + 8 = 14), leaving
        // saturation as it was: 17 becomes 30. Y goes off because its curve now sits in the other
        // three.
        scene->SetShotKurveEnables(shot, (EnableBits(scene, shot) & ~0xF) + 14);
        editChannel = kZazideR;
        showBits = 14;
      });
      return true;
    case kZazUndo:
    case kZazRedo:
      if (id == kZazUndo) scene->Undo(0);
      else scene->Redo();
      SyncActiveObject(scene);
      RefreshOwner();
      return true;
    case kZazSaturation:
      histSaturation = !histSaturation;
      RefreshOwner();
      return true;
    default: return false;
  }
}

// Reduces an image name to a base name for the cube file: "C:\shots\plate.exr" gives "plate".
// Null, empty or extension-only names give "colormap".
void ZazideCubeName(const char* imageName, Str* out) {
  const char* name = imageName ? imageName : "";
  // Handles a drive letter with no slash after it, as in "C:plate.exr"; the loop below would not
  // remove it.
  if (std::strlen(name) >= 2 && name[1] == ':') name += 2;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  std::string base(name);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) {
    const std::string suffix = base.substr(dot + 1);
    // A suffix of digits is a frame number and not an extension, so "plate.0001" stays whole while
    // "plate.0001.exr" loses ".exr".
    const bool digits = !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) base.resize(dot);
  }
  out->Set(base.empty() ? "colormap" : base.c_str());
}

void Zazide::WriteCube() {
  Str image, name;
  scene->GetString(&image, A_SHOT, shot, ShotF::Name);
  ZazideCubeName(image.Text(), &name);
  std::string folder = std::string(UserFolder ? UserFolder : ".") + "/scripts";
  // The parent folder is made before the one inside it, and both before the dialog opens with a
  // path in them.
  MakeFolder(folder.c_str());
  folder += "/LensPresets";
  MakeFolder(folder.c_str());
  Str path;
  path.Printf("%s/%s.cube", folder.c_str(), name.Text());
  HWND parent = owner ? owner->holder : view;
  // The filter list ends with two nulls, the second being the literal's own terminator. If the
  // dialog gives no file, nothing is written.
  if (!RunFileDialogStr(1, &path, 1024, "Iridas Cube\0*.cube\0", "Write .cube ColorMap File", parent, 0)) return;
  if (!WriteZazideCurveCube(scene, shot, scene->currentFrame, ColorMapSides(), path.Text()))
    MessageBox(parent, "couldn't finish writing the output file", "Quillmere", MB_ICONEXCLAMATION);
  if (TheMenuCommandHook) TheMenuCommandHook(MainWindow, kFindNewScripts);
  if (owner) owner->RefreshPrepSetList();
  RefreshOwner();
}

// ---- the window ----

LRESULT Zazide::WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Runs before everything else and gets pointers, so the hook can swallow a message or change it
  // for the code below.
  if (TheMouseFilterHook && !TheMouseFilterHook(window, &msg, &wParam, &lParam)) return 0;
  OGLTip::HandleMessage(window, msg, wParam, lParam);
  GrabFocusOnMouse(window, msg);
  const POINT p = PointOf(lParam);
  switch (msg) {
    case WM_CREATE: {
      view = window;
      VuState state;
      VuCache::OpenWindowState(&TheVuCache, &state, kZazideViewMenuId, 0, 0, window);
      glView = GLViewCreate(kViewFormat, window);
      if (glView) {
        // Loading the font and the GL calls below need a current context, so all of it waits for a
        // view that was really created.
        GLViewMakeCurrent(glView);
        if (!font) {
          font = new OGLFont{};
          OGLFont::LoadCurrent(font);
        }
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
      }
      SetupGL();
      // The present values serve as defaults, so a setting missing from the saved state stays as
      // it is. The key names must match those written at WMU_SAVEVIEWSTATE.
      state.GetInt("editKurv", &editChannel, editChannel);
      state.GetInt("showKurv", &showBits, showBits);
      state.GetInt("histMode", &histMode, histMode);
      state.GetInt("kernel", &kernel, kernel);
      state.End();
      return 0;
    }
    case WM_DESTROY:
      VuCache::CloseWindowState(&TheVuCache, window);
      if (glView) {
        // The font is released while the view's context is current, and thus before the view is
        // destroyed.
        GLViewMakeCurrent(glView);
        if (font) OGLFont::Release(font);
        GLViewMakeCurrent(nullptr);
        GLViewDestroy(glView);
        glView = nullptr;
      }
      delete font;
      font = nullptr;
      // Cuts the link to the object, so messages that follow WM_DESTROY go to DefWindowProc in
      // ZazideViewProc. The object itself is not deleted here.
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      view = nullptr;
      return 0;
    case WM_MOVE:
      if (glView) GLViewResize(glView);
      return 0;
    case WM_SIZE:
      // A minimised window reports no useful size, so the last layout is kept.
      if (wParam == SIZE_MINIMIZED) return 0;
      if (glView) GLViewResize(glView);
      SetupGL();
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      Paint();
      EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      // Over the frame the default procedure picks the cursor, such as the sizing arrows.
      if (LOWORD(lParam) != HTCLIENT) break;
      SetCursor(AppArrowCursor());
      return 1;
    case WM_COMMAND:
      // The command is announced before it runs with 1 and after it has run with 2.
      UIEventNotes::Post(LOWORD(wParam), window, 1);
      Command(LOWORD(wParam));
      UIEventNotes::Post(LOWORD(wParam), window, 2);
      return 0;
    case WM_INITMENU:
      // The main window gets the message with its own menu bar in place of this view's menu.
      if (scene->mainWindow) SendMessage(scene->mainWindow, msg, reinterpret_cast<WPARAM>(GetMenu(scene->mainWindow)), 0);
      return 0;
    case WM_MOUSEWHEEL:
      if (scene->mainWindow) SendMessage(scene->mainWindow, msg, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN: LeftDown(p); return 0;
    case WM_LBUTTONDBLCLK: LeftDoubleClick(p); return 0;
    case WM_MOUSEMOVE: MouseMove(wParam, p); return 0;
    case WM_LBUTTONUP: LeftUp(); return 0;
    case WM_RBUTTONDOWN: RightDown(wParam, p); return 0;
    case WM_CAPTURECHANGED: CancelMode(wParam, p); return 0;
    case WM_MBUTTONDOWN:
      // Ctrl with the middle button scrubs time, unless another gesture is running.
      if (mode == kZazIdle && GetKeyState(VK_CONTROL) < 0) {
        mode = kZazScrub;
        TimeScrub::Begin(this, scene, window, scene->activeObject, wParam, lParam, nullptr);
      }
      return 0;
    case WM_MBUTTONUP:
      // A middle release without a scrub in progress is ignored, so End is paired with the Begin
      // above.
      if (mode == kZazScrub) {
        mode = kZazIdle;
        TimeScrub::End(this);
      }
      return 0;
    case WMU_FLUSHGLMESH: return 1;
    case WMU_GETTIPTEXT: {
      auto* out = reinterpret_cast<Str*>(wParam);
      return out && TipText(p, out) ? 1 : 0;
    }
    case WMU_SAVEVIEWSTATE: {
      VuState state;
      if (VuCache::SaveWindowState(&TheVuCache, &state, window)) {
        state.SetInt("editKurv", editChannel);
        state.SetInt("showKurv", showBits);
        state.SetInt("histMode", histMode);
        state.SetInt("kernel", kernel);
        state.End();
      }
      return 0;
    }
    case WMU_CONTEXTMENU:
      menuPoint = p;
      // Checks are set at each request, since the kernel and the saturation choice may have
      // changed since the menu was last shown.
      if (contextMenu) PutMenuChecks(contextMenu);
      return reinterpret_cast<LRESULT>(contextMenu);
    case WMU_PANELREFRESH: RedrawOwner(); return 0;
    default: break;
  }
  return DefWindowProc(window, msg, wParam, lParam);
}

LRESULT ZazideViewProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* z = reinterpret_cast<Zazide*>(GetWindowLongPtr(window, GWLP_USERDATA));
  // Binds the waiting object to its window. Messages that arrive before WM_CREATE find no object
  // and get default handling.
  if (msg == WM_CREATE && gCreating) {
    z = gCreating;
    // Cleared at once, so that another window of this class cannot pick up the same object.
    gCreating = nullptr;
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<intptr_t>(z));
  }
  if (!z) return DefWindowProc(window, msg, wParam, lParam);
  return z->WndProc(window, msg, wParam, lParam);
}

void RegisterZazide() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = kClassStyle;
  wc.hInstance = AppInstance;
  wc.lpfnWndProc = ZazideViewProc;
  HCURSOR arrow = AppArrowCursor();
  // Falls back to the system arrow if the application's own cursor is not available.
  wc.hCursor = arrow ? arrow : LoadCursor(nullptr, IDC_ARROW);
  // Windows for this view must be created under exactly this class name, and after this call.
  wc.lpszClassName = "Zazide";
  RegisterClass(&wc);
}
