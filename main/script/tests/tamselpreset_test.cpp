// Where a script keeps its settings, and the script tools' objects a full
// interpreter defines.
#include <gtest/gtest.h>

#include <string>

#include "core/base/folders.h"
#include "prefs/tests/storetest.h"
#include "scene/qili.h"
#include "script/tamsel.h"
#include "script/tests/scripttestutil.h"

namespace {

// Runs on a store that WFPStore::Create makes after StoreTest::SetUp. Both helpers wrap their work
// in a Begin/Accept pair, because a preset can only be made while a transaction is open.
class ScriptPresetTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    WFPStore::Create();
  }
  // Current / category / name under the source, made in a transaction.
  WFPreset* Make(int src, const char* category, const char* name) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    // The category serves as both name and type. A test may name a category that does not exist
    // yet, since the lookup makes the missing child inside the transaction. With a null name the
    // category preset itself is returned.
    WFPreset* kind = TheWFPStore->FindChildOfType(TheWFPStore->GetCurrent(src), category, category);
    WFPreset* p = name ? TheWFPStore->FindChildOfType(kind, name, name) : kind;
    TheWFPStore->Accept("Make presets");
    return p;
  }
  // Opens the transaction GetScriptPreset needs for create = 1. Calling the interpreter directly,
  // as one check does, shows the same request giving null without one.
  WFPreset* Find(Tamsel& interp, int src, int create) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPreset* p = interp.GetScriptPreset(src, create);
    TheWFPStore->Accept("Find");
    return p;
  }
};

TEST_F(ScriptPresetTest, TheScriptsOwnPresetUnderItsCategoryOrTheBoundOne) {
  // WFSRC_SCENE is used as a source index below, so the store must have more sources than that
  // number.
  ASSERT_GT(TheWFPStore->NSource(), WFSRC_SCENE);
  Tamsel interp(nullptr, 1);
  interp.SetScriptIdentity("Fixer", nullptr, "Tools");
  EXPECT_EQ(Find(interp, WFSRC_USER, 1), nullptr) << "no category: nothing made";
  WFPreset* tools = Make(WFSRC_USER, "Tools", nullptr);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(Find(interp, WFSRC_USER, 0), nullptr) << "not made without create";
  EXPECT_EQ(interp.GetScriptPreset(WFSRC_USER, 1), nullptr) << "nor outside a transaction";
  WFPreset* mine = Find(interp, WFSRC_USER, 1);
  ASSERT_NE(mine, nullptr);
  EXPECT_STREQ(mine->name.Text(), "Fixer");
  EXPECT_STREQ(mine->type.Text(), "Fixer");
  EXPECT_EQ(mine->parent, tools);
  EXPECT_EQ(Find(interp, WFSRC_USER, 1), mine);

  // Made beforehand because the table looks up with create = 0, which finds presets but adds none.
  WFPreset* sceneOwn = Make(WFSRC_SCENE, "Tools", "Fixer");
  WFPreset* bound = Make(WFSRC_USER, "Tools", "Other");
  struct Case {
    int source;
    int64_t presetId;
    WFPreset* want;
  } cases[] = {
      {WFSRC_SCENE, 0, sceneOwn},
      {WFSRC_SCENE, bound->uid, bound},  // the run's bound preset
      {WFSRC_USER, bound->uid, mine},    // only the scene's source is bound
      {WFSRC_SCENE, 12345, sceneOwn},    // a bound preset that has gone
      {-1, 0, nullptr},
      {TheWFPStore->NSource(), 0, nullptr},
  };
  for (const Case& c : cases) {
    // The id stays on the interpreter from one row to the next, so each row sets it, with 0 for no
    // bound preset.
    interp.presetId = c.presetId;
    EXPECT_EQ(Find(interp, c.source, 0), c.want) << c.source << " " << c.presetId;
  }
  // A script without a category has no place, not even under an untyped
  // preset.
  Make(WFSRC_USER, "", nullptr);
  // This interpreter never gets SetScriptIdentity, so its category is unset, although a preset
  // with an empty name now exists that a careless lookup could match.
  Tamsel unnamed(nullptr, 1);
  EXPECT_EQ(Find(unnamed, WFSRC_USER, 1), nullptr);
}

TEST_F(ScriptPresetTest, TheSystemScriptsAreWhereTheFolderPreferenceSaysWhenItResolves) {
  // A global pointer shared with other tests, so it is put back at the end. The checks in between
  // are EXPECTs, which do not return early and skip that.
  char* oldApp = AppFolder;
  AppFolder = const_cast<char*>("/tmp/qmapp");
  const std::string own = user + "/sysscripts/", ownFile = own + "a.tms";
  struct Case {
    const char* preference;
    const char* path;
    // 0 when the path lies in the system script folder in force, 2 when it does not. With the
    // preference set to own, own/a.tms gives 0 and the application's scripts/a.tms gives 2; a
    // preference that does not resolve leaves the application's folder in force, so the same path
    // gives 0 again.
    int origin;
  } cases[] = {
      {"", "/tmp/qmapp/scripts/a.tms", 0},
      {own.c_str(), ownFile.c_str(), 0},
      {own.c_str(), "/tmp/qmapp/scripts/a.tms", 2},
      {"/dev/null/cannot", "/tmp/qmapp/scripts/a.tms", 0},  // does not resolve
  };
  QilI scene(1);
  for (const Case& c : cases) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetListString(c.preference, PREF_FOLDERS, 7);
    TheWFPStore->Accept("Folder");
    Tamsel interp(&scene, 1);
    interp.AddLineSegment(1, 1, c.path);
    Str name;
    // Starts at a value no row expects, so a LocateLine that left it unset would fail the check.
    int origin = -1;
    interp.LocateLine(1, name, &origin);
    EXPECT_EQ(origin, c.origin) << c.preference << " " << c.path;
  }
  AppFolder = oldApp;
}

TEST(TamselToolsTest, AFullInterpreterDefinesTheScriptToolsObjects) {
  struct Case {
    const char* name;
    const char* type;
    int kind;
  } cases[] = {{"NewDialog", "NewDialog", kTmsFunction},
               {"WFPreset", "WFStore", kTmsList},
               {"MockPreset", "MakeMockPreset", kTmsFunction}};
  ScriptReports reports;
  // The second argument chooses the kind: 0 defines the script tools' objects, 1 leaves them out.
  Tamsel full(nullptr, 0), light(nullptr, 1);
  for (const Case& c : cases) {
    TmsRef* v = full.GetGlobal(c.name);
    EXPECT_STREQ(v->TypeName(), c.type);
    EXPECT_EQ(v->Kind(), c.kind) << c.name;
    EXPECT_EQ(v->line, 0);
    EXPECT_EQ(v->interp, &full);
    TmsHold copy(v->Clone());
    EXPECT_STREQ(copy->TypeName(), c.type);
    EXPECT_STREQ(light.GetGlobal(c.name)->TypeName(), "Container") << "a lightweight one has none";
  }
  TmsRef* store = full.GetGlobal("WFPreset");
  EXPECT_EQ(store->Compare(store), 1) << "the store is never equal";
  EXPECT_TRUE(reports.boxes.empty());
  EXPECT_EQ(full.frameVar, full.GetGlobal("frame"));
}

}  // namespace
