// The scene's script objects as scripts see them: lists, type names,
// comparison, pending deletion and the globals of a run.
#include <gtest/gtest.h>

#include <string>

#include "script/globalthing.h"
#include "script/sceneitems.h"
#include "script/splineinterp.h"
#include "script/tests/scenescript.h"

namespace {

// Checks how scene rows look from a script and from the C++ objects that stand for them: indexing,
// comparison, deletion, the globals of a run and their descriptions. Most tests walk a table of
// scripts, running each in a new interpreter and comparing its reports and the global r. Scripts
// count items from 1 while scene rows count from 0, so Obj[3] is row 2. A delete in a script only
// marks an item in the interpreter's pending lists; the tests then call FlushPendingDeletes
// themselves to change the scene.
class SceneFrameTest : public SceneScriptTest {
protected:
  // Objects named o0 (the camera) .. o(n-1).
  void Objects(int n) {
    // Starts at the current count because a new scene already has its camera at row 0; n is
    // therefore the total and not the number added.
    for (int i = scene.GetCount(A_OBJ); i < n; ++i) scene.NewObject(1);
    for (int i = 0; i < n; ++i) scene.SetString(("o" + std::to_string(i)).c_str(), A_OBJ, i, ObjF::Name);
  }
  std::string ObjNames() {
    std::string all;
    for (int i = 0; i < scene.GetCount(A_OBJ); ++i) all += Name(A_OBJ, i, ObjF::Name) + " ";
    return all;
  }
};

TEST_F(SceneFrameTest, ListIndexesKeysAndTypeNames) {
  Objects(3);
  for (int i = 0; i < 3; ++i)
    scene.SetString(("t" + std::to_string(i)).c_str(), A_TRACKER, scene.CreateTracker(i), TrkF::Name);
  // A fractional index goes to the nearest item: 1.4 gives the first tracker and 1.6 the second.
  // Names match by exact case, and an unknown name gives nothing without a report, while a number
  // out of range or an object as index is reported. The counts 31300 are three objects, one
  // camera, three trackers, no meshes and no notes.
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = (Trk[1.4].nm Trk[1.6].nm Trk[3].nm)", "t0t1t2", ""},
      {"r = Obj[0]", "none", "object index out of range\n"},
      {"r = Trk[4]", "none", "object index out of range\n"},
      {"r = (Trk[\"t2\"].nm \" \" (Obj[\"o2\"] == Obj[3]))", "t2 1", ""},
      {"r = Obj[\"O2\"]", "none", ""},
      {"r = Obj[Obj[1]]", "none", "improper index type\n"},
      {"r = (#Obj #Cam #Trk #Mesh #Note)", "31300", ""},
      {"r = (typeof(Obj[1]) typeof(Obj) typeof(Cam) typeof(Scene) typeof(Global) typeof(Phase))",
       "QilObjQilObjListQilCamListQilSceneQilGlobalQilPhaseList", ""},
      {"r = typeof(Scene.ARGV)", "QilARGVList", ""},
      {"r = Phase[1]", "none", "phase index out of range\n"},
      {"r = Obj.nope(1)", "none", "Call, but not a function, or no member functions\n"},
      {"r = FolderPref[0]", "none", "object index out of range\n"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    EXPECT_EQ(Text(*run, "r"), c.value) << c.script;
  }
}

TEST_F(SceneFrameTest, ComparisonRules) {
  Objects(2);
  scene.CreateTracker(0);
  // Items of different types are simply unequal, but ordering them is an error that leaves r
  // unset. Of the four whole objects compared with themselves only Global is equal, hence 0010;
  // the Obj and Trk lists, Scene and ARGV are not.
  const struct {
    const char* script;
    const char* value;
    const char* report;
  } cases[] = {
      {"r = ((Obj[1] == Obj[1]) (Obj[1] < Obj[2]) (Obj[2] >= Obj[1]) (Obj[1] != Obj[2]))", "1111", ""},
      {"r = ((Obj[1] == Trk[1]) (Obj[1] != Trk[1]))", "01", ""},
      {"r = Obj[1] < Trk[1]", "none", "Mismatched comparison operands\n"},
      {"r = ((Obj == Obj) (Scene == Scene) (Global == Global) (Trk == Trk))", "0010", ""},
      {"a = Scene.ARGV r = (a == a)", "0", ""},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    EXPECT_EQ(Text(*run, "r"), c.value) << c.script;
  }
  // Lists of one owner equal each other; owners order them.
  ScriptRun run(0, &scene);
  // These live on the stack and refer to the interpreter, so run is declared first and is
  // destroyed after them.
  QilObjTrkListThing a(&run.interp, 0, 1), b(&run.interp, 0, 1), c(&run.interp, 0, 3);
  EXPECT_EQ(a.Compare(&b), 0);
  EXPECT_LT(a.Compare(&c), 0);
  QilChecklineThing k1(&run.interp, 0, 2, 5), k2(&run.interp, 0, 2, 7);
  EXPECT_LT(k1.Compare(&k2), 0);
  QilMeshQuadThing q1(&run.interp, 0, 1, 2, 3, 4), q2(&run.interp, 0, 1, 2, 3, 5);
  EXPECT_EQ(q1.Compare(&q1), 0);
  // Quads answer 1 in both directions when they differ, so the result tells equal from unequal but
  // cannot be used to sort them.
  EXPECT_EQ(q1.Compare(&q2), 1);
  EXPECT_EQ(q2.Compare(&q1), 1);
}

TEST_F(SceneFrameTest, DeletionWaitsForTheEndOfTheRun) {
  scene.CreateTracker(0);
  scene.CreateTracker(0);
  scene.CreateTracker(0);
  // A marked tracker still counts in #Trk but is skipped by the for loop, giving 1, 3, Tracker1,
  // Tracker3. Setting willDelete to 0 withdraws the mark, and 0.6 sets it. In the last case Trk[3]
  // is still Tracker3 after Trk[1] is deleted, because no row moves before the flush.
  const struct {
    const char* script;
    const char* value;
    int trackersLeft;
  } cases[] = {
      {"delete Trk[2] r = (Trk[2].willDelete #Trk) for (t in Trk) r = (r t.nm) end", "13Tracker1Tracker3", 2},
      {"delete Trk[2] Trk[2].willDelete = 0 r = Trk[2].willDelete", "0", 3},
      {"Trk[1].willDelete = 0.6 delete Trk[1] r = #Trk", "3", 2},
      {"delete Trk[1] delete Trk[3] r = Trk[3].nm", "Tracker3", 1},
  };
  for (const auto& c : cases) {
    // Clears the trackers of the previous case, so each script finds exactly three.
    NewScene(&scene);
    for (int i = 1; i <= 3; ++i) scene.SetString(("Tracker" + std::to_string(i)).c_str(), A_TRACKER, scene.CreateTracker(0), TrkF::Name);
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), "") << c.script;
    EXPECT_EQ(Text(*run, "r"), c.value) << c.script;
    // The third case marks one tracker through willDelete and again through delete, yet the list
    // must hold it once.
    EXPECT_EQ(run->interp.pendingTrackers.Count(), 3 - c.trackersLeft) << "marked once: " << c.script;
    run->interp.FlushPendingDeletes();
    EXPECT_EQ(scene.GetCount(A_TRACKER), c.trackersLeft) << c.script;
  }
  auto run = Run("r = 1 delete Scene.ARGV");
  EXPECT_EQ(Reports(*run), "Can't delete this type of object\n");
  // A saved preprocessor set waits by its row; a shot's live settings are
  // not deletable.
  QilPrepSetThing saved(&run->interp, 0, A_PREPSET, 3), live(&run->interp, 0, A_SHOT, 3);
  EXPECT_EQ(saved.Delete(), 1);
  EXPECT_EQ(live.Delete(), 0);
  EXPECT_EQ(live.IsDeleted(), 0);
  // The mark must also be readable through the attribute a script would use.
  TmsHold flag(saved.GetAttr("willDelete", 1));
  ASSERT_NE(flag.get(), nullptr);
  EXPECT_EQ(flag->ToDouble(), 1);
  // The refused delete of the shot's settings must leave no entry, although it names the same
  // number 3.
  ASSERT_EQ(run->interp.pendingPrepSets.Count(), 1);
  EXPECT_EQ(run->interp.pendingPrepSets[0], 3);
}

