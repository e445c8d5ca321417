// The spinner's edit field in place, and what typing ends with: the typed
// value (a number or an arithmetic expression), an arrow step, or Tab on to
// the next control.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/localefree.h"
#include "core/typednumber.h"
#include "panels/preffont.h"
#include "panels/spinner.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

constexpr int kEditIdOffset = 4000;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | ES_RIGHT;

// What the edit field keeps in its user data.
struct EditRecord {
  WNDPROC oldProc = nullptr;
  HWND spinner = nullptr;
};

EditRecord* RecordOf(HWND edit) { return reinterpret_cast<EditRecord*>(GetWindowLongPtr(edit, GWLP_USERDATA)); }

bool Held(int key) { return GetKeyState(key) < 0; }

// Tells the spinner once (the id is cleared, so a later loss of focus sends
// nothing) and closes the field.
void Commit(HWND edit, EditRecord* r, int code) {
  if (GetDlgCtrlID(edit) != 0) {
    SendMessage(r->spinner, WMU_SPINNERENTER, static_cast<WPARAM>(code) << 16, reinterpret_cast<LPARAM>(edit));
    SetWindowLong(edit, GWL_ID, 0);
  }
  if (IsWindow(edit)) DestroyWindow(edit);
}

LRESULT SpinnerEditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditRecord* r = RecordOf(edit);
  if (!r) return DefWindowProc(edit, msg, wParam, lParam);
  WNDPROC old = r->oldProc;
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTTAB;
      if (wParam == VK_ESCAPE || wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
      if (wParam == VK_UP || wParam == VK_DOWN) code |= DLGC_WANTARROWS;
      return code;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_RETURN:
          Commit(edit, r, kSpinnerEndReturn);
          return 0;
        case VK_TAB:
          Commit(edit, r, Held(VK_SHIFT) ? kSpinnerEndBackTab : kSpinnerEndTab);
          return 0;
        case VK_ESCAPE:
          // Nothing is entered: the shown text is the value rounded to its
          // decimals, and entering it back would change the value.
          SetWindowLong(edit, GWL_ID, 0);
          DestroyWindow(edit);
          return 0;
        case VK_UP:
        case VK_DOWN:
          SendMessage(r->spinner, WMU_SPINNERENTER,
                      static_cast<WPARAM>(wParam == VK_UP ? kSpinnerEndUp : kSpinnerEndDown) << 16,
                      reinterpret_cast<LPARAM>(edit));
          return 0;
        default:
          break;
      }
      break;
    case WM_CHAR:
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      break;
    case WM_KILLFOCUS:
      Commit(edit, r, kSpinnerEndFocus);
      return 0;
    case WM_DESTROY:
      SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<intptr_t>(old));
      SetWindowLongPtr(edit, GWLP_USERDATA, 0);
      delete r;
      return CallWindowProc(old, edit, msg, wParam, lParam);
    default:
      break;
  }
  return CallWindowProc(old, edit, msg, wParam, lParam);
}

std::string TypedText(WPARAM wParam, LPARAM lParam) {
  if (lParam) {
    char text[1024] = {};
    GetWindowText(reinterpret_cast<HWND>(lParam), text, sizeof text);
    return text;
  }
  char buffer[64] = {};
  if (wParam) CFormat(buffer, sizeof buffer, "%.12lg", *reinterpret_cast<const double*>(wParam));
  return buffer;
}

void Step(Spinner* s, int code, HWND edit) {
  const double d = s->step * (Held(VK_CONTROL) ? 0.05 : Held(VK_SHIFT) ? 10.0 : 1.0);
  SpinnerSetValue(s, code == kSpinnerEndUp ? s->value + d : s->value - d);
  if (edit) SetWindowText(edit, SpinnerFormat(s).c_str());
  SendMessage(s->parent, WMU_SPINNERNOTIFY, (static_cast<WPARAM>(GetDlgCtrlID(s->window)) & 0xFFFF) | SPN_ONESHOT,
              reinterpret_cast<LPARAM>(s->window));
}

}  // namespace

