// Menus: templates, item states and titles, the menu bar's position rule,
// the application menu, shortcuts, and choices through GTK menus reaching the
// target window as WM_COMMAND.
#include "platform/menu.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/resource.h"
#include "platform/view_pvt.h"
#include "platform/tests/wintest.h"
#include "platform/tests/xinput.h"

// Last: the X headers define words the others use.
#include <gdk/gdkx.h>

namespace {

constexpr int kMainMenu = 101;

// Menu templates written by hand, for what the program's own do not show.
struct TemplateBytes {
  std::vector<uint8_t> b;
  void Word(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Text(const char* s) {
    for (const char* p = s; *p; ++p) Word(static_cast<uint8_t>(*p));
    Word(0);
  }
  void Item(uint16_t flags, uint16_t id, const char* s) {
    Word(flags);
    if (!(flags & MF_POPUP)) Word(id);
    Text(s);
  }
  void End() { Item(MF_END, 0, ""); }
};

std::vector<uint8_t>& AppTemplate() {
  static std::vector<uint8_t> bytes = [] {
    TemplateBytes t;
    t.Word(0);
    t.Word(2);  // the items begin two bytes after the header
    t.Word(0xEEEE);
    t.Item(MF_POPUP, 0, "_Application_");
    t.Item(0, 7100, "Sett&ings");
    t.End();
    t.Item(0, 7101, "Hel&&lo");
    t.End();
    return t.b;
  }();
  return bytes;
}

std::vector<uint8_t>& BadVersionTemplate() {
  static std::vector<uint8_t> bytes = [] {
    TemplateBytes t;
    t.Word(1);
    t.Word(0);
    t.Item(0, 7200, "Item");
    t.End();
    return t.b;
  }();
  return bytes;
}

struct TestTables {
  TestTables() {
    static ResourceEntry table[] = {
        {kResMenu, 7001, AppTemplate().data(), "app", 0, AppTemplate().size()},
        {kResMenu, 7002, BadVersionTemplate().data(), "bad", 0, BadVersionTemplate().size()},
    };
    AddResourceTable(table, 2);
  }
} gTestTables;

std::string TitleAt(HMENU menu, UINT item, BOOL byPosition) {
  char buffer[128] = {};
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  info.dwTypeData = buffer;
  info.cch = sizeof buffer;
  if (!GetMenuItemInfo(menu, item, byPosition, &info)) return "<none>";
  if (info.fType == MFT_SEPARATOR) return "-";
  return buffer;
}

UINT StateOf(HMENU menu, UINT item, BOOL byPosition) {
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = 0xDEAD;
  EXPECT_TRUE(GetMenuItemInfo(menu, item, byPosition, &info));
  return info.fState;
}

void AppendItem(HMENU menu, UINT id, const char* title, UINT state = 0) {
  ASSERT_TRUE(AppendMenuString(menu, id, title, state));
}

// The title a menu item shows (its mnemonic marker taken out).
const char* ShownTitle(GtkWidget* item) {
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

struct Relayed {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Relayed>& RelayLog() {
  static std::vector<Relayed> log;
  return log;
}
void RecordingRelay(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  RelayLog().push_back({hwnd, msg, wParam, lParam});
  SendMessage(hwnd, msg, wParam, lParam);
}

class Menus : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    RelayLog().clear();
    SetCommandRelay(RecordingRelay);
  }
  void TearDown() override {
    SetCommandRelay(nullptr);
    WindowTest::TearDown();
  }
  // A top-level window whose menu becomes the menu bar.
  HWND MainWithMenu(HMENU menu) {
    return Make(CreateWindowEx(0, "QmTest", "main", WS_OVERLAPPEDWINDOW, 80, 80, 300, 200, nullptr, menu,
                               nullptr, nullptr));
  }
};

TEST_F(Menus, TheMainMenuTemplateLoadsWithoutTerminatorItemsAndWithoutMnemonics) {
  HMENU root = LoadMenu(nullptr, kMainMenu);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(GetMenuItemCount(root), 8);
  EXPECT_EQ(TitleAt(root, 0, TRUE), "File");
  EXPECT_EQ(TitleAt(root, 1, TRUE), "Edit");
  EXPECT_EQ(TitleAt(root, 7, TRUE), "Help");
  HMENU file = GetSubMenu(root, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 30);
  static const struct {
    UINT position;
    const char* title;
  } kFile[] = {{0, "New"}, {4, "Save Next Version"}, {8, "Exit"}, {9, "-"}, {12, "Find new scripts"},
                 {22, "Project Tag Manager"}, {28, "Dump"}, {29, "-"}};
  for (const auto& row : kFile) EXPECT_EQ(TitleAt(file, row.position, TRUE), row.title) << row.position;
  EXPECT_EQ(TitleAt(root, 40063, FALSE), "Exit");  // by command, found in the File menu
  EXPECT_EQ(GetSubMenu(file, 0), nullptr);
  EXPECT_EQ(StateOf(file, 0, TRUE), 0u);  // every item starts enabled and unchecked
  EXPECT_TRUE(DestroyMenu(root));
}

TEST_F(Menus, HandMadeTemplatesFollowTheOffsetTheApplicationTitleAndTheVersion) {
  HMENU root = LoadMenu(nullptr, 7001);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(GetMenuItemCount(root), 2);
  EXPECT_EQ(TitleAt(root, 1, TRUE), "Hello");  // templates drop every "&", doubled ones too
  HMENU app = GetSubMenu(root, 0);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(TitleAt(app, 7100, FALSE), "Settings");
  EXPECT_EQ(FindMenuWithTag(root, 7100), app);
  EXPECT_EQ(FindMenuWithTag(root, 7101), root);
  EXPECT_EQ(FindMenuWithTag(root, 9999), nullptr);
  DestroyMenu(root);
  EXPECT_EQ(LoadMenu(nullptr, 7002), nullptr);  // version 1
  EXPECT_EQ(LoadMenu(nullptr, 4242), nullptr);  // missing
}

TEST_F(Menus, ItemStatesReadBackAsWin32States) {
  static const struct {
    UINT in;
    UINT out;
  } kStates[] = {{MFS_ENABLED, 0}, {MFS_CHECKED, 8}, {MFS_GRAYED, 3}, {MFS_GRAYED | MFS_CHECKED, 11},
                 {1, 3}, {2 | MFS_CHECKED, 11}};
  HMENU menu = CreatePopupMenu();
  UINT id = 100;
  for (const auto& row : kStates) AppendItem(menu, id++, "item", row.in);
  id = 100;
  for (const auto& row : kStates) EXPECT_EQ(StateOf(menu, id++, FALSE), row.out) << row.in;
  // SetMenuItemInfo changes them both ways.
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  for (const auto& row : kStates) {
    info.fState = row.in;
    ASSERT_TRUE(SetMenuItemInfo(menu, 0, TRUE, &info));
    EXPECT_EQ(StateOf(menu, 0, TRUE), row.out) << row.in;
  }
  DestroyMenu(menu);
}

TEST_F(Menus, CheckMarkBitmapsAndItemDataAreRefusedAndChangeNothing) {
  HMENU menu = CreatePopupMenu();
  AppendItem(menu, 5, "five", MFS_CHECKED);
  for (UINT mask : {UINT{MIIM_DATA}, UINT{MIIM_CHECKMARKS}, UINT{MIIM_DATA | MIIM_STATE}}) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = mask;
    info.fState = MFS_GRAYED;
    EXPECT_FALSE(SetMenuItemInfo(menu, 5, FALSE, &info)) << mask;
    EXPECT_FALSE(GetMenuItemInfo(menu, 5, FALSE, &info)) << mask;
    EXPECT_FALSE(InsertMenuItem(menu, 0, TRUE, &info)) << mask;
  }
  EXPECT_EQ(StateOf(menu, 5, FALSE), 8u);
  EXPECT_EQ(GetMenuItemCount(menu), 1);
  DestroyMenu(menu);
}

TEST_F(Menus, SetMenuItemInfoStripsMnemonicsAndKeepsDoubledAmpersands) {
  static const struct {
    const char* in;
    const char* out;
  } kTitles[] = {{"E&xit", "Exit"}, {"&Open", "Open"}, {"Save && Quit", "Save & Quit"},
                 {"&&&Both", "&Both"}, {"Ends&", "Ends"}, {"Plain", "Plain"}};
  HMENU menu = CreatePopupMenu();
  AppendItem(menu, 1, "x");
  for (const auto& row : kTitles) {
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_TYPE;
    info.fType = MFT_STRING;
    info.dwTypeData = const_cast<char*>(row.in);
    ASSERT_TRUE(SetMenuItemInfo(menu, 1, FALSE, &info));
    EXPECT_EQ(TitleAt(menu, 1, FALSE), row.out) << row.in;
  }
  DestroyMenu(menu);
}

TEST_F(Menus, TitlesAreMeasuredOrCopiedWithinTheBuffer) {
  HMENU menu = CreatePopupMenu();
  AppendItem(menu, 1, "Preferences");
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE;
  ASSERT_TRUE(GetMenuItemInfo(menu, 1, FALSE, &info));
  EXPECT_EQ(info.cch, 11u);
  char small[5];
  std::memset(small, 'z', sizeof small);
  info.dwTypeData = small;
  info.cch = 4;
  ASSERT_TRUE(GetMenuItemInfo(menu, 1, FALSE, &info));
  EXPECT_STREQ(small, "Pre");
  EXPECT_EQ(small[4], 'z');
  // Separators have no text.
  MENUITEMINFO sep{};
  sep.cbSize = sizeof sep;
  sep.fMask = MIIM_TYPE;
  sep.fType = MFT_SEPARATOR;
  ASSERT_TRUE(InsertMenuItem(menu, 0, TRUE, &sep));
  info.dwTypeData = small;
  ASSERT_TRUE(GetMenuItemInfo(menu, 0, TRUE, &info));
  EXPECT_EQ(info.fType, UINT{MFT_SEPARATOR});
  EXPECT_EQ(info.dwTypeData, nullptr);
  DestroyMenu(menu);
}

TEST_F(Menus, InsertByCommandGoesBeforeTheItemAndAMissingCommandFails) {
  HMENU menu = CreatePopupMenu();
  AppendItem(menu, 1, "one");
  AppendItem(menu, 3, "three");
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_ID;
  info.dwTypeData = const_cast<char*>("two");
  info.wID = 2;
  ASSERT_TRUE(InsertMenuItem(menu, 3, FALSE, &info));
  EXPECT_EQ(TitleAt(menu, 1, TRUE), "two");
  EXPECT_FALSE(InsertMenuItem(menu, 77, FALSE, &info));
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_TRUE(DeleteMenu(menu, 2, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(menu, 0, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemCount(menu), 1);
  EXPECT_EQ(TitleAt(menu, 0, TRUE), "three");
  DestroyMenu(menu);
}

TEST_F(Menus, TheMenuBarSkipsTheApplicationMenuExceptForDeleteMenu) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(GetMenu(main), menu);
  EXPECT_EQ(MenuBarMenu(), menu);
  EXPECT_EQ(MainMenuWindow(), main);
  EXPECT_EQ(GetMenuItemCount(menu), 8);
  EXPECT_EQ(GetSubMenu(menu, 0), FindMenuWithTag(menu, 40001));  // File, not the application menu
  EXPECT_EQ(TitleAt(menu, 0, TRUE), "File");
  ASSERT_NE(MenuBarWidget(), nullptr);
  // The bar shows the application menu too.
  GList* shown = gtk_container_get_children(GTK_CONTAINER(MenuBarWidget()));
  EXPECT_EQ(g_list_length(shown), 9u);
  g_list_free(shown);

  ASSERT_TRUE(DeleteMenu(menu, 1, MF_BYPOSITION));  // counts the application menu: File goes
  EXPECT_EQ(TitleAt(menu, 0, TRUE), "Edit");
  EXPECT_EQ(GetMenuItemCount(menu), 7);

  // A second main window takes the application menu along.
  HMENU other = LoadMenu(nullptr, kMainMenu);
  HWND second = MainWithMenu(other);
  EXPECT_EQ(MenuBarMenu(), other);
  EXPECT_EQ(MainMenuWindow(), second);
  EXPECT_EQ(GetMenuItemCount(menu), 7);
  EXPECT_EQ(TitleAt(menu, 0, TRUE), "Edit");
  EXPECT_EQ(GetMenuItemCount(other), 8);
  DestroyMenu(menu);
  DestroyMenu(other);
}

TEST_F(Menus, ChoosingAMenuBarItemSendsItsCommandThroughTheRelay) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  NoteMenuWillOpen(GetSubMenu(menu, 1));
  ASSERT_EQ(CountMessages(WM_INITMENU, main), 1);
  for (const Recorded& r : Log()) {
    if (r.msg == WM_INITMENU) {
      EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(menu));
    }
  }
  ASSERT_TRUE(ChooseMenuWidgetItem(MenuBarWidget(), 40009));
  ASSERT_EQ(RelayLog().size(), 1u);
  EXPECT_EQ(RelayLog()[0].hwnd, main);
  EXPECT_EQ(RelayLog()[0].msg, UINT{WM_COMMAND});
  EXPECT_EQ(RelayLog()[0].wParam, 40009u);
  EXPECT_EQ(RelayLog()[0].lParam, 0);
  EXPECT_EQ(CountMessages(WM_COMMAND, main), 1);

