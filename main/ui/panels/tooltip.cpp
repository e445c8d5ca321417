/*
 * Opens, sizes, paints and closes the hover pop-up, and gives single windows their own tips. A
 * window with a tip is subclassed: ToolTipSubclassProc finds the MyToolTipInfo record in a window
 * property and takes its state from idle to armed on a mouse move, to shown on a timer tick, and
 * back through Hide(). The text is fetched when the tip is armed, so it stays the same until that
 * tip goes. The pop-up knows nothing of the record; it keeps a small block of its own and wraps
 * its text again when it paints.
 */
#include "ui/panels/tooltip.h"

#include <cstdlib>
#include <cstring>

#include "core/dlgstr.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/cursor.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/draw.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/panels/guiarea.h"
#include "ui/shortcut.h"

NamedToolTip TheUndoButtonTip("undobuttonxl", "Nothing to undo");
NamedToolTip TheRedoButtonTip("redobuttonxl", "Nothing to redo");

namespace {

constexpr char kTipClass[] = "myToolTips";
constexpr char kInfoProp[] = "MyToolTipInfo";
constexpr int kDefaultTipWidth = 400;

HFONT TipFont() { return PrefFont::Get(PrefFont{kPrefFontName, kPrefFontSize, 0, 1.0}); }

// A preference of 0 or less counts as unset and gives 400 pixels.
int TipWidthLimit() {
  const int w = PrefInt(kPrefMaxTooltipWidth);
  return w > 0 ? w : kDefaultTipWidth;
}

// Measures in the font selected into dc. WrapTipText passes pieces of one paragraph, so there is
// no line break inside and the result is the width of one line.
int LineWidth(HDC dc, const char* text, int length) {
  if (length == 0) return 0;
  Str piece;  // DrawText measures to the terminator
  piece.SetMidC(text, 0, length);
  RECT rc{0, 0, 0, 0};
  DrawText(dc, piece, -1, &rc, DT_CALCRECT | DT_NOPREFIX);
  return rc.right - rc.left;
}

// Held in the pop-up's GWLP_USERDATA from WM_CREATE to WM_DESTROY. The owner is kept so that the
// timer can tell when that window is gone.
struct TipWindowData {
  HWND owner;
  int colourIndex;
};

}  // namespace

// ---- the pop-up ----

void WrapTipText(HDC dc, const char* text, int maxWidth, Str* wrapped, SIZE* size) {
  wrapped->Empty();
  RECT one{0, 0, 0, 0};
  // Each line gets this height, blank ones too. A failed measurement gives 0, and the total height
  // is then 0 as well.
  const int lineHeight = DrawText(dc, "Ag", 2, &one, DT_CALCRECT | DT_NOPREFIX) ? one.bottom - one.top : 0;
  int lines = 0, widest = 0;
  const char* p = text;
  // An empty paragraph still counts as a line: "A\n\nB" gives three lines and an empty text gives
  // one.
  for (;;) {
    // One paragraph: up to CR, LF or the end.
    const char* end = p + std::strcspn(p, "\r\n");
    const char* line = p;
    while (true) {
      // Greedy: take words while the line fits; at least one word per line.
      const char* cut = line;
      const char* q = line;
      // Example with maxWidth 100, words 60, 30 and 40 wide and spaces of 5: 60 fits, 95 fits, 140
      // does not, so the first line is 95 wide and the third word starts the next.
      while (q < end) {
        const char* wordEnd = q;
        while (wordEnd < end && *wordEnd == ' ') ++wordEnd;
        while (wordEnd < end && *wordEnd != ' ') ++wordEnd;
        // The test cut != line lets the first word through whatever its width; without it a word
        // wider than maxWidth would never be consumed and the loop would not end. Such a word
        // makes size->cx larger than maxWidth.
        if (cut != line && LineWidth(dc, line, static_cast<int>(wordEnd - line)) > maxWidth) break;
        cut = q = wordEnd;
      }
      if (lines) wrapped->AppendChar('\r');
      Str piece;
      piece.SetMidC(line, 0, static_cast<int>(cut - line));
      wrapped->AppendStr(piece);
      const int w = LineWidth(dc, line, static_cast<int>(cut - line));
      if (w > widest) widest = w;
      ++lines;
      // Spaces at a wrap are dropped, while those at the start of a paragraph stay as its
      // indentation. If nothing but spaces is left, no further line is made.
      line = cut;
      while (line < end && *line == ' ') ++line;
      if (line >= end) break;
    }
    if (!*end) break;
    // CR LF and LF CR are one break of two characters; two equal characters are two breaks with a
    // blank line between them.
    p = end + ((end[0] == '\r' && end[1] == '\n') || (end[0] == '\n' && end[1] == '\r') ? 2 : 1);
  }
  size->cx = widest;
  size->cy = lines * lineHeight;
}

