// The Finalize Trackers dialog over a real scene: what it shows on opening,
// the live preview that every change replaces, Cancel undoing every preview,
// and OK keeping one step.
#include "panels/finalizedlg.h"

#include <string>
#include <vector>

#include "panels/tests/lensfixture.h"
#include "scene/types/datatypes.h"
#include "scene/shots/shotimages.h"

namespace {

// Two trackers carry the same data and only the first is selected, so the second shows whether a
// run touches what it should leave alone.
class FinalizeDialogTest : public LensFixture {
 protected:
  void SetUp() override {
    LensFixture::SetUp();
    InstallShotImages(kShotImagesOfShots);
    qi.mainWindow = parent;
    // FinalizeLiveUpdate() outlives the dialog and both tests leave it at 1, so it is cleared
    // here. Otherwise the OK test would find Live Update already ticked, depending on the order of
    // the tests.
    FinalizeLiveUpdate() = 0;
    Quiet([&] {
      qi.SetInt(0, A_SHOT, 0, ShotF::Start);
      qi.SetInt(30, A_SHOT, 0, ShotF::Stop);
      qi.SetInt(31, A_SHOT, 0, ShotF::FrameCount);
      for (int i = 0; i < 2; ++i) {
        const int t = qi.CreateTracker(cam.row);
        qi.SyncCache();
        qi.SetEnable(t, 0, true);
        // A jittery track with a two-frame gap at 10..11.
        for (int f = 0; f <= 30; ++f)
          if (f != 10 && f != 11) qi.SetPos2D(t, f, 15, 0.01 * f + 0.004 * (f % 3), 0.02 * f, true, 0.5);
        trackers.push_back(t);
      }
      qi.RebuildObjectTrackerLists();
      qi.SetSelected(trackers[0], 1);
      qi.SetInt(150, A_OBJ, cam.row, ObjF::FinalizeFilter);  // beyond the range: shown as 100
    });
  }
  // What a run may change: the trackers' records and locks and the object's settings.
  std::vector<double> Snapshot() {
    // Everything is flattened to doubles so that one vector comparison is exact. A tracker gives 1
    // + 31 * 4 = 125 values, so two trackers and four object settings make 254.
    std::vector<double> out;
    for (int t : trackers) {
      out.push_back(qi.GetInt(A_TRACKER, t, TrkF::IsDone));
      for (int f = 0; f <= 30; ++f) {
        TrackerHist h{};
        qi.Get(DT_TRACKERHIST, &h, sizeof h, A_TRACKER, t, TrkF::Track, f);
        out.insert(out.end(), {double(h.flags), h.u, h.v, h.fom});
      }
    }
    for (int f : {ObjF::FinalizeFilter, ObjF::FinalizeGap, ObjF::FinalizeWindow})
      out.push_back(qi.GetInt(A_OBJ, cam.row, f));
    out.push_back(qi.GetDouble(A_OBJ, cam.row, ObjF::FinalizeStrength));
    return out;
  }
  // Sets the value first and then sends the notification by hand, with the control id and the
  // one-shot flag sharing wParam.
  static void SetSpinner(HWND dialog, int id, double v) {
    HWND w = GetDlgItem(dialog, id);
    SpinnerSetValue(SpinnerOf(w), v);
    SendMessage(dialog, WMU_SPINNERNOTIFY, static_cast<WPARAM>(id) | SPN_ONESHOT, reinterpret_cast<LPARAM>(w));
  }
  std::vector<int> trackers;
};

TEST_F(FinalizeDialogTest, RunCancelRunLeavesTheSceneAsItWas) {
  const std::vector<double> before = Snapshot();
  const int steps = Undoable();
  int previewLocked = -1;
  std::string affected;
  double filterShown = -1;
  // The driver runs inside RunFinalizeTrackers while the dialog is up. It captures the locals by
  // reference and serves both runs below, so the first run's readings are checked before the
  // second overwrites them.
  ModalDriver() = [&](HWND dialog, int id) {
    EXPECT_EQ(id, kFinalizeTemplate);
    affected = Text(GetDlgItem(dialog, IDC_FIN_AFFECTED));
    filterShown = SpinnerOf(GetDlgItem(dialog, IDC_FIN_FILTER))->value;
    // CheckDlgButton changes the tick without sending a command, so the WM_COMMAND has to follow
    // for the dialog to notice it.
    CheckDlgButton(dialog, IDC_FIN_LIVE, BST_CHECKED);
    SendMessage(dialog, WM_COMMAND, IDC_FIN_LIVE, 0);
    SetSpinner(dialog, IDC_FIN_GAP, 5);
    SetSpinner(dialog, IDC_FIN_STRENGTH, 0.5);
    // Read before IDCANCEL, since the cancel takes the preview back.
    previewLocked = qi.GetInt(A_TRACKER, trackers[0], TrkF::IsDone);
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  RunFinalizeTrackers(&qi);
  EXPECT_EQ(affected, "1 affected trackers");
  EXPECT_EQ(filterShown, 100);
  EXPECT_EQ(previewLocked, 1) << "Live Update previews the finalize";
  // The snapshot holds the raw stored filter of 150, so this also shows that displaying it as 100
  // did not write the clamped value back.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(qi.holding, 0);
  RunFinalizeTrackers(&qi);
  EXPECT_EQ(Snapshot(), before) << "a second cancelled run changes nothing either";
  EXPECT_EQ(Undoable(), steps);
  EXPECT_EQ(FinalizeLiveUpdate(), 1) << "the tick is remembered";
}

TEST_F(FinalizeDialogTest, OkFinalizesTheSelectedTrackersInOneStep) {
  const int steps = Undoable();
  // Starts as true so that the check after the run fails if the driver was never called.
  bool liveAtOpen = true;
  ModalDriver() = [&](HWND dialog, int) {
    liveAtOpen = IsDlgButtonChecked(dialog, IDC_FIN_LIVE) == BST_CHECKED;
    SetSpinner(dialog, IDC_FIN_GAP, 5);
    SetSpinner(dialog, IDC_FIN_FILTER, 0);
    EXPECT_EQ(qi.GetInt(A_TRACKER, trackers[0], TrkF::IsDone), 0) << "no preview with Live Update off";
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  };
  RunFinalizeTrackers(&qi);
  EXPECT_FALSE(liveAtOpen);
  EXPECT_EQ(Undoable(), steps + 1);
  EXPECT_EQ(LastUndo(), "Finalize Trackers");
  EXPECT_EQ(qi.GetInt(A_TRACKER, trackers[0], TrkF::IsDone), 1);
  EXPECT_EQ(qi.GetInt(A_TRACKER, trackers[1], TrkF::IsDone), 0) << "not selected";
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::FinalizeGap), 5);
  EXPECT_EQ(qi.GetInt(A_OBJ, cam.row, ObjF::FinalizeFilter), 0);
  // Bit 4 of the result tells whether the frame has a position. Frame 10 lies in the gap, so the
  // bit appears on the finalized tracker and stays clear on the other.
  double u = 0, v = 0;
  EXPECT_TRUE(qi.GetPos2D(trackers[0], 10, &u, &v) & 4) << "the gap is filled";
  EXPECT_FALSE(qi.GetPos2D(trackers[1], 10, &u, &v) & 4);
  EXPECT_EQ(FinalizeLiveUpdate(), 1) << "OK ticks Live Update for the next opening";
}

}  // namespace
