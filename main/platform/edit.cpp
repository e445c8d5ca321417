// EDIT: a GtkEntry for single-line fields (password fields hide their
// text), a GtkTextView in a scrolled window for multi-line ones. Keys go to
// GTK's own text handling (DLGC_NATIVEKEYS).
#include "platform/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/controls_pvt.h"
#include "platform/dialog.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

LRESULT MultiLineEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

GtkWidget* NativeOf(HWND hwnd) { return hwnd ? static_cast<GtkWidget*>(hwnd->userData2) : nullptr; }

GtkTextView* TextViewOf(HWND hwnd) {
  GtkWidget* scroller = NativeOf(hwnd);
  GtkWidget* child = scroller && GTK_IS_BIN(scroller) ? gtk_bin_get_child(GTK_BIN(scroller)) : nullptr;
  return child && GTK_IS_TEXT_VIEW(child) ? GTK_TEXT_VIEW(child) : nullptr;
}

const char* kSuppressKey = "qm-suppress";

bool Suppressed(GtkWidget* w) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), kSuppressKey)) != 0; }
void SetSuppressed(GtkWidget* w, bool on) { g_object_set_data(G_OBJECT(w), kSuppressKey, GINT_TO_POINTER(on ? 1 : 0)); }

// The colours go in through a style sheet of the widget's own: the
// deprecated override calls paint the background over the selection
// highlight, so selected text would not show. Only the field's own node is
// coloured; its selection keeps the theme's highlight. A field in its
// parent's background shows where it is only by its border (WS_BORDER),
// drawn in the text colour.
void ApplyColors(HWND hwnd, GtkWidget* widget) {
  COLORREF text, back;
  if (!AskControlColor(hwnd, WM_CTLCOLOREDIT, &text, &back, 0)) return;
  // A text view paints its background on its "text" node.
  const char* node = GTK_IS_TEXT_VIEW(widget) ? "textview text" : "entry";
  char border[64] = "";
  if (hwnd->style & WS_BORDER)
    std::snprintf(border, sizeof border, "border: 1px solid #%02x%02x%02x; ", GetRValue(text), GetGValue(text),
                  GetBValue(text));
  char css[320];
  std::snprintf(
      css, sizeof css,
      "%s { color: #%02x%02x%02x; caret-color: #%02x%02x%02x; background-color: #%02x%02x%02x; "
      "background-image: none; %s}",
      node, GetRValue(text), GetGValue(text), GetBValue(text), GetRValue(text), GetGValue(text),
      GetBValue(text), GetRValue(back), GetGValue(back), GetBValue(back), border);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
  if (GTK_IS_ENTRY(widget)) gtk_entry_set_has_frame(GTK_ENTRY(widget), FALSE);
}

void OnEntryChanged(GtkEditable* entry, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  if (IsWindow(hwnd) && NativeOf(hwnd) == GTK_WIDGET(entry) && !Suppressed(GTK_WIDGET(entry))) {
    NotifyParent(hwnd, EN_CHANGE);
  }
}

void OnEntryActivate(GtkEntry* entry, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  if (IsWindow(hwnd) && NativeOf(hwnd) == GTK_WIDGET(entry)) NotifyParent(hwnd, EN_RETURN);
}

// Tab with Control, Option or Command leaves the focus in the field: only a
// plain or shifted Tab moves on, and the window's own focus keys would move.
gboolean OnEntryKey(GtkWidget*, GdkEventKey* ev, gpointer) {
  if (ev->keyval != GDK_KEY_Tab && ev->keyval != GDK_KEY_ISO_Left_Tab && ev->keyval != GDK_KEY_KP_Tab) return FALSE;
  return (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
}

void BuildSingleLine(HWND hwnd) {
  if (GtkWidget* old = NativeOf(hwnd)) RemoveFromSuperview(old);
  hwnd->userData2 = nullptr;
  if (!hwnd->nsView) return;
  GtkWidget* entry = gtk_entry_new();
  if (hwnd->style & ES_PASSWORD) gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
  gtk_editable_set_editable(GTK_EDITABLE(entry), !(hwnd->style & ES_READONLY));
  float align = (hwnd->style & ES_RIGHT) ? 1.0f : (hwnd->style & ES_CENTER) ? 0.5f : 0.0f;
  gtk_entry_set_alignment(GTK_ENTRY(entry), align);
  // The field covers small client areas too.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  hwnd->userData2 = entry;
  AttachNative(hwnd, entry);
  g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), hwnd);
  g_signal_connect(entry, "activate", G_CALLBACK(OnEntryActivate), hwnd);
  g_signal_connect(entry, "key-press-event", G_CALLBACK(OnEntryKey), nullptr);
  ApplyColors(hwnd, entry);
}

