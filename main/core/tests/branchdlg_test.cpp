// The branch chooser of branching undo, run as the real dialog when a redo
// reaches a branch point, driven through the dialog hook.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/dialogs/branchdlg.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/macwindow.h"
#include "platform/tests/modaldrive.h"
#include "platform/tests/xinput.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/dialogs/namedlg.h"
#include "scene/scene.h"
#include "testing/testutil.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/dlgtexts.h"
#include "ui/panels/lister.h"
#include "ui/panels/tooltip.h"
#include "ui/panels/translate.h"

namespace {

constexpr int kChooser = 237, kList = 2311, kToLeaf = 2312;

class NamedUndo : public IUndo {
public:
  explicit NamedUndo(const char* tag) : tag(tag) {}
  void Undo() override {}
  void Redo() override {}
  void GetName(Str* out) override { out->Set(tag.c_str()); }
  int64_t Size() override { return 10; }
  std::string tag;
};

std::vector<std::string> Names(const UndoList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); i++) {
    Str name;
    list[i]->GetName(&name);
    names.push_back(name.Text());
  }
  return names;
}

std::string Title(HWND w) {
  char buffer[128];
  GetWindowText(w, buffer, sizeof buffer);
  return buffer;
}

std::vector<std::string> Entries(HWND list) {
  std::vector<std::string> entries;
  int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; i++) {
    char buffer[256] = {0};
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
    entries.push_back(buffer);
  }
  return entries;
}

// A double click on entry i as the list sees it: the click selects, the
// second press reports the double click.
void DoubleClick(HWND list, int i) {
  RECT r{};
  SendMessage(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(list, WM_LBUTTONUP, 0, at);
  SendMessage(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessage(list, WM_LBUTTONUP, 0, at);
}

class ScopedPref {
public:
  ScopedPref(int id, int value) : id(id), old(TheWFPrefs->GetInt(id)) { Set(value); }
  ~ScopedPref() { Set(old); }

private:
  void Set(int value) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, id);
    TheWFPStore->Accept("Test preference");
  }
  int id, old;
};

class BranchChooserDialog : public ModalDialogTest {
protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    if (!TheWFPrefs) WFPStore::Create();
    RegisterLister();
    RegisterChekr();
    RegisterButt();
  }
  void SetUp() override {
    ModalDialogTest::SetUp();
    supportFolder = MakeTempDir("support");  // debug.txt
    savedSupport = SupportFolder;
    SupportFolder = supportFolder.data();
    branching = new ScopedPref(kPrefUndoBranching, 1);
    toLeaf = new ScopedPref(kPrefBranchToLeaf, 0);
    SetBranchChooser(ShowBranchDialog);  // the dialog itself
    previousEditor = SetBranchNameEditor(RunNameDialog);
    MainWindow = Top(100, 80, 640, 420, WS_OVERLAPPEDWINDOW, "main");
    ShowWindow(MainWindow, SW_SHOW);
    db.mondoDepth++;
    db.NewNodeTab(0, -1, -1, -1);
    db.mondoDepth--;
  }
  void TearDown() override {
    SetBranchNameEditor(previousEditor);
    db.FlushUndo();
    delete toLeaf;
    delete branching;
    MainWindow = nullptr;
    SupportFolder = savedSupport;
    ModalDialogTest::TearDown();
  }

  void Step(const char* label) {
    db.Begin(QM_BEGIN_TAG);
    db.Put(new NamedUndo(label));
    db.Accept(label);
  }
  // a, b, c; undo c and b; then d: the point stores the line b, c. Then d
  // and the point are undone, so the next redo reaches the point.
  void MakeBranchAndUndoToIt() {
    Step("a");
    Step("b");
    Step("c");
    db.Undo(0);
    db.Undo(0);
    Step("d");
    ASSERT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "d"}));
    db.Undo(0);
    db.Undo(0);
  }
  BranchPoint* Point() { return dynamic_cast<BranchPoint*>(db.undoable[1]); }

  Scene db;
  ScopedPref* branching = nullptr;
  ScopedPref* toLeaf = nullptr;
  BranchNameEditor previousEditor = nullptr;
  std::string supportFolder;
  char* savedSupport = nullptr;
};

