// Stand-in for the custom scroll bar of list-like windows until the control
// panels' version is built: a vertical bar in a rectangle the window names,
// shown only while the content is taller than the page. It claims presses
// on the bar and the drag that follows; the thumb's drag sets the scroll
// position in proportion, and a press above or below the thumb pages.
#pragma once

#include "platform/win32.h"

class RScroll {
 public:
  virtual ~RScroll() = default;
  virtual int ScrollPosition() = 0;
  virtual int PageHeight() = 0;
  virtual int ContentHeight() = 0;
  virtual int LineStep() = 0;
  virtual RECT ScrollBarRect() = 0;
  virtual void SetScrollPosition(int p) = 0;
  virtual void ScrollRedraw() = 0;

  bool Shown() { return ContentHeight() > PageHeight(); }
  // Whether the bar takes this mouse message: a left press on the shown bar,
  // or any mouse message while its drag is under way.
  bool ClaimsMessage(UINT msg, LPARAM lParam);
  LRESULT HandleMouse(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  void PaintBar(HDC dc, COLORREF track, COLORREF thumb);
  // The thumb's top and height inside the bar rectangle.
  void Thumb(int* top, int* height);

  int dragging = 0;
  int grabOffset = 0;  // press point below the thumb's top
};
