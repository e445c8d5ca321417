// Menus: the menu records behind HMENU, menu templates, the Win32 menu calls,
// the menu bar with the application menu in front, and GTK menus built from
// the records. GTK menu shells are views of a record: every shell showing a
// menu is listed in it and follows its changes (states in place, item lists
// by refilling), so the records stay the one truth and tests can read them
// without a display.
#include "platform/menu.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/inputhold_pvt.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/resource.h"
#include "platform/view_pvt.h"
#include "platform/window.h"

namespace {

enum MenuAction {
  kActNone,         // items with a submenu, unwired application-menu items
  kActHit,          // WM_COMMAND with the tag to the menu's target
  kActPreferences,  // WM_COMMAND with the Preferences id to the main-menu window
  kActAbout,        // WM_COMMAND with the About id to the main-menu window
  kActQuit,         // WM_CLOSE to the main-menu window
  kActTerminate,    // Quit before the program wired it: end the run loop
  kActHide,
};

struct MyNSMenu;

struct MenuItem {
  std::string title;
  uint32_t tag = 0;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  MenuAction action = kActHit;
  MyNSMenu* submenu = nullptr;  // referenced by the item
  uint32_t keyChar = 0;         // key equivalent, 0 for none
  uint32_t keyMods = 0;         // kMod* flags of keys.h
  int mnemonic = -1;            // byte offset in the title of the "&" letter, -1 for none
};

struct MyNSMenu {
  int refs = 1;
  std::string title;
  HWND hTarget = nullptr;
  MyNSMenu* rootMenu = nullptr;  // not referenced: looked up among the live menus
  std::vector<MenuItem*> items;
  std::vector<GtkWidget*> shells;  // GTK menu shells that show this menu
};

// Trees deeper than this are programming errors (a menu inside itself); the
// walks stop there instead of recursing without end.
constexpr int kMaxDepth = 32;

const char* const kMenuKey = "qm-menu";
const char* const kItemKey = "qm-menu-item";
const char* const kAppName = "Quillmere";

std::set<MyNSMenu*>& LiveMenus() {
  static auto& live = *new std::set<MyNSMenu*>();
  return live;
}

MyNSMenu* AsMenu(void* handle) {
  MyNSMenu* m = static_cast<MyNSMenu*>(handle);
  return m && LiveMenus().count(m) ? m : nullptr;
}

MyNSMenu* gBar = nullptr;      // the menu bar's menu, referenced
MyNSMenu* gAppMenu = nullptr;  // the application menu, referenced
HWND gMainMenuWindow = nullptr;
int gPid = 0, gAid = 0;
CommandRelay gRelay = nullptr;
GtkWidget* gBarWindow = nullptr;
GtkWidget* gBarWidget = nullptr;
GtkWidget* gOpenPopup = nullptr;
// While OpenContextMenuByKey's right click runs: the window whose focus the
// menu gives back, or null.
HWND gKeyboardMenuFocus = nullptr;
bool gKeyboardMenuOpened = false;
bool gSyncing = false;  // set while the layer itself changes a check item
constexpr guint kShowHeldMs = 150;  // a client lock's greying shows after this
bool gHeld = false;     // a modal loop runs: the bar holds its items
bool gShownHeld = false;  // what the bar's widgets show of gHeld
guint gShowHeldSource = 0;

MyNSMenu* NewMenu(const std::string& title) {
  MyNSMenu* m = new MyNSMenu;
  m->title = title;
  LiveMenus().insert(m);
  return m;
}

void Retain(MyNSMenu* m) {
  if (m) ++m->refs;
}

void Release(MyNSMenu* m) {
  if (!m || --m->refs > 0) return;
  LiveMenus().erase(m);
  for (GtkWidget* shell : m->shells) g_object_set_data(G_OBJECT(shell), kMenuKey, nullptr);
  for (MenuItem* it : m->items) {
    Release(it->submenu);
    delete it;
  }
  delete m;
}

void ReleaseMenuData(gpointer data) { Release(AsMenu(data)); }

MenuItem* NewSeparator() {
  MenuItem* it = new MenuItem;
  it->separator = true;
  it->action = kActNone;
  return it;
}

MenuItem* NewItem(const std::string& title, uint32_t tag, MenuAction action) {
  MenuItem* it = new MenuItem;
  it->title = title;
  it->tag = tag;
  it->action = action;
  return it;
}

// Stands in for the interface file of the bundle: the application menu.
MyNSMenu* ApplicationMenuRecord() {
  if (gAppMenu) return gAppMenu;
  gAppMenu = NewMenu(kAppName);
  std::string name = kAppName;
  gAppMenu->items = {NewItem("About " + name, 0, kActNone), NewSeparator(),
                     NewItem("Preferences\u2026", 0, kActNone), NewSeparator(),
                     NewItem("Hide " + name, 0, kActHide), NewSeparator(),
                     NewItem("Quit " + name, 0, kActTerminate)};
  return gAppMenu;
}

MyNSMenu* MenuBarRecord() {
  if (gBar) return gBar;
  gBar = NewMenu("MainMenu");
  MenuItem* app = NewItem(kAppName, 0, kActNone);
  app->submenu = ApplicationMenuRecord();
  Retain(app->submenu);
  gBar->items.push_back(app);
  return gBar;
}

// The application menu is not counted in the menu bar's positions.
size_t Offset(const MyNSMenu* m) {
  return m == gBar && !m->items.empty() && m->items[0]->submenu == gAppMenu && gAppMenu ? 1 : 0;
}

void SetTargetRoot(MyNSMenu* m, HWND target, MyNSMenu* root, int depth = 0) {
  if (!m || depth > kMaxDepth) return;
  m->hTarget = target;
  m->rootMenu = root;
  for (MenuItem* it : m->items) SetTargetRoot(it->submenu, target, root, depth + 1);
}

MyNSMenu* FindWithTag(MyNSMenu* m, uint32_t tag, int depth = 0) {
  if (!m || depth > kMaxDepth) return nullptr;
  for (MenuItem* it : m->items) {
    if (it->tag == tag) return m;
  }
  for (MenuItem* it : m->items) {
    if (MyNSMenu* found = FindWithTag(it->submenu, tag, depth + 1)) return found;
  }
  return nullptr;
}

MenuItem* ItemWithTag(MyNSMenu* m, uint32_t tag) {
  for (MenuItem* it : m->items) {
    if (it->tag == tag) return it;
  }
  return nullptr;
}

MenuItem* ItemAtPosition(MyNSMenu* m, UINT position) {
  size_t index = static_cast<size_t>(position) + Offset(m);
  return index < m->items.size() ? m->items[index] : nullptr;
}

MenuItem* FindItem(MyNSMenu* m, UINT item, BOOL byPosition) {
  if (byPosition) return ItemAtPosition(m, item);
  MyNSMenu* holder = FindWithTag(m, item);
  return holder ? ItemWithTag(holder, item) : nullptr;
}

// "&x" shows as "x" and "&&" as "&"; *mnemonic is where the first "&x"'s
// letter lands in the result, -1 without one.
std::string DropAmpersands(const char* text, int* mnemonic = nullptr) {
  std::string out;
  if (mnemonic) *mnemonic = -1;
  for (const char* p = text; *p; ++p) {
    if (*p == '&') {
      if (!*++p) break;
      if (*p != '&' && mnemonic && *mnemonic < 0 && static_cast<unsigned char>(*p) > ' ') {
        *mnemonic = static_cast<int>(out.size());
      }
    }
    out += *p;
  }
  return out;
}

void Relay(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd || !IsWindow(hwnd)) return;
  if (gRelay) {
    gRelay(hwnd, msg, wParam, lParam);
  } else {
    SendMessage(hwnd, msg, wParam, lParam);
  }
}