  // A greyed item cannot be chosen; its widget follows the record.
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  info.fState = MFS_GRAYED;
  ASSERT_TRUE(SetMenuItemInfo(menu, 40008, FALSE, &info));
  EXPECT_FALSE(ChooseMenuWidgetItem(MenuBarWidget(), 40008));
  EXPECT_EQ(RelayLog().size(), 1u);
  DestroyMenu(menu);
}

// The File menu's owner rebuilds its recent files each time a menu of the
// bar opens, even while GTK is popping up a submenu (File > Import): the
// widgets GTK shows stay, and only the changed items are rebuilt.
TEST_F(Menus, ChangingAShownMenuKeepsTheWidgetsGtkIsShowing) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  ShowWindow(main, SW_SHOW);
  HMENU file = GetSubMenu(menu, 0);
  AppendItem(file, 51000, "/tmp/recent.qmr");
  Override() = [file](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_INITMENU) return false;
    DeleteMenu(file, 51000, MF_BYCOMMAND);
    AppendItem(file, 51000, "/tmp/recent.qmr");
    *r = 0;
    return true;
  };
  auto childAt = [](GtkWidget* shell, int position) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GtkWidget* w = static_cast<GtkWidget*>(g_list_nth_data(children, static_cast<guint>(position)));
    g_list_free(children);
    return w;
  };
  auto titled = [](GtkWidget* shell, const char* title) -> GtkWidget* {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) {
      GtkWidget* w = static_cast<GtkWidget*>(l->data);
      if (GTK_IS_MENU_ITEM(w) && !GTK_IS_SEPARATOR_MENU_ITEM(w) &&
          std::strcmp(ShownTitle(w), title) == 0)
        found = w;
    }
    g_list_free(children);
    return found;
  };
  GtkWidget* bar = MenuBarWidget();
  ASSERT_NE(bar, nullptr);
  GtkWidget* fileItem = childAt(bar, 1);
  ASSERT_NE(fileItem, nullptr);
  GtkWidget* fileShell = gtk_menu_item_get_submenu(GTK_MENU_ITEM(fileItem));
  ASSERT_NE(fileShell, nullptr);
  gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), fileItem);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(fileShell); }));
  const int opened = CountMessages(WM_INITMENU, main);
  EXPECT_GE(opened, 1);

  for (const char* title : {"Import", "Export", "Batch Processing"}) {
    SCOPED_TRACE(title);
    GtkWidget* item = titled(fileShell, title);
    ASSERT_NE(item, nullptr);
    g_object_add_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    ASSERT_NE(sub, nullptr);
    g_object_add_weak_pointer(G_OBJECT(sub), reinterpret_cast<gpointer*>(&sub));
    gtk_menu_shell_select_item(GTK_MENU_SHELL(fileShell), item);
    RunUntil([&] { return !item || !sub || gtk_widget_get_mapped(sub); });
    ASSERT_NE(item, nullptr) << "the item GTK was popping up from was destroyed";
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(gtk_widget_get_mapped(sub));
    g_object_remove_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
    g_object_remove_weak_pointer(G_OBJECT(sub), reinterpret_cast<gpointer*>(&sub));
  }
  EXPECT_GT(CountMessages(WM_INITMENU, main), opened);
  // The shell still shows the record: the recent file once, at the end.
  GList* children = gtk_container_get_children(GTK_CONTAINER(fileShell));
  EXPECT_EQ(g_list_length(children), static_cast<guint>(GetMenuItemCount(file)));
  g_list_free(children);
  GtkWidget* last = childAt(fileShell, GetMenuItemCount(file) - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(ShownTitle(last), "/tmp/recent.qmr");
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
  Override() = nullptr;
  Pump(20);
  DestroyMenu(menu);
}

