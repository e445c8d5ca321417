// The older layout manager run modally and driven through its canvas and
// buttons: a pane picked, split and its gutter dragged, with OK, Cancel and
// Save All.
#include "legacy/layoutmgr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/folders.h"
#include "legacy/olderresources.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/tooltip.h"
#include "ui/vumgr.h"

namespace {

// The test's script for the open dialog. The drive hook's lambda captures nothing, so it reaches
// the script through this global; each test sets it before opening the manager, whose call returns
// only after the script has closed the dialog.
std::function<void(HWND)> gDrive;

// Mouse messages carry x in the low word and y in the high word of lParam, in client coordinates.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Registers the control classes and resources the manager's template needs, gives it a list of two
// layouts, and hooks the dialogs so that a test can run the modal manager without a user.
class LayoutManagerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    RegisterStandardControls();
    RegisterButt();
    RegisterBoxer();
    RegisterGroupAndTextControls();
    legacy::RegisterLayoutCanvas();
    InstallOlderResources();
    folder = TestFolder();
    oldUser = UserFolder;
    UserFolder = const_cast<char*>(folder.c_str());
    legacy::LayoutList() = ReadLayoutText("1 Single\n    cam 0 0 1 1\n1 Other\n    top 0 0 1 1\n");
    legacy::CurrentLayoutIndex() = 0;
    oldAnswer = SetDialogAnswerHook([](int templateId, const char*, const char*) {
      // Message boxes, which come with template -1, are answered Yes. Other templates get no
      // answer, so the manager really opens and can be driven.
      return templateId == -1 ? IDYES : kNoAnswer;
    });
    oldDrive = SetDialogDriveHook([](HWND dlg, int templateId) {
      // 126 is the manager's template; other dialogs are left undriven.
      if (templateId == 126 && gDrive) gDrive(dlg);
    });
  }
  void TearDown() override {
    // The scripts capture the test's locals by reference, and those are gone once the test body
    // returns.
    gDrive = nullptr;
    SetDialogDriveHook(oldDrive);
    SetDialogAnswerHook(oldAnswer);
    UserFolder = oldUser;
    WindowTest::TearDown();
  }
  // A client rectangle starts at 0, 0, so its right and bottom are the canvas's width and height
  // in pixels.
  static SIZE Canvas(HWND dlg) {
    RECT r;
    GetClientRect(GetDlgItem(dlg, legacy::kLayoutCanvas), &r);
    return SIZE{r.right, r.bottom};
  }
  std::string folder;
  char* oldUser = nullptr;
  DialogAnswerHook oldAnswer = nullptr;
  DialogDriveHook oldDrive = nullptr;
};

