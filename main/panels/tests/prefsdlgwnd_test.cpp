// The preferences dialog's window: what it shows on opening, the one dialog
// transaction that OK keeps, applies and saves and Cancel undoes, the folder
// presets, the list's search, pages and wheel, the action buttons' messages,
// and what it remembers for the next opening.
#include "panels/prefsdlgwnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dlgstr.h"
#include "core/base/globals.h"
#include "panels/prefsdlg.h"
#include "panels/spinner.h"
#include "panels/swatch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/geometry.h"
#include "platform/tests/wintest.h"
#include "platform/view.h"
#include "platform/window.h"
#include "prefs/prefids.h"
#include "prefs/preftables.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/panels/grouptext.h"
#include "ui/panels/guiarea.h"
#include "ui/panels/redit.h"
#include "ui/panels/translate.h"

namespace {

// Message boxes answered without a person, their texts kept.
std::vector<std::string>& Boxes() {
  // Built on first use and shared by the hook and the tests; SetUp empties it.
  static std::vector<std::string> texts;
  return texts;
}
int gBoxAnswer = IDOK;
int AnswerBoxes(int templateId, const char*, const char* text) {
  // Message boxes arrive with the template id -1. Other dialogs get no answer from here, so the
  // hook does not close the Preferences dialog itself.
  if (templateId != -1) return kNoAnswer;
  // A std::string must not be built from a null pointer, so a box without text is kept as an empty
  // entry and still counts.
  Boxes().push_back(text ? text : "");
  return gBoxAnswer;
}

// Runs the real dialog procedure against a store of the test's own, with message boxes answered by
// the hook above. Most tests open the dialog modeless through Open and play the user by sending it
// the messages its controls would send.
class PrefsDialog : public WindowTest, public PrivateStoreFolders {
 protected:
  static void SetUpTestSuite() {
    WindowTest::SetUpTestSuite();
    RegisterGroupAndTextControls();
    RegisterButt();
    RegisterChekr();
    RegisterBoxer();
    RegisterREdit();
    RegisterSpinner();
    RegisterSwatch();
    RegisterGUIArea();
    NumProcessors = 10;  // before the list's rows are first made
  }
  void SetUp() override {
    WindowTest::SetUp();
    // Enter comes before the store is created and before the user folder is used for the language
    // file's path, so that both belong to this test.
    Enter();
    WFPStore::Create();
    // What the dialog remembers outlives its window, so it is reset to make each test's first
    // dialog open as if for the first time.
    ThePrefsDialogMemory = PrefsDialogMemory{};
    Boxes().clear();
    gBoxAnswer = IDOK;
    oldHook_ = SetDialogAnswerHook(AnswerBoxes);
    ClearToolTipLanguageFiles();
    AddToolTipLanguageFile((user + "/Japanese.csv").c_str());
  }
  void TearDown() override {
    // A scene lives on the stack of the test that made it. If that test stopped at a failed
    // assertion, this pointer would still be set while the windows below are destroyed.
    TheSceneInterface = nullptr;
    ClearToolTipLanguageFiles();
    SetDialogAnswerHook(oldHook_);
    // Some tests destroy their dialog themselves, hence the check before destroying it here.
    for (HWND w : open_)
      if (IsWindow(w)) DestroyWindow(w);
    Leave();
    WindowTest::TearDown();
  }

