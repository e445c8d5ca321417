#include "ui/rscroll.h"

#include <algorithm>

#include "panels/prefcolors.h"
#include "platform/cursor.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/timer.h"
#include "platform/view.h"

namespace {
constexpr int kMinThumb = 20;
constexpr int kTrackColour = 88, kThumbColour = 89;

bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
int X(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int Y(LPARAM l) { return static_cast<short>(HIWORD(l)); }
}  // namespace

RScroll::~RScroll() = default;

int RScroll::MaxPosition() { return std::max(0, ContentHeight() - VisibleHeight()); }

bool RScroll::ThumbSpan(int* top, int* bottom) {
  const RECT strip = StripRect();
  const int total = ContentHeight(), page = VisibleHeight(), span = strip.bottom - strip.top;
  if (total <= page || total <= 0 || span <= 0) return false;
  const int length = std::min(span, std::max(kMinThumb, static_cast<int>(int64_t{span} * page / total)));
  const int room = span - length, maxPos = total - page;
  const int at = std::clamp(ScrollPosition(), 0, maxPos);
  *top = strip.top + static_cast<int>(int64_t{room} * at / maxPos);
  *bottom = *top + length;
  return true;
}

int RScroll::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      SetScrollPosition(std::clamp(ScrollPosition(), 0, MaxPosition()));
      return 0;
    case WM_TIMER: {
      if (wParam != kHoverTimer) return 0;  // the view's own timers
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      if (hover && !InRect(StripRect(), p.x, p.y) && !dragging) {
        hover = 0;
        KillTimer(hwnd, kHoverTimer);
        RedrawNow();
      }
      return 1;
    }
    case WM_MOUSEMOVE: {
      if (dragging) {
        int top, bottom;
        if (!ThumbSpan(&top, &bottom)) return 1;
        const RECT strip = StripRect();
        const int room = (strip.bottom - strip.top) - (bottom - top);
        if (room > 0) {
          const int64_t moved = int64_t{Y(lParam) - dragStartY} * MaxPosition() / room;
          SetScrollPosition(std::clamp(static_cast<int>(dragStartPosition + moved), 0, MaxPosition()));
          RedrawNow();
        }
        return 1;
      }
      const int over = InRect(StripRect(), X(lParam), Y(lParam));
      if (over != hover) {
        hover = over;
        if (over) SetTimer(hwnd, kHoverTimer, 100, nullptr);
        RedrawNow();
      }
      return over;
    }
    default:
      return 0;
  }
}

int RScroll::HandleMouse(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == WM_LBUTTONUP && dragging) {
    dragging = 0;
    ReleaseCapture();
    return 1;
  }
  if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return 0;
  const int x = X(lParam), y = Y(lParam);
  if (!InRect(StripRect(), x, y)) return 0;
  int top, bottom;
  if (!ThumbSpan(&top, &bottom)) return 1;
  if (y < top || y >= bottom) {
    const int page = std::max(ScrollStep(), VisibleHeight() - ScrollStep());
    const int to = ScrollPosition() + (y < top ? -page : page);
    SetScrollPosition(std::clamp(to, 0, MaxPosition()));
  } else {
    dragging = 1;
    dragStartY = y;
    dragStartPosition = ScrollPosition();
    SetCapture(hwnd);
  }
  RedrawNow();
  return 1;
}

void RScroll::Paint(HDC dc) {
  const RECT strip = StripRect();
  int top, bottom;
  if (!ThumbSpan(&top, &bottom)) return;
  FillRect(dc, &strip, GetPrefBrush(kTrackColour));
  // Hovered or held, the thumb widens to the whole strip.
  const int inset = hover || dragging ? 0 : 3;
  const RECT thumb{strip.left + inset, top, strip.right - inset, bottom};
  FillRect(dc, &thumb, GetPrefBrush(kThumbColour));
}
