// BUTTON: push buttons, check boxes, radio buttons and group boxes on GTK
// buttons and frames. Radio groups are the layer's (WS_GROUP walk); each GTK
// radio button has a hidden partner so it can be cleared on its own.
#include "platform/controls.h"

#include <cstdlib>
#include <cstring>

#include "platform/controls_pvt.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

// Runs the BUTTON window class. ButtonWndProc makes a holder at WM_CREATE, BuildNative gives it
// the GTK widget the style bits call for, and later messages act on that widget through the
// holder. A user's click enters at OnClicked, which settles the new state before it moves the
// focus and sends BN_CLICKED to the parent. Changes made by code go through SetState, whose
// suppress count stops GTK's resulting signals from being taken for clicks.
int ButtonStyleOf(HWND hwnd);

namespace {

int ButtonStyle(HWND hwnd) { return static_cast<int>(hwnd->style & BS_TYPEMASK); }

// BS_CHECKBOX to BS_AUTO3STATE is 2 to 6, which takes in BS_RADIOBUTTON (4); BS_AUTORADIOBUTTON is
// 9 and has to be named apart.
bool IsColoredStyle(int s) { return (s >= BS_CHECKBOX && s <= BS_AUTO3STATE) || s == BS_AUTORADIOBUTTON; }
bool IsCheckStyle(int s) { return s == BS_CHECKBOX || s == BS_AUTOCHECKBOX || s == BS_3STATE || s == BS_AUTO3STATE; }
bool IsRadioStyle(int s) { return s == BS_RADIOBUTTON || s == BS_AUTORADIOBUTTON; }
bool IsPushStyle(int s) { return s == BS_PUSHBUTTON || s == BS_DEFPUSHBUTTON || s == BS_USERBUTTON; }

// Mixed is tested first because SetState leaves a mixed button active as well, so the active flag
// alone would read as checked. Push buttons, group boxes and a missing widget answer
// BST_UNCHECKED.
int GetState(ControlHolder* h) {
  if (!h || !h->native || !GTK_IS_TOGGLE_BUTTON(h->native)) return BST_UNCHECKED;
  GtkToggleButton* t = GTK_TOGGLE_BUTTON(h->native);
  if (gtk_toggle_button_get_inconsistent(t)) return BST_INDETERMINATE;
  return gtk_toggle_button_get_active(t) ? BST_CHECKED : BST_UNCHECKED;
}

// Setting the active flag makes GTK emit "clicked", so suppress is raised meanwhile and OnClicked
// returns at once. It is a count, so nested changes stay muted until the outermost ends.
void SetState(ControlHolder* h, int state) {
  if (!h || !h->native || !GTK_IS_TOGGLE_BUTTON(h->native)) return;
  ++h->suppress;
  GtkToggleButton* t = GTK_TOGGLE_BUTTON(h->native);
  if (state == BST_INDETERMINATE) {
    gtk_toggle_button_set_inconsistent(t, TRUE);
    gtk_toggle_button_set_active(t, TRUE);
  } else {
    gtk_toggle_button_set_inconsistent(t, FALSE);
    if (state == BST_CHECKED) {
      gtk_toggle_button_set_active(t, TRUE);
    } else if (h->partner) {
      // GTK won't switch off the active radio button of a group directly; turning on the hidden
      // partner clears it.
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(h->partner), TRUE);
    } else {
      gtk_toggle_button_set_active(t, FALSE);
    }
  }
  h->checkState = state;
  --h->suppress;
}

// Clears the other auto radio buttons of b's group.
void ClearRadioGroup(HWND b) {
  // The group starts at the nearest automatic radio button with WS_GROUP at or before b and runs
  // up to the next such button; other controls in between do not end it. For A (WS_GROUP), B, C, D
  // (WS_GROUP) and b = C, A and B are cleared and the walk stops at D. Without a starting button
  // nothing is cleared.
  HWND first = nullptr;
  for (HWND s = GetWindow(b, GW_HWNDFIRST); s; s = s->nextSibling) {
    if (ButtonStyleOf(s) == BS_AUTORADIOBUTTON && (s->style & WS_GROUP)) first = s;
    if (s == b) break;
  }
  if (!first) return;
  for (HWND s = first; s; s = s->nextSibling) {
    if (s != first && ButtonStyleOf(s) == BS_AUTORADIOBUTTON && (s->style & WS_GROUP)) break;
    // State 0 does not start another group walk in ButtonWndProc, so this cannot recurse.
    if (s != b && ButtonStyleOf(s) == BS_AUTORADIOBUTTON) SendMessage(s, BM_SETSTATE, 0, 0);
  }
}

