// The main window's bars: the selection list's order, the selection
// read-out, the undo/redo tooltips and the first-click hint, the active
// object list and the support bar's messages.
#include "ui/panels/toolbar.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/globals.h"
#include "panels/roomgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/macwindow.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "script/scripthooks.h"
#include "testing/keymaptest.h"
#include "testing/testutil.h"
#include "ui/actions.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/tests/icontest.h"
#include "ui/tests/scenetest.h"
#include "ui/panels/tooltip.h"
#include "ui/viewrefresh.h"
#include "ui/vumgr.h"

namespace {

// Only the sign of a comparison is relied on, so the result is reduced to -1, 0 or 1 before it is
// matched with the table.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareThingNames, NaturalCaseFreeOrder) {
  // Digit runs compare as numbers, so 2 comes before 10 and 007 equals 7, and a name that ends
  // first sorts first. A result of 0 therefore does not mean the two strings are identical.
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"Tracker2", "Tracker10", -1},   {"camera01", "Camera01", 0},   {"tracker5", "Tracker5", 0},
      {"Tracker5", "Tracker10", -1},   {"tracker5", "Tracker10", -1}, {"Tracker", "Tracker0", -1},
      {"Tracker007", "Tracker7", 0},   {"abc", "ABD", -1},            {"Mesh", "Camera01", 1},
      // Digit runs far beyond any integer type compare by value.
      {"T99999999999999999999999", "T100000000000000000000000", -1},
      {"", "a", -1},                   {"a", "", 1},                   {"x1y", "x1", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareThingNames(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, which catches a rule that treats its two sides
    // differently.
    EXPECT_EQ(Sign(CompareThingNames(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

// The old rule put "tracker5" < "Tracker10" < ... < "tracker5" in a cycle;
// every triple must now be consistent.
TEST(CompareThingNames, IsAStrictWeakOrder) {
  // The 14 names give 2744 ordered triples. They mix case, leading zeros, a bare prefix and the
  // empty name, so that ties and near ties meet in many combinations.
  const std::vector<std::string> names = {"tracker5", "Tracker5", "Tracker10", "Tracker", "Tracker05",
                                          "a",        "B",        "b1",        "b01",     "Z9z",
                                          "z10",      "_x",       "1",         ""};
  auto less = [](const std::string& x, const std::string& y) { return CompareThingNames(x.c_str(), y.c_str()) < 0; };
  // Two names are equivalent when neither is less. This must carry over as well: tracker5,
  // Tracker5 and Tracker05 form one group, and std::sort has undefined behaviour with an order
  // that breaks this.
  auto equiv = [&](const std::string& x, const std::string& y) { return !less(x, y) && !less(y, x); };
  for (const auto& a : names) {
    EXPECT_FALSE(less(a, a)) << a;
    for (const auto& b : names)
      for (const auto& c : names) {
        if (less(a, b) && less(b, c)) { EXPECT_TRUE(less(a, c)) << a << " " << b << " " << c; }
        if (equiv(a, b) && equiv(b, c)) { EXPECT_TRUE(equiv(a, c)) << a << " " << b << " " << c; }
      }
  }
}

std::vector<std::string>& Boxes() {
  static std::vector<std::string> texts;
  return texts;
}
// Requests with template id -1 are recorded and answered with OK, so the test does not wait for a
// user. Others get kNoAnswer and leave no record. A null text is stored as an empty string because
// std::string cannot be built from null.
int AnswerBoxes(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  Boxes().push_back(text ? text : "");
  return IDOK;
}

// Creates bars as children of one main window, each with the scene as its creation parameter. The
// tests then drive them with window messages and read back the controls, the scene and the undo
// list.
class BarsTest : public SceneWindowTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterBoxer();
  }
  void SetUp() override {
    SceneWindowTest::SetUp();
    main = Top(0, 0, 800, 200);
    scene->mainWindow = main;
    TheSelectionReadout = UpdateSelectionReadout;
    Boxes().clear();
    SetDialogAnswerHook(AnswerBoxes);
  }
  void TearDown() override {
    SetDialogAnswerHook(nullptr);
    // The loop goes over the addresses of the scene's handles, so each is read at its turn. A bar
    // that a test has already destroyed has cleared its handle and is skipped. The bars go before
    // the base class tears down the scene they were given.
    for (HWND* bar : {&scene->mainToolbar, &scene->unredoBar, &scene->supportBar, &scene->selectorBar})
      if (*bar) DestroyWindow(*bar);
    SceneWindowTest::TearDown();
  }
  HWND Bar(int id, DLGPROC proc) {
    return CreateDialogParam(AppInstance, id, main, proc, reinterpret_cast<LPARAM>(scene.get()));
  }
  // CB_GETLBTEXT is not told the size of the buffer, so item texts in these tests must stay below
  // 256 characters.
  std::vector<std::string> Items(HWND box) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessage(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Adds the tracker to the active object and names it in the same undo step. The step's label,
  // "tracker", is what the undo tooltip test later expects to read.
  int Tracker(const char* name) {
    scene->Begin(QM_BEGIN_TAG);
    const int t = scene->CreateTracker(scene->activeObject.row);
    scene->SetString(name, A_TRACKER, t, TrkF::Name);
    scene->Accept("tracker");
    return t;
  }
  // Replaces the whole selection, and an empty list leaves nothing selected. The change goes
  // through Begin and Accept, so tests that count undo steps take their starting count after
  // calling this.
  void Select(std::initializer_list<int> trackers) {
    scene->Begin(QM_BEGIN_TAG);
    scene->DeselectAll();
    for (int t : trackers) scene->SetSelected(t, 1);
    scene->Accept("select");
  }

  HWND main = nullptr;
};

TEST_F(BarsTest, TheBarsKeepTheirHandlesInTheScene) {
  HWND bar = Bar(IDD_SELECTOR, SelectorDlgProc);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(scene->selectorBar, bar);
  // Destroying the bar must clear the scene's handle, or the read-out update below would work on a
  // dead window.
  DestroyWindow(bar);
  EXPECT_EQ(scene->selectorBar, nullptr);
  UpdateSelectionReadout(scene.get());  // no bar: nothing happens
}

TEST_F(BarsTest, ReadoutNamesTheSelection) {
  HWND bar = Bar(IDD_SELECTOR, SelectorDlgProc);
  HWND box = GetDlgItem(bar, IDC_TB_SELECT);
  const int a = Tracker("A"), b = Tracker("B"), c = Tracker("C");
  Select({a, b, c});
  UpdateSelectionReadout(scene.get());
  // Several selected things collapse into one summary item, and that item is also the current one,
  // index 0.
  ASSERT_EQ(Items(box), std::vector<std::string>{"(3 trackers)"});
  EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 0);

  // The same selection again leaves the box's item alone.
  Boxer* record = static_cast<Boxer*>(box->userData);  // its tooltip holds the window procedure
  // The item's address stands for its identity: a read-out that cleared and refilled the box would
  // normally put a new item here, even with the same text.
  BoxerItem* before = record->items[0];
  UpdateSelectionReadout(scene.get());
  ASSERT_EQ(record->Count(), 1);
  EXPECT_EQ(record->items[0], before);

  Select({});
  // The read-out is refreshed here through the general view update rather than by a direct call,
  // so that route is covered too.
  UpdateAllViews(scene.get(), 0);
  EXPECT_EQ(Items(box), std::vector<std::string>{"(no selection)"});
  UpdateAllViews(scene.get(), 0);
  Select({b});
  UpdateSelectionReadout(scene.get());
  EXPECT_EQ(Items(box), std::vector<std::string>{"B"});
}

TEST_F(BarsTest, SelectionListIsSortedNaturallyAndSelects) {
  HWND bar = Bar(IDD_SELECTOR, SelectorDlgProc);
  HWND box = GetDlgItem(bar, IDC_TB_SELECT);
  Str camera;
  // The active camera is listed along with its trackers. Its name is read from the scene, not
  // assumed, and its place then follows from the sort below.
  scene->GetString(&camera, A_OBJ, scene->activeObject.row, ObjF::Name);
  // The creation order and the mixed case are deliberate inputs: neither creation order nor a
  // plain byte comparison, which puts Tracker10 before Tracker2, gives the expected list.
  Tracker("Tracker10");
  const int two = Tracker("Tracker2");
  Tracker("tracker3");
  Select({two});
  FillSelectionList(scene.get(), box);
  std::vector<std::string> expected = {camera.Text(), "Tracker2", "tracker3", "Tracker10"};
  std::sort(expected.begin(), expected.end(),
            [](const std::string& x, const std::string& y) { return CompareThingNames(x.c_str(), y.c_str()) < 0; });
  EXPECT_EQ(Items(box), expected);
  const auto at = std::find(expected.begin(), expected.end(), "Tracker2") - expected.begin();
  EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), at);

  // Picking another entry makes it the selection in one undo step.
  const auto ten = std::find(expected.begin(), expected.end(), "Tracker10") - expected.begin();
  // CB_SETCURSEL sends no notification to the parent, so the CBN_SELCHANGE a user's pick would
  // cause is sent by hand.
  SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(ten), 0);
  SendMessage(bar, WM_COMMAND, MAKEWPARAM(IDC_TB_SELECT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  Str label;
  ASSERT_TRUE(scene->DescribeUndo(&label, 0));
  EXPECT_STREQ(label.Text(), "Select from toolbar");
  EXPECT_EQ(scene->SelectedCount(), 1);
  // After the pick the box holds the read-out again, not the full list, so list indices worked out
  // earlier no longer apply.
  EXPECT_EQ(Items(box), std::vector<std::string>{"Tracker10"});

  // An index outside the list changes nothing.
  const int undoable = scene->unsavedChanges;
  // Setting -1 clears the current item, so the handler finds no valid index. An unchanged
  // unsavedChanges shows that it recorded no edit.
  SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessage(bar, WM_COMMAND, MAKEWPARAM(IDC_TB_SELECT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(scene->unsavedChanges, undoable);
}

TEST_F(BarsTest, UndoTooltipNamesTheStepAndItsKey) {
  // Only Undo is bound to a key, which is why the Redo text below has no bracketed shortcut.
  TestKeyMap keys({{'Z' | kKeyCommand, "Undo"}});
  HWND bar = Bar(IDD_UNREDO, UnredoDlgProc);
  ASSERT_NE(bar, nullptr);
  // Plays the part of the tooltip control asking for its text. The request carries the button's
  // window handle in idFrom, not its control id, and the answer comes back as a main text in
  // lpszText and an extra one in lParam.
  auto ask = [&](int id, std::string* text, std::string* extra) {
    NMTTDISPINFO di{};
    di.hdr.code = kTipGetDispInfo;
    di.hdr.idFrom = reinterpret_cast<uintptr_t>(GetDlgItem(bar, id));
    di.lpszText = di.szText;
    SendMessage(bar, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&di));
    *text = di.lpszText;
    *extra = reinterpret_cast<char*>(di.lParam);
    // Both strings pass to the caller and are released with free, so the handler must allocate
    // each with malloc. lpszText starts out pointing at the buffer inside di, and leaving it there
    // would make this free a stack address.
    std::free(di.lpszText);
    std::free(reinterpret_cast<char*>(di.lParam));
  };
  std::string text, extra;
  // Setting up the scene may leave undo steps behind, and the empty case needs none.
  scene->FlushUndo();
  ask(IDC_TB_UNDO, &text, &extra);
  EXPECT_EQ(text, "Nothing to undo  [Ctl+Z]");
  EXPECT_EQ(extra, "Nothing to undo  [Ctl+Z]");
  ask(IDC_TB_REDO, &text, &extra);
  EXPECT_EQ(text, "Nothing to redo");
  Tracker("T");
  ask(IDC_TB_UNDO, &text, &extra);
  EXPECT_EQ(text, "Undo tracker  [Ctl+Z]");
  ask(IDC_TB_SAVE, &text, &extra);
  EXPECT_EQ(text, "tooltip???");
}

// Save, Undo and Redo show their cells of the shared icon sheet, drawn
// flat; their captions stay their names.
TEST_F(BarsTest, SaveUndoAndRedoShowTheirIconsFlat) {
  HWND bar = Bar(IDD_UNREDO, UnredoDlgProc);
  ASSERT_NE(bar, nullptr);
  const struct {
    int id, cell;
    const char* name;
  } kButtons[] = {{IDC_TB_SAVE, kIconSave, "Save"}, {IDC_TB_UNDO, kIconUndo, "Undo"}, {IDC_TB_REDO, kIconRedo, "Redo"}};
  for (const auto& k : kButtons) {
    EXPECT_TRUE(ShowsSheetIcon(bar, k.id, k.cell, k.name));
    EXPECT_EQ(ButtOf(GetDlgItem(bar, k.id))->body, 0) << k.name;
  }
}

TEST_F(BarsTest, FirstUndoClickShowsTheHintOnce) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  // SetInt takes the value first and the preference number second. Both preferences start at 0, so
  // the outcome does not depend on what an earlier test stored, and 293 reads 1 once the hint has
  // been shown.
  TheWFPrefs->SetInt(0, 285);
  TheWFPrefs->SetInt(0, 293);
  TheWFPStore->Accept("test preference");
  HWND bar = Bar(IDD_UNREDO, UnredoDlgProc);
  for (int i = 0; i < 2; ++i)
    SendMessage(bar, WM_COMMAND, MAKEWPARAM(IDC_TB_UNDO, kButtClick), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  // Searching with rfind from position 0 can match only at the start, so this checks the opening
  // words and leaves the rest of the hint free to change.
  EXPECT_EQ(Boxes()[0].rfind("You can RIGHT-CLICK the Undo and Redo buttons", 0), 0u);
  EXPECT_EQ(PrefInt(293), 1);
}

TEST_F(BarsTest, ActiveObjectListHasCamerasThenTheirObjects) {
  // Rows: camera 0, camera 1, object of camera 1, object of camera 0, and
  // an object hosted by that object (not listed).
  scene->Begin(QM_BEGIN_TAG);
  // Each entry is the host row of the object with that index. Rows 0 and 1 host themselves, which
  // makes them cameras. Row 4 is hosted by row 3, which is not a camera, so it is left out and 4
  // of the 5 are listed.
  const int hosts[] = {0, 1, 1, 0, 3};
  while (scene->GetSafeCount(A_OBJ) < 5) scene->NewObject(0);
  for (int i = 0; i < 5; ++i) {
    scene->SetInt(hosts[i], A_OBJ, i, ObjF::Host);
    scene->SetString(("o" + std::to_string(i)).c_str(), A_OBJ, i, ObjF::Name);
  }
  scene->Accept("objects");
  int order[8];
  ASSERT_EQ(ActiveObjectOrder(scene.get(), order, 8), 4);
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 3, 1, 2}));
  HWND bar = Bar(IDD_TOOLBAR, ToolbarDlgProc);
  HWND box = GetDlgItem(bar, IDC_TB_ACTOBJ);
  EXPECT_EQ(Items(box), (std::vector<std::string>{"o0", "o3", "o1", "o2"}));
  scene->activeObject.row = 2;
  UpdateToolbar(scene.get(), 0);
  // The box counts positions in the list, not object rows: row 2 comes last in the order 0, 3, 1,
  // 2, so its index is 3.
  EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 3);
}

