// A graph editor's time widget along the canvas: a slider ruler of the
// visible frames, or a scroll bar of the whole time range with a frame
// around the visible part; both with the active object's hold regions.
// And the two scrolls of the time axis: keeping a frame on screen and
// centring on a point of the scroll bar.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "graph/editor/gredit.h"
#include "graph/editor/gredit_pvt.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

constexpr int kColourSmallTick = 365, kColourBigTick = 366, kColourCurrentTime = 39;
constexpr int kColourScrollText = 194, kColourScrollWindow = 193, kColourHold = 122;
constexpr int kHeldBit = 0x100;
// Above this many frames per 50 pixels every frame is a tick; those closer
// than a pixel to the last one drawn are skipped (the picture is the same).
constexpr int64_t kEveryFrameTicks = 5000000;

// A row applies to spans under below, and the rows must ascend because the first match wins. Each
// label is a multiple of its tick, so labelled frames fall on the tick grid.
struct Step {
  int64_t below, label, tick;
};
constexpr Step kSteps[] = {
    {2, 2, 1},           {5, 5, 1},           {10, 10, 2},         {20, 20, 5},
    {50, 50, 10},        {100, 100, 20},      {200, 200, 50},      {500, 500, 100},
    {1000, 1000, 200},   {2000, 2000, 500},   {5000, 5000, 1000},  {10000, 10000, 2000},
    {20000, 20000, 5000}, {50000, 50000, 10000}, {100000, 100000, 20000},
    {200000, 200000, 50000}, {500000, 500000, 100000}, {1000000, 1000000, 200000},
    {2000000, 2000000, 500000}, {5000000, 5000000, 1000000},
};

// Rounds towards minus infinity, where plain division would round towards zero: -7 with m = 5
// gives -10, and CeilTo gives -5. m must be positive.
int64_t FloorTo(int64_t v, int64_t m) { return (v >= 0 ? v / m : -((-v + m - 1) / m)) * m; }
int64_t CeilTo(int64_t v, int64_t m) { return -FloorTo(-v, m); }

void Rgb(float r, float g, float b) { glColor3f(r, g, b); }

}  // namespace

// Looks up the steps by the number of frames in 50 pixels. 1000 frames over 800 pixels make
// ceil(62.5) = 63, so the row below 100 gives a label every 100 frames and a tick every 20. Past
// the table the label is the whole span and the tick one frame.
void TimeWidgetSteps(int64_t frames, double width, int64_t* label, int64_t* tick) {
  *label = *tick = 1;
  if (!(width > 0) || frames < 1) return;
  const double f = std::ceil(static_cast<double>(frames) * 50 / width);
  for (const Step& s : kSteps)
    if (f < static_cast<double>(s.below)) {
      *label = s.label;
      *tick = s.tick;
      return;
    }
  *label = frames;
  *tick = 1;
}

// Walks from the label multiple at or before from to the one at or after to, keeping ticks with x
// in xMin up to but not including xMax. toX must not decrease, because the walk ends at the first
// x past the right edge.
void TimeWidgetTicks(int64_t from, int64_t to, int64_t label, int64_t tick,
                     const std::function<double(int64_t)>& toX,
                     const std::function<int64_t(double)>& nextFrameAfter, double xMin, double xMax,
                     std::vector<TimeTick>* out) {
  out->clear();
  double lastX = -1e300;
  for (int64_t f = FloorTo(from, label); f <= CeilTo(to, label);) {
    const double x = toX(f);
    const bool big = f % label == 0;
    if (x >= xMin && x < xMax && (big || std::fabs(x - lastX) >= 1)) {
      out->push_back(TimeTick{f, x, big});
      lastX = x;
    }
    if (x >= xMax) break;
    // At least one tick further, so the loop advances whatever nextFrameAfter returns. Its answer
    // is rounded up to stay on the tick grid: from frame 10 with tick 5, an answer of 17 leads to
    // 20.
    int64_t next = f + tick;
    // Past a pixel's worth of frames the next tick that can show is a
    // pixel further on: jump there instead of walking every frame.
    if (nextFrameAfter) next = std::max(next, CeilTo(nextFrameAfter(x + 1), tick));
    f = next;
  }
}

