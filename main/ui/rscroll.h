// The thin in-client scroll bar of list-like views: a strip the view places
// (usually 12 pixels at its right edge), a thumb at least 20 pixels long, a
// hover highlight, thumb drags and page steps by clicks above or below the
// thumb. The view answers the queries; the bar keeps only its mouse state.
// Main thread only.
#pragma once

#include "platform/win32.h"

class RScroll {
public:
  virtual ~RScroll();

  // The view's answers.
  virtual int ScrollPosition() = 0;      // pixels from the content's top
  virtual int VisibleHeight() = 0;       // pixels of content shown
  virtual int RebuildContentHeight() = 0;
  virtual int ContentHeight() = 0;       // without rebuilding
  virtual int ScrollStep() = 0;          // pixels of one line
  virtual RECT StripRect() = 0;          // in client coordinates
  virtual void SetScrollPosition(int position) = 0;
  virtual void RedrawNow() = 0;

  // Resize, the hover timer and mouse moves over the strip; non-zero when
  // the message was the bar's alone.
  int HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Button presses in the strip, the thumb drag and its end; non-zero when
  // the bar took the event (the view then does nothing with it).
  int HandleMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // The track and the thumb, when the content is taller than the view.
  void Paint(HDC dc);

  // The thumb's extent in the strip, in client coordinates; false when the
  // content fits and there is no thumb.
  bool ThumbSpan(int* top, int* bottom);
  // The largest scroll position.
  int MaxPosition();

  static constexpr UINT kHoverTimer = 0x5C01;
  int hover = 0;
  int dragging = 0;
  int dragStartY = 0;
  int dragStartPosition = 0;
};