TEST_F(Menus, AContextMenuChoiceReachesTheWindowGivenToTrackPopupMenu) {
  GtkComplaints complaints;  // opened outside any event, by the pointer now
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  HMENU popup = CreatePopupMenu();
  AppendItem(popup, 7001, "One");
  AppendItem(popup, 7002, "Two", MFS_CHECKED);
  EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, owner, nullptr));
  EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, nullptr, nullptr));
  ASSERT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 10, 10, 0, owner, nullptr));
  DestroyMenu(popup);  // the shown menu keeps its own reference
  GtkWidget* shown = OpenPopupMenuWidget();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(ChooseMenuWidgetItem(shown, 7002));
  ASSERT_EQ(RelayLog().size(), 1u);
  EXPECT_EQ(RelayLog()[0].hwnd, owner);
  EXPECT_EQ(RelayLog()[0].wParam, 7002u);
  EXPECT_TRUE(RunUntil([] { return OpenPopupMenuWidget() == nullptr; }));
  Pump(20);
  EXPECT_EQ(complaints.count, 0) << complaints.last;
}

TEST_F(Menus, ShortcutsFollowTheHotKeyEncoding) {
  static const struct {
    UINT key;
    uint32_t character;
    uint32_t modifiers;
  } kKeys[] = {
      {0x241, 'a', kModControl},
      {0x141, 'a', kModShift},
      {0x441, 'a', kModCommand},
      {0x700 | 'Z', 'z', kModShift | kModControl | kModCommand},
      {0x070, static_cast<uint32_t>(VirtualKeyCharacter(0x70)), 0},  // F1: the key table's character
      {0, 0, 0},
  };
  HMENU menu = CreatePopupMenu();
  AppendItem(menu, 1, "item");
  for (const auto& row : kKeys) {
    SetMenuItemShortcut(menu, 0, row.key);
    uint32_t character = 1, modifiers = 1;
    ASSERT_TRUE(GetMenuItemShortcut(menu, 0, &character, &modifiers));
    EXPECT_EQ(character, row.character) << std::hex << row.key;
    EXPECT_EQ(modifiers, row.modifiers) << std::hex << row.key;
  }
  EXPECT_NE(VirtualKeyCharacter(0x70), 0);
  SetMenuItemShortcut(menu, 5, 0x241);  // outside: ignored
  EXPECT_FALSE(GetMenuItemShortcut(menu, 5, nullptr, nullptr));
  DestroyMenu(menu);
}

