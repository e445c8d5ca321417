// The Fine-Tune Trackers panel over a real scene: the factory reset, the
// value controls' ranges and one-step edits, the resampling list, the menu
// toggle, and the pass on its worker (one step, or nothing when cancelled,
// with the views suspended while it runs).
#include "panels/finetunepan.h"

#include <cmath>
#include <limits>
#include <string>

#include "panels/tests/lensfixture.h"
#include "panels/workerprogress.h"
#include "scene/shots/shotimages.h"
#include "tracker/tracktrackers.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"

namespace {

// Passed to Notify when a message brings no new value, such as the end of a drag. NaN compares
// unequal to everything, so it cannot be mistaken for a real setting.
constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();

// The panel is not opened in SetUp: tests prepare the scene first and then call Open, and the menu
// test needs it closed at the start.
class FineTunePanelTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    qi.mainWindow = parent;
    Quiet([&] {
      qi.SetInt(0, A_SHOT, 0, ShotF::Start);
      qi.SetInt(20, A_SHOT, 0, ShotF::Stop);
      qi.SetInt(21, A_SHOT, 0, ShotF::FrameCount);
    });
    // The options are shared by the whole process, so they go back to their defaults before a test
    // starts.
    TheFineTuneOptions() = FineTuneOptions{};
  }
  void Open() { OpenWith(kFineTuneTemplate, FineTunePanelProc); }
  double Field(int f) { return qi.GetDouble(A_SCENE, f); }
  int IntField(int f) { return qi.GetInt(A_SCENE, f); }
};

TEST_F(FineTunePanelTest, ResetRestoresTheFactorySettingsInOneStep) {
  Quiet([&] {
    qi.SetInt(1, A_SCENE, ScnF::FtuneAutomatic);
    qi.SetInt(30, A_SCENE, ScnF::FtuneKeySpacing);
    // The loop relies on the size, aspect, U search and V search fields having consecutive ids. A
    // field placed among them would be overwritten as a double too.
    for (int f = ScnF::FtuneTrackerSize; f <= ScnF::FtuneVSearch; ++f) qi.SetDouble(0.5, A_SCENE, f);
  });
  Open();
  const int steps = Undoable();
  Command(IDC_FT_RESET);
  EXPECT_EQ(IntField(ScnF::FtuneAutomatic), 0);
  EXPECT_EQ(IntField(ScnF::FtuneKeySpacing), 8);
  EXPECT_DOUBLE_EQ(Field(ScnF::FtuneTrackerSize), 0.02);
  EXPECT_DOUBLE_EQ(Field(ScnF::FtuneTrackerAspect), 1.0);
  EXPECT_DOUBLE_EQ(Field(ScnF::FtuneUSearch), 0.01);
  EXPECT_DOUBLE_EQ(Field(ScnF::FtuneVSearch), 0.01);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Set fine-tune to factory");
  EXPECT_EQ(Spin(IDC_FT_SPACING)->value, 8) << "the panel shows the reset";
  EXPECT_EQ(Checked(IDC_FT_AUTOMATIC), BST_UNCHECKED);
}

// Values are put into the scene directly, not through the control, so they can lie outside what
// the spinner accepts. The key spacing shows within 1 to 1000, so 5000 appears as 1000 and -3 as
// 1. The aspect has an upper limit of 10.
TEST_F(FineTunePanelTest, AKeySpacingOutsideTheRangeShowsClamped) {
  Open();
  for (auto [stored, shown] : {std::pair{0, 1}, std::pair{5000, 1000}, std::pair{-3, 1}, std::pair{12, 12}}) {
    Quiet([&] { qi.SetInt(stored, A_SCENE, ScnF::FtuneKeySpacing); });
    Refresh();
    EXPECT_EQ(Spin(IDC_FT_SPACING)->value, shown) << stored;
  }
  Quiet([&] { qi.SetDouble(50, A_SCENE, ScnF::FtuneTrackerAspect); });
  Refresh();
  EXPECT_EQ(Spin(IDC_FT_ASPECT)->value, 10);
}