TEST_F(BranchChooserDialog, RedoShowsTheChooserAndTheSelectedLineIsRedone) {
  MakeBranchAndUndoToIt();
  std::string title;
  std::vector<std::string> entries;
  int initial = -2, checked = -1, shown = 0;
  ModalDriver() = [&](HWND dlg, int id) {
    if (id != kChooser) return;
    shown++;
    title = Title(dlg);
    HWND list = GetDlgItem(dlg, kList);
    ASSERT_NE(list, nullptr);
    entries = Entries(list);
    initial = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
    checked = static_cast<int>(SendDlgItemMessage(dlg, kToLeaf, BM_GETCHECK, 0, 0));
    SendMessage(list, LB_SETCURSEL, 0, 0);  // the stored line b, c
    SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
  };
  db.Redo();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, "Select Branch to Redo");
  EXPECT_EQ(entries, (std::vector<std::string>{"b + 1 more", "Redo current: d", "Leave undone: d"}));
  EXPECT_EQ(initial, 2);  // "Leave undone"
  EXPECT_EQ(checked, 0);
  // The chosen line is redone to its end; the line d is stored instead.
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "b", "c"}));
  EXPECT_EQ(db.redoable.Count(), 0);
  ASSERT_NE(Point(), nullptr);
  ASSERT_EQ(Point()->branches.Count(), 1);
  EXPECT_EQ(Names(*Point()->branches[0]), (std::vector<std::string>{"d"}));
}

TEST_F(BranchChooserDialog, ClosingWithTheDefaultSelectionLeavesTheLineUndone) {
  MakeBranchAndUndoToIt();
  ModalDriver() = [&](HWND dlg, int id) {
    if (id == kChooser) SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  db.Redo();
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)"}));
  EXPECT_EQ(Names(db.redoable), (std::vector<std::string>{"d"}));
}

// Escape pressed on the keyboard while the list has the focus ends the
// chooser as its Cancel does.
TEST_F(BranchChooserDialog, EscapeFromTheListLeavesTheLineUndone) {
  MakeBranchAndUndoToIt();
  bool pressed = false;
  ModalDriver() = [&](HWND dlg, int id) {
    if (id != kChooser) return;
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(dlg->nsWindow); }));
    SetFocus(GetDlgItem(dlg, kList));
    Pump(20);
    pressed = FakeKey(dlg, GDK_KEY_Escape);
  };
  db.Redo();
  ASSERT_TRUE(pressed) << "no XTest";
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)"}));
  EXPECT_EQ(Names(db.redoable), (std::vector<std::string>{"d"}));
}

TEST_F(BranchChooserDialog, TickingToLeafRedoesPastFurtherPointsWithoutAsking) {
  // Two points in a row: a, P1, d, P2, g; everything after a undone.
  Step("a");
  Step("b");
  Step("c");
  db.Undo(0);
  db.Undo(0);
  Step("d");
  Step("e");
  Step("f");
  db.Undo(0);
  db.Undo(0);
  Step("g");
  ASSERT_EQ(db.undoable.Count(), 5);
  for (int i = 0; i < 4; i++) db.Undo(0);
  int shown = 0;
  ModalDriver() = [&](HWND dlg, int id) {
    if (id != kChooser) return;
    shown++;
    HWND list = GetDlgItem(dlg, kList);
    SendMessage(list, LB_SETCURSEL, 1, 0);  // "Redo current"
    SendDlgItemMessage(dlg, kToLeaf, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
  };
  db.Redo();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Names(db.undoable),
            (std::vector<std::string>{"a", "(2-way branch)", "d", "(2-way branch)", "g"}));
  EXPECT_EQ(MultiStepRedo, 0);
}

