// The attribute tables and the user-defined attributes of the scene's
// script objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/binkey.h"
#include "script/attrtable.h"
#include "script/sceneitems.h"
#include "script/tests/scenescript.h"
#include "script/values.h"

namespace {

// The helpers build one keyed channel with known contents and sample it, so that a test can tell a
// changed key count from a changed curve.
class SceneAttrTest : public SceneScriptTest {
protected:
  // A tracker whose sizeuv channel has keys at frames 0, 10 and 20.
  int KeyedTracker() {
    const int t = scene.CreateTracker(0);
    GenKeyChan chan;
    chan.Attach(&scene, 2, A_TRACKER, t, TrkF::SizeWH);
    // Clears the channel first so that the tests can count from exactly three keys.
    chan.DeleteKeys(0, 8, 0);
    chan.SetKey2(0, 0.02, 0.01);
    chan.SetKey2(10, 0.06, 0.03);
    chan.SetKey2(20, 0.03, 0.05);
    // Only the middle key gets type 3, so a script that reads 3 has really reached the key at
    // frame 10.
    for (int k = 0; k < 3; ++k) chan.SetKeyType(k, k == 1 ? 3 : 0);
    return t;
  }
  // Samples 27 frames, from two before the first key to four after the last, with two numbers for
  // each. Index i in a failure message therefore belongs to frame i / 2 - 2: index 24 is the first
  // number at frame 10.
  std::vector<double> Sizes(int t) {
    GenKeyChan chan;
    chan.Attach(&scene, 2, A_TRACKER, t, TrkF::SizeWH);
    std::vector<double> all;
    for (int f = -2; f <= 24; ++f) {
      double xy[2];
      chan.Eval2(f, xy);
      all.push_back(xy[0]);
      all.push_back(xy[1]);
    }
    return all;
  }
  // Attaches afresh so that the count comes from what the scene holds after the script's writes.
  int KeyCount(int t) {
    GenKeyChan chan;
    chan.Attach(&scene, 2, A_TRACKER, t, TrkF::SizeWH);
    return chan.KeyCount();
  }
};

// A per-frame list of the shot (element = the frame, value 10 x frame) read
// through records with and without the interlaced-fields flag.
TEST_F(SceneAttrTest, TheFrameIsRoundedAndHalvedOnInterlacedShots) {
  // The current field count is the first free index, so the test list is added behind the shot's
  // real fields and overwrites none of them.
  const int field = scene.GetCount(A_SHOT, 0);
  scene.NewList(DT_DBL, nullptr, 8, A_SHOT, 0, field);
  for (int f = 0; f < 30; ++f) {
    const double v = 10.0 * f;
    scene.Set(DT_DBL, &v, 8, A_SHOT, 0, field, f);
  }
  const TmsAttr table[] = {{"perFrame", 0, field, -2, 0}, {"perField", kAttrFields, field, -2, 0}, {}};
  // The frame is rounded first and halved afterwards, dropping the remainder. Frame 12.6 becomes
  // 13 and reads 130; with the fields flag, 13 / 2 gives element 6 and reads 60. Frame 11 gives
  // element 5, where halving before rounding would give 6. A tie goes to the even frame, 12.5 to
  // 12. Only interlace modes 1 and 2 halve; 0 and 3 do not.
  const struct {
    int interlace;
    double frame;
    double perFrame, perField;
  } cases[] = {{0, 12.6, 130, 130}, {1, 12.6, 130, 60}, {2, 12.6, 130, 60},
               {3, 12.6, 130, 130}, {1, 12.5, 120, 60}, {2, 11, 110, 50}};
  for (const auto& c : cases) {
    scene.SetInt(c.interlace, A_SHOT, 0, ShotF::Interlace);
    ScriptRun run(0, &scene);
    // The table lookup takes its frame from the interpreter's frame variable, so it is set here
    // directly, without running a script.
    run.interp.frameVar->Assign(NewDoubleThing(&run.interp, 0, c.frame));
    TmsHold a(run.interp.GetTableAttr("perFrame", table, 1, A_SHOT, 0, -1));
    TmsHold b(run.interp.GetTableAttr("perField", table, 1, A_SHOT, 0, -1));
    ASSERT_TRUE(a.get() && b.get()) << c.interlace;
    EXPECT_EQ(a->ToDouble(), c.perFrame) << c.interlace << " " << c.frame;
    EXPECT_EQ(b->ToDouble(), c.perField) << c.interlace << " " << c.frame;
  }
}

// The suffix is split off the name and asks about the channel at the current frame: the same
// IsKeyed gives 1 at frame 10, where there is a key, and 0 at frame 5, between two keys.
TEST_F(SceneAttrTest, KeySuffixesReadTheChannel) {
  const int t = KeyedTracker();
  auto run = Run("frame = 10 a = Trk[1].sizeuv b = Trk[1].sizeuvIsKeyed c = Trk[1].sizeuvAnimated "
                 "d = Trk[1].sizeuvKeyType frame = 5 e = Trk[1].sizeuvIsKeyed f = Trk[1].Animated "
                 "g = Trk[1].nmIsKeyed");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), "{0.06,0.03}");
  EXPECT_EQ(Text(*run, "b"), "1");
  EXPECT_EQ(Text(*run, "c"), "1");
  EXPECT_EQ(Text(*run, "d"), "3");
  EXPECT_EQ(Text(*run, "e"), "0");
  EXPECT_EQ(Text(*run, "f"), "none");  // "Animated" alone is a plain name
  Str name;
  scene.GetString(&name, A_TRACKER, t, TrkF::Name);
  EXPECT_EQ(Text(*run, "g"), name.Text());  // no channel: the plain value
}

