// The "Keyboard Manager" dialog on the live key map.
#include "ui/keymgrdlg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/dlgstr.h"
#include "core/base/folders.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/tests/actiontest.h"

namespace {

// Texts of the message boxes shown during one test, oldest first. It sits at file scope because
// the answer hook is a lambda that captures nothing and so cannot reach the fixture.
std::vector<std::string> gBoxes;

class KeyMgrDialog : public ActionTest {
 protected:
  static void SetUpTestSuite() {
    ActionTest::SetUpTestSuite();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
  }
  void SetUp() override {
    ActionTest::SetUp();
    gBoxes.clear();
    // Template id -1 is taken as a plain message box: its text is recorded, a null one as the
    // empty text, and IDOK is answered, so a question such as the factory reset goes ahead without
    // a user. Other ids get kNoAnswer.
    oldHook = SetDialogAnswerHook([](int templateId, const char*, const char* text) {
      if (templateId != -1) return kNoAnswer;
      gBoxes.push_back(text ? text : "");
      return IDOK;
    });
    // The dialog picks up the last command as it opens, so both values are set before it is
    // created; 40003 makes it start with "Save" in Main.
    LastCommandId = 40003, LastCommandContext = -1;
    dlg = CreateDialogParam(nullptr, kKeyMgrDialog, main, KeyMgrDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
  }
  void TearDown() override {
    // A failed creation, or a test that closes the dialog itself, leaves no window to destroy. The
    // hook is put back only afterwards, so it still answers while the window goes.
    if (IsWindow(dlg)) DestroyWindow(dlg);
    SetDialogAnswerHook(oldHook);
    ActionTest::TearDown();
  }
  std::string Selected(int box) {
    const LRESULT at = SendDlgItemMessage(dlg, box, CB_GETCURSEL, 0, 0);
    if (at < 0) return "";
    // CB_GETLBTEXT takes no buffer size, so an item's text with its terminator must fit these 1024
    // bytes.
    char text[1024] = "";
    SendDlgItemMessage(dlg, box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
  }
  bool Choose(int box, const char* text) {
    const LRESULT at =
        SendDlgItemMessage(dlg, box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    if (at < 0) return false;
    SendDlgItemMessage(dlg, box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // CB_SETCURSEL moves the selection without notifying the parent, so the change is announced by
    // hand; otherwise the dialog would carry on with its former choice.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(box, CBN_SELCHANGE), 0);
    return true;
  }
  // Sends only the command and does not toggle a check box, which is why the tests set Shift with
  // CheckDlgButton first and then click 1285.
  void Click(int id) { SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  std::string Text(int id) {
    Str s;
    GetDlgItemStr(dlg, id, &s);
    return s.Text();
  }
  HWND dlg = nullptr;
  DialogAnswerHook oldHook = nullptr;
};

TEST_F(KeyMgrDialog, OpensOnMainWithTheLastCommandOffered) {
  EXPECT_EQ(Selected(1653), "Main");
  EXPECT_EQ(Text(1287), "Command");
  EXPECT_EQ(Text(1654), "Save");
  EXPECT_FALSE(Selected(1284).empty());
}

TEST_F(KeyMgrDialog, AssignsShowsAndClearsAKey) {
  const char* k = TheKeyMgr.KeyCodeName('K');
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(Choose(1284, k));
  CheckDlgButton(dlg, 1285, 1);
  Click(1285);
  ASSERT_TRUE(Choose(1283, "Save"));
  ASSERT_NE(TheKeyMgr.FindKeyBinding('K' | kKeyShift, -1), nullptr);
  EXPECT_STREQ(TheKeyMgr.FindKeyBinding('K' | kKeyShift, -1), "Save");
  // Without Shift the key shows its own binding; with it, "Save" again.
  CheckDlgButton(dlg, 1285, 0);
  Click(1285);
  const char* plain = TheKeyMgr.FindKeyBinding('K', -1);
  // A key without a binding gives null from FindKeyBinding and "NONE" in the list.
  EXPECT_EQ(Selected(1283), plain ? plain : "NONE");
  CheckDlgButton(dlg, 1285, 1);
  Click(1285);
  EXPECT_EQ(Selected(1283), "Save");
  Click(1657);  // NONE
  EXPECT_EQ(TheKeyMgr.FindKeyBinding('K' | kKeyShift, -1), nullptr);
}

TEST_F(KeyMgrDialog, EnterCannotBeAssigned) {
  const char* enter = TheKeyMgr.KeyCodeName(13);
  ASSERT_NE(enter, nullptr);
  ASSERT_TRUE(Choose(1284, enter));
  const int before = TheKeyMgr.bindings.Count();
  // Choosing the key itself is allowed; the refusal comes when an action is picked for it, as one
  // message box and no added binding.
  Choose(1283, "Save");
  EXPECT_EQ(gBoxes, std::vector<std::string>{"The ENTER key cannot be assigned"});
  EXPECT_EQ(TheKeyMgr.bindings.Count(), before);
}

TEST_F(KeyMgrDialog, TheActionListHoldsOnlyTheChosenContextAndNone) {
  const int graph = TheKeyMgr.FindContextByName("Graph Editor");
  ASSERT_NE(graph, -1);
  ASSERT_TRUE(Choose(1653, "Graph Editor"));
  const LRESULT none =
      SendDlgItemMessage(dlg, 1283, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("NONE"));
  EXPECT_GE(none, 0);
  const LRESULT save =
      SendDlgItemMessage(dlg, 1283, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Save"));
  EXPECT_LT(save, 0);
  // Counted from the action table, so the test still holds when actions are added: those of the
  // graph context plus the entries with id -1.
  int expected = 0;
  for (int i = 0; i < TheKeyMgr.actions.Count(); ++i)
    expected += TheKeyMgr.actions[i].context == graph || TheKeyMgr.actions[i].id == -1;
  EXPECT_EQ(SendDlgItemMessage(dlg, 1283, CB_GETCOUNT, 0, 0), expected);
}

TEST_F(KeyMgrDialog, FactoryThenCloseLeavesTheFileAlone) {
  Str path;
  ASSERT_TRUE(KeyMapFilePath(UserFolder, &path));
  ASSERT_EQ(std::string(path.Text()), folder + "/keybd14.ini") << "never the current folder";
  // A changed map saved, then changed back to the factory's and closed.
  Choose(1284, TheKeyMgr.KeyCodeName('K'));
  Choose(1283, "Save");
  Click(1289);
  std::ifstream in(path.Text());
  // The whole file is read into memory here, after button 1289 has written it, so its text can be
  // compared once the reset and the close are done.
  std::stringstream saved;
  saved << in.rdbuf();
  ASSERT_NE(saved.str().find("Save"), std::string::npos);
  Click(1288);
  EXPECT_EQ(gBoxes, std::vector<std::string>{"Reset to factory keyboard assignments?"});
  EXPECT_EQ(TheKeyMgr.bindings.Count(), kFactoryBindingCount);
  // The reset has changed the bindings in memory; equal file texts below show that neither it nor
  // this closing button wrote them out.
  Click(1);
  std::ifstream again(path.Text());
  std::stringstream after;
  after << again.rdbuf();
  EXPECT_EQ(after.str(), saved.str());
}

}  // namespace