void Gredit::TimeSpan(int* first, int* last, int* vFirst, int* vLast) {
  GetTimeRange(first, last, 0);
  *vFirst = static_cast<int>(std::round(XToFrame(canvas.left)));
  *vLast = static_cast<int>(std::round(XToFrame(canvas.right)));
}

// Spreads the range's frames over the bar inside its one-pixel border. For a widget from 0 to 102
// and frames 0 to 99, 100 pixels hold 100 frames, so frame 50 lands at 51 and last + 1 at 101, the
// inner right edge.
double Gredit::ScrollBarX(double frame, int first, int last) const {
  const double w = (timeWidget.right - 1) - (timeWidget.left + 1);
  return (frame - first) * w / (last - first + 1) + timeWidget.left + 1;
}

void Gredit::DrawTimeWidget() {
  const RECT& w = timeWidget;
  // Leaves before MapArea, so an empty rectangle needs no matching glPopMatrix.
  if (w.right <= w.left || w.top <= w.bottom) return;
  MapArea(w, w.left, w.bottom, w.right, w.top);
  if (showTimeSlider)
    DrawTimeSlider();
  else
    DrawTimeScrollBar();
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
}

// Places everything with FrameToX, the canvas's own time axis, so ticks stay in line with the
// picture while scrolling and zooming.
void Gredit::DrawTimeSlider() {
  const RECT& w = timeWidget;
  const double mid = std::round((w.top + w.bottom) / 2.0);
  int first, last, vFirst, vLast;
  TimeSpan(&first, &last, &vFirst, &vLast);
  int64_t label, tick;
  TimeWidgetSteps(static_cast<int64_t>(vLast) - vFirst, canvas.right - canvas.left, &label, &tick);
  const double xFirst = FrameToX(first), xLast = FrameToX(last + 1.0);
  // The ruler's line is two pixels thick: grey along its whole length, then overdrawn in black
  // outside the frame range.
  for (double y : {mid, mid + 1}) {
    Rgb(0.753f, 0.753f, 0.753f);
    GreditLine(w.left, y, w.right, y);
    Rgb(0, 0, 0);
    if (xFirst > w.left) GreditLine(w.left, y, xFirst, y);
    if (xLast < w.right) GreditLine(xLast, y, w.right, y);
  }
  Rgb(0, 0.753f, 1);
  GreditLine(w.left, mid + 2, w.right, mid + 2);
  Rgb(0.251f, 0.251f, 0.251f);
  GreditLine(w.left, mid + 3, w.right, mid + 3);
  std::vector<TimeTick> ticks;
  TimeWidgetTicks(
      vFirst, vLast, label, tick, [&](int64_t f) { return FrameToX(static_cast<double>(f)); },
      [&](double x) { return static_cast<int64_t>(std::ceil(XToFrame(x))); }, canvas.left,
      canvas.right, &ticks);
  // Added to the printed numbers only; ticks are still placed by stored frames. With an offset of
  // 1, frame 100 is labelled 101.
  const int offset = db->GetShotFrameUIOffset(db->activeShot);
  for (const TimeTick& t : ticks) {
    GreditColour(t.big ? kColourBigTick : kColourSmallTick);
    GreditLine(t.x, mid, t.x, t.big ? w.bottom + 1 : mid - 6);
  }
  const int cur = db->currentFrame;
  const double x = FrameToX(cur);
  if (font && font->texture) {
    OGLFont::BeginText(font);
    Rgb(1, 1, 1);
    for (const TimeTick& t : ticks) {
      if (!t.big) continue;
      Str text;
      text.Printf("%d", static_cast<int>(t.frame) + offset);
      OGLFont::DrawTextYUp(font, text.Text(), t.x + 3, w.bottom + 2);
    }
    GreditEndText();
  }
  GreditColour(kColourCurrentTime);
  GreditFill(std::round(x) - 1, w.bottom, std::round(x) + 1, w.top);
  DrawHoldRegions(0);
  // The current frame's marker: an arrow at the edge when it is off the
  // visible span, else a pointer with its number.
  Rgb(0, 0, 0);
  if (cur < vFirst) {
    GreditDraw({float(w.left - 2), float(mid + 2), float(w.left + 6), float(mid + 7),
                float(w.left + 6), float(mid - 3)},
               GL_TRIANGLES);
  } else if (cur > vLast) {
    GreditDraw({float(w.right + 2), float(mid + 2), float(w.right - 6), float(mid + 7),
                float(w.right - 6), float(mid - 3)},
               GL_TRIANGLES);
  } else {
    const float px = static_cast<float>(std::round(x)), py = static_cast<float>(mid);
    GreditDraw({px, py, px - 5, py + 6, px + 5, py + 6}, GL_TRIANGLES);
    if (font && font->texture) {
      Str text;
      text.Printf("%d", cur + offset);
      double box[4];
      OGLFont::MeasureText(font, text.Text(), box);
      OGLFont::BeginText(font);
      Rgb(0, 0, 0);
      // Centres the number on the frame by its measured width: a text 20 pixels wide starts 11
      // pixels left of x.
      OGLFont::DrawTextYUp(font, text.Text(), x - (std::round((box[2] - box[0]) / 2) + 1), mid - 5);
      GreditEndText();
    }
  }
}

