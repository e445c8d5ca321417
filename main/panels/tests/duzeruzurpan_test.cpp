// The detailed DuzeRuzur panel over a real scene: which phase it shows,
// stepping, duplicating and deleting DuzeRuzur phases, the lock, the
// compression button's refusal and the instance numbers.
#include "panels/duzeruzurpan.h"

#include <string>
#include <vector>

#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/panels/boxer.h"
#include "ui/panels/guiarea.h"
#include "ui/viewrefresh.h"
#include "ui/vucache.h"

namespace {

constexpr int kDuzeRuzur = 51, kOther = 16;  // 16: the filter kind
// The texts of the dialogs answered since the last clear, in order. A null text is stored as an
// empty string.
std::vector<std::string> gBoxes;

int Answer(int, const char*, const char* text) {
  gBoxes.push_back(text ? text : "");
  return IDOK;
}

class DuzeRuzurPanTest : public WindowTest {
 protected:
  DuzeRuzurPanTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&qi);
    RegisterPhaseParamTables();
    RegisterButt();
    RegisterBoxer();
    RegisterGUIArea();
    qi.mainWindow = Top(100, 100, 300, 300);
    oldHook = SetDialogAnswerHook(Answer);
    gBoxes.clear();
  }
  // Tests may destroy panels themselves, so IsWindow is asked first. The remaining panels go
  // before the old hook returns and the base class cleans up.
  void TearDown() override {
    for (HWND p : panels)
      if (IsWindow(p)) DestroyWindow(p);
    SetDialogAnswerHook(oldHook);
    WindowTest::TearDown();
  }
  int Add(int kind, const char* name) {
    qi.mondoDepth++;
    const int r = NewPhase(&qi, kind);
    SetPhaseName(&qi, r, name);
    qi.mondoDepth--;
    return r;
  }
  // Replaces the selection, then refreshes the open panels by hand so that they have taken it in
  // before the test looks at them. Panels opened later are not in the list yet and get no message.
  void Select(std::initializer_list<int> rows) {
    qi.mondoDepth++;
    ClearPhaseSelection(&qi);
    for (int r : rows) SetPhaseSelected(&qi, r, true);
    qi.mondoDepth--;
    for (HWND p : panels)
      if (IsWindow(p)) SendMessage(p, WMU_PANELREFRESH, 0, 0);
  }
  // Records the panel so that Select refreshes it and TearDown destroys it.
  HWND Open() {
    HWND p = OpenDuzeRuzurPan(&qi);
    EXPECT_NE(p, nullptr);
    panels.push_back(p);
    return p;
  }
  // Presses a panel button by number: 9 lock, 10 compression, 11 duplicate, 12 previous, 13 next,
  // 14 delete.
  void Button(HWND p, int n) { SendMessage(p, WMU_AREA_BUTTON, n, 0); }
  std::string Title(HWND p) {
    char text[256] = "";
    GetWindowText(p, text, sizeof text);
    return text;
  }
  std::string LastUndo() {
    Str s;
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  std::vector<int> Selected() {
    std::vector<int> rows;
    const int n = qi.GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? qi.GetCount(A_SCENE, ScnF::RootPhases) : 0;
    for (int i = 0; i < n; ++i) rows.push_back(GetSelectedPhase(&qi, i));
    return rows;
  }
  QilI qi;
  DialogAnswerHook oldHook = nullptr;
  std::vector<HWND> panels;
};

// An unlocked panel shows a phase only when the selection is a single DuzeRuzur phase. Nothing
// selected, two selected or a phase of another kind all give -1 and the general title.
TEST_F(DuzeRuzurPanTest, ShowsTheOneSelectedDuzeRuzurPhase) {
  const int a = Add(kDuzeRuzur, "DzA"), b = Add(kDuzeRuzur, "DzB"), f = Add(kOther, "Filt");
  HWND p = Open();
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), -1);
  EXPECT_EQ(Title(p), "DuzeRuzur Phase Settings");
  Select({a, b});
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), -1);
  Select({f});
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), -1);
  Select({b});
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), b);
  EXPECT_EQ(Title(p), "DuzeRuzur DzB Settings");
  // Locked, it keeps its phase whatever is selected.
  Button(p, 9);
  // The lock holds the phase's unique id, not its row; 0 means unlocked.
  EXPECT_EQ(DuzeRuzurPanLock(p), GetPhaseUniqueID(&qi, b));
  Select({a});
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), b);
  EXPECT_EQ(Title(p), "DuzeRuzur DzB Settings (locked)");
  Button(p, 9);
  EXPECT_EQ(DuzeRuzurPanLock(p), 0);
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), a);
}