// While a modal loop runs, the bar's menus are greyed and of the application
// menu only Hide and Quit stay: every other item would act on the program
// from inside the loop. Context menus belong to the windows they open on.
bool PassesModal(const MyNSMenu* m, const MenuItem* it) {
  if (m == gBar) return it->submenu && it->submenu == gAppMenu;
  if (m == gAppMenu) return it->action == kActQuit || it->action == kActTerminate || it->action == kActHide;
  return false;
}

bool IsBarMenu(const MyNSMenu* m) { return m && (m == gBar || m == gAppMenu); }

bool ShownEnabled(const MyNSMenu* m, const MenuItem* it) {
  return it->enabled && (!gHeld || !IsBarMenu(m) || PassesModal(m, it));
}

void Perform(MyNSMenu* m, MenuItem* it) {
  switch (it->action) {
    case kActNone: break;
    case kActHit: Relay(m->hTarget, WM_COMMAND, it->tag, 0); break;
    case kActPreferences: Relay(gMainMenuWindow, WM_COMMAND, static_cast<WPARAM>(gPid), 0); break;
    case kActAbout: Relay(gMainMenuWindow, WM_COMMAND, static_cast<WPARAM>(gAid), 0); break;
    case kActQuit: QuitAsApplicationMenuDoes(); break;
    case kActTerminate: PostQuitMessage(0); break;
    case kActHide: HideApplication(); break;
  }
}

// ---- GTK views of the records ----

void AttachShell(GtkWidget* shell, MyNSMenu* m, int depth);

// The GDK key a key equivalent shows as: the function-key characters of the
// key table map to their keys, other characters to the key that types them.
guint KeyvalOf(uint32_t character) {
  if (character >= 0xF704 && character <= 0xF726) return GDK_KEY_F1 + (character - 0xF704);
  switch (character) {
    case 0xF700: return GDK_KEY_Up;
    case 0xF701: return GDK_KEY_Down;
    case 0xF702: return GDK_KEY_Left;
    case 0xF703: return GDK_KEY_Right;
    case 0xF728: return GDK_KEY_Delete;
    case 0xF729: return GDK_KEY_Home;
    case 0xF72B: return GDK_KEY_End;
    case 0xF72C: return GDK_KEY_Page_Up;
    case 0xF72D: return GDK_KEY_Page_Down;
    case 0x7F: case 0x08: return GDK_KEY_BackSpace;
    case 0x1B: return GDK_KEY_Escape;
    case 0x0D: case 0x03: return GDK_KEY_Return;
    case 0x09: return GDK_KEY_Tab;
  }
  return gdk_unicode_to_keyval(character);
}

void ShowShortcut(GtkWidget* widget, const MenuItem* it) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
  if (!label || !GTK_IS_ACCEL_LABEL(label)) return;
  guint mods = 0;
  if (it->keyMods & kModShift) mods |= GDK_SHIFT_MASK;
  if (it->keyMods & kModControl) mods |= GDK_CONTROL_MASK;
  // Command shortcuts are shown as Ctrl, the key Linux users press for them.
  if (it->keyMods & kModCommand) mods |= GDK_CONTROL_MASK;
  gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), it->keyChar ? KeyvalOf(it->keyChar) : 0,
                            static_cast<GdkModifierType>(it->keyChar ? mods : 0));
}

MyNSMenu* ShellMenu(GtkWidget* shell) {
  return shell ? AsMenu(g_object_get_data(G_OBJECT(shell), kMenuKey)) : nullptr;
}

// Whether a window of this program other than the strip holds the keyboard
// (the strip's open menu holds a grab, which GTK counts as active).
bool OwnWindowActive() {
  GList* all = gtk_window_list_toplevels();
  bool active = false;
  for (GList* l = all; l && !active; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    active = l->data != gBarWindow && gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL &&
             gtk_window_is_active(w);
  }
  g_list_free(all);
  return active;
}

// The open menus are found among these; a choice sets gChoosing while it
// waits for its window.
std::vector<GtkWidget*> gMenuShells;
bool gChoosing = false;

