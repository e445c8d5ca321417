/*
 * Runs a check box or radio button window from the Chekr record kept in its userData between
 * WM_CREATE and WM_DESTROY. A mouse release, or a BM_CLICK turned into one, goes through Click,
 * which changes the state by button style; then assistive tools are told, then the parent, and
 * last the window repaints. BM_SETCHECK takes a shorter path without a message to the parent, and
 * ClearRadioGroup relies on it to switch neighbours off quietly. All windows draw with one shared
 * set of glyph objects.
 */
#include "ui/panels/chekr.h"

#include <strings.h>

#include <new>

#include "core/base/alloc.h"
#include "core/base/localefree.h"
#include "panels/preffont.h"
#include "ui/prefcolors.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/wfprefs.h"
#include "ui/appcursor.h"
#include "ui/ctlutil.h"
#include "ui/dingbat.h"

namespace {
const int kRadioColours[] = {348, 347, 350};
const int kRadioDisabled[] = {349, 349, 349};
const int kCheckColours[] = {351, 352, 353};
const int kCheckDisabled[] = {354, 354, 354};

RadioDot radioOn(1, kRadioColours), radioOff(0, kRadioColours), radioDisabled(2, kRadioDisabled);
Chexbox checkOn(1, kCheckColours), checkMixed(3, kCheckColours), checkOff(0, kCheckColours),
    checkDisabled(2, kCheckDisabled);

Chekr* RecordOf(HWND hwnd) { return hwnd ? static_cast<Chekr*>(hwnd->userData) : nullptr; }

int ButtonStyle(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE) & 0xF; }

void Repaint(HWND hwnd) { RepaintNow(hwnd); }

// End test of the walk over a radio group: a plain BS_RADIOBUTTON or a control of another class
// ends it.
bool IsAutoRadio(HWND hwnd) {
  char name[256];
  GetClassName(hwnd, name, sizeof name);
  return AsciiCaseCompare(name, "Chekr") == 0 && ButtonStyle(hwnd) == BS_AUTORADIOBUTTON;
}

void Paint(Chekr* c) {
  HWND hwnd = c->window;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  const bool enabled = IsWindowEnabled(hwnd);
  c->style = GetWindowLong(hwnd, GWL_STYLE);
  const bool leftText = c->style & BS_LEFTTEXT;
  GetClientRect(hwnd, &c->client);
  const RECT& r = c->client;
  // The half rounds up: a client area 20 high from top 0 gives mid 10 and a glyph from 3 to 16;
  // one 15 high gives mid 8 and a glyph from 1 to 14.
  const int mid = r.top + (r.bottom - r.top + 1) / 2;
  c->glyph = leftText ? RECT{r.right - 13, mid - 7, r.right, mid + 6}
                      : RECT{r.left, mid - 7, r.left + 13, mid + 6};
  c->text = r;
  if (leftText) {
    // 13 pixels of glyph and a gap of 6.
    c->text.right = r.right - 19;
  } else {
    c->text.left = r.left + 19;
  }
  FillRect(dc, &r, GetPrefBrush(88));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // A clear pixel at the text's far end, so the caption never touches it.
  HGDIOBJ oldFont = SelectObject(
      dc, FittingFont(dc, PrefFont{99, 100, 0, 1.0}, c->caption.Text(), c->text.right - c->text.left - 1));
  COLORREF oldColour = SetTextColor(dc, PrefColor(enabled ? 89 : 71));
  DrawText(dc, c->caption.Text(), c->caption.length, &c->text,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (leftText ? DT_RIGHT : 0));
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  const int kind = c->style & 0xF;
  Dingbat* glyph;
  if (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
    // Enabled is tested first, so a disabled control shows its one disabled glyph whatever the
    // check state.
    glyph = !enabled ? &radioDisabled : c->check == 1 ? &radioOn : &radioOff;
  } else {
    glyph = !enabled        ? &checkDisabled
            : c->check == 1 ? &checkOn
            : c->check == 2 ? &checkMixed
                            : &checkOff;
  }
  glyph->Update(13, 13);
  glyph->Draw(dc, c->glyph.left, c->glyph.top);
  EndPaint(hwnd, &ps);
}

