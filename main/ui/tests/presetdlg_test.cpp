// The preset choice dialogs, run modally and driven through the dialog hooks.
#include "ui/panels/presetdlg.h"

#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/window.h"
#include "prefs/tests/mgrtest.h"
#include "prefs/wfpreset.h"
#include "ui/shortcut.h"

namespace {

// Counts alert sounds. It sits at file scope because the hook lambda captures nothing, and it
// outlives each fixture, so SetUp has to zero it.
int gAlerts = 0;

// Both dialogs are modal, so a test installs its MgrDriver before calling the Run function. The
// driver then runs inside that call, reads and works the controls, and sends the command that ends
// the dialog. Locals captured by reference are therefore filled by the time the call returns and
// can be checked after it.
class PresetDlgTest : public MgrTest {
 protected:
  void SetUp() override {
    MgrTest::SetUp();
    oldAlert = TheAlertSound;
    TheAlertSound = [] { ++gAlerts; };
    gAlerts = 0;
  }
  void TearDown() override {
    // The hook is global, so the old one goes back before the base fixture is torn down. Otherwise
    // later tests would go on counting here instead of using their own sound.
    TheAlertSound = oldAlert;
    MgrTest::TearDown();
  }
  static std::vector<std::string> Lines(HWND dlg, int id) {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is given no buffer size, so a line may hold at most 511 characters plus its
      // terminator.
      char text[512];
      SendDlgItemMessage(dlg, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Compares whole lines, lock prefix and origin mark included. The first of equal lines wins, and
  // -1 means there is none, which Select turns into a test failure.
  static int Find(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<int>(i);
    return -1;
  }
  // Selects the line that reads `text`, telling the dialog as a click does.
  static void Select(HWND dlg, int id, const std::string& text) {
    const int i = Find(Lines(dlg, id), text);
    // A failed assertion here returns from Select but not from the driver that called it, so the
    // driver still goes on to close the dialog.
    ASSERT_GE(i, 0) << text;
    SendDlgItemMessage(dlg, id, LB_SETCURSEL, i, 0);
    // LB_SETCURSEL by itself sends no LBN_SELCHANGE. Without this message the dialog would not
    // learn of the choice, and its OK button would not follow it.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), 0);
  }
  static bool OkEnabled(HWND dlg) { return IsWindowEnabled(GetDlgItem(dlg, IDOK)) != 0; }
  // A dialog that has ended may be hidden before its window is destroyed, so a window that exists
  // but is not visible counts as closed.
  static bool Open(HWND dlg) { return IsWindow(dlg) && IsWindowVisible(dlg); }
  // Layout sets: one in the user source copied from one in the facility.
  void MakeSets() {
    facilitySet = AddPreset(TheWFPStore->Source(WFSRC_FACILITY), "Factory", "Viewport Layouts");
    userFolder = AddPreset(User(), "Mine");
    // This set lies inside the folder Mine, so the save dialog lists it as /User/Mine/Studio, and
    // saving the name Studio into Mine collides with it.
    userSet = AddPreset(userFolder, "Studio", "Viewport Layouts");
    sceneSet = AddPreset(TheWFPStore->Source(WFSRC_SCENE), "Scene set", "Viewport Layouts");
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // The scene set is the one that carries the link: its SourcePresetID holds the facility set's
    // uid. When the scene set is passed as the preset to replace, the load list marks the facility
    // set as its original. The write is made between Begin and Accept.
    sceneSet->PutI64("SourcePresetID", facilitySet->uid, nullptr);
    TheWFPStore->Accept("origin");
  }
  AlertSoundFn oldAlert = nullptr;
  // Null until MakeSets runs. A test that builds its own presets leaves them null and must not
  // pass them on as sets.
  WFPreset *facilitySet = nullptr, *userFolder = nullptr, *userSet = nullptr, *sceneSet = nullptr;
};

// Three sets have the asked type, but the one being replaced is dropped, which leaves two lines:
// the facility set with the mark, then the user set without it.
TEST_F(PresetDlgTest, TheLoadListLeavesOutTheReplacedSetAndMarksItsOrigin) {
  MakeSets();
  std::vector<std::string> lines;
  MgrDriver() = [&](HWND dlg, int id) {
    ASSERT_EQ(id, kPresetChoiceDialog);
    lines = Lines(dlg, kPresetChoiceList);
    EXPECT_FALSE(OkEnabled(dlg));
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  // Cancelling answers a special pointer and not null, because null already stands for a skipped
  // choice or for having no candidates. Callers must test for both before using the result.
  EXPECT_EQ(RunPresetChoiceDialog(TheWFPStore, MainWindow, "Viewport Layouts", sceneSet, nullptr, 0),
            PresetChoiceCancelled());
  Str facility, user;
  facilitySet->GetFullName(&facility);
  userSet->GetFullName(&user);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(facility.Text()) + "   <ORIGINAL>", user.Text()}));
}

// The mark of a locked preset is drawn by the fonts the machine has, in the
// dialogs' lists and the preset manager's rows alike: no glyph of it is
// missing (a missing one is drawn as a box of hex digits).
TEST(LockMark, EveryGlyphIsInAnInstalledFont) {
  // Pango owns the default font map, so it is not released below. The context and the layout
  // belong to the test and are.
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(fonts);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_from_string("Sans 10");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, kLockPrefix, -1);
  EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << kLockPrefix;
  // The layout took its own copy of the description, so this one is freed separately.
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
}

