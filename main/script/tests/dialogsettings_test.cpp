// A script dialog remembers what the user confirmed: a second showing in
// the same scene starts from it, a scene without its own settings from the
// user's most recent ones, and a value the script sets wins over both.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dlghook.h"
#include "platform/message.h"
#include "platform/tests/wintest.h"
#include "platform/window.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfpreset.h"
#include "prefs/wfpstore.h"
#include "prefs/wfvalue.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "script/dialogthing.h"
#include "script/tests/dialogscene.h"
#include "script/tests/scriptrun.h"
#include "ui/panels/boxer.h"
#include "ui/panels/butt.h"
#include "ui/panels/chekr.h"
#include "ui/vucache.h"

namespace {

// What the first field showed when the dialog opened, and what to type.
struct Drive {
  std::string seen;
  std::string typed;
};
// The drive hook captures nothing, so the tests and the dialog exchange their texts through this
// global.
Drive gDrive;

class DialogSettingsTest : public ScriptDialogSceneTest {
protected:
  void SetUp() override {
    ScriptDialogSceneTest::SetUp();
    // The global outlives a test, so a text left by one would be typed into the next one's
    // dialogs.
    gDrive = Drive{};
    // The hook reads the first field before it types, so seen is what the dialog opened with,
    // whatever goes in afterwards; then it confirms with OK.
    oldDrive = SetDialogDriveHook([](HWND dialog, int) {
      char text[256] = {};
      GetWindowText(GetDlgItem(dialog, 1000), text, sizeof text);
      gDrive.seen = text;
      // An empty text leaves the field as it opened, so OK then confirms the value that was seen.
      if (!gDrive.typed.empty()) SetWindowText(GetDlgItem(dialog, 1000), gDrive.typed.c_str());
      SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
  }
  void TearDown() override {
    SetDialogDriveHook(oldDrive);
    ScriptDialogSceneTest::TearDown();
  }
  // Runs `body` as the script `title` of `category` inside one store change,
  // as the script runners do; the script's output.
  std::string Run(const std::string& body, const char* title = "Cam Export", const char* category = "Exporters",
                  int kind = 1, int64_t preset = 0) {
    ScriptRun run(0, scene.get());
    run.interp.SetScriptIdentity(title, "", category);
    // With 0 the settings go under the scene's own preset for the script; a uid, as the stage test
    // passes, names another preset to hold them.
    run.interp.presetId = preset;
    // The run's reports are recorded; its dialogs open.
    SetDialogAnswerHook([](int id, const char*, const char*) { return id == -1 ? 1 : kNoAnswer; });
    // Leaves before Begin, so a script that does not parse opens no store change that would then
    // stay unaccepted.
    if (!run.Parse(body)) return "parse failed";
    run.interp.scriptKind = kind;
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    const std::string out = run.Run();
    TheWFPStore->Accept("run");
    return out;
  }
  // The names of the settings presets under the scene's preset of the script.
  std::vector<std::string> SceneSettings(const char* title, const char* category) {
    std::vector<std::string> out;
    WFPStore* s = TheWFPStore;
    WFPreset* current = s->FindChild(s->Source(WFSRC_SCENE), "Current", "CompletePreset", 1);
    WFPreset* holder = s->FindChildOfType(s->FindChildOfType(current, category, category, 1), title, title, 1);
    // A null holder, when the scene has no preset for the script, gives an empty list.
    for (int i = 0; holder && i < holder->ChildCount(); ++i)
      out.push_back(std::string(holder->Child(i)->name.Text()) + " : " + holder->Child(i)->type.Text());
    return out;
  }
  DialogDriveHook oldDrive = nullptr;
};

// Item n has the range 0 to 10 and the default 5; the closing d.n makes the value held after the
// dialog the script's output.
const char kIntDialog[] = "d = NewDialog(\"cam\") d.Int(\"n\", \"N\", 0, 5, 10) d.Show() d.n";

TEST_F(DialogSettingsTest, ASecondShowingStartsFromTheConfirmedValues) {
  gDrive.typed = "7";
  EXPECT_EQ(Run(kIntDialog), "7");
  EXPECT_EQ(gDrive.seen, "5") << "the first time the default";
  gDrive.typed.clear();
  EXPECT_EQ(Run(kIntDialog), "7");
  EXPECT_EQ(gDrive.seen, "7");
  EXPECT_EQ(SceneSettings("Cam Export", "Exporters"), std::vector<std::string>{"Cam Export Settings : Cam Export.cam"})
      << "one settings preset, replaced each time";
}

// The first run stores 8. The stage run opens with 8 and confirms 2, which makes 2 the most recent
// value. The last run uses the scene's preset again and must open with 8.
TEST_F(DialogSettingsTest, WithoutSettingsOfItsOwnAStageStartsFromTheMostRecentOnes) {
  gDrive.typed = "8";
  Run(kIntDialog);
  // A preset of its own (as an export stage gives its run) holds nothing
  // yet: the user's last confirmed values come instead.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  auto* stage = new WFPreset;
  stage->SetName("stage");
  stage->SetType("Cam Export");
  TheWFPStore->Source(WFSRC_SCENE)->InsertChild(stage, -1);
  TheWFPStore->Accept("stage");
  gDrive.typed = "2";
  EXPECT_EQ(Run(kIntDialog, "Cam Export", "Exporters", 1, stage->uid), "2");
  EXPECT_EQ(gDrive.seen, "8");
  ASSERT_EQ(stage->ChildCount(), 1) << "the stage now holds its own";
  gDrive.typed.clear();
  Run(kIntDialog);
  EXPECT_EQ(gDrive.seen, "8") << "the scene's own settings beat the most recent (2)";
}

// Writing d.n = 3 before Show beats the stored 9. That run then confirms 3, a number, which the
// String item n of the last run does not take, so it opens with its own default.
TEST_F(DialogSettingsTest, WhatTheScriptSetsWinsAndAValueOfTheWrongKindIsLeft) {
  gDrive.typed = "9";
  Run(kIntDialog);
  gDrive.typed.clear();
  EXPECT_EQ(Run("d = NewDialog(\"cam\") d.Int(\"n\", \"N\", 0, 5, 10) d.n = 3 d.Show() d.n"), "3");
  EXPECT_EQ(gDrive.seen, "3");
  EXPECT_EQ(Run("d = NewDialog(\"cam\") d.String(\"n\", \"N\", \"plain\") d.Show() d.n"), "plain");
  EXPECT_EQ(gDrive.seen, "plain");
}

// No dialog opens in the first script, so nothing is typed; the 4 that the last run shows in place
// of the default 5 comes from the saved settings.
TEST_F(DialogSettingsTest, SaveAttributesStoresTheValuesInTheSceneAndAsTheMostRecent) {
  EXPECT_EQ(Run("d = NewDialog(\"cam\") d.Int(\"n\", \"N\", 0, 5, 10) d.n = 4 d.SaveAttributes() d.n"), "4");
  EXPECT_EQ(SceneSettings("Cam Export", "Exporters"), std::vector<std::string>{"Cam Export Settings : Cam Export.cam"})
      << "saved without the dialog being shown";
  WFPStore* s = TheWFPStore;
  // The most recent settings hang under the category's list, in a preset whose name and type are
  // both the script's title; the settings preset is its one child.
  WFPreset* recent = s->FindChildOfType(s->GetMRUList(nullptr, "Exporters"), "Cam Export", "Cam Export", 1);
  ASSERT_NE(recent, nullptr) << "the most recent settings of the script";
  ASSERT_EQ(recent->ChildCount(), 1);
  const WFValue* n = recent->Child(0)->FindValuePtr("n");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->dval, 4);
  Run(kIntDialog);
  EXPECT_EQ(gDrive.seen, "4") << "a later showing starts from them";
}

// The older keys use the dialog's id without its space, so "my cam" is found under tms.mycam,
// followed by the item's name.
TEST_F(DialogSettingsTest, WithoutSavedSettingsTheOlderFormInTheViewStateIsRead) {
  {
    VuState state;
    VuCache::OpenNamedWindowState(&TheVuCache, &state, "my cam", kVuScriptDialog, 1, nullptr);
    state.SetDouble("tms.mycam.n", 6);
    state.SetString("tms.mycam.s", "kept");
    state.End();
  }
  EXPECT_EQ(Run("d = NewDialog(\"my cam\") d.Int(\"n\", \"N\", 0, 5, 10) d.String(\"s\", \"S\", \"x\") d.Show() "
                "d.s \" \" d.n"),
            "kept 6");
  EXPECT_EQ(gDrive.seen, "6");
}

// The dialog's title goes into the name, and the type is the script's title, a dot and the
// dialog's id. Without a title the script's own title serves, and in the kind 2 case no "Settings"
// is added.
TEST_F(DialogSettingsTest, SettingsAreNamedAfterTheTitleOrTheScript) {
  const struct {
    const char* body;
    const char* script;
    const char* category;
    int kind;
    const char* name;
  } kCases[] = {
      {"d = NewDialog(\"cam\", \"Fancy\") d.Int(\"n\", \"N\", 0, 5, 10) d.Show()", "Cam Export", "Exporters", 1,
       "Fancy Settings : Cam Export.cam"},
      {"d = NewDialog(\"t\") d.Int(\"n\", \"N\", 0, 5, 10) d.Show()", "Tidy", "Tools", 2, "Tidy : Tidy.t"},
  };
  for (const auto& c : kCases) {
    Run(c.body, c.script, c.category, c.kind);
    EXPECT_EQ(SceneSettings(c.script, c.category), std::vector<std::string>{c.name}) << c.script;
  }
}

}  // namespace
