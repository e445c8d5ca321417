// The list control driven by list-box messages.
#include "ui/panels/lister.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "panels/preffont.h"
#include "platform/dc.h"
#include "platform/macwindow.h"
#include "platform/text.h"
#include "ui/tests/ctltest.h"

namespace {

class ListerTest : public ControlTest {
 protected:
  static void SetUpTestSuite() {
    ControlTest::SetUpTestSuite();
    RegisterLister();
  }
  HWND List(DWORD style = 0, int id = 50) {
    return Control("Lister", "", style, id, 10, 10, 200, 140);
  }
  LRESULT Add(HWND l, const char* t) {
    return SendMessage(l, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  // "text:id" of every row in display order.
  std::string Rows(HWND l) {
    std::string out;
    for (ListerItem* item : ListerOf(l)->items) {
      out += std::string(item->text.Text()) + ":" + std::to_string(item->id) + " ";
    }
    return out;
  }
  std::string Text(HWND l, int id) {
    char buffer[64] = "";
    SendMessage(l, LB_GETTEXT, id, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
};

// Rows of a long text: each within the list's width, broken after a blank
// (a word wider than a row inside it, never inside a character), and
// together the text again.
TEST_F(ListerTest, ALongTextBreaksIntoRowsThatFit) {
  HWND l = List();
  Lister* lister = ListerOf(l);
  const std::string word = "caf\xc3\xa9";  // two bytes in its last character
  std::string words;
  for (int k = 0; k < 40; ++k) words += word + std::to_string(k) + (k % 7 ? " " : "  ");
  const std::string longWord(300, 'w');
  const std::string wide = "\xe6\x97\xa5";
  std::string cjk;
  for (int k = 0; k < 80; ++k) cjk += wide;
  for (const std::string& text : {words, "a " + longWord + " b", cjk, std::string("short")}) {
    std::vector<Str> rows;
    Lister::BreakToRows(lister, text.c_str(), rows);
    std::string joined;
    for (size_t k = 0; k < rows.size(); ++k) {
      const std::string row = rows[k].Text();
      joined += row;
      RECT r{0, 0, 0, 0};
      HDC dc = GetDC(l);
      HGDIOBJ old = SelectObject(dc, PrefFont::Get(PrefFont{99, 100, 0, 1.0}));
      std::string visible = row;
      while (!visible.empty() && visible.back() == ' ') visible.pop_back();
      DrawText(dc, visible.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(l, dc);
      RECT client;
      GetClientRect(l, &client);
      EXPECT_LE(r.right - r.left, client.right - 6 - lister->barWidth - 2) << row;
      EXPECT_NE(static_cast<unsigned char>(row[0]) & 0xC0, 0x80u) << "a character split: " << row;
      if (k + 1 < rows.size() && text == words) {
        EXPECT_EQ(row.back(), ' ') << row;
      }
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(rows.size() > 1, text != "short") << text;
  }
}

// A reader gets the rows in the order they show, the selected one so, each
// named by its text: a row of 100 kB is cut to a name of under 1 kB, and
// bytes that are no UTF-8 reach the reader as valid text.
TEST_F(ListerTest, AReaderGetsTheRowsInOrderWithTheSelectedOne) {
  HWND l = List(LBS_SORT);
  Add(l, "Tracker 2");
  Add(l, "Camera 1");
  Add(l, std::string(100000, 'x').c_str());
  Add(l, "Obj\xff\xfe 3");
  SendMessage(l, LB_SETCURSEL, 0, 0);  // "Tracker 2", by its id
  AtkObject* acc = gtk_widget_get_accessible(l->nsView);
  EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_LIST);
  ASSERT_EQ(atk_object_get_n_accessible_children(acc), 4);
  std::vector<std::string> names;
  std::string selected;
  for (int i = 0; i < 4; ++i) {
    AtkObject* row = atk_object_ref_accessible_child(acc, i);
    const char* name = atk_object_get_name(row);
    EXPECT_TRUE(g_utf8_validate(name, -1, nullptr));
    names.push_back(std::strlen(name) > 20 ? "long:" + std::to_string(std::strlen(name) < 1024) : name);
    AtkStateSet* states = atk_object_ref_state_set(row);
    if (atk_state_set_contains_state(states, ATK_STATE_SELECTED)) selected = name;
    g_object_unref(states);
    g_object_unref(row);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Camera 1", "Obj\xef\xbf\xbd\xef\xbf\xbd 3", "Tracker 2", "long:1"}));
  EXPECT_EQ(selected, "Tracker 2");
}

TEST_F(ListerTest, SortedItemsKeepTheirInsertionIdsAndAClickAnswersTheId) {
  HWND l = List(LBS_SORT);
  EXPECT_EQ(Add(l, "b"), 0);
  EXPECT_EQ(Add(l, "a"), 1);
  EXPECT_EQ(Add(l, "b"), 2);
  EXPECT_EQ(Rows(l), "a:1 b:0 b:2 ");
  const int h = ListerOf(l)->itemHeight;
  Log().clear();
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, h + h / 2));
  SendMessage(l, WM_LBUTTONUP, 0, MAKELPARAM(20, h + h / 2));
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 0);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].code, LBN_SELCHANGE);
  EXPECT_EQ(Text(l, 2), "b");
  EXPECT_EQ(SendMessage(l, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("b")), 0);
  EXPECT_EQ(SendMessage(l, LB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>("B")), -1);
}

TEST_F(ListerTest, InsertingRenumbersIdsToPositions) {
  HWND l = List();
  for (const char* t : {"x", "y", "z"}) Add(l, t);
  EXPECT_EQ(SendMessage(l, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("new")), 1);
  EXPECT_EQ(Rows(l), "x:0 new:1 y:2 z:3 ");
}

// Deleting used to leave a gap in the ids: the next item added then got an
// id another item already had (sorted), or ids no longer named positions
// (unsorted).
TEST_F(ListerTest, IdsStayUniqueAndInOrderAfterADelete) {
  HWND s = List(LBS_SORT, 51);
  for (const char* t : {"c", "a", "b"}) Add(s, t);      // ids c0 a1 b2
  EXPECT_EQ(SendMessage(s, LB_DELETESTRING, 0, 0), 2);  // deletes c
  EXPECT_EQ(Add(s, "d"), 2);
  EXPECT_EQ(Rows(s), "a:0 b:1 d:2 ");
  EXPECT_EQ(Text(s, 2), "d");

  HWND u = List(0, 52);
  for (const char* t : {"p", "q", "r"}) Add(u, t);
  SendMessage(u, LB_DELETESTRING, 1, 0);
  EXPECT_EQ(Rows(u), "p:0 r:1 ");
  EXPECT_EQ(Text(u, 1), "r");
  EXPECT_EQ(Add(u, "s"), 2);
}

// Many rounds of deletes and adds in a long sorted list: the ids stay a
// permutation of 0..count-1 and every id still answers its own text.
TEST_F(ListerTest, ManyDeletesAndAddsKeepIdsUniqueAndInOrder) {
  HWND l = List(LBS_SORT, 53);
  int serial = 0;
  auto add = [&] {
    const std::string t = std::to_string((serial * 7919) % 1000) + "-" + std::to_string(serial);
    ++serial;
    const int before = ListerOf(l)->Count();
    EXPECT_EQ(Add(l, t.c_str()), before);
  };
  for (int i = 0; i < 400; ++i) add();
  for (int round = 0; round < 5; ++round) {
    for (int k = 0; k < 60; ++k)
      SendMessage(l, LB_DELETESTRING, (k * 37 + round) % ListerOf(l)->Count(), 0);
    for (int k = 0; k < 30; ++k) add();
    const int n = ListerOf(l)->Count();
    std::vector<int> seen(n, 0);
    for (ListerItem* item : ListerOf(l)->items) {
      ASSERT_GE(item->id, 0);
      ASSERT_LT(item->id, n);
      ++seen[item->id];
      EXPECT_EQ(Text(l, item->id), item->text.Text());
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n) << "round " << round;
  }
  EXPECT_EQ(ListerOf(l)->Count(), 400 - 5 * 30);
}

TEST_F(ListerTest, DeletingMovesTheSelectionWithItsItem) {
  HWND l = List();
  for (const char* t : {"a", "b", "c"}) Add(l, t);
  SendMessage(l, LB_SETCURSEL, 0, 0);
  SendMessage(l, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), -1);
  SendMessage(l, LB_SETCURSEL, 1, 0);  // "c"
  SendMessage(l, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(Text(l, static_cast<int>(SendMessage(l, LB_GETCURSEL, 0, 0))), "c");
}

TEST_F(ListerTest, WheelStepsCollectPartialNotches) {
  HWND l = List();
  for (const char* t : {"a", "b", "c", "d"}) Add(l, t);
  SendMessage(l, LB_SETCURSEL, 2, 0);
  std::vector<int> selections;
  for (int i = 0; i < 3; ++i) {
    SendMessage(l, WM_MOUSEWHEEL, MAKEWPARAM(0, 40), 0);
    selections.push_back(static_cast<int>(SendMessage(l, LB_GETCURSEL, 0, 0)));
  }
  EXPECT_EQ(selections, (std::vector<int>{2, 2, 1}));
  SendMessage(l, WM_MOUSEWHEEL, MAKEWPARAM(0, -480), 0);
  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3) << "limited to the last item";
}

// The scroll bar at the right edge: a thumb drag and a click on the track
// move the view and leave the selection alone; losing the mouse puts a drag
// back. A list whose rows fit has no bar, so a click there selects.
TEST_F(ListerTest, TheScrollBarScrollsByItsThumbAndItsTrack) {
  HWND l = List();
  for (int i = 0; i < 40; ++i) Add(l, ("row " + std::to_string(i)).c_str());
  Lister* rec = ListerOf(l);
  const RECT strip = rec->StripRect();
  const int x = (strip.left + strip.right) / 2;
  int top = 0, bottom = 0;
  ASSERT_TRUE(rec->ThumbSpan(&top, &bottom));
  SendMessage(l, LB_SETCURSEL, 3, 0);
  Log().clear();

  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, top + 2));
  EXPECT_EQ(GetCapture(), l);
  SendMessage(l, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, top + 42));
  const int dragged = rec->scrollY;
  EXPECT_GT(dragged, 0);
  SendMessage(l, WM_LBUTTONUP, 0, MAKELPARAM(x, top + 42));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(rec->scrollY, dragged);

  ASSERT_TRUE(rec->ThumbSpan(&top, &bottom));
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, bottom + 4));
  SendMessage(l, WM_LBUTTONUP, 0, MAKELPARAM(x, bottom + 4));
  EXPECT_EQ(rec->scrollY, dragged + rec->VisibleHeight() - rec->itemHeight) << "a page, keeping one row";

  ASSERT_TRUE(rec->ThumbSpan(&top, &bottom));
  const int before = rec->scrollY;
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, top + 1));
  SendMessage(l, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, top + 30));
  EXPECT_NE(rec->scrollY, before);
  ReleaseCapture();
  EXPECT_EQ(rec->scrollY, before) << "the lost drag is undone";

  EXPECT_EQ(SendMessage(l, LB_GETCURSEL, 0, 0), 3);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(rec->mouseMode, 0);

  HWND few = List(0, 54);
  Add(few, "only");
  SendMessage(few, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
  SendMessage(few, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
  EXPECT_EQ(SendMessage(few, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ListerTest, ANoSelectionListNeverNotifiesButKeysMoveItsView) {
  HWND l = List(LBS_NOSEL);
  for (int i = 0; i < 20; ++i) Add(l, ("row " + std::to_string(i)).c_str());
  Log().clear();
  SendMessage(l, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
  SendMessage(l, WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
  SendMessage(l, WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 5));
  SendMessage(l, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_TRUE(Notes().empty());
  SendMessage(l, WM_KEYDOWN, VK_END, 0);
  Lister* rec = ListerOf(l);
  EXPECT_EQ(rec->selection, 20 - rec->visibleRows);
  SendMessage(l, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(rec->selection, 0);
  EXPECT_EQ(SendMessage(l, WM_GETDLGCODE, VK_DELETE, 0), 0);
  EXPECT_EQ(SendMessage(l, WM_GETDLGCODE, VK_DOWN, 0), DLGC_WANTALLKEYS);
}

// The chat window shows its newest line with LB_SETCURSEL of the last line
// and then -1; a list without a selection must scroll for the first and
// stay for the second, in either kind of list.
TEST_F(ListerTest, SettingTheCurrentLineScrollsItIntoViewWithOrWithoutSelection) {
  for (DWORD style : {DWORD{0}, DWORD{LBS_NOSEL}}) {
    HWND l = List(style);
    for (int i = 0; i < 40; ++i) Add(l, ("row " + std::to_string(i)).c_str());
    Lister* rec = ListerOf(l);
    ASSERT_LT(rec->visibleRows, 40);
    const int lastShown = SendMessage(l, LB_SETCURSEL, 39, 0);
    const int bottom = rec->scrollY + rec->visibleRows * rec->itemHeight;
    EXPECT_GE(bottom, 40 * rec->itemHeight) << "style " << style;
    const int kept = rec->scrollY;
    SendMessage(l, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(rec->scrollY, kept) << "style " << style;
    EXPECT_EQ(lastShown, style ? -1 : 39);
  }
}

TEST_F(ListerTest, DoubleClicksAndDeleteKeysNotifyASelectingList) {
  HWND l = List();
  Add(l, "a");
  Log().clear();
  SendMessage(l, WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 5));
  SendMessage(l, WM_KEYDOWN, VK_BACK, 0);
  ASSERT_EQ(Notes().size(), 2u);
  EXPECT_EQ(Notes()[0].code, LBN_DBLCLK);
  EXPECT_EQ(Notes()[1].code, 30);
}

}  // namespace