TEST_F(DuzeRuzurPanTest, PreviousAndNextStepOverTheDuzeRuzurPhases) {
  const int d0 = Add(kDuzeRuzur, "D0");
  Add(kOther, "F");
  const int d1 = Add(kDuzeRuzur, "D1"), d2 = Add(kDuzeRuzur, "D2");
  HWND p = Open();
  Select({d2});
  Button(p, 12);  // previous: the first of the table, not the one before
  EXPECT_EQ(Selected(), std::vector<int>{d0});
  EXPECT_EQ(LastUndo(), "Previous duzeruzur");
  // From D0 in row 0 this passes over the filter in row 1 and lands on D1 in row 2.
  Button(p, 13);
  EXPECT_EQ(Selected(), std::vector<int>{d1});
  Select({d2});
  const int steps = qi.undoable.Count();
  Button(p, 13);  // next from the last: nothing
  EXPECT_EQ(Selected(), std::vector<int>{d2});
  EXPECT_EQ(qi.undoable.Count(), steps);
}

TEST_F(DuzeRuzurPanTest, DuplicatingLocksToTheCopyBelowTheOriginal) {
  const int d = Add(kDuzeRuzur, "D");
  const int blocker = Add(kOther, "F");
  qi.mondoDepth++;
  const Point at{0, 0}, size = GetPhaseSize(&qi, d);
  qi.Set(DT_POINT, &at, sizeof at, A_PHASE, d, PhzF::Position);
  const Point taken{0, 1.25 * size.y};  // the first place below is taken
  qi.Set(DT_POINT, &taken, sizeof taken, A_PHASE, blocker, PhzF::Position);
  qi.mondoDepth--;
  HWND p = Open();
  Select({d});
  // Locked to the original first, so that duplicating has to move the lock to the copy.
  Button(p, 9);
  Button(p, 11);
  EXPECT_EQ(LastUndo(), "Duplicate duzeruzur");
  ASSERT_EQ(qi.GetCount(A_PHASE), 3);
  const int copy = 2;
  EXPECT_EQ(qi.GetInt(A_PHASE, copy, PhzF::Kind), kDuzeRuzur);
  EXPECT_EQ(DuzeRuzurPanLock(p), GetPhaseUniqueID(&qi, copy));
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), copy);
  EXPECT_EQ(Selected(), std::vector<int>{copy});
  const Point placed = GetPhasePosition(&qi, copy);
  EXPECT_EQ(placed.x, 0.0);
  // Places are tried in steps of 1.25 heights. With a height of 40, the blocker sits at 50, so the
  // copy lands at 100.
  EXPECT_DOUBLE_EQ(placed.y, 2.5 * size.y);
}

TEST_F(DuzeRuzurPanTest, DeletingSelectsTheFirstRemainingAndALockedPanelGoesQuiet) {
  const int d0 = Add(kDuzeRuzur, "D0"), d1 = Add(kDuzeRuzur, "D1");
  Add(kDuzeRuzur, "D2");
  HWND p = Open();
  HWND locked = Open();
  Select({d1});
  // This panel is locked to D1 while p merely follows the selection, so deleting through p takes
  // away the phase the locked panel shows.
  Button(locked, 9);
  Button(p, 14);
  EXPECT_EQ(LastUndo(), "Delete duzeruzur");
  EXPECT_EQ(qi.GetCount(A_PHASE), 2);
  EXPECT_EQ(Selected(), std::vector<int>{d0});
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, p), d0);
  // No Select follows the deletion, so the refresh is sent by hand.
  SendMessage(locked, WMU_PANELREFRESH, 0, 0);
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, locked), -1);
  EXPECT_EQ(Title(locked), "DuzeRuzur Phase Settings");
  const int steps = qi.undoable.Count();
  Button(locked, 9);  // ignored, the lock included
  Button(locked, 14);
  // The lock still holds the id of the deleted phase. Had button 9 been obeyed, it would be 0 now.
  EXPECT_NE(DuzeRuzurPanLock(locked), 0);
  EXPECT_EQ(qi.undoable.Count(), steps);
}

