// The modal script dialog driven as a person would: its size, a value typed
// out of range and corrected on OK, and Cancel stopping the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/geometry.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "script/dialogthing.h"
#include "script/tests/scriptrun.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"

namespace {

struct Drive {
  std::vector<std::string> boxes;
  int width = 0, height = 0;
  const char* typed = nullptr;  // into control 1000
  WPARAM button = IDOK;
  LRESULT brush = 0;  // the answer to a control-colour message
  std::string keptShowing;  // the field after the first press, when it stayed open
};
Drive gDrive;

// Message boxes are recorded and answered; the dialog itself runs.
int AnswerBoxesOnly(int templateId, const char*, const char* text) {
  if (templateId != -1) return kNoAnswer;
  gDrive.boxes.push_back(text ? text : "");
  return 1;
}

class ScriptDialogWindowTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    RegisterStandardControls();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
    gDrive = Drive{};
    oldDrive = SetDialogDriveHook([](HWND dialog, int) {
      RECT r{};
      GetClientRect(dialog, &r);
      gDrive.width = r.right - r.left, gDrive.height = r.bottom - r.top;
      HDC dc = GetDC(dialog);
      gDrive.brush = SendMessage(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
      ReleaseDC(dialog, dc);
      if (gDrive.typed) SetWindowText(GetDlgItem(dialog, 1000), gDrive.typed);
      SendMessage(dialog, WM_COMMAND, gDrive.button, 0);
      // A dialog that stays open shows the corrected value; OK again closes
      // it, and a dialog that still stays is ended so that no test hangs.
      if (!IsDialogRunning(dialog)) return;
      char text[64] = {};
      GetWindowText(GetDlgItem(dialog, 1000), text, sizeof text);
      gDrive.keptShowing = text;
      SendMessage(dialog, WM_COMMAND, IDOK, 0);
      if (IsDialogRunning(dialog)) EndDialog(dialog, 0);
    });
  }
  void TearDown() override {
    SetDialogDriveHook(oldDrive);
    WindowTest::TearDown();
  }
  // Runs the script; its reports give way to the hook above (and come
  // back when it ends).
  std::string Run(const std::string& body) {
    ScriptRun run;
    SetDialogAnswerHook(AnswerBoxesOnly);
    return run.Output(body);
  }
  DialogDriveHook oldDrive = nullptr;
};

TEST_F(ScriptDialogWindowTest, AnEmptyDialogHasTheFixedButtonsOnly) {
  EXPECT_EQ(Run("d = NewDialog(\"k\") d.Show() \"shown\""), "shown");
  EXPECT_EQ(gDrive.width, 634);
  EXPECT_EQ(gDrive.height, 226);
  EXPECT_NE(gDrive.brush, 0) << "the controls are drawn in the preference colours";
}

TEST_F(ScriptDialogWindowTest, AValueOutOfRangeIsCorrectedOnOk) {
  gDrive.typed = "12";
  EXPECT_EQ(Run("d = NewDialog(\"k\") d.Float(\"f\", \"F\", 0, 5, 10) d.Show() d.f"), "10");
  EXPECT_EQ(gDrive.boxes, std::vector<std::string>{"Error: 1 values were out of range and have been corrected"});
  EXPECT_EQ(gDrive.keptShowing, "10") << "the dialog stays open with the corrected value";
}

TEST_F(ScriptDialogWindowTest, OnOkThePrecheckDecides) {
  const struct {
    const char* answer;
    const char* output;
    const char* keptShowing;
  } kCases[] = {
      {"1", "shown", ""},       // accepted at once
      {"2", "", ""},            // any other answer ends the dialog as cancelled
      {"0", "", "5"},           // refused: the dialog stays (ended here as cancelled)
  };
  for (const auto& c : kCases) {
    gDrive = Drive{};
    const std::string body = std::string("function pc() return ") + c.answer +
                             " end d = NewDialog(\"k\") d.Int(\"n\", \"N\", 0, 5, 10) d.SetPrecheck(\"pc\") "
                             "d.Show() \"shown\"";
    EXPECT_EQ(Run(body), c.output) << c.answer;
    EXPECT_EQ(gDrive.keptShowing, c.keptShowing) << c.answer;
  }
}

TEST_F(ScriptDialogWindowTest, CancelStopsTheScript) {
  gDrive.button = IDCANCEL;
  gDrive.typed = "7";
  EXPECT_EQ(Run("d = NewDialog(\"k\") d.Int(\"n\", \"N\", 0, 5, 10) d.Show() \"after\""), "");
  EXPECT_TRUE(gDrive.boxes.empty());
}

}  // namespace