  HWND Open() {
    // CreateDialogParam returns while the dialog is still open, so the test can go on sending
    // messages. The handle is noted for TearDown, which cleans up even when the test stops early.
    HWND dlg = CreateDialogParam(nullptr, kPreferencesDialog, nullptr, PreferencesDlgProc, 0);
    EXPECT_NE(dlg, nullptr);
    open_.push_back(dlg);
    return dlg;
  }
  // Sends what a control sends its parent. For the swatch and the search button the code tells the
  // mouse button: 0 is a left click and 1 a right click.
  static void Command(HWND dlg, int id, int code = 0) {
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, code),
                reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
  }
  static void Choose(HWND dlg, int id, int index) {
    SendDlgItemMessage(dlg, id, CB_SETCURSEL, index, 0);
    // CB_SETCURSEL does not notify the parent, so without this the list would show the new choice
    // and the dialog would not act on it.
    Command(dlg, id, CBN_SELCHANGE);
  }
  static int Selected(HWND dlg, int id) {
    return static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCURSEL, 0, 0));
  }
  static std::string Text(HWND dlg, int id) {
    Str s;
    GetDlgItemStr(dlg, id, &s);
    return s.Text();
  }
  static std::string Item(HWND dlg, int id, int index) {
    Str s;
    GetComboItemStr(dlg, id, index, &s);
    return s.Text();
  }
  static int FolderIndex(HWND dlg, const char* name) {
    const int n = static_cast<int>(SendDlgItemMessage(dlg, kPrefsFolderList, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (Item(dlg, kPrefsFolderList, i) == name) return i;
    // No folder of that name. CB_SETCURSEL takes -1 as no selection, so a misspelt name does not
    // pick another folder.
    return -1;
  }
  // The number as shown, in the chosen unit; the preference itself is in millimetres.
  static double Width(HWND dlg) { return SpinnerOf(GetDlgItem(dlg, kPrefsPlateWidth))->value; }
  static GUIArea* Area(HWND dlg) { return GUIAreaOf(GetDlgItem(dlg, kPrefsList)); }
  // The list's rows are numbered by position and not by preference, so the row is found through
  // the preference id at the head of its path. The result is -1 when no row has it.
  static int RowOf(HWND dlg, int pref) {
    GUIArea* area = Area(dlg);
    for (size_t i = 0; i < area->rows.size(); ++i)
      if (area->rows[i]->path[0] == pref) return static_cast<int>(i);
    return -1;
  }
  // Runs the change between Begin and Accept. It is one transaction however many values the change
  // writes.
  static void Store(const std::function<void()>& change) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    change();
    TheWFPStore->Accept("Test preferences");
  }
  static std::string FolderValue(const char* name) {
    Str s;
    TheWFPStore->GetFolderPrefs(WFSRC_USER)->GetStr(name, &s);
    return s.Text();
  }
  static void SetFolders(std::initializer_list<std::pair<const char*, const char*>> values) {
    Store([&] {
      for (const auto& v : values)
        TheWFPStore->GetFolderPrefs(WFSRC_USER)->PutStr(v.first, v.second, nullptr);
    });
  }
  // Flips the list's check box of a preference as a click would.
  static void ClickListCheck(HWND dlg, int pref) {
    const int row = RowOf(dlg, pref);
    ASSERT_GE(row, 0);
    // Scrolled to first, since the row's control is read next and must exist by then.
    Area(dlg)->ScrollTo(row);
    HWND box = Area(dlg)->rows[row]->control;
    ASSERT_NE(box, nullptr);
    const bool on = SendMessage(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // BM_SETCHECK changes the box without telling the parent, so the click is reported by hand,
    // under the id made of the base and the row's position.
    SendMessage(box, BM_SETCHECK, on ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(GUIArea::kBaseId + row, BN_CLICKED),
                reinterpret_cast<LPARAM>(box));
  }

  std::vector<HWND> open_;
  DialogAnswerHook oldHook_ = nullptr;
};

TEST_F(PrefsDialog, OpensWithThePreferencesShown) {
  // A scale of 25.4 stands for inches, so the stored 25.4 mm has to appear as 1.0. The exporter's
  // name is one that the list does not hold.
  Store([] {
    TheWFPrefs->SetDouble(kPrefPlateUnits, 25.4);
    TheWFPrefs->SetDouble(kPrefPlateWidth, 25.4);
    TheWFPrefs->SetString("/sounds/chime.1.wav", kPrefDoneSound);
    TheWFPrefs->SetString("No such exporter", kPrefDefaultExport);
  });
  SetFolders({{"Scenes", "/s"}, {"Image", "<HOME>/img"}});
  HWND dlg = Open();
  EXPECT_DOUBLE_EQ(Width(dlg), 1.0);
  EXPECT_EQ(ButtOf(GetDlgItem(dlg, kPrefsUnits))->choice, 1) << "\"in\"";
  EXPECT_EQ(Text(dlg, kPrefsSound), "chime.1");
  const int exporters =
      static_cast<int>(SendDlgItemMessage(dlg, kPrefsExportList, CB_GETCOUNT, 0, 0));
  // "None" is the last entry, so an unknown name selects count - 1.
  EXPECT_EQ(Selected(dlg, kPrefsExportList), exporters - 1);
  EXPECT_EQ(Item(dlg, kPrefsExportList, exporters - 1), "None") << "an unknown exporter shows None";
  EXPECT_EQ(SendDlgItemMessage(dlg, kPrefsColourList, CB_GETCOUNT, 0, 0), kColorTableRows);
  EXPECT_EQ(Item(dlg, kPrefsColourList, 0), "UI Background");
  EXPECT_EQ(Item(dlg, kPrefsFolderList, Selected(dlg, kPrefsFolderList)), "Image");
  EXPECT_EQ(Text(dlg, kPrefsFolderText), "<HOME>/img");
  EXPECT_EQ(Selected(dlg, kPrefsTagList), kFolderTagCount);
  EXPECT_EQ(Item(dlg, kPrefsTagList, kFolderTagCount), "(Add filename tag)");
  EXPECT_EQ(Item(dlg, kPrefsTagList, 1), "Projects Preference");
  EXPECT_EQ(Item(dlg, kPrefsLanguage, 0), "English");
  ASSERT_EQ(Area(dlg)->rows.size(), static_cast<size_t>(kPreferenceTableRows));
  // The counts come from the 10 processors set for the suite: half is 5, one and a half times is
  // 15.
  EXPECT_STREQ(Area(dlg)->rows[RowOf(dlg, kPrefThreads)]->spec.Text(),
               "Disable|Enable (10)|Single|Half (5)|More (15)");
  EXPECT_EQ(Item(dlg, kPrefsSections, 0), kPrefTable[0].group);
  // The list's rows and the dialog's tips are registered for translation.
  const GuiTable* rows = TheGuiTables;
  while (rows && std::strcmp(rows->name, "prefsGUI") != 0) rows = rows->next;
  // The walk along the linked list ends at null when the name is not there, so this must hold
  // before the entry is read.
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->count, kPreferenceTableRows);
  EXPECT_EQ(static_cast<const void*>(rows->rows), Area(dlg)->rows[0]->table)
      << "the key of the rows' translations";
  const ToolTipTable* tips = TheToolTipTables;
  while (tips && std::strcmp(tips->name, "prefsTT") != 0) tips = tips->next;
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->rows, kPrefsTips);
  EXPECT_EQ(Selected(dlg, kPrefsSections), 0);

  // The unit toggle keeps the width and shows it in millimetres.
  SendDlgItemMessage(dlg, kPrefsUnits, BM_CLICK, 0, 0);
  // The toggle changes the scale from 25.4 to 1.0 and not the width: the same 25.4 mm shows as
  // 25.4 and, after the second click, as 1.0 again.
  EXPECT_DOUBLE_EQ(Width(dlg), 25.4);
  EXPECT_DOUBLE_EQ(TheWFPrefs->GetDouble(kPrefPlateUnits), 1.0);
  SendDlgItemMessage(dlg, kPrefsUnits, BM_CLICK, 0, 0);
  EXPECT_DOUBLE_EQ(Width(dlg), 1.0);
  EXPECT_DOUBLE_EQ(TheWFPrefs->GetDouble(kPrefPlateUnits), 25.4);
}