TEST_F(FineTunePanelTest, ADragIsOneUndoStepWithTheFinalValue) {
  Open();
  const int steps = Undoable();
  // The first notification both begins the drag and carries a value. From here until the end,
  // fineTuneEditControl holds the id of the dragged control, and it returns to 0 afterwards.
  Notify(IDC_FT_SPACING, 10, SPN_DRAGBEGIN | SPN_CHANGED);
  EXPECT_EQ(qi.fineTuneEditControl, IDC_FT_SPACING);
  Notify(IDC_FT_SPACING, 20.4, SPN_CHANGED);
  Notify(IDC_FT_SPACING, 30, SPN_CHANGED);
  // The end of the drag brings no value of its own, so the 30 from the last change must be what
  // stays in the scene.
  Notify(IDC_FT_SPACING, kKeep, SPN_DRAGEND);
  EXPECT_EQ(IntField(ScnF::FtuneKeySpacing), 30);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Fine-tune spacing");
  EXPECT_EQ(qi.fineTuneEditControl, 0);
  qi.Undo(1);
  EXPECT_EQ(IntField(ScnF::FtuneKeySpacing), 8) << "one undo takes the whole drag back";
  // A cancelled drag leaves nothing.
  Notify(IDC_FT_SIZE, 0.3, SPN_DRAGBEGIN | SPN_CHANGED);
  Notify(IDC_FT_SIZE, kKeep, SPN_DRAGCANCEL);
  EXPECT_DOUBLE_EQ(Field(ScnF::FtuneTrackerSize), 0.02);
  EXPECT_EQ(Spin(IDC_FT_SIZE)->value, 0.02) << "the panel shows the scene again";
  // Each control names its own step.
  struct Case {
    int control, field;
    double value;
    const char* undo;
  };
  for (const Case& c : {Case{IDC_FT_SIZE, ScnF::FtuneTrackerSize, 0.05, "Fine-tune trk size"},
                        Case{IDC_FT_ASPECT, ScnF::FtuneTrackerAspect, 2.5, "Fine-tune trk aspect"},
                        Case{IDC_FT_USEARCH, ScnF::FtuneUSearch, 0.03, "Fine-tune trk U search"},
                        Case{IDC_FT_VSEARCH, ScnF::FtuneVSearch, 0.04, "Fine-tune trk V search"}}) {
    Type(c.control, c.value);
    EXPECT_DOUBLE_EQ(Field(c.field), c.value) << c.undo;
    EXPECT_EQ(LastUndo(), c.undo);
  }
}

// The list packs a factor and a filter into one index. Item 0 is factor 1, filter 0; factor 4
// starts at item 1 and factor 8 at item 5, with the filter added. Item 7 is therefore factor 8,
// filter 2, and the pair (4, 3) is item 4.
TEST_F(FineTunePanelTest, TheResamplingListStoresAndShowsTheShotsPair) {
  Open();
  // CB_SETCURSEL does not send CBN_SELCHANGE, so the command is sent separately, as a user's
  // choice would do.
  SendMessage(Item(IDC_FT_RESAMPLING), CB_SETCURSEL, 7, 0);  // "Lanczos3 x 8"
  Command(IDC_FT_RESAMPLING, CBN_SELCHANGE);
  EXPECT_EQ(qi.GetInt(A_SHOT, 0, ShotF::HiRezFactor), 8);
  EXPECT_EQ(qi.GetInt(A_SHOT, 0, ShotF::TrackerFilterType), 2);
  EXPECT_EQ(LastUndo(), "Set supv filtering");
  Str text;
  Boxer::GetSelText(BoxerOf(Item(IDC_FT_RESAMPLING)), &text);
  EXPECT_STREQ(text.Text(), "Lanczos3 x 8");
  struct Case {
    int factor, filter, item;
  };
  // Pairs with no entry in the list fall back to item 0: filters 4 and 7 are out of range, and
  // factor 2 is not offered.
  for (const Case& c : {Case{4, 7, 0}, Case{4, 3, 4}, Case{8, 0, 5}, Case{8, 4, 0}, Case{2, 1, 0}, Case{1, 0, 0}}) {
    Quiet([&] {
      qi.SetInt(c.factor, A_SHOT, 0, ShotF::HiRezFactor);
      qi.SetInt(c.filter, A_SHOT, 0, ShotF::TrackerFilterType);
    });
    Refresh();
    EXPECT_EQ(SendMessage(Item(IDC_FT_RESAMPLING), CB_GETCURSEL, 0, 0), c.item) << c.factor << ", " << c.filter;
  }
  // Item 9 is past the end and -1 is what a combo box reports with no selection. Both give the
  // pair of item 0.
  for (auto [item, factor, filter] : {std::tuple{0, 1, 0}, std::tuple{4, 4, 3}, std::tuple{8, 8, 3},
                                      std::tuple{9, 1, 0}, std::tuple{-1, 1, 0}}) {
    // Neither -1 is a possible answer, so an output left unwritten would show.
    int f = -1, t = -1;
    FineTuneResamplingOf(item, &f, &t);
    EXPECT_EQ(f, factor) << item;
    EXPECT_EQ(t, filter) << item;
  }
}

// The panel's tips are registered under "finetune", the name translation
// files key them by, with the rows the panel shows.
TEST_F(FineTunePanelTest, TheTooltipTableIsRegisteredForTranslation) {
  const ToolTipTable* table = nullptr;
  for (const ToolTipTable* t = TheToolTipTables; t; t = t->next)
    if (std::string(t->name) == "finetune") table = t;
  ASSERT_NE(table, nullptr);
  Open();
  const MyToolTipInfo* run = ToolTipInfoOf(GetDlgItem(panel, IDC_FT_RUN));
  ASSERT_NE(run, nullptr);
  // Matching rows are counted instead of stopping at the first, so a duplicated row fails as well
  // as a missing one. The table ends at a row whose id is 0.
  int rows = 0;
  for (const ToolTipRow* r = table->rows; r->id; ++r)
    if (r->id == IDC_FT_RUN && run->text == r->text) ++rows;
  EXPECT_EQ(rows, 1);
}

