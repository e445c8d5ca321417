// Dialog templates into DIALOG windows, the DIALOG class, modal runs as
// nested main loops, the dialog tab order and dialog units.
#include "platform/dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/localefree.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/resource.h"
#include "platform/view.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

struct MyDialogInfo {
  virtual ~MyDialogInfo() = default;
  HWND focusWindow = nullptr;
  bool ended = false;
  int32_t result = 0;
  GMainLoop* loop = nullptr;  // the modal run, while one runs
  int templateId = 0;         // of a modal dialog, for the drive hook
  bool cancelAsked = false;   // by DismissModalDialogs, whose procedure may still answer it
};

namespace {

int gBaseX = 9, gBaseY = 15;

constexpr int kBsTypeMask = 0xF;
constexpr int kBsDefPushButton = 1;
constexpr int kBsGroupBox = 7;
constexpr DWORD kEsMultiline = 4;

int ScaleUnits(int units, int base, int divisor) {
  float scale = static_cast<float>(base) / static_cast<float>(divisor);
  return static_cast<int>(static_cast<double>(units) * static_cast<double>(scale));
}

// Little-endian template reader; every field is 16 or 32 bits.
struct TemplateReader {
  const uint8_t* base;
  size_t pos = 0;
  uint16_t Word() {
    uint16_t v = static_cast<uint16_t>(base[pos] | base[pos + 1] << 8);
    pos += 2;
    return v;
  }
  uint32_t Dword() {
    uint32_t lo = Word();
    return lo | static_cast<uint32_t>(Word()) << 16;
  }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  // UTF-16 units narrowed to their low bytes.
  std::string Narrow() {
    std::string s;
    while (uint16_t u = Word()) s += static_cast<char>(u & 0xFF);
    return s;
  }
  // A string or 0xFFFF + ordinal; *ordinal is -1 for strings.
  std::string StringOrOrdinal(int* ordinal) {
    *ordinal = -1;
    if (base[pos] == 0xFF && base[pos + 1] == 0xFF) {
      pos += 2;
      *ordinal = Word();
      return std::string();
    }
    return Narrow();
  }
  void Skip(int* ordinal) { StringOrOrdinal(ordinal); }
  void Align4() { pos = (pos + 3) & ~size_t{3}; }
};

MyDialogInfo* InfoOf(HWND dialog) { return IsWindow(dialog) ? dialog->dialogInfo : nullptr; }

// Whether `w` lies inside `dialog`, walking up without leaving the dialog's
// window-system window.
bool LiesInside(HWND dialog, HWND w) {
  for (HWND p = w; p && IsWindow(p); p = p->parent) {
    if (p == dialog) return true;
    if (p->nsWindow) return false;
  }
  return false;
}

void SaveFocus(HWND dialog) {
  HWND focus = GetFocus();
  MyDialogInfo* info = InfoOf(dialog);
  if (info && focus && focus != dialog && LiesInside(dialog, focus)) info->focusWindow = focus;
}

bool IsTabStop(HWND w) {
  return (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && IsTabStopWindow(w);
}

bool IsContainer(HWND w) {
  return (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
         ((w->exStyle & WS_EX_CONTROLPARENT) || (w->style & DS_CONTROL));
}

HWND Step(HWND w, bool previous) { return GetWindow(w, previous ? GW_HWNDPREV : GW_HWNDNEXT); }

HWND FirstChild(HWND parent, bool previous) {
  HWND c = parent ? parent->firstChild : nullptr;
  if (previous) {
    while (c && c->nextSibling) c = c->nextSibling;
  }
  return c;
}

// Walks candidates from `start` in the direction, entering containers.
HWND SearchFrom(HWND start, bool previous) {
  for (HWND c = start; c; c = Step(c, previous)) {
    if (IsContainer(c)) {
      if (HWND found = SearchFrom(FirstChild(c, previous), previous)) return found;
    } else if (IsTabStop(c)) {
      return c;
    }
  }
  return nullptr;
}

// A radio group's stop is its checked radio, wherever the template put the
// group's WS_TABSTOP: the keyboard starts on the choice that is current.
HWND FirstTabStopChild(HWND dialog) {
  for (HWND c = dialog->firstChild; c; c = c->nextSibling) {
    if (!(c->style & WS_TABSTOP) || (c->style & WS_DISABLED)) continue;
    HWND stop = IsRadioControl(c) ? RadioGroupStop(c) : nullptr;
    return stop ? stop : c;
  }
  return nullptr;
}

bool AnswersSetSel(HWND w) { return (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0; }

void SetDialogFocus(HWND dialog, HWND control) {
  MyDialogInfo* info = InfoOf(dialog);
  if (!info || info->ended) return;
  HWND focus = GetFocus();
  if (focus && LiesInside(dialog, focus) && AnswersSetSel(focus)) SendMessage(focus, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  if (control && AnswersSetSel(control)) SendMessage(control, EM_SETSEL, 0, -1);
  SetFocus(control);
}

// A dialog destroyed while it runs modally (with its owner, when the main
// window closes) ends its run: its loop would otherwise wait for ever for
// an EndDialog that can no longer come.
void DropDialogInfo(HWND dlg) {
  MyDialogInfo* info = dlg->dialogInfo;
  dlg->dialogInfo = nullptr;
  if (info && info->loop && g_main_loop_is_running(info->loop)) {
    g_main_loop_quit(info->loop);
    g_main_context_wakeup(g_main_context_default());
  }
  delete info;
}

LRESULT DialogWndProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (dlg->dialogProc) {
    INT_PTR answer = dlg->dialogProc(dlg, msg, wParam, lParam);
    // What the procedure answers to WM_DESTROY does not keep the dialog's
    // own record: one that says it handled the message left it behind.
    if (msg == WM_DESTROY) DropDialogInfo(dlg);
    if (answer) return answer;
    if (!IsWindow(dlg)) return 0;
  }
  switch (msg) {
    case WM_CREATE:
      delete dlg->dialogInfo;
      dlg->dialogInfo = new MyDialogInfo;
      return 0;
    case WM_DESTROY:
      DropDialogInfo(dlg);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        SaveFocus(dlg);
        return 0;
      }
      [[fallthrough]];
    case WM_SETFOCUS: {
      MyDialogInfo* info = InfoOf(dlg);
      if (info && !info->ended && !IsIconic(dlg) && info->focusWindow && IsWindow(info->focusWindow)) {
        SetDialogFocus(dlg, info->focusWindow);
      }
      return 0;
    }
    case WM_KILLFOCUS:
      SaveFocus(dlg);
      return 0;
    case WM_CLOSE:
      PostMessage(dlg, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
      return 1;
    case WM_ERASEBKGND:
      return 0;
    case WM_SHOWWINDOW:
      if (!wParam) SaveFocus(dlg);
      return DefWindowProc(dlg, msg, wParam, lParam);
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
      if (target) SetDialogFocus(dlg, target);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
    case DM_GETDEFID:
      for (HWND c = dlg->firstChild; c; c = c->nextSibling) {
        if (c->className && ClassNamesEqual(c->className, "BUTTON") &&
            (c->style & kBsTypeMask) == kBsDefPushButton) {
          return static_cast<LRESULT>((DC_HASDEFID << 16) | (c->id & 0xFFFF));
        }
      }
      return 0;
  }
  return DefWindowProc(dlg, msg, wParam, lParam);
}

// The first native key view of a tab-stop child: the view itself when it is
// a focusable native widget without children, else the first such widget
// depth first.
GtkWidget* FirstNativeKeyView(GtkWidget* widget) {
  if (!widget) return nullptr;
  if (!MY_IS_VIEW(widget) && gtk_widget_get_can_focus(widget) &&
      !(GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget) && !GTK_IS_COMBO_BOX(widget))) {
    return widget;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* l = children; l && !found; l = l->next) {
      GtkWidget* child = static_cast<GtkWidget*>(l->data);
      if (MY_IS_VIEW(child)) continue;  // another window's view
      found = FirstNativeKeyView(child);
    }
    g_list_free(children);
  }
  return found;
}

const char* kKeyLoopKey = "qm-key-loop";

void FreeKeyLoop(gpointer data) { g_list_free(static_cast<GList*>(data)); }

// Tab and Shift-Tab walk the chained key views, wrapping around; Control,
// Option and Command with Tab do not move.
gboolean KeyLoopPress(GtkWidget* window, GdkEventKey* ev, gpointer) {
  if (ev->keyval != GDK_KEY_Tab && ev->keyval != GDK_KEY_ISO_Left_Tab) return FALSE;
  if (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) return FALSE;
  GList* loop = static_cast<GList*>(g_object_get_data(G_OBJECT(window), kKeyLoopKey));
  if (!loop) return FALSE;
  bool back = (ev->state & GDK_SHIFT_MASK) || ev->keyval == GDK_KEY_ISO_Left_Tab;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  GList* at = nullptr;
  for (GList* l = loop; l; l = l->next) {
    GtkWidget* w = static_cast<GtkWidget*>(l->data);
    if (focus && (w == focus || gtk_widget_is_ancestor(focus, w))) at = l;
  }
  GList* next;
  if (!at) {
    next = back ? g_list_last(loop) : loop;
  } else if (back) {
    next = at->prev ? at->prev : g_list_last(loop);
  } else {
    next = at->next ? at->next : loop;
  }
  gtk_widget_grab_focus(static_cast<GtkWidget*>(next->data));
  return TRUE;
}

gboolean RunDriveHook(gpointer data) {
  HWND dialog = static_cast<HWND>(data);
  if (IsWindow(dialog) && dialog->dialogInfo && !dialog->dialogInfo->ended) {
    CallDialogDriveHook(dialog, dialog->dialogInfo->templateId);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace {

// The dialog's cancel button, else the first one in its panes (the child
// dialogs it holds, depth first).
HWND CancelButtonIn(HWND dialog, int depth) {
  if (HWND cancel = GetDlgItem(dialog, IDCANCEL)) return cancel;
  if (depth >= 8) return nullptr;
  for (HWND c = dialog->firstChild; c; c = c->nextSibling) {
    if (!IsWindow(c) || !c->dialogInfo || !(c->style & WS_VISIBLE)) continue;
    if (HWND cancel = CancelButtonIn(c, depth + 1)) return cancel;
  }
  return nullptr;
}

}  // namespace

bool CancelDialogByKey(GtkWidget* window, HWND focus) {
  HWND dialog = window ? TopLevelRecord(window) : nullptr;
  MyDialogInfo* info = InfoOf(dialog);
  if (!info || info->ended) return false;
  if (focus && LiesInside(dialog, focus) &&
      (SendMessage(focus, WM_GETDLGCODE, VK_ESCAPE, 0) & DLGC_WANTALLKEYS)) {
    return false;
  }
  // Escape does what the template's cancel button does, in the dialog or in
  // a pane of its own (whose close box may keep what was done); a dialog
  // without one (closed only by its window) closes as its close box does.
  // A floating tool window cancels nothing: the control its template
  // numbers as cancel is one of its actions (Path Filtering's "Reset
  // Filter"), so Escape there closes it as its close box does.
  HWND cancel = (dialog->exStyle & WS_EX_TOOLWINDOW) ? nullptr : CancelButtonIn(dialog, 0);
  if (cancel) {
    SendMessage(GetParent(cancel), WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(cancel));
  } else {
    SendMessage(dialog, WM_CLOSE, 0, 0);
  }
  return true;
}

bool MoveDialogFocusByTab(GtkWidget* window, HWND focus, bool back) {
  HWND top = window ? TopLevelRecord(window) : nullptr;
  if (!top) return false;
  if (focus && LiesInside(top, focus) &&
      (SendMessage(focus, WM_GETDLGCODE, VK_TAB, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
    return false;
  }
  if (MyDialogInfo* info = InfoOf(top)) {
    if (info->ended) return false;
    // As IsDialogMessage does: the dialog's own handler picks the next stop.
    SendMessage(top, WM_NEXTDLGCTL, back ? 1 : 0, 0);
  } else {
    // A window that is no dialog (the main window with its docked panels
    // and bars, a floating panel) walks every tab stop of its tree, unless
    // a modal dialog over it holds it disabled.
    if (!IsWindowEnabled(top)) return true;
    HWND next = NextTabStopInWindow(top, focus, back);
    if (!next) return false;
    SetFocus(next);
    ShowFocusedControl(next);
  }
  ShowKeyboardFocus(window);
  return true;
}

bool TabOnFrom(HWND control, bool back) {
  if (!IsWindow(control) || !control->parentNSWindow) return false;
  // The walk starts where the focus is, so the control takes it first.
  SetFocus(control);
  return MoveDialogFocusByTab(control->parentNSWindow, control, back);
}

void ShowFocusedControl(HWND control) {
  if (!IsWindow(control)) return;
  for (HWND parent = GetParent(control); parent && IsWindow(parent) && IsWindow(control);
       parent = GetParent(parent)) {
    RECT r, client;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    GetClientRect(parent, &client);
    const bool inside = r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                        r.bottom <= client.bottom;
    if (!inside && SendMessage(parent, WM_SHOWFOCUSED, 0, reinterpret_cast<LPARAM>(&r))) return;
    if (parent->nsWindow) return;
  }
}

HWND NextTabStopInWindow(HWND top, HWND from, bool back) {
  if (!IsWindow(top)) return nullptr;
  // The tab stops in child order, depth first, of the shown and enabled
  // part of the tree (other top-level windows left out), and where `from`
  // lies in that order: on a stop (itself or inside it), or between two.
  struct Walk {
    HWND from;
    bool topMapped;
    std::vector<HWND> stops;
    int onStop = -1, before = -1;
    void Visit(HWND w, int depth) {
      if (depth > 64) return;
      for (HWND c = w->firstChild; c; c = c->nextSibling) {
        if (!IsWindow(c) || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || c->nsWindow) continue;
        // A view GTK keeps unmapped is not seen, whatever its style says.
        if (topMapped && c->nsView && !gtk_widget_get_mapped(c->nsView)) continue;
        if (IsTabStopWindow(c)) {
          if (from && (c == from || IsChild(c, from))) onStop = static_cast<int>(stops.size());
          stops.push_back(c);
          continue;
        }
        if (c == from) before = static_cast<int>(stops.size());
        Visit(c, depth + 1);
      }
    }
  } walk{from, top->nsWindow && gtk_widget_get_mapped(top->nsWindow)};
  walk.Visit(top, 0);
  const int n = static_cast<int>(walk.stops.size());
  if (n == 0) return nullptr;
  int next;
  if (walk.onStop >= 0) {
    next = back ? walk.onStop - 1 : walk.onStop + 1;
  } else if (walk.before >= 0) {
    next = back ? walk.before - 1 : walk.before;
  } else {
    next = back ? n - 1 : 0;
  }
  return walk.stops[static_cast<size_t>((next % n + n) % n)];
}

int DialogUnitsToPixelsX(int units) { return ScaleUnits(units, gBaseX, 4); }
int DialogUnitsToPixelsY(int units) { return ScaleUnits(units, gBaseY, 8); }

void RegisterDialogClass() {
  WNDCLASS wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DialogWndProc;
  // A system colour number + 1, as Win32 dialogs have; never painted.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(6));
  wc.lpszClassName = "DIALOG";
  RegisterClass(&wc);
}

void SetDialogBaseUnits(int x, int y) {
  gBaseX = x;
  gBaseY = y;
}

LONG GetDialogBaseUnits() { return static_cast<LONG>((gBaseX & 0xFFFF) | (gBaseY & 0xFFFF) << 16); }

BOOL MapDialogRect(HWND, RECT* rect) {
  if (!rect) return FALSE;
  rect->left = DialogUnitsToPixelsX(rect->left);
  rect->right = DialogUnitsToPixelsX(rect->right);
  rect->top = DialogUnitsToPixelsY(rect->top);
  rect->bottom = DialogUnitsToPixelsY(rect->bottom);
  return TRUE;
}

int GetDlgCtrlID(HWND hwnd) { return hwnd ? hwnd->id : 0; }

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(item, buffer, size));
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previousFlag) {
  if (!IsWindow(dialog)) return nullptr;
  bool previous = previousFlag != 0;
  bool inside = control && IsWindow(control) && control != dialog && LiesInside(dialog, control);
  HWND start;
  if (!inside) {
    start = FirstChild(dialog, previous);
  } else if (HWND sibling = Step(control, previous)) {
    start = sibling;
  } else if (control->parent == dialog) {
    start = FirstChild(dialog, previous);
  } else {
    start = Step(control->parent, previous);
  }
  if (HWND found = SearchFrom(start, previous)) return found;
  if (!inside) return nullptr;
  for (HWND a = control->parent; a && a != dialog; a = a->parent) {
    if (HWND found = SearchFrom(Step(a, previous), previous)) return found;
  }
  return SearchFrom(FirstChild(dialog, previous), previous);
}

void SetupDialogKeyLoop(HWND dialog) {
  if (!IsWindow(dialog) || !dialog->parentNSWindow) return;
  GtkWidget* window = dialog->parentNSWindow;
  GList* loop = nullptr;
  for (HWND c = dialog->firstChild; c; c = c->nextSibling) {
    if (!(c->style & WS_TABSTOP) || !c->nsView) continue;
    if (GtkWidget* key = FirstNativeKeyView(c->nsView)) loop = g_list_append(loop, key);
  }
  g_object_set_data_full(G_OBJECT(window), kKeyLoopKey, loop, FreeKeyLoop);
  if (!g_object_get_data(G_OBJECT(window), "qm-key-loop-handler")) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(KeyLoopPress), nullptr);
    g_object_set_data(G_OBJECT(window), "qm-key-loop-handler", GINT_TO_POINTER(1));
  }
  HWND first = dialog->firstChild;
  if (first && first->className && std::strcmp(first->className, "BUTTON") == 0 &&
      (first->style & kBsTypeMask) == kBsDefPushButton && first->nsView) {
    if (GtkWidget* button = FirstNativeKeyView(first->nsView)) {
      gtk_widget_set_can_default(button, TRUE);
      gtk_window_set_default(GTK_WINDOW(window), button);
    }
  }
}

namespace {

// A template's header and items as they are stored.
struct TemplateHeader {
  bool extended;
  DWORD exStyle, style;
  int count, x, y, cx, cy;
  std::string title;
};

struct TemplateItem {
  DWORD exStyle, style, id;
  int x, y, cx, cy;
  std::string cls, text;  // "&" removed from the text
  int titleOrdinal;
  uint16_t dataSize;
  size_t dataPos;
};

TemplateHeader ReadHeader(TemplateReader& r) {
  TemplateHeader h;
  h.extended = r.base[2] == 0xFF && r.base[3] == 0xFF;
  if (h.extended) {
    r.Word();   // version
    r.Word();   // signature
    r.Dword();  // help id
    h.exStyle = r.Dword();
    h.style = r.Dword();
  } else {
    h.style = r.Dword();
    h.exStyle = r.Dword();
  }
  h.count = r.Word();
  h.x = r.Short(), h.y = r.Short(), h.cx = r.Short(), h.cy = r.Short();
  int ordinal;
  r.Skip(&ordinal);  // menu
  r.Skip(&ordinal);  // class: always DIALOG
  h.title = r.Narrow();
  if (h.style & DS_SETFONT) {
    // The dialog font is always the stock GUI font.
    r.Word();
    if (h.extended) {
      r.Word();
      r.pos += 2;
    }
    r.Narrow();
  }
  return h;
}

TemplateItem ReadItem(TemplateReader& r, bool extended) {
  TemplateItem it;
  r.Align4();
  if (extended) {
    r.Dword();  // help id
    it.exStyle = r.Dword();
    it.style = r.Dword();
  } else {
    it.style = r.Dword();
    it.exStyle = r.Dword();
  }
  it.x = r.Short(), it.y = r.Short(), it.cx = r.Short(), it.cy = r.Short();
  it.id = extended ? r.Dword() : r.Word();
  int classOrdinal;
  it.cls = r.StringOrOrdinal(&classOrdinal);
  if (classOrdinal >= 0) {
    switch (classOrdinal) {
      case 0x80: it.cls = "BUTTON"; break;
      case 0x81: it.cls = "EDIT"; break;
      case 0x82: it.cls = "STATIC"; break;
      case 0x83: it.cls = "LISTBOX"; break;
      case 0x84: it.cls = "SCROLLBAR"; break;
      case 0x85: it.cls = "COMBOBOX"; break;
      default: it.cls.clear(); break;
    }
  } else if (!extended) {
    for (char& c : it.cls) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  }
  it.text = r.StringOrOrdinal(&it.titleOrdinal);
  it.text.erase(std::remove(it.text.begin(), it.text.end(), '&'), it.text.end());
  it.dataSize = r.Word();
  it.dataPos = r.pos;
  r.pos += it.dataSize;
  return it;
}

}  // namespace

bool ReadDialogTemplate(const uint8_t* bytes, std::string* title,
                        const std::function<void(int32_t id, const std::string& cls, const std::string& text)>& item) {
  if (!bytes) return false;
  TemplateReader r{bytes};
  TemplateHeader h = ReadHeader(r);
  *title = h.title;
  for (int i = 0; i < h.count; ++i) {
    TemplateItem it = ReadItem(r, h.extended);
    const int32_t id = h.extended ? static_cast<int32_t>(it.id) : static_cast<int16_t>(it.id);
    item(id, it.cls, it.titleOrdinal >= 0 ? std::string() : it.text);
  }
  return true;
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const uint8_t* bytes, HWND parent, DLGPROC proc,
                              LPARAM param) {
  if (!bytes) return nullptr;
  TemplateReader r{bytes};
  const TemplateHeader h = ReadHeader(r);
  const bool extended = h.extended;
  const DWORD exStyle = h.exStyle, style = h.style;
  const int count = h.count, x = h.x, y = h.y, cx = h.cx, cy = h.cy;
  const std::string& title = h.title;

  RECT rect;
  rect.left = DialogUnitsToPixelsX(x);
  rect.top = DialogUnitsToPixelsY(y);
  rect.right = rect.left + DialogUnitsToPixelsX(cx);
  rect.bottom = rect.top + DialogUnitsToPixelsY(cy);
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
  if (style & DS_CENTER) {
    RECT ref;
    HWND anchor = parent;
    while (anchor && anchor->parent) anchor = anchor->parent;
    RECT area;
    if (anchor && IsWindow(anchor)) {
      GetWindowRect(anchor, &ref);
      POINT centre{(ref.left + ref.right) / 2, (ref.top + ref.bottom) / 2};
      GetWorkAreaAtPoint(centre, &area);
    } else {
      GetDisplaysBounds(&area, FALSE);
      POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
      GetWorkAreaAtPoint(centre, &area);
      ref = area;
    }
    left = (ref.left + ref.right) / 2 - width / 2;
    top = (ref.top + ref.bottom) / 2 - height / 2;
    if (top < area.top) top = area.top;
    if (left < area.left) left = area.left;
  }

  HWND dlg = CreateWindowEx(exStyle, "DIALOG", title.c_str(), style, left, top, width, height,
                            parent, nullptr, instance, reinterpret_cast<void*>(param));
  if (!dlg) return nullptr;
  dlg->dialogProc = proc;

  HWND firstTabStop = nullptr;
  for (int i = 0; i < count; ++i) {
    const TemplateItem item = ReadItem(r, extended);
    DWORD itemEx = item.exStyle, itemStyle = item.style, id = item.id;
    const int ix = item.x, iy = item.y, icx = item.cx, icy = item.cy;
    const std::string& cls = item.cls;
    const std::string& text = item.text;
    const int titleOrdinal = item.titleOrdinal;
    void* creationData = item.dataSize > 0 ? const_cast<uint8_t*>(bytes + item.dataPos) : nullptr;

    int py = DialogUnitsToPixelsY(iy);
    if (cls == "BUTTON" && (itemStyle & kBsTypeMask) == kBsGroupBox) py -= 1;
    if ((cls == "EDIT" && (itemStyle & kEsMultiline)) || cls == "COMBOBOX") {
      itemStyle &= ~(WS_VSCROLL | WS_HSCROLL);
    }
    LPCSTR itemTitle = titleOrdinal >= 0 ? reinterpret_cast<LPCSTR>(static_cast<intptr_t>(titleOrdinal))
                                         : text.c_str();
    HWND control = cls.empty() ? nullptr
                               : CreateWindowEx(itemEx, cls.c_str(), itemTitle, itemStyle | WS_CHILD,
                                                DialogUnitsToPixelsX(ix), py, DialogUnitsToPixelsX(icx),
                                                DialogUnitsToPixelsY(icy), dlg,
                                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                                instance, creationData);
    if (!IsWindow(dlg)) return nullptr;
    if (control && !firstTabStop && (itemStyle & WS_TABSTOP) && !(itemStyle & WS_DISABLED)) {
      firstTabStop = control;
    }
  }

  SetupDialogKeyLoop(dlg);
  LRESULT answer = SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), param);
  if (!IsWindow(dlg)) return nullptr;
  // After WM_INITDIALOG: the procedure may give its controls names and texts.
  NameControlsByLabels(dlg);
  HWND focus = GetFocus();
  if (answer == 0 && focus && LiesInside(dlg, focus)) return dlg;
  // A dialog whose controls lie in a pane of its own (a DS_CONTROL child
  // dialog) gives the first of them the keyboard, as Tab would reach it.
  HWND target = FirstTabStopChild(dlg);
  if (!target) target = GetNextDlgTabItem(dlg, nullptr, FALSE);
  SetFocus(target ? target : dlg);
  return dlg;
}

