// The lens workflow dialog run as the real dialog: its answers, its texts,
// its tooltips and OK and Cancel in each other's places.
#include "scene/dialogs/lensworkflowdlg.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/geometry.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/tooltip.h"

namespace {

class LensWorkflowDialog : public ModalDialogTest {
 protected:
  LensWorkflowDialog() : scene(1) {}
  // This hides the base class's static function of the same name, so that one has to be called
  // here. The control classes must be registered before a dialog that uses them is created.
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
    RegisterGroupAndTextControls();
  }
  void SetUp() override {
    // The base set-up runs first, before the owner window is made.
    ModalDialogTest::SetUp();
    owner = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    NewScene(&scene);
  }
  // Returns only when the dialog has ended, so ModalDriver has to be set beforehand and must
  // itself press something that ends it. The scene travels to the dialog procedure as the LPARAM.
  INT_PTR Run() {
    return DialogBoxParam(nullptr, kLensWorkflowDialog, owner, LensWorkflowDlgProc, reinterpret_cast<LPARAM>(&scene));
  }
  QilI scene;
  HWND owner = nullptr;
};

std::string Text(HWND dlg, int id) {
  // Text that does not fit is cut off at the buffer's end. The longest one compared here, the
  // advice, is under 200 characters.
  char text[400] = "";
  GetDlgItemText(dlg, id, text, sizeof text);
  return text;
}

TEST_F(LensWorkflowDialog, OkAnswersTheCheckedChoiceAndCancelTwo) {
  const struct {
    int press;   // 0: none, a choice to check first
    int button;  // OK or Cancel
    INT_PTR answer;
  } cases[] = {
      {0, kWorkflowOk, kWorkflowOther},  // the default choice
      {kWorkflowSaved, kWorkflowOk, kWorkflowSaved},
      {kWorkflowCgi, kWorkflowOk, kWorkflowCgi},
      {kWorkflowCgi, kWorkflowCancel, kWorkflowCancel},
      {-1, kWorkflowOk, 1},  // nothing checked
  };
  for (const auto& c : cases) {
    // Capturing c by reference works because Run finishes within the same pass of the loop.
    ModalDriver() = [&](HWND dlg, int) {
      if (c.press > 0) SendDlgItemMessage(dlg, c.press, BM_CLICK, 0, 0);
      // A click selects a choice and is no means of clearing one, so the default is unchecked
      // directly. OK then answers 1, which belongs to none of the three choices.
      if (c.press < 0) CheckDlgButton(dlg, kWorkflowOther, BST_UNCHECKED);
      SendMessage(dlg, WM_COMMAND, c.button, 0);
    };
    EXPECT_EQ(Run(), c.answer) << c.press << " " << c.button;
  }
  // Closing the window must give the same answer as Cancel.
  ModalDriver() = [](HWND dlg, int) { SendMessage(dlg, WM_CLOSE, 0, 0); };
  EXPECT_EQ(Run(), kWorkflowCancel);
}

TEST_F(LensWorkflowDialog, TextsTipsAndTheExchangedButtons) {
  // Everything is copied out while the dialog is open, since its windows no longer exist once Run
  // has returned.
  std::string intro, advice, tips[3];
  RECT ok{}, cancel{};
  ModalDriver() = [&](HWND dlg, int id) {
    EXPECT_EQ(id, kLensWorkflowDialog);
    intro = Text(dlg, kWorkflowIntro);
    advice = Text(dlg, kWorkflowAdvice);
    const int choices[] = {kWorkflowSaved, kWorkflowCgi, kWorkflowOther};
    // A choice without a tooltip, or with a null text, leaves an empty string, so the comparison
    // below fails instead of the driver crashing.
    for (int k = 0; k < 3; ++k)
      if (MyToolTipInfo* info = ToolTipInfoOf(GetDlgItem(dlg, choices[k])))
        tips[k] = info->text.Text() ? info->text.Text() : "";
    GetWindowRect(GetDlgItem(dlg, kWorkflowOk), &ok);
    GetWindowRect(GetDlgItem(dlg, kWorkflowCancel), &cancel);
    // Ends the dialog; without it Run would not return.
    SendMessage(dlg, WM_COMMAND, kWorkflowCancel, 0);
  };
  Run();
  EXPECT_EQ(intro, "This assistant can help with the following tasks by adjusting the scene settings:");
  EXPECT_EQ(advice,
            "Before switching to saved footage or configuring to re-distort CGI, you should be sure to File/Save. "
            "After changing the imagery, you should File/Save As to a new file.");
  EXPECT_EQ(tips[0],
            "You have saved the output of the image preprocessor to disk, and are now loading the saved sequence.");
  EXPECT_EQ(tips[1], "You have rendered some CGI footage and wish to re-distort it, then composite with the original "
                     "footage.");
  EXPECT_EQ(tips[2], "Changing images for other reasons.");
  // The template has OK left of Cancel; the dialog shows Cancel there.
  EXPECT_LT(cancel.left, ok.left);
  // Equal tops show that the two buttons traded places within one row.
  EXPECT_EQ(cancel.top, ok.top);
}

}  // namespace