// The skip flag changes what IDCANCEL means. With 0 the button reads Cancel and gives the
// cancelled answer; with 1 it reads Skip and gives null, and a further button appears for
// cancelling.
TEST_F(PresetDlgTest, TheButtonsAnswerByTheSkipFlag) {
  MakeSets();
  enum Answer { kChosen, kSkipped, kCancelled };
  const struct {
    int skip;
    int button;
    const char* okText;
    const char* cancelText;
    bool skipCancelShown;
    Answer answer;
  } kCases[] = {
      {0, IDOK, "OK", "Cancel", false, kChosen},
      {0, IDCANCEL, "OK", "Cancel", false, kCancelled},
      {0, WM_CLOSE, "OK", "Cancel", false, kCancelled},
      {1, IDOK, "Apply", "Skip", true, kChosen},
      {1, IDCANCEL, "Apply", "Skip", true, kSkipped},
      {1, kPresetChoiceSkipCancel, "Apply", "Skip", true, kCancelled},
  };
  Str user;
  userSet->GetFullName(&user);
  for (const auto& c : kCases) {
    // Gives each row its own number in a failure message: skip 1 with IDCANCEL (2) shows as 102,
    // and skip 0 with WM_CLOSE (16) as 16.
    SCOPED_TRACE(c.skip * 100 + c.button);
    MgrDriver() = [&](HWND dlg, int) {
      char ok[64], cancel[64];
      GetDlgItemText(dlg, IDOK, ok, sizeof ok);
      GetDlgItemText(dlg, IDCANCEL, cancel, sizeof cancel);
      EXPECT_STREQ(ok, c.okText);
      EXPECT_STREQ(cancel, c.cancelText);
      EXPECT_EQ(IsWindowVisible(GetDlgItem(dlg, kPresetChoiceSkipCancel)) != 0, c.skipCancelShown);
      // A line is selected in every row, so the skip and cancel rows also prove that a selected
      // set is not returned by mistake.
      Select(dlg, kPresetChoiceList, user.Text());
      EXPECT_TRUE(OkEnabled(dlg));
      // WM_CLOSE shares the button column but is a message and not a command id, so it is sent as
      // itself.
      if (c.button == WM_CLOSE) SendMessage(dlg, WM_CLOSE, 0, 0);
      else SendMessage(dlg, WM_COMMAND, c.button, 0);
    };
    WFPreset* r = RunPresetChoiceDialog(TheWFPStore, MainWindow, "Viewport Layouts", sceneSet, nullptr, c.skip);
    WFPreset* expected = c.answer == kChosen ? userSet : c.answer == kSkipped ? nullptr : PresetChoiceCancelled();
    EXPECT_EQ(r, expected);
  }
}

