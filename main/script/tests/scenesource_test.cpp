// The presets kept in a scene and the cleanup settings in the scene
// settings, through a real store and a real new scene.
#include "script/scenesource.h"

#include <string>

#include <gtest/gtest.h>

#include "prefs/cleanup.h"
#include "prefs/tests/storetest.h"
#include "prefs/wfvalue.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Runs the store's scene source against a scene that the fixture owns. InstallSceneSource is given
// CurrentScene, so whatever gScene points at when a save or reload runs is the scene used, and a
// test takes the scene away by setting it to null. SaveSource writes the presets into a text field
// of the scene and ReloadSource reads them back. Store changes sit between the store's Begin and
// Accept, scene changes between the scene's own. The cleanup tests move CleanupParams to and from
// other fields of the same scene.
Scene* gScene = nullptr;
Scene* CurrentScene() { return gScene; }

class SceneSourceTest : public StoreTest {
protected:
  SceneSourceTest() : scene(1) {}
  void SetUp() override {
    StoreTest::SetUp();
    InstallSceneSource(CurrentScene);
    gScene = nullptr;  // as at start-up: the store comes before the scene
    WFPStore::Create();
    NewScene(&scene);
    gScene = &scene;
  }
  void TearDown() override {
    // gScene outlives the fixture while the scene it points at is a member, so it is cleared
    // before anything is taken down and CurrentScene can't hand out a scene that is gone.
    gScene = nullptr;
    StoreTest::TearDown();
  }
  WFPreset* SceneSource() { return TheWFPStore->Source(WFSRC_SCENE); }
  // A marker preset appended to the scene source in a store transaction.
  void AddMarker(const char* name) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    auto* p = new WFPreset;
    p->SetName(name);
    // Index -1 appends, which is why the round trip test finds the marker as the last child.
    SceneSource()->InsertChild(p, -1);
    p->PutStr("note", "kept in the scene", "a tooltip");
    TheWFPStore->Accept("Add marker");
  }
  // Accepts whether or not the reload worked, so the store's Begin is closed even when ok is 0. A
  // result of 1 also covers a reload that had no text to read; 0 comes with a message in error.
  int Reload(Str* error) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    int ok = TheWFPStore->ReloadSource(WFSRC_SCENE, error);
    TheWFPStore->Accept("Reload scene presets");
    return ok;
  }
  std::string FieldText() {
    Str text;
    scene.GetString(&text, A_SCENE, ScnF::JsonPresets);
    return text.Text();
  }
  QilI scene;
};

TEST_F(SceneSourceTest, NewSceneHoldsPresetsInField110) {
  EXPECT_EQ(SceneHoldsPresets(&scene), 1);
  EXPECT_EQ(SceneHoldsPresets(nullptr), 0);
  Scene bare;  // an empty root: no tables
  EXPECT_EQ(SceneHoldsPresets(&bare), 0);
}

TEST_F(SceneSourceTest, SaveAndReloadRoundTrip) {
  AddMarker("Marker");
  const int children = SceneSource()->ChildCount();
  // Both counts are taken once the marker is in, so the check for steps + 1 measures the save
  // alone.
  const int steps = scene.undoable.Count();
  Str error;
  ASSERT_EQ(TheWFPStore->SaveSource(WFSRC_SCENE, &error), 1) << error.Text();
  // Its own scene step, with the terminating zero stored.
  ASSERT_EQ(scene.undoable.Count(), steps + 1);
  Str label;
  scene.undoable.Last()->GetName(&label);
  EXPECT_STREQ(label.Text(), "Save presets in scene");
  EXPECT_EQ(scene.holding, 0);
  const std::string text = FieldText();
  EXPECT_EQ(scene.GetLen(A_SCENE, ScnF::JsonPresets), static_cast<int>(text.size()) + 1);
  // Only pieces of the text are looked for, because it also carries a time and can't be compared
  // as a whole.
  EXPECT_NE(text.find("\"QuillmerePresetType\": \"folder\""), std::string::npos);
  EXPECT_NE(text.find("\"source\": \"Scene\""), std::string::npos);
  EXPECT_NE(text.find("\"LocalTime\""), std::string::npos);

  // Emptied, then read back from the scene.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  while (SceneSource()->ChildCount() > 0) SceneSource()->DeleteChild(SceneSource()->ChildCount() - 1);
  TheWFPStore->Accept("Empty");
  // The source is empty at this point, so the children counted below can only have come from the
  // scene's text.
  ASSERT_EQ(Reload(&error), 1) << error.Text();
  EXPECT_TRUE(error.IsEmpty()) << error.Text();
  ASSERT_EQ(SceneSource()->ChildCount(), children);
  WFPreset* marker = SceneSource()->Child(children - 1);
  EXPECT_STREQ(marker->name.Text(), "Marker");
  const WFValue* note = marker->FindValuePtr("note");
  ASSERT_NE(note, nullptr);
  EXPECT_STREQ(note->Text(), "kept in the scene");
  EXPECT_STREQ(TheWFPStore->SourceFileName(WFSRC_SCENE), TheWFPStore->sceneTag);

  // Undoing the scene step restores the empty text.
  scene.Undo(0);
  EXPECT_EQ(FieldText(), "");
}