// A positive value, 2.6 as well as 1, adds a key if the frame has none, so frame 10 stays at three
// keys. Zero removes the key at the frame, and -1 removes that key and the later ones: at frame 10
// the keys at 10 and 20 go and the one at 0 stays. Setting a key type never adds a key. Where
// curveKept is false the curve is simply not compared.
TEST_F(SceneAttrTest, KeyingWritesKeepTheCurveOrLeaveOneDefaultKey) {
  const struct {
    const char* script;
    int keys;
    bool curveKept;
  } cases[] = {
      {"frame = 5 Trk[1].sizeuvIsKeyed = 1", 4, true},
      {"frame = 13 Trk[1].sizeuvIsKeyed = 1 frame = 17 Trk[1].sizeuvIsKeyed = 2.6", 5, true},
      {"frame = 10 Trk[1].sizeuvIsKeyed = 1", 3, true},
      {"frame = 10 Trk[1].sizeuvIsKeyed = 0", 2, false},
      {"frame = 10 Trk[1].sizeuvIsKeyed = -1", 1, false},
      {"frame = 0 Trk[1].sizeuvIsKeyed = -1", 1, false},
      {"frame = 10 Trk[1].sizeuvKeyType = 1 frame = 5 Trk[1].sizeuvKeyType = 1", 3, false},
  };
  for (const auto& c : cases) {
    // Each script changes the keys, so every case starts from a new scene and a freshly keyed
    // tracker, and the curve is sampled before the script runs.
    NewScene(&scene);
    const int t = KeyedTracker();
    const std::vector<double> before = Sizes(t);
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), "") << c.script;
    EXPECT_EQ(KeyCount(t), c.keys) << c.script;
    if (c.curveKept) {
      const std::vector<double> after = Sizes(t);
      // The tight tolerance covers the frames between keys too: an added key must take over the
      // slope of the curve at its frame and not just its value.
      for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-15) << c.script << " at " << i;
    }
  }
  // Deleting from the first key on leaves the default at frame 0.
  NewScene(&scene);
  const int t = KeyedTracker();
  GenKey def;
  scene.GetDefault(DT_GENKEY, &def, sizeof def, A_TRACKER, t, TrkF::SizeWH);
  auto run = Run("frame = 0 Trk[1].sizeuvIsKeyed = -1");
  GenKeyChan chan;
  chan.Attach(&scene, 2, A_TRACKER, t, TrkF::SizeWH);
  // Removing every key still leaves one, because the channel gets its default back. This check
  // stops the test before Keys()[0] is read from an empty list.
  ASSERT_EQ(chan.KeyCount(), 1);
  EXPECT_EQ(chan.Keys()[0].frame, 0);
  EXPECT_EQ(chan.Keys()[0].x, def.x);
  EXPECT_EQ(chan.Keys()[0].y, def.y);
  // A key type lands on the key at the frame only.
  NewScene(&scene);
  const int u = KeyedTracker();
  auto typed = Run("frame = 10 Trk[1].sizeuvKeyType = 1 frame = 5 Trk[1].sizeuvKeyType = 1");
  // The scene was replaced above, so the channel is attached again before reading. Key 1 is the
  // one at frame 10 and has gone from type 3 to 1, while the write at frame 5 found no key and did
  // nothing.
  chan.Attach(&scene, 2, A_TRACKER, u, TrkF::SizeWH);
  EXPECT_EQ(chan.GetKeyType(1), 1);
  EXPECT_EQ(chan.GetKeyType(0), 0);
  EXPECT_EQ(chan.KeyCount(), 3);
}