// The keyboard goes to no window, as when another program holds it.
bool KeyboardGoesToNoWindow(GtkWidget* top) {
  XSetInputFocus(gdk_x11_display_get_xdisplay(gdk_display_get_default()), None, RevertToNone,
                 CurrentTime);
  for (int i = 0; i < 100 && gtk_window_is_active(GTK_WINDOW(top)); ++i) Pump(10);
  return !gtk_window_is_active(GTK_WINDOW(top));
}

// Runs `choose` as a click chooses: inside an event with a time, which an
// earlier focus change makes too old to take the keyboard.
void ChooseInsideAnEvent(GtkWidget* top, void (*choose)()) {
  const gulong id = g_signal_connect(top, "property-notify-event",
                                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer c) {
                                       reinterpret_cast<void (*)()>(c)();
                                       return TRUE;
                                     }),
                                     reinterpret_cast<gpointer>(choose));
  GdkEvent* click = gdk_event_new(GDK_PROPERTY_NOTIFY);
  click->property.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
  click->property.time = 1000;
  gtk_main_do_event(click);
  gdk_event_free(click);
  g_signal_handler_disconnect(top, id);
}

// A choice clicked while none of the program's windows holds the keyboard
// waits for its window to become active; an item whose widget is rebuilt
// during the wait (its check mark set) still sends its command, once.
TEST_F(Menus, AClickedChoiceWhoseItemChangesWhileItWaitsIsKept) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  ShowWindow(main, SW_SHOW);
  Pump(50);
  GtkWidget* top = main->parentNSWindow;
  ASSERT_TRUE(KeyboardGoesToNoWindow(top));
  g_idle_add(
      [](gpointer m) {
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE;
        info.fState = MFS_CHECKED;
        SetMenuItemInfo(static_cast<HMENU>(m), 40009, FALSE, &info);
        return G_SOURCE_REMOVE;
      },
      menu);
  ChooseInsideAnEvent(top, [] { EXPECT_TRUE(ChooseMenuWidgetItem(MenuBarWidget(), 40009)); });
  ASSERT_EQ(RelayLog().size(), 1u);
  EXPECT_EQ(RelayLog()[0].hwnd, main);
  EXPECT_EQ(RelayLog()[0].wParam, 40009u);
  DestroyMenu(menu);
}

// A context menu's choice runs at once even while no window of the
// program holds the keyboard: what is already waiting to be handled (the
// drag the user makes next) comes after it.
TEST_F(Menus, AContextMenuChoiceRunsBeforeWhatWaitsBehindIt) {
  HWND owner = Top();
  ShowWindow(owner, SW_SHOW);
  Pump(50);
  GtkWidget* top = owner->parentNSWindow;
  ASSERT_TRUE(KeyboardGoesToNoWindow(top));
  HMENU popup = CreatePopupMenu();
  AppendItem(popup, 7001, "One");
  ASSERT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 10, 10, 0, owner, nullptr));
  DestroyMenu(popup);
  // The relays the waiting work saw when it ran: none means it ran first.
  static size_t seen;
  seen = 99;
  g_idle_add(+[](gpointer) {
    seen = RelayLog().size();
    return G_SOURCE_REMOVE;
  }, nullptr);
  ChooseInsideAnEvent(top, [] { EXPECT_TRUE(ChooseMenuWidgetItem(OpenPopupMenuWidget(), 7001)); });
  ASSERT_EQ(RelayLog().size(), 1u);
  EXPECT_EQ(RelayLog()[0].wParam, 7001u);
  Pump(20);
  EXPECT_EQ(seen, 1u);
}

// What would pop up a window of its own asks whether the user is in a menu:
// a menu of the strip or a context menu open, or a choice clicked in one
// waiting for its window.
TEST_F(Menus, AnOpenMenuOrAChoiceWaitingForItsWindowIsActiveUntilItEnds) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  ShowWindow(main, SW_SHOW);
  Pump(50);
  EXPECT_FALSE(IsMenuActive());
  GtkWidget* bar = MenuBarWidget();
  ASSERT_NE(bar, nullptr);
  GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* fileItem = static_cast<GtkWidget*>(g_list_nth_data(items, 1));
  g_list_free(items);
  ASSERT_NE(fileItem, nullptr);
  gtk_menu_shell_select_item(GTK_MENU_SHELL(bar), fileItem);
  EXPECT_TRUE(RunUntil([] { return IsMenuActive(); })) << "a menu of the strip open";
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(bar));
  EXPECT_TRUE(RunUntil([] { return !IsMenuActive(); })) << "the strip's menu closed";

  HMENU popup = CreatePopupMenu();
  AppendItem(popup, 7001, "One");
  ASSERT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 10, 10, 0, main, nullptr));
  DestroyMenu(popup);
  EXPECT_TRUE(RunUntil([] { return IsMenuActive(); })) << "a context menu open";
  ASSERT_TRUE(ChooseMenuWidgetItem(OpenPopupMenuWidget(), 7001));
  EXPECT_TRUE(RunUntil([] { return !IsMenuActive(); })) << "the context menu chosen in";

  // Seen from the loop the wait runs.
  GtkWidget* top = main->parentNSWindow;
  ASSERT_TRUE(KeyboardGoesToNoWindow(top));
  static int waiting;
  waiting = -1;
  g_idle_add(+[](gpointer) {
    waiting = IsMenuActive() ? 1 : 0;
    return G_SOURCE_REMOVE;
  }, nullptr);
  ChooseInsideAnEvent(top, [] { EXPECT_TRUE(ChooseMenuWidgetItem(MenuBarWidget(), 40009)); });
  EXPECT_EQ(waiting, 1) << "a choice waiting for its window";
  EXPECT_FALSE(IsMenuActive());
  DestroyMenu(menu);
}

TEST_F(Menus, TheApplicationMenuItemsGoToTheMainMenuWindow) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  EXPECT_TRUE(SetPreferencesItem(555));
  EXPECT_TRUE(SetAboutAndQuitItems(556, "Quillmere"));
  EXPECT_FALSE(SetAboutAndQuitItems(557, "Another"));
  EXPECT_TRUE(DisableServicesItem());
  ASSERT_TRUE(ChooseApplicationMenuItem("Preferences\u2026"));
  ASSERT_TRUE(ChooseApplicationMenuItem("About Quillmere"));
  Override() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_CLOSE) return false;
    *r = 0;  // kept open
    return true;
  };
  ASSERT_TRUE(ChooseApplicationMenuItem("Quit Quillmere"));
  static const struct {
    UINT msg;
    WPARAM wParam;
  } kExpected[] = {{WM_COMMAND, 555}, {WM_COMMAND, 556}, {WM_CLOSE, 0}};
  ASSERT_EQ(RelayLog().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(RelayLog()[i].hwnd, main);
    EXPECT_EQ(RelayLog()[i].msg, kExpected[i].msg);
    EXPECT_EQ(RelayLog()[i].wParam, kExpected[i].wParam);
  }
  EXPECT_TRUE(IsWindow(main));
  DestroyMenu(menu);
}