TEST_F(FineTunePanelTest, TheMenuCommandOpensThePanelAndASecondOneClosesIt) {
  ToggleFineTunePanel(&qi);
  ASSERT_NE(qi.fineTunePanel, nullptr);
  EXPECT_TRUE(IsWindow(qi.fineTunePanel));
  // The handle is kept because the second toggle clears qi.fineTunePanel, and the test still has
  // to ask whether that window is gone.
  const HWND first = qi.fineTunePanel;
  ToggleFineTunePanel(&qi);
  EXPECT_EQ(qi.fineTunePanel, nullptr);
  EXPECT_FALSE(IsWindow(first));
}

TEST_F(FineTunePanelTest, RunWhilePlaybackRunsOnlyStopsIt) {
  Open();
  qi.playState = 1;
  Command(IDC_FT_RUN);
  EXPECT_EQ(qi.playState.load(), 2);
}

// The pass on its worker, called as the progress dialog's thread would.
class FineTunePassTest : public FineTunePanelTest {
 protected:
  // Prepares a tracker keyed on all 21 frames and swaps the per-frame tracking function for a
  // stub, so the pass runs through its own steps without depending on image matching.
  void SetUp() override {
    FineTunePanelTest::SetUp();
    InstallShotImages(kShotImagesOfShots);
    Quiet([&] {
      qi.SetInt(4, A_SCENE, ScnF::FtuneKeySpacing);
      // Differs from the factory size of 0.02, so the completed pass can be recognised by the size
      // it leaves on the tracker.
      qi.SetDouble(0.05, A_SCENE, ScnF::FtuneTrackerSize);
      tracker = qi.CreateTracker(cam.row);
      qi.SyncCache();
      qi.SetEnable(tracker, 0, true);
      for (int f = 0; f <= 20; ++f) {
        qi.SetKey(tracker, f, 0.01 * f, 0, true);
        qi.SetPos2D(tracker, f, 15, 0.01 * f, 0, true, 0);
      }
      qi.RebuildObjectTrackerLists();
    });
    Scene() = &qi;
    SuspendedFrames() = 0;
    TheTrackOneFrame = Track;
  }
  void TearDown() override {
    // The hook is global. Without this, later tests in the same process would go on tracking with
    // the stub.
    TheTrackOneFrame = TrackFrame;
    FineTunePanelTest::TearDown();
  }
  // Track is called through a plain function hook and cannot capture the fixture, so the scene and
  // the frame count live in function statics that SetUp resets.
  static QilI*& Scene() {
    static QilI* s = nullptr;
    return s;
  }
  static int& SuspendedFrames() {
    static int n = 0;
    return n;
  }
  // Answers with the flags of the position already stored, so tracking succeeds wherever the
  // tracker has one. The suspension is read from the test's own scene, not from the scene passed
  // in.
  static int Track(QilI* s, int t, int f, const TrackFrameArgs&) {
    if (Scene()->viewSuspended) ++SuspendedFrames();
    return s->GetPos2D(t, f, nullptr, nullptr);
  }
  // The cancel flag is set before the thread starts, so a cancelled pass is cancelled from the
  // outset. The job lives on this stack frame, so the worker must be joined before returning. The
  // join also makes the worker's writes visible to the checks that follow.
  void RunPass(int cancel) {
    WorkerJob job;
    job.scene = &qi;
    job.object = cam.row;
    job.cancel = cancel;
    std::thread worker(FineTuneWorker, &job);
    worker.join();
  }
  int tracker = -1;
};

TEST_F(FineTunePassTest, ACompletedPassIsOneStepMadeWithTheViewsSuspended) {
  const int steps = Undoable();
  RunPass(0);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Fine Tune");
  EXPECT_EQ(qi.GetInt(A_TRACKER, tracker, TrkF::IsDone), 1);
  EXPECT_NEAR(qi.GetSize(tracker, 10), 0.05, 1e-12);
  EXPECT_GT(SuspendedFrames(), 0) << "every tracked frame ran with the views suspended";
  EXPECT_EQ(qi.viewSuspended.load(), 0);
}

TEST_F(FineTunePassTest, ACancelledPassLeavesTheSceneAsItWas) {
  const int steps = Undoable();
  // Taken before the pass and compared exactly afterwards, since a cancelled pass must not rewrite
  // the size even with a nearby value.
  const double size = qi.GetSize(tracker, 10);
  RunPass(1);
  EXPECT_EQ(Undoable(), steps);
  // A hold left open by the cancelled pass would show here as a nonzero count.
  EXPECT_EQ(qi.holding, 0);
  EXPECT_EQ(qi.GetInt(A_TRACKER, tracker, TrkF::IsDone), 0);
  EXPECT_EQ(qi.GetSize(tracker, 10), size);
  EXPECT_EQ(qi.viewSuspended.load(), 0);
}

}  // namespace