TEST_F(PrefsDialog, CancelUndoesEveryChange) {
  Store([] {
    TheWFPrefs->SetDouble(kPrefPlateUnits, 1.0);
    TheWFPrefs->SetDouble(kPrefPlateWidth, 36.0);
  });
  SetFolders({{"Image", "abc"}});
  const int colour = kColorTable[0].number;
  const int oldColour = TheWFPrefs->GetColor(PREF_COLOR, colour);
  const int check = kPrefReverseWheel;
  const int oldCheck = TheWFPrefs->GetInt(check);
  const int oldMenus = TheWFPrefs->GetInt(kPrefTtMenus);
  Str before;
  // Taken before the dialog opens, to compare with the top of the undo list after Cancel.
  TheWFPStore->DescribeUndo(&before, 0);

  HWND dlg = Open();
  SendDlgItemMessage(dlg, kPrefsUnits, BM_CLICK, 0, 0);
  // The swatch is given its colour and the dialog is then told of it, as after a colour was
  // picked.
  SetSwatchColor(GetDlgItem(dlg, kPrefsSwatch), 0x123456);
  Command(dlg, kPrefsSwatch, 0);
  SendDlgItemMessage(dlg, kPrefsFolderText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed"));
  // The text is set first and the change reported after it, because the dialog reads the field
  // when this message arrives.
  SendMessage(dlg, kREditChanged, kPrefsFolderText, 0);
  ClickListCheck(dlg, check);
  // No command follows this one: the box is left flipped on the screen, and Cancel must not carry
  // it to the preference.
  SendDlgItemMessage(dlg, kPrefsTtMenus, BM_SETCHECK, oldMenus ? BST_UNCHECKED : BST_CHECKED, 0);
  Choose(dlg, kPrefsLanguage, 1);
  // These make sure that the changes had reached the store while the dialog was open. Otherwise
  // the checks after Cancel would pass with nothing to undo.
  ASSERT_EQ(TheWFPrefs->GetColor(PREF_COLOR, colour), 0x123456);
  ASSERT_EQ(FolderValue("Image"), "typed");
  ASSERT_NE(TheWFPrefs->GetInt(check), oldCheck);

  Command(dlg, kPrefsCancel);
  EXPECT_FALSE(IsDialogRunning(dlg));
  EXPECT_DOUBLE_EQ(TheWFPrefs->GetDouble(kPrefPlateUnits), 1.0);
  EXPECT_EQ(TheWFPrefs->GetColor(PREF_COLOR, colour), oldColour);
  EXPECT_EQ(FolderValue("Image"), "abc");
  EXPECT_EQ(TheWFPrefs->GetInt(check), oldCheck);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtMenus), oldMenus);
  // Starts with a text of its own, so that an empty result shows the preference was read and is
  // empty.
  Str language("unchanged");
  TheWFPrefs->GetString(&language, kPrefTtLanguage);
  EXPECT_STREQ(language, "");
  EXPECT_TRUE(Boxes().empty()) << "no language message on Cancel";
  Str after;
  TheWFPStore->DescribeUndo(&after, 0);
  EXPECT_STREQ(after, before) << "no step is left behind";
}