SIZE MeasureTip(HWND owner, const char* text, int maxWidth) {
  HDC dc = GetDC(owner);
  // This must be the font WM_PAINT selects, or the text would wrap differently from the size the
  // window was made for.
  HGDIOBJ old = SelectObject(dc, TipFont());
  Str wrapped;
  SIZE size{0, 0};
  WrapTipText(dc, text, maxWidth > 0 ? maxWidth : TipWidthLimit(), &wrapped, &size);
  SelectObject(dc, old);
  ReleaseDC(owner, dc);
  return size;
}

POINT PlaceTip(POINT anchor, SIZE text, const RECT& display) {
  const int cx = (display.left + display.right) / 2, cy = (display.top + display.bottom) / 2;
  POINT at;
  // The mirrored offsets allow for the window being 8 wider and 7 higher than the text: its right
  // edge ends 8 pixels left of the mouse and its lower edge 4 above it, the same gaps as on the
  // other side.
  at.x = anchor.x <= cx ? anchor.x + 8 : anchor.x - 16 - text.cx;
  at.y = anchor.y < cy ? anchor.y + 4 : anchor.y - 11 - text.cy;
  // Example on a display 1080 high: a mouse at y 600 with a text 700 high gives 600 - 11 - 700 =
  // -111, so the tip opens at y 1.
  if (at.y + 24 >= display.bottom || at.y < 0) at.y = 1;
  return at;
}

namespace {
HWND ShowTipWithin(HWND owner, POINT anchor, const char* text, int colourIndex, int maxWidth) {
  const SIZE size = MeasureTip(owner, text, maxWidth);
  POINT screen = anchor;
  ClientToScreen(owner, &screen);
  RECT display{0, 0, 0, 0};
  // The point goes in as one 64-bit value, x in the low half and y in the high half. The casts
  // through uint32_t keep a negative x, as on a display left of the main one, from spreading its
  // sign bits into y.
  GetDisplayBoundsAtPoint(static_cast<uint32_t>(screen.x) | (static_cast<uint64_t>(static_cast<uint32_t>(screen.y)) << 32),
                          &display);
  const POINT at = PlaceTip(screen, size, display);
  // The address of this local is the creation parameter. WM_CREATE runs inside CreateWindowEx and
  // copies the value, so the pointer is not used after this function returns.
  int colour = colourIndex;
  HWND tip = CreateWindowEx(WS_EX_TOPMOST, kTipClass, text, WS_POPUP, at.x, at.y, size.cx + 8, size.cy + 7,
                            owner, nullptr, AppInstance, &colour);
  // The pop-up is made hidden; show it without taking the focus.
  if (tip) ShowWindow(tip, SW_SHOWNOACTIVATE);
  return tip;
}
}  // namespace

HWND ShowTipWindow(HWND owner, POINT anchor, const char* text, int colourIndex) {
  return ShowTipWithin(owner, anchor, text, colourIndex, 0);
}

// A view may hand a tip no colour of its own (the camera view does over an
// automatic tracker); the colour table has no entry below 0.
int TipFillColour(int colourIndex) { return colourIndex >= 0 ? colourIndex : kTipColour; }