TEST_F(SceneSourceTest, SaveInsideAnOpenHoldJoinsIt) {
  const int steps = scene.undoable.Count();
  scene.Begin(QM_BEGIN_TAG);
  Str error;
  ASSERT_EQ(SaveSceneSource(&scene, TheWFPStore, WFSRC_SCENE, &error), 1);
  EXPECT_EQ(scene.holding, 1);
  // The save has written the field but recorded no step: with a hold already open, the step and
  // its name belong to whoever opened it.
  EXPECT_EQ(scene.undoable.Count(), steps);
  scene.Accept("Outer step");
  ASSERT_EQ(scene.undoable.Count(), steps + 1);
  Str label;
  scene.undoable.Last()->GetName(&label);
  EXPECT_STREQ(label.Text(), "Outer step");
  EXPECT_FALSE(FieldText().empty());
}

TEST_F(SceneSourceTest, NotPresetTextLeavesTheSourceAlone) {
  AddMarker("Stays");
  const int children = SceneSource()->ChildCount();
  scene.Begin(QM_BEGIN_TAG);
  // This is valid JSON without the marks of a preset file, so it fails later than text that can't
  // be decoded and gives a different message.
  scene.SetString("{\"Presets\": []}", A_SCENE, ScnF::JsonPresets);
  scene.Accept("Hand edit");
  Str error;
  EXPECT_EQ(Reload(&error), 0);
  EXPECT_STREQ(error.Text(), "Not a Quillmere preset file");
  // An equal count shows that a refused text is found out before the old children are dropped.
  EXPECT_EQ(SceneSource()->ChildCount(), children);

  // A field of another type (as a damaged file may bring) is no text
  // either; it never asserts.
  scene.Begin(QM_BEGIN_TAG);
  // Delete and Insert at the same index give a fresh field that can take an integer, and the
  // fields after it keep their numbers.
  scene.Delete(1, A_SCENE, ScnF::JsonPresets);
  scene.Insert(1, A_SCENE, ScnF::JsonPresets);
  scene.SetInt(7, A_SCENE, ScnF::JsonPresets);
  scene.Accept("Damage");
  error.Empty();
  EXPECT_EQ(Reload(&error), 0);
  EXPECT_STREQ(error.Text(), "Couldn't decode the JSON data");
  EXPECT_EQ(SceneSource()->ChildCount(), children);
}

TEST_F(SceneSourceTest, SceneWithoutField110ReadsAndWritesNothing) {
  AddMarker("Stays");
  const int children = SceneSource()->ChildCount();
  scene.Begin(QM_BEGIN_TAG);
  // Cuts the field and everything after it. With 113 fields and the presets in 110, 113 - 110 = 3
  // are deleted, 0 to 109 stay, and the count becomes 110.
  scene.Delete(scene.GetCount(A_SCENE) - ScnF::JsonPresets, A_SCENE, ScnF::JsonPresets);
  scene.Accept("An older scene");
  ASSERT_EQ(scene.GetCount(A_SCENE), ScnF::JsonPresets);
  const int steps = scene.undoable.Count();
  Str error;
  // Having no field to write to counts as success: the save returns 1, records no step and doesn't
  // grow the scene.
  EXPECT_EQ(TheWFPStore->SaveSource(WFSRC_SCENE, &error), 1);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_EQ(scene.GetCount(A_SCENE), ScnF::JsonPresets);
  EXPECT_EQ(Reload(&error), 1);
  EXPECT_TRUE(error.IsEmpty());
  EXPECT_EQ(SceneSource()->ChildCount(), children);
}

