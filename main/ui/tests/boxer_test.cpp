// The drop-down list driven by combo-box messages.
#include "ui/panels/boxer.h"

#include <string>

#include "panels/preffont.h"
#include "platform/dc.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "ui/tests/ctltest.h"

namespace {

class BoxerTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterBoxer();
  }
  HWND Box(DWORD style = CBS_DROPDOWNLIST, int id = 60) {
    return Control("Boxer", "", style, id, 10, 10, 160, 22);
  }
  LRESULT Add(HWND b, const char* t) {
    return SendMessage(b, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  std::string Text(HWND b, int id) {
    char buffer[64] = "";
    if (SendMessage(b, CB_GETLBTEXT, id, reinterpret_cast<LPARAM>(buffer)) < 0) return "<none>";
    return buffer;
  }
  std::string Rows(HWND b) {
    std::string out;
    for (BoxerItem* item : BoxerOf(b)->items)
      out += std::string(item->text.Text()) + ":" + std::to_string(item->id) + " ";
    return out;
  }
  LRESULT Sel(HWND b) { return SendMessage(b, CB_GETCURSEL, 0, 0); }
  // A box of "a", "b" and "c" with `current` chosen, its list opened by a
  // press; the log cleared before.
  HWND Opened(int current) {
    HWND b = Box();
    for (const char* t : {"a", "b", "c"}) Add(b, t);
    SendMessage(b, CB_SETCURSEL, current, 0);
    Log().clear();
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
    EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1);
    return b;
  }
};

// A closed box drops its list down by Space, Down (Alt+Down is Down with
// Alt held) and F4, as a combo box opens; other keys leave it closed, and a
// disabled box stays shut.
TEST_F(BoxerTest, SpaceDownAndF4OpenTheClosedList) {
  static const struct {
    WPARAM key;
    bool enabled;
    bool opens;
  } kKeys[] = {{VK_SPACE, true, true},  {VK_DOWN, true, true}, {VK_F1 + 3, true, true},
               {VK_RETURN, true, false}, {'A', true, false},   {VK_SPACE, false, false}};
  for (const auto& k : kKeys) {
    SCOPED_TRACE(std::to_string(k.key) + (k.enabled ? "" : " disabled"));
    HWND b = Box();
    for (const char* t : {"a", "b", "c"}) Add(b, t);
    SendMessage(b, CB_SETCURSEL, 1, 0);
    EnableWindow(b, k.enabled);
    SendMessage(b, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), k.opens ? 1 : 0);
    if (!k.opens) continue;
    EXPECT_EQ(BoxerOf(b)->highlight, 1) << "the list opens on the chosen row";
    SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 0);
    EXPECT_EQ(Sel(b), 1);
  }
}

TEST_F(BoxerTest, SortedItemsAreAddressedByTheirIds) {
  HWND b = Box(CBS_DROPDOWNLIST | CBS_SORT);
  EXPECT_EQ(Sel(b), -1) << "a new box selects nothing it has";
  EXPECT_EQ(Add(b, "b"), 0);
  EXPECT_EQ(Add(b, "a"), 1);
  EXPECT_EQ(Add(b, "c"), 2);
  EXPECT_EQ(Rows(b), "a:1 b:0 c:2 ");
  EXPECT_EQ(SendMessage(b, CB_SETCURSEL, 0, 0), 0);
  EXPECT_EQ(Sel(b), 0);
  char shown[16];
  GetWindowText(b, shown, sizeof shown);
  EXPECT_STREQ(shown, "b");
  EXPECT_EQ(Text(b, 2), "c");
  EXPECT_EQ(SendMessage(b, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>("a")), 1);
  EXPECT_EQ(SendMessage(b, CB_GETLBTEXTLEN, 7, 0), -1);
}

TEST_F(BoxerTest, InsertingRenumbersAndMovesTheSelection) {
  HWND b = Box();
  Add(b, "x");
  Add(b, "y");
  SendMessage(b, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessage(b, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("new")), 1);
  EXPECT_EQ(Rows(b), "x:0 new:1 y:2 ");
  EXPECT_EQ(Sel(b), 2);
}

