// The room tab bar: tab widths by mode and icon, clicks and drags that
// switch rooms, the right-click menu's tab, and the floating panel titles.
#include "ui/panels/toptabber.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/gdi.h"
#include "platform/macwindow.h"
#include "platform/tests/accessvalue.h"
#include "platform/tests/shot.h"
#include "platform/tests/wintest.h"
#include "platform/text.h"
#include "platform/view.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "ui/panels/winproc.h"

namespace {

// The strings are heap copies, empty rather than null where a test has nothing to say. They must
// come from strdup because a tab's texts are released with std::free, as the tip test below does
// when it replaces them.
RoomTab Tab(const char* name, int icon, int panel = -1, int button = 0) {
  RoomTab t;
  t.name = strdup(name);
  t.tip = strdup("");
  t.description = strdup("");
  t.icon = icon;
  t.panel = panel;
  t.button = button;
  return t;
}

int TextWidth(HDC dc, const char* text) {
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing, and DT_NOPREFIX counts an ampersand as a plain
  // character.
  DrawText(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX);
  return r.right - r.left;
}

class TopTabberTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The preference store is shared by the whole process, so it is created once and left in place
    // for later tests.
    if (!TheWFPStore) WFPStore::Create();
    RegisterTopTabber();
    parent = Top(50, 50, 800, 200);
    bar = Child(parent, 0, 0, 600, 24, WS_CHILD | WS_VISIBLE, "TopTabber");
    ASSERT_NE(TopTabberOf(bar), nullptr);
    icons = CreateBitmap(64, 16, 1, 32, nullptr);
  }
  void TearDown() override {
    WindowTest::TearDown();
    DeleteObject(icons);
  }
  // Three tabs of 100 pixels side by side.
  TopTabber* ThreeTabs() {
    // Clearing first lets a test call this again for a fresh strip with no tab selected. The fixed
    // widths put x = 50, 150 and 250 in tabs 0, 1 and 2, and the measured flag keeps a paint from
    // replacing them with widths taken from the font.
    TopTabber* t = TopTabberOf(bar);
    TopTabber::ClearTabs(t);
    for (const char* name : {"Tracker", "Solver", "3D"}) t->Append(Tab(name, -1));
    for (int i = 0; i < 3; ++i) t->tabs[i].width = 100;
    t->measured = 1;
    return t;
  }
  // Collects the wParam of each matching message the parent received, in order, so one comparison
  // checks the number of messages, their order and their content.
  std::vector<WPARAM> Sent(UINT msg) {
    std::vector<WPARAM> out;
    for (const Recorded& r : Log())
      if (r.hwnd == parent && r.msg == msg) out.push_back(r.wParam);
    return out;
  }
  HWND parent = nullptr, bar = nullptr;
  HBITMAP icons = nullptr;
};

TEST_F(TopTabberTest, AnIconOnlyTabIs31PixelsWide) {
  // The expected widths are built from text measured on the same DC that MeasureTabs gets, so they
  // hold whatever font is in use. Text alone adds 20 pixels and text with an icon 31, and an icon
  // by itself takes a fixed 31.
  HDC dc = GetDC(bar);
  const int text = TextWidth(dc, "Tracker");
  struct Case {
    int mode;
    bool image;
    int icon;
    int width;
  } cases[] = {
      {1, true, 2, 31},          // icons only
      {1, true, -1, text + 20},  // a room without an icon shows its name
      {2, true, 2, text + 31},   // icon and name
      {0, true, 2, text + 20},   // text only
      {1, false, 2, text + 20},  // no icon image
  };
  TopTabber* t = TopTabberOf(bar);
  for (const Case& c : cases) {
    TopTabber::ClearTabs(t);
    t->Append(Tab("Tracker", c.icon));
    t->mode = c.mode;
    t->icons = c.image ? icons : nullptr;
    TopTabber::MeasureTabs(t, dc);
    EXPECT_EQ(t->tabs[0].width, c.width) << c.mode << " " << c.image << " " << c.icon;
  }
  ReleaseDC(bar, dc);
  // The bitmap belongs to the fixture and is deleted in TearDown, so the bar must not go on
  // pointing to it.
  t->icons = nullptr;
}

TEST_F(TopTabberTest, PressingAndDraggingSwitchesRoomByRoom) {
  ThreeTabs();
  Log().clear();
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
  SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 10));  // same tab: nothing
  SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 10));
  SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 10));
  SendMessage(bar, WM_LBUTTONUP, 0, MAKELPARAM(250, 10));
  SendMessage(bar, WM_MOUSEMOVE, 0, MAKELPARAM(50, 10));  // released: nothing
  // The press reports tab 0 at once, without waiting for the release, and the drag reports tabs 1
  // and 2 as it enters them. The move inside tab 0 and the one after the release add nothing.
  EXPECT_EQ(Sent(WMU_ROOMTABCLICK), (std::vector<WPARAM>{0, 1, 2}));
  EXPECT_EQ(TopTabberOf(bar)->pressed, 0);
  // A left press does not set the current tab; that field is for the tab named by a right-click.
  EXPECT_EQ(TopTabberOf(bar)->current, -1);
}