LRESULT ToolTipWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<TipWindowData*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
      // For a pop-up window GetParent gives the owner. Without a creation parameter the tip colour
      // is used.
      data = new TipWindowData{GetParent(hwnd), cs && cs->lpCreateParams ? *static_cast<int*>(cs->lpCreateParams)
                                                                          : kTipColour};
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(data));
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SetTimer(hwnd, kTipOwnerCheckTimer, 250, nullptr);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      SetTextColor(dc, 0);
      SetBkMode(dc, TRANSPARENT);
      FillRect(dc, &rc, GetPrefBrush(TipFillColour(data ? data->colourIndex : kTipColour)));
      MoveToEx(dc, 0, 0, nullptr);
      LineTo(dc, rc.right - 1, 0);
      LineTo(dc, rc.right - 1, rc.bottom - 1);
      LineTo(dc, 0, rc.bottom - 1);
      LineTo(dc, 0, 0);
      Str text, wrapped;
      GetDlgItemStr(hwnd, 0, &text);
      HGDIOBJ old = SelectObject(dc, TipFont());
      // The window is 8 wider than the measured text, so the inner width equals the widest line
      // and wrapping again gives the same breaks, unless a single word was wider than the limit.
      // The 7 spare pixels of height put the text 3 pixels down.
      RECT inner{rc.left + 4, rc.top, rc.right - 4, rc.bottom};
      SIZE size{0, 0};
      WrapTipText(dc, text, inner.right - inner.left, &wrapped, &size);
      inner.top += (inner.bottom - inner.top - size.cy) / 2;  // centred vertically
      DrawText(dc, wrapped, -1, &inner, DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_TIMER:
      // A tip never outlives its window by more than a tick.
      if (data && !IsWindow(data->owner)) DestroyWindow(hwnd);
      return 0;
    // The pointer is cleared along with the block, as messages can still arrive after WM_DESTROY;
    // the handlers above test it for null.
    case WM_DESTROY:
      KillTimer(hwnd, kTipOwnerCheckTimer);
      delete data;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

void RegisterToolTipClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = ToolTipWndProc;
  wc.hInstance = AppInstance;
  HCURSOR arrow = FindAppCursor(reinterpret_cast<intptr_t>(IDC_ARROW));
  wc.hCursor = arrow ? arrow : LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kTipClass;
  RegisterClass(&wc);
  // The views' tips open the same pop-up.
  InstallViewTipPopup(ShowTipWindow);
}

// ---- per-window tips ----

namespace {

LRESULT ToolTipSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Gives the window its former procedure back and deletes the record, so the caller must not touch
// info afterwards and must copy savedProc first if it still needs it.
void ReleaseInfo(MyToolTipInfo* info) {
  SetWindowLongPtr(info->window, GWLP_WNDPROC, reinterpret_cast<intptr_t>(info->savedProc));
  RemoveProp(info->window, kInfoProp);
  delete info;
}

// Runs on each tick while a tip is armed or shown. State 0 is tested first because a tick can
// still be queued when Hide() kills the timer.
void OnTipTimer(MyToolTipInfo* info) {
  if (info->state == 0) return;
  POINT cursor;
  if (!TipCursorInClient(info->window, &cursor) || !TipNear(cursor, info->lastPoint)) {
    info->Hide();
    return;
  }
  if (info->state == 2) {
    // Counts key presses instead of watching messages, so typing that goes to another window
    // closes the tip too.
    if (KeyPressCount != info->keyCountAtShow) info->Hide();
    return;
  }
  if (GetFocus() == info->window) {
    Str cls;
    GetClassNameStr(info->window, &cls);
    if (cls.CompareNoCase("EDIT") == 0 || cls == "REdit") return;  // typing there: wait
  }
  if (info->hasLastHide) {
    // The timer keeps running, so the tip is delayed and not lost: with the last one hidden at
    // 10.0 and the mouse resting since 10.5, it opens at the first tick from 13.0 on.
    if (TheTipClock() - info->lastHide < kTipReshowPause) return;
    info->hasLastHide = false;
  }
  info->state = 2;
  // Movement is now judged from where the mouse rests at this moment, while the pop-up is placed
  // by the anchor taken when the tip was armed.
  info->lastPoint = cursor;
  info->keyCountAtShow = KeyPressCount;
  info->tipWindow =
      ShowTipWithin(info->window, info->anchor, info->shownText, kTipColour, info->maxWidth);
}

LRESULT ToolTipSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MyToolTipInfo* info = ToolTipInfoOf(hwnd);
  if (!info) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (TipButtonOrKey(msg)) {
    if (info->state != 0) info->Hide();
  } else if (msg == WM_MOUSEMOVE) {
    const POINT pt = TipPointOf(lParam);
    RECT rc;
    GetClientRect(hwnd, &rc);
    // A move outside the client area, as reported under mouse capture, cancels the reshow pause.
    if (!PtInRect(&rc, pt)) info->hasLastHide = false;
    bool arm = info->state == 0;
    // Small moves leave both the timer and lastPoint alone, so the delay runs from the first move
    // and a slow drift adds up until it counts as leaving.
    if (!arm && !TipNear(pt, info->lastPoint)) {
      info->Hide();
      arm = true;
    }
    if (arm && !TipButtonDown(wParam)) {
      // An empty text leaves the state at 0, so the next mouse move asks again.
      info->GetText(wParam, &info->shownText);
      if (!info->shownText.IsEmpty()) {
        info->state = 1;
        SetTimer(hwnd, kTipTimer, kTipShowDelayMs, nullptr);
        info->anchor = info->lastPoint = pt;
      }
    }
  } else if (msg == WM_TIMER && wParam == kTipTimer) {
    OnTipTimer(info);
    return 0;
  } else if (msg == WM_DESTROY) {
    if (info->state != 0) info->Hide();
    // Saved before ReleaseInfo deletes the record; the window's own procedure must still see
    // WM_DESTROY.
    WNDPROC saved = info->savedProc;
    ReleaseInfo(info);
    return CallWindowProc(saved, hwnd, msg, wParam, lParam);
  }
  return CallWindowProc(info->savedProc, hwnd, msg, wParam, lParam);
}