// While a modal loop runs the bar holds what would act on the program: its
// menus are greyed, and of the application menu only Hide and Quit stay;
// an item of a greyed menu chosen another way does nothing. After the loop
// every item shows its own state again, a greyed one still greyed.
bool SensitiveTitled(GtkWidget* shell, const char* title) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  bool sensitive = false, found = false;
  for (GList* l = children; l && !found; l = l->next) {
    GtkWidget* w = static_cast<GtkWidget*>(l->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(w)) continue;
    const char* label = ShownTitle(w);
    if (label && std::strcmp(label, title) == 0) {
      found = true;
      sensitive = gtk_widget_get_sensitive(w);
    }
  }
  g_list_free(children);
  EXPECT_TRUE(found) << title;
  return sensitive;
}

TEST_F(Menus, WhileAModalLoopRunsTheBarHoldsAllButHideAndQuit) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  MainWithMenu(menu);
  ASSERT_TRUE(SetPreferencesItem(555));
  ASSERT_TRUE(SetAboutAndQuitItems(556, "Quillmere"));
  ASSERT_TRUE(SetMenuStateById(menu, 40008, MFS_GRAYED));
  GtkWidget* bar = MenuBarWidget();
  ASSERT_NE(bar, nullptr);
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* app = gtk_menu_item_get_submenu(GTK_MENU_ITEM(tops->data));
  g_list_free(tops);
  ASSERT_NE(app, nullptr);
  static const struct {
    const char* title;
    bool inApp;
    bool whileHeld;
  } kItems[] = {
      {"Quillmere", false, true},        {"File", false, false},
      {"Edit", false, false},            {"Help", false, false},
      {"About Quillmere", true, false},  {"Preferences\u2026", true, false},
      {"Hide Quillmere", true, true},    {"Quit Quillmere", true, true},
  };
  EnterModal();
  for (const auto& item : kItems) EXPECT_EQ(SensitiveTitled(item.inApp ? app : bar, item.title), item.whileHeld) << item.title;
  EXPECT_TRUE(ChooseMenuWidgetItem(bar, 40009));  // Edit > Redo, in a greyed menu
  EXPECT_FALSE(ChooseApplicationMenuItem("Preferences\u2026"));
  EXPECT_TRUE(RelayLog().empty());
  LeaveModal();
  for (const auto& item : kItems) EXPECT_TRUE(SensitiveTitled(item.inApp ? app : bar, item.title)) << item.title;
  EXPECT_FALSE(ChooseMenuWidgetItem(bar, 40008)) << "greyed by the program";
  EXPECT_TRUE(ChooseMenuWidgetItem(bar, 40009));
  ASSERT_EQ(RelayLog().size(), 1u);
  EXPECT_EQ(RelayLog()[0].wParam, 40009u);
  DestroyMenu(menu);
}

// The bar opens from the keyboard as GTK's own does: F10 drops the first of
// the window's menus (not the application menu), Alt and a menu's "&" letter
// that menu, its letter underlined; the open menu takes the keys (Return
// chooses its selected item), and while a modal loop holds the bar no key
// opens it.
TEST_F(Menus, F10AndAltWithAMenusLetterOpenTheBarFromTheKeyboard) {
  HMENU menu = LoadMenu(nullptr, kMainMenu);
  HWND main = MainWithMenu(menu);
  ShowWindow(main, SW_SHOW);
  GtkWidget* bar = MenuBarWidget();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_mapped(main->parentNSWindow); }));
  auto shown = [&](const char* title) {
    GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
    GtkWidget* sub = nullptr;
    for (GList* l = tops; l; l = l->next) {
      if (std::strcmp(ShownTitle(static_cast<GtkWidget*>(l->data)), title) == 0) {
        sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
      }
    }
    g_list_free(tops);
    return sub && gtk_widget_get_mapped(sub);
  };
  auto anyShown = [&] {
    return shown("Quillmere") || shown("File") || shown("Edit") || shown("Script") || shown("Help");
  };
  static const struct {
    unsigned long keysym;
    bool alt;
    const char* opens;
  } kKeys[] = {
      {0xffc7 /* F10 */, false, "File"}, {'e', true, "Edit"}, {'c', true, "Script"}, {'H', true, "Help"},
  };
  for (const auto& k : kKeys) {
    SCOPED_TRACE(k.opens);
    if (k.alt) {
      ASSERT_TRUE(FakeKeyTransition(kKeysymAltL, true)) << "no XTest";
    }
    ASSERT_TRUE(FakeKey(main, k.keysym));
    if (k.alt) FakeKeyTransition(kKeysymAltL, false);
    EXPECT_TRUE(RunUntil([&] { return shown(k.opens); }, 3000));
    ASSERT_TRUE(FakeKey(main, 0xff1b /* Escape */));
    EXPECT_TRUE(RunUntil([&] { return !anyShown(); }, 3000));
    ASSERT_TRUE(RunUntil([&] { return !gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(bar)); }, 3000));
  }

  // The menu's own letters: Alt+E, then the letter of Edit's item.
  GList* tops = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(g_list_nth_data(tops, 1)));
  g_list_free(tops);
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(label)), guint{GDK_KEY_f}) << "File shows its letter";
  RelayLog().clear();
  ASSERT_TRUE(FakeKey(main, 0xffc7));
  ASSERT_TRUE(RunUntil([&] { return shown("File"); }, 3000));
  ASSERT_TRUE(FakeKey(main, 0xff0d /* Return */));
  EXPECT_TRUE(RunUntil([&] { return !RelayLog().empty(); }, 3000));
  ASSERT_FALSE(RelayLog().empty());
  EXPECT_EQ(RelayLog()[0].hwnd, main);
  MENUITEMINFO first{};
  first.cbSize = sizeof first;
  first.fMask = MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfo(GetSubMenu(menu, 0), 0, TRUE, &first));
  EXPECT_EQ(RelayLog()[0].wParam, WPARAM{first.wID}) << "File's first item";
  ASSERT_TRUE(RunUntil([&] { return !anyShown(); }, 3000));

  EnterModal();
  EXPECT_FALSE(OpenMenuBarByKey(0));
  EXPECT_FALSE(OpenMenuBarByKey('f'));
  LeaveModal();
  EXPECT_FALSE(OpenMenuBarByKey('q')) << "no menu has that letter";
  DestroyMenu(menu);
}

