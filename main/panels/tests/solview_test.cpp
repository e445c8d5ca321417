// The Solver Output view under a private X server: what a paint draws, the
// pan that never becomes positive, wheel steps, drags and their cancels,
// and "End".
#include "panels/solview.h"

#include <gtest/gtest.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "platform/macwindow.h"
#include "platform/menu_pvt.h"
#include "platform/tests/wintest.h"
#include "prefs/tests/storetest.h"
#include "platform/view.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

namespace {

class SolViewTest : public WindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterSolverOut();
  }
  void SetUp() override {
    WindowTest::SetUp();
    NewScene(&scene);
    scene.mondoDepth++;
    TheSolViewWheelRemainder = 0;
    parent = Top(100, 100, 400, 300);
    view = Make(CreateWindowEx(0, "SolverOut", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent, nullptr,
                               nullptr, &scene));
    ASSERT_NE(SolViewOf(view), nullptr);
  }
  void TearDown() override {
    WindowTest::TearDown();
    scene.mondoDepth--;
  }
  void SetText(const std::string& text) { scene.SetString(text.c_str(), A_SCENE, ScnF::SolverOutput); }
  std::vector<SolView::Line> Drawn() {
    SolView* v = SolViewOf(view);
    v->RebuildBreaks();
    Str text;
    v->ReadText(&text);
    std::vector<SolView::Line> lines;
    v->Layout(text, 200, &lines);
    return lines;
  }
  static std::string Lines(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "line " + std::to_string(i) + "\n";
    return t;
  }
  SolView* V() { return SolViewOf(view); }

  QilI scene{1};
  HWND parent = nullptr, view = nullptr;
};

TEST_F(SolViewTest, WithoutOutputOnlyTheNoticeIsDrawn) {
  const auto lines = Drawn();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].centred);
  EXPECT_EQ(lines[0].text, "You haven't solved the scene yet.");
}

TEST_F(SolViewTest, DrawsTheLinesInTheClientAreaWithoutEmptyOnes) {
  SetText("first\n\nthird\nfourth");
  V()->pan.y = -8;  // the first line half above the top
  const auto lines = Drawn();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].top, -8);
  EXPECT_EQ(lines[0].text, "first");
  EXPECT_EQ(lines[1].top, 24);
  EXPECT_EQ(lines[1].text, "third");
  EXPECT_EQ(lines[2].text, "fourth");
  EXPECT_FALSE(lines[0].centred);
  // Scrolled past the end, the view goes back to the start.
  V()->pan.y = -1000;
  EXPECT_EQ(Drawn()[0].top, 0);
}

// Deltas below 120 accumulate until they make a whole line; the pan never
// becomes positive.
TEST_F(SolViewTest, WheelStepsByWholeLines) {
  SetText(Lines(100));
  const struct Case {
    std::vector<int> deltas;
    int start, pan;
  } kCases[] = {
      {{-120}, 0, -16},
      {{-60, -59}, 0, 0},
      {{-60, -60}, 0, -16},
      {{-119, -1, -240}, 0, -48},
      {{120}, 0, 0},
      {{120, 120}, -16, 0},
      {{50, 50, 50}, -32, -16},
      {{-360, 80, 40}, -16, -48},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.deltas.size() << " deltas from " << c.start);
    TheSolViewWheelRemainder = 0;
    V()->pan.y = c.start;
    for (int d : c.deltas)
      SendMessage(view, 3840, static_cast<WPARAM>(static_cast<uint16_t>(d)) << 16, 0);
    EXPECT_EQ(V()->pan.y, c.pan);
  }
}

TEST_F(SolViewTest, DragPansWithoutGoingPositiveAndCancelsRestoreThePan) {
  SetText(Lines(100));
  V()->pan = POINT{0, -100};
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  EXPECT_EQ(V()->dragState, 2);
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 20));
  EXPECT_EQ(V()->pan.x, -10);
  EXPECT_EQ(V()->pan.y, -130);
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 190));
  EXPECT_EQ(V()->pan.x, 0);
  EXPECT_EQ(V()->pan.y, 0);  // 40 pixels past the start, held at 0
  SendMessage(view, WM_RBUTTONUP, 0, MAKELPARAM(90, 190));
  EXPECT_EQ(V()->dragState, 0);
  EXPECT_EQ(V()->pan.y, -100);
  EXPECT_EQ(GetCapture(), nullptr);

  // A pan that ends normally keeps where it went.
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 10));
  SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(50, 10));
  EXPECT_EQ(V()->dragState, 0);
  EXPECT_EQ(V()->pan.y, -140);

  // Losing the capture cancels too.
  SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
  SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 0));
  SendMessage(view, WM_CAPTURECHANGED, 0, 0);
  EXPECT_EQ(V()->dragState, 0);
  EXPECT_EQ(V()->pan.y, -140);
}

