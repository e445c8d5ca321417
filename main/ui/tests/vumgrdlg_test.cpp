// The layout manager, run modally on the scene's layouts and driven through
// the dialog hooks and the canvas's mouse messages.
#include "ui/panels/vumgrdlg.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/tests/mgrtest.h"
#include "prefs/wfpreset.h"
#include "scene/qili.h"
#include "ui/actions.h"
#include "ui/panels/presetdlg.h"
#include "ui/shortcut.h"
#include "ui/vumgr.h"

namespace {

// Counts calls of the alert hook that SetUp installs. Global because that lambda has no captures.
int gAlerts = 0;
// Layout names the manager asked the view area to show, oldest first.
std::vector<std::string> gSwitched;

// A pane to be built: its type name as PaneTypeOfName takes it, and its edges as fractions of the
// canvas from 0 to 1, top to bottom and left to right.
struct Pane {
  const char* type;
  double l, t, r, b;
};

// AddLayout fills the scene's set, Run opens the manager modally and hands control to the test's
// callback, and Panes, LayoutNames and UndoName read the result back from the store rather than
// from the dialog. The hooks for alerts and layout changes are replaced during each test and put
// back afterwards.
class LayoutMgrTest : public MgrTest {
 protected:
  static void SetUpTestSuite() {
    MgrTest::SetUpTestSuite();
    RegisterVuMgr();
  }
  void SetUp() override {
    MgrTest::SetUp();
    scene = std::make_unique<QilI>(0);
    oldAlert = TheAlertSound;
    oldSwitch = TheChangeViewLayout;
    TheAlertSound = [] { ++gAlerts; };
    TheChangeViewLayout = [](QilI* s, const char* name) {
      gSwitched.push_back(name);
      // The replacement also has to store the name in the scene, since tests read
      // scene->layoutName to see which layout is shown.
      s->layoutName.Set(name);
    };
    gAlerts = 0;
    gSwitched.clear();
  }
  void TearDown() override {
    TheAlertSound = oldAlert;
    TheChangeViewLayout = oldSwitch;
    scene.reset();
    MgrTest::TearDown();
  }
  // A layout of the scene's set, appended in its own store step.
  static void AddLayout(const char* name, std::vector<Pane> panes) {
    // A step of its own, so Steps() read after this call is a clean base for counting what the
    // dialog adds.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    ViewLayouts c;
    ViewLayouts::Open(&c);
    ASSERT_NE(c.set, nullptr);
    ViewLayouts::AddLayout(&c, name);
    for (const Pane& p : panes) {
      const double place[4] = {p.l, p.t, p.r, p.b};
      ViewLayouts::AppendPane(&c, PaneTypeOfName(p.type), place, place);
    }
    TheWFPStore->Accept("test layout");
  }
  // Opens a fresh cursor on each call, so it shows the store as it is at that moment, even in the
  // middle of a drag. An unknown layout gives an empty list.
  static std::vector<ViewPane> Panes(const char* layout) {
    ViewLayouts c;
    ViewLayouts::Open(&c);
    std::vector<ViewPane> out;
    if (!ViewLayouts::SelectLayout(&c, layout)) return out;
    for (int i = 0; i < ViewLayouts::PaneCount(&c); ++i) {
      ViewPane p;
      ViewLayouts::GetPane(&c, i, &p);
      out.push_back(p);
    }
    return out;
  }
  static std::vector<std::string> LayoutNames() {
    ViewLayouts c;
    ViewLayouts::Open(&c);
    std::vector<std::string> out;
    for (int i = 0; i < ViewLayouts::LayoutCount(&c); ++i) out.push_back(ViewLayouts::LayoutName(&c, i));
    return out;
  }
  // The label of the latest step, or an empty string when there is nothing to undo.
  static std::string UndoName() {
    Str s;
    return TheWFPStore->DescribeUndo(&s, 0) ? s.Text() : "";
  }
  static int Steps() { return TheWFPStore->undoable.Count(); }
  static std::string BoxText(HWND dlg) {
    char text[256];
    GetDlgItemText(dlg, kLayoutBox, text, sizeof text);
    return text;
  }
  // Runs the manager with the current layout `current`; `drive` acts on
  // it and, unless it closed the dialog, Escape closes it.
  void Run(const char* current, const std::function<void(HWND, LayoutManager*)>& drive) {
    scene->layoutName.Set(current);
    // A test may install its own driver before calling Run. It is kept here, receives the dialogs
    // that the manager opens in turn, and is put back at the end.
    auto outer = MgrDriver();
    bool ran = false;
    MgrDriver() = [&, outer](HWND dlg, int id) {
      if (id != kLayoutMgrDialog) {
        if (outer) outer(dlg, id);
        return;
      }
      LayoutManager* m = OpenLayoutManagerRecord();
      ASSERT_NE(m, nullptr);
      canvas = m->canvas;
      RECT r;
      // The canvas is measured at each opening; X and Y depend on w and h and are meaningless
      // before that.
      GetClientRect(canvas, &r);
      w = r.right;
      h = r.bottom;
      ran = true;
      drive(dlg, m);
      // A callback that ended the dialog may leave it destroyed or merely hidden. Both are tested,
      // so that no Cancel follows an OK.
      if (IsWindow(dlg) && IsWindowVisible(dlg)) SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    // Returns once the dialog has closed, so variables set by the callback can be checked right
    // after Run.
    OpenLayoutManager(scene.get(), MainWindow);
    MgrDriver() = outer;
    EXPECT_TRUE(ran) << "the layout manager did not open";
  }
  void Mouse(UINT msg, int x, int y, WPARAM keys = 0) { SendMessage(canvas, msg, keys, MAKELPARAM(x, y)); }
  // Turns a fraction of the canvas width into the nearest pixel.
  int X(double f) const { return static_cast<int>(std::lround(f * w)); }
  int Y(double f) const { return static_cast<int>(std::lround(f * h)); }

  std::unique_ptr<QilI> scene;
  AlertSoundFn oldAlert = nullptr;
  ChangeViewLayoutFn oldSwitch = nullptr;
  HWND canvas = nullptr;
  int w = 0, h = 0;
};

// Two panes that share the edge at x = 0.5, the one interior edge of this layout.
const std::vector<Pane> kSideBySide = {{"cam", 0, 0, 0.5, 1}, {"top", 0.5, 0, 1, 1}};

TEST_F(LayoutMgrTest, APressThreePixelsFromAnInteriorEdgeDragsAndFourSelects) {
  AddLayout("Two", kSideBySide);
  // Up to 3 pixels on either side of the edge the press starts a drag and selects nothing. At 4
  // pixels it lands in a pane: index 0 on the left, 1 on the right.
  const struct {
    int dx;
    int dragMode;
    int selected;
  } kCases[] = {{-3, 1, -1}, {3, 1, -1}, {-4, 0, 0}, {4, 0, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dx);
    Run("Two", [&](HWND, LayoutManager* m) {
      Mouse(WM_LBUTTONDOWN, X(0.5) + c.dx, Y(0.5));
      EXPECT_EQ(m->dragMode, c.dragMode);
      EXPECT_EQ(m->selected, c.selected);
      EXPECT_EQ(GetCapture() == canvas, c.dragMode != 0);
      Mouse(WM_LBUTTONUP, X(0.5) + c.dx, Y(0.5));
      EXPECT_EQ(m->dragMode, 0);
      // A press and release without movement must not leave a store step open.
      EXPECT_EQ(TheWFPStore->holding, 0);
    });
  }
}

TEST_F(LayoutMgrTest, GutterBitsComeFromInteriorEdgesOnly) {
  AddLayout("Quad", {{"cam", 0, 0, 0.5, 0.5}, {"top", 0.5, 0, 1, 0.5}, {"left", 0, 0.5, 0.5, 1}, {"front", 0.5, 0.5, 1, 1}});
  Run("Quad", [&](HWND, LayoutManager* m) {
    // Bit 1 stands for an upright edge and bit 2 for a level one, so the crossing in the middle
    // gives 3. The points at (1, 1) and w - 1 are within reach of the outer border, which does not
    // count.
    const struct {
      int x, y, bits;
    } kCases[] = {{X(0.5) - 3, Y(0.2), 1}, {X(0.2), Y(0.5) + 3, 2}, {X(0.5), Y(0.5), 3},
                  {X(0.2), Y(0.2), 0},     {1, 1, 0},              {w - 1, Y(0.2), 0}};
    for (const auto& c : kCases) EXPECT_EQ(HitTestGutter(m, c.x, c.y), c.bits) << c.x << "," << c.y;
  });
}

TEST_F(LayoutMgrTest, ADragIsOneStepAndRefusesTooNarrowPanes) {
  AddLayout("Two", kSideBySide);
  const int before = Steps();
  std::vector<double> seen;
  Run("Two", [&](HWND dlg, LayoutManager*) {
    Mouse(WM_LBUTTONDOWN, X(0.5), Y(0.5));
    // At 0.05 the left pane would be too narrow, so that move shows 0.5 again instead of staying
    // at 0.3. The move to 0.4 then works, because a refusal does not end the drag.
    for (double to : {0.3, 0.05, 0.4}) {
      Mouse(WM_MOUSEMOVE, X(to), Y(0.5), MK_LBUTTON);
      seen.push_back(Panes("Two")[0].placement[2]);
    }
    Mouse(WM_LBUTTONUP, X(0.4), Y(0.5));
    // Three moves and the release add up to a single step.
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(UndoName(), "Drag gutter");
    SendMessage(dlg, WM_COMMAND, IDC_PREP_UNDO, 0);
  });
  ASSERT_EQ(seen.size(), 3u);
  // Mouse positions are whole pixels, so a dragged edge can differ from the wanted fraction by up
  // to one pixel, 1 / w.
  EXPECT_NEAR(seen[0], 0.3, 1.0 / w);
  EXPECT_EQ(seen[1], 0.5);  // 5 % is below the 10 % minimum: the press's placements
  EXPECT_NEAR(seen[2], 0.4, 1.0 / w);
  std::vector<ViewPane> after = Panes("Two");
  EXPECT_EQ(after[0].placement[2], 0.5);
  EXPECT_EQ(after[1].placement[0], 0.5);
}

TEST_F(LayoutMgrTest, RightClickDuringADragCancelsIt) {
  AddLayout("Two", kSideBySide);
  const int before = Steps();
  Run("Two", [&](HWND, LayoutManager* m) {
    Mouse(WM_LBUTTONDOWN, X(0.5), Y(0.5));
    Mouse(WM_MOUSEMOVE, X(0.3), Y(0.5), MK_LBUTTON);
    // During a drag the right button gives up the change: the capture is released, no step is
    // recorded and the edge returns to 0.5. Outside a drag the same button restores the panes, as
    // in the next test.
    Mouse(WM_RBUTTONDOWN, X(0.3), Y(0.5));
    EXPECT_EQ(m->dragMode, 0);
    EXPECT_EQ(GetCapture(), nullptr);
  });
  EXPECT_EQ(Steps(), before);
  EXPECT_EQ(Panes("Two")[0].placement[2], 0.5);
}

TEST_F(LayoutMgrTest, SplittingACameraGivesCameraAboveFrontAndRestoreCoversTheWhole) {
  AddLayout("cam", {{"cam", 0, 0, 1, 1}});
  std::vector<ViewPane> split;
  std::string splitLabel;
  Run("cam", [&](HWND dlg, LayoutManager*) {
    SendMessage(dlg, WM_COMMAND, IDC_VM_SPLITH, 0);
    // Read now, because the right click below changes the placements again.
    split = Panes("cam");
    splitLabel = UndoName();
    // The point is in the upper pane, well away from the new edge at 0.5, so no drag is involved.
    Mouse(WM_RBUTTONDOWN, X(0.5), Y(0.25));
  });
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(splitLabel, "Horizontal split");
  EXPECT_EQ(split[0].type, PaneTypeOfName("cam"));
  EXPECT_EQ(split[1].type, PaneTypeOfName("front"));
  EXPECT_EQ(split[0].placement[3], 0.5);
  EXPECT_EQ(split[1].placement[1], 0.5);
  EXPECT_EQ(UndoName(), "Restore plane placements");
  // Restoring gives both panes the full canvas, so they overlap; it does not undo the split.
  for (const ViewPane& p : Panes("cam")) {
    EXPECT_EQ(p.placement[0], 0);
    EXPECT_EQ(p.placement[1], 0);
    EXPECT_EQ(p.placement[2], 1);
    EXPECT_EQ(p.placement[3], 1);
  }
}

TEST_F(LayoutMgrTest, RenamingLetterByLetterIsOneStepThatOneUndoTakesBack) {
  AddLayout("Quad", kSideBySide);
  const int before = Steps();
  std::string boxAfterUndo, editedAfterUndo;
  Run("Quad", [&](HWND dlg, LayoutManager* m) {
    // Each pass sends the edit notification after one more letter. The three renames share one
    // step, so a single undo leads back to "Quad" and not to "Quad12".
    for (const char* typed : {"Quad1", "Quad12", "Quad123"}) {
      SetDlgItemText(dlg, kLayoutBox, typed);
      SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kLayoutBox, CBN_EDITCHANGE), 0);
    }
    EXPECT_EQ(LayoutNames(), std::vector<std::string>{"Quad123"});
    EXPECT_EQ(Steps(), before + 1);
    EXPECT_EQ(UndoName(), "Change layout name");
    SendMessage(dlg, WM_COMMAND, IDC_PREP_UNDO, 0);
    // Undo has to refresh the box and the manager's edited name too; with either left at
    // "Quad123", the dialog would disagree with the store.
    boxAfterUndo = BoxText(dlg);
    editedAfterUndo = m->edited.Text();
  });
  EXPECT_EQ(LayoutNames(), std::vector<std::string>{"Quad"});
  EXPECT_EQ(boxAfterUndo, "Quad");
  EXPECT_EQ(editedAfterUndo, "Quad");
}