TEST_F(LayoutManagerTest, APaneIsSplitAndAGutterDragBelowATenthIsRefused) {
  SIZE size{};
  gDrive = [&](HWND dlg) {
    HWND canvas = GetDlgItem(dlg, legacy::kLayoutCanvas);
    size = Canvas(dlg);
    // The click picks the pane that the split command then works on.
    SendMessage(canvas, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    // A button's command has its identifier in the low word and BN_CLICKED, which is 0, in the
    // high word, so the bare number is enough.
    SendMessage(dlg, WM_COMMAND, 1193, 0);  // Split Vert.
    const int mid = size.cx / 2, y = size.cy / 2;
    // After an even split the gutter lies in the middle, so the press there takes hold of it
    // rather than picking a pane.
    SendMessage(canvas, WM_LBUTTONDOWN, MK_LBUTTON, At(mid, y));
    SendMessage(canvas, WM_MOUSEMOVE, MK_LBUTTON, At(size.cx - 2, y));  // the right pane would be 2 pixels
    SendMessage(canvas, WM_LBUTTONUP, 0, At(size.cx - 2, y));
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  // The manager returns 1 when closed with OK and 0 when cancelled.
  EXPECT_EQ(1, legacy::OpenLayoutManager(nullptr, nullptr));
  // Above 40 pixels a tenth is more than 4, so the 2 pixels left by the drag are surely too few.
  // The check also fails if the script never ran.
  ASSERT_GT(size.cx, 40);
  const auto& panes = legacy::LayoutList()[0].panes;
  ASSERT_EQ(2u, panes.size());
  EXPECT_EQ(5, panes[1].kind);  // the second camera half is "Front"
  EXPECT_DOUBLE_EQ(0.5, panes[0].right);
  EXPECT_DOUBLE_EQ(0.5, panes[1].left);
}

TEST_F(LayoutManagerTest, CancelDropsTheCopyAndSaveAllWritesItFirst) {
  gDrive = [&](HWND dlg) {
    // The first layout, "Single", is current when the manager opens, so it is the one that goes.
    SendMessage(dlg, WM_COMMAND, 1191, 0);  // Delete Layout
    SendMessage(dlg, WM_COMMAND, 1196, 0);  // Save All, answered Yes
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(0, legacy::OpenLayoutManager(nullptr, nullptr));
  EXPECT_EQ("1 Other\n    top 0 0 1 1\n", ReadTextFile(folder + "/layout14.ini"));
  ASSERT_EQ(1u, legacy::LayoutList().size());  // Save All took the copy already
  // Both layouts are put back, so the second run can show that Cancel without Save All leaves the
  // program's list at two.
  legacy::LayoutList() = ReadLayoutText("1 Single\n    cam 0 0 1 1\n1 Other\n    top 0 0 1 1\n");
  gDrive = [&](HWND dlg) {
    SendMessage(dlg, WM_COMMAND, 1191, 0);
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(0, legacy::OpenLayoutManager(nullptr, nullptr));
  EXPECT_EQ(2u, legacy::LayoutList().size());
}

// A name typed into the layout box renames the layout and its item in the
// list, in place and still selected.
TEST_F(LayoutManagerTest, ARenamedLayoutShowsItsNewNameInTheList) {
  std::string item, shown;
  int count = 0, selected = -1;
  gDrive = [&](HWND dlg) {
    SendDlgItemMessage(dlg, legacy::kLayoutNames, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE by itself, so the test sends the notification a user's
    // choice would cause.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(legacy::kLayoutNames, CBN_SELCHANGE), 0);
    SetDlgItemText(dlg, legacy::kLayoutNames, "Renamed");
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(legacy::kLayoutNames, CBN_EDITCHANGE), 0);
    char text[1024] = {};
    // CB_GETLBTEXT takes no buffer size, so the buffer must be large enough for the item's text.
    SendDlgItemMessage(dlg, legacy::kLayoutNames, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    // The list item and the edit field are read separately, since one could change without the
    // other. Both are copied out before OK destroys the controls.
    item = text;
    GetDlgItemText(dlg, legacy::kLayoutNames, text, sizeof text);
    shown = text;
    count = static_cast<int>(SendDlgItemMessage(dlg, legacy::kLayoutNames, CB_GETCOUNT, 0, 0));
    selected = static_cast<int>(SendDlgItemMessage(dlg, legacy::kLayoutNames, CB_GETCURSEL, 0, 0));
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(1, legacy::OpenLayoutManager(nullptr, nullptr));
  EXPECT_EQ("Renamed", item);
  EXPECT_EQ("Renamed", shown);
  // Still two items with the second selected: the old item was replaced where it stood, not joined
  // by a new one.
  EXPECT_EQ(2, count);
  EXPECT_EQ(1, selected);
  EXPECT_EQ("Renamed", legacy::LayoutList()[1].name);
  EXPECT_EQ("Single", legacy::LayoutList()[0].name);
}

TEST_F(LayoutManagerTest, EveryControlHasItsTooltip) {
  static const struct {
    int id;
    const char* text;
  } kTips[] = {
      {IDOK, "Stop editing and close; use these layouts for the current scene."},
      {IDCANCEL, "Stop editing, do not change any layouts"},
      {legacy::kLayoutCanvas,
       "Double-click to change panes, drag gutters, or shift-drag to drag individually. Right-click to reset gutter."},
      {1190, "Duplicate the current layout and edit the duplicate."},
      {1194, "Delete the selected pane."},
      {legacy::kLayoutNames, "Editable name of the current layout being edited.The '7' key selects 'My Layout'"},
      {1195, "Reset the layouts back to your personal presets  or even to the factory layouts."},
      {1196, "Save the layouts as your personal set of defaults."},
  };
  // The texts are collected while the dialog is open, because its controls no longer exist once
  // the call returns; the comparison follows afterwards.
  std::vector<std::string> found;
  gDrive = [&](HWND dlg) {
    for (const auto& t : kTips) {
      const MyToolTipInfo* info = ToolTipInfoOf(GetDlgItem(dlg, t.id));
      // A control without a tooltip yields "(none)", so it shows up as a mismatch with its
      // identifier instead of a null access.
      found.push_back(info ? info->text.Text() : "(none)");
    }
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(0, legacy::OpenLayoutManager(nullptr, nullptr));
  ASSERT_EQ(std::size(kTips), found.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(kTips[i].text, found[i]) << "control " << kTips[i].id;
}

// The layout chosen with OK is the one the main window's view area is
// built from: the scene's layout of that name, made when missing.
TEST_F(LayoutManagerTest, OkShowsTheCurrentLayoutInTheViewArea) {
  PrivateStoreFolders store;
  store.Enter();
  WFPStore::Create();
  // Held by pointer so that the scene can be destroyed before the store folders are left at the
  // end of the test.
  auto made = std::make_unique<QilI>(1);
  QilI& scene = *made;
  NewScene(&scene);
  gDrive = [&](HWND dlg) {
    // Moves from "Single" to "Other", so the result cannot come from the layout that was current
    // at the start.
    SendDlgItemMessage(dlg, legacy::kLayoutNames, CB_SETCURSEL, 1, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(legacy::kLayoutNames, CBN_SELCHANGE), 0);
    SendMessage(GetDlgItem(dlg, legacy::kLayoutCanvas), WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    SendMessage(dlg, WM_COMMAND, 1192, 0);  // Split Hor.
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  EXPECT_EQ(1, legacy::OpenLayoutManager(&scene, nullptr));
  EXPECT_EQ(1, legacy::CurrentLayoutIndex());
  EXPECT_STREQ("Other", scene.layoutName.Text());
  ViewLayouts c;
  ViewLayouts::Open(&c);
  // The layout must be selected first, since the pane calls below work on the one selected in this
  // object.
  ASSERT_TRUE(ViewLayouts::SelectLayout(&c, "Other"));
  ASSERT_EQ(2, ViewLayouts::PaneCount(&c));
  ViewPane lower;
  ASSERT_TRUE(ViewLayouts::GetPane(&c, 1, &lower));
  EXPECT_EQ(1, lower.type);  // a second "Top"
  // Element 1 of the placement is the top edge; the lower half starts at 0.5.
  EXPECT_DOUBLE_EQ(0.5, lower.placement[1]);
  // Opened again and left unchanged, the manager leaves no step behind.
  const int steps = TheWFPStore->undoable.Count();
  gDrive = [&](HWND dlg) { SendMessage(dlg, WM_COMMAND, IDCANCEL, 0); };
  EXPECT_EQ(0, legacy::OpenLayoutManager(&scene, nullptr));
  EXPECT_EQ(steps, TheWFPStore->undoable.Count());
  // Without a list or a layout file, the manager starts from the scene's
  // layouts, on the one the view area shows.
  legacy::LayoutList().clear();
  // Stays -1 if the script never runs, which no layout count can equal.
  int shown = -1;
  gDrive = [&](HWND dlg) {
    shown = static_cast<int>(SendDlgItemMessage(dlg, legacy::kLayoutNames, CB_GETCOUNT, 0, 0));
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  // With the list empty, a remaining file would be read instead of the scene's layouts.
  std::remove((folder + "/layout14.ini").c_str());
  EXPECT_EQ(0, legacy::OpenLayoutManager(&scene, nullptr));
  ViewLayouts all;
  ViewLayouts::Open(&all);
  EXPECT_EQ(ViewLayouts::LayoutCount(&all), shown);
  // Guards the subscript below. It also shows that opening fills the program's own list, which is
  // still there after Cancel.
  ASSERT_LT(static_cast<size_t>(legacy::CurrentLayoutIndex()), legacy::LayoutList().size());
  EXPECT_EQ("Other", legacy::LayoutList()[legacy::CurrentLayoutIndex()].name);
  made.reset();
  store.Leave();
}

}  // namespace
