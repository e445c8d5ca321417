// The Solver Output view (window class "SolverOut"): the text the solver
// writes while it runs (scene setting 76), in a plain scrolling view that
// sits in a viewport pane or floats in its own window ("Floating Solver
// Output", command 40613). Scroll bar, wheel and drag scroll it; Control
// with the middle button scrubs the current frame; the right button opens
// "Home", "End" and "Copy All". Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "core/base/win32.h"
#include "ui/rscroll.h"
#include "ui/timescrub.h"

class QilI;
class OffscreenDC;

constexpr int kCmdSolverOutput = 40613;
constexpr int kCmdSolverHome = 40489, kCmdSolverEnd = 40490, kCmdSolverCopyAll = 40491;
constexpr int kSolViewLineHeight = 16;
extern const char kNotSolvedYet[];

class SolView : public RScroll, public TimeScrub {
public:
  SolView(QilI* scene, HWND window);
  ~SolView() override;

  int ScrollPosition() override { return -pan.y; }
  int VisibleHeight() override;
  int RebuildContentHeight() override;
  int ContentHeight() override;
  int ScrollStep() override { return lineHeight; }
  RECT StripRect() override;
  void SetScrollPosition(int position) override { pan.y = -position; }
  void RedrawNow() override;
  int GetFrame() override;
  void SetFrame(int frame) override;
  void Refresh() override;

  // The solver output text, copied under the output mutex.
  void ReadText(Str* out) const;
  void RebuildBreaks();
  // What a paint draws in a client area `height` pixels high, given the
  // text the breaks were built from: each line's top and characters, or,
  // for an empty text, the one centred notice. May reset pan.y
  // when the text was scrolled past its end.
  struct Line {
    int top;
    std::string text;
    bool centred = false;
  };
  void Layout(const Str& text, int height, std::vector<Line>* out);
  void Paint();
  void RunCommand(int id);
  void Wheel(int delta);
  // Pans by a drag to the mouse at (x, y); neither coordinate rises above 0.
  void DragTo(int x, int y);
  void CancelDrag();

  QilI* qi;
  HWND window;
  int registered = 0;
  OffscreenDC* offscreen = nullptr;
  int dragState = 0;  // 0 none, 2 panning, 55 time scrub
  HCURSOR savedCursor = nullptr;
  POINT pan{0, 0};
  POINT savedPan{0, 0};
  POINT dragStart{0, 0};
  int lineHeight = kSolViewLineHeight;
  Tab<int> breaks;  // -1, every line feed, the text's length
};

// The process-wide remainder of wheel deltas below a whole line.
extern int TheSolViewWheelRemainder;

void RegisterSolverOut();
LRESULT SolverOutWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The Window menu's "Floating Solver Output": opens the floating view, or
// closes it when only one floating window of its kind is allowed.
void OpenSolverOutput(QilI* scene);
// "End" to every Solver Output view, after a solve.
void ScrollSolverOutputsToEnd(QilI* scene);
bool HasSolverOutputView(QilI* scene);
SolView* SolViewOf(HWND hwnd);