TEST_F(PresetDlgTest, ResizingTheLoadDialogMovesItsControlsByTheirAnchors) {
  MakeSets();
  RECT list0{}, list1{}, ok0{}, ok1{}, source0{}, source1{}, intro0{}, intro1{};
  int dw = 0, dh = 0;
  // Answers a control's rectangle in the dialog's client coordinates. Both corners are mapped from
  // the screen, so the place of the dialog on the screen does not affect the comparison.
  auto Place = [](HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  MgrDriver() = [&](HWND dlg, int) {
    RECT c0, c1, w;
    GetClientRect(dlg, &c0);
    list0 = Place(dlg, kPresetChoiceList);
    ok0 = Place(dlg, IDOK);
    source0 = Place(dlg, kPresetChoiceSource);
    intro0 = Place(dlg, kPresetChoiceIntro);
    GetWindowRect(dlg, &w);
    // The new rectangles are read straight after this call, with no messages pumped between, so
    // the dialog must have laid out its controls by the time it returns.
    MoveWindow(dlg, w.left, w.top, w.right - w.left + 120, w.bottom - w.top + 60, TRUE);
    GetClientRect(dlg, &c1);
    // The growth is measured on the client area and not taken as 120 by 60, since the window may
    // not get the exact size asked for. A client rectangle starts at 0,0, so right and bottom are
    // its width and height.
    dw = c1.right - c0.right;
    dh = c1.bottom - c0.bottom;
    list1 = Place(dlg, kPresetChoiceList);
    ok1 = Place(dlg, IDOK);
    source1 = Place(dlg, kPresetChoiceSource);
    intro1 = Place(dlg, kPresetChoiceIntro);
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  RunPresetChoiceDialog(TheWFPStore, MainWindow, "Viewport Layouts", nullptr, nullptr, 0);
  // With no growth, most of the checks below would hold even if nothing had been moved, so the
  // test stops here.
  ASSERT_GT(dw, 0);
  ASSERT_GT(dh, 0);
  // The list grows both ways (its width by the change, give or take the
  // scroll bar it may gain or lose); the intro widens; OK stays at the
  // right edge; the source box follows the bottom edge.
  EXPECT_EQ(list1.bottom - list1.top, list0.bottom - list0.top + dh);
  EXPECT_NEAR(list1.right - list1.left, list0.right - list0.left + dw, 16);
  EXPECT_EQ(intro1.right - intro1.left, intro0.right - intro0.left + dw);
  EXPECT_EQ(ok1.left, ok0.left + dw);
  EXPECT_EQ(ok1.top, ok0.top);
  EXPECT_EQ(source1.top, source0.top + dh);
  EXPECT_EQ(source1.right - source1.left, source0.right - source0.left);
}

TEST_F(PresetDlgTest, OkWithoutAChoiceExplainsAndStaysOpen) {
  MakeSets();
  std::vector<std::string> boxes;
  BoxAnswer() = [&](const char*, const char* text) {
    boxes.push_back(text);
    return IDOK;
  };
  bool stayed = false;
  MgrDriver() = [&](HWND dlg, int) {
    // The command goes to the dialog itself and not through a click, so it reaches the handler
    // even if the OK button is disabled.
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
    stayed = Open(dlg);
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  RunPresetChoiceDialog(TheWFPStore, MainWindow, "Viewport Layouts", nullptr, nullptr, 1);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.size(), 1u);
  // Compares the start of the text alone. The wording names Skip, and the dialog is run with the
  // skip flag set.
  EXPECT_EQ(boxes[0].rfind("Select an existing preset that should be loaded, click Skip", 0), 0u);
}

TEST_F(PresetDlgTest, NoCandidatesAnswersNullWithoutADialog) {
  MakeSets();
  bool shown = false;
  // Should not run. If a dialog does appear, it is closed so that the test fails on `shown`
  // instead of waiting in the modal loop.
  MgrDriver() = [&](HWND dlg, int) {
    shown = true;
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  // The only set of that type is the replaced one.
  WFPreset* lone = AddPreset(User(), "Lone", "Odd Type");
  EXPECT_EQ(RunPresetChoiceDialog(TheWFPStore, MainWindow, "Odd Type", lone, nullptr, 0), nullptr);
  EXPECT_EQ(RunPresetChoiceDialog(TheWFPStore, MainWindow, "No Such Type", nullptr, nullptr, 0), nullptr);
  EXPECT_FALSE(shown);
}

TEST_F(PresetDlgTest, TheSourceFilterNarrowsTheList) {
  MakeSets();
  const struct {
    int source;  // the source box's entry; the count of sources is "Any source"
    // The scene source gives 0 because its one set is the set being replaced; any source gives 1 +
    // 1 = 2, the facility's and the user's.
    size_t lines;
  } kCases[] = {{WFSRC_BUILTIN, 0}, {WFSRC_FACILITY, 1}, {WFSRC_USER, 1}, {WFSRC_SCENE, 0}, {-1, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.source);
    MgrDriver() = [&](HWND dlg, int) {
      char any[64] = "";
      // The box lists the sources by their index, so the entry after the last one, at NSource(),
      // is the one for any source.
      const int anyIndex = TheWFPStore->NSource();
      SendDlgItemMessage(dlg, kPresetChoiceSource, CB_GETLBTEXT, anyIndex, reinterpret_cast<LPARAM>(any));
      EXPECT_STREQ(any, "Any source");
      const int entry = c.source < 0 ? anyIndex : c.source;
      SendDlgItemMessage(dlg, kPresetChoiceSource, CB_SETCURSEL, entry, 0);
      // As with the list, CB_SETCURSEL sends no notification, so the change has to be announced by
      // hand for the filter to run.
      SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kPresetChoiceSource, CBN_SELCHANGE), 0);
      EXPECT_EQ(Lines(dlg, kPresetChoiceList).size(), c.lines);
      EXPECT_FALSE(OkEnabled(dlg));
      SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    RunPresetChoiceDialog(TheWFPStore, MainWindow, "Viewport Layouts", sceneSet, nullptr, 0);
  }
}

TEST_F(PresetDlgTest, SaveDestinationsAreFoldersOutsideTheBuiltInAndTheirSets) {
  MakeSets();
  AddPreset(TheWFPStore->Source(WFSRC_BUILTIN), "Factory folder");
  WFPreset* locked = AddPreset(User(), "Locked folder");
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  locked->SetLocked(1);
  TheWFPStore->Accept("lock");
  std::vector<std::string> lines;
  bool lockedOk = true;
  MgrDriver() = [&](HWND dlg, int) {
    lines = Lines(dlg, kPresetSaveList);
    // A locked folder is listed and can be selected, with the lock mark in front of its path, but
    // OK stays disabled for it.
    Select(dlg, kPresetSaveList, std::string(kLockPrefix) + "/User/Locked folder");
    lockedOk = OkEnabled(dlg);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);  // refused with the alert
    SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  // The name goes in as the proposal and comes back as the final name. After a cancel it must be
  // unchanged.
  Str name("Studio");
  EXPECT_EQ(RunSavePresetDialog(TheWFPStore, MainWindow, "Folder", "Viewport Layouts", sceneSet, nullptr, &name),
            nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"/User/Mine", "/User/Mine/Studio",
                                             std::string(kLockPrefix) + "/User/Locked folder"}));
  EXPECT_FALSE(lockedOk);
  EXPECT_EQ(gAlerts, 1);
  EXPECT_STREQ(name.Text(), "Studio");
}

