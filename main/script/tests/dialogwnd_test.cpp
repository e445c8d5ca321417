// The modal script dialog driven as a person would: its size, a value typed
// out of range and corrected on OK, Cancel stopping the script, and Tab
// walking the item fields.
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
#include "platform/tests/xinput.h"
#include "platform/window.h"
#include "script/dialogthing.h"
#include "script/tests/scriptrun.h"
#include "ui/analytics.h"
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
  LRESULT selected = -2;    // the entry control 1000 shows, when it is a list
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
      gDrive.selected = SendMessage(GetDlgItem(dialog, 1000), CB_GETCURSEL, 0, 0);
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

// Of several entries carrying the value, the list shows the first, the
// one ChoiceText names.
TEST_F(ScriptDialogWindowTest, AChoiceShowsTheFirstEntryOfItsValue) {
  EXPECT_EQ(Run("d = NewDialog(\"k\") d.Choice(\"c\", \"C\", \"b\") d.AddChoice(\"c\", \"a\", \"Apple\")\n"
                "d.AddChoice(\"c\", \"b\", \"Banana\") d.AddChoice(\"c\", \"b\", \"Berry\") d.Show()\n"
                "d.c \"|\" d.ChoiceText(\"c\")"),
            "b|Banana");
  EXPECT_EQ(gDrive.selected, 1);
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

// What a person meets as the dialog opens: the program's font and
// translation asked for the template, the opening recorded, and Tab going
// from one field to the next.
struct Opening {
  std::vector<int> adjusted;  // template ids handed to the opening hook
  int fonts = 0;              // controls given the dialog font
  bool pressed = false, tabbed = false;
};
Opening gOpening;

TEST_F(ScriptDialogWindowTest, OpeningAdjustsRecordsAndChainsTheFields) {
  constexpr unsigned long kKeysymTab = 0xff09;
  gOpening = Opening{};
  const ScriptDialogWindowHooks oldHooks = TheScriptDialogWindowHooks;
  TheScriptDialogWindowHooks.opened = [](HWND, int templateId) { gOpening.adjusted.push_back(templateId); };
  TheScriptDialogWindowHooks.controlFont = [] {
    return ++gOpening.fonts, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  };
  SetDialogDriveHook([](HWND dialog, int) {
    if (RunUntil([&] { return IsWindowVisible(dialog) != 0; })) {
      Pump(100);  // mapped on screen before it takes keys
      SetFocus(GetDlgItem(dialog, 1000));
      Pump(20);
      gOpening.pressed = FakeKey(dialog, kKeysymTab);
      HWND second = GetDlgItem(dialog, 1001);
      gOpening.tabbed = RunUntil([&] { return GetFocus() == second; }, 2000);
    }
    EndDialog(dialog, 0);
  });
  TheAnalytics.records.clear();
  Run("d = NewDialog(\"opening\") d.Int(\"n\", \"N\", 0, 5, 10) d.Float(\"f\", \"F\", 0, 1, 2) d.Show()");
  TheScriptDialogWindowHooks = oldHooks;
  EXPECT_EQ(gOpening.adjusted, std::vector<int>{151});
  EXPECT_EQ(gOpening.fonts, 4) << "two labels and two fields";
  const Analytics::Record* init = nullptr;
  for (const Analytics::Record& r : TheAnalytics.records)
    if (r.type == "TmsDialogInit") init = &r;
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init->fields.Count(), 2);
  EXPECT_STREQ(init->fields.Key(0), "idnm");
  EXPECT_STREQ(init->fields.Value(0), "opening");
  EXPECT_STREQ(init->fields.Key(1), "title");
  if (!gOpening.pressed) GTEST_SKIP() << "no XTest";
  EXPECT_TRUE(gOpening.tabbed) << "Tab from the first field reaches the second";
}

}  // namespace