TEST_F(PrefsDialog, OkKeepsAppliesAndSaves) {
  Store([] {
    TheWFPrefs->SetDouble(kPrefPlateUnits, 25.4);
    TheWFPrefs->SetDouble(kPrefPlateWidth, 25.4);
  });
  HWND dlg = Open();
  SpinnerSetValue(SpinnerOf(GetDlgItem(dlg, kPrefsPlateWidth)), 2.0);
  Command(dlg, kPrefsOk);
  EXPECT_FALSE(IsDialogRunning(dlg));
  // The field holds 2.0 inches and the store gets 2.0 x 25.4 = 50.8.
  EXPECT_DOUBLE_EQ(TheWFPrefs->GetDouble(kPrefPlateWidth), 50.8) << "stored in millimetres";
  Str exporter;
  TheWFPrefs->GetString(&exporter, kPrefDefaultExport);
  // OK stores the exporter that the list shows, although nothing was chosen in it here.
  EXPECT_STREQ(exporter, "None");
  EXPECT_TRUE(Boxes().empty()) << "the language did not change";
  // The dialog's changes stay one step; applying may add its own after it.
  Str first, second;
  TheWFPStore->DescribeUndo(&first, 0);
  TheWFPStore->DescribeUndo(&second, 1);
  // The dialog's step is on top, or second when applying added a step of its own, so both places
  // are looked at.
  EXPECT_TRUE(first == "Change Preferences" || second == "Change Preferences")
      << first.Text() << " / " << second.Text();

  // Saved at once: a fresh store reads the width back from the user file.
  DestroyStore();
  WFPStore::Create();
  EXPECT_DOUBLE_EQ(TheWFPrefs->GetDouble(kPrefPlateWidth), 50.8);
}

TEST_F(PrefsDialog, ASaveThatFailsIsSaid) {
  // A folder that is not empty where the preset file goes: nothing can
  // replace it.
  std::remove(UserFile().c_str());
  // Makes a folder under the file's own name, with another inside it so that it is not empty.
  ASSERT_TRUE(MakeDirs((UserFile() + "/kept").c_str()));
  HWND dlg = Open();
  SendDlgItemMessage(dlg, kPrefsUnits, BM_CLICK, 0, 0);
  Command(dlg, kPrefsOk);
  ASSERT_EQ(Boxes().size(), 1u);
  // rfind with position 0 looks for the text at the very start and nowhere else. The reason that
  // follows it depends on the system, so just its presence is checked.
  EXPECT_EQ(Boxes()[0].rfind("The preferences could not be saved: ", 0), 0u) << Boxes()[0];
  EXPECT_GT(Boxes()[0].size(), std::strlen("The preferences could not be saved: "))
      << "with the reason";
  // The failed save does not take back the change: the unit stays at 25.4 in memory.
  EXPECT_DOUBLE_EQ(TheWFPrefs->GetDouble(kPrefPlateUnits), 25.4) << "kept for this run";
}

