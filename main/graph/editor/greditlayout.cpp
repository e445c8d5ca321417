// A graph editor's geometry: the areas, the time axis with its per-shot
// memory, fits and clamp, the channels' value mapping and the wheel.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "graph/chanroot.h"
#include "graph/editor/gredit.h"
#include "platform/glview.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

constexpr int kEmpty = 0x40000000;
// Left is 1073741824 and right is -1073741824, so no x passes left <= x < right and a hit test on
// this area fails for any point.
const RECT kEmptyArea{kEmpty, kEmpty, static_cast<int>(0xC0000000), static_cast<int>(0xC0000000)};

// Nearest integer, halves to even.
double Nearest(double v) { return std::nearbyint(v); }

// Wheel travel that has not yet made a whole notch. It lives outside the class, so all editors
// share one remainder.
int gWheelRemainder = 0;

}  // namespace

// At least 1, because the width serves as a divisor and as the upper limit of std::clamp, which
// must not lie below the lower limit of 1e-6.
double Gredit::CanvasWidth() const {
  return std::max(1.0, static_cast<double>(canvas.right - canvas.left));
}

double Gredit::PixelsPerFrame() const { return timeLock ? db->tbarPixelsPerFrame : pixPerFrame; }

// The two offsets have opposite signs: tbarOffset is added, timeOffset subtracted. With
// pixPerFrame 4, timeOffset 40 and canvas.left 200, frame 10 lands on x 200 and frame 25 on 260.
double Gredit::FrameToX(double frame) const {
  if (timeLock) return frame * db->tbarPixelsPerFrame + db->tbarOffset;
  return frame * pixPerFrame - timeOffset + canvas.left;
}

// Stores a client point with y downwards: for clientH 521 and a canvas from 28 to 500, the middle
// 264 becomes 521 - 1 - 264 = 256.
LRESULT Gredit::ContextPoint(LPARAM lParam) {
  auto* at = reinterpret_cast<POINT*>(lParam);
  // The canvas runs bottom up, as OpenGL counts.
  if (!at || canvas.right <= canvas.left || canvas.top <= canvas.bottom) return ContextPointAtCentre(hwnd, lParam);
  double x = FrameToX(db->currentFrame);
  if (!std::isfinite(x) || x < canvas.left || x >= canvas.right) x = (canvas.left + canvas.right) / 2.0;
  *at = POINT{static_cast<LONG>(std::floor(x)), clientH - 1 - (canvas.top + canvas.bottom) / 2};
  return 1;
}

double Gredit::XToFrame(double x) const {
  if (timeLock) return (x - db->tbarOffset) / db->tbarPixelsPerFrame;
  return (x - canvas.left + timeOffset) / pixPerFrame;
}