// After a delete a sorted box used to hand out an id it already had.
TEST_F(BoxerTest, IdsStayUniqueAndInOrderAfterADelete) {
  HWND s = Box(CBS_DROPDOWNLIST | CBS_SORT, 61);
  for (const char* t : {"c", "a", "b"}) Add(s, t);
  EXPECT_EQ(SendMessage(s, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(Add(s, "d"), 2);
  EXPECT_EQ(Rows(s), "a:0 b:1 d:2 ");
  EXPECT_EQ(Text(s, 1), "b");
  HWND u = Box(CBS_DROPDOWNLIST, 62);
  for (const char* t : {"p", "q", "r"}) Add(u, t);
  SendMessage(u, CB_SETCURSEL, 0, 0);
  SendMessage(u, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(Sel(u), -1);
  EXPECT_EQ(Rows(u), "q:0 r:1 ");
}

TEST_F(BoxerTest, WheelNotchesOverTheClosedBoxCollectBeforeAStep) {
  HWND b = Box();
  for (const char* t : {"a", "b", "c"}) Add(b, t);
  SendMessage(b, CB_SETCURSEL, 2, 0);
  Log().clear();
  std::vector<LRESULT> sel;
  for (int i = 0; i < 3; ++i) {
    SendMessage(b, WMU_WHEEL, MAKEWPARAM(0, 40), 0);
    sel.push_back(Sel(b));
  }
  EXPECT_EQ(sel, (std::vector<LRESULT>{2, 2, 1}));
  std::vector<int> codes;
  for (const Note& n : Notes()) codes.push_back(n.code);
  EXPECT_EQ(codes, (std::vector<int>{CBN_DROPDOWN, CBN_DROPDOWN, CBN_DROPDOWN, CBN_SELCHANGE}));
}

TEST_F(BoxerTest, TheOpeningReleaseKeepsTheListAndAReleaseOnARowChoosesIt) {
  HWND b = Opened(0);
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(100, 10));  // ends the opening click
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1);
  Boxer* rec = BoxerOf(b);
  POINT row{20, rec->rowHeight * 2 + rec->rowHeight / 2};
  MapWindowPoints(rec->list, b, &row, 1);
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(row.x, row.y));
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(Sel(b), 2);
  ASSERT_EQ(Notes().size(), 2u);
  EXPECT_EQ(Notes()[0].code, CBN_DROPDOWN);
  EXPECT_EQ(Notes()[1].code, CBN_SELCHANGE);
}

// Opened over the box (the default placement), the list gets the opening
// click's release on its current row: the list stays open for the choice.
TEST_F(BoxerTest, TheOpeningReleaseOnTheCurrentRowKeepsTheList) {
  HWND b = Opened(1);
  Boxer* rec = BoxerOf(b);
  const auto at = [&](int row) {
    POINT p{20, row * rec->rowHeight - rec->scrollPos + rec->rowHeight / 2};
    MapWindowPoints(rec->list, b, &p, 1);
    return MAKELPARAM(p.x, p.y);
  };
  SendMessage(b, WM_LBUTTONUP, 0, at(1));
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1);
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, at(0));
  SendMessage(b, WM_LBUTTONUP, 0, at(0));
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 0);
  EXPECT_EQ(Sel(b), 0);
  ASSERT_EQ(Notes().size(), 2u);
  EXPECT_EQ(Notes()[1].code, CBN_SELCHANGE);
  // Without a current row the first lies over the box.
  b = Opened(-1);
  rec = BoxerOf(b);
  SendMessage(b, WM_LBUTTONUP, 0, at(0));
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(Sel(b), -1);
}

TEST_F(BoxerTest, AnEmptyListOpensWithRoomForOneRow) {
  HWND b = Box();
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
  Boxer* rec = BoxerOf(b);
  ASSERT_TRUE(rec->list);
  EXPECT_EQ(rec->visibleRows, 1);
  SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(rec->list);
}

// A list longer than its page scrolls with the bar at its right edge: a
// press below the thumb pages down, a drag of the thumb scrolls, and
// neither chooses the row under the bar nor closes the list.
TEST_F(BoxerTest, TheBarOfALongListPagesAndDragsWithoutChoosing) {
  HWND b = Box();
  for (int i = 0; i < 200; ++i) Add(b, ("item " + std::to_string(i)).c_str());
  SendMessage(b, CB_SETCURSEL, 0, 0);
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(100, 10));  // ends the opening click
  Boxer* rec = BoxerOf(b);
  ASSERT_TRUE(rec->list);
  ASSERT_LT(rec->visibleRows, rec->Count());
  Log().clear();
  const RECT strip = rec->StripRect();
  const auto at = [&](int x, int y) {
    POINT p{x, y};
    MapWindowPoints(rec->list, b, &p, 1);
    return MAKELPARAM(p.x, p.y);
  };
  const int x = (strip.left + strip.right) / 2;
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, at(x, strip.bottom - 2));
  SendMessage(b, WM_LBUTTONUP, 0, at(x, strip.bottom - 2));
  const int page = rec->rowHeight * (rec->visibleRows - 1);  // a page keeps one row
  EXPECT_EQ(rec->scrollPos, page);
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1);
  int top = 0, bottom = 0;
  ASSERT_TRUE(rec->ThumbSpan(&top, &bottom));
  const int mid = (top + bottom) / 2;
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, at(x, mid));
  SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, at(x, mid + 10));
  EXPECT_GT(rec->scrollPos, page);
  SendMessage(b, WM_LBUTTONUP, 0, at(x, mid + 10));
  EXPECT_EQ(rec->dragging, 0);
  EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1);
  EXPECT_EQ(Sel(b), 0);
  EXPECT_TRUE(Notes().empty());
  SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
  DestroyWindow(b);
}