// Shift+F10 and the Menu key open the focus window's context menu, as its
// right click at its focus point would: a list's at its selected row, a
// plain control's panel (the control has none) at the panel's centre, and
// none where no window has one. The menu opens at that point, not at the
// pointer, takes the keys at once (Return chooses its first item) and gives
// the focus back when it closes; behind a modal loop no key opens one.
TEST_F(Menus, ShiftF10AndTheMenuKeyOpenTheFocusWindowsContextMenuAtItsPoint) {
  HWND top = Top(100, 100, 420, 320);
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND list = Child(top, 10, 10, 150, 200, stop);
  HWND panel = Child(top, 200, 10, 180, 200);
  HWND plain = Child(panel, 10, 10, 60, 30, stop);
  HWND bare = Child(top, 10, 230, 60, 30, stop);
  HMENU listMenu = CreatePopupMenu();
  AppendItem(listMenu, 7101, "Rename");
  AppendItem(listMenu, 7102, "Delete");
  HMENU panelMenu = CreatePopupMenu();
  AppendItem(panelMenu, 7201, "Refresh");
  AppendItem(panelMenu, 7202, "Hide");
  const POINT selectedRow{20, 3 * 20 + 10};
  struct Click {
    HWND hwnd;
    POINT at;
  };
  std::vector<Click> clicks;
  // The list opens its menu on the release, the panel on the press; a click
  // makes the clicked window the focus, as the pointer's does.
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg == WM_CONTEXTPOINT && w == list) {
      *reinterpret_cast<POINT*>(lp) = selectedRow;
      *r = 1;
      return true;
    }
    if (msg == WM_CONTEXTPOINT && w == panel) {
      *r = ContextPointAtCentre(w, lp);
      return true;
    }
    if ((msg == WM_RBUTTONUP && w == list) || (msg == WM_RBUTTONDOWN && w == panel)) {
      POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      clicks.push_back({w, at});
      SetFocus(w);
      ClientToScreen(w, &at);
      TrackPopupMenu(w == list ? listMenu : panelMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, w, nullptr);
      *r = 0;
      return true;
    }
    return false;
  };
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->parentNSWindow); }));
  ASSERT_TRUE(FakeMotionTo(2, 2)) << "no XTest";  // far from every point a menu opens at
  constexpr unsigned long kF10 = 0xffc7, kMenu = 0xff67, kDown = 0xff54, kReturn = 0xff0d, kEscape = 0xff1b;
  const POINT panelCentre{90, 100};
  static const struct Case {
    const char* what;
    int focus;  // 0 the list, 1 the plain control, 2 the bare one
    unsigned long key;
    int opener;  // -1 none, else the index of the window whose menu opens
    bool down;   // Down before Return; Escape when no command is wanted
    UINT command;
  } kCases[] = {
      {"Shift+F10 on the list", 0, kF10, 0, false, 7101},
      {"Menu on the list", 0, kMenu, 0, true, 7102},
      {"Shift+F10 on a plain control", 1, kF10, 1, false, 0},
      {"Menu on a plain control", 1, kMenu, 1, true, 7202},
      {"Shift+F10 with no menu anywhere", 2, kF10, -1, false, 0},
      {"Menu with no menu anywhere", 2, kMenu, -1, false, 0},
  };
  const HWND focusOf[] = {list, plain, bare};
  const HWND openerOf[] = {list, panel};
  const POINT pointOf[] = {selectedRow, panelCentre};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    clicks.clear();
    RelayLog().clear();
    const HWND focus = focusOf[c.focus];
    SetFocus(focus);
    ASSERT_EQ(GetFocus(), focus);
    if (c.key == kF10) {
      ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true));
    }
    ASSERT_TRUE(FakeKey(top, c.key));
    if (c.key == kF10) FakeKeyTransition(kKeysymShiftL, false);
    if (c.opener < 0) {
      Pump(300);
      EXPECT_TRUE(clicks.empty());
      EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
      EXPECT_EQ(GetFocus(), focus);
      continue;
    }
    ASSERT_TRUE(RunUntil([&] { return OpenPopupMenuWidget() && gtk_widget_get_mapped(OpenPopupMenuWidget()); }, 3000));
    ASSERT_EQ(clicks.size(), 1u) << "one right click, one menu";
    EXPECT_EQ(clicks[0].hwnd, openerOf[c.opener]);
    EXPECT_EQ(clicks[0].at.x, pointOf[c.opener].x);
    EXPECT_EQ(clicks[0].at.y, pointOf[c.opener].y);
    POINT screen = pointOf[c.opener];
    ClientToScreen(openerOf[c.opener], &screen);
    GtkWidget* popup = OpenPopupMenuWidget();
    GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(popup));
    ASSERT_TRUE(RunUntil([&] {
      int x = 0, y = 0;
      gdk_window_get_origin(shown, &x, &y);
      return std::abs(x - screen.x) <= 8 && std::abs(y - screen.y) <= 8;
    }, 3000)) << "the menu opens at the point, not at the pointer";
    GtkWidget* selected = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(popup));
    ASSERT_NE(selected, nullptr) << "the menu has the keyboard with its first item selected";
    EXPECT_STREQ(ShownTitle(selected), c.opener == 0 ? "Rename" : "Refresh");
    if (c.down) {
      ASSERT_TRUE(FakeKeyTransition(kDown, true) && FakeKeyTransition(kDown, false));
    }
    ASSERT_TRUE(FakeKeyTransition(c.command ? kReturn : kEscape, true));
    FakeKeyTransition(c.command ? kReturn : kEscape, false);
    ASSERT_TRUE(RunUntil([] { return OpenPopupMenuWidget() == nullptr; }, 3000));
    if (c.command) {
      ASSERT_TRUE(RunUntil([&] { return !RelayLog().empty(); }, 3000));
      EXPECT_EQ(RelayLog()[0].hwnd, openerOf[c.opener]);
      EXPECT_EQ(RelayLog()[0].wParam, WPARAM{c.command});
    }
    Pump(50);
    EXPECT_EQ(RelayLog().size(), c.command ? 1u : 0u);
    EXPECT_EQ(GetFocus(), focus) << "the focus comes back to the control";
  }

  // A right click's release that no window takes asks for a context menu
  // at its screen point, up to the panel, which opens none for it.
  Log().clear();
  clicks.clear();
  POINT inPlain{20, 15};
  ClientToScreen(plain, &inPlain);
  ASSERT_TRUE(FakeMotionTo(inPlain.x, inPlain.y));
  Pump(50);
  ASSERT_TRUE(FakeButton(3, true) && FakeButton(3, false));
  ASSERT_TRUE(RunUntil([&] { return CountMessages(WM_CONTEXTMENU, panel) > 0; }, 3000));
  Pump(100);
  EXPECT_EQ(CountMessages(WM_CONTEXTMENU, plain), 1);
  EXPECT_EQ(CountMessages(WM_CONTEXTMENU, top), 1);
  for (const Recorded& r : Log()) {
    if (r.msg == WM_CONTEXTMENU) {
      EXPECT_EQ(r.lParam, MAKELPARAM(inPlain.x, inPlain.y));
    }
  }
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(OpenPopupMenuWidget(), nullptr);

  // Behind a modal loop's window the keys open nothing.
  HWND dialog = Top(150, 150, 120, 80);
  ShowWindow(dialog, SW_SHOW);
  EnterModalWindow(dialog->parentNSWindow);
  SetFocus(list);
  clicks.clear();
  ASSERT_TRUE(FakeKey(top, kMenu));
  ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true));
  ASSERT_TRUE(FakeKey(top, kF10));
  FakeKeyTransition(kKeysymShiftL, false);
  Pump(300);
  EXPECT_FALSE(OpenContextMenuByKey(list));
  LeaveModalWindow(dialog->parentNSWindow);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
  DestroyMenu(listMenu);
  DestroyMenu(panelMenu);
}