// Vectors are converted on the way in and back on the way out. Mode 0 stores (x, y, z) as it is,
// mode 1 stores (x, -z, y) and mode 2 (x, z, y), so (1, 2, 3) becomes (1, -3, 2) or (1, 3, 2). A
// script mode of -1 defers to the scene's own mode. An unknown mode is reported and treated as 0.
TEST_F(SceneAttrTest, PositionsFollowTheScriptAxes) {
  const struct {
    int sceneMode;
    const char* mode;
    const char* stored;
    const char* report;
  } cases[] = {
      {0, "0", "{1,2,3}", ""},
      {0, "1", "{1,-3,2}", ""},
      {0, "2", "{1,3,2}", ""},
      {1, "-1", "{1,-3,2}", ""},
      {2, "-1", "{1,3,2}", ""},
      {0, "7", "{1,2,3}", "Axis mode 7 in axisMode is not 0, 1 or 2; Z up is used.\n"},
  };
  for (const auto& c : cases) {
    NewScene(&scene);
    scene.CreateTracker(0);
    scene.SetInt(c.sceneMode, A_SCENE, ScnF::AxisMode);
    auto run = Run(std::string("axisMode = ") + c.mode + " Trk[1].lockCoord = Vector(1, 2, 3) back = Trk[1].lockCoord");
    // With the bad mode the run ends before back is assigned, so the round trip is compared only
    // for the modes that exist.
    if (!*c.report) {
      EXPECT_EQ(Text(*run, "back"), "{1,2,3}") << c.mode;
    }
    // Only the beginning of the report is compared, so lines that follow the axis message do not
    // matter.
    EXPECT_EQ(Reports(*run).substr(0, std::string(c.report).size()), c.report) << c.mode;
    // A bad axis mode ends the run after the write: read the store apart.
    EXPECT_EQ(Text(*Run("stored = Trk[1].lockPos"), "stored"), c.stored) << c.mode;
  }
}