TEST_F(LayoutMgrTest, RefusedEditsAreSilentAndLeaveNoStep) {
  AddLayout("One", {{"cam", 0, 0, 1, 1}});
  const int before = Steps();
  Run("One", [&](HWND dlg, LayoutManager* m) {
    // Selects the pane first, so the refusal below is not due to a missing selection.
    Mouse(WM_LBUTTONDOWN, X(0.5), Y(0.5));
    ASSERT_EQ(m->selected, 0);
    SendMessage(dlg, WM_COMMAND, IDC_VM_DELWND, 0);  // the last pane
    SendMessage(dlg, WM_COMMAND, IDC_VM_DEL, 0);     // the last layout
  });
  EXPECT_EQ(Panes("One").size(), 1u);
  EXPECT_EQ(LayoutNames(), std::vector<std::string>{"One"});
  EXPECT_EQ(Steps(), before);
  EXPECT_EQ(gAlerts, 0);
}

TEST_F(LayoutMgrTest, DeletingAPaneKeepsTheOthersWhereTheyWere) {
  AddLayout("Two", kSideBySide);
  Run("Two", [&](HWND dlg, LayoutManager* m) {
    Mouse(WM_LBUTTONDOWN, X(0.75), Y(0.5));
    ASSERT_EQ(m->selected, 1);
    SendMessage(dlg, WM_COMMAND, IDC_VM_DELWND, 0);
    // The pane with index 1 is gone, so the selection has to move to one that exists.
    EXPECT_EQ(m->selected, 0);
  });
  std::vector<ViewPane> left = Panes("Two");
  ASSERT_EQ(left.size(), 1u);
  // The remaining pane still ends at 0.5; it does not grow into the free half.
  EXPECT_EQ(left[0].placement[2], 0.5);
  EXPECT_EQ(UndoName(), "Delete pane");
}