// The camera at row 5 hosts row 1; deleting it and row 2 removes exactly
// those three rows, although the camera's deletion moves the rows after 1.
TEST_F(SceneFrameTest, ACameraTakesItsHostedObjectsAndNothingElse) {
  // Fills rows 0 to 4, so that the new camera lands at row 5.
  Objects(5);
  ObjRef cam = scene.NewCamera();
  ASSERT_EQ(cam.row, 5);
  scene.SetString("cam5", A_OBJ, 5, ObjF::Name);
  scene.SetInt(5, A_OBJ, 1, ObjF::Host);
  // In script terms row 5 is Obj[6] and row 2 is Obj[3]. The hosted row 1, Obj[2], is not marked
  // itself and reads 0; it goes only when its camera is removed.
  auto run = Run("delete Obj[6] delete Obj[3] r = (Obj[6].willDelete Obj[3].willDelete Obj[2].willDelete)");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "r"), "110");
  EXPECT_EQ(scene.GetCount(A_OBJ), 6) << "nothing moves before the run ends";
  run->interp.FlushPendingDeletes();
  // Once rows 1 and 5 are gone, o2 has moved from row 2 to row 1 and row 2 holds o3. A flush that
  // went on using the old number would delete o3 and keep o2.
  EXPECT_EQ(ObjNames(), "o0 o3 o4 ");
}