TEST_F(PresetDlgTest, OverwritingAsksAndCancelKeepsTheDialogOpen) {
  MakeSets();
  const struct {
    const char* entry;
    const char* typed;  // null: what choosing the entry put in the box
    int answer;         // to the question; 0: not asked
    bool closes;
    const char* name;
  } kCases[] = {
      {"/User/Mine", "Studio", IDCANCEL, false, "Proposed"},
      {"/User/Mine", "Studio", IDOK, true, "Studio"},
      {"/User/Mine/Studio", nullptr, IDOK, true, "Studio"},
      {"/User/Mine", "Fresh", 0, true, "Fresh"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.entry) + " " + (c.typed ? c.typed : "-"));
    std::vector<std::string> boxes;
    BoxAnswer() = [&](const char*, const char* text) {
      boxes.push_back(text);
      return c.answer;
    };
    bool open = false;
    std::string shownName;
    MgrDriver() = [&](HWND dlg, int) {
      // The entry is chosen before the name is typed, because choosing a set writes its name into
      // the box and would replace the typed one.
      Select(dlg, kPresetSaveList, c.entry);
      if (c.typed) SetDlgItemText(dlg, kPresetSaveName, c.typed);
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
      open = Open(dlg);
      char text[256];
      GetDlgItemText(dlg, kPresetSaveName, text, sizeof text);
      shownName = text;
      // Ends a dialog that the refused question left open; without this the Run call below would
      // not return.
      if (open) SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
    };
    Str name("Proposed");
    WFPreset* folder =
        RunSavePresetDialog(TheWFPStore, MainWindow, "Folder", "Viewport Layouts", sceneSet, nullptr, &name);
    EXPECT_EQ(boxes.size(), c.answer ? 1u : 0u);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0], "About to overwrite an existing preset, proceed?");
    }
    EXPECT_EQ(open, !c.closes);
    EXPECT_EQ(folder, c.closes ? userFolder : nullptr);
    EXPECT_STREQ(name.Text(), c.name);
    if (!c.closes) {
      // A row that leaves the dialog open must give `typed`, since a null cannot be compared with
      // the text shown.
      EXPECT_EQ(shownName, c.typed);
    }
  }
}