// Takes a handler's answer: its own heap string when it put one in place
// of the buffer (freed here), else the buffer.
void TakeAnswer(char* given, char* buffer, Str* out) {
  if (!given) {
    out->Empty();
    return;
  }
  out->Set(given);
  if (given != buffer) std::free(given);
}

}  // namespace

MyToolTipInfo* ToolTipInfoOf(HWND hwnd) {
  return hwnd ? static_cast<MyToolTipInfo*>(GetProp(hwnd, kInfoProp)) : nullptr;
}

void MyToolTipInfo::Hide() {
  KillTimer(window, kTipTimer);
  // The pause before the next tip starts only if a pop-up was open; giving up an armed tip does
  // not delay the next one.
  if (tipWindow) {
    lastHide = TheTipClock();
    hasLastHide = true;
    DestroyTipWindow(&tipWindow);
  }
  state = 0;
}

void MyToolTipInfo::GetText(WPARAM keyFlags, Str* out) {
  // The keys are those held at the mouse move that armed the tip. Without an extra text they
  // change nothing.
  const bool english = (keyFlags & (MK_SHIFT | MK_CONTROL)) != 0;
  if (!isCallback) {
    *out = english && !extraText.IsEmpty() ? extraText : text;
    return;
  }
  NMTTDISPINFO di{};
  // Second answer buffer, for the extra text: 79 characters and the terminator. A parent with a
  // longer text puts a malloc string in lParam instead, which TakeAnswer frees.
  char extra[80] = {};
  di.hdr.hwndFrom = window;
  di.hdr.idFrom = reinterpret_cast<uintptr_t>(window);
  di.hdr.code = kTipGetDispInfo;
  di.lpszText = di.szText;
  di.hinst = AppInstance;
  di.uFlags = kTipIdIsWindow;
  di.lParam = reinterpret_cast<LPARAM>(extra);
  SendMessage(parent, WM_NOTIFY, GetDlgCtrlID(window), reinterpret_cast<LPARAM>(&di));
  Str answer, extraAnswer;
  TakeAnswer(di.lpszText, di.szText, &answer);
  TakeAnswer(reinterpret_cast<char*>(di.lParam), extra, &extraAnswer);
  *out = english && !extraAnswer.IsEmpty() ? extraAnswer : answer;
}