// The focused room bar moves between rooms by the arrows as a tab strip's
// pages: Left and Right to the rooms beside (wrapping), Home and End to the
// first and the last.
TEST_F(TopTabberTest, ArrowsHomeAndEndGoToTheRoomBeside) {
  // The selected tab, the key and the room asked for. Right from 2 wraps to 0 and Left from 0
  // wraps to 2; with no tab selected, Right goes to the first room.
  static const struct {
    int selected;
    WPARAM key;
    WPARAM sent;
  } kKeys[] = {{1, VK_RIGHT, 2}, {2, VK_RIGHT, 0}, {1, VK_LEFT, 0}, {0, VK_LEFT, 2},
               {1, VK_HOME, 0},  {1, VK_END, 2},   {-1, VK_RIGHT, 0}};
  for (const auto& k : kKeys) {
    SCOPED_TRACE(std::to_string(k.selected) + " " + std::to_string(k.key));
    TopTabber* t = ThreeTabs();
    if (k.selected >= 0) t->tabs[k.selected].selected = 1;
    Log().clear();
    // The focus is put elsewhere before each key, so the check below cannot pass on focus left
    // over from the case before.
    SetFocus(parent);
    SendMessage(bar, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(Sent(WMU_ROOMTABCLICK), (std::vector<WPARAM>{k.sent}));
    EXPECT_EQ(GetFocus(), bar) << "the bar keeps the keyboard";
  }
  Log().clear();
  // A key that is no part of the strip's navigation must ask for no room.
  SendMessage(bar, WM_KEYDOWN, VK_UP, 0);
  EXPECT_TRUE(Sent(WMU_ROOMTABCLICK).empty());
}

// A reader on the room bar hears each switch by the keys: the bar's
// selection changes, the new room's tab is selected, and the bar's
// selection answers it, at once after the reader read the bar, as after.
TEST_F(TopTabberTest, AReaderHearsEachRoomTheKeysSwitchTo) {
  TopTabber* t = ThreeTabs();
  t->tabs[0].selected = 1;
  // The program makes the room current and the bar selects its tab.
  Override() = [this](HWND w, UINT msg, WPARAM wParam, LPARAM, LRESULT* r) {
    if (w != parent || msg != WMU_ROOMTABCLICK) return false;
    TopTabber* tabs = TopTabberOf(bar);
    for (int i = 0; i < tabs->tabs.Count(); ++i)
      tabs->tabs[i].selected = i == static_cast<int>(wParam) ? 1 : 0;
    *r = 0;
    return true;
  };
  ShowWindow(parent, SW_SHOW);
  AtkObject* acc = gtk_widget_get_accessible(bar->nsView);
  ASSERT_TRUE(ATK_IS_SELECTION(acc));
  EXPECT_EQ(ReadSelection(acc), "Tracker");
  std::vector<AtkObject*> tabs;
  std::string heard;
  // Each child comes with a reference of its own, released at the end of the test. The handlers
  // are attached to the very objects a screen reader would hold.
  for (int i = 0; i < atk_object_get_n_accessible_children(acc); ++i) {
    tabs.push_back(atk_object_ref_accessible_child(acc, i));
    g_signal_connect(tabs.back(), "state-change::selected",
                     G_CALLBACK(+[](AtkObject* tab, const gchar*, gboolean on, gpointer h) {
                       // The signal also fires when a tab loses its selection; only the tab that
                       // gains it is written down.
                       if (on)
                         *static_cast<std::string*>(h) +=
                             std::string(atk_object_get_name(tab)) + " ";
                     }),
                     &heard);
  }
  int changes = 0;
  g_signal_connect(acc, "selection-changed",
                   G_CALLBACK(+[](AtkObject*, gpointer n) { ++*static_cast<int*>(n); }), &changes);
  static const struct {
    WPARAM key;
    // From Tracker the keys lead to Solver, to 3D, back to Tracker with Home, and round the end to
    // 3D with Left.
    const char* room;
  } kKeys[] = {{VK_RIGHT, "Solver"}, {VK_RIGHT, "3D"}, {VK_HOME, "Tracker"}, {VK_LEFT, "3D"}};
  int step = 0;
  for (const auto& k : kKeys) {
    SCOPED_TRACE(k.room);
    heard.clear();
    SendMessage(bar, WM_KEYDOWN, k.key, 0);
    ++step;
    // The count of changes runs on over all the steps, so a second notice for one switch would
    // leave it past the step number and fail here or at the next key. The wait keeps the main loop
    // running, for a notice that comes after the key has been handled.
    EXPECT_TRUE(RunUntil([&] { return changes == step; }, 3000)) << "the switch was not told";
    EXPECT_EQ(heard, std::string(k.room) + " ");
    EXPECT_EQ(ReadSelection(acc), k.room);
  }
  // The handlers point to local variables of this test, so they must be gone before it returns.
  for (AtkObject* tab : tabs) {
    g_signal_handlers_disconnect_by_data(tab, &heard);
    g_object_unref(tab);
  }
  g_signal_handlers_disconnect_by_data(acc, &changes);
}

TEST_F(TopTabberTest, ShiftClickOrTheIconWithItsPreferenceKeepsTheLayout) {
  TopTabber* t = ThreeTabs();
  t->mode = 2;
  t->icons = icons;
  t->tabs[1].icon = 0;
  // The low word of the message is the tab and bit 16 asks to keep the layout, so 1u << 16 | 2 is
  // room 2 with its layout kept. Tab 1 starts at x = 100: 110 falls on its icon, 130 beyond it.
  struct Case {
    WPARAM keys;
    int x;
    int noLayoutOnIcon;
    WPARAM sent;
  } cases[] = {
      {MK_LBUTTON | MK_SHIFT, 250, 0, 1u << 16 | 2},
      {MK_LBUTTON, 250, 0, 2},
      {MK_LBUTTON, 110, 1, 1u << 16 | 1},  // within the icon's 20 pixels
      {MK_LBUTTON, 130, 1, 1},             // on the name
      {MK_LBUTTON, 110, 0, 1},
  };
  for (const Case& c : cases) {
    // A preference is changed between Begin and Accept, and each case writes its own value so that
    // none inherits the one before.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(c.noLayoutOnIcon, 288);
    TheWFPStore->Accept("test preference");
    Log().clear();
    SendMessage(bar, WM_LBUTTONDOWN, c.keys, MAKELPARAM(c.x, 10));
    // The release ends the press, so the next case starts from an idle bar.
    SendMessage(bar, WM_LBUTTONUP, 0, MAKELPARAM(c.x, 10));
    EXPECT_EQ(Sent(WMU_ROOMTABCLICK), (std::vector<WPARAM>{c.sent})) << c.x << " " << c.keys;
  }
  t->icons = nullptr;
}

TEST_F(TopTabberTest, ARightClickNamesItsTabAndCancelsAPress) {
  TopTabber* t = ThreeTabs();
  struct Case {
    int x;
    int current;
  } cases[] = {{150, 1}, {450, 3}, {-5, -1}};
  // A click past the last tab gives the number of tabs, 3, and one left of the bar gives -1. The
  // menu is asked for in both cases, so its receiver must be ready for a number that is no tab.
  for (const Case& c : cases) {
    Log().clear();
    SendMessage(bar, WM_RBUTTONUP, 0, MAKELPARAM(c.x, 10));
    EXPECT_EQ(Sent(WMU_ROOMTABMENU).size(), 1u) << c.x;
    EXPECT_EQ(t->current, c.current) << c.x;
  }
  SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
  // The press has already reported a room; clearing the log leaves only what the right-click
  // sends.
  Log().clear();
  SendMessage(bar, WM_RBUTTONUP, 0, MAKELPARAM(150, 10));
  EXPECT_TRUE(Sent(WMU_ROOMTABMENU).empty()) << "a right-click while pressed only cancels";
  EXPECT_EQ(t->pressed, 0);
}

TEST_F(TopTabberTest, TheCurrentFloatingPanelWindowIsMarked) {
  QilI scene(0);
  scene.floatPanel = 2;
  HWND tracker = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "Tracker");
  HWND solver = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, "Solver");
  const std::string longTitle(200, 'x');
  HWND wide = Top(10, 10, 200, 200, WS_OVERLAPPEDWINDOW, longTitle.c_str());
  // The panels are children, while the mark goes on the title of the top window that holds them.
  // The slots 0, 4 and 5 are the numbers that currentPanel takes below.
  scene.panelWindows[0] = Child(tracker, 0, 0, 100, 100);
  scene.panelWindows[4] = Child(solver, 0, 0, 100, 100);
  scene.panelWindows[5] = Child(wide, 0, 0, 100, 100);
  auto title = [](HWND w) {
    // The buffer holds 200 characters and three more with room to spare, so a mark wrongly added
    // to the long title would not be cut off unseen.
    char text[256] = {};
    GetWindowText(w, text, sizeof text);
    return std::string(text);
  };
  scene.currentPanel = 0;
  UpdateRoomTabs(&scene);
  EXPECT_EQ(title(tracker), "Tracker***");
  EXPECT_EQ(title(solver), "Solver");
  UpdateRoomTabs(&scene);
  EXPECT_EQ(title(tracker), "Tracker***") << "marked once";
  scene.currentPanel = 4;
  UpdateRoomTabs(&scene);
  EXPECT_EQ(title(tracker), "Tracker");
  EXPECT_EQ(title(solver), "Solver***");
  scene.currentPanel = 5;
  UpdateRoomTabs(&scene);
  EXPECT_EQ(title(wide), longTitle) << "a title of 200 characters gets no mark";
}