// With dialog translation on, the chooser opens in the user's language.
TEST_F(BranchChooserDialog, OpensTranslatedWhenDialogsAreTranslated) {
  MakeBranchAndUndoToIt();
  TheTranslations.Clear();
  TheTranslations.Gather();
  TheTranslations.SortFull();
  const std::string key = DialogTitleKey(kChooser, "Select Branch to Redo");
  Str english;
  const int found = TheTranslations.Find(&TheDialogTranslations, NameHash(key.c_str()), &english);
  ASSERT_NE(found, 0) << key;
  TheTranslations.SetTranslation(found - 1, "Zweig zum Wiederholen");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString("Deutsch", kPrefTtLanguage);
  TheWFPStore->Accept("Test preference");
  ScopedPref dialogs(kPrefTtDialogs, 1);
  std::string title;
  ModalDriver() = [&](HWND dlg, int id) {
    if (id != kChooser) return;
    title = Title(dlg);
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  db.Redo();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetString("", kPrefTtLanguage);
  TheWFPStore->Accept("Test preference");
  TheTranslations.Clear();
  EXPECT_EQ(title, "Zweig zum Wiederholen");
}

// Resting the pointer on an entry asks the list's tip for the steps of that
// line: a stored branch's own, the current line's for "Redo current" and
// "Leave undone"; the tip may grow to twice the list's width.
TEST_F(BranchChooserDialog, ListTipSpellsOutTheStepsOfTheLineUnderThePointer) {
  MakeBranchAndUndoToIt();
  std::vector<std::string> tips;
  int listWidth = 0, tipWidth = -1;
  bool moved = true;
  ModalDriver() = [&](HWND dlg, int id) {
    if (id != kChooser) return;
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(dlg->nsWindow); }));
    HWND list = GetDlgItem(dlg, kList);
    MyToolTipInfo* tip = ToolTipInfoOf(list);
    ASSERT_NE(tip, nullptr);
    for (int i = 0; i < 3; i++) {
      RECT r{};
      SendMessage(list, LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
      POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ClientToScreen(list, &at);
      moved = moved && FakeMotionTo(at.x, at.y) && RunUntil([&] {
                POINT now{};
                return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
              });
      Str text;
      tip->GetText(0, &text);
      tips.push_back(text.Text());
    }
    RECT c{};
    GetClientRect(list, &c);
    listWidth = c.right - c.left;
    tipWidth = tip->maxWidth;
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  db.Redo();
  ASSERT_TRUE(moved) << "no XTest";
  EXPECT_EQ(tips, (std::vector<std::string>{"b\r\nc\r", "d\r", "d\r"}));
  EXPECT_GT(listWidth, 0);
  EXPECT_EQ(tipWidth, 2 * listWidth);
}

TEST_F(BranchChooserDialog, DoubleClickRenamesALineThroughTheNameDialog) {
  MakeBranchAndUndoToIt();
  std::vector<std::string> nameTitles, nameShown;
  std::vector<std::string> afterStored, afterCurrent;
  int selectedAfterStored = -1, selectedAfterCurrent = -1;
  const char* typed = nullptr;
  ModalDriver() = [&](HWND dlg, int id) {
    if (id == kNameDialog) {
      nameTitles.push_back(Title(dlg));
      char buffer[128];
      GetDlgItemText(dlg, kNameEdit, buffer, sizeof buffer);
      nameShown.push_back(buffer);
      SetDlgItemText(dlg, kNameEdit, typed);
      SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
      return;
    }
    if (id != kChooser) return;
    HWND list = GetDlgItem(dlg, kList);
    typed = "plan B";
    DoubleClick(list, 0);  // the stored line
    afterStored = Entries(list);
    selectedAfterStored = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
    typed = "plan A";
    DoubleClick(list, 1);  // the current line
    afterCurrent = Entries(list);
    selectedAfterCurrent = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SendDlgItemMessage(dlg, IDOK, BM_CLICK, 0, 0);
  };
  db.Redo();
  EXPECT_EQ(nameTitles, (std::vector<std::string>{"Set Name", "Set Name"}));
  // A stored line shows its entry's text, the current line the scene's
  // (still empty) line name.
  EXPECT_EQ(nameShown, (std::vector<std::string>{"b + 1 more", ""}));
  EXPECT_EQ(afterStored, (std::vector<std::string>{"plan B", "Redo current: d", "Leave undone: d"}));
  EXPECT_EQ(selectedAfterStored, 0);
  EXPECT_EQ(afterCurrent,
            (std::vector<std::string>{"plan B", "Redo current: plan A", "Leave undone: plan A"}));
  EXPECT_EQ(selectedAfterCurrent, 1);
  // Choosing the renamed line makes it current under its name; the line it
  // replaced is stored under the other.
  EXPECT_STREQ(db.branchName.Text(), "plan B");
  EXPECT_EQ(Names(db.undoable), (std::vector<std::string>{"a", "(2-way branch)", "b", "c"}));
  ASSERT_EQ(Point()->branches.Count(), 1);
  EXPECT_STREQ(Point()->branches[0]->name.Text(), "plan A");
}

}  // namespace