void SetWindowToolTip(HWND hwnd, const char* text, const char* extraText) {
  if (!hwnd) return;
  MyToolTipInfo* info = ToolTipInfoOf(hwnd);
  if (!text) {
    if (info) {
      if (info->state != 0) info->Hide();
      ReleaseInfo(info);
    }
    return;
  }
  if (!info) {
    info = new MyToolTipInfo;
    info->window = hwnd;
    info->parent = GetParent(hwnd);
    // The property is set before the procedure is replaced. ToolTipSubclassProc without a record
    // would send messages to DefWindowProc, past the window's own procedure.
    SetProp(hwnd, kInfoProp, info);
    info->savedProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(ToolTipSubclassProc)));
  }
  // LPSTR_TEXTCALLBACK is a marker and not a readable string, so it must be recognised before
  // anything copies the text; the same holds for extraText below.
  if (IsTextCallback(text)) {
    info->isCallback = 1;
    info->text.Empty();
  } else {
    info->isCallback = 0;
    info->text.Set(text);
    SetAccessibleTip(hwnd, text);
  }
  info->extraText.Set(extraText && !IsTextCallback(extraText) ? extraText : "");
}

void SetToolTipMaxWidth(HWND hwnd, int widthPx) {
  // Does nothing for a window without a record, so the tip has to be set first; releasing the tip
  // also drops this width.
  if (MyToolTipInfo* info = ToolTipInfoOf(hwnd)) info->maxWidth = widthPx > 0 ? widthPx : 0;
}

void SetToolTipFromTable(HWND hwnd, const NamedToolTip* entry) {
  Str text, english;
  GetToolTipText(entry, &text, &english);
  SetWindowToolTip(hwnd, text, english);
}

// ---- tables of dialogs and panels ----

namespace {

// The keys bound to a control's command: main context, then the views.
void ShortcutSuffix(int command, Str* out) {
  // A command with key Z in the main context and X in the camera view yields "  [Z]  [Cam: X]";
  // contexts without a key add nothing.
  struct Context {
    int id;
    const char* prefix;
  } contexts[] = {{-1, "  ["}, {-2, "  [Cam: "}, {-3, "  [3D: "}, {-4, "  [Persp: "}, {-7, "  [Phase: "}};
  out->Empty();
  Str key;
  for (const Context& c : contexts)
    if (GetShortcutText(command, c.id, &key) && !key.IsEmpty()) out->AppendMany(c.prefix, key, "]");
}

// The subclass sees only messages sent to its own window, so for an REdit the tip goes on the
// child inside it, if there is one.
HWND TipTarget(HWND control) {
  Str cls;
  GetClassNameStr(control, &cls);
  if (cls == "REdit") {
    HWND inner = GetWindow(control, GW_CHILD);
    if (inner) return inner;
  }
  return control;
}

}  // namespace

HWND CreateDialogToolTips(QilI*, const ToolTipRow* table, HWND parent, int withShortcuts) {
  if (!table || !parent) return nullptr;
  // The table ends at the row with id 0. Rows whose control this parent lacks are skipped, so one
  // table can serve several layouts.
  for (const ToolTipRow* row = table; row->id != 0; ++row) {
    HWND control = GetDlgItem(parent, row->id);
    if (!control) continue;
    HWND target = TipTarget(control);
    if (IsTextCallback(row->text)) {
      SetWindowToolTip(target, LPSTR_TEXTCALLBACK, nullptr);
      continue;
    }
    Str english(row->text), translated;
    if (!TheTranslations.Find(table, row->id, &translated)) translated = english;
    if (withShortcuts) {
      Str cls, suffix;
      GetClassNameStr(control, &cls);
      // The class is taken from the control itself and not from the tip's target. The control's id
      // doubles as the command whose keys are looked up, and both languages get the same suffix.
      if (cls == "Butt" || cls == "Button" || cls == "Chekr") {
        ShortcutSuffix(row->id, &suffix);
        english.AppendStr(suffix);
        translated.AppendStr(suffix);
      }
    }
    SetWindowToolTip(target, translated, english);
  }
  return nullptr;
}

void CreateAreaToolTips(GUIArea* area) {
  if (!area) return;
  for (AreaRow* row : area->rows) {
    if (!row->control || row->tooltip.IsEmpty()) continue;
    Str translated;
    if (!TheTranslations.FindForControl(*row, &translated)) translated = row->tooltip;
    SetWindowToolTip(TipTarget(row->control), translated, row->tooltip);
  }
}