void ApplyTitle(HWND hwnd, const std::string& title) {
  ControlHolder* h = HolderOf(hwnd);
  if (!h || !h->native) return;
  std::string valid = ValidUtf8(title.c_str());
  int s = ButtonStyle(hwnd);
  GtkWidget* label = nullptr;
  if (GTK_IS_FRAME(h->native)) {
    gtk_frame_set_label(GTK_FRAME(h->native), valid.c_str());
    label = gtk_frame_get_label_widget(GTK_FRAME(h->native));
  } else if (GTK_IS_BUTTON(h->native)) {
    gtk_button_set_label(GTK_BUTTON(h->native), valid.c_str());
    label = gtk_bin_get_child(GTK_BIN(h->native));
  }
  if (IsColoredStyle(s) || s == BS_GROUPBOX) {
    COLORREF color;
    if (AskControlColor(hwnd, WM_CTLCOLORBTN, &color, nullptr, reinterpret_cast<LPARAM>(hwnd))) {
      SetLabelColor(label, &color);
    }
  }
}

// A click on a radio button sets it on, as native radio buttons do, and an
// automatic one clears the others of its group.
void ClickRadio(HWND hwnd, ControlHolder* h) {
  if (GetState(h) != BST_CHECKED) SetState(h, BST_CHECKED);
  if (ButtonStyle(hwnd) == BS_AUTORADIOBUTTON) ClearRadioGroup(hwnd);
}

void OnClicked(GtkButton* button, gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  ControlHolder* h = HolderOf(hwnd);
  if (!IsWindow(hwnd) || !h || h->suppress || h->native != GTK_WIDGET(button)) return;
  // Pressed over the accessibility bus in a window behind a modal loop:
  // GTK has toggled the box already, which goes back.
  if (BehindModal(GTK_WIDGET(button))) {
    if (GTK_IS_TOGGLE_BUTTON(button)) SetState(h, h->checkState);
    return;
  }
  int s = ButtonStyle(hwnd);
  if (s == BS_3STATE || s == BS_AUTO3STATE) {
    // The state before the click, then the next state of a three-state
    // switch (on, off, mixed); the auto kind replaces what that produced.
    GtkToggleButton* t = GTK_TOGGLE_BUTTON(button);
    // GTK flips the active flag before this handler runs, so active now means the button was off
    // before. The click leaves the inconsistent flag alone, so mixed can be read directly.
    int before = gtk_toggle_button_get_inconsistent(t) ? BST_INDETERMINATE
                 : gtk_toggle_button_get_active(t)     ? BST_UNCHECKED
                                                       : BST_CHECKED;
    int produced = before == BST_CHECKED ? BST_UNCHECKED : before == BST_UNCHECKED ? BST_INDETERMINATE : BST_CHECKED;
    int shown = produced;
    if (s == BS_AUTO3STATE) {
      // The second step turns the cycle round. BS_3STATE goes off, mixed, on, off; BS_AUTO3STATE
      // goes off, on, mixed, off: from off, produced is mixed and shown is on.
      shown = produced == BST_CHECKED ? BST_UNCHECKED : produced == BST_UNCHECKED ? BST_INDETERMINATE : BST_CHECKED;
    }
    SetState(h, shown);
  } else if (IsRadioStyle(s)) {
    ClickRadio(hwnd, h);
  }
  // Check boxes keep the toggle GTK made, so the state is read back from the widget. It is stored
  // before SetFocus, whose messages can run code that destroys the window; h is not touched after
  // that, and the window is checked again before the parent is told.
  h->checkState = GetState(h);
  SetFocus(hwnd);
  if (IsWindow(hwnd)) NotifyParent(hwnd, BN_CLICKED);
}

void BuildNative(HWND hwnd, const std::string& title) {
  ControlHolder* h = HolderOf(hwnd);
  if (!h || !hwnd->nsView) return;
  if (h->native) {
    RemoveFromSuperview(h->native);
    h->native = nullptr;
  }
  if (h->partner) {
    g_object_unref(h->partner);
    h->partner = nullptr;
  }
  int s = ButtonStyle(hwnd);
  GtkWidget* native = nullptr;
  if (IsPushStyle(s)) {
    native = gtk_button_new();
  } else if (IsCheckStyle(s)) {
    native = gtk_check_button_new();
  } else if (IsRadioStyle(s)) {
    // The partner is never put in a container, so the holder owns the reference sunk here and
    // gives it up on a rebuild or at WM_DESTROY. It starts active, which leaves the visible button
    // off.
    h->partner = gtk_radio_button_new(nullptr);
    g_object_ref_sink(h->partner);
    native = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(h->partner));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(h->partner), TRUE);
  } else if (s == BS_GROUPBOX) {
    native = gtk_frame_new(nullptr);
  } else if (s == BS_PUSHBOX || s > BS_OWNERDRAW) {
    // Undefined kinds are made as plain push buttons so they exist and work.
    native = gtk_button_new();
  }
  if (!native) return;  // owner-drawn: the window draws itself
  h->native = native;
  // A rebuild through BM_SETSTYLE starts unchecked: the old widget's state is not carried over.
  h->checkState = BST_UNCHECKED;
  AttachNative(hwnd, native);
  if (GTK_IS_BUTTON(native)) {
    g_signal_connect(native, "clicked", G_CALLBACK(OnClicked), hwnd);
    gtk_widget_set_sensitive(native, !(hwnd->style & WS_DISABLED));
  }
  if (!title.empty()) ApplyTitle(hwnd, title);
}

