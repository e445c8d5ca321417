/*
 * Draws a scroll bar in a strip of a view and turns mouse input into scroll positions. ThumbFor
 * maps content height, visible height and position to the thumb's rows and to the scroll units one
 * pixel is worth; painting, clicking and dragging all rely on it. Paint records the thumb it drew,
 * and the hover test compares the pointer with that record. A drag begins and ends in HandleMouse,
 * while its movement is handled in HandleMessage, so a view has to pass messages to both.
 */
#include "ui/rscroll.h"

#include <algorithm>
#include <cmath>

#include "ui/prefcolors.h"
#include "platform/cursor.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/dingbat.h"

namespace {
constexpr int kMinThumb = 20;
constexpr int kTrackColour = 368, kThumbColour = 268, kHighlightColour = 362;

// Right and bottom are exclusive, so the rectangle {0, 0, -1, -1} contains no point.
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
// The cast to short keeps the sign: during a capture the pointer can be left of or above the
// window, and 0xFFF6 must read as -10.
int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }
int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

// A round end cap of the thumb: a disc of the thumb's colour.
class ScrollCap : public Dingbat {
 public:
  explicit ScrollCap(int highlighted) : highlighted_(highlighted) {}
  int ClassifyPoint(double x, double y) override { return x * x + y * y <= r2_ ? 0 : -1; }
  // For a square this is the squared radius: 16 by 16 gives 64, a radius of 8.
  void Layout() override { r2_ = width * 0.25 * height; }
  int GetColors(const int** list) override {
    static const int normal[] = {kThumbColour}, highlighted[] = {kHighlightColour};
    *list = highlighted_ ? highlighted : normal;
    return 1;
  }

 private:
  int highlighted_;
  double r2_ = 0;
};

// Normal and highlighted caps of the two styles, each caching its own size.
ScrollCap& CapOf(int style, int highlighted) {
  static ScrollCap caps[2][2] = {{ScrollCap(0), ScrollCap(1)}, {ScrollCap(0), ScrollCap(1)}};
  return caps[style ? 1 : 0][highlighted ? 1 : 0];
}
}  // namespace

RScroll::~RScroll() = default;

int RScroll::MaxPosition() { return std::max(0, ContentHeight() - VisibleHeight()); }

bool RScroll::ThumbFor(int total, Thumb* out) {
  const RECT track = StripRect();
  const int page = VisibleHeight(), pos = ScrollPosition(), H = track.bottom - track.top;
  // No thumb when the content fits; a total of at most one pixel or a track
  // without height leaves nothing to divide by.
  if (total - page <= 0 || total <= 1 || H <= 0) return false;
  // With a track of 200 pixels, total 1001, page 201 and position 100, the scale is 0.2, the thumb
  // spans 20 to 60 and one pixel is worth 5 units.
  const double s = static_cast<double>(H) / (total - 1);
  const int a = Nearest(s * pos), b = Nearest(s * (page + pos - 1));
  if (b - a > kMinThumb - 1) {
    *out = {track.top + a, track.top + b, static_cast<double>(total - 1) / H};
    return true;
  }
  // The short thumb travels the track less its own length; a track no
  // longer than it leaves the thumb filling it and nothing to drag.
  if (H <= kMinThumb) {
    *out = {track.top, track.bottom - 1, 0};
    return true;
  }
  // With page 51 and position 475 on that track the thumb would be only 10 pixels, so it gets 20
  // and starts at 180 / 950 * 475 = 90. At the last position it ends exactly at the track's end.
  const int at = Nearest(static_cast<double>(H - kMinThumb) / (total - page) * pos);
  *out = {track.top + at, track.top + at + kMinThumb - 1, static_cast<double>(total - page) / (H - kMinThumb)};
  return true;
}

bool RScroll::ThumbSpan(int* top, int* bottom) {
  Thumb t;
  if (!ThumbFor(ContentHeight(), &t)) return false;
  *top = t.top;
  *bottom = t.bottom;
  return true;
}