void Gredit::DrawTimeScrollBar() {
  const RECT& w = timeWidget;
  const double mid = std::round((w.top + w.bottom) / 2.0);
  int first, last, vFirst, vLast;
  TimeSpan(&first, &last, &vFirst, &vLast);
  const int count = last - first;
  int64_t label, tick;
  TimeWidgetSteps(count, w.right - w.left, &label, &tick);
  Rgb(0, 0, 0);
  GreditDraw({float(w.left), float(w.bottom), float(w.right - 1), float(w.bottom),
              float(w.right - 1), float(w.top - 1), float(w.left), float(w.top - 1)},
             GL_LINE_LOOP);
  auto sx = [&](double f) { return ScrollBarX(f, first, last); };
  std::vector<TimeTick> ticks;
  // Together with the lambda below this inverts ScrollBarX, so the two must change together. For a
  // widget from 0 to 102 and frames 0 to 99 it is 1, and x = 51 gives back frame 50. The floor of
  // 1 avoids a zero divisor.
  const double framesPerPixel = (count + 1.0) / std::max(1.0, w.right - 1.0 - (w.left + 1.0));
  TimeWidgetTicks(
      first, last, label, tick, [&](int64_t f) { return sx(static_cast<double>(f)); },
      [&](double x) {
        return static_cast<int64_t>(std::ceil((x - w.left - 1) * framesPerPixel + first));
      },
      w.left, w.right, &ticks);
  GreditColour(kColourScrollText);
  for (const TimeTick& t : ticks)
    GreditLine(t.x, t.big ? w.top - 1 : w.bottom + 6, t.x, w.bottom + 1);
  const int offset = db->GetShotFrameUIOffset(db->activeShot);
  if (font && font->texture) {
    OGLFont::BeginText(font);
    for (const TimeTick& t : ticks) {
      if (!t.big) continue;
      Str text;
      text.Printf("%d", static_cast<int>(t.frame) + offset);
      OGLFont::DrawTextYUp(font, text.Text(), t.x + 3, w.bottom + 2);
    }
    GreditEndText();
  }
  const int cur = db->currentFrame;
  const double cx = std::round(sx(cur));
  GreditColour(kColourCurrentTime);
  GreditFill(cx - 1, w.bottom + 1, cx + 1, w.top);
  // The marker beside the bar, on the side with more room.
  const double half = (48 << displayShift) / 2.0;
  const bool leftHalf = cx < (w.left + w.right) / 2.0;
  const double mx = leftHalf ? cx + half : cx - half;
  Rgb(0, 0, 0);
  const float fx = static_cast<float>(leftHalf ? cx + 2 : cx - 2), fy = static_cast<float>(mid);
  GreditDraw({fx, fy, float(mx), fy + 5, float(mx), fy - 5}, GL_TRIANGLES);
  if (font && font->texture) {
    Str text;
    text.Printf("%d", cur + offset);
    double box[4];
    OGLFont::MeasureText(font, text.Text(), box);
    // On the right half the text must end 4 pixels before the marker, so its width is subtracted
    // as well.
    const double tx = leftHalf ? mx + 4 : mx - 4 - (box[2] - box[0]);
    OGLFont::BeginText(font);
    Rgb(0, 0, 0);
    OGLFont::DrawTextYUp(font, text.Text(), tx, mid - 4);
    GreditEndText();
  }
  // The frame appears only when the view is shorter than the range. In a range of 0 to 99, a view
  // of 20 to 59 compares 39 with 99 and is framed.
  if (vLast - vFirst < count) {
    const double x0 = sx(vFirst), x1 = sx(vLast + 1.0) - 1;
    const double y0 = w.bottom + 1, y1 = w.top - 1;
    GreditColour(kColourScrollWindow);
    GreditFill(x0 - 1, y0, x0 + 2, y1);
    GreditFill(x1 - 2, y0, x1 + 1, y1);
    GreditFill(x0, y1 - 3, x1, y1);
    GreditFill(x0, y0, x1, y0 + 3);
    const double m = std::round((x0 + x1) / 2);
    Rgb(0.125f, 0.125f, 0.125f);
    GreditLine(m, w.bottom + 5, m, w.top - 5);
    // The grip: three short ridges.
    for (double dx : {-2.0, 0.0, 2.0}) GreditLine(m + 1 + dx, w.top - 8, m + 1 + dx, w.top - 4);
  }
  DrawHoldRegions(1);
}