// Return in a multi-line edit without ES_WANTRETURN runs the dialog's
// default command instead of adding a line.
gboolean OnTextViewKey(GtkWidget*, GdkEventKey* ev, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  if (ev->keyval != GDK_KEY_Return && ev->keyval != GDK_KEY_KP_Enter) return FALSE;
  if (!IsWindow(hwnd) || (hwnd->style & ES_WANTRETURN)) return FALSE;
  HWND dialog = hwnd->parent;
  LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
  int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  return TRUE;
}

// Wrapping at words lays a long unbroken run out again and again: 100,000
// characters without a blank took GTK 4 to 8 s, wrapped by characters
// 0.1 s. A text with a run longer than this wraps by characters.
constexpr size_t kLongestWordWrapped = 256;

size_t LongestRun(const char* text) {
  size_t longest = 0, run = 0;
  for (const char* p = text; *p; ++p) {
    run = g_ascii_isspace(*p) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

void OnTextBufferChanged(GtkTextBuffer* buffer, gpointer data) {
  auto* view = static_cast<GtkTextView*>(data);
  GtkTextIter a, b;
  gtk_text_buffer_get_bounds(buffer, &a, &b);
  gchar* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
  const GtkWrapMode mode = LongestRun(text) > kLongestWordWrapped ? GTK_WRAP_CHAR : GTK_WRAP_WORD_CHAR;
  g_free(text);
  if (gtk_text_view_get_wrap_mode(view) != mode) gtk_text_view_set_wrap_mode(view, mode);
}

void CreateMultiLineEdit(HWND hwnd) {
  hwnd->wndProc = MultiLineEditProc;
  if (GtkWidget* old = NativeOf(hwnd)) RemoveFromSuperview(old);
  hwnd->userData2 = nullptr;
  if (!hwnd->nsView) return;
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  // GTK lets a scrolled window take the focus itself; SetFocus on the edit
  // must give the keyboard to the text, not to the pane around it.
  gtk_widget_set_can_focus(scroller, FALSE);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(OnTextBufferChanged), view);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), !(hwnd->style & ES_READONLY));
  gtk_container_add(GTK_CONTAINER(scroller), view);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnTextViewKey), hwnd);
  hwnd->userData2 = scroller;
  AttachNative(hwnd, scroller);
  ApplyColors(hwnd, view);
}

// The field is being edited when it has the keyboard.
bool IsEditing(GtkWidget* entry) { return entry && gtk_widget_has_focus(entry); }

