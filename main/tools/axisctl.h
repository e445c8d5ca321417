// The Constrained Points View: a window of class "AxisCtl", floating
// ("Constrained Points View", Window menu) or a pane of a viewport layout,
// that lists the active object's constrained trackers (tools/axisrows.h)
// in six columns under a header, with the RMS of their misses in the Error
// heading. The left button selects rows (dragging extends) or moves a column
// boundary, the middle button pans (with CONTROL it scrubs time), the wheel
// scrolls by rows, Up and Down step through the rows, and the right button
// opens the "Axis Control" menu of commands (tools/axiscmds.h). Its pan,
// sort, seed and column settings live in the view state of menu id 40611.
// Main thread only.
#pragma once

#include "core/base/win32.h"
#include "ui/rscroll.h"
#include "ui/timescrub.h"

class OffscreenDC;
class QilI;

constexpr int IDM_LAUNCH_AXISCTL_VIEW = 40611;
constexpr UINT WMU_AXC_WHEEL = 3840;
constexpr UINT WMU_AXC_GETCONTEXTMENU = 3872;
constexpr int kAxisColumns = 6;

// The UI font (style bit 0 bold), installed at start-up; without it the
// default font is used.
void InstallAxisCtlFont(HFONT (*font)(int style));

// The program-wide default widths (built by RegisterAxisCtl) and the
// boundaries they give from x = 2.
extern int AxisDefaultWidths[kAxisColumns + 1];
void AxisBoundariesFrom(const int* widths, int* boundaries);

class AxisCtl : public RScroll, public TimeScrub {
 public:
  AxisCtl(QilI* scene, HWND window);
  ~AxisCtl() override;

  LRESULT HandleMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  QilI* Scene() { return TimeScrub::scene; }

  int BuildRows();
  // The row under a client y, -1 outside the list.
  int RowAt(int y);
  // The boundary (1 to 6) within 2 pixels of x, else 0.
  int BoundaryAt(int x);
  void Rescale(double limit);
  void ScrollIntoView(int row);
  void StepRow(bool down);
  void OnCommand(int id);
  void Paint();
  void CancelDrag();

  // RScroll
  int ScrollPosition() override { return -panY; }
  int VisibleHeight() override;
  int RebuildContentHeight() override { return BuildRows() * rowHeight; }
  int ContentHeight() override { return rowCount * rowHeight; }
  int ScrollStep() override { return rowHeight; }
  RECT StripRect() override;
  void SetScrollPosition(int p) override { panY = -p; }
  void RedrawNow() override;
  // TimeScrub
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  HWND hwnd;
  int floating = 0;
  HMENU contextMenu = nullptr;
  int headerHeight = 20, rowHeight = 16;
  int showSeeds = 1;
  int sortMode = 0;
  int panX = 0, panY = 0;
  int bounds[kAxisColumns + 1] = {};
  int mode = 0;  // 0 none, 2 panning, 10 column resize, 20 selection drag, 55 time scrub
  int dragBoundary = 0;
  int boundsAtPress[kAxisColumns + 1] = {};
  int pressX = 0;
  HCURSOR savedCursor = nullptr;
  POINT anchor{0, 0}, panAtPress{0, 0};
  int contextRow = -1;
  int rowCount = 0;
  OffscreenDC* offscreen = nullptr;
};

// Registers "AxisCtl" and builds the default widths; once at start-up.
void RegisterAxisCtl();
LRESULT AxisCtlWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The Window-menu command: with "only1Misc" on it closes an open view
// (a toggle), else opens a floating one at its stored placement
// (800 x 600 without one). The window, or null when one was closed.
HWND OpenConstrainedPointsView(QilI* scene);
// The view of an "AxisCtl" window, or null.
AxisCtl* AxisCtlOf(HWND window);
// Shared by every view: the wheel remainder below a whole step of 120 and
// the anchor row of Shift selection drags.
extern int AxisWheelRemainder;
extern int AxisAnchorRow;