// Collects runs of held frames as pairs whose second frame is excluded: frames 5, 6 and 9 held in
// a shot ending at 9 give {5, 7} and {9, 10}. Unless wholeShot is set, runs are cut at the visible
// edges.
void Gredit::HoldRuns(int wholeShot, std::vector<std::pair<int, int>>* runs) {
  runs->clear();
  const int shot = db->activeShot;
  int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  if (!wholeShot) {
    start = std::max(start, static_cast<int>(std::floor(XToFrame(canvas.left))));
    stop = std::min(stop, static_cast<int>(std::ceil(XToFrame(canvas.right))));
  }
  const int obj = db->activeObject.row;
  if (obj < 0 || stop < start) return;
  const int words = db->GetSafeCount(A_OBJ, obj, ObjF::SoftLocks);
  int open = -1;
  for (int f = start; f <= stop; ++f) {
    // Frames outside the stored words count as not held, and the order of the tests keeps them
    // from being read.
    const bool held = f >= 0 && f < words && (db->GetInt(A_OBJ, obj, ObjF::SoftLocks, f) & kHeldBit);
    if (held && open < 0) open = f;
    if (!held && open >= 0) {
      runs->push_back({open, f});
      open = -1;
    }
  }
  if (open >= 0) runs->push_back({open, stop + 1});
}

void Gredit::DrawHoldRegions(int wholeShot) {
  std::vector<std::pair<int, int>> runs;
  HoldRuns(wholeShot, &runs);
  if (runs.empty()) return;
  const RECT& w = timeWidget;
  const int shot = db->activeShot;
  const int start = db->GetInt(A_SHOT, shot, ShotF::Start), stop = db->GetInt(A_SHOT, shot, ShotF::Stop);
  auto x = [&](int f) {
    if (!wholeShot) return FrameToX(f);
    // Spreads the shot over the same inner width as ScrollBarX. The divisor is at least 1 here,
    // because HoldRuns returns no runs when stop lies before start and the method has then already
    // left.
    return std::round(static_cast<double>(f - start) * (w.right - w.left - 2) / (stop - start + 1) +
                      w.left + 1);
  };
  GreditColour(kColourHold);
  for (auto [from, to] : runs) GreditFill(x(from), w.top - 4, x(to), w.top);
}

// Scrolls only when the frame lies outside the middle 70 percent of the canvas. On a canvas from 0
// to 1000, a frame left of pixel 150 is set to 150, one right of 850 to 850.
void Gredit::KeepOnScreen(double frame) {
  const double p15 = std::round(0.85 * canvas.left + 0.15 * canvas.right);
  const double p85 = std::round(0.15 * canvas.left + 0.85 * canvas.right);
  if (frame < XToFrame(p15)) SetOffsetFP(frame, p15);
  if (frame > XToFrame(p85)) SetOffsetFP(frame, p85);
}

void Gredit::TCenterOn(int x) {
  const RECT& w = timeWidget;
  if (w.right <= w.left) return;  // no width: nothing under any x
  int first, last;
  GetTimeRange(&first, &last, 0);
  // Turns the share of the widget's width into a frame: with a widget from 0 to 200 and frames 0
  // to 99, x = 50 gives 100 x 50 / 200 = frame 25, which goes to the middle at 100.
  const double f = (last - first + 1.0) * (x - w.left) / (w.right - w.left) + first;
  SetOffsetFP(f, (w.left + w.right) / 2.0);
}
