// Hover tooltips: a borderless pop-up of the class "myToolTips" that opens
// near a resting mouse, shows a word-wrapped text on the tip colour and goes
// when the mouse moves more than 4 pixels, a button is pressed or a key is
// typed. Three mechanisms share the pop-up and its size and placement:
//   - per-window tips (SetWindowToolTip): the window's procedure is replaced
//     by one that watches mouse, key and timer messages and passes every
//     message on; fixed texts, or asked of the parent (callback mode);
//   - TTipBase: views whose tip depends on the point under the mouse;
//   - OGLTip: the same for OpenGL views, on a 100 ms timer.
// When a language is chosen the translated text is shown and the English
// one while Shift or Ctrl is held. Main thread only.
#pragma once

#include <cstdint>

#include "core/str.h"
#include "platform/win32.h"
#include "ui/translate.h"

class GUIArea;
class QilI;

constexpr UINT kTipTimer = 23;             // per-window and TTipBase tips
constexpr UINT kOGLTipTimer = 24;          // OGLTip, 100 ms
constexpr UINT kTipOwnerCheckTimer = 169;  // the pop-up's owner check, 250 ms
constexpr int kTipColour = 73;             // "Tool tip background"
constexpr int kTipShowDelayMs = 500;
constexpr int kTipTolerance = 4;           // pixels in x and in y
constexpr double kTipReshowPause = 3.0;    // seconds after a shown per-window tip was hidden
constexpr UINT kTipGetDispInfo = static_cast<UINT>(-520);  // TTN_GETDISPINFO
constexpr UINT kTipIdIsWindow = 1;                         // TTF_IDISHWND

// The clock and the cursor the tips read; tests put their own in place.
using TipClockFn = double (*)();          // monotonic seconds
using TipCursorFn = BOOL (*)(POINT* pt);  // screen coordinates
extern TipClockFn TheTipClock;
extern TipCursorFn TheTipCursor;

void RegisterToolTipClass();
LRESULT ToolTipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The text as the pop-up shows it: lines broken at CR or LF and between
// words to fit `maxWidth` pixels in the context's font, joined by CR; *size
// gets the widest line and the total height.
void WrapTipText(HDC dc, const char* text, int maxWidth, Str* wrapped, SIZE* size);
// The wrapped text's size in the tooltip font, at most maxTooltipWidth wide.
SIZE MeasureTip(HWND owner, const char* text);
// Where a tip of text size `text` opens for a mouse at `anchor` (screen) on
// a display: right of and below the mouse in the display's upper left,
// mirrored in the other halves; moved to y = 1 when it would run off.
POINT PlaceTip(POINT anchor, SIZE text, const RECT& display);
// Makes the pop-up for a point of the owner's client area.
HWND ShowTipWindow(HWND owner, POINT anchor, const char* text, int colourIndex);

// A per-window tooltip. text null: the record is released; LPSTR_TEXTCALLBACK:
// asked of the parent with WM_NOTIFY (NMTTDISPINFO, code -520) each time.
// A tip already armed or shown keeps its text.
void SetWindowToolTip(HWND hwnd, const char* text, const char* extraText);
void SetToolTipFromTable(HWND hwnd, const NamedToolTip* entry);
// Gives every control of the table its tooltip, translated, with the keys
// of its command appended when withShortcuts is set. Always null.
HWND CreateDialogToolTips(QilI* scene, const ToolTipRow* table, HWND parent, int withShortcuts);
// The tooltips of a panel's rows: translated text, the English as extra.
void CreateAreaToolTips(GUIArea* area);

// The record of a window with a per-window tooltip.
struct MyToolTipInfo {
  HWND window = nullptr;
  WNDPROC savedProc = nullptr;
  HWND parent = nullptr;
  Str text, extraText;
  int32_t isCallback = 0;
  bool hasLastHide = false;
  double lastHide = 0;
  HWND tipWindow = nullptr;
  int32_t state = 0;  // 0 idle, 1 armed, 2 shown
  Str shownText;
  POINT anchor{0, 0}, lastPoint{0, 0};
  int32_t keyCountAtShow = 0;

  void Hide();
  void GetText(WPARAM keyFlags, Str* out);
};
MyToolTipInfo* ToolTipInfoOf(HWND hwnd);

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

// The shared tips of undo and redo buttons.
extern NamedToolTip TheUndoButtonTip;
extern NamedToolTip TheRedoButtonTip;