LRESULT CommonEditMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCCALCSIZE: return 1;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_NATIVEKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
      if (wParam == VK_RETURN && (hwnd->style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFONT: {
      MacFont* font = reinterpret_cast<MacFont*>(wParam);
      GtkWidget* target = TextViewOf(hwnd) ? GTK_WIDGET(TextViewOf(hwnd)) : NativeOf(hwnd);
      if (target && font && font->nsFont) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_override_font(target, font->nsFont);
        G_GNUC_END_IGNORE_DEPRECATIONS
      }
      return 0;
    }
  }
  *handled = false;
  return 0;
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    if (hwnd->style & ES_MULTILINE) {
      CreateMultiLineEdit(hwnd);
      if (hwnd->text && TextViewOf(hwnd)) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(TextViewOf(hwnd)), ValidUtf8(hwnd->text).c_str(), -1);
      }
      return 0;
    }
    BuildSingleLine(hwnd);
    // A text given at creation was stored before the field existed.
    if (hwnd->text && NativeOf(hwnd)) {
      SetSuppressed(NativeOf(hwnd), true);
      gtk_entry_set_text(GTK_ENTRY(NativeOf(hwnd)), ValidUtf8(hwnd->text).c_str());
      SetSuppressed(NativeOf(hwnd), false);
    }
    return 0;
  }
  bool handled;
  LRESULT r = CommonEditMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  GtkWidget* entry = NativeOf(hwnd);
  switch (msg) {
    case WM_DESTROY: hwnd->userData2 = nullptr; return 0;
    case WM_SIZE:
      if (entry) {
        SetViewFrame(entry, ClientFrame(hwnd));
        gtk_widget_queue_draw(entry);
      }
      return 0;
    case WM_ENABLE:
      if (entry) gtk_widget_set_sensitive(entry, wParam != 0);
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text) return 0;
      if (!entry) return DefWindowProc(hwnd, msg, wParam, lParam);
      SetSuppressed(entry, true);
      gtk_entry_set_text(GTK_ENTRY(entry), ValidUtf8(text).c_str());
      SetSuppressed(entry, false);
      return 0;
    }
    case WM_GETTEXT:
      if (!entry) return DefWindowProc(hwnd, msg, wParam, lParam);
      if (lParam && wParam) CopyOut(gtk_entry_get_text(GTK_ENTRY(entry)), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
      return 0;
    case WM_GETTEXTLENGTH:
      if (!entry) return DefWindowProc(hwnd, msg, wParam, lParam);
      return static_cast<LRESULT>(std::strlen(gtk_entry_get_text(GTK_ENTRY(entry))));
    case EM_GETSEL: {
      int start = -1, end = -1;
      if (IsEditing(entry)) {
        gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end);
        if (start == end) start = end = gtk_editable_get_position(GTK_EDITABLE(entry));
      }
      if (wParam) *reinterpret_cast<int32_t*>(wParam) = start;
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = end;
      // Start in the high word, end in the low word.
      return static_cast<LRESULT>((static_cast<DWORD>(start) << 16) | (static_cast<DWORD>(end) & 0xFFFF));
    }
    case EM_SETSEL: {
      if (!entry) return 0;
      int start = static_cast<int>(wParam), end = static_cast<int>(lParam);
      if (start == 0 && end == -1) {
        gtk_widget_grab_focus(entry);
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
      } else if (IsEditing(entry)) {
        gtk_editable_select_region(GTK_EDITABLE(entry), start, end);
      }
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT MultiLineEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // As in Win32, the field asks for Escape as a key message, so a subclass
  // sees it first; untaken, it cancels the dialog as Escape elsewhere does.
  if (msg == WM_GETDLGCODE && wParam == VK_ESCAPE)
    return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    CancelDialogByKey(hwnd->parentNSWindow, nullptr);
    return 0;
  }
  bool handled;
  LRESULT r = CommonEditMessage(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  GtkTextView* view = TextViewOf(hwnd);
  GtkTextBuffer* buffer = view ? gtk_text_view_get_buffer(view) : nullptr;
  switch (msg) {
    case WM_CREATE: CreateMultiLineEdit(hwnd); return 0;
    case WM_DESTROY: hwnd->userData2 = nullptr; return 0;
    case WM_SIZE:
      if (NativeOf(hwnd)) SetViewFrame(NativeOf(hwnd), ClientFrame(hwnd));
      return 0;
    case WM_ENABLE:
      if (view) gtk_text_view_set_editable(view, wParam != 0 && !(hwnd->style & ES_READONLY));
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text || !buffer) return 0;
      gtk_text_buffer_set_text(buffer, ValidUtf8(text).c_str(), -1);
      return 0;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      if (!buffer) return 0;
      GtkTextIter a, b;
      gtk_text_buffer_get_bounds(buffer, &a, &b);
      gchar* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
      LRESULT answer = 0;
      if (msg == WM_GETTEXTLENGTH) {
        answer = static_cast<LRESULT>(std::strlen(text));
      } else if (lParam && wParam) {
        CopyOut(text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
      }
      g_free(text);
      return answer;
    }
    case EM_SETSEL:
      if (buffer) {
        GtkTextIter a, b;
        gtk_text_buffer_get_bounds(buffer, &a, &b);
        gtk_text_buffer_select_range(buffer, &a, &b);
      }
      return 0;
    case EM_GETSEL: {
      // In characters, as the single-line field answers.
      int start = 0, end = 0;
      if (buffer) {
        GtkTextIter a, b;
        gtk_text_buffer_get_selection_bounds(buffer, &a, &b);
        start = gtk_text_iter_get_offset(&a);
        end = gtk_text_iter_get_offset(&b);
      }
      if (wParam) *reinterpret_cast<int32_t*>(wParam) = start;
      if (lParam) *reinterpret_cast<int32_t*>(lParam) = end;
      return static_cast<LRESULT>((static_cast<DWORD>(start) << 16) |
                                  (static_cast<DWORD>(end) & 0xFFFF));
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterEditClass() { RegisterControlClass("EDIT", 0, EditProc, nullptr); }
