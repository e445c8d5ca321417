// The thin in-client scroll bar of list-like views: a track the view places
// (usually 12 pixels at its right edge), a thumb at least 20 pixels long
// (pill-shaped with round end caps while "roundScroll" is on), a hover
// highlight, thumb drags, page steps by clicks above or below the thumb and
// double-click centring. The view answers the queries; the bar keeps only
// its mouse state. Main thread only.
#pragma once

#include "core/base/win32.h"

class RScroll {
public:
  virtual ~RScroll();

  // The view's answers.
  virtual int ScrollPosition() = 0;      // pixels from the content's top
  virtual int VisibleHeight() = 0;       // pixels of content shown (the page)
  virtual int RebuildContentHeight() = 0;
  virtual int ContentHeight() = 0;       // without rebuilding (the total)
  virtual int ScrollStep() = 0;          // pixels of one line
  virtual RECT StripRect() = 0;          // the track, in client coordinates
  virtual void SetScrollPosition(int position) = 0;
  virtual void RedrawNow() = 0;
  // The total the thumb is painted for; the content height unless the view
  // paints ahead of a rebuild.
  virtual int PaintTotal() { return ContentHeight(); }
  // Whether the bar captures the mouse during a drag.
  virtual int NeedsCapture() { return 1; }
  // Picks the pair of cached end-cap glyphs (0 or 1).
  virtual int GetStyle() { return 0; }

  // Resize, the hover timer and mouse moves; non-zero when the message was
  // the bar's alone.
  int HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Button presses in the track, the thumb drag, its end and the loss of
  // the capture (which puts the position back); non-zero when the bar took
  // the event (the view then does nothing with it).
  int HandleMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The track and the thumb, when the content is taller than the page.
  void Paint(HDC dc);

  // The thumb for a total: its extent in client coordinates (both ends on
  // the thumb) and the scroll positions per pixel of a drag. False when the
  // content fits or the track has no room; never divides by zero.
  struct Thumb {
    int top = 0, bottom = 0;
    double ratio = 0;
  };
  bool ThumbFor(int total, Thumb* out);
  bool ThumbSpan(int* top, int* bottom);
  // The largest scroll position.
  int MaxPosition();

  static constexpr UINT kHoverTimer = 0x5C01;
  int dragging = 0;
  int dragStartY = 0;
  int dragStartPosition = 0;
  int hover = 0;
  RECT thumb{0, 0, -1, -1};  // as last painted; none until then
};
