// What the window layer asks of a window manager, with one running
// (tools/xvfb-wm-test): owned windows stacked over their owners, title bars
// kept off the menu strip, and windows closed by the close box.
#include <gtk/gtk.h>

#include <functional>

#include "platform/commdlg.h"

#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/menu.h"
#include "platform/menu_pvt.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/tests/wmclient.h"
#include "platform/tests/xinput.h"

namespace {

class WindowManager : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(WindowManagerRunning()) << "these tests run with a window manager (tools/xvfb-wm-test)";
  }
  // Shows a window and waits until the window manager manages it.
  void ShowManaged(HWND w) {
    ShowWindow(w, SW_SHOWNORMAL);
    ASSERT_TRUE(RunUntil([&] { return ManagedByWindowManager(w); }, 10000));
  }
};

TEST_F(WindowManager, OwnedWindowsStayAboveTheirOwnerWhenTheOwnerIsClicked) {
  HWND owner = Top(100, 100, 600, 400, WS_OVERLAPPEDWINDOW, "owner");
  ShowManaged(owner);
  // A floating view, an owned captioned child (a floating panel) and a
  // borderless owned pop-up all stay over the owner.
  HWND view = Make(CreateWindowEx(0, "QmTest", "view", WS_OVERLAPPEDWINDOW, 450, 150, 200, 150, owner,
                                  nullptr, nullptr, nullptr));
  HWND panel = Make(CreateWindowEx(0, "QmTest", "panel", WS_CHILD | WS_CAPTION | WS_SYSMENU, 20, 20, 120,
                                   100, owner, nullptr, nullptr, nullptr));
  ShowManaged(view);
  ShowManaged(panel);
  // A click in the owner's client area away from both raises the owner.
  RECT client;
  GetClientRect(owner, &client);
  POINT at{client.right - 20, client.bottom - 20};
  ClientToScreen(owner, &at);
  ASSERT_TRUE(FakeClickAt(at.x, at.y)) << "no XTest";
  ASSERT_TRUE(RunUntil([&] { return ActiveInWindowManager(owner); }, 10000));
  Pump(200);
  EXPECT_TRUE(StackedAbove(view, owner)) << "the floating view went behind its owner";
  EXPECT_TRUE(StackedAbove(panel, owner)) << "the floating panel went behind its owner";
}

// The menu strip is shown by giving a window a menu.
void ShowMenuStrip(HWND window) {
  HMENU file = CreatePopupMenu();
  MENUITEMINFO item{};
  item.cbSize = sizeof item;
  item.fMask = MIIM_TYPE | MIIM_ID;
  item.fType = MFT_STRING;
  item.dwTypeData = const_cast<char*>("Open");
  item.wID = 100;
  InsertMenuItem(file, 0, TRUE, &item);
  HMENU bar = CreatePopupMenu();
  item.fMask = MIIM_TYPE | MIIM_SUBMENU;
  item.dwTypeData = const_cast<char*>("File");
  item.hSubMenu = file;
  InsertMenuItem(bar, 0, TRUE, &item);
  SetMenu(window, bar);
}

TEST_F(WindowManager, TitleBarsOpenAndMoveBelowTheMenuStrip) {
  HWND main = Top(200, 200, 600, 400, WS_OVERLAPPEDWINDOW, "main");
  ShowMenuStrip(main);
  RECT strip{};
  ASSERT_TRUE(RunUntil([&] { return MenuStripBounds(&strip) && strip.bottom > 1; }));
  // The window manager takes the strip's band out of its work area.
  ASSERT_TRUE(RunUntil([&] { return WindowManagerWorkAreaTop() == strip.bottom; }, 10000))
      << "work area top " << WindowManagerWorkAreaTop() << ", strip bottom " << strip.bottom;
  RECT area;
  GetWorkAreaAtPoint(POINT{300, 300}, &area);
  EXPECT_EQ(area.top, strip.bottom);

  // A window asked for at the top of the screen, and one moved there.
  HWND opened = Top(300, 0, 300, 200, WS_OVERLAPPEDWINDOW, "opened at the top");
  HWND moved = Top(700, 300, 300, 200, WS_OVERLAPPEDWINDOW, "moved to the top");
  ShowManaged(opened);
  ShowManaged(moved);
  MoveWindow(moved, 700, -40, 300, 200, TRUE);
  for (HWND w : {opened, moved}) {
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.top, strip.bottom) << "the title bar is under the menu strip";
    EXPECT_EQ(r.bottom - r.top, 200);
    int frameTop = -1;
    ASSERT_TRUE(RunUntil([&] { return FrameTopOnScreen(w, &frameTop) && frameTop >= strip.bottom; }, 10000))
        << "the window manager's title bar starts at " << frameTop << ", under the strip";
  }
}


// The centre of a shown widget on the screen; false while it is not shown.
bool WidgetCentre(GtkWidget* w, int* x, int* y) {
  // Laid out, too: a rebuilt menu bar is mapped before its items have
  // their places.
  if (!w || !gtk_widget_get_mapped(w) || gtk_widget_get_allocated_width(w) < 2) return false;
  GtkWidget* top = gtk_widget_get_toplevel(w);
  GdkWindow* g = gtk_widget_get_window(top);
  int ox = 0, oy = 0, wx = 0, wy = 0;
  if (!g || !gtk_widget_translate_coordinates(w, top, 0, 0, &wx, &wy)) return false;
  gdk_window_get_origin(g, &ox, &oy);
  *x = ox + wx + gtk_widget_get_allocated_width(w) / 2;
  *y = oy + wy + gtk_widget_get_allocated_height(w) / 2;
  return true;
}