// Shift+F10 and the Menu key open the view's menu, as a right click does;
// without the menus loaded the view has none and its parent is asked.
TEST_F(SolViewTest, TheKeyboardOpensTheViewsMenuAndWithoutOneAsksTheParent) {
  EXPECT_FALSE(OpenContextMenuByKey(view));
  EXPECT_EQ(CountMessages(WM_CONTEXTMENU, parent), 1);
  scene.rightClickMenus = LoadMenu(AppInstance, kRightClickMenus);
  ASSERT_NE(scene.rightClickMenus, nullptr);
  ShowWindow(parent, SW_SHOW);  // a menu opens only over a window on screen
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(parent->parentNSWindow); }));
  Log().clear();
  EXPECT_TRUE(OpenContextMenuByKey(view));
  EXPECT_EQ(CountMessages(WM_CONTEXTMENU, parent), 0);
  if (GtkWidget* shown = OpenPopupMenuWidget()) gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
  for (int i = 0; i < 500 && OpenPopupMenuWidget(); ++i) gtk_main_iteration_do(FALSE);
  DestroyMenu(scene.rightClickMenus);
  scene.rightClickMenus = nullptr;
}

TEST_F(SolViewTest, EndShowsTheLastLineAtTheBottomAndHomeTheStart) {
  const struct Case {
    int lines, pan;
  } kCases[] = {{3, 0}, {12, 0}, {13, -8}, {100, 200 - 100 * 16}};
  RECT client;
  GetClientRect(view, &client);
  ASSERT_EQ(client.bottom, 200);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lines);
    SetText(Lines(c.lines));
    V()->pan = POINT{-30, -5};
    SendMessage(view, WM_COMMAND, kCmdSolverEnd, 0);
    EXPECT_EQ(V()->pan.x, 0);
    EXPECT_EQ(V()->pan.y, c.pan);
    SendMessage(view, WM_COMMAND, kCmdSolverHome, 0);
    EXPECT_EQ(V()->pan.y, 0);
  }
}

// Control with the middle button drags the current frame; a right click
// takes it back.
TEST_F(SolViewTest, ControlMiddleDragScrubsTheFrame) {
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(100, A_SHOT, 0, ShotF::Stop);
  const struct Case {
    UINT end;
    int frame;
  } kCases[] = {{WM_MBUTTONUP, 52}, {WM_RBUTTONUP, 50}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.end);
    scene.currentFrame = 50;
    SendMessage(view, WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, MAKELPARAM(100, 50));
    EXPECT_EQ(V()->dragState, 55);
    SendMessage(view, WM_MOUSEMOVE, MK_MBUTTON | MK_CONTROL, MAKELPARAM(200, 50));
    EXPECT_EQ(scene.currentFrame, 52);
    SendMessage(view, c.end, MK_CONTROL, MAKELPARAM(200, 50));
    EXPECT_EQ(V()->dragState, 0);
    EXPECT_EQ(scene.currentFrame, c.frame);
    EXPECT_EQ(V()->pan.y, 0);  // no pan on the way
  }
}

// With "Only one floating (other)" on (its default), the menu command
// closes an open floating view instead of opening a second one; "End" after
// a solve reaches every view.
TEST_F(SolViewTest, FloatingViewTogglesAndScrollsToTheEndAfterASolve) {
  PrivateStoreFolders folders;
  folders.Enter();
  WFPStore::Create();
  SetText(Lines(100));
  EXPECT_FALSE(HasSolverOutputView(&scene));  // the pane is not in a view area
  OpenSolverOutput(&scene);
  ASSERT_EQ(scene.floatingViewList.Count(), 1);
  HWND floating = scene.floatingViewList[0];
  Make(floating);
  EXPECT_TRUE(HasSolverOutputView(&scene));
  RECT client;
  GetClientRect(floating, &client);
  ScrollSolverOutputsToEnd(&scene);
  EXPECT_EQ(SolViewOf(floating)->pan.y, std::min(0L, static_cast<long>(client.bottom - 100 * 16)));
  OpenSolverOutput(&scene);
  EXPECT_FALSE(IsWindow(floating));
  EXPECT_EQ(scene.floatingViewList.Count(), 0);
  EXPECT_FALSE(HasSolverOutputView(&scene));
  folders.Leave();
}


// The words a reader reads, and the changes it hears, of a view's text.
struct TextChange {
  bool insert;
  int position, length;
  bool operator==(const TextChange& o) const {
    return insert == o.insert && position == o.position && length == o.length;
  }
};