TEST_F(TopTabberTest, TheRebuildSelectsTheRoomOrTheOpenPanelsTab) {
  QilI scene(0);
  scene.roomTabBar = bar;
  // An index past the end is reset to -1 in the scene itself, and then no tab is selected.
  scene.roomIndex = 20;  // beyond the rooms
  UpdateRoomTabs(&scene);
  TopTabber* t = TopTabberOf(bar);
  EXPECT_EQ(scene.roomIndex, -1);
  EXPECT_EQ(t->tabs.Count(), 13) << "the built-in rooms without a rooms preset";
  for (int i = 0; i < t->tabs.Count(); ++i) EXPECT_EQ(t->tabs[i].selected, 0);
  scene.roomIndex = 3;
  UpdateRoomTabs(&scene);
  EXPECT_EQ(t->tabs[3].selected, 1);
  EXPECT_EQ(t->tabs[3].lit, 1);
  // New tabs have no widths yet; the cleared flag makes the next paint measure them.
  EXPECT_EQ(t->measured, 0);
}

}  // namespace

namespace {

TEST_F(TopTabberTest, TheTipIsTheTabsUnderThePointer) {
  TopTabber* t = ThreeTabs();
  std::free(t->tabs[1].tip);
  t->tabs[1].tip = strdup("Solve the scene");
  std::free(t->tabs[1].description);
  t->tabs[1].description = strdup("The solver room");
  // A tab with an empty tip still answers 1 with an empty text. Points outside the tabs, past 300
  // or below 0, answer 0, and the text is then not looked at.
  struct Case {
    int x;
    int result;
    const char* text;
  } cases[] = {{150, 1, "Solve the scene"}, {50, 1, ""}, {350, 0, nullptr}, {-1, 0, nullptr}};
  for (const Case& c : cases) {
    Str text;
    EXPECT_EQ(t->GetTipText(bar, POINT{c.x, 5}, &text), c.result) << c.x;
    if (c.text) { EXPECT_STREQ(text.Text(), c.text) << c.x; }
  }
  EXPECT_EQ(t->GetTipDelay(), 1000);
}

}  // namespace

