#include "core/dlgstr.h"

#include <cstdlib>

#include "platform/window.h"

namespace {

// The window itself when id <= 0, else its control; null when not alive.
HWND TargetOf(HWND dlg, int id) {
  HWND hwnd = id <= 0 ? dlg : GetDlgItem(dlg, id);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// The buffer has 11 bytes beyond the reported length and starts zeroed, so a
// control that copies nothing leaves an empty text.
void ReadText(HWND hwnd, UINT lengthMsg, UINT textMsg, WPARAM which, bool passSize, Str* out) {
  LRESULT n = SendMessage(hwnd, lengthMsg, which, 0);
  if (n < 0) {  // LB_ERR / CB_ERR: no such entry
    out->Empty();
    return;
  }
  size_t size = static_cast<size_t>(n) + 11;
  char* buf = static_cast<char*>(std::calloc(size, 1));
  if (!buf) {
    out->Empty();
    return;
  }
  SendMessage(hwnd, textMsg, passSize ? static_cast<WPARAM>(size) : which,
              reinterpret_cast<LPARAM>(buf));
  buf[size - 1] = 0;
  out->Set(buf);
  std::free(buf);
}

void GetEntryStr(HWND dlg, int id, int index, UINT curSelMsg, UINT lengthMsg, UINT textMsg,
                 Str* out) {
  HWND hwnd = TargetOf(dlg, id);
  if (!hwnd) {
    out->Empty();
    return;
  }
  if (index < 0) index = static_cast<int>(SendMessage(hwnd, curSelMsg, 0, 0));
  if (index < 0) {  // nothing selected
    out->Empty();
    return;
  }
  ReadText(hwnd, lengthMsg, textMsg, static_cast<WPARAM>(index), false, out);
}

}  // namespace

void GetDlgItemStr(HWND dlg, int id, Str* out) {
  HWND hwnd = TargetOf(dlg, id);
  if (!hwnd) {
    out->Empty();
    return;
  }
  ReadText(hwnd, WM_GETTEXTLENGTH, WM_GETTEXT, 0, true, out);
}

void SetDlgItemStr(HWND dlg, int id, const Str* text) {
  HWND hwnd = TargetOf(dlg, id);
  if (!hwnd) return;
  SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text->Text() : ""));
}

void GetClassNameStr(HWND hwnd, Str* out) {
  char buf[256];
  buf[0] = 0;
  if (IsWindow(hwnd)) GetClassName(hwnd, buf, sizeof buf);
  out->Set(buf);
}

void GetListItemStr(HWND dlg, int id, int index, Str* out) {
  GetEntryStr(dlg, id, index, LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT, out);
}

void GetComboItemStr(HWND dlg, int id, int index, Str* out) {
  GetEntryStr(dlg, id, index, CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT, out);
}
