/*
 * Shared plumbing for the control classes: messages to a control's parent, text cleaning and
 * copying, label colours, attaching GTK widgets and class registration. Notifications and colour
 * questions both go to the parent through SendMessage; a colour answer comes back in a temporary
 * device context that the parent's handler writes to. The functions keep no state of their own
 * between calls.
 */
#include "platform/controls.h"

#include <cstring>

#include "platform/controls_pvt.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

void NotifyParent(HWND control, int code) {
  if (!IsWindow(control) || !control->parent) return;
  // The id is masked to 16 bits so that it cannot spill into the code: code 0x0300 with id 5 gives
  // 0x03000005.
  SendMessage(control->parent, WM_COMMAND,
              static_cast<WPARAM>((static_cast<DWORD>(code) << 16) | (control->id & 0xFFFF)),
              reinterpret_cast<LPARAM>(control));
}

bool AskControlColor(HWND control, UINT msg, COLORREF* text, COLORREF* background, LPARAM lParam) {
  if (!IsWindow(control) || !control->parent) return false;
  HDC dc = GetDC(control);
  LRESULT answer = SendMessage(control->parent, msg, reinterpret_cast<WPARAM>(dc), lParam);
  if (answer && dc) {
    // The colours must be read before ReleaseDC deletes the context. A parent that answers
    // non-zero but sets nothing yields InitDC's defaults, black on white.
    if (text) *text = GetTextColor(dc);
    if (background) *background = GetBkColor(dc);
  }
  ReleaseDC(control, dc);
  return answer != 0 && dc;
}

RECT ClientFrame(HWND hwnd) {
  RECT r{0, 0, 0, 0};
  GetClientRect(hwnd, &r);
  return r;
}

void AttachNative(HWND hwnd, GtkWidget* native) {
  if (!hwnd->nsView || !native) return;
  AddSubview(hwnd->nsView, native, ClientFrame(hwnd));
  gtk_widget_show_all(native);
}

std::string StripAmpersands(const char* text) {
  std::string s;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '&') s += *p;
  }
  return s;
}

int CopyOut(const char* text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = text ? static_cast<int>(std::strlen(text)) : 0;
  // One byte stays free for the terminator: "hello" into a size of 4 stores "hel" and returns 3.
  if (n > size - 1) n = size - 1;
  if (n) std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return n;
}

void SetLabelColor(GtkWidget* label, const COLORREF* color) {
  if (!label || !GTK_IS_LABEL(label)) return;
  if (!color) {
    gtk_label_set_attributes(GTK_LABEL(label), nullptr);
    return;
  }
  PangoAttrList* attrs = pango_attr_list_new();
  // Pango channels have 16 bits, so 257 maps 255 to exactly 65535. The list takes ownership of the
  // attribute.
  pango_attr_list_insert(attrs, pango_attr_foreground_new(GetRValue(*color) * 257, GetGValue(*color) * 257,
                                                          GetBValue(*color) * 257));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_attr_list_unref(attrs);
}

std::string ValidUtf8(const char* text) {
  gchar* valid = g_utf8_make_valid(text ? text : "", -1);
  std::string s = valid;
  g_free(valid);
  return s;
}

const char* CreationText(LPARAM lParam) {
  const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
  if (!cs || reinterpret_cast<uintptr_t>(cs->lpszName) <= 0xFFFF) return nullptr;
  return cs->lpszName;
}

void RegisterControlClass(const char* name, UINT style, WNDPROC proc, HBRUSH background) {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

void RegisterStandardControls() {
  RegisterDialogClass();
  RegisterStaticClass();
  RegisterButtonClass();
  RegisterProgressClass();
  RegisterEditClass();
  RegisterComboClass();
  RegisterListBoxClass();
  RegisterScrollBarClass();
}
