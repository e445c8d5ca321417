// Hover tooltips: a borderless pop-up of the class "myToolTips" that opens
// near a resting mouse, shows a word-wrapped text on the tip colour and goes
// when the mouse moves more than 4 pixels, a button is pressed or a key is
// typed. Three mechanisms share the pop-up and its size and placement:
//   - per-window tips (SetWindowToolTip): the window's procedure is replaced
//     by one that watches mouse, key and timer messages and passes every
//     message on; fixed texts, or asked of the parent (callback mode);
//   - TTipBase and OGLTip (ui/viewtips.h): views whose tip depends on the
//     point under the mouse, for which the pop-up is installed as their hook.
// When a language is chosen the translated text is shown and the English
// one while Shift or Ctrl is held. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/str.h"
#include "core/base/win32.h"
#include "ui/panels/translate.h"
#include "ui/viewtips.h"

class GUIArea;
class QilI;

constexpr UINT kTipOwnerCheckTimer = 169;  // the pop-up's owner check, 250 ms
constexpr double kTipReshowPause = 3.0;    // seconds after a shown per-window tip was hidden
constexpr UINT kTipGetDispInfo = static_cast<UINT>(-520);  // TTN_GETDISPINFO
constexpr UINT kTipIdIsWindow = 1;                         // TTF_IDISHWND

// The pop-up's class; installs the pop-up as the views' tips' too.
void RegisterToolTipClass();
LRESULT ToolTipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The text as the pop-up shows it: lines broken at CR or LF and between
// words to fit `maxWidth` pixels in the context's font, joined by CR; *size
// gets the widest line and the total height.
void WrapTipText(HDC dc, const char* text, int maxWidth, Str* wrapped, SIZE* size);
// The wrapped text's size in the tooltip font, at most maxWidth pixels wide
// (0: the preference maxTooltipWidth).
SIZE MeasureTip(HWND owner, const char* text, int maxWidth = 0);
// Where a tip of text size `text` opens for a mouse at `anchor` (screen) on
// a display: right of and below the mouse in the display's upper left,
// mirrored in the other halves; moved to y = 1 when it would run off.
POINT PlaceTip(POINT anchor, SIZE text, const RECT& display);
// The colour preference a pop-up with colour index `colourIndex` is filled
// with: the index itself, or the tip colour (73) for a negative one.
int TipFillColour(int colourIndex);
// Makes the pop-up for a point of the owner's client area; a negative
// colour index paints it in the tip colour.
HWND ShowTipWindow(HWND owner, POINT anchor, const char* text, int colourIndex);

// A per-window tooltip. text null: the record is released; LPSTR_TEXTCALLBACK:
// asked of the parent with WM_NOTIFY (NMTTDISPINFO, code -520) each time.
// A tip already armed or shown keeps its text.
void SetWindowToolTip(HWND hwnd, const char* text, const char* extraText);
// The widest hwnd's per-window tip wraps to, in pixels (0: the preference);
// a callback's parent may set it while it answers, for the tip it answers.
void SetToolTipMaxWidth(HWND hwnd, int widthPx);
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
  int32_t maxWidth = 0;  // pixels; 0: the preference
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

// The shared tips of undo and redo buttons.
extern NamedToolTip TheUndoButtonTip;
extern NamedToolTip TheRedoButtonTip;
