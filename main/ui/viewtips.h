// Tips of views whose text depends on the point under the mouse: TTipBase
// for windows, OGLTip for OpenGL views (on a 100 ms timer). They arm when
// the mouse rests and go when it moves more than 4 pixels, a button is
// pressed or a key is typed. The pop-up itself is drawn with the panels'
// fonts and colours (ui/panels/tooltip.h), whose class registration installs it
// here; until then a tip opens no window. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"

constexpr UINT kTipTimer = 23;             // per-window and TTipBase tips
constexpr UINT kOGLTipTimer = 24;          // OGLTip, 100 ms
constexpr int kTipColour = 73;             // "Tool tip background"
constexpr int kTipShowDelayMs = 500;
constexpr int kTipTolerance = 4;           // pixels in x and in y

// The clock and the cursor the tips read; tests put their own in place.
using TipClockFn = double (*)();          // monotonic seconds
using TipCursorFn = BOOL (*)(POINT* pt);  // screen coordinates
extern TipClockFn TheTipClock;
extern TipCursorFn TheTipCursor;

// Makes the pop-up for a point of the owner's client area.
using TipPopupFn = HWND (*)(HWND owner, POINT anchor, const char* text, int colourIndex);
void InstallViewTipPopup(TipPopupFn popup);

// The message tests every tip shares: a button or key press hides a tip.
bool TipButtonOrKey(UINT msg);
bool TipButtonDown(WPARAM keyFlags);
POINT TipPointOf(LPARAM lParam);
// Within kTipTolerance in x and in y.
bool TipNear(POINT a, POINT b);
// The cursor in the window's coordinates, and whether it is in its client area.
bool TipCursorInClient(HWND wnd, POINT* pt);
// Destroys the pop-up, if any, and clears the handle.
void DestroyTipWindow(HWND* tip);

// Views whose tip depends on the point: the view's procedure hands every
// message to RelayToolTipMessage and answers GetTipText.
class TTipBase {
public:
  virtual ~TTipBase();
  // Nonzero when there is a tip at the client point.
  virtual int GetTipText(HWND wnd, POINT pt, Str* out) = 0;
  virtual int GetTipColor();  // colour preference index
  virtual int GetTipDelay();  // milliseconds

  // Always false: the view handles the message itself; *result is not
  // written.
  static bool RelayToolTipMessage(TTipBase* view, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result);
  static void HideTip(TTipBase* view, HWND wnd);

  int32_t state = 0;  // 0 idle, 1 armed, 2 shown
  HWND owner = nullptr;
  HWND tipWindow = nullptr;
  Str text;
  POINT anchor{0, 0}, lastPoint{0, 0};
  int32_t keyCountAtShow = 0;
};

// OpenGL views: the view's procedure hands every message to HandleMessage.
class OGLTip {
public:
  virtual ~OGLTip();
  // A new malloc'd text that the tip then owns, or null.
  virtual char* GetTipText(HWND wnd, POINT pt) = 0;
  virtual void RedrawOwner() = 0;

  LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void HideTip();

  char* text = nullptr;
  POINT current{0, 0}, armPoint{0, 0};
  int32_t state = 0;
  int32_t ticks = 0;
  HWND tipWindow = nullptr;
  int32_t colourIndex = kTipColour;
  int32_t keyCountAtShow = 0;
};
