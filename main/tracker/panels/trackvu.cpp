/*
 * Paints the surroundings of the one selected tracker, enlarged to the window, and turns mouse
 * messages into edits of its position, offset, keys and frame. TrackerViewProc creates the
 * TrkrVuStuff object on WM_CREATE, deletes it on WM_DESTROY and routes mouse messages by the
 * object's state. A left press sets the state, opens an undo hold and stores the press point. A
 * move first takes the scene back, then applies the whole distance from that point. The release
 * accepts the hold; a right click or a lost capture cancels it. Planar trackers branch off to
 * DrawPlanar and PlanarMouse.
 */
#include "tracker/panels/trackvu.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/globals.h"
#include "image/region16.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/drawdib.h"
#include "platform/gdi.h"
#include "platform/keys.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/finestage.h"
#include "tracker/access/linepick.h"
#include "tracker/patsearch.h"
#include "tracker/predict.h"
#include "tracker/trackframe.h"
#include "tracker/trackimages.h"
#include "tracker/tracktrackers.h"
#include "ui/appcursor.h"
#include "ui/panels/redit.h"
#include "ui/viewrefresh.h"

int TrackerViewWheelRemainder = 0;

namespace {

constexpr char kClassName[] = "TrackerView";
// The main window's re-sent wheel input: the high word of wParam a delta
// of at most 120 either way.
constexpr UINT WMU_WHEEL = 3840;
constexpr COLORREF kLostFill = 0x8080C0;
constexpr int kColourUIBackground = 88;
constexpr int kColourOverlay = 68;
constexpr int kOffsetCursor = 100;
// The single-precision 0.05 of the slow drag.

int IntField(QilI* s, int t, int field) {
  // A field that does not hold an integer counts as 0, so callers need no type check of their own.
  return s->GetSafeType(A_TRACKER, t, field) == DT_INT ? s->GetInt(A_TRACKER, t, field) : 0;
}
double DoubleField(QilI* s, int t, int field, double otherwise) {
  return s->GetSafeType(A_TRACKER, t, field) == DT_DBL ? s->GetDouble(A_TRACKER, t, field) : otherwise;
}

int ShotOf(QilI* s, int t) { return s->GetInt(A_OBJ, s->GetInt(A_TRACKER, t, TrkF::Owner), ObjF::Shot); }

// The one selected tracker, or -1.
int OnlySelected(QilI* s) {
  if (!s || s->SelectedCount() != 1) return -1;
  return s->GetSelected(0);
}

bool IsPlanar(QilI* s, int t) { return IntField(s, t, TrkF::Kind) == kKindPlanar; }

// Images given to the view win over the shot's. Without either, the result is an empty
// TrackImages, which callers detect by testing source.size before they ask for a size.
TrackImages ImagesOf(TrkrVuStuff* view, int t) {
  if (view->images) return *view->images;
  ShotImages* si = view->scene->GetShotImages(ShotOf(view->scene, t));
  return si ? ShotTrackImages(si) : TrackImages{};
}

void Client(TrkrVuStuff* view, int* cw, int* ch) {
  if (view->window) {
    RECT r;
    GetClientRect(view->window, &r);
    *cw = r.right - r.left;
    *ch = r.bottom - r.top;
  } else {
    *cw = view->clientW;
    *ch = view->clientH;
  }
}

// The halves are read as signed 16-bit numbers: while the mouse is captured it can be left of or
// above the window, and 0xffff must then mean -1, not 65535.
POINT Unpack(LPARAM p) {
  return POINT{static_cast<int16_t>(p & 0xffff), static_cast<int16_t>((p >> 16) & 0xffff)};
}

// The offset marker's centre: the offset mapped as a point relative to the
// tracker, or the window centre while the offset itself is edited.
bool OffsetMarkerCentre(TrkrVuStuff* view, int t, int cw, int ch, POINT* out) {
  QilI* s = view->scene;
  const int f = s->currentFrame;
  if (!s->HasOffsetTrack(t) || s->IsDone(t) || !s->IsOffsetActive(t, f)) return false;
  const double cx = cw / 2.0, cy = ch / 2.0;
  // PaintInto then centres the view on the offset point itself, so the marker belongs in the
  // middle whatever the offset's value is.
  if (s->ui.editOffsets) {
    *out = POINT{static_cast<int>(cx), static_cast<int>(cy)};
    return true;
  }
  // The half size sw fills half the window. With cw 200, sw 0.02 and an offset of 0.01 the marker
  // lands at 0.01 * 100 / 0.02 + 100 = 150.
  double sw, sh, ou, ov;
  s->GetSizeWH(t, f, &sw, &sh);
  s->GetOffset(t, f, &ou, &ov);
  *out = POINT{static_cast<int>(std::lrint(ou * cx / sw + cx)), static_cast<int>(std::lrint(ov * cy / sh + cy))};
  return true;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void FillWith(HDC dc, int cw, int ch, HBRUSH brush) {
  RECT r{0, 0, cw, ch};
  FillRect(dc, &r, brush);
}

void FillColour(HDC dc, int cw, int ch, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillWith(dc, cw, ch, b);
  DeleteObject(b);
}

void RefreshAll(QilI* s) { UpdateAllViews(s, 0); }

void CentreCursor(TrkrVuStuff* view) {
  if (!view->window) return;
  RECT r;
  GetWindowRect(view->window, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // ShowCursor works on a counter, so this TRUE undoes the single FALSE made when the drag began;
  // an extra or a missing call would leave the cursor state wrong after the drag.
  ShowCursor(TRUE);
}

// Run after a key changes, so that the frame's result agrees with the key before the views are
// redrawn.
void Retrack(QilI* s, int t, bool mix) {
  s->TrackFrame(t, s->currentFrame);
  if (mix) s->UpdateMixing(t, s->currentFrame);
}

}  // namespace

int TrkrVuStuff::GetFrame() { return scene->currentFrame; }
void TrkrVuStuff::SetFrame(int frame) { SetCurrentFrame(scene, frame); }
void TrkrVuStuff::Refresh() { UpdateAllViews(scene, 0); }
TrkrVuStuff::~TrkrVuStuff() { offscreenRecord.End(); }

void TrkrVuStuff::BeginDrag(TrkrVuStuff* view, LPARAM point, double out[2]) {
  const int t = OnlySelected(view->scene);
  if (t < 0) {
    out[0] = out[1] = view->start[0] = view->start[1] = 0;
    return;
  }
  QilI* s = view->scene;
  const int f = s->currentFrame;
  double u, v;
  // A frame without a valid position starts the drag from the predicted one, and from the image
  // centre (0, 0) if the prediction fails too.
  if (!(s->GetPos2D(t, f, &u, &v) & kTrkValid) && !PredictPos2D(s, t, f, &u, &v)) u = v = 0;
  int cw, ch;
  Client(view, &cw, &ch);
  double sw, sh;
  s->GetSizeWH(t, f, &sw, &sh);
  view->down = Unpack(point);
  view->start[0] = u;
  view->start[1] = v;
  // Half the window shows sw, so with sw 0.02 and a width of 200 one pixel is 0.0002 image units.
  // An empty window gives scale 0, which makes the drag stand still instead of dividing by zero.
  view->scale[0] = cw > 0 ? sw / (cw / 2.0) : 0;
  view->scale[1] = ch > 0 ? sh / (ch / 2.0) : 0;
  view->slow = SlowDrag{};
  out[0] = u;
  out[1] = v;
}

void TrkrVuStuff::DragPosition(TrkrVuStuff* view, WPARAM keyFlags, LPARAM point, double out[2]) {
  const POINT p = Unpack(point);
  // The distance is measured from the press, not from the last message, because MoveTracker takes
  // the scene back to the press before it applies the result.
  const double d[2] = {(p.x - view->down.x) * view->scale[0], (p.y - view->down.y) * view->scale[1]};
  SlowDragStep(&view->slow, (keyFlags & MK_CONTROL) != 0, d, view->start, out);
  if (view->window) {
    // The wrap gets the press point by address and the result is stored back, so a cursor jump at
    // the screen edge does not count as movement. It comes after the position is worked out, since
    // this message's point still belongs to the old press point.
    int x = view->down.x, y = view->down.y;
    WrapCursorAtScreenEdge(view->window, static_cast<int>(keyFlags), point, &x, &y);
    view->down = POINT{x, y};
  }
}

bool TrkrVuStuff::HitOffsetMarker(TrkrVuStuff* view, int t, int x, int y) {
  // While offsets are edited LeftDown drags the offset from any point, so the marker needs no hit
  // of its own.
  if (!view->scene || view->scene->ui.editOffsets) return false;
  int cw, ch;
  Client(view, &cw, &ch);
  POINT c;
  if (!OffsetMarkerCentre(view, t, cw, ch, &c)) return false;
  const POINT p{x, y};
  // These are the same four arms, 4 to 8 pixels out from the centre, that PaintOverlays draws;
  // change both together or the visible marker and its hit area drift apart.
  const POINT arms[4][2] = {{{c.x - 8, c.y}, {c.x - 4, c.y}}, {{c.x + 4, c.y}, {c.x + 8, c.y}},
                            {{c.x, c.y - 8}, {c.x, c.y - 4}}, {{c.x, c.y + 4}, {c.x, c.y + 8}}};
  for (const auto& a : arms)
    if (PointNearSegment(a[0], a[1], p)) return true;
  return false;
}

namespace {

// The pattern area's picture: the hi-res region around P converted through
// the tone curve into a bottom-up 24-bit DIB, drawn between the mapped
// centres of its first and last pixels.
void PaintPattern(TrkrVuStuff* view, HDC dc, int t, const double P[2], int cw, int ch) {
  QilI* s = view->scene;
  const int f = s->currentFrame;
  const int shot = ShotOf(s, t);
  double sw, sh;
  s->GetSizeWH(t, f, &sw, &sh);
  const TrackImages images = ImagesOf(view, t);
  int W = 0, H = 0;
  // Without a source W and H stay 0, and the test below turns that into a light grey fill.
  if (images.source.size) images.Size(&W, &H);
  const HiResSetting hr = SanitiseHiRes(s->GetInt(A_SHOT, shot, ShotF::HiRezFactor),
                                        s->GetInt(A_SHOT, shot, ShotF::TrackerFilterType));
  const int k = hr.factor;
  // The enlarged grid puts k - 1 samples between neighbouring pixels and none after the last: 1920
  // pixels at factor 2 give 2 * 1919 + 1 = 3839.
  const double kW = k * (W - 1.0) + 1, kH = k * (H - 1.0) + 1;
  const double cx = cw / 2.0, cy = ch / 2.0;
  // Positions run from -1 to 1 across the image, and a column's centre lies half a column in. With
  // kW 1920, P 0 and sw 0.01, c0 is 949.9 rounded to 950 and c1 is 969.1 rounded to 969, both
  // included.
  int c0 = static_cast<int>(std::lrint(0.5 * (P[0] - sw + 1) * kW - 0.5));
  int c1 = static_cast<int>(std::lrint(0.5 * (P[0] + sw + 1) * kW - 0.5));
  int r0 = static_cast<int>(std::lrint(0.5 * (P[1] - sh + 1) * kH - 0.5));
  int r1 = static_cast<int>(std::lrint(0.5 * (P[1] + sh + 1) * kH - 0.5));
  // Clamping comes before the emptiness test: an area wholly off the image ends with its last
  // column or row before its first, which the test catches.
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, static_cast<int>(kW) - 1);
  r1 = std::min(r1, static_cast<int>(kH) - 1);
  if (W <= 0 || H <= 0 || c1 < c0 || r1 < r0) {
    FillWith(dc, cw, ch, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    return;
  }
  // c1 and r1 are included in the area, while a RECT's right and bottom are not, hence the + 1.
  const RECT rect{c0, r0, c1 + 1, r1 + 1};
  ImageRegion16* region = GetTrackerImage(images, f, rect, k, hr.filter, W, H, nullptr);
  if (!region) return;
  // The channel is picked on the 16-bit samples, before the tone curve reduces them to bytes.
  ExtractChannel16(region, IntField(s, t, TrkF::Channel));
  const TrackerViewTone tone = TrackerViewToneFor(DoubleField(s, t, TrkF::Brightness, 0),
                                                  DoubleField(s, t, TrkF::Gain, 1));
  view->displayBrightness = tone.brightness;
  view->displayGain = tone.gain;
  view->displayGainFactor = tone.factor;
  const int w = c1 - c0 + 1, h = r1 - r0 + 1;
  // DIB rows are padded to a multiple of four bytes: 10 pixels take 30 bytes and a row of 32.
  const int rowBytes = (3 * w + 3) & ~3;
  std::vector<uint8_t> dib(static_cast<size_t>(rowBytes) * h, 0);
  for (int y = 0; y < h; ++y) {
    // The DIB is bottom-up, so the top row of the region is written last in memory.
    uint8_t* out = dib.data() + static_cast<size_t>(h - 1 - y) * rowBytes;
    for (int x = 0; x < w; ++x) {
      // At takes coordinates of the whole enlarged image, not of the region. The components are
      // then written in reverse, since a 24-bit DIB stores blue first.
      const uint16_t* p = region->At(c0 + x, r0 + y);
      out[3 * x + 0] = TrackerViewComponent(tone, p[2]);
      out[3 * x + 1] = TrackerViewComponent(tone, p[1]);
      out[3 * x + 2] = TrackerViewComponent(tone, p[0]);
    }
  }
  ReleaseImageRegion16(region);
  // This inverts the rounding to columns above. In the same example with a window 200 wide, column
  // 950 maps to about 1 and column 969 to about 199.
  auto mapX = [&](int c) { return ((2.0 * (c + 0.5) / kW - 1) - P[0]) * cx / sw + cx; };
  auto mapY = [&](int r) { return ((2.0 * (r + 0.5) / kH - 1) - P[1]) * cy / sh + cy; };
  const int x0 = static_cast<int>(std::lrint(mapX(c0))), x1 = static_cast<int>(std::lrint(mapX(c1)));
  const int y0 = static_cast<int>(std::lrint(mapY(r0))), y1 = static_cast<int>(std::lrint(mapY(r1)));
  // The picture runs between pixel centres and may be cut at the image's border, so it need not
  // cover the window; the background is laid down first for the rest.
  FillColour(dc, cw, ch, static_cast<COLORREF>(PrefColor(kColourUIBackground)));
  // An area one column or row thick maps both ends to the same place, so the drawn size is kept at
  // 1 or more.
  DrawDib24(dc, x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0), dib.data(), w, h);
}

void PaintOverlays(TrkrVuStuff* view, HDC dc, int t, const double P[2], int cw, int ch) {
  QilI* s = view->scene;
  const int f = s->currentFrame;
  HPEN pen = CreatePen(PS_SOLID, std::max(1, PrefInt(kPrefTrackerLineWidth)),
                       static_cast<COLORREF>(PrefColor(kColourOverlay)));
  HGDIOBJ old = SelectObject(dc, pen);
  const int cx = cw / 2, cy = ch / 2;
  Line(dc, cx - 6, cy, 0, cy);
  Line(dc, cx + 6, cy, cw, cy);
  Line(dc, cx, cy - 6, cx, 0);
  Line(dc, cx, cy + 6, cx, ch);
  Line(dc, cx, cy, cx, cy);
  POINT c;
  if (OffsetMarkerCentre(view, t, cw, ch, &c)) {
    Line(dc, c.x - 8, c.y, c.x - 4, c.y);
    Line(dc, c.x + 4, c.y, c.x + 8, c.y);
    Line(dc, c.x, c.y - 8, c.x, c.y - 4);
    Line(dc, c.x, c.y + 4, c.x, c.y + 8);
    // Short bars across the outer ends of the horizontal arms tell a frame that has its own offset
    // key from one that merely has an active offset.
    if (s->FindOffsetKey(t, f) >= 0) {
      Line(dc, c.x - 8, c.y - 4, c.x - 8, c.y + 4);
      Line(dc, c.x + 8, c.y - 4, c.x + 8, c.y + 4);
    }
  }
  // For other kinds the search is run again from the shown position, and four diagonal ticks mark
  // where it lands. They coincide with the cross-hair's centre when the tracker already sits on
  // the found spot.
  if (IntField(s, t, TrkF::Kind) != kKindPattern) {
    double q[2] = {P[0], P[1]}, merit = 0;
    if (RefineFrame(s, t, f, q, &merit, 3.0, view->images) != 0) {
      double sw, sh;
      s->GetSizeWH(t, f, &sw, &sh);
      const int x = static_cast<int>(std::lrint((q[0] - P[0]) * (cw / 2.0) / sw + cw / 2.0));
      const int y = static_cast<int>(std::lrint((q[1] - P[1]) * (ch / 2.0) / sh + ch / 2.0));
      for (int sx : {-1, 1})
        for (int sy : {-1, 1}) Line(dc, x + 4 * sx, y + 4 * sy, x + 8 * sx, y + 8 * sy);
    }
  }
  // GDI does not delete a pen that is still selected into a DC, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

void TrkrVuStuff::PaintInto(HDC dc, int cw, int ch) {
  const int t = OnlySelected(scene);
  if (t < 0) {
    FillWith(dc, cw, ch, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    return;
  }
  const int f = scene->currentFrame;
  // While the camera view drags an offset, this view follows the offset
  // point being placed rather than the tracked pattern.
  const bool withOffset = scene->ui.editOffsets || scene->camDrag.offsetDragActive || scene->IsDone(t);
  double P[2];
  if (!(scene->GetPos2D(t, f, &P[0], &P[1], nullptr, !withOffset) & kTrkValid)) {
    FillColour(dc, cw, ch, kLostFill);
    return;
  }
  // This comes after the position test, so a planar tracker without a valid position also gets the
  // lost colour and not an empty plane.
  if (IsPlanar(scene, t)) {
    DrawPlanar(this, t, f, dc, RECT{0, 0, cw, ch});
    return;
  }
  PaintPattern(this, dc, t, P, cw, ch);
  PaintOverlays(this, dc, t, P, cw, ch);
}

// The user data is 0 until WM_CREATE stores the object and again from WM_DESTROY on, so callers
// must expect null.
TrkrVuStuff* GetTrackerView(HWND hwnd) {
  return reinterpret_cast<TrkrVuStuff*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
}

namespace {

void Paint(TrkrVuStuff* view) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(view->window, &ps);
  RECT r;
  GetClientRect(view->window, &r);
  // With the flag set and a memory DC at hand the whole picture is built off screen and copied in
  // one step, so no half-drawn state shows.
  const bool offscreen = view->scene && (view->scene->viewFlags & 2u) && view->offscreenRecord.dc;
  HDC target = offscreen ? view->offscreenRecord.dc : dc;
  if (view->scene) view->PaintInto(target, r.right, r.bottom);
  else FillWith(target, r.right, r.bottom, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  if (offscreen) BitBlt(dc, 0, 0, r.right, r.bottom, view->offscreenRecord.dc, 0, 0, SRCCOPY);
  EndPaint(view->window, &ps);
}

void LeftDown(TrkrVuStuff* view, WPARAM keys, LPARAM point) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (t < 0 || IsPlanar(s, t)) return;
  // One drag at a time: a press during a scrub or another drag must not open a second hold.
  if (view->state != kTrkVuIdle || s->IsDone(t)) return;
  view->down = Unpack(point);
  const int f = s->currentFrame;
  // No sub-start is set on this path, because MoveOffset cancels and reopens the whole hold for
  // each move.
  if (s->ui.editOffsets || TrkrVuStuff::HitOffsetMarker(view, t, view->down.x, view->down.y)) {
    view->state = kTrkVuOffset;
    s->Begin(QM_BEGIN_TAG);
    if (view->window) SetCapture(view->window);
    ShowCursor(FALSE);
    return;
  }
  // Shift has nothing to preserve on a frame without an active offset, so the drag is then a plain
  // move.
  view->state = (keys & MK_SHIFT) && s->IsOffsetActive(t, f) ? kTrkVuMoveKeepOffset : kTrkVuMove;
  s->Begin(QM_BEGIN_TAG);
  if (!s->IsEnabled(t, f)) {
    if (s->HasEnableKeyAt(t, f) && !IntField(s, t, TrkF::Cliffhanger) && IsNearImageEdge(s, t, f, view->images))
      s->SetCliffhanger(t, 1);
    if (s->GetInt(A_SHOT, ShotOf(s, t), ShotF::IsSurvey)) s->SetEnableTracked(t, f, true);
    else s->SetEnable(t, f, true);
  }
  // The sub-start is set after the enabling above and before the key below. MoveTracker reverts to
  // here, so the frame stays enabled through the drag while the previous move's key is dropped.
  s->SetSubStart();
  double p[2];
  TrkrVuStuff::BeginDrag(view, point, p);
  // The key is set at the press, so a click without movement already keys the tracker where it
  // stands.
  s->SetKey(t, f, p[0], p[1], false);
  Retrack(s, t, true);
  RefreshAll(s);
  if (view->window) SetCapture(view->window);
  ShowCursor(FALSE);
}

void MoveTracker(TrkrVuStuff* view, WPARAM keys, LPARAM point) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (t < 0) return;
  const int f = s->currentFrame;
  // This must come before the reads below; otherwise each move would start from the last one's
  // result and the movement would add up.
  s->RevertToSubStart();
  double s0[2] = {0, 0};
  if (view->state == kTrkVuMoveKeepOffset) {
    s->GetPos2DRaw(t, f, &s0[0], &s0[1], false);
    s->CarryOffset(t, f);
  }
  double q[2];
  TrkrVuStuff::DragPosition(view, keys, point, q);
  const int kind = IntField(s, t, TrkF::Kind);
  // Holding Alt turns the snapping off, and pattern and planar trackers do not snap.
  if (!(GetKeyState(VK_MENU) & 0x8000) && kind != kKindPattern && kind != kKindPlanar) {
    double r[2] = {q[0], q[1]}, merit = 0;
    int W = 0, H = 0;
    const TrackImages images = ImagesOf(view, t);
    if (images.source.size) images.Size(&W, &H);
    // A refined position is taken only within 4 / W of the mouse's. The image is 2 units wide, so
    // that is two pixels: about 0.0021 for 1920. A match further off would pull the tracker out of
    // the user's hand.
    if (W > 0 && RefineFrame(s, t, f, r, &merit, 3.0, view->images) != 0 &&
        std::fabs(r[0] - q[0]) < 4.0 / W && std::fabs(r[1] - q[1]) < 4.0 / H) {
      q[0] = r[0];
      q[1] = r[1];
    }
  }
  if (view->state == kTrkVuMoveKeepOffset) {
    // The final point stays at s0 and the offset absorbs the drag. With s0 0.30, an offset of 0.10
    // and a dragged position of 0.25, the pattern is at 0.15 and the new offset is 0.30 - 0.15 =
    // 0.15.
    double o[2];
    s->GetOffset(t, f, &o[0], &o[1]);
    s->SetOffset(t, f, s0[0] - (q[0] - o[0]), s0[1] - (q[1] - o[1]));
    q[0] = s0[0];
    q[1] = s0[1];
  }
  s->SetKey(t, f, q[0], q[1], false);
  Retrack(s, t, true);
  RefreshAll(s);
}

void MoveOffset(TrkrVuStuff* view, WPARAM keys, LPARAM point) {
  QilI* s = view->scene;
  const int t = OnlySelected(s);
  if (t < 0) return;
  const int f = s->currentFrame;
  // Cancelling drops the previous move, so GetOffset below returns the value from the press; the
  // new hold is the one that LeftUp accepts.
  s->Cancel();
  s->Begin(QM_BEGIN_TAG);
  int ww = 2, wh = 2;
  if (view->window) {
    RECT r;
    GetWindowRect(view->window, &r);
    // The floor of 2 keeps the divisor ww / 2 at 1 or more.
    ww = std::max(2L, static_cast<long>(r.right - r.left));
    wh = std::max(2L, static_cast<long>(r.bottom - r.top));
  } else {
    ww = std::max(2, view->clientW);
    wh = std::max(2, view->clientH);
  }
  double sw, sh;
  s->GetSizeWH(t, f, &sw, &sh);
  const POINT p = Unpack(point);
  const double d[2] = {(p.x - view->down.x) * sw / (ww / 2.0), (p.y - view->down.y) * sh / (wh / 2.0)};
  double o[2];
  s->GetOffset(t, f, &o[0], &o[1]);
  // While offsets are edited the marker is fixed and the image moves under it, so the sign turns.
  // The division by 3 makes the offset finer than the mouse: with sw 0.02 and a width of 200, 30
  // pixels are 0.006 and change it by 0.002.
  const double sign = s->ui.editOffsets ? -1 : 1;
  s->SetOffset(t, f, o[0] + sign * d[0] / 3, o[1] + sign * d[1] / 3);
  if (view->window) {
    int x = view->down.x, y = view->down.y;
    WrapCursorAtScreenEdge(view->window, static_cast<int>(keys), point, &x, &y);
  }
  RefreshAll(s);
}

void LeftUp(TrkrVuStuff* view) {
  QilI* s = view->scene;
  const char* label = view->state == kTrkVuMove           ? "Move Tracker"
                      : view->state == kTrkVuMoveKeepOffset ? "Drag tracker, not offset"
                      : view->state == kTrkVuOffset         ? "Change Offset"
                                                            : nullptr;
  // A release that ends no tracker or offset drag has no hold to accept.
  if (!label) return;
  s->Accept(label);
  // ReleaseCapture sends WM_CAPTURECHANGED at once. The state must be idle by then, or the message
  // would be taken for an abandoned drag.
  view->state = kTrkVuIdle;
  ReleaseCapture();
  CentreCursor(view);
}

// A right click or the loss of the capture: a drag is abandoned; a right
// click without a drag toggles the key at the frame.
void RightOrLost(TrkrVuStuff* view, bool rightClick, WPARAM keys, LPARAM point) {
  QilI* s = view->scene;
  const int was = view->state;
  view->state = kTrkVuIdle;
  if (was == kTrkVuMove || was == kTrkVuOffset || was == kTrkVuMoveKeepOffset) {
    s->Cancel();
    RefreshAll(s);
    CentreCursor(view);
  } else if (was == kTrkVuScrub) {
    TimeScrub::Cancel(view, keys, point);
  } else if (rightClick) {
    const int t = OnlySelected(s);
    if (t >= 0 && !IsPlanar(s, t)) {
      const int f = s->currentFrame;
      const int key = s->FindKey(t, f);
      double u, v;
      if (key >= 0) {
        s->Begin(QM_BEGIN_TAG);
        s->DeleteKey(t, key);
        Retrack(s, t, false);
        s->Accept("Remove Key");
        RefreshAll(s);
      } else if (s->GetPos2D(t, f, &u, &v) & kTrkValid) {
        s->Begin(QM_BEGIN_TAG);
        s->SetKey(t, f, u, v, false);
        Retrack(s, t, true);
        s->Accept("Set Key");
        RefreshAll(s);
      }
    }
  }
  // After a lost capture there is nothing to release. For a right click the state is already idle,
  // so the resulting WM_CAPTURECHANGED is ignored.
  if (rightClick) ReleaseCapture();
}

void Wheel(TrkrVuStuff* view, WPARAM wParam) {
  QilI* s = view->scene;
  // A frame change in the middle of an open hold would mix with the drag's edit, so the wheel is
  // ignored and its delta is not kept.
  if (s->holding) return;
  TrackerViewWheelRemainder += static_cast<int16_t>((wParam >> 16) & 0xffff);
  const int total = TrackerViewWheelRemainder;
  // Small deltas add up to whole notches: three of 50 make 150, giving one step and a remainder of
  // 30. Division truncates towards zero, so -150 gives -1 and leaves -30.
  const int n = total / 120;
  TrackerViewWheelRemainder -= n * 120;
  const bool backwards = total < 0;
  // Tracking happens only when the wheel turns the way playback runs. The frames are then visited
  // one by one, since each must be tracked; otherwise the view jumps n frames at once.
  if (n != 0 && s->trackingMode && backwards == (s->ui.pbRate < 0)) {
    s->Continue("Track Trackers");
    for (int i = 0; i < std::abs(n); ++i) {
      SetCurrentFrame(s, s->currentFrame + (backwards ? -1 : 1));
      TrackTrackers(s, backwards ? 1 : 0, s->currentFrame, nullptr);
    }
    s->Accept("Track Trackers");
  } else if (n != 0) {
    SetCurrentFrame(s, s->currentFrame + n);
  }
  RefreshAll(s);
}

}  // namespace

LRESULT TrackerViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TrkrVuStuff* view = GetTrackerView(hwnd);
  // These messages are handled ahead of the null test below, because WM_CREATE is what makes the
  // object and WM_DESTROY removes it.
  switch (msg) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
      view = new TrkrVuStuff;
      view->window = hwnd;
      view->scene = static_cast<QilI*>(create->lpCreateParams);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(view));
      view->offscreenRecord.Begin(hwnd);
      // A Tab stop in the planar panel: a reader says what it shows.
      SetAccessibleControl(hwnd, kAccessCanvas, "Tracker View");
      return 0;
    }
    case WM_SIZE:
      if (view) {
        // The memory DC is made anew so that it fits the new client size.
        view->offscreenRecord.End();
        view->offscreenRecord.Begin(hwnd);
      }
      return 0;
    case WM_DESTROY:
      // Messages still arrive after WM_DESTROY, so the pointer is cleared before the object goes.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      delete view;
      return 0;
    case WM_PAINT:
      if (!view) break;
      Paint(view);
      return 0;
    default:
      break;
  }
  if (!view || !view->scene) return DefWindowProc(hwnd, msg, wParam, lParam);
  QilI* s = view->scene;
  if (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK) GrabFocusOnMouse(hwnd, msg);
  // Modes above 99 are a planar tracker's drags; a planar tracker alone
  // takes the presses.
  const bool planarDrag = view->state > 99 && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONUP ||
                                               msg == WM_RBUTTONDOWN || msg == WM_CAPTURECHANGED);
  const int only = OnlySelected(s);
  // A right press goes to the planar code only from idle; during a scrub it falls through to
  // RightOrLost, which cancels the scrub.
  const bool planarPress = only >= 0 && IsPlanar(s, only) &&
                           (msg == WM_LBUTTONDOWN || (msg == WM_RBUTTONDOWN && view->state == kTrkVuIdle));
  if (planarDrag || planarPress) return TrkrVuStuff::PlanarMouse(view, hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETCURSOR: {
      const int t = OnlySelected(s);
      if (t < 0) break;
      POINT p;
      // WM_SETCURSOR carries no mouse position, so it is asked for. Returning 1 keeps
      // DefWindowProc from putting the class cursor back.
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      const bool hit = IsPlanar(s, t) ? TrkrVuStuff::HitPlanarCenter(view, t, p.x, p.y) != 0
                                      : TrkrVuStuff::HitOffsetMarker(view, t, p.x, p.y);
      if (!hit) break;
      SetCursor(GetAppCursor(kOffsetCursor));
      return 1;
    }
    case WM_LBUTTONDOWN:
      LeftDown(view, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (view->state == kTrkVuScrub) TimeScrub::Drag(view, wParam, lParam);
      else if (view->state == kTrkVuMove || view->state == kTrkVuMoveKeepOffset) MoveTracker(view, wParam, lParam);
      else if (view->state == kTrkVuOffset) MoveOffset(view, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      LeftUp(view);
      return 0;
    case WM_RBUTTONDOWN:
      RightOrLost(view, true, wParam, lParam);
      return 0;
    case WM_CAPTURECHANGED:
      // The idle test filters out the message caused by the view's own ReleaseCapture.
      if (view->state != kTrkVuIdle) RightOrLost(view, false, wParam, lParam);
      return 0;
    case WM_MBUTTONDOWN:
      if (view->state == kTrkVuIdle && (wParam & MK_CONTROL)) {
        view->state = kTrkVuScrub;
        TimeScrub::Begin(view, s, hwnd, s->activeObject, wParam, lParam, nullptr);
      }
      return 0;
    case WM_MBUTTONUP:
      if (view->state == kTrkVuScrub) {
        // The state goes idle first, so a capture change during End would not cancel the finished
        // scrub.
        view->state = kTrkVuIdle;
        TimeScrub::End(view);
      }
      return 0;
    case WMU_WHEEL:
      Wheel(view, wParam);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Must run once before the first window of this class is created.
void RegisterTrackerView() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TrackerViewProc;
  wc.hInstance = AppInstance;
  wc.hCursor = AppArrowCursor();
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);
}
