// The roto panel: the layer list front first with its row texts, the layer
// order commands and their undo steps, deletion and what it selects, the
// swatch's default colours and the selection's merged steps.
#include "panels/rotopan.h"

#include <string>
#include <utility>
#include <vector>

#include "core/base/globals.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/keys.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "roto/handedit.h"
#include "roto/rotomouse.h"
#include "roto/rotopanids.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/iconsheet.h"
#include "ui/panels/lister.h"
#include "ui/viewrefresh.h"

namespace {

// Sets up three layers, A, B and C, all belonging to the camera, and a live panel on them. Tests
// act by sending the panel the messages its controls would send, then read the scene, the undo
// steps or the controls.
class RotoPanelTest : public WindowTest {
 protected:
  RotoPanelTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    cam = NewScene(&qi);
    RegisterButt();
    RegisterBoxer();
    RegisterChekr();
    RegisterLister();
    RegisterGroupAndTextControls();
    RegisterSwatch();
    parent = Top(100, 100, 300, 700);
    Quiet([&] {
      // Whatever the new scene put on the shot goes: the list is ours.
      while (qi.GetSafeCount(A_SPLINE) > 0) qi.DeleteSpline(0);
      // The order of creation fixes the spline numbers the tests use: A is 0, B is 1, C is 2. The
      // list shows the front layer first, so its rows run the other way, with C in row 0.
      for (const char* name : {"A", "B", "C"}) {
        const int sp = qi.CreateSpline(0, SplineShape::Plain());
        qi.SetSplineName(sp, name);
        qi.SetInt(1, A_SPLINE, sp, SplF::Show);
        qi.SetSplineObject(sp, cam);
      }
    });
    // The scene reaches the dialog procedure as the lParam of WM_INITDIALOG. The layers and the
    // window classes have to be ready before this call.
    panel = CreateDialogParam(AppInstance, kRotoPanelTemplate, parent, RotoPanelDlgProc, reinterpret_cast<LPARAM>(&qi));
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    // The panel was given a pointer to qi, so it goes while qi still exists. IsWindow covers the
    // test that destroys the panel itself.
    if (panel && IsWindow(panel)) DestroyWindow(panel);
    WindowTest::TearDown();
  }
  template <class F>
  void Quiet(F f) {
    // Lowered by one afterwards, not set to 0, so the depth returns to what it was, also when f
    // returns early.
    qi.mondoDepth++;
    f();
    qi.mondoDepth--;
  }
  void Refresh() { SendMessage(panel, WMU_PANELREFRESH, 0, 0); }
  HWND Item(int id) { return GetDlgItem(panel, id); }
  // Builds the notification as a control sends it: id in the low word, code in the high word, the
  // control's handle in lParam.
  void Command(int id, int code = 0) {
    SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the notification is sent by hand. The refresh then
  // brings the other controls up to date with the new selection.
  void ChooseRow(int r) {
    SendMessage(Item(kRotoList), LB_SETCURSEL, r, 0);
    Command(kRotoList, LBN_SELCHANGE);
    Refresh();
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    Lister* l = ListerOf(Item(kRotoList));
    for (int i = 0; l && i < l->Count(); ++i) rows.push_back(l->items[i]->text.Text());
    return rows;
  }
  // The shot's order runs from back to front, the reverse of the rows: {0, 2, 1} means B is on
  // top.
  std::vector<int> ShotList() {
    std::vector<int> out;
    for (int i = 0; i < qi.GetCount(A_SHOT, 0, ShotF::Splines); ++i) out.push_back(qi.GetShotSplineOrder(0, i));
    return out;
  }
  std::string LastStep() {
    Str s;
    // Step 0 is the latest one; with nothing to undo the result is "".
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  std::string CamName() {
    Str s;
    qi.GetString(&s, A_OBJ, cam.row, ObjF::Name);
    return s.Text();
  }

  QilI qi;
  ObjRef cam;
  HWND parent = nullptr, panel = nullptr;
};

TEST_F(RotoPanelTest, TheFrontLayerIsListedFirstAndRowsSayFlagsAndObject) {
  const std::string c = CamName();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C  + " + c, "B  + " + c, "A  + " + c}));
  // The sign is "+" normally, "o" when ignored and "-" when inverted; parentheses mark a layer
  // that isn't shown, and object -1 is listed as Garbage.
  struct Case {
    int field, value;
    const char* row;  // of spline A, with %s the object
  } cases[] = {
      {SplF::Ignored, 1, "A  o %s"},
      {SplF::Inverted, 1, "A  - %s"},
      {SplF::Show, 0, "(A  + %s)"},
      {SplF::Object, -1, "A  + Garbage"},
  };
  for (const Case& k : cases) {
    // The old value is put back after each row, so a flag is seen on its own and not on top of the
    // one before.
    const int before = qi.GetInt(A_SPLINE, 0, k.field);
    Quiet([&] { qi.SetInt(k.value, A_SPLINE, 0, k.field); });
    Refresh();
    Str want;
    want.Printf(k.row, c.c_str());
    EXPECT_EQ(Rows()[2], want.Text());
    Quiet([&] { qi.SetInt(before, A_SPLINE, 0, k.field); });
  }
  // An ignored, inverted spline says it is ignored.
  Quiet([&] {
    qi.SetInt(1, A_SPLINE, 0, SplF::Ignored);
    qi.SetInt(1, A_SPLINE, 0, SplF::Inverted);
  });
  Refresh();
  EXPECT_EQ(Rows()[2], "A  o " + c);
}

TEST_F(RotoPanelTest, MovesSwapNeighboursAndNameTheWayBack) {
  ChooseRow(1);  // B
  ASSERT_EQ(qi.GetSelectedSpline(), 1);
  Command(kRotoMoveUp);
  EXPECT_EQ(ShotList(), (std::vector<int>{0, 2, 1}));
  // The step is named for the move that undoes it, so moving up records "Move Down".
  EXPECT_EQ(LastStep(), "Move Down");
  Refresh();
  EXPECT_EQ(SendMessage(Item(kRotoList), LB_GETCURSEL, 0, 0), 0) << "B is on top now";
  // On the top row Move Up does nothing.
  const int steps = qi.undoable.Count();
  Command(kRotoMoveUp);
  EXPECT_EQ(qi.undoable.Count(), steps);
  // Move Down on the bottom row records a step that changes nothing.
  ChooseRow(2);
  // Choosing a row records a step of its own, so the count is taken after it.
  const int afterSelect = qi.undoable.Count();
  Command(kRotoMoveDown);
  EXPECT_EQ(ShotList(), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(qi.undoable.Count(), afterSelect + 1);
  EXPECT_EQ(LastStep(), "Move Up");
  // The three undos take back the Move Down that changed nothing, the selection of row 2, and the
  // swap.
  qi.Undo(0);
  qi.Undo(0);
  qi.Undo(0);
  EXPECT_EQ(ShotList(), (std::vector<int>{0, 1, 2}));
}

TEST_F(RotoPanelTest, DeletingSelectsTheLayerShownBelowOrNone) {
  ChooseRow(1);  // B, second row
  Command(kRotoDelete);
  EXPECT_EQ(LastStep(), "Kill spline");
  ASSERT_EQ(qi.GetSafeCount(A_SPLINE), 2);
  Str name;
  // Looked up by name, since deleting B shifts the spline numbers: C is no longer 2.
  qi.GetString(&name, A_SPLINE, qi.GetSelectedSpline(), SplF::Name);
  EXPECT_STREQ(name.Text(), "A");
  // The list's own Delete key does the same.
  Refresh();
  Command(kRotoList, 30);
  Refresh();
  // This second Delete empties the scene, so removing the bottom row A had left C selected.
  Command(kRotoList, 30);
  EXPECT_EQ(qi.GetSafeCount(A_SPLINE), 0);
  EXPECT_EQ(qi.GetSelectedSpline(), -1);
  Refresh();
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(IsWindowEnabled(Item(kRotoInvert)));
  // With no layer selected the swatch shows the same value that a right click stores as a layer's
  // colour.
  EXPECT_EQ(GetSwatchColor(Item(kRotoColor)), 0x818283u);
}

TEST_F(RotoPanelTest, TheDefaultColourShowsByObjectAndARightClickRestoresIt) {
  ChooseRow(0);  // C
  EXPECT_EQ(GetSwatchColor(Item(kRotoColor)), static_cast<COLORREF>(PrefColor(50)));
  // C belonged to the camera and showed preference colour 50; without an object the default shown
  // becomes colour 380.
  Quiet([&] { qi.SetInt(-1, A_SPLINE, 2, SplF::Object); });
  Refresh();
  EXPECT_EQ(GetSwatchColor(Item(kRotoColor)), static_cast<COLORREF>(PrefColor(380)));
  SetSwatchColor(Item(kRotoColor), 0x123456);
  // Code 0 takes the colour the swatch now holds. Code 1, the right click, ignores it and stores
  // 0x818283.
  Command(kRotoColor, 0);
  EXPECT_EQ(qi.GetInt(A_SPLINE, 2, SplF::Color), 0x123456);
  Command(kRotoColor, 1);
  EXPECT_EQ(qi.GetInt(A_SPLINE, 2, SplF::Color), 0x818283);
  EXPECT_EQ(LastStep(), "Spline Color");
}

TEST_F(RotoPanelTest, SuccessiveSelectionsMergeIntoOneStep) {
  const int steps = qi.undoable.Count();
  ChooseRow(0);
  ChooseRow(2);
  ChooseRow(1);
  // Three selections in a row add one step, not three, and the last of them, B, is the one in
  // force.
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Select a different spline");
  EXPECT_EQ(qi.GetSelectedSpline(), 1);
}

TEST_F(RotoPanelTest, TheObjectListOffersGarbageAndTheShotsObjects) {
  ChooseRow(0);
  HWND list = Item(kRotoObject);
  // Garbage is entry 0 and the camera, the shot's one object, entry 1, which is chosen because C
  // belongs to it.
  EXPECT_EQ(SendMessage(list, CB_GETCOUNT, 0, 0), 1 + 1);
  EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 1);
  SendMessage(list, CB_SETCURSEL, 0, 0);
  Command(kRotoObject, CBN_SELCHANGE);
  EXPECT_EQ(qi.GetInt(A_SPLINE, 2, SplF::Object), -1);
  EXPECT_EQ(LastStep(), "Change spline's object");
}

TEST_F(RotoPanelTest, ToolButtonsAreOneGroupAndTheOverlayIsInstalled) {
  ASSERT_NE(qi.toolOverlay, nullptr);
  EXPECT_STREQ(qi.toolOverlay->Name(), "RotoOverlay");
  // WM_COMMAND alone doesn't press a button, so the checks are set first. Both are down when
  // Create's command arrives, and the panel has to release Box.
  SendMessage(Item(kRotoBox), BM_SETCHECK, 1, 0);
  SendMessage(Item(kRotoCreate), BM_SETCHECK, 1, 0);
  Command(kRotoCreate);
  EXPECT_EQ(SendMessage(Item(kRotoBox), BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(Item(kRotoCreate), BM_GETCHECK, 0, 0), 1);
  // Destroying the panel must clear the scene's overlay and window slot, or both would point at
  // things that are gone.
  DestroyWindow(panel);
  EXPECT_EQ(qi.toolOverlay, nullptr);
  EXPECT_EQ(qi.panelWindows[kRotoPanelIndex], nullptr);
}

TEST_F(RotoPanelTest, EnableClicksKeyTheTrackOrDeleteItsKeys) {
  ChooseRow(0);  // C
  const int sp = 2;
  // The last entry at or before the frame decides, which relies on entries being in frame order.
  // Before the first entry, or with none, the layer counts as off.
  auto enabledAt = [&](int frame) {
    bool on = false;
    for (int i = 0; i < qi.GetCount(A_SPLINE, sp, SplF::Enables); ++i) {
      uint32_t w = 0;
      qi.Get(DT_ENABLE, &w, 4, A_SPLINE, sp, SplF::Enables, i);
      if (EnableFrame(w) <= frame) on = EnableState(w);
    }
    return on;
  };
  qi.currentFrame = 5;
  const bool before = enabledAt(5);
  SendMessage(Item(kRotoEnable), BM_SETCHECK, before ? 0 : 1, 0);  // the toggle flips as clicked
  Command(kRotoEnable, 0);
  EXPECT_EQ(LastStep(), "Animated spline enable");
  EXPECT_EQ(enabledAt(5), !before);
  // The click keys frame 5 onwards only; the frame before keeps its state.
  EXPECT_EQ(enabledAt(4), before);
  SetEventModifierFlags(kModControl);
  Command(kRotoEnable, 0);
  // Cleared at once, or later clicks would count as Control clicks too.
  SetEventModifierFlags(0);
  EXPECT_EQ(LastStep(), "Delete spline enable keys");
  EXPECT_FALSE(enabledAt(5)) << "Control deletes every key";
}

// The tool, order and delete buttons show their icons; Enable shows the
// on or off icon of the layer's state at the frame.
TEST_F(RotoPanelTest, TheButtonsShowTheirIcons) {
  const std::pair<int, int> icons[] = {{kRotoCreate, kIconCreate}, {kRotoCircle, kIconCircle}, {kRotoBox, kIconBox},
                                       {kRotoDelete, kIconDelete}, {kRotoMoveUp, kIconUp},     {kRotoMoveDown, kIconDown}};
  for (auto [id, cell] : icons) {
    Butt* b = ButtOf(Item(id));
    ASSERT_NE(b, nullptr) << id;
    EXPECT_NE(b->normalImage, nullptr) << id;
    EXPECT_EQ(b->defaultCell, cell) << id;
  }
  Butt* enable = ButtOf(Item(kRotoEnable));
  ASSERT_NE(enable, nullptr);
  ASSERT_EQ(enable->choiceCount, 2);
  EXPECT_EQ(enable->choices[0], kIconOff);
  EXPECT_EQ(enable->choices[1], kIconOn);
}

TEST_F(RotoPanelTest, ShiftOnAToolButtonKeepsTheTool) {
  // Shift comes first because the hand-edit state is shared: the plain click that follows has to
  // bring keepTool back from 1 to 0.
  for (uint32_t mods : {kModShift, 0u}) {
    SetEventModifierFlags(mods);
    SendMessage(Item(kRotoBox), BM_SETCHECK, 1, 0);
    Command(kRotoBox);
    SetEventModifierFlags(0);
    EXPECT_EQ(TheHandEdit().keepTool, mods ? 1 : 0);
  }
}

std::vector<std::string> gShown;
// Joins caption and text with "|" so that one comparison covers both. A box without text is
// answered but not recorded.
int Record(int, const char* caption, const char* text) {
  if (text) gShown.push_back(std::string(caption ? caption : "") + "|" + text);
  return IDOK;
}

TEST_F(RotoPanelTest, MouseModeInfoShowsTheHelpText) {
  gShown.clear();
  DialogAnswerHook previous = SetDialogAnswerHook(Record);
  Command(kRotoInfo);
  // The hook is put back before the ASSERT, which returns from the test on failure and would leave
  // Record installed.
  SetDialogAnswerHook(previous);
  ASSERT_EQ(gShown.size(), 1u);
  // rfind from position 0 can match only at the start, so this tests the beginning of the text
  // without spelling out the rest.
  EXPECT_EQ(gShown[0].rfind("Quillmere Roto Panel|Roto Panel Mouse Operations:\r\n\r\nLeft-click: select", 0), 0u)
      << gShown[0];
  EXPECT_NE(gShown[0].find("Shift-right-click control point: Kill control point.\r\n"), std::string::npos);
}

}  // namespace