TEST_F(LayoutMgrTest, DeletingLayoutZeroEditsTheNewFirstAndSwitchesTheViewArea) {
  AddLayout("A", kSideBySide);
  AddLayout("B", kSideBySide);
  std::string edited, box;
  Run("A", [&](HWND dlg, LayoutManager* m) {
    // "A" is both the edited layout and the one the scene shows, so its removal affects the dialog
    // and the view area.
    SendMessage(dlg, WM_COMMAND, IDC_VM_DEL, 0);
    edited = m->edited.Text();
    box = BoxText(dlg);
  });
  EXPECT_EQ(LayoutNames(), std::vector<std::string>{"B"});
  EXPECT_EQ(edited, "B");
  EXPECT_EQ(box, "B");
  ASSERT_FALSE(gSwitched.empty());
  EXPECT_EQ(gSwitched.front(), "B");  // at once, not only when the dialog closes
  EXPECT_EQ(UndoName(), "Delete layout");
}

TEST_F(LayoutMgrTest, HowTheDialogClosesDecidesTheViewAreasLayout) {
  AddLayout("A", kSideBySide);
  AddLayout("B", kSideBySide);
  const struct {
    const char* how;
    const char* shown;
  } kCases[] = {{"Return", "B"}, {"close box", "B"}, {"Escape", "A"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    // SetUp runs once for the whole test, so the names of the previous case must be dropped here.
    gSwitched.clear();
    Run("A", [&](HWND dlg, LayoutManager*) {
      SetDlgItemText(dlg, kLayoutBox, "B");
      SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kLayoutBox, CBN_SELCHANGE), 0);
      if (std::string(c.how) == "Return") SendMessage(dlg, WM_COMMAND, IDOK, 0);
      else if (std::string(c.how) == "close box") SendMessage(dlg, WM_CLOSE, 0, 0);
      else SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_STREQ(scene->layoutName.Text(), c.shown);
    // Exactly one change is recorded per run. Picking "B" in the box therefore changes nothing in
    // the view area; the change comes with the closing, and Escape names "A" again.
    EXPECT_EQ(gSwitched, std::vector<std::string>{c.shown});
  }
}

TEST_F(LayoutMgrTest, ASecondPaneOfASingleTypeIsRefusedInTheTypeDialog) {
  AddLayout("Two", kSideBySide);
  int stayedAt = -1;
  bool closedAfterFront = false;
  auto outer = [&](HWND dlg, int id) {
    if (id != kPaneTypeDialog) return;
    // Rows of the type list are numbered like the pane types, so a type serves as the row. "cam"
    // is already used by the other pane, so OK is refused and the list returns to "top", the
    // pane's present type.
    SendDlgItemMessage(dlg, kLayoutBox, CB_SETCURSEL, PaneTypeOfName("cam"), 0);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
    stayedAt = static_cast<int>(SendDlgItemMessage(dlg, kLayoutBox, CB_GETCURSEL, 0, 0));
    SendDlgItemMessage(dlg, kLayoutBox, CB_SETCURSEL, PaneTypeOfName("front"), 0);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
    closedAfterFront = !IsWindowVisible(dlg);
  };
  MgrDriver() = outer;
  Run("Two", [&](HWND, LayoutManager*) {
    Mouse(WM_LBUTTONDOWN, X(0.75), Y(0.5));
    // The double-click opens the type dialog, which the driver set above answers through Run's
    // forwarding.
    Mouse(WM_LBUTTONDBLCLK, X(0.75), Y(0.5));
  });
  EXPECT_EQ(stayedAt, PaneTypeOfName("top"));
  EXPECT_TRUE(closedAfterFront);
  EXPECT_EQ(Panes("Two")[1].type, PaneTypeOfName("front"));
  EXPECT_EQ(UndoName(), "Set pane type");
}

TEST_F(LayoutMgrTest, DuplicateCopiesThePanesUnderTheEnteredName) {
  AddLayout("Quad", kSideBySide);
  std::string proposed;
  MgrDriver() = [&](HWND dlg, int id) {
    if (id != kLayoutNameDialog) return;
    char text[128];
    GetDlgItemText(dlg, IDC_VM_LNAME, text, sizeof text);
    proposed = text;
    // Overwrites the proposed name, so the copy has to take what was entered.
    SetDlgItemText(dlg, IDC_VM_LNAME, "Wide");
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  std::string edited;
  Run("Quad", [&](HWND dlg, LayoutManager* m) {
    SendMessage(dlg, WM_COMMAND, IDC_VM_DUPL, 0);
    edited = m->edited.Text();
  });
  EXPECT_EQ(proposed, "Quad Copy");
  EXPECT_EQ(LayoutNames(), (std::vector<std::string>{"Quad", "Wide"}));
  EXPECT_EQ(edited, "Wide");
  EXPECT_EQ(Panes("Wide").size(), 2u);
  EXPECT_EQ(UndoName(), "Duplicate layout");
}

TEST_F(LayoutMgrTest, LoadingAndSavingTheSetGoThroughThePresetDialogs) {
  AddLayout("Quad", kSideBySide);
  // Save the set as /User/Current/Mine, then load it back over a changed set.
  MgrDriver() = [&](HWND dlg, int id) {
    if (id == kPresetSaveDialog) {
      // The row of the target folder is searched by its text, so the order of the list does not
      // matter.
      const int n = static_cast<int>(SendDlgItemMessage(dlg, kPresetSaveList, LB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[256];
        SendDlgItemMessage(dlg, kPresetSaveList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        if (std::string(text) == "/User/Current") SendDlgItemMessage(dlg, kPresetSaveList, LB_SETCURSEL, i, 0);
      }
      SetDlgItemText(dlg, kPresetSaveName, "Mine");
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    } else if (id == kPresetChoiceDialog) {
      SendDlgItemMessage(dlg, kPresetChoiceList, LB_SETCURSEL, 0, 0);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
    }
  };
  Run("Quad", [&](HWND dlg, LayoutManager*) { SendMessage(dlg, WM_COMMAND, IDC_VM_SAVE, 0); });
  EXPECT_EQ(UndoName(), "Save layout set as preset");
  WFPreset* saved = TheWFPStore->FindByPath("/User/Current/Mine");
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->ChildCount(), 1);

  // Added after saving, so the preset holds "Quad" alone and loading it must remove this layout.
  AddLayout("Extra", kSideBySide);
  std::string edited;
  Run("Extra", [&](HWND dlg, LayoutManager* m) {
    SendMessage(dlg, WM_COMMAND, IDC_VM_RESET, 0);
    edited = m->edited.Text();
  });
  EXPECT_EQ(UndoName(), "Load layout set from preset");
  EXPECT_EQ(LayoutNames(), std::vector<std::string>{"Quad"});
  // The layout being edited was "Extra", which the load removed, so the manager has to move on to
  // one that is still there.
  EXPECT_EQ(edited, "Quad");
  EXPECT_EQ(gAlerts, 0);
}

TEST_F(LayoutMgrTest, SavingOntoTheScenesOwnSetIsRefused) {
  AddLayout("Quad", kSideBySide);
  // Answers any message box with OK, so a declined question cannot be the reason why nothing is
  // saved.
  BoxAnswer() = [](const char*, const char*) { return IDOK; };
  MgrDriver() = [&](HWND dlg, int id) {
    if (id != kPresetSaveDialog) return;
    const int n = static_cast<int>(SendDlgItemMessage(dlg, kPresetSaveList, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[256];
      SendDlgItemMessage(dlg, kPresetSaveList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      if (std::string(text) == "/Scene/Current") SendDlgItemMessage(dlg, kPresetSaveList, LB_SETCURSEL, i, 0);
    }
    SendMessage(dlg, WM_COMMAND, IDOK, 0);  // the proposed name is the scene set's own
  };
  const int before = Steps();
  Run("Quad", [&](HWND dlg, LayoutManager*) { SendMessage(dlg, WM_COMMAND, IDC_VM_SAVE, 0); });
  // Unlike the silent refusals of the delete buttons, this one sounds the alert, and it must leave
  // neither a recorded step nor an open one.
  EXPECT_EQ(gAlerts, 1);
  EXPECT_EQ(Steps(), before);
  EXPECT_EQ(TheWFPStore->holding, 0);
}

}  // namespace