HWND CreateDialogParam(HINSTANCE instance, int templateId, HWND parent, DLGPROC proc, LPARAM param) {
  const ResourceEntry* entry = FindResource(instance, templateId, RT_DIALOG);
  if (!entry) return nullptr;
  HWND dlg = CreateDialogFromTemplate(instance, LoadResource(instance, entry), parent, proc, param);
  return dlg;
}

INT_PTR DialogBoxParam(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
  // The parameter is the dialog procedure's own data, not a text.
  int hooked = AskDialogAnswerHook(templateId, nullptr, nullptr);
  if (hooked != kNoAnswer) return hooked;
  // Without a display nothing could ever end the dialog; once the session
  // ends nobody is there to end it.
  if (!HaveDisplay() || SessionEnding() || QuitWaitingForModals()) return -1;

  HWND focus = GetFocus();
  HWND noted = focus && focus->parentNSWindow ? TopLevelRecord(focus->parentNSWindow) : nullptr;

  const ResourceEntry* entry = FindResource(instance, templateId, RT_DIALOG);
  if (!entry) return -1;
  HWND dlg = CreateDialogFromTemplate(instance, LoadResource(instance, entry), owner, proc, param);
  if (!dlg || !dlg->dialogInfo) return -1;
  dlg->dialogInfo->templateId = templateId;

  if (!dlg->dialogInfo->ended) {
    if (owner && IsWindow(owner)) {
      EnableWindow(owner, FALSE);
      HWND ownerTop = owner->parentNSWindow ? TopLevelRecord(owner->parentNSWindow) : nullptr;
      if (ownerTop && ownerTop->nsWindow && dlg->nsWindow) {
        gtk_window_set_transient_for(GTK_WINDOW(dlg->nsWindow), GTK_WINDOW(ownerTop->nsWindow));
      }
    }
    ShowWindow(dlg, SW_SHOW);
    if (IsWindow(dlg) && dlg->dialogInfo && !dlg->dialogInfo->ended) {
      GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
      dlg->dialogInfo->loop = loop;
      g_idle_add(RunDriveHook, dlg);
      GtkWidget* window = dlg->nsWindow;
      EnterModalWindow(window);
      g_main_loop_run(loop);
      LeaveModalWindow(window);
      g_main_loop_unref(loop);
    }
  }
  INT_PTR result = -1;
  if (IsWindow(dlg) && dlg->dialogInfo) {
    result = dlg->dialogInfo->result;
    dlg->dialogInfo->loop = nullptr;
    DestroyWindow(dlg);
  }
  if (owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (noted && IsWindow(noted) && IsWindowVisible(noted) && !IsIconic(noted) && noted->nsWindow) {
    OrderFront(noted->nsWindow, true);
  }
  // The keyboard goes back where it was, or to a control the window below
  // shows: the dialog's own focus went with it.
  HWND below = noted;
  if (!below && owner && IsWindow(owner) && owner->parentNSWindow) below = TopLevelRecord(owner->parentNSWindow);
  if (below && IsWindow(below) && IsWindowVisible(below) && !IsIconic(below) && !IsWindowBehindModal(below))
    FocusShownControl(below, focus);
  return result;
}

BOOL DismissModalDialogs() {
  BOOL any = FALSE;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
    MyDialogInfo* info = InfoOf(w);
    if (!info || !info->loop || info->ended || info->cancelAsked) continue;
    // Asked once: a procedure that answers with a question of its own is
    // not asked again from inside that question.
    info->cancelAsked = true;
    SendMessage(w, WM_COMMAND, IDCANCEL, 0);
    if ((info = InfoOf(w)) && !info->ended) EndDialog(w, IDCANCEL);
    any = TRUE;
  }
  return any;
}

bool IsDialogRunning(HWND dialog) {
  MyDialogInfo* info = IsWindow(dialog) ? InfoOf(dialog) : nullptr;
  return info && !info->ended;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  MyDialogInfo* info = InfoOf(dialog);
  if (!info) return FALSE;
  info->ended = true;
  info->result = static_cast<int32_t>(result);
  HWND focus = GetFocus();
  if (focus && focus != dialog && LiesInside(dialog, focus)) SetFocus(dialog);
  SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  if (info->loop && g_main_loop_is_running(info->loop)) {
    g_main_loop_quit(info->loop);
    g_main_context_wakeup(g_main_context_default());
  }
  return TRUE;
}
