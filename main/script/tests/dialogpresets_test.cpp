// A script dialog's Load Preset and Save Preset buttons: settings saved into
// the scene's own list become a preset that can serve as an export stage,
// and settings loaded from a named preset rename the scene's settings and
// remember where they came from.
#include <gtest/gtest.h>

#include <string>

#include "platform/dialog.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/window.h"
#include "prefs/wfvalue.h"
#include "script/dialogs/dialogpresets.h"
#include "script/dialogthing.h"
#include "script/tests/dialogscene.h"
#include "script/tests/scriptrun.h"
#include "ui/panels/lister.h"
#include "ui/panels/presetdlg.h"
#include "ui/panels/tooltip.h"

namespace {

// Lets script dialogs and the preset dialogs they open run without a user. A test fills gDrive,
// Run shows a one-field dialog from a script, and the hook set in SetUp fills in and confirms each
// dialog as it appears. The hook is a lambda without captures, so what it should do and what it
// saw both pass through this global. The tests then compare the script's printed value with the
// presets found in the store.
struct Drive {
  int button = 0;        // pressed in the script dialog before OK
  std::string typed;     // into its first field first
  std::string line;      // the line chosen in the preset dialogs
  std::string name;      // the name entered in the save dialog
  std::string shown;     // the first field after the button
};
Drive gDrive;

// Matches the whole line exactly. When nothing matches, the -1 passed on to LB_SETCURSEL clears
// the selection.
int LineIndex(HWND list, const std::string& wanted) {
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[512] = {};
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (wanted == text) return i;
  }
  return -1;
}

class DialogPresetsTest : public ScriptDialogSceneTest {
protected:
  void SetUp() override {
    ScriptDialogSceneTest::SetUp();
    RegisterLister();
    InstallScriptDialogPresets();
    // The struct is global, so one test's button or names would otherwise carry over into the
    // next.
    gDrive = Drive{};
    // Called for the script dialog and again, nested, for the preset dialog that its button opens.
    // The id tells the two apart.
    oldDrive = SetDialogDriveHook([](HWND dialog, int id) {
      if (id == kPresetChoiceDialog || id == kPresetSaveDialog) {
        HWND list = GetDlgItem(dialog, id == kPresetChoiceDialog ? kPresetChoiceList : kPresetSaveList);
        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(LineIndex(list, gDrive.line)), 0);
        if (id == kPresetSaveDialog) SetDlgItemText(dialog, kPresetSaveName, gDrive.name.c_str());
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
      } else {
        // Typed before the button is pressed, so that a save takes the typed value and a load can
        // overwrite it.
        if (!gDrive.typed.empty()) SetWindowText(GetDlgItem(dialog, 1000), gDrive.typed.c_str());
        if (gDrive.button) SendMessage(dialog, WM_COMMAND, gDrive.button, 0);
        char text[64] = {};
        // Read between the button and OK, while the dialog still exists, to catch what a load put
        // into the field.
        GetWindowText(GetDlgItem(dialog, 1000), text, sizeof text);
        gDrive.shown = text;
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
      }
      // If OK was refused the dialog would wait for ever, so it is ended here.
      if (IsDialogRunning(dialog)) EndDialog(dialog, 0);
    });
  }
  void TearDown() override {
    SetDialogDriveHook(oldDrive);
    TheScriptDialogWindowHooks.presetButton = nullptr;
    ScriptDialogSceneTest::TearDown();
  }
  std::string Run() {
    ScriptRun run(0, scene.get());
    // The title and the dialog's name "cam" together give the settings type "Cam Export.cam" that
    // SavedN looks for.
    run.interp.SetScriptIdentity("Cam Export", "", "Exporters");
    // Only the question with id -1 is answered, with 1; the rest get kNoAnswer.
    SetDialogAnswerHook([](int id, const char*, const char*) { return id == -1 ? 1 : kNoAnswer; });
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // The closing d.n prints the field's value after the dialog, which becomes the result of Run.
    // Untouched it would be 5.
    const std::string out = run.Output("d = NewDialog(\"cam\") d.Int(\"n\", \"N\", 0, 5, 10) d.Show() d.n");
    TheWFPStore->Accept("run");
    return out;
  }
  WFPreset* Category(int source) {
    WFPStore* s = TheWFPStore;
    WFPreset* current = s->FindChild(s->Source(source), "Current", "CompletePreset", 1);
    return s->FindChildOfType(current, "Exporters", "Exporters", 1);
  }
  // Gives -1 if the preset, its settings or the value is missing. The field's range is 0 to 10, so
  // this can't pass for a saved number.
  static double SavedN(WFPreset* holder) {
    WFPreset* settings = holder ? holder->FindChildByType("Cam Export.cam") : nullptr;
    const WFValue* v = settings ? settings->FindValuePtr("n") : nullptr;
    return v ? v->dval : -1;
  }
  static std::string FullName(const WFPreset* p) {
    Str full;
    WFPreset::GetFullName(p, &full);
    return full.Text();
  }
  DialogDriveHook oldDrive = nullptr;
};