// What a click does to the check state by the button style; false when the
// style is not one a check box or radio button has, and nothing happens.
bool Click(Chekr* c) {
  c->style = GetWindowLong(c->window, GWL_STYLE);
  switch (c->style & 0xF) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      // The plain style toggles itself just like the automatic one; from 2 the state goes to 0.
      c->check = c->check == 0 ? 1 : 0;
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      c->check = 1;
      Chekr::ClearRadioGroup(c->window);
      break;
    case BS_AUTO3STATE:
      // Cycles 0, 1, 2 and back to 0.
      c->check = (c->check + 1) % 3;
      break;
    // These styles change no state but still return true, so the parent gets its BN_CLICKED.
    case BS_PUSHBOX:
    case 12:
    case 13:
    case 14:
    case 15:
      break;
    default:
      return false;
  }
  return true;
}
// The role a checker shows assistive tools, from its button kind.
AccessRole ChekrRole(HWND hwnd) {
  const int kind = GetWindowLong(hwnd, GWL_STYLE) & 0xF;
  return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON ? kAccessRadioButton : kAccessCheckBox;
}

}  // namespace

void Chekr::ClearRadioGroup(HWND window) {
  // A window with WS_GROUP begins its group, so nothing before it is touched. Otherwise the walk
  // back clears up to and including the first button with WS_GROUP, while the walk forward stops
  // before the next one. With A and D marked among A B C D, a click on C clears B and A and leaves
  // D.
  if (!(GetWindowLong(window, GWL_STYLE) & WS_GROUP)) {
    for (HWND w = GetWindow(window, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
      if (!IsAutoRadio(w)) break;
      SendMessage(w, BM_SETCHECK, 0, 0);
      if (GetWindowLong(w, GWL_STYLE) & WS_GROUP) break;
    }
  }
  for (HWND w = GetWindow(window, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsAutoRadio(w) || (GetWindowLong(w, GWL_STYLE) & WS_GROUP)) break;
    SendMessage(w, BM_SETCHECK, 0, 0);
  }
}

LRESULT ChekrWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Chekr* c = RecordOf(hwnd);
  if (msg == WM_CREATE) {
    void* block = RetryMalloc(sizeof(Chekr));
    // -1 makes the creation of the window fail.
    if (!block) return -1;
    c = new (block) Chekr{hwnd, GetParent(hwnd), 0, {}, 0, {}, {}, {}};
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    c->caption.Set(cs ? cs->lpszName : "");
    SetAccessibleControl(hwnd, ChekrRole(hwnd), cs ? cs->lpszName : "");
    hwnd->userData = c;
    return 0;
  }
  if (!c) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_DESTROY:
      // Detached first, so that later messages go to DefWindowProc. The record was built by
      // placement new in malloc memory, hence the destructor call by hand and free.
      hwnd->userData = nullptr;
      c->~Chekr();
      std::free(c);
      return 0;
    case WM_ENABLE:
      Repaint(hwnd);
      return 0;
    case WM_SETTEXT:
      c->caption.Set(reinterpret_cast<const char*>(lParam));
      SetAccessibleControl(hwnd, ChekrRole(hwnd), reinterpret_cast<const char*>(lParam));
      Repaint(hwnd);
      return 1;
    case WM_GETTEXT:
      return c->caption.Copy(wParam, lParam);
    case WM_GETTEXTLENGTH:
      return c->caption.length;
    case WM_PAINT:
      Paint(c);
      return 0;
    case WM_GETDLGCODE:
      // A radio button says so, as Win32's do: the keyboard walks its group.
      return ChekrRole(hwnd) == kAccessRadioButton ? DLGC_RADIOBUTTON : 0;
    case BM_GETCHECK:
      return c->check;
    case BM_SETCHECK:
      if (static_cast<int32_t>(wParam) != c->check) {
        c->check = static_cast<int32_t>(wParam);
        NoteAccessibleState(hwnd);
        Repaint(hwnd);
      }
      return 0;
    case BM_CLICK:
      // Goes the way of a mouse release, so a disabled control ignores it too.
      SendMessage(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONUP:
      if (IsWindowEnabled(hwnd) && Click(c)) {
        NoteAccessibleState(hwnd);
        NotifyCommand(hwnd, c->parent, BN_CLICKED);
        // The parent's handler may have destroyed this window and freed c, so the record is
        // compared, not read, before the repaint.
        if (IsWindow(hwnd) && RecordOf(hwnd) == c) Repaint(hwnd);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

Chekr* ChekrOf(HWND hwnd) {
  // Another class may keep something else in userData, so the window procedure is checked before
  // the cast.
  return IsWindow(hwnd) && hwnd->wndProc == ChekrWndProc ? RecordOf(hwnd) : nullptr;
}

void RegisterChekr() { RegisterControlClass("Chekr", ChekrWndProc, CS_DBLCLKS, nullptr); }