LRESULT ButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ControlHolder* h = HolderOf(hwnd);
  int s = ButtonStyle(hwnd);
  switch (msg) {
    case WM_CREATE: {
      hwnd->userData2 = new ControlHolder;
      const char* text = CreationText(lParam);
      if (text) {
        std::string stripped = StripAmpersands(text);
        std::free(hwnd->text);
        hwnd->text = strdup(stripped.c_str());
      }
      BuildNative(hwnd, hwnd->text ? hwnd->text : "");
      return 0;
    }
    case WM_DESTROY:
      hwnd->userData2 = nullptr;
      if (h && h->partner) g_object_unref(h->partner);
      delete h;
      return 0;
    case WM_SIZE:
      if (h && h->native) SetViewFrame(h->native, ClientFrame(hwnd));
      return 0;
    case WM_ENABLE:
      if (h && h->native && s != BS_GROUPBOX) gtk_widget_set_sensitive(h->native, wParam != 0);
      return 0;
    case WM_SETTEXT: {
      if (hwnd->style & (BS_ICON | BS_BITMAP)) return 0;
      std::string stripped = StripAmpersands(reinterpret_cast<const char*>(lParam));
      DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(stripped.c_str()));
      ApplyTitle(hwnd, stripped);
      return 1;
    }
    case WM_NCHITTEST:
      if (s == BS_GROUPBOX) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      switch (s) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return DLGC_RADIOBUTTON;
        case BS_PUSHBOX: case 12: case 13: case 14: case 15: return DLGC_BUTTON;
        default: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      }
    case BM_GETCHECK:
    case BM_GETSTATE:
      return GetState(h);
    case BM_SETCHECK:
    case BM_SETSTATE:
      // wParam is unsigned, so a negative value arrives as a huge one and is ignored along with
      // everything above 2. Setting a state by message sends no BN_CLICKED.
      if (wParam <= BST_INDETERMINATE) {
        SetState(h, static_cast<int>(wParam));
        if (wParam == BST_CHECKED && s == BS_AUTORADIOBUTTON) ClearRadioGroup(hwnd);
      }
      return 0;
    case BM_SETSTYLE:
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(wParam));
      BuildNative(hwnd, hwnd->text ? hwnd->text : "");
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      // As a click: the keyboard's arrows choose a radio button so.
      if (IsRadioStyle(s)) {
        ClickRadio(hwnd, h);
        h->checkState = GetState(h);
      }
      NotifyParent(hwnd, BN_CLICKED);
      return 0;
    case BM_SETIMAGE:
    case BM_GETIMAGE:
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// Answers -1, which matches no button style, for a dead window or one of another class, so
// ClearRadioGroup can ask about any sibling. A button whose window procedure has been replaced
// also answers -1.
int ButtonStyleOf(HWND hwnd) {
  if (!IsWindow(hwnd) || !hwnd->className) return -1;
  if (hwnd->wndProc != ButtonWndProc) return -1;
  return static_cast<int>(hwnd->style & BS_TYPEMASK);
}

void RegisterButtonClass() { RegisterControlClass("BUTTON", CS_DBLCLKS, ButtonWndProc, nullptr); }

UINT CheckDlgButton(HWND dialog, int id, UINT state) {
  return static_cast<BYTE>(SendMessage(GetDlgItem(dialog, id), BM_SETCHECK, state, 0));
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

// Both ends of the range are included. With ids 10 to 12 and checkedId 11, 10 and 12 are cleared
// and 11 is set; a checkedId outside the range clears them all.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkedId) {
  if (lastId < firstId) return FALSE;
  for (int id = firstId; id <= lastId; ++id) {
    SendMessage(GetDlgItem(dialog, id), BM_SETCHECK, id == checkedId ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
