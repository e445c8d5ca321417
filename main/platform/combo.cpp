// COMBOBOX: CBS_DROPDOWN makes an editable combo (a GtkComboBoxText with an
// entry); every other kind a drop-down list (a GtkComboBoxText). Only user
// actions notify: the layer suppresses notifications around its own changes.
#include "platform/controls.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

// Runs the COMBOBOX window class. Each window starts in ComboPopupProc, which at WM_CREATE builds
// the holder and GTK widget and hands an editable combo over to ComboBoxProc; that one answers the
// text messages from the entry and passes the rest back. ItemMessage does the list work for both,
// keeping the items vector and the GTK rows in step. The signal handlers turn what the user does
// into notifications to the parent.
LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// A row has the same index here and in the GTK widget, so each insert or removal has to be made in
// both. Without a widget, items alone still serves counting, searching and reading titles.
struct ComboHolder : ControlHolder {
  std::vector<std::string> items;  // the titles, in the native control's order
  bool editable = false;
};

ComboHolder* ComboOf(HWND hwnd) { return static_cast<ComboHolder*>(HolderOf(hwnd)); }

GtkComboBoxText* Native(ComboHolder* h) { return h && h->native ? GTK_COMBO_BOX_TEXT(h->native) : nullptr; }

GtkEntry* EntryOf(ComboHolder* h) {
  if (!h || !h->native || !h->editable) return nullptr;
  return GTK_ENTRY(gtk_bin_get_child(GTK_BIN(h->native)));
}

bool ValidIndex(ComboHolder* h, WPARAM index) {
  return h && static_cast<intptr_t>(index) >= 0 && static_cast<size_t>(index) < h->items.size();
}

void OnChanged(GtkComboBox* box, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  ComboHolder* h = IsWindow(hwnd) ? ComboOf(hwnd) : nullptr;
  if (!h || h->suppress || h->native != GTK_WIDGET(box)) return;
  // GTK also emits "changed" with no active row, as when the user types in the entry; that is left
  // to OnEntryChanged.
  if (gtk_combo_box_get_active(box) >= 0) NotifyParent(hwnd, CBN_SELCHANGE);
}

void OnEntryChanged(GtkEditable* entry, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  ComboHolder* h = IsWindow(hwnd) ? ComboOf(hwnd) : nullptr;
  if (!h || h->suppress) return;
  // Picking an item also fills the entry; only typing is an edit change.
  int active = gtk_combo_box_get_active(GTK_COMBO_BOX(h->native));
  if (active >= 0 && static_cast<size_t>(active) < h->items.size() &&
      h->items[active] == gtk_entry_get_text(GTK_ENTRY(entry))) {
    return;
  }
  NotifyParent(hwnd, CBN_EDITCHANGE);
}

void OnPopupShown(GObject* box, GParamSpec*, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  ComboHolder* h = IsWindow(hwnd) ? ComboOf(hwnd) : nullptr;
  gboolean shown = FALSE;
  g_object_get(box, "popup-shown", &shown, nullptr);
  if (h && shown && h->editable) NotifyParent(hwnd, CBN_DROPDOWN);
}

void Build(HWND hwnd, bool editable) {
  ComboHolder* h = new ComboHolder;
  h->editable = editable;
  // The holder is stored before MoveWindow, which can send a WM_SIZE that looks it up; with no
  // widget yet, that message changes nothing.
  hwnd->userData2 = h;
  RECT r;
  GetWindowRect(hwnd, &r);
  int oldHeight = r.bottom - r.top;
  if (hwnd->parent) ScreenRectToClient(hwnd->parent, &r);
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, editable ? 26 : 28, FALSE);
  // The window itself was just set to a fixed height, so the height asked for is kept here: 200
  // gives 200 / 18 = 11 for an editable combo and 200 for a list.
  h->value = editable ? oldHeight / 18 : oldHeight;
  if (!hwnd->nsView) return;
  h->native = editable ? gtk_combo_box_text_new_with_entry() : gtk_combo_box_text_new();
  AttachNative(hwnd, h->native);
  g_signal_connect(h->native, "changed", G_CALLBACK(OnChanged), hwnd);
  g_signal_connect(h->native, "notify::popup-shown", G_CALLBACK(OnPopupShown), hwnd);
  if (GtkEntry* entry = EntryOf(h)) {
    // An entry's default width request could make the combo wider than its window.
    gtk_entry_set_width_chars(entry, 1);
    g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), hwnd);
  }
}

void Insert(ComboHolder* h, int index, const char* text) {
  std::string title = ValidUtf8(text);
  if (!h->editable) {
    // Titles of a drop-down list are unique: the old item goes first.
    for (size_t i = 0; i < h->items.size(); ++i) {
      if (h->items[i] == title) {
        gtk_combo_box_text_remove(Native(h), static_cast<int>(i));
        h->items.erase(h->items.begin() + static_cast<long>(i));
        // Removing an earlier item moves the insertion point down by one: with A, B, C, inserting
        // A at 2 removes row 0, index becomes 1 and the result is B, A, C. An index of -1 stays as
        // it is and appends.
        if (index > static_cast<int>(i)) --index;
        break;
      }
    }
  }
  if (index < 0 || index > static_cast<int>(h->items.size())) index = static_cast<int>(h->items.size());
  if (Native(h)) gtk_combo_box_text_insert_text(Native(h), index, title.c_str());
  h->items.insert(h->items.begin() + index, title);
}