namespace {

Rgb RgbOf(int colour) {
  // A COLORREF keeps red in its lowest byte and blue in its third, so 0x0040B8FF becomes red 255,
  // green 184 and blue 64.
  const COLORREF c = static_cast<COLORREF>(PrefColor(colour));
  return Rgb{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// On screen: the background, the bar along the bottom and the raised tab.
TEST_F(TopTabberTest, TheLitTabIsDrawnRaisedOverTheBackground) {
  TopTabber* t = ThreeTabs();
  t->measured = 0;  // measured by the paint
  t->tabs[1].lit = t->tabs[1].selected = 1;
  ShowWindow(parent, SW_SHOW);
  RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const Rgb background = RgbOf(88), bottomBar = RgbOf(357);
  // If the theme gave both the same colour, the picture could not tell a raised tab from a flat
  // one.
  ASSERT_FALSE(RgbOf(234) == background) << "the test needs the raised tab to differ";
  int left1 = 0, width1 = 0;
  // The screen may lag behind the paint, so pictures are taken until one fits. The widths are read
  // only after the paint has measured the tabs, since the sample points are worked out from them.
  const bool drawn = RunUntil([&] {
    if (!t->measured) return false;
    left1 = t->tabs[0].width;
    width1 = t->tabs[1].width;
    Shot s(bar, 600, 24);
    return s.Valid() && s.At(2, 2) == background && s.At(2, 23) == bottomBar &&
           !(s.At(left1 + width1 / 2, 3) == background);
  });
  EXPECT_TRUE(drawn);
  // A new picture is checked point by point, so a failure names the pixel that is wrong. Row 23 is
  // the last of the bar's 24, where the line along the bottom runs.
  Shot s(bar, 600, 24);
  ASSERT_TRUE(s.Valid());
  EXPECT_EQ(s.At(2, 2), background);
  EXPECT_EQ(s.At(2, 23), bottomBar);
  EXPECT_FALSE(s.At(left1 + 2, 3) == background) << "the lit tab is raised";
  EXPECT_EQ(s.At(left1 + width1 + t->tabs[2].width + 20, 2), background) << "beyond the tabs";
}

}  // namespace