TEST_F(SceneSourceTest, NoSceneReadsAndWritesNothing) {
  // The store stays up and only the scene goes away, the state SetUp passes through while the
  // store is created.
  gScene = nullptr;
  Str error;
  EXPECT_EQ(TheWFPStore->SaveSource(WFSRC_SCENE, &error), 1);
  EXPECT_EQ(Reload(&error), 1);
  EXPECT_TRUE(error.IsEmpty());
  EXPECT_EQ(FieldText(), "");
}

TEST_F(SceneSourceTest, CleanupSettingsRoundTrip) {
  CleanupParams p;
  p.badFrameThres = 1.5;
  p.badFraction = 0.25;
  p.totalErrThres = 3.5;
  p.minFrames = 12;
  p.minShift = 7.25;
  p.fixes = 5;
  p.showing = 9;
  scene.Begin(QM_BEGIN_TAG);
  // Set to 0 first, so the 1 read below must have been written by SaveToScene.
  scene.SetInt(0, A_SCENE, ScnF::CleanupStored);
  p.SaveToScene(&scene);
  scene.Accept("Cleanup--save scene settings");
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::CleanupStored), 1);
  EXPECT_EQ(scene.GetDouble(A_SCENE, ScnF::CleanupBadF), 1.5);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::CleanupShowing), 9);

  CleanupParams q;
  q.LoadFromScene(&scene);
  EXPECT_EQ(q.badFrameThres, 1.5);
  EXPECT_EQ(q.badFraction, 0.25);
  EXPECT_EQ(q.totalErrThres, 3.5);
  EXPECT_EQ(q.minFrames, 12);
  EXPECT_EQ(q.minShift, 7.25);
  EXPECT_EQ(q.fixes, 5);
  EXPECT_EQ(q.showing, 9);

  // One recorded step: undoing it brings back the new scene's settings.
  scene.Undo(0);
  // Loads into the same q, so 6 and -326 must replace the 12 and 5 it held.
  q.LoadFromScene(&scene);
  EXPECT_EQ(q.minFrames, 6);
  EXPECT_EQ(q.fixes, -326);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::CleanupStored), 1);
}

TEST_F(SceneSourceTest, NewSceneTakesCleanupSettingsFromPreferences) {
  CleanupParams prefs;
  prefs.minFrames = 21;
  prefs.showing = 3;
  prefs.SaveToPrefs(TheWFPrefs);
  // The fixture's scene was made before these preferences were saved, so a second one is needed to
  // pick them up.
  QilI other(1);
  NewScene(&other);
  CleanupParams q;
  q.LoadFromScene(&other);
  EXPECT_EQ(q.minFrames, 21);
  EXPECT_EQ(q.showing, 3);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::CleanupStored), 1);
}

TEST_F(SceneSourceTest, CleanupFieldsOfAnotherTypeAreKept) {
  scene.Begin(QM_BEGIN_TAG);
  scene.Delete(1, A_SCENE, ScnF::CleanupBadF);
  scene.Insert(1, A_SCENE, ScnF::CleanupBadF);
  scene.SetString("damaged", A_SCENE, ScnF::CleanupBadF);
  scene.Delete(scene.GetCount(A_SCENE) - ScnF::CleanupFixes, A_SCENE, ScnF::CleanupFixes);
  scene.Accept("Damage");
  CleanupParams q;
  // Values that neither scene nor defaults would give, so finding them again shows LoadFromScene
  // left these members alone. One field has the wrong type, the other no longer exists.
  q.badFrameThres = 42;
  q.fixes = 77;
  q.LoadFromScene(&scene);
  EXPECT_EQ(q.badFrameThres, 42);
  EXPECT_EQ(q.fixes, 77);
  EXPECT_EQ(q.badFraction, 0.3);  // field 87 is still there
}

}  // namespace
