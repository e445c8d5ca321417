// "Edit Keyboard Map" in the main window start-up makes: the dialog in the
// program's colours, and after it closed the new keys in the open panel's
// and the tool bars' tooltips.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/apptest.h"
#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "ui/carrier.h"
#include "ui/keymgr.h"
#include "ui/keymgrdlg.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/tooltip.h"

namespace {

constexpr int kSummaryPanel = 9;
constexpr int kCtlF9 = 0x200 | 120;

class KeyMapEdit : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (TheKeyMgr.actions.Count() == 0) TheKeyMgr.BuildKeyContexts(nullptr, {}, {}, {});
    TheKeyMgr.ResetKeyMapToFactory();
  }
  void TearDown() override {
    TheKeyMgr.ResetKeyMapToFactory();
    SetDialogDriveHook(nullptr);
    MainWindowTest::TearDown();
  }
  std::string SaveTip() const {
    HWND save = scene->unredoBar ? GetDlgItem(scene->unredoBar, IDC_TB_SAVE) : nullptr;
    const MyToolTipInfo* tip = save ? ToolTipInfoOf(save) : nullptr;
    return tip ? tip->text.Text() : "";
  }
};

// What the dialog answered while it ran.
INT_PTR gStaticBrush = 0;

TEST_F(KeyMapEdit, TheNewKeysReachThePanelAndTheBarsTips) {
  ASSERT_NE(scene->unredoBar, nullptr);
  ASSERT_EQ(SaveTip().find("[Ctl+F9]"), std::string::npos);
  CarrierOpenPanel(scene.get(), kSummaryPanel, -1);
  HWND panel = scene->currentPanelWindow;
  ASSERT_NE(panel, nullptr);

  // In the dialog: the key Ctl+F9 saves, then Close.
  gStaticBrush = 0;
  SetDialogDriveHook([](HWND dlg, int id) {
    if (id != kKeyMgrDialog) return;
    HDC dc = GetDC(dlg);
    gStaticBrush = SendMessage(dlg, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(GetDlgItem(dlg, 1654)));
    ReleaseDC(dlg, dc);
    TheKeyMgr.SetKeyBinding(kCtlF9, "Save");
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  SendMessage(main, WM_COMMAND, 40076, 0);

  EXPECT_NE(gStaticBrush, 0) << "the dialog is drawn in the UI colours";
  EXPECT_NE(SaveTip().find("[Ctl+F9]"), std::string::npos) << SaveTip();
  EXPECT_EQ(scene->currentPanel, kSummaryPanel);
  EXPECT_NE(scene->currentPanelWindow, panel) << "the panel is opened again, its tooltips with the new keys";
}

}  // namespace