// A window that goes during its own right click (before its menu, or just
// after opening it) leaves nothing open that refers to it, and Shift+F10
// pressed again while the keyboard's menu is open leaves one menu open,
// which gives the focus back when it closes.
TEST_F(Menus, TheContextMenuKeysSurviveTheWindowGoingAndASecondPress) {
  HWND top = Top(100, 100, 300, 200);
  const DWORD stop = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND keep = Child(top, 150, 10, 100, 100, stop);
  HMENU menu = CreatePopupMenu();
  AppendItem(menu, 7301, "Rename");
  enum Goes { kNever, kOnPress, kAfterItsMenu };
  Goes goes = kNever;
  int opened = 0;
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg == WM_CONTEXTPOINT) {
      *r = ContextPointAtCentre(w, lp);
      return true;
    }
    if (msg == WM_RBUTTONDOWN) {
      if (goes == kOnPress) {
        DestroyWindow(w);
        return true;
      }
      POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ClientToScreen(w, &at);
      ++opened;
      TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, w, nullptr);
      if (goes == kAfterItsMenu) DestroyWindow(w);
      *r = 0;
      return true;
    }
    return false;
  };
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->parentNSWindow); }));
  constexpr unsigned long kF10 = 0xffc7, kEscape = 0xff1b, kShift = 0xffe1;
  auto escape = [] {
    FakeKeyTransition(kEscape, true);
    FakeKeyTransition(kEscape, false);
    return RunUntil([] { return OpenPopupMenuWidget() == nullptr; }, 3000);
  };
  for (Goes g : {kOnPress, kAfterItsMenu}) {
    SCOPED_TRACE(g);
    goes = g;
    RelayLog().clear();
    HWND gone = Child(top, 10, 10, 100, 100, stop);
    SetFocus(gone);
    ASSERT_EQ(GetFocus(), gone);
    const bool shown = OpenContextMenuByKey(gone);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(shown, g == kAfterItsMenu);
    if (shown) {
      ASSERT_TRUE(escape());
    }
    Pump(100);
    EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
    EXPECT_TRUE(RelayLog().empty());
    EXPECT_NE(GetFocus(), gone);
  }
  // A second Shift+F10 while the menu the first one opened has the keys.
  goes = kNever;
  opened = 0;
  SetFocus(keep);
  ASSERT_TRUE(OpenContextMenuByKey(keep));
  ASSERT_TRUE(RunUntil([&] { return OpenPopupMenuWidget() && gtk_widget_get_mapped(OpenPopupMenuWidget()); }, 3000));
  ASSERT_TRUE(FakeKeyTransition(kShift, true)) << "no XTest";
  FakeKeyTransition(kF10, true);
  FakeKeyTransition(kF10, false);
  FakeKeyTransition(kShift, false);
  Pump(200);
  EXPECT_EQ(opened, 1) << "the open menu keeps the keys";
  ASSERT_NE(OpenPopupMenuWidget(), nullptr) << "no menu open after the second press";
  ASSERT_TRUE(escape());
  Pump(100);
  EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
  EXPECT_EQ(GetFocus(), keep) << "the focus comes back to the control";
  DestroyMenu(menu);
}

// A keyboard's menu whose first item opens a submenu selects that item and
// leaves the submenu shut until Right opens it: opened with no event GTK
// could take it by, it complained and popped the submenu up at once.
TEST_F(Menus, TheKeyboardsMenuLeavesAFirstSubmenuShutUntilRight) {
  HWND top = Top(100, 100, 300, 200);
  HWND view = Child(top, 10, 10, 200, 150, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendItem(sub, 7402, "Inner");
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_SUBMENU;
  info.fType = MFT_STRING;
  info.dwTypeData = const_cast<char*>("Channels");
  info.hSubMenu = sub;
  ASSERT_TRUE(InsertMenuItem(menu, 0xFFFFFFFFu, TRUE, &info));
  AppendItem(menu, 7401, "Flat");
  Override() = [&](HWND w, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg == WM_CONTEXTPOINT) {
      *r = ContextPointAtCentre(w, lp);
      return true;
    }
    if (msg != WM_RBUTTONDOWN) return false;
    POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ClientToScreen(w, &at);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, w, nullptr);
    *r = 0;
    return true;
  };
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->parentNSWindow); }));
  SetFocus(view);
  constexpr unsigned long kF10 = 0xffc7, kShift = 0xffe1, kRight = 0xff53, kEscape = 0xff1b;
  GtkComplaints complaints;
  ASSERT_TRUE(FakeKeyTransition(kShift, true)) << "no XTest";
  FakeKeyTransition(kF10, true);
  FakeKeyTransition(kF10, false);
  FakeKeyTransition(kShift, false);
  ASSERT_TRUE(RunUntil(
      [] { return OpenPopupMenuWidget() && gtk_widget_get_mapped(OpenPopupMenuWidget()); }, 3000));
  GtkWidget* shown = OpenPopupMenuWidget();
  GtkWidget* first = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(shown));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(ShownTitle(first), "Channels");
  GtkWidget* inner = gtk_menu_item_get_submenu(GTK_MENU_ITEM(first));
  ASSERT_NE(inner, nullptr);
  Pump(600);  // past GTK's delay before a selected item's submenu pops up
  EXPECT_FALSE(gtk_widget_get_mapped(inner)) << "the submenu opened by itself";
  FakeKeyTransition(kRight, true);
  FakeKeyTransition(kRight, false);
  EXPECT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(inner) != FALSE; }, 3000))
      << "Right opens it";
  EXPECT_EQ(complaints.count, 0) << complaints.last;
  for (int i = 0; i < 3 && OpenPopupMenuWidget(); ++i) {
    FakeKeyTransition(kEscape, true);
    FakeKeyTransition(kEscape, false);
    Pump(100);
  }
  EXPECT_TRUE(RunUntil([] { return OpenPopupMenuWidget() == nullptr; }, 3000));
  Override() = nullptr;
  DestroyMenu(menu);
  DestroyMenu(sub);
}