// Text gives its leading number, whole-number fields round (2.6 to 3), and a number written to a
// name becomes text with ten digits. A single number cannot fill a pair, so sizeuv keeps its
// default. In the last case isDone blocks kind without a report while gain is still written, hence
// 0 followed by 9.
TEST_F(SceneAttrTest, WritesConvertOrAreRefused) {
  scene.CreateTracker(0);
  const struct {
    const char* script;
    const char* read;
    const char* value;
    const char* report;
  } cases[] = {
      {"Trk[1].gain = \"2.5abc\"", "Trk[1].gain", "2.5", ""},
      {"Trk[1].kind = 2.6", "Trk[1].kind", "3", ""},
      {"Trk[1].nm = 1 / 3", "Trk[1].nm", "0.3333333333", ""},
      {"Trk[1].rotationTolerance = 90", "Trk[1].rotationTolerance", "90", ""},
      {"Trk[1].sizeuv = 3", "Trk[1].sizeuv", "{0.02,0.01125}", "Can't assign to this object\n"},
      {"Trk[1].uniqueID = \"5\"", "Trk[1].uniqueID == \"5\"", "0", "Can't assign to this object\n"},
      {"Trk[1].direction = 1", "Trk[1].direction", "1", ""},
      {"Trk[1].noSuchName = 1", "Trk[1].noSuchName", "none", "Can't assign to this object\n"},
      {"Trk[1].isDone = 1 Trk[1].kind = 4 Trk[1].gain = 9", "(Trk[1].kind Trk[1].gain)", "09", ""},
  };
  for (const auto& c : cases) {
    // All cases use the same tracker, so the done flag and the kind are put back first; a flag
    // left set would block later writes to kind.
    scene.SetInt(0, A_TRACKER, 0, TrkF::IsDone);
    scene.SetInt(0, A_TRACKER, 0, TrkF::Kind);
    auto run = Run(std::string(c.script) + " r = \"\" " + c.read);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    // A refused write ends the first run before its own read, so the value is read again in a
    // separate run.
    auto check = Run(std::string("r = ") + c.read);
    EXPECT_EQ(Text(*check, "r"), c.value) << c.script;
  }
  // Angles are stored in radians.
  EXPECT_NEAR(scene.GetDouble(A_TRACKER, 0, TrkF::PlanarRotTolerance), 1.5707963267948966, 1e-15);
}

TEST_F(SceneAttrTest, ARowThatIsGoneReportsAndChangesNothing) {
  scene.CreateTracker(0);
  auto run = Run("Trk.AddAttr(\"score\", 5) t = Trk[1] delete t");
  EXPECT_EQ(Reports(*run), "");
  // The script's delete only queues the row. The tracker is really removed here, while the script
  // variable t still holds its object.
  run->interp.FlushPendingDeletes();
  ASSERT_EQ(scene.GetCount(A_TRACKER), 0);
  QilTrkThing* held = dynamic_cast<QilTrkThing*>(run->interp.GetGlobal("t")->Evaluate());
  ASSERT_NE(held, nullptr);
  // With no trackers left, row 0 is just past the end, 5 lies far beyond it and -3 below it, so
  // the check must cover both ends of the range.
  for (int row : {0, 5, -3}) {
    held->row = row;
    // The names cover a plain number, a text, a key suffix and a user attribute. The row has to be
    // checked ahead of all these routes, including score, whose default is defined for the kind
    // and would otherwise be found without a row.
    for (const char* name : {"gain", "nm", "sizeuvIsKeyed", "score"}) {
      run->reports.boxes.clear();
      TmsHold read(held->GetAttr(name, 7));
      EXPECT_EQ(read.get(), nullptr) << name;
      TmsHold one(NewDoubleThing(&run->interp, 0, 1));
      EXPECT_EQ(held->SetAttr(name, one.get(), nullptr), 0) << name;
      // One line comes from the read and one from the write, since the boxes are emptied for each
      // name.
      EXPECT_EQ(Reports(*run), "scene item no longer exists\nscene item no longer exists\n") << name << row;
    }
  }
  EXPECT_EQ(scene.GetCount(A_TRACKER), 0);
}