gboolean EndActivationWait(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// The strip never takes the focus, so a choice clicked on it while another
// program holds the keyboard would leave that program active, and the
// window manager keeps a dialog the command opens, transient for a window
// the user is not in, from taking the keyboard. A click on the strip is the
// user asking for this program: the target's window asks to be active with
// the click's time (which the window manager weighs against the user's
// last input) and the command runs once it is, or after a second. A choice
// made without an event (by the accessibility bus or a test) changes
// nothing.
void ActivateForChoice(HWND target) {
  GtkWidget* top = target && IsWindow(target) ? target->parentNSWindow : nullptr;
  const guint32 time = gtk_get_current_event_time();
  if (!top || !GTK_IS_WINDOW(top) || !gtk_widget_get_visible(top) || time == GDK_CURRENT_TIME ||
      OwnWindowActive())
    return;
  gtk_window_present_with_time(GTK_WINDOW(top), time);
  // The loop may destroy the window: held, it is read safely, and the wait
  // ends with it.
  g_object_ref(top);
  const bool outer = gChoosing;
  gChoosing = true;
  bool late = false;
  const guint bound = g_timeout_add(1000, EndActivationWait, &late);
  while (!late && IsWindow(target) && !gtk_window_is_active(GTK_WINDOW(top)))
    g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(bound);
  gChoosing = outer;
  g_object_unref(top);
}

// Whether an item widget lies in a context menu (TrackPopupMenu's), at any
// depth of its submenus, rather than in a menu bar's.
bool InPopup(GtkWidget* item) {
  for (GtkWidget* shell = gtk_widget_get_parent(item); shell && GTK_IS_MENU(shell);) {
    if (g_object_get_data(G_OBJECT(shell), "qm-popup-menu")) return true;
    GtkWidget* attach = gtk_menu_get_attach_widget(GTK_MENU(shell));
    shell = attach ? gtk_widget_get_parent(attach) : nullptr;
  }
  return false;
}

// Whether the record is still an item of the live menu `m`.
bool Holds(MyNSMenu* m, MenuItem* it) {
  return AsMenu(m) && std::find(m->items.begin(), m->items.end(), it) != m->items.end();
}

void OnItemActivate(GtkWidget* widget, gpointer) {
  if (gSyncing) return;
  MyNSMenu* m = ShellMenu(gtk_widget_get_parent(widget));
  MenuItem* it = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(widget), kItemKey));
  if (!Holds(m, it)) return;
  if (GTK_IS_CHECK_MENU_ITEM(widget)) {
    // GTK toggled the mark; the program owns the check state.
    gSyncing = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), it->checked);
    gSyncing = false;
  }
  if (it->submenu) return;
  // Under a client's hold a choice is refused aloud, as every other input
  // is: one from a context menu opened before the hold would act on what
  // the client changes, under its open change too.
  if (RefusedUnderHold(widget)) return;
  // Also when an item of a greyed menu is activated another way (over the
  // accessibility bus).
  if (gHeld && !InPopup(widget) && !PassesModal(m, it)) return;
  // A context menu was opened from one of the program's own windows: its
  // choice runs at once, before the input that follows it (a drag in the
  // mode just chosen), which the wait would hand to the window first.
  if (!InPopup(widget)) ActivateForChoice(m->hTarget ? m->hTarget : gMainMenuWindow);
  // The wait for the window manager may have dropped the item, or rebuilt
  // its widget (a check mark set): the record tells, not the widget.
  if (Holds(m, it)) Perform(m, it);
}

// The title as GTK's mnemonic label writes it: the "&" letter underlined
// ("_x"), the title's own underscores doubled.
std::string MnemonicLabel(const MenuItem* it) {
  std::string label;
  for (size_t i = 0; i < it->title.size(); ++i) {
    if (static_cast<int>(i) == it->mnemonic) label += '_';
    label += it->title[i];
    if (it->title[i] == '_') label += '_';
  }
  gchar* valid = g_utf8_make_valid(label.c_str(), -1);
  label = valid;
  g_free(valid);
  return label;
}

GtkWidget* NewItemWidget(MyNSMenu* m, MenuItem* it, int depth) {
  GtkWidget* w;
  if (it->separator) {
    w = gtk_separator_menu_item_new();
  } else {
    const std::string title = MnemonicLabel(it);
    // Checked items only get the check-mark kind, so unchecked ones show no
    // empty box.
    w = it->checked ? gtk_check_menu_item_new_with_mnemonic(title.c_str())
                    : gtk_menu_item_new_with_mnemonic(title.c_str());
    if (it->checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), TRUE);
    gtk_widget_set_sensitive(w, ShownEnabled(m, it));
    ShowShortcut(w, it);
    if (it->submenu && depth < kMaxDepth) {
      GtkWidget* sub = gtk_menu_new();
      AttachShell(sub, it->submenu, depth + 1);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
    }
    g_signal_connect(w, "activate", G_CALLBACK(OnItemActivate), nullptr);
  }
  g_object_set_data(G_OBJECT(w), kItemKey, it);
  gtk_widget_show(w);
  return w;
}

// The widget still shows the item as it is: same kind (separator, check
// mark) and the same submenu.
bool WidgetFits(GtkWidget* w, const MenuItem* it) {
  if (it->separator || GTK_IS_SEPARATOR_MENU_ITEM(w)) return it->separator && GTK_IS_SEPARATOR_MENU_ITEM(w);
  if (GTK_IS_CHECK_MENU_ITEM(w) != it->checked) return false;
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
  return (sub ? ShellMenu(sub) : nullptr) == it->submenu;
}

// Title, state and shortcut of a widget that stays.
void UpdateItemWidget(GtkWidget* w, const MyNSMenu* m, const MenuItem* it) {
  if (it->separator) return;
  gtk_menu_item_set_use_underline(GTK_MENU_ITEM(w), TRUE);
  gtk_menu_item_set_label(GTK_MENU_ITEM(w), MnemonicLabel(it).c_str());
  gtk_widget_set_sensitive(w, ShownEnabled(m, it));
  ShowShortcut(w, it);
}

void MoveChild(GtkWidget* shell, GtkWidget* w, int position) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  const int at = g_list_index(children, w);
  g_list_free(children);
  if (at == position) return;
  if (GTK_IS_MENU(shell)) {
    gtk_menu_reorder_child(GTK_MENU(shell), w, position);
    return;
  }
  g_object_ref(w);
  gtk_container_remove(GTK_CONTAINER(shell), w);
  gtk_menu_shell_insert(GTK_MENU_SHELL(shell), w, position);
  g_object_unref(w);
}

// Makes the shell show the record's items. The widgets of items that stay
// are kept, only those of items gone are destroyed: the program changes
// menus while they are shown (the File menu's recent files are rebuilt each
// time a menu of the bar opens, also while GTK pops up a submenu), and GTK
// goes on using the widgets it shows.
void FillShell(GtkWidget* shell, MyNSMenu* m) {
  std::set<MenuItem*> wanted(m->items.begin(), m->items.end());
  std::map<MenuItem*, GtkWidget*> kept;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* w = static_cast<GtkWidget*>(l->data);
    MenuItem* it = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), kItemKey));
    if (it && wanted.count(it) && !kept.count(it) && WidgetFits(w, it)) {
      kept[it] = w;
    } else {
      gtk_widget_destroy(w);
    }
  }
  g_list_free(children);
  int depth = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(shell), "qm-depth"));
  int position = 0;
  for (MenuItem* it : m->items) {
    auto k = kept.find(it);
    if (k == kept.end()) {
      gtk_menu_shell_insert(GTK_MENU_SHELL(shell), NewItemWidget(m, it, depth), position);
    } else {
      UpdateItemWidget(k->second, m, it);
      MoveChild(shell, k->second, position);
    }
    ++position;
  }
}

void OnShellDestroy(GtkWidget* shell, gpointer) {
  if (MyNSMenu* m = ShellMenu(shell)) {
    m->shells.erase(std::remove(m->shells.begin(), m->shells.end(), shell), m->shells.end());
  }
  g_object_set_data(G_OBJECT(shell), kMenuKey, nullptr);
  gMenuShells.erase(std::remove(gMenuShells.begin(), gMenuShells.end(), shell), gMenuShells.end());
}