int RScroll::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      // The recorded thumb no longer fits the new size; emptied, it cannot be hovered until the
      // next Paint. The position is clamped because the largest one may have shrunk.
      thumb = RECT{0, 0, -1, -1};
      SetScrollPosition(std::clamp(ScrollPosition(), 0, MaxPosition()));
      return 0;
    case WM_TIMER: {
      if (wParam != kHoverTimer) return 0;  // the view's own timers
      POINT p;
      // Mouse moves stop once the pointer leaves the window, so the timer polls for it; otherwise
      // the highlight would stay on. A drag keeps the highlight wherever the pointer is.
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      if (!InRect(thumb, p.x, p.y) && !dragging) {
        KillTimer(hwnd, kHoverTimer);
        hover = 0;
        RedrawNow();
      }
      return 1;
    }
    case WM_MOUSEMOVE: {
      const int x = X(lParam), y = Y(lParam);
      if (dragging) {
        Thumb t;
        if (ThumbFor(ContentHeight(), &t)) {
          // Measured from the start of the drag, so rounding does not add up over many moves: at
          // ratio 5, 12 pixels below a start at position 100 gives 160.
          const int to = Nearest(t.ratio * (y - dragStartY)) + dragStartPosition;
          SetScrollPosition(std::clamp(to, 0, MaxPosition()));
          RedrawNow();
        }
        return 1;
      }
      const bool over = InRect(thumb, x, y);
      if (hover && !over) {
        hover = 0;
        RedrawNow();
      } else if (!hover && over) {
        hover = 1;
        SetTimer(hwnd, kHoverTimer, 100, nullptr);
        RedrawNow();
      }
      return 0;
    }
    default:
      return 0;
  }
}

int RScroll::HandleMouse(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  const int y = Y(lParam);
  switch (msg) {
    case WM_LBUTTONUP:
      if (!dragging) return 0;
      // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with the
      // flag still set that case would put the old position back.
      dragging = 0;
      if (NeedsCapture()) ReleaseCapture();
      return 1;
    case WM_CAPTURECHANGED:
      // Another window took the mouse: the drag is undone.
      if (!dragging) return 0;
      dragging = 0;
      SetScrollPosition(dragStartPosition);
      RedrawNow();
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      break;
    default:
      return 0;
  }
  if (dragging) return 1;
  if (!InRect(StripRect(), X(lParam), y)) return 0;
  const int pos = ScrollPosition(), page = VisibleHeight(), total = ContentHeight();
  Thumb t;
  if (total - page <= 0 || !ThumbFor(total, &t)) return 0;
  const int highest = std::max(total - page, 0);
  int to = pos;
  if (msg == WM_LBUTTONDBLCLK) {
    // Centres the thumb on the pointer: at ratio 5 with a thumb of 40 pixels, a double click 100
    // pixels down the track gives 5 * (100 - 20) = 400.
    to = Nearest(t.ratio * ((y - StripRect().top) - 0.5 * (t.bottom - t.top)));
  } else if (y < t.top) {
    to = pos - (page - ScrollStep());  // a page up, keeping one line
  } else if (y > t.bottom) {
    to = pos + (page - ScrollStep());
  } else {
    dragging = 1;
    dragStartPosition = pos;
    dragStartY = y;
    if (NeedsCapture()) SetCapture(hwnd);
    return 1;
  }
  // Paging or centring near an end can overshoot, so the target is clamped here.
  SetScrollPosition(std::clamp(to, 0, highest));
  RedrawNow();
  return 1;
}

void RScroll::Paint(HDC dc) {
  Thumb t;
  if (!ThumbFor(PaintTotal(), &t)) return;
  const RECT r = StripRect();
  FillRect(dc, &r, GetPrefBrush(kTrackColour));
  thumb = RECT{r.left, t.top, r.right, t.bottom};
  HBRUSH brush = GetPrefBrush(hover ? kHighlightColour : kThumbColour);
  if (!PrefInt(kPrefRoundScroll)) {
    FillRect(dc, &thumb, brush);
    return;
  }
  const int w = r.right - r.left, half = w >> 1;
  int caps[2];
  // A thumb from 20 to 60 in a strip 16 wide gets a middle from 28 to 52 and discs centred on
  // those two rows, so the ends stay at 20 and 60. A thumb no taller than the strip's even width
  // becomes a single disc about its centre.
  if (t.bottom - t.top > (w & ~1)) {
    const RECT middle{r.left, t.top + half, r.right, t.bottom - half};
    FillRect(dc, &middle, brush);
    caps[0] = t.top + half;
    caps[1] = t.bottom - half;
  } else {
    caps[0] = caps[1] = (t.top + t.bottom) >> 1;
  }
  ScrollCap& cap = CapOf(GetStyle(), hover);
  cap.Update(w, w);
  const int x = (r.left + r.right - w) >> 1;
  cap.Draw(dc, x, caps[0] - half);
  if (caps[1] != caps[0]) cap.Draw(dc, x, caps[1] - half);
}