// Names ignore case. A row without a value of its own reads the kind's default, so defining score
// again as 6 changes object 1 but not object 2, which keeps its 1: the result is 6, 1, 6. RemAttr
// drops the default and the rows' values together. A vector is no valid default and is ignored
// without a report, whereas a vector written to a row is refused with one.
TEST_F(SceneAttrTest, UserAttributesOfAKind) {
  scene.NewObject(1);
  scene.NewObject(1);
  const struct {
    const char* script;
    const char* values;
    const char* report;
  } cases[] = {
      {"Obj.AddAttr(\"score\", 5) r = (Obj[1].score Obj[2].SCORE Obj[3].Score)", "555", ""},
      {"Obj.AddAttr(\"score\", 5) Obj[1].score = \"top\" r = (Obj[1].score Obj[2].score)", "top5", ""},
      {"Obj.AddAttr(\"score\", 5) Obj[2].score = 1 Obj.AddAttr(\"Score\", 6) r = (Obj[1].score Obj[2].score "
       "Obj.DefAttr(\"SCORE\"))",
       "616", ""},
      {"Obj.AddAttr(\"score\", 5) Obj[1].score = 2 Obj.RemAttr(\"SCORE\") r = (\"[\" Obj[1].score Obj[2].score "
       "Obj.DefAttr(\"score\") \"]\")",
       "[]", ""},
      {"Obj.AddAttr(\"score\", Vector(1, 2, 3)) r = (\"[\" Obj.DefAttr(\"score\") Obj[1].score \"]\")", "[]", ""},
      {"Obj[1].score = 3 r = Obj[1].score", "none", "Can't assign to this object\n"},
      {"r = 1 Obj.AddAttr(\"score\")", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1 Obj.AddAttr(5, 5)", "1", "Call, but not a function, or no member functions\n"},
      {"r = 1 Cam.AddAttr(\"score\", 5)", "1", "Call, but not a function, or no member functions\n"},
      {"Obj.AddAttr(\"score\", 5) r = Obj[1].score Obj[1].score = Vector(1, 2, 3)", "5",
       "Can't assign to this object\n"},
  };
  for (const auto& c : cases) {
    NewScene(&scene);
    scene.NewObject(1);
    scene.NewObject(1);
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    EXPECT_EQ(Text(*run, "r"), c.values) << c.script;
  }
  // A refused value leaves the row without an empty entry of that name.
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, 0, ObjF::Attributes), 0);
}

// The user attribute is looked up before the table, again without regard to case. Reads and writes
// of gain both go to it, and the tracker's own field keeps the 1.5 set here.
TEST_F(SceneAttrTest, AUserAttributeHidesTheTableOne) {
  const int t = scene.CreateTracker(0);
  scene.SetDouble(1.5, A_TRACKER, t, TrkF::Gain);
  auto run = Run("Trk.AddAttr(\"GAIN\", 7) a = Trk[1].gain Trk[1].gain = 9 b = Trk[1].gain");
  EXPECT_EQ(Reports(*run), "");
  EXPECT_EQ(Text(*run, "a"), "7");
  EXPECT_EQ(Text(*run, "b"), "9");
  EXPECT_EQ(scene.GetDouble(A_TRACKER, t, TrkF::Gain), 1.5);
}

TEST_F(SceneAttrTest, TheSceneSettingsThroughTheirTable) {
  int64_t id = 0;
  scene.Get(DT_LONG, &id, 8, A_SCENE, ScnF::UniqueId);
  // Setting r to 1 first tells two outcomes apart: a refused write leaves the 1, while reading an
  // unknown name succeeds quietly and replaces it with none. The two vertex size names lead to one
  // setting, so 3 written through the first is read through the second.
  const struct {
    std::string script;
    const char* value;
    const char* report;
  } cases[] = {
      {"Scene.axisMode = 2 r = Scene.axisMode", "2", ""},
      {"Scene.perspMeshVertexSize = 3 r = Scene.perspBigVertexSize", "3", ""},
      {"r = (Scene.uniqueID == \"" + std::to_string(id) + "\")", "1", ""},
      {"r = 1 Scene.uniqueID = \"5\"", "1", "Can't assign to this object\n"},
      {"r = 1 r = Scene.noSuchSetting", "none", ""},
      {"r = 1 Scene.noSuchSetting = 2", "1", "Can't assign to this object\n"},
  };
  for (const auto& c : cases) {
    auto run = Run(c.script);
    EXPECT_EQ(Reports(*run), c.report) << c.script;
    EXPECT_EQ(Text(*run, "r"), c.value) << c.script;
  }
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::AxisMode), 2);
  int64_t after = 0;
  scene.Get(DT_LONG, &after, 8, A_SCENE, ScnF::UniqueId);
  EXPECT_EQ(after, id);
}