void OnMenuShow(GtkWidget* shell, gpointer) {
  if (MyNSMenu* m = ShellMenu(shell)) NoteMenuWillOpen(m);
}

void AttachShell(GtkWidget* shell, MyNSMenu* m, int depth) {
  g_object_set_data(G_OBJECT(shell), kMenuKey, m);
  g_object_set_data(G_OBJECT(shell), "qm-depth", GINT_TO_POINTER(depth));
  m->shells.push_back(shell);
  g_signal_connect(shell, "destroy", G_CALLBACK(OnShellDestroy), nullptr);
  if (GTK_IS_MENU(shell)) {
    g_signal_connect(shell, "show", G_CALLBACK(OnMenuShow), nullptr);
    gMenuShells.push_back(shell);
  }
  FillShell(shell, m);
}

// The item list changed: every shell showing the menu is refilled.
void MenuChanged(MyNSMenu* m) {
  std::vector<GtkWidget*> shells = m->shells;
  for (GtkWidget* shell : shells) {
    if (ShellMenu(shell) == m) FillShell(shell, m);
  }
}

// One item's state changed: its widgets follow in place, or are replaced
// when the check mark needs the other kind of widget.
void ItemChanged(MyNSMenu* m, MenuItem* it) {
  std::vector<GtkWidget*> shells = m->shells;
  for (GtkWidget* shell : shells) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    int position = 0;
    for (GList* l = children; l; l = l->next, ++position) {
      GtkWidget* w = static_cast<GtkWidget*>(l->data);
      if (g_object_get_data(G_OBJECT(w), kItemKey) != it) continue;
      bool isCheck = GTK_IS_CHECK_MENU_ITEM(w);
      if (it->separator || isCheck != it->checked) {
        int depth = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(shell), "qm-depth"));
        gtk_widget_destroy(w);
        gtk_menu_shell_insert(GTK_MENU_SHELL(shell), NewItemWidget(m, it, depth), position);
        break;
      }
      UpdateItemWidget(w, m, it);
      break;
    }
    g_list_free(children);
  }
}

// The strip's screen rectangle: across the top of the first monitor, as
// tall as the menu bar it holds.
RECT StripRect() {
  GdkRectangle g{0, 0, 0, 0};
  if (GdkDisplay* display = gdk_display_get_default()) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, 0)) gdk_monitor_get_geometry(monitor, &g);
  }
  int height = gtk_widget_get_allocated_height(gBarWindow);
  if (gBarWidget) {
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(gBarWidget, &minimum, &natural);
    height = std::max(height, natural);
  }
  return RECT{g.x, g.y, g.x + g.width, g.y + height};
}

// Tells the window manager that the strip's band is taken, so its work area
// (and so every window placed on it) starts below the strip.
void ReserveStrip(GtkWidget* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (!gdkWindow) return;
  const RECT r = StripRect();
  // left, right, top, bottom, then the start and end of each edge's band.
  const long strut[12] = {0, 0, r.bottom, 0, 0, 0, 0, 0, r.left, r.right - 1, 0, 0};
  const GdkAtom cardinal = gdk_atom_intern_static_string("CARDINAL");
  gdk_property_change(gdkWindow, gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL"), cardinal, 32,
                      GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(strut), 12);
  gdk_property_change(gdkWindow, gdk_atom_intern_static_string("_NET_WM_STRUT"), cardinal, 32,
                      GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar*>(strut), 4);
}

void ShowMenuBar() {
  if (!HaveDisplay() || !gBar) return;
  if (!gBarWindow) {
    // The menu bar lives in a strip of its own across the top of the main
    // screen, outside every window, so no window's client area changes.
    gBarWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(gBarWindow);
    gtk_window_set_title(GTK_WINDOW(gBarWindow), kAppName);
    gtk_window_set_decorated(GTK_WINDOW(gBarWindow), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(gBarWindow), GDK_WINDOW_TYPE_HINT_DOCK);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(gBarWindow), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(gBarWindow), TRUE);
    gtk_window_set_keep_above(GTK_WINDOW(gBarWindow), TRUE);
    // Opening a menu grabs the input; the strip itself never takes the focus
    // from the program's windows.
    gtk_window_set_accept_focus(GTK_WINDOW(gBarWindow), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(gBarWindow), FALSE);
    // An alert or a chooser grabs the input of its window group: in a
    // group of its own the strip keeps its menus, so Quit reaches every
    // modal loop.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, GTK_WINDOW(gBarWindow));
    g_object_unref(group);
    int width = 800;
    if (GdkDisplay* display = gdk_display_get_default()) {
      if (GdkMonitor* monitor = gdk_display_get_monitor(display, 0)) {
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        width = g.width;
        gtk_window_move(GTK_WINDOW(gBarWindow), g.x, g.y);
      }
    }
    gtk_window_set_default_size(GTK_WINDOW(gBarWindow), width, 1);
    g_signal_connect(gBarWindow, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) { ReserveStrip(w); }),
                     nullptr);
    g_signal_connect_after(gBarWindow, "size-allocate",
                           G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer) { ReserveStrip(w); }), nullptr);
  }
  if (gBarWidget && ShellMenu(gBarWidget) == gBar) return;
  if (gBarWidget) gtk_widget_destroy(gBarWidget);
  gBarWidget = gtk_menu_bar_new();
  g_signal_connect(gBarWidget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     if (gBarWidget == w) gBarWidget = nullptr;
                   }),
                   nullptr);
  AttachShell(gBarWidget, gBar, 0);
  gtk_container_add(GTK_CONTAINER(gBarWindow), gBarWidget);
  gtk_widget_show(gBarWidget);
  gtk_widget_show(gBarWindow);
}

gboolean DestroyPopupLater(gpointer data) {
  GtkWidget* popup = static_cast<GtkWidget*>(data);
  if (gOpenPopup == popup) gOpenPopup = nullptr;
  gtk_widget_destroy(popup);
  g_object_unref(popup);
  return G_SOURCE_REMOVE;
}

// The choice is activated after the menu deactivates, so the menu goes only
// once the current event is done.
void ClosePopup(GtkWidget* popup) {
  if (g_object_get_data(G_OBJECT(popup), "qm-closing")) return;
  g_object_set_data(G_OBJECT(popup), "qm-closing", GINT_TO_POINTER(1));
  if (gOpenPopup == popup) gOpenPopup = nullptr;
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(popup));
  // A menu the keyboard opened gives the keyboard back where it was, before
  // the choice runs (which may move it on, to a dialog).
  HWND focus = static_cast<HWND>(g_object_get_data(G_OBJECT(popup), "qm-keyboard-focus"));
  if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
  g_idle_add(DestroyPopupLater, popup);
}