// The messages both kinds share; *handled false passes the message on.
LRESULT ItemMessage(HWND hwnd, ComboHolder* h, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  // With no holder, the messages from CB_ADDSTRING to CB_FINDSTRINGEXACT answer CB_ERR and
  // everything else goes on to DefWindowProc.
  if (!h) {
    *handled = msg >= CB_ADDSTRING && msg <= CB_FINDSTRINGEXACT;
    return CB_ERR;
  }
  // Each case leaves by break so that the decrement at the end is reached; a return inside the
  // switch would leave the count raised and mute the user's later actions.
  ++h->suppress;
  LRESULT answer = 0;
  switch (msg) {
    case CB_ADDSTRING:
      Insert(h, -1, reinterpret_cast<const char*>(lParam));
      break;
    case CB_INSERTSTRING:
      // Compared as signed, so -1 passes and Insert appends. An index equal to the count appends
      // too; with 3 items, 4 is refused.
      if (static_cast<intptr_t>(wParam) > static_cast<intptr_t>(h->items.size())) {
        answer = CB_ERR;
      } else {
        Insert(h, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam));
      }
      break;
    case CB_DELETESTRING:
      if (!ValidIndex(h, wParam)) {
        answer = CB_ERR;
        break;
      }
      if (Native(h)) gtk_combo_box_text_remove(Native(h), static_cast<int>(wParam));
      h->items.erase(h->items.begin() + static_cast<long>(wParam));
      break;
    case CB_GETCOUNT:
      answer = static_cast<LRESULT>(h->items.size());
      break;
    case CB_GETCURSEL:
      answer = Native(h) ? gtk_combo_box_get_active(GTK_COMBO_BOX(h->native)) : -1;
      break;
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      // An editable combo can hold typed text with no row selected; an index of -1 then yields an
      // empty string instead of CB_ERR.
      if (h->editable && static_cast<intptr_t>(wParam) < 0) {
        if (msg == CB_GETLBTEXT && lParam) *reinterpret_cast<char*>(lParam) = 0;
        answer = 0;
      } else if (!ValidIndex(h, wParam)) {
        answer = CB_ERR;
      } else {
        const std::string& t = h->items[wParam];
        if (msg == CB_GETLBTEXT && lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
        answer = static_cast<LRESULT>(t.size());
      }
      break;
    }
    case CB_RESETCONTENT:
      if (Native(h)) gtk_combo_box_text_remove_all(Native(h));
      h->items.clear();
      break;
    case CB_SETCURSEL: {
      bool valid = ValidIndex(h, wParam);
      // An index out of range clears the selection and empties the entry if there is one. A list
      // then answers CB_ERR, while an editable combo answers wParam whatever it was.
      if (Native(h)) gtk_combo_box_set_active(GTK_COMBO_BOX(h->native), valid ? static_cast<int>(wParam) : -1);
      if (!valid && EntryOf(h)) gtk_entry_set_text(EntryOf(h), "");
      answer = h->editable ? static_cast<LRESULT>(wParam) : valid ? static_cast<LRESULT>(wParam) : CB_ERR;
      break;
    }
    case CB_FINDSTRINGEXACT: {
      answer = CB_ERR;
      const char* text = reinterpret_cast<const char*>(lParam);
      for (size_t i = 0; text && i < h->items.size(); ++i) {
        if (h->items[i] == text) {
          answer = static_cast<LRESULT>(i);
          break;
        }
      }
      break;
    }
    case WM_ENABLE:
      if (h->native) gtk_widget_set_sensitive(h->native, wParam != 0);
      break;
    case WM_SIZE:
      if (h->native) SetViewFrame(h->native, ClientFrame(hwnd));
      break;
    default:
      *handled = false;
  }
  --h->suppress;
  return answer;
}

LRESULT ComboPopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    // The type is compared whole, since CBS_DROPDOWNLIST (3) also contains the bit of CBS_DROPDOWN
    // (2). The procedure is switched before Build so that messages sent during it already reach
    // ComboBoxProc.
    if ((hwnd->style & 0xF) == CBS_DROPDOWN) {
      hwnd->wndProc = ComboBoxProc;
      Build(hwnd, true);
    } else {
      Build(hwnd, false);
    }
    return 0;
  }
  if (msg == WM_DESTROY) {
    delete ComboOf(hwnd);
    hwnd->userData2 = nullptr;
    return 0;
  }
  bool handled;
  LRESULT answer = ItemMessage(hwnd, ComboOf(hwnd), msg, wParam, lParam, &handled);
  return handled ? answer : DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboHolder* h = ComboOf(hwnd);
  GtkEntry* entry = EntryOf(h);
  switch (msg) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text || !h) return 0;
      // Held over both changes so that neither is reported as the user's. An item equal to the
      // text also becomes the active row; otherwise only the entry changes.
      ++h->suppress;
      if (entry) gtk_entry_set_text(entry, ValidUtf8(text).c_str());
      for (size_t i = 0; i < h->items.size(); ++i) {
        if (h->items[i] == text) {
          gtk_combo_box_set_active(GTK_COMBO_BOX(h->native), static_cast<int>(i));
          break;
        }
      }
      --h->suppress;
      return 0;
    }
    case WM_GETTEXT:
      if (entry && lParam && wParam) CopyOut(gtk_entry_get_text(entry), reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
      return 0;
    case WM_GETTEXTLENGTH:
      // Counts bytes of UTF-8 without the terminator, so one accented letter can count as 2.
      return entry ? static_cast<LRESULT>(std::strlen(gtk_entry_get_text(entry))) : 0;
  }
  return ComboPopupProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterComboClass() { RegisterControlClass("COMBOBOX", CS_DBLCLKS, ComboPopupProc, nullptr); }