TEST_F(PrefsDialog, ALanguageChangeIsToldOnce) {
  // The third check box is not touched in this test, so its preference has to come through OK
  // unchanged.
  const int menus = TheWFPrefs->GetInt(kPrefTtMenus);
  HWND dlg = Open();
  EXPECT_EQ(Item(dlg, kPrefsLanguage, 1), "Japanese");
  Choose(dlg, kPrefsLanguage, 1);
  // These boxes are set without a command to the dialog, so their values reach the preferences
  // only because OK reads them from the controls.
  SendDlgItemMessage(dlg, kPrefsTtScripts, BM_SETCHECK, BST_CHECKED, 0);
  SendDlgItemMessage(dlg, kPrefsTtDialogs, BM_SETCHECK, BST_CHECKED, 0);
  Command(dlg, kPrefsOk);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0],
            "Language changes will not take effect until the next time Quillmere starts. ");
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtScripts), 1);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtDialogs), 1);
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefTtMenus), menus);
  Str language;
  TheWFPrefs->GetString(&language, kPrefTtLanguage);
  EXPECT_STREQ(language, "Japanese");

  // Reopened, the stored language is chosen whatever its letter case.
  Store([] { TheWFPrefs->SetString("JAPANESE", kPrefTtLanguage); });
  EXPECT_EQ(Selected(Open(), kPrefsLanguage), 1);
}

TEST_F(PrefsDialog, FolderPresetsTypingTagsAndClear) {
  SetFolders({{"Image", "abcdef"}, {"Scenes", "/scenes"}});
  HWND dlg = Open();
  Str before;
  TheWFPStore->DescribeUndo(&before, 0);
  int steps = 0;
  // DescribeUndo fails past the last step, which ends the loop with the length of the undo list.
  // The same count is taken again after the typing.
  for (Str s; TheWFPStore->DescribeUndo(&s, steps); ++steps) {
  }
  // Each round is one keystroke: the field gets its whole new text and then reports the change.
  // Merged into one step, the five rounds raise the count by 1 and not by 5.
  for (const char* typed : {"abcdefg", "abcdefgh", "abcdefghi", "abcdefghij", "abcdefghijk"}) {
    SendDlgItemMessage(dlg, kPrefsFolderText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed));
    SendMessage(dlg, kREditChanged, kPrefsFolderText, 0);
  }
  EXPECT_EQ(FolderValue("Image"), "abcdefghijk");
  Str step;
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step, "Typing in folder prefs");
  int after = 0;
  for (Str s; TheWFPStore->DescribeUndo(&s, after); ++after) {
  }
  EXPECT_EQ(after, steps + 1) << "five keystrokes, one undo step";

  // A tag goes in at the remembered selection, which moves past it; the
  // timer keeps it while the field, not being edited, has none.
  SetFolders({{"Image", "abcdef"}});
  ThePrefsDialogMemory.selStart = ThePrefsDialogMemory.selEnd = 3;
  SendMessage(dlg, WM_TIMER, 170, 0);
  EXPECT_EQ(ThePrefsDialogMemory.selStart, 3);
  Choose(dlg, kPrefsTagList, 0);
  EXPECT_EQ(FolderValue("Image"), "abc<HOME>def");
  EXPECT_EQ(Text(dlg, kPrefsFolderText), "abc<HOME>def");
  // 3 plus the six characters of the tag: a second tag chosen now would go in right behind the
  // first.
  EXPECT_EQ(ThePrefsDialogMemory.selStart, 9);
  EXPECT_EQ(Selected(dlg, kPrefsTagList), kFolderTagCount)
      << "the list shows \"(Add filename tag)\" again";

  // Another folder shows its own text; Clear empties it.
  Choose(dlg, kPrefsFolderList, FolderIndex(dlg, "Scenes"));
  EXPECT_EQ(Text(dlg, kPrefsFolderText), "/scenes");
  Command(dlg, kPrefsClear);
  EXPECT_EQ(FolderValue("Scenes"), "");
  EXPECT_EQ(Text(dlg, kPrefsFolderText), "");
  // Clear works on the folder chosen in the list, so the one edited before keeps its text.
  EXPECT_EQ(FolderValue("Image"), "abc<HOME>def");
}