void OnPopupDeactivate(GtkWidget* popup, gpointer) { ClosePopup(popup); }

// Little-endian menu-template reader that never reads past the end.
struct MenuReader {
  const uint8_t* bytes;
  size_t size;
  size_t pos;
  bool ok = true;
  uint16_t Word() {
    if (pos + 2 > size) {
      ok = false;
      return 0;
    }
    uint16_t v = static_cast<uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    pos += 2;
    return v;
  }
  // UTF-16 units narrowed to one byte each, every "&" dropped; *mnemonic
  // is where the letter after the first single "&" lands, -1 without one.
  std::string Text(int* mnemonic = nullptr) {
    std::string s;
    bool marked = false;
    if (mnemonic) *mnemonic = -1;
    while (ok) {
      uint16_t u = Word();
      if (!u) break;
      char c = static_cast<char>(u & 0xFF);
      if (c == '&') {
        marked = !marked;
        continue;
      }
      if (marked && mnemonic && *mnemonic < 0 && static_cast<unsigned char>(c) > ' ') {
        *mnemonic = static_cast<int>(s.size());
      }
      marked = false;
      s += c;
    }
    return s;
  }
};

void ReadMenuItems(MenuReader& r, MyNSMenu* m, int depth) {
  while (r.ok) {
    uint16_t flags = r.Word();
    uint16_t id = (flags & MF_POPUP) ? 0 : r.Word();
    int mnemonic = -1;
    std::string text = r.Text(&mnemonic);
    if (!r.ok || (flags & MF_END)) return;  // the terminator of this list
    if (flags & MF_POPUP) {
      MyNSMenu* sub = NewMenu(text == "_Application_" ? "\uF8FF" : text);
      if (depth < kMaxDepth) ReadMenuItems(r, sub, depth + 1);
      MenuItem* it = NewItem(text, 0, kActNone);
      it->submenu = sub;
      it->mnemonic = mnemonic;
      m->items.push_back(it);
    } else if (id == 0) {
      m->items.push_back(NewSeparator());
    } else {
      m->items.push_back(NewItem(text, id, kActHit));
      m->items.back()->mnemonic = mnemonic;
    }
  }
}

}  // namespace

HMENU CreatePopupMenu() { return NewMenu(""); }

HMENU LoadMenu(HINSTANCE instance, int id) {
  const ResourceEntry* entry = FindResource(instance, id, RT_MENU);
  const uint8_t* bytes = LoadResource(instance, entry);
  if (!bytes || entry->size < 4) return nullptr;
  MenuReader r{bytes, static_cast<size_t>(entry->size), 0};
  if (r.Word() != 0) return nullptr;
  uint16_t offset = r.Word();
  r.pos = 4 + static_cast<size_t>(offset);
  MyNSMenu* root = NewMenu("Root");
  ReadMenuItems(r, root, 0);
  return root;
}

BOOL DestroyMenu(HMENU menu) {
  MyNSMenu* m = AsMenu(menu);
  if (!m) return FALSE;
  Release(m);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) { return hwnd && IsWindow(hwnd) ? AsMenu(hwnd->menu) : nullptr; }

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!hwnd || !IsWindow(hwnd)) return FALSE;
  MyNSMenu* m = AsMenu(menu);
  Retain(m);
  MyNSMenu* old = AsMenu(hwnd->menu);
  hwnd->menu = m;
  Release(old);
  if (!m || hwnd->parent) return TRUE;
  MyNSMenu* bar = MenuBarRecord();
  if (bar != m) {
    if (!bar->items.empty()) {
      MenuItem* app = bar->items.front();
      bar->items.erase(bar->items.begin());
      m->items.insert(m->items.begin(), app);
      MenuChanged(bar);
      MenuChanged(m);
    }
    Retain(m);
    gBar = m;
    Release(bar);
  }
  gMainMenuWindow = hwnd;
  SetTargetRoot(m, hwnd, m);
  ShowMenuBar();
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || position < 0) return nullptr;
  MenuItem* it = ItemAtPosition(m, static_cast<UINT>(position));
  return it ? it->submenu : nullptr;
}

BOOL IsMenu(HMENU menu) { return AsMenu(menu) != nullptr; }

int GetMenuItemCount(HMENU menu) {
  MyNSMenu* m = AsMenu(menu);
  return m ? static_cast<int>(m->items.size() - Offset(m)) : 0;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  MyNSMenu* m = AsMenu(menu);
  if (!m) return FALSE;
  auto at = m->items.end();
  if (flags == 0) {
    at = std::find_if(m->items.begin(), m->items.end(), [&](MenuItem* it) { return it->tag == item; });
  } else if (item < m->items.size()) {
    at = m->items.begin() + item;  // counts the application menu
  }
  if (at == m->items.end()) return TRUE;
  MenuItem* it = *at;
  m->items.erase(at);
  MenuChanged(m);
  Release(it->submenu);
  delete it;
  return TRUE;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || !info || (info->fMask & (MIIM_CHECKMARKS | MIIM_DATA))) return FALSE;
  size_t index;
  if (byPosition) {
    // Positions past the end (Win32's -1 among them) append.
    index = std::min(static_cast<size_t>(item) + Offset(m), m->items.size());
  } else {
    auto at = std::find_if(m->items.begin(), m->items.end(), [&](MenuItem* it) { return it->tag == item; });
    if (at == m->items.end()) return FALSE;
    index = static_cast<size_t>(at - m->items.begin());
  }
  MenuItem* it;
  if ((info->fMask & MIIM_TYPE) && (info->fType & MFT_SEPARATOR)) {
    it = NewSeparator();
  } else {
    bool titled = (info->fMask & MIIM_TYPE) && info->fType == MFT_STRING && info->dwTypeData;
    it = NewItem(titled ? info->dwTypeData : "", 0, kActHit);
    if (info->fMask & MIIM_STATE) {
      it->checked = (info->fState & MFS_CHECKED) != 0;
      it->enabled = (info->fState & MFS_GRAYED) == 0;
    }
    if (info->fMask & MIIM_SUBMENU) {
      it->action = kActNone;
      it->submenu = AsMenu(info->hSubMenu);
      Retain(it->submenu);
      SetTargetRoot(it->submenu, m->hTarget, m->rootMenu);
    }
    if (info->fMask & MIIM_ID) it->tag = info->wID;
  }
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(index), it);
  MenuChanged(m);
  return TRUE;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || !info || (info->fMask & (MIIM_CHECKMARKS | MIIM_DATA))) return FALSE;
  MenuItem* it = FindItem(m, item, byPosition);
  if (!it) return FALSE;
  if (info->fMask & MIIM_ID) info->wID = it->tag;
  if (info->fMask & MIIM_STATE) info->fState = (it->enabled ? 0u : MFS_GRAYED) | (it->checked ? MFS_CHECKED : 0u);
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->submenu;
  if (info->fMask & MIIM_TYPE) {
    if (it->separator) {
      info->fType = MFT_SEPARATOR;
      info->dwTypeData = nullptr;
    } else {
      info->fType = MFT_STRING;
      if (info->dwTypeData) {
        if (info->cch > 0) {
          size_t n = std::min(it->title.size(), static_cast<size_t>(info->cch) - 1);
          std::memcpy(info->dwTypeData, it->title.data(), n);
          info->dwTypeData[n] = 0;
        }
      } else {
        info->cch = static_cast<UINT>(it->title.size());
      }
    }
  }
  return TRUE;
}