// The item of a menu shell with this label, or null.
GtkWidget* ItemLabelled(GtkWidget* shell, const char* label) {
  GtkWidget* found = nullptr;
  GList* items = shell ? gtk_container_get_children(GTK_CONTAINER(shell)) : nullptr;
  for (GList* l = items; l && !found; l = l->next) {
    if (GTK_IS_MENU_ITEM(l->data) && g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)), label) == 0)
      found = GTK_WIDGET(l->data);
  }
  g_list_free(items);
  return found;
}

// Clicks a widget once it shows; false when it does not within the time.
bool ClickWhenShown(const std::function<GtkWidget*()>& widget) {
  int x = 0, y = 0;
  if (!RunUntil([&] { return WidgetCentre(widget(), &x, &y); }, 5000)) return false;
  return FakeClickAt(x, y);
}

// Whether a GTK dialog (the alert, the chooser) is shown and active.
bool ModalWindowActive() {
  GList* all = gtk_window_list_toplevels();
  bool active = false;
  for (GList* l = all; l && !active; l = l->next) {
    active = GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) && gtk_window_is_active(GTK_WINDOW(l->data));
  }
  g_list_free(all);
  return active;
}

std::function<void(HWND, int)>& ModalDriver() {
  static std::function<void(HWND, int)> f;
  return f;
}

// Quit from the application menu, clicked on the strip, and the window
// manager's close of the main window, while an alert or a file chooser
// runs: the loop ends as cancelled, then the main window is asked to
// close, once, outside any modal loop.
TEST_F(WindowManager, QuitAndTheMainWindowsCloseBoxEndAnAlertOrAChooserFirst) {
  enum Loop { kAlert, kChooser };
  enum How { kQuitItem, kCloseBox };
  for (Loop loop : {kAlert, kChooser}) {
    for (How how : {kQuitItem, kCloseBox}) {
      SCOPED_TRACE(testing::Message() << (loop == kAlert ? "alert" : "chooser") << ", "
                                      << (how == kQuitItem ? "Quit" : "close box"));
      HWND main = Top(100, 120, 500, 300, WS_OVERLAPPEDWINDOW, "main");
      ShowMenuStrip(main);
      ASSERT_TRUE(SetAboutAndQuitItems(556, "Quillmere"));
      ShowManaged(main);
      CloseWatch watch;
      watch.Watch(main);
      bool asked = false;
      SetDialogDriveHook([](HWND d, int id) { ModalDriver()(d, id); });
      ModalDriver() = [&](HWND, int) {
        // The window manager gives the new alert or chooser the keyboard,
        // which would take it from a menu opened before.
        EXPECT_TRUE(RunUntil(ModalWindowActive, 5000));
        if (how == kCloseBox) {
          asked = CloseByWindowManager(main);
          return;
        }
        GtkWidget* appItem = nullptr;
        asked = ClickWhenShown([&] {
                  GList* items = gtk_container_get_children(GTK_CONTAINER(MenuBarWidget()));
                  appItem = items ? GTK_WIDGET(items->data) : nullptr;
                  g_list_free(items);
                  return appItem;
                }) &&
                ClickWhenShown([&] {
                  GtkWidget* sub = appItem ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(appItem)) : nullptr;
                  return sub && gtk_widget_get_mapped(sub) ? ItemLabelled(sub, "Quit Quillmere") : nullptr;
                });
      };
      // Past the bound the loop ends anyway, so a quit that never comes
      // fails the case instead of hanging it.
      guint bound = g_timeout_add(8000, +[](gpointer) -> gboolean {
        DismissMessageBox();
        CancelCommonDialog();
        return G_SOURCE_REMOVE;
      }, nullptr);
      bool ended = false;
      if (loop == kAlert) {
        ended = MessageBox(main, "Scene changed, save file?", "Quillmere", MB_YESNOCANCEL) == IDCANCEL;
      } else {
        char path[256] = "";
        OPENFILENAME ofn{};
        ofn.hwndOwner = main;
        ofn.lpstrFile = path;
        ofn.nMaxFile = sizeof path;
        ended = !GetOpenFileName(&ofn);
      }
      EXPECT_TRUE(asked) << "the strip's menu did not open, or no close was sent";
      EXPECT_TRUE(ended);
      EXPECT_TRUE(RunUntil([&] { return watch.closes > 0; }, 5000)) << "the main window was never asked to close";
      g_source_remove(bound);
      Pump(60);  // a second delivery would come by now
      EXPECT_EQ(watch.closes, 1);
      EXPECT_FALSE(watch.modalAtClose) << "the close came from inside a modal loop";
      SetDialogDriveHook(nullptr);
      ModalDriver() = nullptr;
      Override() = nullptr;
      DestroyWindow(main);
    }
  }
}

}  // namespace