TEST_F(PresetDlgTest, ANewFolderIsMadeInTheChosenSourceAndSelected) {
  // Sets only in the built-in source: nothing to save into at first.
  AddPreset(TheWFPStore->Source(WFSRC_BUILTIN), "Factory", "Viewport Layouts");
  std::vector<std::string> before, after;
  int sourceShown = -1;
  MgrDriver() = [&](HWND dlg, int id) {
    // The driver is entered twice: the New Folder command sent further down runs the folder dialog
    // modally, which calls this driver again with the other id before that SendMessage returns.
    if (id == kPresetFolderDialog) {
      sourceShown = static_cast<int>(SendDlgItemMessage(dlg, kPresetChoiceSource, CB_GETCURSEL, 0, 0));
      SendMessage(dlg, WM_COMMAND, IDOK, 0);  // no name: stays
      EXPECT_TRUE(Open(dlg));
      SetDlgItemText(dlg, kPresetSaveName, "Layouts");
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
      return;
    }
    before = Lines(dlg, kPresetSaveList);
    SendMessage(dlg, WM_COMMAND, kPresetSaveNewFolder, 0);
    after = Lines(dlg, kPresetSaveList);
    EXPECT_EQ(SendDlgItemMessage(dlg, kPresetSaveList, LB_GETCURSEL, 0, 0), 0);
    SendMessage(dlg, WM_COMMAND, IDOK, 0);
  };
  Str name("Set");
  // Opened by the caller before the dialog runs, so the folder made inside belongs to this
  // transaction.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  WFPreset* folder = RunSavePresetDialog(TheWFPStore, MainWindow, "Folder", "Viewport Layouts", nullptr, nullptr, &name);
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(after, std::vector<std::string>{"/User/Layouts"});
  EXPECT_EQ(sourceShown, WFSRC_USER);
  ASSERT_NE(folder, nullptr);
  // The folder is examined before Cancel, which removes it; the pointer must not be used after
  // that.
  EXPECT_EQ(folder->parent, User());
  // The caller's transaction takes the new folder back on cancel.
  TheWFPStore->Cancel();
  EXPECT_EQ(TheWFPStore->FindByPath("/User/Layouts"), nullptr);
}

}  // namespace