BOOL SetMenuStateById(HMENU menu, UINT id, UINT state) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = state;
  return SetMenuItemInfo(menu, id, FALSE, &info);
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || !info || (info->fMask & (MIIM_CHECKMARKS | MIIM_DATA))) return FALSE;
  MyNSMenu* holder = m;
  if (!byPosition) holder = FindWithTag(m, item);
  MenuItem* it = FindItem(m, item, byPosition);
  if (!it || !holder) return FALSE;
  if (info->fMask & MIIM_ID) it->tag = info->wID;
  if (info->fMask & MIIM_STATE) {
    bool enabled = (info->fState & MFS_GRAYED) == 0;
    if (enabled != it->enabled) it->enabled = enabled;
    it->checked = (info->fState & MFS_CHECKED) != 0;
  }
  if (info->fMask & MIIM_SUBMENU) {
    MyNSMenu* sub = AsMenu(info->hSubMenu);
    Retain(sub);
    Release(it->submenu);
    it->submenu = sub;
    SetTargetRoot(sub, holder->hTarget, holder->rootMenu);
    MenuChanged(holder);
  }
  if ((info->fMask & MIIM_TYPE) && info->fType == MFT_STRING && info->dwTypeData) {
    it->title = DropAmpersands(info->dwTypeData, &it->mnemonic);
  }
  ItemChanged(holder, it);
  return TRUE;
}

bool IsMenuActive() {
  return gChoosing || std::any_of(gMenuShells.begin(), gMenuShells.end(), [](GtkWidget* shell) {
           return gtk_widget_get_mapped(shell) != FALSE;
         });
}

namespace {

// A menu opened from the keyboard: below the screen point, grabbing the
// keyboard of the key that opened it, its first item selected so arrows,
// Return and Escape work at once. False when the window is not on screen.
// Selects the menu's first usable item without popping up a submenu it
// opens: GTK would pop that up after its delay with no event to place and
// grab it by (our key handling runs before GTK's own), and a keyboard user
// opens it with Right.
void SelectFirstItemShut(GtkWidget* popup) {
  GtkWidget* first = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(popup));
  for (GList* l = children; l && !first; l = l->next) {
    GtkWidget* w = static_cast<GtkWidget*>(l->data);
    if (GTK_IS_MENU_ITEM(w) && !GTK_IS_SEPARATOR_MENU_ITEM(w) && gtk_widget_get_visible(w) &&
        gtk_widget_is_sensitive(w)) {
      first = w;
    }
  }
  g_list_free(children);
  if (!first) return;
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(first));
  if (sub) {
    g_object_ref(sub);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(first), nullptr);
  }
  gtk_menu_shell_select_item(GTK_MENU_SHELL(popup), first);
  if (sub) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(first), sub);
    g_object_unref(sub);
  }
}

bool PopupAtScreenPoint(GtkWidget* popup, HWND hwnd, int x, int y, const GdkEvent* trigger) {
  GdkWindow* at = hwnd->parentNSWindow ? gtk_widget_get_window(hwnd->parentNSWindow) : nullptr;
  if (!at || !gdk_window_is_viewable(at)) return false;
  int ox = 0, oy = 0;
  gdk_window_get_origin(at, &ox, &oy);
  GdkRectangle rect{x - ox, y - oy, 1, 1};
  GdkEvent* now = nullptr;
  if (!trigger) {
    // Outside an event (a test's direct message): opened by the keyboard now.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(at));
    now = gdk_event_new(GDK_NOTHING);
    if (seat && gdk_seat_get_keyboard(seat)) gdk_event_set_device(now, gdk_seat_get_keyboard(seat));
  }
  gtk_menu_popup_at_rect(GTK_MENU(popup), at, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger ? trigger : now);
  if (now) gdk_event_free(now);
  if (!gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(popup))) SelectFirstItemShut(popup);
  return true;
}

}  // namespace

LRESULT ContextPointAtCentre(HWND hwnd, LPARAM lParam) {
  POINT* at = reinterpret_cast<POINT*>(lParam);
  RECT r{};
  if (!at || !GetClientRect(hwnd, &r)) return 0;
  *at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return 1;
}

LRESULT DefContextMenu(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (!hwnd || !IsWindow(hwnd)) return 0;
  POINT at{};
  if (lParam == -1 && SendMessage(hwnd, WM_CONTEXTPOINT, 0, reinterpret_cast<LPARAM>(&at)) && IsWindow(hwnd)) {
    // The right click a person would make there: the window builds and
    // opens its own menu, with its item states, as it does for the mouse.
    const LPARAM point = MAKELPARAM(at.x, at.y);
    SendMessage(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, point);
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_RBUTTONUP, 0, point);
    return 0;
  }
  HWND parent = (hwnd->style & WS_CHILD) ? GetParent(hwnd) : nullptr;
  return parent && IsWindow(parent) ? SendMessage(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
}

bool OpenContextMenuByKey(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd) || gKeyboardMenuFocus) return false;
  // The modal loops' own rule: a window behind the innermost one takes no key.
  if (BehindModal(hwnd->parentNSWindow) || !IsWindowEnabled(hwnd)) return false;
  gKeyboardMenuFocus = hwnd;
  gKeyboardMenuOpened = false;
  SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
  gKeyboardMenuFocus = nullptr;
  return gKeyboardMenuOpened;
}

BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND hwnd, const RECT*) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || !hwnd || !IsWindow(hwnd)) return FALSE;
  SetTargetRoot(m, hwnd, m);
  if (!HaveDisplay()) return TRUE;
  if (gOpenPopup) ClosePopup(gOpenPopup);
  GtkWidget* popup = gtk_menu_new();
  g_object_ref_sink(popup);
  // The popup keeps the menu alive until it closes, whatever the caller does
  // with its reference meanwhile.
  Retain(m);
  g_object_set_data_full(G_OBJECT(popup), "qm-popup-menu", m, ReleaseMenuData);
  AttachShell(popup, m, 0);
  g_signal_connect(popup, "deactivate", G_CALLBACK(OnPopupDeactivate), nullptr);
  if (hwnd->parentNSWindow) {
    gtk_menu_set_screen(GTK_MENU(popup), gtk_widget_get_screen(hwnd->parentNSWindow));
  }
  gOpenPopup = popup;
  // GTK places and grabs for the popup by the event that opened it.
  GdkEvent* event = gtk_get_current_event();
  if (!event) event = CopyDispatchedEvent();
  if (gKeyboardMenuFocus) {
    g_object_set_data(G_OBJECT(popup), "qm-keyboard-focus", IsWindow(gKeyboardMenuFocus) ? gKeyboardMenuFocus : nullptr);
    gKeyboardMenuOpened = PopupAtScreenPoint(popup, hwnd, x, y, event);
    if (event) gdk_event_free(event);
    return TRUE;
  }
  if (event) {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), event);
    gdk_event_free(event);
    return TRUE;
  }
  // Called outside an event (from a posted message, a timer): at the
  // pointer over the window, when the window is on screen, opened by the
  // pointer now (an old event's time could make the popup's grab fail).
  GdkWindow* at = hwnd->parentNSWindow ? gtk_widget_get_window(hwnd->parentNSWindow) : nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (at && pointer && gdk_window_is_viewable(at)) {
    int x = 0, y = 0;
    gdk_window_get_device_position(at, pointer, &x, &y, nullptr);
    GdkRectangle rect{x, y, 1, 1};
    GdkEvent* now = gdk_event_new(GDK_NOTHING);
    gdk_event_set_device(now, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(popup), at, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, now);
    gdk_event_free(now);
  }
  return TRUE;
}

void SetMenuItemShortcut(HMENU menu, int position, UINT key) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return;
  MenuItem* it = m->items[static_cast<size_t>(position)];
  if (key == 0) {
    it->keyChar = 0;
    it->keyMods = 0;
  } else {
    int32_t vk = static_cast<int32_t>(key & 0xFF);
    uint32_t ch = static_cast<uint32_t>(VirtualKeyCharacter(vk));
    if (!ch) {
      const char* name = VirtualKeyName(vk);
      if (name && g_utf8_validate(name, -1, nullptr) && g_utf8_strlen(name, -1) == 1) {
        ch = g_utf8_get_char(name);
      } else {
        ch = static_cast<uint32_t>(vk);
      }
    }
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    it->keyChar = ch;
    it->keyMods = ((key & 0x100) ? kModShift : 0) | ((key & 0x200) ? kModControl : 0) |
                  ((key & 0x400) ? kModCommand : 0);
  }
  ItemChanged(m, it);
}

BOOL GetMenuItemShortcut(HMENU menu, int position, uint32_t* character, uint32_t* modifiers) {
  MyNSMenu* m = AsMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return FALSE;
  const MenuItem* it = m->items[static_cast<size_t>(position)];
  if (character) *character = it->keyChar;
  if (modifiers) *modifiers = it->keyMods;
  return TRUE;
}

namespace {
MenuItem* AppItemTitled(const std::string& title) {
  for (MenuItem* it : ApplicationMenuRecord()->items) {
    if (!it->separator && it->title == title) return it;
  }
  return nullptr;
}
}  // namespace

BOOL SetPreferencesItem(int commandId) {
  MenuItem* it = AppItemTitled("Preferences\u2026");
  if (!it) return FALSE;
  it->action = kActPreferences;
  gPid = commandId;
  return TRUE;
}

BOOL SetAboutAndQuitItems(int commandId, const char* applicationName) {
  std::string name = applicationName ? applicationName : "";
  MenuItem* about = AppItemTitled("About " + name);
  if (!about) return FALSE;
  about->action = kActAbout;
  gAid = commandId;
  if (MenuItem* quit = AppItemTitled("Quit " + name)) quit->action = kActQuit;
  return TRUE;
}

BOOL DisableServicesItem() {
  // No item of that title exists here; one would be disabled.
  if (MenuItem* it = AppItemTitled("Services")) {
    it->enabled = false;
    ItemChanged(gAppMenu, it);
  }
  return TRUE;
}

HMENU FindMenuWithTag(HMENU menu, UINT tag) { return FindWithTag(AsMenu(menu), tag); }

void SetCommandRelay(CommandRelay relay) { gRelay = relay; }

// ---- shared with the layer and its tests ----

void ForgetMenuWindow(HWND hwnd) {
  if (!hwnd) return;
  MyNSMenu* m = AsMenu(hwnd->menu);
  hwnd->menu = nullptr;
  Release(m);
  if (gMainMenuWindow == hwnd) gMainMenuWindow = nullptr;
}

namespace {
void ShowBarHeld() {
  if (gShowHeldSource) g_source_remove(std::exchange(gShowHeldSource, 0));
  if (gShownHeld == gHeld) return;
  gShownHeld = gHeld;
  for (MyNSMenu* m : {gBar, gAppMenu}) {
    if (!m) continue;
    for (MenuItem* it : m->items) ItemChanged(m, it);
  }
}
}  // namespace

void HoldMenuBarForModal(bool held) {
  gHeld = held;
  ShowBarHeld();
}

// A client may lock and unlock thousands of times a second: greying and
// restoring every item of the bar each time told a screen reader of each
// change and kept the bus from answering anything else. The items act as
// held at once (an activation asks gHeld); only their look follows a
// moment later, once it settles.
void HoldMenuBarSoon(bool held) {
  gHeld = held;
  if (gShownHeld == held) {
    if (gShowHeldSource) g_source_remove(std::exchange(gShowHeldSource, 0));
    return;
  }
  if (!gShowHeldSource)
    gShowHeldSource = g_timeout_add(kShowHeldMs, [](gpointer) -> gboolean {
      gShowHeldSource = 0;
      ShowBarHeld();
      return G_SOURCE_REMOVE;
    }, nullptr);
}

namespace {
GtkWidget* BarItemForKey(uint32_t letter) {
  if (!gBarWidget || !gtk_widget_get_mapped(gBarWidget) || gHeld || !gBar) return nullptr;
  const uint32_t wanted = letter < 0x80 ? static_cast<uint32_t>(g_ascii_tolower(static_cast<gchar>(letter))) : letter;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gBarWidget));
  for (GList* l = children; l && !found; l = l->next) {
    GtkWidget* w = static_cast<GtkWidget*>(l->data);
    MenuItem* it = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), kItemKey));
    if (!it || it->separator || !it->submenu || !gtk_widget_is_sensitive(w)) continue;
    if (letter == 0) {
      // The first of the window's own menus, as F10 selects File.
      if (it->submenu != gAppMenu) found = w;
    } else if (it->mnemonic >= 0 && static_cast<size_t>(it->mnemonic) < it->title.size()) {
      const auto c = static_cast<unsigned char>(it->title[static_cast<size_t>(it->mnemonic)]);
      if (static_cast<uint32_t>(g_ascii_tolower(static_cast<gchar>(c))) == wanted) found = w;
    }
  }
  g_list_free(children);
  return found;
}
}  // namespace