TEST_F(PrefsDialog, TheSwatchSetsAndResetsTheChosenColour) {
  HWND dlg = Open();
  const int row = 3, colour = kColorTable[row].number;
  Choose(dlg, kPrefsColourList, row);
  HWND swatch = GetDlgItem(dlg, kPrefsSwatch);
  SetSwatchColor(swatch, 0x00ABCDEF);
  Command(dlg, kPrefsSwatch, 0);
  EXPECT_EQ(TheWFPrefs->GetColor(PREF_COLOR, colour), 0x00ABCDEF);
  // The list draws a colour of its own beside each name, a copy that has to follow the preference.
  EXPECT_EQ(BoxerOf(GetDlgItem(dlg, kPrefsColourList))->items[row]->swatch, 0x00ABCDEF)
      << "the list's entry";
  Str step;
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step, "Set Color");

  Command(dlg, kPrefsSwatch, 1);  // right-click, no Shift
  // A right click brings back the factory colour of this row alone, and the store, the swatch and
  // the list's entry must all agree on it.
  EXPECT_EQ(TheWFPrefs->GetColor(PREF_COLOR, colour), kColorTable[row].factory);
  EXPECT_EQ(GetSwatchColor(swatch), static_cast<COLORREF>(kColorTable[row].factory));
  EXPECT_EQ(BoxerOf(GetDlgItem(dlg, kPrefsColourList))->items[row]->swatch,
            kColorTable[row].factory);
  TheWFPStore->DescribeUndo(&step, 0);
  EXPECT_STREQ(step, "Reset one color");
}

TEST_F(PrefsDialog, OkCarriesViewSettingsAndMatchFramesToTheScene) {
  // Yes writes the preference's 1 into the shot; No leaves the shot at the 0 it started with. Each
  // round has its own scene, so the first answer cannot show in the second.
  static const struct { int answer, field; } kRows[] = {{IDYES, 1}, {IDNO, 0}};
  for (const auto& row : kRows) {
    Store([] {
      TheWFPrefs->SetInt(0, kPrefMatchFrameNumbers);
      TheWFPrefs->SetInt(1, kPrefShadows);
      TheWFPrefs->SetInt(0, kPrefShowTrails);
    });
    QilI scene(1);
    NewScene(&scene);
    scene.FlushUndo();
    // The scene starts with trails on and shadows off, the opposite of the preferences stored
    // above. OK thus has one bit to clear and one to set: under the mask 0x900, 0x100 becomes
    // 0x800.
    scene.viewFlags = 0x100;
    TheSceneInterface = &scene;
    // OpenPreferences notes the preference here before its dialog runs. Open goes round it, so the
    // test writes the earlier value itself.
    ThePrefsDialogMemory.matchFno = 0;
    ASSERT_EQ(scene.GetInt(A_SHOT, scene.activeShot, ShotF::MatchFrameNumbers), 0);
    HWND dlg = Open();
    Store([] { TheWFPrefs->SetInt(1, kPrefMatchFrameNumbers); });  // as the list would
    Boxes().clear();
    gBoxAnswer = row.answer;
    Command(dlg, kPrefsOk);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(
        Boxes()[0],
        "The Match Frame Numbers setting is different than this shot's setting. Update the scene "
        "to match?");
    EXPECT_EQ(scene.GetInt(A_SHOT, scene.activeShot, ShotF::MatchFrameNumbers), row.field)
        << row.answer;
    EXPECT_EQ(scene.viewFlags & 0x900u, 0x800u) << "shadows on, trails off";
    // The window goes while the scene still exists; the scene ends with this round of the loop.
    DestroyWindow(dlg);
    TheSceneInterface = nullptr;
  }
}

