// The "Align Via Links" dialog: what it shows of the options, how its
// controls change them (kept consistent), and Cancel and close putting
// them back.
#include "mesh/dialogs/alignlinksdlg.h"

#include <functional>
#include <vector>

#include "mesh/meshalign.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/panels/dlgctl.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/uieventnotes.h"

namespace {

class AlignLinksDialogTest : public ModalDialogTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    if (!TheWFPrefs) WFPStore::Create();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    NewScene(&scene);
    scene.mainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
  }
  // Runs the dialog from options, clicking ids in turn, then ending it with
  // last (1 OK, 2 Cancel, 0 close); what the boxes showed before the end.
  int Run(int* options, std::vector<int> clicks, int last, std::vector<bool>* shown) {
    ModalDriver() = [&](HWND d, int id) {
      EXPECT_EQ(id, IDD_ALIGNLINKS);
      for (int c : clicks) SendMessage(d, WM_COMMAND, c, 0);
      shown->clear();
      for (int c = IDC_ALIGN_TO_TRACKERS; c <= IDC_ALIGN_STORE_LOCKS; ++c)
        shown->push_back(IsDlgButtonChecked(d, c) == BST_CHECKED);
      if (last)
        SendMessage(d, WM_COMMAND, last, 0);
      else
        SendMessage(d, WM_CLOSE, 0, 0);
    };
    return RunAlignViaLinksDialog(&scene, scene.mainWindow, options);
  }
  QilI scene{1};
};

TEST_F(AlignLinksDialogTest, ControlsKeepTheOptionsConsistent) {
  const struct {
    int start;
    std::vector<int> clicks;
    int want;
  } cases[] = {
      // Non-uniform needs uniform: on its own it unchecks again.
      {0, {IDC_ALIGN_AXES}, 0},
      {0, {IDC_ALIGN_UNIFORM, IDC_ALIGN_AXES}, kAlignUniformScale | kAlignAxisScale},
      // Moving the world clears non-uniform, keeps uniform.
      {kAlignUniformScale | kAlignAxisScale, {IDC_ALIGN_WORLD_TO_MESH}, kAlignUniformScale | kAlignMoveWorld},
      {kAlignMoveWorld | kAlignStoreLocks, {IDC_ALIGN_TO_TRACKERS, IDC_ALIGN_STORE_LOCKS}, 0},
      // Turning uniform off takes non-uniform with it.
      {kAlignUniformScale | kAlignAxisScale, {IDC_ALIGN_UNIFORM}, 0},
      // A word saved inconsistent is shown consistent.
      {kAlignAxisScale, {}, 0},
  };
  for (const auto& c : cases) {
    int options = c.start;
    std::vector<bool> shown;
    EXPECT_EQ(Run(&options, c.clicks, 1, &shown), 1);
    EXPECT_EQ(options, c.want) << c.start;
    const std::vector<bool> want = {!(c.want & kAlignMoveWorld), (c.want & kAlignMoveWorld) != 0,
                                    (c.want & kAlignUniformScale) != 0, (c.want & kAlignAxisScale) != 0,
                                    (c.want & kAlignStoreLocks) != 0};
    EXPECT_EQ(shown, want) << c.start;
  }
}

// The per-axis box is open exactly while a press on it would stay: with
// uniform scaling on and the mesh moving to its trackers.
TEST_F(AlignLinksDialogTest, PerAxisScalingIsEnabledOnlyWhileItCanBeChecked) {
  const struct {
    int start;
    std::vector<int> clicks;
    bool enabled;
  } cases[] = {
      {0, {}, false},
      {0, {IDC_ALIGN_UNIFORM}, true},
      {kAlignUniformScale, {}, true},
      {kAlignUniformScale | kAlignAxisScale, {IDC_ALIGN_UNIFORM}, false},
      {kAlignUniformScale, {IDC_ALIGN_WORLD_TO_MESH}, false},
      {kAlignUniformScale | kAlignMoveWorld, {IDC_ALIGN_TO_TRACKERS}, true},
  };
  for (const auto& c : cases) {
    int options = c.start;
    bool enabled = !c.enabled;
    ModalDriver() = [&](HWND d, int) {
      for (int id : c.clicks) SendMessage(d, WM_COMMAND, id, 0);
      enabled = IsWindowEnabled(GetDlgItem(d, IDC_ALIGN_AXES)) != FALSE;
      if (enabled) {
        // Where it is open, a press checks it.
        SendMessage(d, WM_COMMAND, IDC_ALIGN_AXES, 0);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_ALIGN_AXES), BST_CHECKED) << c.start;
      }
      SendMessage(d, WM_COMMAND, 2, 0);
    };
    RunAlignViaLinksDialog(&scene, scene.mainWindow, &options);
    EXPECT_EQ(enabled, c.enabled) << c.start << " after " << c.clicks.size() << " clicks";
  }
}

TEST_F(AlignLinksDialogTest, CancelAndCloseRestoreTheOptions) {
  for (int last : {2, 0}) {
    int options = kAlignUniformScale | kAlignStoreLocks;
    std::vector<bool> shown;
    const int notes = UIEventNotes::posted;
    EXPECT_EQ(Run(&options, {IDC_ALIGN_WORLD_TO_MESH, IDC_ALIGN_STORE_LOCKS}, last, &shown), 0);
    EXPECT_EQ(shown[1], true);  // the click took effect while it ran
    EXPECT_EQ(options, kAlignUniformScale | kAlignStoreLocks) << last;
    EXPECT_GE(UIEventNotes::posted - notes, 4);  // opened, clicks, closed
  }
}

}  // namespace