TEST_F(DialogPresetsTest, SavingIntoTheScenesListMakesAStageReadyPreset) {
  WFPreset* f = Category(WFSRC_SCENE);
  ASSERT_NE(f, nullptr);
  gDrive.button = 2567;
  gDrive.typed = "7";
  // The preset dialogs list presets by full name, so the line to choose is built the same way.
  gDrive.line = FullName(f);
  gDrive.name = "Seven";
  EXPECT_EQ(Run(), "7");
  const int at = f->FindChildIndexByName("Seven");
  ASSERT_GE(at, 0);
  WFPreset* t = f->Child(at);
  EXPECT_STREQ(t->type.Text(), "Cam Export");
  EXPECT_EQ(SavedN(t), 7);
  Str exporter;
  EXPECT_TRUE(t->GetStr("Exporter name", &exporter));
  EXPECT_STREQ(exporter.Text(), "Cam Export");
  // Starts at -1 so that the 0 expected below must have been read from the preset.
  int64_t source = -1;
  EXPECT_TRUE(t->GetI64("SourcePresetID", &source));
  EXPECT_EQ(source, 0);
}

TEST_F(DialogPresetsTest, LoadingANamedPresetTakesItsValuesAndName) {
  WFPStore* store = TheWFPStore;
  store->Begin(WFP_BEGIN_TAG);
  WFPreset* user = store->FindChildOfType(store->FindChild(store->Source(WFSRC_USER), "Current", "CompletePreset"),
                                          "Exporters", "Exporters");
  // Builds by hand the shape that a save produces: a named preset typed by the script's title,
  // holding a settings child typed "Cam Export.cam" with n = 2.
  auto* named = new WFPreset;
  named->SetName("Two");
  named->SetType("Cam Export");
  auto* settings = new WFPreset;
  settings->SetName("Cam Export Settings");
  settings->SetType("Cam Export.cam");
  settings->PutValue(WFValue::NewDbl("n", 2));
  named->InsertChild(settings, -1);
  user->InsertChild(named, -1);
  store->Accept("named");
  gDrive.button = 2566;
  gDrive.line = FullName(named);
  // 2 differs from the default 5, so it can only have come from the preset.
  EXPECT_EQ(Run(), "2");
  EXPECT_EQ(gDrive.shown, "2") << "the dialog shows what was loaded";
  WFPreset* f = Category(WFSRC_SCENE);
  const int at = f ? f->FindChildIndexByName("Two") : -1;
  ASSERT_GE(at, 0) << "the scene's settings carry the loaded preset's name";
  // Starts at 0, the value of a preset with no source, so the match with uid shows that the load
  // recorded where it came from.
  int64_t source = 0;
  EXPECT_TRUE(f->Child(at)->GetI64("SourcePresetID", &source));
  EXPECT_EQ(source, named->uid);
}

TEST_F(DialogPresetsTest, ControlsCarryTheScriptsTooltips) {
  // Static because the hook lambda can't capture; cleared in case the test runs again in the same
  // process.
  static std::string tip;
  tip.clear();
  // Replaces the hook from SetUp without keeping it. TearDown restores the one saved before SetUp,
  // so nothing is left installed.
  SetDialogDriveHook([](HWND dialog, int) {
    MyToolTipInfo* info = ToolTipInfoOf(GetDlgItem(dialog, 1000));
    // A control without a tooltip gives "none", which tells it apart from a hook that never ran
    // and left the text empty.
    tip = info ? info->text.Text() : "none";
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  ScriptRun run(0, scene.get());
  run.interp.SetScriptIdentity("Cam Export", "", "Exporters");
  SetDialogAnswerHook([](int id, const char*, const char*) { return id == -1 ? 1 : kNoAnswer; });
  run.Output("d = NewDialog(\"cam\") d.Int(\"n\", \"N\", 0, 5, 10) d.SetToolTip(\"n\", \"How many\") d.Show()");
  EXPECT_EQ(tip, "How many");
}

}  // namespace