bool CanOpenMenuBarByKey(uint32_t letter) { return BarItemForKey(letter) != nullptr; }

bool OpenMenuBarByKey(uint32_t letter) {
  GtkWidget* found = BarItemForKey(letter);
  if (!found) return false;
  // As GTK's own bar takes its mnemonic: the menu drops down with its first
  // item selected and the keyboard grabbed, the letters underlined.
  gtk_widget_mnemonic_activate(found, FALSE);
  return true;
}

bool IsMenuStripWindow(GtkWidget* window) { return window && window == gBarWindow; }

bool IsMenuStripMenuWindow(GtkWidget* window) {
  GtkWidget* shell = window && GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  for (int depth = 0; shell && GTK_IS_MENU(shell) && depth <= kMaxDepth + 1; ++depth) {
    if (g_object_get_data(G_OBJECT(shell), "qm-popup-menu")) return false;
    GtkWidget* attach = gtk_menu_get_attach_widget(GTK_MENU(shell));
    shell = attach ? gtk_widget_get_parent(attach) : nullptr;
  }
  return shell && shell == gBarWidget;
}

bool ChooseClosedMenuItem(GtkWidget* item, bool* pressed) {
  MyNSMenu* m = ShellMenu(gtk_widget_get_parent(item));
  MenuItem* it = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(item), kItemKey));
  if (!Holds(m, it) || gtk_widget_get_mapped(item)) return false;
  *pressed = gtk_widget_is_sensitive(item) && gtk_widget_get_visible(item) && !it->separator;
  if (*pressed) gtk_menu_item_activate(GTK_MENU_ITEM(item));
  return true;
}

bool MenuItemHeld(GtkWidget* item) {
  MyNSMenu* m = ShellMenu(gtk_widget_get_parent(item));
  MenuItem* it = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(item), kItemKey));
  if (!Holds(m, it)) return false;
  return InPopup(item) || !PassesModal(m, it);
}

HMENU MenuBarMenu() { return MenuBarRecord(); }
HWND MainMenuWindow() { return gMainMenuWindow && IsWindow(gMainMenuWindow) ? gMainMenuWindow : nullptr; }
HMENU ApplicationMenu() { return ApplicationMenuRecord(); }
bool MenuStripBounds(RECT* bounds) {
  if (!gBarWindow || !gtk_widget_get_visible(gBarWindow)) return false;
  if (bounds) *bounds = StripRect();
  return true;
}

void QuitAsApplicationMenuDoes() {
  // Under a client's hold the hold ends first; the close follows from
  // the main loop, once the hold's loop has returned.
  if (EndInputHoldForQuit() && !IsModalRunning()) {
    PostMessage(gMainMenuWindow, WM_CLOSE, 0, 0);
    return;
  }
  // Closed from inside a dialog's loop (one brought up under a hold
  // too), the main window would leave that loop running with nothing
  // left to end it.
  if (IsModalRunning() && MainMenuWindow()) {
    QuitAfterModals(gMainMenuWindow, WM_CLOSE, 0);
  } else {
    Relay(gMainMenuWindow, WM_CLOSE, 0, 0);
  }
}

void CloseGrabbingPopups() {
  if (gOpenPopup) ClosePopup(gOpenPopup);
  // A drop-down list's menu, or a submenu still grabbing after its parent
  // went: each cancel takes the innermost.
  for (int depth = 0; depth <= kMaxDepth + 1; ++depth) {
    GtkWidget* grab = gtk_grab_get_current();
    if (!grab || !GTK_IS_MENU_SHELL(grab)) return;
    gtk_menu_shell_cancel(GTK_MENU_SHELL(grab));
    if (gtk_grab_get_current() == grab) gtk_grab_remove(grab);
  }
}

GtkWidget* MenuBarWidget() { return gBarWidget; }
GtkWidget* OpenPopupMenuWidget() { return gOpenPopup; }

POINT OpenPopupMenuOrigin() {
  POINT at{-1, -1};
  GtkWidget* window = gOpenPopup ? gtk_widget_get_toplevel(gOpenPopup) : nullptr;
  GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
  if (!shown || !gdk_window_is_visible(shown)) return at;
  int x = 0, y = 0;
  gdk_window_get_origin(shown, &x, &y);
  return POINT{x, y};
}

void NoteMenuWillOpen(HMENU menu) {
  MyNSMenu* m = AsMenu(menu);
  if (!m) return;
  MyNSMenu* root = AsMenu(m->rootMenu);
  if (!root) root = m;
  SetTargetRoot(root, root->hTarget, root);
  if (root->hTarget && IsWindow(root->hTarget)) {
    SendMessage(root->hTarget, WM_INITMENU, reinterpret_cast<WPARAM>(root), 0);
  }
}

namespace {
GtkWidget* FindItemWidget(GtkWidget* shell, UINT tag, int depth) {
  if (!shell || depth > kMaxDepth) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* l = children; l && !found; l = l->next) {
    GtkWidget* w = static_cast<GtkWidget*>(l->data);
    MenuItem* it = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), kItemKey));
    if (!it || it->separator) continue;
    if (!it->submenu && it->tag == tag) {
      found = w;
    } else if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
      found = FindItemWidget(sub, tag, depth + 1);
    }
  }
  g_list_free(children);
  return found;
}
}  // namespace

BOOL ChooseMenuWidgetItem(GtkWidget* shell, UINT tag) {
  GtkWidget* w = FindItemWidget(shell, tag, 0);
  if (!w || !gtk_widget_is_sensitive(w)) return FALSE;
  GtkWidget* parent = gtk_widget_get_parent(w);
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(parent), w, TRUE);
  if (shell != parent && GTK_IS_MENU_SHELL(shell)) gtk_menu_shell_deactivate(GTK_MENU_SHELL(shell));
  // A popup that could not be shown gets no deactivation of its own.
  if (shell == gOpenPopup) ClosePopup(shell);
  return TRUE;
}

BOOL ChooseApplicationMenuItem(const char* title) {
  MenuItem* it = title ? AppItemTitled(title) : nullptr;
  if (!it || !ShownEnabled(gAppMenu, it)) return FALSE;
  Perform(gAppMenu, it);
  return TRUE;
}