// Each user-extensible kind keeps its rows' values in its own field.
TEST_F(SceneAttrTest, EveryKindKeepsItsValuesInItsField) {
  const struct {
    const char* list;
    int table, field;
  } kinds[] = {
      {"Shot", A_SHOT, ShotF::Attributes},   {"Trk", A_TRACKER, TrkF::ExtraAttributes},
      {"Obj", A_OBJ, ObjF::Attributes},      {"Mesh", A_MESH, MeshF::Attributes},
      {"Extra", A_HELPER, HelpF::Attributes}, {"Lite", A_LIGHT, LightF::Attributes},
      {"Phase", A_PHASE, PhzF::Attributes},  {"Note", A_NOTE, NoteF::Attributes},
  };
  for (const auto& k : kinds) {
    NewScene(&scene);
    // The new row goes behind those a new scene already has, and scripts count from 1, so row n is
    // item n + 1.
    const int row = scene.GetCount(k.table);
    scene.NewNodeTab(k.table, row);
    const std::string item = std::string(k.list) + "[" + std::to_string(row + 1) + "]";
    auto run = Run(std::string(k.list) + ".AddAttr(\"tag\", \"none\") " + item + ".TAG = \"mine\" r = " + item +
                   ".tag");
    EXPECT_EQ(Reports(*run), "") << k.list;
    EXPECT_EQ(Text(*run, "r"), "mine") << k.list;
    // Element 1 of the row's field holds the value. Reading it from the scene shows that it went
    // into this kind's field with its type, and not just that the script can read it back.
    ASSERT_EQ(scene.GetSafeType(k.table, row, k.field, 1), DT_STR) << k.list;
    EXPECT_EQ(Name(k.table, row, k.field, 1), "mine") << k.list;
  }
  // Splines are defined through a shot's spline list.
  NewScene(&scene);
  scene.NewNodeTab(A_SPLINE, 0);
  scene.SetInt(0, A_SPLINE, 0, SplF::Shot);
  // The list object works from the shot's spline order, so the new spline is entered there unless
  // the shot already has one.
  if (scene.GetSafeCount(A_SHOT, 0, ShotF::Splines) == 0) scene.InsertShotSplineOrder(0, 0, 0);
  ScriptRun run(0, &scene);
  QilShotSplineListThing splines(&run.interp, 0, 0);
  Tab<TmsRef*> args;
  // The test takes its own reference to each argument for the length of the call and gives it back
  // right after.
  args.Add(NewStringThing(&run.interp, "tag", 0)->AddRef());
  args.Add(NewDoubleThing(&run.interp, 0, 4)->AddRef());
  TmsHold none(splines.Call("AddAttr", args, 1));
  for (TmsRef* a : {args[0], args[1]}) a->Release();
  TmsHold spline(splines.ObjectAt(1, 1));
  ASSERT_NE(spline.get(), nullptr);
  TmsHold two(NewDoubleThing(&run.interp, 0, 2));
  // SetAttr returns 1 for an accepted write, where a refused one gives 0. The stored 2 differs
  // from the default of 4, so it must be the row's own value.
  EXPECT_EQ(spline->SetAttr("tag", two.get(), nullptr), 1);
  EXPECT_EQ(scene.GetDouble(A_SPLINE, 0, SplF::Extras, 1), 2);
  EXPECT_TRUE(run.reports.boxes.empty());
}

}  // namespace
