// Stand-in: see rscroll_standin.h.
#include "ui/rscroll_standin.h"

#include <algorithm>

#include "platform/draw.h"
#include "platform/gdi.h"
#include "platform/view.h"

namespace {
// LOWORD and HIWORD give unsigned 16-bit values; the int16_t casts restore the sign, so a captured
// drag above the window gives y -5, not 65531.
POINT PointOf(LPARAM l) { return POINT{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))}; }
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

// Thumb length is to track as page is to content, and its top moves through the remaining travel.
// Track 200, page 100, content 400: height 50; at position 150 of range 300 the top is 150 * 150 /
// 300 = 75 below the bar's.
void RScroll::Thumb(int* top, int* height) {
  RECT bar = ScrollBarRect();
  int track = bar.bottom - bar.top, content = std::max(1, ContentHeight());
  *height = std::clamp(track * PageHeight() / content, std::min(track, 16), track);
  // At least 1, so the division below holds when the content fits the page.
  int range = std::max(1, content - PageHeight());
  *top = bar.top + (track - *height) * std::clamp(ScrollPosition(), 0, range) / range;
}

bool RScroll::ClaimsMessage(UINT msg, LPARAM lParam) {
  // The range ends before WM_MOUSEWHEEL, so wheel messages are not claimed even during a drag.
  if (dragging) return msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK;
  if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return false;
  return Shown() && Inside(ScrollBarRect(), PointOf(lParam));
}

LRESULT RScroll::HandleMouse(HWND window, UINT msg, WPARAM, LPARAM lParam) {
  POINT p = PointOf(lParam);
  int top, height;
  Thumb(&top, &height);
  const int range = std::max(0, ContentHeight() - PageHeight());
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (p.y < top) {
        SetScrollPosition(std::max(0, ScrollPosition() - PageHeight()));
      } else if (p.y >= top + height) {
        SetScrollPosition(std::min(range, ScrollPosition() + PageHeight()));
      } else {
        dragging = 1;
        // Remembering the grab point keeps the thumb from jumping to the pointer on the first
        // move.
        grabOffset = p.y - top;
        SetCapture(window);
      }
      ScrollRedraw();
      return 0;
    case WM_MOUSEMOVE:
      if (dragging) {
        RECT bar = ScrollBarRect();
        // The inverse of Thumb: thumb travel back to scroll range. With travel 150 and range 300,
        // a thumb top 75 below the bar's gives position 150. The minimum of 1 covers a thumb that
        // fills the track.
        int track = std::max(1, bar.bottom - bar.top - height);
        SetScrollPosition(std::clamp((p.y - grabOffset - bar.top) * range / track, 0, range));
        ScrollRedraw();
      }
      return 0;
    case WM_LBUTTONUP:
      if (dragging) {
        dragging = 0;
        ReleaseCapture();
      }
      return 0;
    default:
      return 0;
  }
}

void RScroll::PaintBar(HDC dc, COLORREF trackColour, COLORREF thumbColour) {
  if (!Shown()) return;
  RECT bar = ScrollBarRect();
  int top, height;
  Thumb(&top, &height);
  HBRUSH track = CreateSolidBrush(trackColour), thumb = CreateSolidBrush(thumbColour);
  FillRect(dc, &bar, track);
  RECT t{bar.left + 2, top, bar.right - 2, top + height};
  FillRect(dc, &t, thumb);
  DeleteObject(track);
  DeleteObject(thumb);
}