TEST_F(BarsTest, SupportBarMessagesReachOnlyItsButtons) {
  // The count matters while the bar is being created, when it sets the assistant button's first
  // state. It is reset right after that, ahead of the assertion that could end the test early.
  TheActiveListenerClients = 1;  // the assistant is connected at creation
  HWND bar = Bar(IDD_SUPPORT, SupportDlgProc);
  TheActiveListenerClients = 0;
  ASSERT_NE(bar, nullptr);
  Butt* news = static_cast<Butt*>(GetDlgItem(bar, IDC_TB_MESSAGE)->userData);
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->toggles, 1);
  EXPECT_EQ(news->checked, 0);
  EXPECT_EQ(static_cast<Butt*>(GetDlgItem(bar, IDC_TB_PARLUNE)->userData)->checked, 1);
  // These messages name the button by control id in wParam. The lParam is the new checked state
  // for a highlight and a pointer to the text for a caption.
  SendMessage(bar, WMU_TBHIGHLIGHT, IDC_TB_MESSAGE, 1);
  EXPECT_EQ(news->checked, 1);
  SendMessage(bar, WMU_TBTEXT, IDC_TB_MESSAGE, reinterpret_cast<LPARAM>("Read me"));
  EXPECT_STREQ(news->caption.Text(), "Read me");
  EXPECT_EQ(SendMessage(bar, WMU_TBHIGHLIGHT, 4242, 1), 0);  // no such control
  SetParluneHighlight(bar, 2);
  // The checked field is not a plain yes or no: 2 must be stored as it is and not reduced to 1.
  EXPECT_EQ(static_cast<Butt*>(GetDlgItem(bar, IDC_TB_PARLUNE)->userData)->checked, 2);
}

}  // namespace