// In a text field the keys open GTK's own menu of the field (cut, copy,
// paste), and no window of the program is asked for one.
TEST_F(Menus, ATextFieldKeepsItsOwnMenuForTheContextMenuKeys) {
  HWND top = Top(100, 100, 300, 200);
  HWND field = Make(CreateWindowEx(0, "EDIT", "text", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 150, 24, top,
                                   reinterpret_cast<HMENU>(static_cast<intptr_t>(1)), nullptr, nullptr));
  ASSERT_NE(field, nullptr);
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(top->parentNSWindow); }));
  auto gtkMenuShown = [] {
    bool shown = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      GtkWidget* w = static_cast<GtkWidget*>(l->data);
      GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
      shown = shown || (gtk_widget_get_mapped(w) && child && GTK_IS_MENU(child));
    }
    g_list_free(tops);
    return shown;
  };
  for (bool shift : {true, false}) {
    SCOPED_TRACE(shift ? "Shift+F10" : "Menu");
    Log().clear();
    SetFocus(field);
    if (shift) {
      ASSERT_TRUE(FakeKeyTransition(kKeysymShiftL, true)) << "no XTest";
    }
    ASSERT_TRUE(FakeKey(top, shift ? 0xffc7 : 0xff67));
    if (shift) FakeKeyTransition(kKeysymShiftL, false);
    EXPECT_TRUE(RunUntil(gtkMenuShown, 3000)) << "the field's own menu";
    EXPECT_EQ(OpenPopupMenuWidget(), nullptr);
    EXPECT_EQ(CountMessages(WM_CONTEXTMENU), 0);
    FakeKeyTransition(0xff1b, true);
    FakeKeyTransition(0xff1b, false);
    ASSERT_TRUE(RunUntil([&] { return !gtkMenuShown(); }, 3000));
  }
}

TEST_F(Menus, NullHandlesAnswerZero) {
  EXPECT_FALSE(DestroyMenu(nullptr));
  EXPECT_EQ(GetMenu(nullptr), nullptr);
  EXPECT_FALSE(SetMenu(nullptr, nullptr));
  EXPECT_EQ(GetSubMenu(nullptr, 0), nullptr);
  EXPECT_EQ(GetMenuItemCount(nullptr), 0);
  EXPECT_EQ(FindMenuWithTag(nullptr, 1), nullptr);
  MENUITEMINFO info{};
  EXPECT_FALSE(GetMenuItemInfo(nullptr, 0, TRUE, &info));
  HMENU menu = CreatePopupMenu();
  EXPECT_FALSE(GetMenuItemInfo(menu, 0, TRUE, &info));  // empty
  EXPECT_FALSE(SetMenuItemInfo(menu, 9, FALSE, &info));
  DestroyMenu(menu);
}

// The items of one list of a menu template, each with its "&" letter
// (lower case, 0 for none) and the lists below it.
struct TemplateMenu {
  std::string title;
  std::vector<std::pair<std::string, char>> items;
  std::vector<TemplateMenu> below;
};

void ReadTemplateList(const uint8_t* b, uint64_t size, size_t* pos, TemplateMenu* into, int depth) {
  auto word = [&]() -> uint16_t {
    if (*pos + 2 > size) return 0;
    const uint16_t v = static_cast<uint16_t>(b[*pos] | b[*pos + 1] << 8);
    *pos += 2;
    return v;
  };
  while (*pos + 2 <= size && depth < 8) {
    const uint16_t flags = word();
    if (!(flags & MF_POPUP)) word();
    std::string text;
    char letter = 0;
    for (uint16_t u = word(); u; u = word()) text += static_cast<char>(u & 0xFF);
    if (flags & MF_END) return;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == '&' && text[i + 1] != '&') {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        break;
      }
      if (text[i] == '&') ++i;
    }
    into->items.emplace_back(text, letter);
    if (flags & MF_POPUP) {
      into->below.push_back(TemplateMenu{text, {}, {}});
      ReadTemplateList(b, size, pos, &into->below.back(), depth + 1);
    }
  }
}

void ExpectUniqueLetters(const TemplateMenu& m, int menuId, const std::string& path) {
  std::map<char, std::string> taken;
  for (const auto& [text, letter] : m.items) {
    if (!letter) continue;
    auto [at, fresh] = taken.emplace(letter, text);
    EXPECT_TRUE(fresh) << "menu " << menuId << " " << path << ": \"" << text << "\" and \""
                       << at->second << "\" share the letter " << letter;
  }
  for (const TemplateMenu& sub : m.below)
    ExpectUniqueLetters(sub, menuId, path + " > " + sub.title);
}

// Alt and a letter reach one item: within each menu of every template no
// two items share their letter, and the items a user reaches often have one.
TEST_F(Menus, EveryMenuLetterIsOneItemsInItsMenu) {
  std::map<std::string, char> mainMenu;  // by the title shown, "&" dropped
  int menus = 0;
  ForEachResource(RT_MENU, [&](const ResourceEntry& e) {
    if (!e.data) return;
    size_t pos = 4;  // the version and header-size words
    TemplateMenu root;
    ReadTemplateList(e.data, e.size, &pos, &root, 0);
    ExpectUniqueLetters(root, e.id, "");
    ++menus;
    if (e.id != kMainMenu) return;
    std::function<void(const TemplateMenu&)> note = [&](const TemplateMenu& m) {
      for (const auto& [text, letter] : m.items) {
        std::string shown;
        for (char c : text)
          if (c != '&') shown += c;
        mainMenu.emplace(shown, letter);
      }
      for (const TemplateMenu& sub : m.below) note(sub);
    };
    note(root);
  });
  EXPECT_GT(menus, 1);
  for (const char* item : {"Manage Workflow Presets", "Parlune"}) {
    ASSERT_TRUE(mainMenu.count(item)) << item;
    EXPECT_NE(mainMenu[item], 0) << item << " has a letter";
  }
}

}  // namespace