// End scrolls the open list to its last page and Page Down stops there:
// the last row sits at the bottom, never a blank page below it.
TEST_F(BoxerTest, EndAndPageDownStopAtTheLastPage) {
  HWND b = Box();
  for (int i = 0; i < 200; ++i) Add(b, ("item " + std::to_string(i)).c_str());
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
  Boxer* rec = BoxerOf(b);
  ASSERT_TRUE(rec->list);
  const int last = rec->rowHeight * (rec->Count() - rec->visibleRows);
  ASSERT_GT(last, 0);
  SendMessage(b, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(rec->scrollPos, last);
  SendMessage(b, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < 200; ++i) SendMessage(b, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(rec->scrollPos, last);
  SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
  DestroyWindow(b);
}

// A panel's column fixes the closed box; its open list widens to show its
// longest item whole, beside the scroll bar when a long list shows one, and
// stays as wide as the box when every item fits.
TEST_F(BoxerTest, TheOpenListIsWideEnoughForItsLongestItem) {
  struct Case {
    const char* longest;
    bool widened;
    int moreItems;
    int x;  // the box's left in the window
  } cases[] = {{"ab", false, 0, 10},
               {"Std. Anamorphic, Merged 6th-order", true, 0, 10},
               {"Std. Anamorphic, Merged 6th-order", true, 200, 10},
               {"Std. Anamorphic, Merged 6th-order", true, 0, 300}};
  for (const Case& c : cases) {
    HWND b = Control("Boxer", "", CBS_DROPDOWNLIST, 62, c.x, 10, 90, 22);
    Add(b, "a");
    Add(b, c.longest);
    for (int i = 0; i < c.moreItems; ++i) Add(b, "b");
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 10));
    Boxer* rec = BoxerOf(b);
    ASSERT_TRUE(rec->list) << c.longest;
    RECT list;
    GetClientRect(rec->list, &list);
    HDC dc = GetDC(b);
    HGDIOBJ old = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
    RECT text{};
    DrawText(dc, c.longest, -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(b, dc);
    if (c.widened) {
      EXPECT_GT(list.right, 90) << c.longest;
      const int bar = rec->visibleRows < rec->Count() ? rec->barWidth : 0;
      EXPECT_EQ(bar > 0, c.moreItems > 0) << c.moreItems;
      EXPECT_GE(list.right - bar, text.right + 12) << "the text's insets on both sides";
      // Near the window's right edge the list moves left to stay inside it.
      RECT placed, box, inside;
      GetWindowRect(rec->list, &placed);
      GetWindowRect(b, &box);
      GetClientRect(parent, &inside);
      MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&inside), 2);
      const int width = placed.right - placed.left;
      const bool wouldPass = box.left + width > inside.right;
      EXPECT_EQ(wouldPass, c.x > 100) << c.x;
      EXPECT_EQ(placed.left, wouldPass ? inside.right - width : box.left) << c.x;
    } else {
      EXPECT_EQ(list.right, 90) << c.longest;
    }
    SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
    DestroyWindow(b);
  }
}

// Panel templates give their drop-down lists WS_VSCROLL (meant for the
// list): the closed box shows no scroll bar and keeps its whole width, so
// a click on its arrow opens the list.
TEST_F(BoxerTest, ATemplatesScrollStyleLeavesTheClosedBoxWhole) {
  for (DWORD scroll : {static_cast<DWORD>(WS_VSCROLL), static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL)}) {
    HWND b = Box(CBS_DROPDOWNLIST | scroll);
    EXPECT_EQ(b->vScroll, nullptr);
    EXPECT_EQ(b->hScroll, nullptr);
    RECT client;
    GetClientRect(b, &client);
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 22);
    Add(b, "net");
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right - 4, 10));
    EXPECT_EQ(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0), 1) << "a press on the arrow";
    SendMessage(b, WM_KEYDOWN, VK_ESCAPE, 0);
    DestroyWindow(b);
  }
}

}  // namespace