namespace {

TEST_F(BarsTest, TypingANameRenamesTheSelectedThingInOneStep) {
  HWND bar = Bar(IDD_SELECTOR, SelectorDlgProc);
  HWND box = GetDlgItem(bar, IDC_TB_SELECT);
  const int t = Tracker("Tracker1");
  // Each call stands for one edit in the box. The text is set first because the handler is
  // expected to find it there when the notification arrives.
  auto type = [&](const char* text) {
    SetWindowText(box, text);
    SendMessage(bar, WM_COMMAND, MAKEWPARAM(IDC_TB_SELECT, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(box));
  };
  // DescribeUndo fails for the first index past the last step, so that index is the number of
  // steps.
  auto steps = [&] {
    int n = 0;
    Str label;
    while (scene->DescribeUndo(&label, n)) ++n;
    return n;
  };
  Select({});
  int before = steps();
  type("Nobody");  // nothing selected: nothing renamed
  EXPECT_EQ(steps(), before);

  Select({t});
  // The count is taken again because the selection just made may have added a step of its own.
  before = steps();
  type("Tracker1");  // the same name makes no step
  EXPECT_EQ(steps(), before);
  // Three edits in a row must add a single step, so one undo takes the name from Corner back to
  // Tracker1 and not to Co.
  type("C");
  type("Co");
  type("Corner");  // keystrokes merge into one step
  Str name, label;
  scene->GetString(&name, A_TRACKER, t, TrkF::Name);
  EXPECT_STREQ(name.Text(), "Corner");
  EXPECT_EQ(steps(), before + 1);
  ASSERT_TRUE(scene->DescribeUndo(&label, 0));
  EXPECT_STREQ(label.Text(), "Change Name");
}

}  // namespace

namespace {

// Global because the replacement handler is a lambda without captures, as a plain function pointer
// requires, and so cannot reach a local variable.
std::string gLayoutChosen;

TEST_F(BarsTest, ChoosingALayoutStoresItInTheRoomUnlessShiftIsHeld) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  ViewLayouts layouts;
  ViewLayouts::Open(&layouts);
  ASSERT_NE(layouts.set, nullptr);
  ViewLayouts::AddLayout(&layouts, "Quad Test");
  ViewLayouts::AddLayout(&layouts, "Solo Test");
  WFPreset* current = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_SCENE), "Current", "CompletePreset", 0);
  WFPreset* rooms = TheWFPStore->FindChild(current, "Rooms", "Rooms", 0);
  ASSERT_NE(rooms, nullptr);
  while (rooms->ChildCount() > 0) rooms->DeleteChild(0);
  // The room list has just been emptied, so this room gets index 0, the index that roomIndex and
  // GetRoom use below.
  auto* room = new WFPreset;
  room->SetName("Solve");
  rooms->InsertChild(room, -1);
  TheWFPStore->Accept("test rooms");
  scene->roomIndex = 0;
  scene->layoutName.Set("Solo Test");
  ChangeViewLayoutFn oldChange = TheChangeViewLayout;
  TheChangeViewLayout = [](QilI*, const char* name) { gLayoutChosen = name; };

  HWND bar = Bar(IDD_TOOLBAR, ToolbarDlgProc);
  HWND box = GetDlgItem(bar, IDC_PB_VIEW);
  const std::vector<std::string> items = Items(box);
  const auto quad = std::find(items.begin(), items.end(), "Quad Test") - items.begin();
  const auto solo = std::find(items.begin(), items.end(), "Solo Test") - items.begin();
  // A failed find gives an index equal to the size, so this stops the test before a missing layout
  // is chosen.
  ASSERT_LT(static_cast<size_t>(quad), items.size());
  EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), solo);  // the current layout

  // The modifier flags are set before the message, so that the handler sees the key as held, and
  // cleared afterwards so that Shift does not carry over into the next choice.
  auto choose = [&](long long at, uint32_t mods) {
    SetEventModifierFlags(mods);
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessage(bar, WM_COMMAND, MAKEWPARAM(IDC_PB_VIEW, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    SetEventModifierFlags(0);
  };
  // Builds a new RoomMgr on each call, so the answer comes from the stored rooms and not from a
  // copy read before the choice.
  auto roomLayout = [&] {
    RoomMgr mgr(scene.get(), -1);
    RoomMgr::Room r;
    mgr.GetRoom(0, &r);
    return std::string(r.viewconfig.Text());
  };
  // The Shift case has to come first, while the room's layout is still empty. After a plain choice
  // the room would already hold "Quad Test" and the check for an empty name would fail.
  choose(quad, kModShift);
  EXPECT_EQ(gLayoutChosen, "Quad Test");
  EXPECT_EQ(roomLayout(), "");
  choose(quad, 0);
  EXPECT_EQ(roomLayout(), "Quad Test");
  TheChangeViewLayout = oldChange;
}

}  // namespace