// Areas come first, then the viewport, then the time axis, which needs the new canvas width. Areas
// count y from the window's bottom, so top is greater than bottom. A null window reuses the last
// client size.
void Gredit::Layout(HWND window) {
  if (window) {
    RECT c;
    GetClientRect(window, &c);
    clientW = c.right - c.left;
    clientH = c.bottom - c.top;
  }
  const int g = gutterX, b = 32 << displayShift, Wc = clientW, Hc = clientH;
  const int e = toolboxMode == 2 ? 72 : toolboxMode == 1 ? 28 : 6;
  toolboxHeight = e;
  canvas = RECT{g, graff ? Hc - 21 : Hc - 1, Wc - 21, e};
  gutter = RECT{g - 6, canvas.top, g - 1, e};
  listScroll = RECT{0, Hc - 1, 11, e};
  list = RECT{12, Hc - 1, g - 7, e};
  if (graff && showNumberZone) {
    numberZone = RECT{g - 7 - numZoneWid, Hc - 1, g - 7, e};
    numberSplit = RECT{numberZone.left - 7, Hc - 1, numberZone.left - 1, e};
    list.right = numberZone.left - 8;
  } else {
    numberZone = numberSplit = kEmptyArea;
  }
  timeWidget = RECT{g - 22, e - 1, Wc - 1, e - 28};
  timeToggle = RECT{g - 70, e - 1, g - 23, e - 28};
  toolboxButton = RECT{0, e - 1, b - 1, e - 28};
  auto width = [&](const OGLButtonGrid& s) { return s.columns * b; };
  const int wView = width(strips[0]), wTools = width(strips[1]), wOptions = width(strips[2]);
  stripArea[0] = RECT{2, b + 2, 2 + wView, 2};
  stripArea[2] = RECT{Wc - 4 - wOptions, b + 2, Wc - 4, 2};
  // Centres the tools in the gap between the outer strips. With wView 128, wTools 160 and the
  // options starting at 900, the gap runs from 130 to 900 and the tools start at (128 + 2 + 900 -
  // 160) / 2 = 435.
  const int toolsLeft = (wView + 2 + stripArea[2].left - wTools) / 2;
  stripArea[1] = RECT{toolsLeft, b + 2, toolsLeft + wTools, 2};
  if (toolboxMode != 2)
    for (RECT& r : stripArea) {
      // Outside mode 2 the strips move below the window but stay b high, so the row count computed
      // further down is still 1. With b 32 they span -98 to -66.
      r.bottom = -98;
      r.top = b - 98;
    }
  if (toolboxMode == 0) {
    timeWidget.top = timeToggle.top = e - 201;
    timeWidget.bottom = timeToggle.bottom = e - 228;
    toolboxButton = RECT{0, e - 1, Wc - 1, 0};
  }
  for (int i = 0; i < 3; ++i) {
    strips[i].originX = stripArea[i].left;
    strips[i].originY = stripArea[i].bottom;
    strips[i].rows = std::abs(stripArea[i].top - stripArea[i].bottom) / b;
  }
  if (glView) {
    GLViewMakeCurrent(glView);
    GetGLViewBackingSize(hwnd, &backingW, &backingH);
    glViewport(0, 0, backingW, backingH);
    // Ratio of framebuffer pixels to client pixels. The projection below works in client pixels,
    // but glScissor and line and point sizes do not, so those are multiplied by this.
    backingScale = std::max(
        1.0, static_cast<double>(std::max(backingW, backingH)) / std::max(1, std::max(Wc, Hc)));
    lineWidth = static_cast<float>(backingScale);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, Wc, 0, Hc, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The time axis of the current shot: the old one's stored, the new one's
  // restored (or fitted). The shots of a stereo pair share one.
  const int shot = db->activeShot;
  const int64_t id = db->GetShotUniqueID(shot);
  // Under timeLock or timerangeMode 1 actShotRuid keeps its old value, so the first Layout after
  // that state ends still knows which shot the axis belongs to.
  if (timeLock || timerangeMode == 1 || id == actShotRuid) return;
  int old = -1;
  // A binary search, which relies on the shots being in ascending order of unique ID. If the
  // former shot is gone, old stays -1 and its axis is not stored.
  for (int lo = 0, hi = db->GetSafeCount(A_SHOT) - 1; lo <= hi;) {
    const int mid = (lo + hi) / 2;
    const int64_t m = db->GetShotUniqueID(mid);
    if (m == actShotRuid) {
      old = mid;
      break;
    }
    if (m < actShotRuid)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (old == shot || (old >= 0 && db->GetStereoPartner(shot) == old)) {
    actShotRuid = id;
    return;
  }
  if (old >= 0) {
    // Stored independently of the window size: zoom as a share of the canvas width, offset in
    // frames. At width 800, scale 8 and timeOffset 80 give 0.01 and 10; restored at width 1200
    // they become 12 and 120.
    const GreditShotRange r{actShotRuid, pixPerFrame / CanvasWidth(), timeOffset / pixPerFrame};
    auto it = std::find_if(shotRanges.begin(), shotRanges.end(),
                           [&](const GreditShotRange& s) { return s.shot == r.shot; });
    if (it != shotRanges.end())
      *it = r;
    else
      shotRanges.push_back(r);
  }
  auto it = std::find_if(shotRanges.begin(), shotRanges.end(),
                         [&](const GreditShotRange& s) { return s.shot == id; });
  if (it != shotRanges.end()) {
    pixPerFrame = std::clamp(CanvasWidth() * it->zoom, 1e-6, CanvasWidth());
    timeOffset = pixPerFrame * it->offset;
  } else {
    ResetHor(0);
  }
  actShotRuid = id;
}

// Both ends are inclusive. Without shots the merged range comes out inverted, 1000000000 to 0, and
// callers must cope with last < first.
void Gredit::GetTimeRange(int* first, int* last, int merged) {
  if (merged || timerangeMode == 1) {
    *first = 1000000000;
    *last = 0;
    for (int s = 0; s < db->GetSafeCount(A_SHOT); ++s) {
      *first = std::min(*first, db->GetInt(A_SHOT, s, ShotF::Start));
      *last = std::max(*last, db->GetInt(A_SHOT, s, ShotF::Stop));
    }
    return;
  }
  if (db->activeShot >= 0 && db->activeShot < db->GetSafeCount(A_SHOT)) {
    *first = db->GetInt(A_SHOT, db->activeShot, ShotF::Start);
    *last = db->GetInt(A_SHOT, db->activeShot, ShotF::Stop);
  } else {
    *first = 0;
    *last = 0;
  }
}

// Fits the range to the width. Frames 11 to 110 on 800 pixels are 100 frames, so the scale is 8
// and timeOffset 88, which puts frame 11 at canvas.left.
void Gredit::ResetHor(int merged) {
  int first, last;
  GetTimeRange(&first, &last, merged);
  // No shots give an empty range: it counts as one frame.
  const double n = std::max(1.0, static_cast<double>(last) - first + 1);
  if (timeLock && db->timeBar) {
    RECT c;
    GetClientRect(db->timeBar, &c);
    db->tbarPixelsPerFrame = std::max(1e-6, (c.right - c.left) / n);
    db->tbarOffset = static_cast<int>(Nearest(-first * db->tbarPixelsPerFrame));
    return;
  }
  pixPerFrame = std::clamp(CanvasWidth() / n, 1e-6, CanvasWidth());
  timeOffset = Nearest(pixPerFrame * std::min(first, last));
}

void Gredit::ClampHor(int first, int last) {
  if (last < first) last = first;
  if (timeLock) {
    const double pm = db->tbarPixelsPerFrame;
    // With canvas.right 900, last 99 and 10 pixels per frame the offset may run from -100 to 0. If
    // the range ends before the right edge the lower limit turns positive and the outer min gives
    // 0.
    db->tbarOffset = std::min(
        0, std::max(db->tbarOffset, static_cast<int>(Nearest(canvas.right - (last + 1.0) * pm))));
    return;
  }
  const double P = pixPerFrame, O = timeOffset;
  // The visible width in whole frames plus one. At scale 8, width 800 and offset 1000 that is (225
  // - 125 + 1) * 8 = 808. For frames 1 to 100 the end limit then gives 0 and the start limit,
  // applied last and so the stronger, gives 8.
  const double V = (Nearest((O + CanvasWidth()) / P) - Nearest(O / P) + 1) * P;
  double o = Nearest(std::min(O + V, P * (last + 1.0))) - V;
  timeOffset = Nearest(std::max(o, P * first));
}

// Puts the frame at x, but the clamp comes afterwards and may move it away again.
void Gredit::SetOffsetFP(double frame, double x) {
  if (timeLock)
    db->tbarOffset = static_cast<int>(Nearest(x - frame * db->tbarPixelsPerFrame));
  else
    timeOffset = Nearest(frame * pixPerFrame - x + canvas.left);
  int first, last;
  GetTimeRange(&first, &last, 0);
  ClampHor(first, last);
}

// Grows the table on demand and stores 0 for a value that is not finite, so PanOffset hands out
// finite numbers. A negative index is ignored.
void Gredit::SetOffset(int k, double value) {
  if (k < 0) return;
  if (static_cast<size_t>(k) >= chanOffset.size())
    chanOffset.resize(static_cast<size_t>(k) + 1, 0.0);
  chanOffset[static_cast<size_t>(k)] = std::isfinite(value) ? value : 0.0;
}

double Gredit::PanOffset(int k) const {
  return k >= 0 && static_cast<size_t>(k) < chanOffset.size() ? chanOffset[static_cast<size_t>(k)]
                                                              : 0.0;
}

void Gredit::ResetChannelZooms() {
  std::fill(std::begin(chanScale), std::end(chanScale), 1.0);
  chanOffset.assign(static_cast<size_t>(std::max(0, TheChannelOffsets.next)), 0.0);
}

ChannelMapping Gredit::MappingOf(ChannelNode* node, int value) {
  ChannelMapping m{};
  const int r = node->GetChannelRangeIndex(value);
  node->GetChannelNomRange(r, &m.min, &m.nominal, &m.max, &m.fraction);
  if (!(m.max > m.min)) m.max = m.min + 1;  // a range of no width would divide by 0
  // Zoom belongs to the range index and offset to the offset index, so channels of one range zoom
  // together yet can pan apart.
  m.zoom = r >= 0 && r < kGreditRangeIndexes ? chanScale[r] : 1.0;
  m.offset = PanOffset(node->GetChannelOffsetIndex(value));
  return m;
}

// Maps x0..x1 and y0..y1 onto the area, y0 at its bottom edge; passing y0 > y1 makes y run
// downwards. It leaves a pushed matrix and an enabled scissor test, so the caller must end with
// glPopMatrix and glDisable. x0 and x1, like y0 and y1, must differ.
void Gredit::MapArea(const RECT& area, double x0, double y0, double x1, double y1) {
  glPushMatrix();
  const double sx = (area.right - area.left) / (x1 - x0), sy = (area.top - area.bottom) / (y1 - y0);
  glTranslatef(static_cast<float>(area.left), static_cast<float>(area.bottom), 0);
  glScalef(static_cast<float>(sx), static_cast<float>(sy), 1);
  glTranslatef(static_cast<float>(-x0), static_cast<float>(-y0), 0);
  const int w = std::max(0, static_cast<int>(backingScale * (area.right - area.left + 1)));
  const int h = std::max(0, static_cast<int>(backingScale * (area.top - area.bottom + 1)));
  glScissor(static_cast<int>(backingScale * area.left),
            static_cast<int>(backingScale * area.bottom), w, h);
  glEnable(GL_SCISSOR_TEST);
}

LRESULT Gredit::Wheel(WPARAM wParam, LPARAM lParam) {
  const int x = static_cast<int16_t>(LOWORD(lParam));
  gWheelRemainder += static_cast<int16_t>(HIWORD(wParam));
  // Three deltas of 50 give n = 0, 0 and 1 with 30 left over. Division and remainder both keep the
  // sign, so turning back first uses up what remains.
  const int n = gWheelRemainder / 120;
  gWheelRemainder %= 120;
  if (x < gutterX) {
    yOffset = std::min(0, yOffset + kGreditLineHeight * n);
    ChannelRoot* root = GetRoot();
    const int visible = (listScroll.top - listScroll.bottom) / kGreditLineHeight;
    // yOffset is zero or negative. With 50 rows and 30 visible it can go down to minus 20 line
    // heights; if all rows fit, only 0 is left.
    yOffset = std::max(yOffset, -kGreditLineHeight * std::max(0, root->endRow - visible));
    delete root;
    RedrawWindow(hwnd, nullptr, nullptr, 0x181);
    return 1;
  }
  int first, last;
  GetTimeRange(&first, &last, 0);
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) {
    // The frame under the pointer has to be taken before P changes; the new offset then brings it
    // back under x.
    const double under = timeLock ? Nearest((x - db->tbarOffset) / db->tbarPixelsPerFrame)
                                  : Nearest((x - canvas.left + timeOffset) / pixPerFrame);
    double& P = timeLock ? db->tbarPixelsPerFrame : pixPerFrame;
    // One notch is a factor of the square root of 2, so two notches double or halve the scale.
    for (int i = 0; i < std::abs(n); ++i)
      P = std::clamp(n > 0 ? P * M_SQRT2 : P * M_SQRT1_2, 1e-6, CanvasWidth());
    if (timeLock)
      db->tbarOffset = static_cast<int>(Nearest(x - under * P));
    else
      timeOffset = Nearest(under * P - x + canvas.left);
    ClampHor(first, last);
  } else {
    const int frame = std::clamp(db->currentFrame + n, first, std::max(first, last));
    if (frame != db->currentFrame) {
      // Scrolls the axis so that the new current frame appears where the old one stood. This must
      // precede SetCurrentFrame, as FrameToX needs the old frame.
      SetOffsetFP(frame, FrameToX(db->currentFrame));
      SetCurrentFrame(db, frame);
    } else {
      // The current frame could not move, as at an end of the range, so the view pans by n frames
      // instead.
      if (timeLock)
        db->tbarOffset -= static_cast<int>(Nearest(n * db->tbarPixelsPerFrame));
      else
        timeOffset += Nearest(n * pixPerFrame);
      ClampHor(first, last);
    }
    ShowFrameTrackerCounts(0);
  }
  UpdateAllViews(db, 0);
  return 1;
}