TEST_F(SceneFrameTest, TheGlobalsOfFullAndLightRuns) {
  // Values other than 0, so that the frame and axis mode read below cannot be confused with those
  // of a run without a scene.
  scene.currentFrame = 7;
  scene.SetInt(1, A_SCENE, ScnF::AxisMode);
  const char* objects[] = {"Obj",   "Cam",    "Trk",   "Mesh",  "Lite", "Shot",      "Scene",      "Extra",
                           "Flex",  "Curve",  "Global", "Phase", "Pref", "ColorPref", "FolderPref", "Note"};
  // A full run defines all the listed objects and a light run none of them, but both have frame,
  // axisMode and rotOrder. The name null exists in both and evaluates to nothing.
  for (int light : {0, 1}) {
    ScriptRun run(light, &scene);
    for (const char* name : objects)
      EXPECT_EQ(run.interp.GetGlobal(name)->Evaluate() != nullptr, light == 0) << name << " light " << light;
    EXPECT_EQ(Text(run, "frame"), "7");
    EXPECT_EQ(Text(run, "axisMode"), "1");
    EXPECT_EQ(Text(run, "rotOrder"), "0");
    EXPECT_EQ(run.interp.GetGlobal("null")->Evaluate(), nullptr);
  }
  // Without a scene the frame and the axis mode are 0.
  ScriptRun bare(1, nullptr);
  EXPECT_EQ(Text(bare, "frame"), "0");
  EXPECT_EQ(Text(bare, "axisMode"), "0");
}

TEST_F(SceneFrameTest, KindsAndDescriptions) {
  ScriptRun run(1, &scene);
  Tamsel* in = &run.interp;
  // The texts do not simply repeat the constructor's numbers: the curve's second number prints one
  // higher, so 2, 0 reads 2.1; the quad's first number, 7, moves to the end; the blip shows only
  // its first. Some lists name their owner, as QilObjTrkList 2 does, and others print just the
  // type.
  const struct {
    TmsRef* thing;
    int kind;
    const char* text;
  } cases[] = {
      {new QilObjThing(in, 0, 4), kTmsObject, "QilObj 4"},
      {new QilKurveThing(in, 0, 2, 0), kTmsObject, "QilKurve 2.1"},
      {new QilPrepSetThing(in, 0, 10, 3), kTmsObject, "QilPrepSet 10/3"},
      {new QilMeshFaceThing(in, 0, 1, 9), kTmsObject, "QilMeshFace 1 9"},
      {new QilMeshQuadThing(in, 0, 7, 1, 2, 3), kTmsObject, "QilMeshQuad 1 2 3 7"},
      {new QilBlipThing(in, 0, 2, 40, 6), kTmsObject, "QilBlip 2"},
      {new QilADCompensatorThing(in, 0, 1, 12), kTmsObject, "QilADCompensator 1 f12"},
      {new QilFolderPrefThing(in, 0, "Scripts"), kTmsObject, "QilFolderPref Scripts"},
      {new QilMEdgeThing(in, 0, 8, 12), kTmsObject, "QilMEdge 8,12"},
      {new QilObjTrkListThing(in, 0, 2), kTmsList, "QilObjTrkList 2"},
      {new QilMeshVtxListThing(in, 0, 2), kTmsList, "QilMeshVtxList"},
      {new QilFlexCurveListThing(in, 0, 2), kTmsList, "QilFlexCurveList"},
      {new QilLensPresetListThing(in, 0), kTmsList, "QilLensPresetList"},
  };
  for (const auto& c : cases) {
    TmsHold hold(c.thing);
    char text[256];
    c.thing->Describe(text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(c.thing->Kind(), c.kind) << c.text;
    // A clone is a separate object and must still describe the same item.
    TmsHold copy(c.thing->Clone());
    copy->Describe(text);
    EXPECT_STREQ(text, c.text) << "the copy names the same item";
  }
  // The interpolator is a list, equal only to itself.
  SplineInterpolatorThing a(in, 0), b(in, 0);
  EXPECT_EQ(a.Kind(), kTmsList);
  EXPECT_EQ(a.Compare(&a), 0);
  EXPECT_NE(a.Compare(&b), 0);
  // Two different interpolators are unequal with opposite signs, so swapping the operands reverses
  // the order.
  EXPECT_EQ(a.Compare(&b), -b.Compare(&a));
}

}  // namespace