TEST_F(DuzeRuzurPanTest, CompressionNeedsAFileType) {
  const int d = Add(kDuzeRuzur, "D");
  HWND p = Open();
  Select({d});
  // None of these names has a file type: a purely numeric ending does not count as one.
  for (const char* name : {"/tmp/shot.0001", "", "/tmp/shot"}) {
    gBoxes.clear();
    qi.mondoDepth++;
    // Parameter 0 of the phase is the file name; parameter 5, set further down, holds the
    // compression options.
    qi.SetString(name, A_PHASE, d, PhzF::ParamBase + 0);
    qi.mondoDepth--;
    Button(p, 10);
    ASSERT_EQ(gBoxes.size(), 1u) << name;
    EXPECT_EQ(gBoxes[0],
              "You must set the file name and type to be able to set the compression options for the correct type.");
  }
  struct Case {
    const char* file;
    const char* box;  // null: no message
  } const cases[] = {{"/tmp/shot.bmp", "This file type has no compression options"},
                     {"/tmp/shot.xyz", nullptr},
                     {"/tmp/shot.0001.jpg", nullptr}};  // its settings dialog, answered
  for (const Case& c : cases) {
    gBoxes.clear();
    qi.mondoDepth++;
    qi.SetString(c.file, A_PHASE, d, PhzF::ParamBase + 0);
    qi.SetString("q=50", A_PHASE, d, PhzF::ParamBase + 5);
    qi.mondoDepth--;
    const int steps = qi.undoable.Count();
    Button(p, 10);
    // Entries without text are dropped, so a dialog that gives the hook no text is not taken for a
    // message box.
    std::vector<std::string> boxes;
    for (const std::string& b : gBoxes)
      if (!b.empty()) boxes.push_back(b);
    if (c.box) {
      ASSERT_EQ(boxes.size(), 1u) << c.file;
      EXPECT_EQ(boxes[0], c.box);
    } else {
      EXPECT_TRUE(boxes.empty()) << c.file;
    }
    // In every case, the answered settings dialog included, the options string must stay as it was
    // and no undo step may appear.
    Str kept;
    qi.GetString(&kept, A_PHASE, d, PhzF::ParamBase + 5);
    EXPECT_STREQ(kept.Text(), "q=50") << c.file;
    EXPECT_EQ(qi.undoable.Count(), steps) << c.file;
  }
}

TEST_F(DuzeRuzurPanTest, TheLockComesBackWithTheViewState) {
  const int d = Add(kDuzeRuzur, "D");
  Add(kDuzeRuzur, "E");
  HWND p = Open();
  Select({d});
  Button(p, 9);
  // The state has to be saved while the window still exists; the next panel finds it through the
  // instance number both share.
  SendMessage(p, WMU_SAVEVIEWSTATE, 0, 0);
  DestroyWindow(p);
  // Selects E, which a panel without the restored lock would show instead of D.
  Select({1});
  HWND again = Open();  // the same instance number, 0
  EXPECT_EQ(DuzeRuzurPanInstance(again), 0);
  EXPECT_EQ(DuzeRuzurPanLock(again), GetPhaseUniqueID(&qi, d));
  EXPECT_EQ(DuzeRuzurPanPhase(&qi, again), d);
}

TEST_F(DuzeRuzurPanTest, PanelsTakeTheLowestFreeInstanceNumber) {
  // The declarations are evaluated from left to right, so a, b and c take 0, 1 and 2 in that
  // order.
  HWND a = Open(), b = Open(), c = Open();
  EXPECT_EQ(DuzeRuzurPanInstance(a), 0);
  EXPECT_EQ(DuzeRuzurPanInstance(b), 1);
  EXPECT_EQ(DuzeRuzurPanInstance(c), 2);
  DestroyWindow(b);
  EXPECT_EQ(DuzeRuzurPanInstance(b), -1);
  HWND d = Open();
  EXPECT_EQ(DuzeRuzurPanInstance(d), 1);

  // Bit n set means number n is taken. Taking 31 fills the set to 0xffffffff, freeing 4 leaves
  // 0xffffffef, and the next take returns 4 and fills it again.
  uint32_t bits = 0x7fffffffu;  // 0 to 30 taken
  EXPECT_EQ(TakePanelInstance(&bits), 31);
  EXPECT_EQ(TakePanelInstance(&bits), 31);  // all taken: 31 again
  FreePanelInstance(&bits, 4);
  EXPECT_EQ(TakePanelInstance(&bits), 4);
  // A 32-bit value must not be shifted by 40, so a number outside 0 to 31 has to be turned away
  // before any bit is touched.
  FreePanelInstance(&bits, 40);  // outside the set: nothing
  EXPECT_EQ(bits, 0xffffffffu);
}

}  // namespace
