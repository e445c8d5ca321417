// Shot > DuzeRuzur over a real scene: which DuzeRuzur phase it selects, the
// undo step of each case, the new phase's place, and the panel it opens.
#include "panels/duzeruzurcmd.h"

#include <string>
#include <vector>

#include "panels/duzeruzurpan.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "platform/tests/wintest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/guiarea.h"

namespace {

// Phase kind numbers. kOther stands for a phase the command must not take for a DuzeRuzur.
constexpr int kDuzeRuzur = 51, kOther = 16;

class OpenDuzeruzurTest : public WindowTest {
 protected:
  OpenDuzeruzurTest() : qi(1) {}
  void SetUp() override {
    WindowTest::SetUp();
    // The preference store is global, so it is created only when no earlier test has done so.
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&qi);
    RegisterPhaseParamTables();
    RegisterButt();
    RegisterBoxer();
    RegisterGUIArea();
    qi.mainWindow = Top(100, 100, 300, 300);
  }
  int Add(int kind) {
    // Each raise of mondoDepth is paired with a decrement, so the command under test starts at the
    // depth the scene had before.
    qi.mondoDepth++;
    const int r = NewPhase(&qi, kind);
    qi.mondoDepth--;
    return r;
  }
  void Select(std::initializer_list<int> rows) {
    qi.mondoDepth++;
    ClearPhaseSelection(&qi);
    for (int r : rows) SetPhaseSelected(&qi, r, true);
    qi.mondoDepth--;
  }
  std::vector<int> Selected() {
    std::vector<int> rows;
    // The count is asked for only when the field holds a list; otherwise the selection counts as
    // empty.
    const int n = qi.GetSafeType(A_SCENE, ScnF::RootPhases) == DT_LIS ? qi.GetCount(A_SCENE, ScnF::RootPhases) : 0;
    for (int i = 0; i < n; ++i) rows.push_back(GetSelectedPhase(&qi, i));
    return rows;
  }
  std::string LastUndo() {
    Str s;
    return qi.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  // Runs the command; the panel it opened is checked and closed.
  void Open() {
    HWND panel = OpenDuzeruzur(&qi);
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(DuzeRuzurPanInstance(panel), 0);
    DestroyWindow(panel);
  }
  QilI qi;
};

TEST_F(OpenDuzeruzurTest, TwoSelectedPhasesLeaveOnlyTheFirst) {
  const int other = Add(kOther), a = Add(kDuzeRuzur), b = Add(kDuzeRuzur);
  // Here a is last in the selection but has the lower row, so the expected result shows that
  // "first" means first in the phase table.
  Select({b, other, a});
  // Counted after the set-up edits, so that the difference is the command's own step.
  const int steps = qi.undoable.Count();
  Open();
  EXPECT_EQ(Selected(), std::vector<int>{a});
  EXPECT_EQ(qi.undoable.Count(), steps + 1);
  EXPECT_EQ(LastUndo(), "Select first selected phase");
}

TEST_F(OpenDuzeruzurTest, OneSelectedPhaseChangesNothing) {
  Add(kDuzeRuzur);
  const int b = Add(kDuzeRuzur);
  Select({b});
  const int steps = qi.undoable.Count();
  Open();
  EXPECT_EQ(Selected(), std::vector<int>{b});
  EXPECT_EQ(qi.undoable.Count(), steps);
}

TEST_F(OpenDuzeruzurTest, WithNoneSelectedTheFirstIsAddedToTheSelection) {
  const int other = Add(kOther), a = Add(kDuzeRuzur);
  Add(kDuzeRuzur);
  Select({other});
  Open();
  // The other phase stays selected and a joins behind it; the second DuzeRuzur phase is left
  // alone.
  EXPECT_EQ(Selected(), (std::vector<int>{other, a}));
  EXPECT_EQ(LastUndo(), "Select first DuzeRuzur phase");
}

TEST_F(OpenDuzeruzurTest, WithoutADuzeRuzurPhaseANewOneIsPlacedClearOfTheOthers) {
  const int other = Add(kOther);
  Select({other});
  const int before = qi.GetCount(A_PHASE);
  Open();
  ASSERT_EQ(qi.GetCount(A_PHASE), before + 1);
  // A new phase goes to the end of the table, so its row equals the old count: with one phase
  // before, row 1.
  const int row = before;
  EXPECT_EQ(qi.GetInt(A_PHASE, row, PhzF::Kind), kDuzeRuzur);
  EXPECT_EQ(Selected(), std::vector<int>{row});
  EXPECT_EQ(LastUndo(), "Create new DuzeRuzur");
  const Point pos = GetPhasePosition(&qi, row), size = GetPhaseSize(&qi, row);
  // The phase's own row is passed along so that it is not reported as overlapping itself; -1 means
  // that no phase overlaps.
  EXPECT_EQ(FindOverlappingPhase(&qi, &pos, &size, row), -1);
  // Undo takes the whole command back.
  qi.Undo(0);
  EXPECT_EQ(qi.GetCount(A_PHASE), before);
}

}  // namespace