void PrintTo(const TextChange& c, std::ostream* os) {
  *os << (c.insert ? "insert at " : "delete at ") << c.position << ", " << c.length;
}

std::string Take(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// A reader reads the output as a read-only text named "Solver Output", by
// lines, words and characters, in a pane and in the floating window; what
// the solver adds is told as added at the end, a new text as the old gone
// and the new there, and a refresh that changed nothing tells nothing;
// without output it reads the notice the view shows.
TEST_F(SolViewTest, AReaderReadsTheOutputAsTextAndHearsWhatChanges) {
  PrivateStoreFolders folders;
  folders.Enter();
  WFPStore::Create();
  const std::string first = "Tracker 12 is 40 px off\nTracker 3 fine\n";
  SetText(first);
  OpenSolverOutput(&scene);
  ASSERT_EQ(scene.floatingViewList.Count(), 1);
  HWND floating = Make(scene.floatingViewList[0]);
  for (HWND w : {view, floating}) {
    SCOPED_TRACE(w == view ? "pane" : "floating window");
    AtkObject* acc = gtk_widget_get_accessible(w->nsView);
    ASSERT_TRUE(ATK_IS_TEXT(acc));
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_TEXT);
    EXPECT_STREQ(atk_object_get_name(acc), "Solver Output");
    AtkStateSet* states = atk_object_ref_state_set(acc);
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_READ_ONLY));
    EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_MULTI_LINE));
    EXPECT_FALSE(atk_state_set_contains_state(states, ATK_STATE_EDITABLE));
    g_object_unref(states);
    AtkText* text = ATK_TEXT(acc);
    EXPECT_EQ(Take(atk_text_get_text(text, 0, -1)), first);
    EXPECT_EQ(atk_text_get_character_count(text), static_cast<int>(first.size()));
    EXPECT_EQ(atk_text_get_character_at_offset(text, 8), static_cast<gunichar>('1'));
    const struct {
      int offset;
      AtkTextGranularity granularity;
      const char* want;
      int start, end;
    } kReads[] = {
        {30, ATK_TEXT_GRANULARITY_LINE, "Tracker 3 fine\n", 24, 39},
        {3, ATK_TEXT_GRANULARITY_LINE, "Tracker 12 is 40 px off\n", 0, 24},
        {9, ATK_TEXT_GRANULARITY_WORD, "12 ", 8, 11},
        {7, ATK_TEXT_GRANULARITY_WORD, "Tracker ", 0, 8},
        {0, ATK_TEXT_GRANULARITY_CHAR, "T", 0, 1},
    };
    for (const auto& r : kReads) {
      int start = -1, end = -1;
      EXPECT_EQ(Take(atk_text_get_string_at_offset(text, r.offset, r.granularity, &start, &end)), r.want)
          << r.offset;
      EXPECT_EQ(start, r.start) << r.offset;
      EXPECT_EQ(end, r.end) << r.offset;
    }
  }

  std::vector<TextChange> heard;
  AtkObject* acc = gtk_widget_get_accessible(floating->nsView);
  auto onChange = +[](AtkObject*, gint position, gint length, gpointer data) {
    static_cast<std::vector<TextChange>*>(data)->push_back({true, position, length});
  };
  const gulong inserted = g_signal_connect(acc, "text-changed::insert", G_CALLBACK(onChange), &heard);
  const gulong deleted = g_signal_connect(
      acc, "text-changed::delete", G_CALLBACK(+[](AtkObject*, gint position, gint length, gpointer data) {
        static_cast<std::vector<TextChange>*>(data)->push_back({false, position, length});
      }),
      &heard);
  const std::string grown = first + "Solve done\n";
  const struct {
    const char* what;
    std::string text;
    std::vector<TextChange> told;
  } kChanges[] = {
      {"a line added", grown, {{true, 39, 11}}},
      {"nothing changed", grown, {}},
      {"a new text", "Solving", {{false, 0, 50}, {true, 0, 7}}},
      {"a byte that is no UTF-8, read as one character", "Solving\xff", {{true, 7, 1}}},
      {"cleared: the notice the view shows", "", {{false, 0, 8}, {true, 0, static_cast<int>(std::strlen(kNotSolvedYet))}}},
  };
  for (const auto& c : kChanges) {
    heard.clear();
    SetText(c.text);
    SendMessage(floating, WMU_VIEWREFRESH, 0, 0);
    EXPECT_EQ(heard, c.told) << c.what;
  }
  EXPECT_EQ(Take(atk_text_get_text(ATK_TEXT(acc), 0, -1)), kNotSolvedYet);
  g_signal_handler_disconnect(acc, inserted);
  g_signal_handler_disconnect(acc, deleted);
  OpenSolverOutput(&scene);  // closes it
  folders.Leave();
}

}  // namespace