TEST_F(PrefsDialog, SearchPagesAndWheel) {
  HWND dlg = Open();
  GUIArea* area = Area(dlg);
  const int count = static_cast<int>(area->rows.size());
  int first = -1, last = -1;
  for (int i = 0; i < count; ++i) {
    const AreaRow& r = *area->rows[i];
    // The search looks in the label and the tip without regard to letter case, so the expected
    // rows are found by the same rule instead of by fixed numbers that would change with the
    // table.
    if (strcasestr(r.labelText.Text(), "cache") || strcasestr(r.tooltip.Text(), "cache")) {
      if (first < 0) first = i;
      last = i;
    }
  }
  ASSERT_GE(first, 0);
  // There must be a row behind the last match, because the search below starts at last + 1 to make
  // it wrap.
  ASSERT_LT(last, count - 1);
  SendDlgItemMessage(dlg, kPrefsSearchText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("CACHE"));
  area->ScrollTo(last + 1);
  Command(dlg, kPrefsSearch);
  EXPECT_EQ(area->firstRow, first) << "wraps to the first match";
  Command(dlg, kPrefsSearch, 1);
  // The view is at the first match, so going backwards leaves the top of the list and comes in
  // again from its end.
  EXPECT_EQ(area->firstRow, last) << "right-click searches backwards, wrapping";
  EXPECT_EQ(Selected(dlg, kPrefsSections), area->GroupOf(last));

  // A text no preference holds leaves the list and says so, once a search.
  Boxes().clear();
  SendDlgItemMessage(dlg, kPrefsSearchText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("zqxplayback"));
  Command(dlg, kPrefsSearch);
  // The view stays where the search before left it, at the last match.
  EXPECT_EQ(area->firstRow, last);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "No preference has \"zqxplayback\" in its name or description.");
  SendDlgItemMessage(dlg, kPrefsSearchText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("CACHE"));

  // Return in the search field searches and keeps the dialog open.
  area->ScrollTo(last + 1);
  SetFocus(GetDlgItem(dlg, kPrefsSearchText));
  ASSERT_EQ(GetFocus(), GetDlgItem(dlg, kPrefsSearchText));
  // Return in a dialog presses its default button, so it arrives as the OK command. With the focus
  // in the search field the dialog takes it as a search, which is why the focus is checked first.
  Command(dlg, kPrefsOk);
  EXPECT_TRUE(IsDialogRunning(dlg));
  EXPECT_EQ(area->firstRow, first);
  SetFocus(nullptr);

  area->ScrollTo(0);
  const int page = area->VisibleRowCount();
  ASSERT_GT(page, 0);
  Command(dlg, kPrefsPageDown);
  // A page is as many rows as are visible: from 0 the view goes to page, and Page Up brings it
  // back to 0.
  EXPECT_EQ(area->firstRow, page);
  EXPECT_EQ(Selected(dlg, kPrefsSections), area->GroupOf(page));
  Command(dlg, kPrefsPageUp);
  EXPECT_EQ(area->firstRow, 0);

  // The wheel: one row a message; away from the user scrolls up, and the
  // dialog reverses its own wheel messages when asked.
  Store([] { TheWFPrefs->SetInt(0, kPrefReverseWheel); });
  area->ScrollTo(10);
  // 120 is one notch of the wheel in Windows messages, and positive is away from the user: row 10
  // becomes 9.
  SendMessage(dlg, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(area->firstRow, 9);
  // The wheel's amount travels in the upper 16 bits, so the negative number is cut to a WORD here
  // and read back as signed.
  SendMessage(dlg, WMU_WHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(area->firstRow, 10);
  Store([] { TheWFPrefs->SetInt(1, kPrefReverseWheel); });
  // The same notch now goes the other way, from 10 to 11, since the preference reverses it.
  SendMessage(dlg, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(area->firstRow, 11);
  // Not reversed a second time: a positive amount still scrolls up, from 11 to 10, with the
  // preference on.
  SendMessage(dlg, WMU_WHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(area->firstRow, 10) << "the forwarded wheel comes already reversed";

  // The section selector jumps to its section's first row.
  Choose(dlg, kPrefsSections, 2);
  EXPECT_EQ(area->firstRow, area->GroupStart(2));
}

TEST_F(PrefsDialog, ActionsWithoutSettingsSayWhy) {
  // One row has an extension with no settings behind it and the other has no extension at all.
  // Both end in a message that names the preference to set.
  static const struct {
    int action, extPref;
    const char* extension;
    const char* ending;
  } kRows[] = {{8, kPrefSaveSeqExt, "xyz", "default save sequence file extension first."},
               {9, kPrefRenderExt, "", "default render file extension first."}};
  HWND dlg = Open();
  for (const auto& row : kRows) {
    Boxes().clear();
    Store([&] { TheWFPrefs->SetString(row.extension, row.extPref); });
    SendMessage(dlg, WMU_AREA_BUTTON, row.action, 0);
    ASSERT_EQ(Boxes().size(), 1u) << row.action;
    EXPECT_NE(Boxes()[0].find("No settings for this file type"), std::string::npos);
    EXPECT_NE(Boxes()[0].find(row.ending), std::string::npos) << Boxes()[0];
  }
  Boxes().clear();
  // This action needs a scene and there is none, so it must do nothing: no message, and no
  // calibration noted for later.
  SendMessage(dlg, WMU_AREA_BUTTON, 4, 0);
  EXPECT_TRUE(Boxes().empty()) << "no calibration without a scene";
  EXPECT_EQ(ThePrefsDialogMemory.calibrate, 0);
}

// OpenPreferences runs the dialog modally and returns once it is closed;
// the watchdog closes a dialog that the drive hook failed to close.
HWND gDriven = nullptr;
void CancelPreferences(HWND dlg, int templateId) {
  // The hook is called with the template of the dialog that runs, and a dialog of another kind
  // must not get this Cancel.
  if (templateId != kPreferencesDialog) return;
  gDriven = dlg;
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kPrefsCancel, 0), 0);
}
gboolean ModalWatchdog(gpointer) {
  ADD_FAILURE() << "watchdog: the Preferences dialog was still running";
  // Ends the modal run so that OpenPreferences returns: the test then fails with a message instead
  // of hanging.
  DismissModalDialogs();
  return G_SOURCE_REMOVE;
}

TEST_F(PrefsDialog, OpenPreferencesRunsModallyAndRemembersMatchFrames) {
  Store([] { TheWFPrefs->SetInt(1, kPrefMatchFrameNumbers); });
  gDriven = nullptr;
  DialogDriveHook saved = SetDialogDriveHook(CancelPreferences);
  // Set before the modal call, because control does not come back until the dialog closes. It has
  // 10 seconds.
  const guint watchdog = g_timeout_add(10000, ModalWatchdog, nullptr);
  OpenPreferences(nullptr);
  // Removed as soon as the dialog has closed, or it would go off during a later test and fail that
  // one.
  g_source_remove(watchdog);
  SetDialogDriveHook(saved);
  EXPECT_NE(gDriven, nullptr);
  EXPECT_FALSE(IsWindow(gDriven)) << "destroyed when the modal run ends";
  // The preference was 1 before the dialog opened, and that is the value OK later compares with.
  EXPECT_EQ(ThePrefsDialogMemory.matchFno, 1);
}

TEST_F(PrefsDialog, ReopensAsItWasLeft) {
  HWND dlg = Open();
  Choose(dlg, kPrefsColourList, 5);
  EXPECT_EQ(GetSwatchColor(GetDlgItem(dlg, kPrefsSwatch)),
            static_cast<COLORREF>(TheWFPrefs->GetColor(PREF_COLOR, kColorTable[5].number)));
  Area(dlg)->ScrollTo(40);
  SetWindowPos(dlg, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT where{};
  // The position is read back instead of being taken as 30, 40, so the second dialog is compared
  // with where the first one really was.
  GetWindowRect(dlg, &where);
  Command(dlg, kPrefsOk);
  // OK ends the dialog but leaves this modeless window in place, so it is destroyed before the
  // next one opens.
  DestroyWindow(dlg);

  HWND again = Open();
  EXPECT_EQ(Selected(again, kPrefsColourList), 5);
  // The section selector has no memory of its own to check: it must name the group that row 40
  // belongs to.
  EXPECT_EQ(Area(again)->firstRow, 40);
  EXPECT_EQ(Selected(again, kPrefsSections), Area(again)->GroupOf(40));
  RECT now{};
  GetWindowRect(again, &now);
  EXPECT_EQ(now.left, where.left);
  EXPECT_EQ(now.top, where.top);
}

}  // namespace