HWND OpenSpinnerEditor(Spinner* s) {
  RECT c{};
  GetClientRect(s->window, &c);
  const int id = GetDlgCtrlID(s->window) + kEditIdOffset;
  // A reader meets the field as the spinner it types into, under the
  // spinner's own name (its caption), read before the field is there to
  // stand for the spinner.
  char name[256];
  GetAccessibleName(s->window, name, sizeof name);
  HWND edit = CreateWindowEx(0, "EDIT", "", kEditStyle, 0, 0, c.right - c.left, c.bottom - c.top, s->window,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (!edit) return nullptr;
  auto* r = new EditRecord{reinterpret_cast<WNDPROC>(GetWindowLongPtr(edit, GWLP_WNDPROC)), s->window};
  SetWindowLongPtr(edit, GWLP_USERDATA, reinterpret_cast<intptr_t>(r));
  SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<intptr_t>(SpinnerEditProc));
  SendMessage(edit, WM_SETFONT, reinterpret_cast<WPARAM>(PrefFont::Get(ThePrefFonts[s->large ? kLargeUIFont : kUIFont])),
              0);
  SetWindowText(edit, SpinnerFormat(s).c_str());
  if (name[0]) SetAccessibleName(edit, name);
  SendMessage(edit, EM_SETSEL, 0, static_cast<LPARAM>(-1));
  return edit;
}

namespace {
constexpr WPARAM kVkMinus = 189, kVkPeriod = 190;  // the main keyboard's "-" and "."

// The character a key types into a number, 0 for none.
char NumberCharacter(WPARAM key) {
  if (key >= '0' && key <= '9') return static_cast<char>(key);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return static_cast<char>('0' + (key - VK_NUMPAD0));
  if (key == VK_SUBTRACT || key == kVkMinus) return '-';
  if (key == VK_DECIMAL || key == kVkPeriod) return '.';
  return 0;
}
}  // namespace

bool SpinnerKey(Spinner* s, WPARAM key) {
  switch (key) {
    case VK_UP:
    case VK_RIGHT:
      Step(s, kSpinnerEndUp, nullptr);
      return true;
    case VK_DOWN:
    case VK_LEFT:
      Step(s, kSpinnerEndDown, nullptr);
      return true;
    default:
      break;
  }
  const char c = Held(VK_SHIFT) || Held(VK_CONTROL) ? 0 : NumberCharacter(key);
  if (!c) return false;
  HWND edit = OpenSpinnerEditor(s);
  if (!edit) return true;
  const char typed[2] = {c, 0};
  SetWindowText(edit, typed);
  SendMessage(edit, EM_SETSEL, 1, 1);
  return true;
}

void EnterSpinnerText(Spinner* s, WPARAM wParam, LPARAM lParam) {
  const std::string text = TypedText(wParam, lParam);
  const double shown = SpinnerDisplayValue(*s);
  // What a person typed is read as their locale writes numbers, and a count
  // or a frame takes a whole number only ("1.5" is refused, not rounded to
  // 2); a value given by code is a double in the C form, rounded as before.
  const bool typed = lParam != 0;
  const bool whole = typed && (s->kind == kSpinnerInteger || s->kind == kSpinnerFrame);
  const TypedNumberForm form = whole ? TypedNumberForm::kWhole : TypedNumberForm::kAny;
  const NumberMarks marks = typed ? UserNumberMarks() : NumberMarks{};
  double result = shown;
  const bool taken = ReadTypedNumber(text.c_str(), shown, marks, form, &result);
  if (!taken && s->kind != kSpinnerFrame) TheSpinnerAlert();
  const double v = SpinnerFromDisplay(*s, result);
  if (v != s->value) {
    SpinnerSetValue(s, v);
    InvalidateRect(s->window, nullptr, TRUE);
    SendMessage(s->parent, WMU_SPINNERNOTIFY, (static_cast<WPARAM>(GetDlgCtrlID(s->window)) & 0xFFFF) | SPN_ONESHOT,
                reinterpret_cast<LPARAM>(s->window));
  }
  const int code = static_cast<int>(HIWORD(wParam));
  if (!lParam) return;  // a value given by code: nothing more to do
  if (code == kSpinnerEndUp || code == kSpinnerEndDown) {
    Step(s, code, reinterpret_cast<HWND>(lParam));
  } else if (code == kSpinnerEndTab || code == kSpinnerEndBackTab) {
    // The field closes first; the keyboard then walks on from the spinner as
    // Tab on it would, so typing never keeps Tab inside the spinner.
    PostMessage(s->window, WMU_SPINNERTAB, code == kSpinnerEndBackTab ? 1 : 0, 0);
  }
}
