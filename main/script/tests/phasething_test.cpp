// A phase's attributes and members as scripts see them: the kind's
// parameters by the names and signs its table gives in the script's axis
// mode, their key forms, selection, root, target and tracker list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phase/basephase.h"
#include "phase/interface/phase.h"
#include "phase/phasegraph.h"
#include "scene/binkey.h"
#include "script/tests/scenescript.h"

namespace {

constexpr int kKind = 50;

// Parameter 0 is "zpos" Z up and "ypos", shown negated, Y up; 1 an
// animated spinner; 2 an integer; 3 has no definition; 4 a 64-bit value.
class ScriptKind : public BasePhase {
 public:
  using BasePhase::BasePhase;
  void GetTitle(Str* out) override { out->Set("Script Kind"); }
  int GetKind() override { return kKind; }
  void GetDescription(Str* out) override { out->Set("script test kind"); }
  int GetParamTable(const ParamDef** out, int variant) override {
    static const ParamDef zUp[] = {
        {kCtlSpinner, PhzF::ParamBase + 0, "zpos", "-10 10 0.1 1 2"},
        {kCtlSpinner, PhzF::ParamBase + 1, "blend", "0 10 0.1 1 2"},
        {2, PhzF::ParamBase + 2, "steps", "0 300"},
        {1, PhzF::ParamBase + 4, "id", ""},
    };
    static const ParamDef yUp[] = {
        {kCtlSpinner, PhzF::ParamBase + 0, "ypos", "-10 10 0.1 -1 2"},
        {kCtlSpinner, PhzF::ParamBase + 1, "blend", "0 10 0.1 1 2"},
        {2, PhzF::ParamBase + 2, "steps", "0 300"},
        {1, PhzF::ParamBase + 4, "id", ""},
    };
    *out = variant == 1 ? yUp : zUp;
    return 4;
  }
  void InitParams() override {
    scene->SetDouble(2.5, A_PHASE, row, PhzF::ParamBase + 0);
    InitParam(1, 1.0);
    SetParamKey(1, 20, 3.0);
    scene->SetInt(7, A_PHASE, row, PhzF::ParamBase + 2);
    scene->SetString("text", A_PHASE, row, PhzF::ParamBase + 3);
    const int64_t id = 123;
    scene->Set(DT_LONG, &id, sizeof id, A_PHASE, row, PhzF::ParamBase + 4);
  }
};
Phase* MakeScriptKind(QilScene* s, int r) { return new ScriptKind(s, r); }

// Exactly two phases of the kind, rows 0 and 1, named Phase1 and Phase2.
class PhaseThingTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    SetPhaseMakerForTest(kKind, MakeScriptKind);
    while (scene.GetCount(A_PHASE) > 0) DeletePhase(&scene, scene.GetCount(A_PHASE) - 1);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(NewPhase(&scene, kKind), i);
      SetPhaseName(&scene, i, i == 0 ? "Phase1" : "Phase2");
    }
  }
  void TearDown() override {
    SetPhaseMakerForTest(kKind, nullptr);
    SceneScriptTest::TearDown();
  }
  // The script's "r" and what it reported.
  void Expect(const std::string& script, const char* r, const char* report = "") {
    auto run = Run(script);
    EXPECT_EQ(Reports(*run), report) << script;
    EXPECT_EQ(Text(*run, "r"), r) << script;
  }
  // The animated parameter's value at each frame from 0 to 30.
  std::vector<double> Blend() {
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_PHASE, 0, PhzF::ParamBase + 1);
    std::vector<double> v;
    for (int f = 0; f <= 30; ++f) v.push_back(chan.Eval1(f));
    return v;
  }
  int BlendKeys() { return scene.GetCount(A_PHASE, 0, PhzF::ParamBase + 1); }
};

TEST_F(PhaseThingTest, TheListCountsIndexesAndKeysThePhases) {
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = #Phase", "2", ""},
      {"r = (Phase[\"Phase2\"] == Phase[2])", "1", ""},
      {"r = 1 r = Phase[3]", "none", "phase index out of range\n"},
      {"r = 1 r = Phase[0]", "none", "phase index out of range\n"},
      {"r = (typeof(Phase[2]) (Phase[2] == Phase[1]) (Phase[2.0 * 1] == Phase[2]))", "QilPhase01", ""},
      {"r = Phase[\"Phase3\"]", "none", ""},
  };
  for (const auto& c : cases) Expect(c.script, c.r, c.report);
}

// Names, signs and stored types of the parameters in both axis modes; the
// value stored after the script ran.
TEST_F(PhaseThingTest, ParametersAnswerByTheirNameAndSignInTheAxisMode) {
  const struct {
    const char* script;
    const char* r;
    double stored;  // parameter 0 afterwards
  } cases[] = {
      {"axisMode = 0 r = Phase[1].zpos", "2.5", 2.5},
      {"axisMode = 0 r = Phase[1].ypos", "none", 2.5},
      {"axisMode = 1 r = Phase[1].ypos", "-2.5", 2.5},
      {"axisMode = 0.6 r = Phase[1].zpos", "none", 2.5},
      {"axisMode = 1 Phase[1].ypos = -4 r = Phase[1].ypos", "-4", 4},
      {"axisMode = 0 Phase[1].zpos = -4 r = Phase[1].zpos", "-4", -4},
      {"axisMode = 0 Phase[1].zpos = 99 r = Phase[1].zpos", "99", 99},  // not held to the spinner's range
      {"axisMode = 1 r = (Phase[1].ParamSign(1) Phase[1].ParamName(1))", "-1ypos", 2.5},
      {"axisMode = 0 r = (Phase[1].ParamSign(1) Phase[1].ParamName(1))", "1zpos", 2.5},
      {"r = (Phase[1].NParam() Phase[1].ParamName(4) Phase[1].Param3)", "5Param3text", 2.5},
      {"r = (Phase[1].ParamSign(6) \"/\" Phase[1].ParamName(0) \"/\" Phase[1].ParamSign(4))", "0//1", 2.5},
      {"r = Phase[1].steps Phase[1].steps = 3.6 r = (r Phase[1].steps)", "74", 2.5},
      {"r = Phase[1].id Phase[1].id = \"-42\" r = (r \"/\" Phase[1].id)", "123/-42", 2.5},
      {"Phase[1].Param3 = 5 r = Phase[1].Param3", "5", 2.5},
  };
  for (const auto& c : cases) {
    Expect(c.script, c.r);
    EXPECT_DOUBLE_EQ(scene.GetDouble(A_PHASE, 0, PhzF::ParamBase), c.stored) << c.script;
    scene.SetDouble(2.5, A_PHASE, 0, PhzF::ParamBase);
  }
  int64_t id = 0;
  scene.Get(DT_LONG, &id, sizeof id, A_PHASE, 0, PhzF::ParamBase + 4);
  EXPECT_EQ(id, -42);
}

TEST_F(PhaseThingTest, KeyFormsAddAndDeleteKeysWithoutMovingTheCurve) {
  const std::vector<double> before = Blend();
  Expect("frame = 10 r = (Phase[1].blendIsKeyed Phase[1].blendKeyType Phase[1].zposIsKeyed)", "0-1");
  Expect("frame = 10 v = Phase[1].blend Phase[1].blendIsKeyed = 1 r = ((Phase[1].blend == v) Phase[1].blendIsKeyed)",
         "11");
  EXPECT_EQ(BlendKeys(), 3);
  const std::vector<double> after = Blend();
  for (int f = 0; f <= 30; ++f) EXPECT_NEAR(after[f], before[f], 1e-12) << f;  // the new key holds the curve's value
  Expect("frame = 10 Phase[1].blendIsKeyed = 1 r = 1", "1");
  EXPECT_EQ(BlendKeys(), 3);
  Expect("frame = 20 Phase[1].blendKeyType = 2 r = Phase[1].blendKeyType", "2");
  Expect("frame = 5 Phase[1].blendKeyType = 2 r = Phase[1].blendKeyType", "-1");
  Expect("frame = 20 Phase[1].blendIsKeyed = 0 r = Phase[1].blendIsKeyed", "0");
  Expect("frame = 10 Phase[1].blendIsKeyed = 0 frame = 0 Phase[1].blendIsKeyed = 0 r = Phase[1].blendIsKeyed", "1");
  EXPECT_EQ(BlendKeys(), 1);  // the default value is left as a key at frame 0
  EXPECT_EQ(Blend(), std::vector<double>(31, 1.0));
  Expect("frame = 30 Phase[1].blend = 6 frame = 15 r = Phase[1].blend", "3.5");
}

TEST_F(PhaseThingTest, SelectionAndRootFollowTheAssignedValues) {
  const int third = NewPhase(&scene, kKind);
  ASSERT_EQ(third, 2);
  SetPhaseSelected(&scene, 0, true);
  SetPhaseSelected(&scene, 1, true);
  Expect("Phase[3].isSel = 1 r = (Phase[1].isSel Phase[2].isSelected Phase[3].isSel)", "001");
  Expect("Phase[1].isSelected = 1 r = (Phase[1].isSel Phase[3].isSel)", "11");
  Expect("Phase[3].isSelected = 0 r = (Phase[1].isSel Phase[3].isSel)", "10");
  Expect("Phase[2].isSel = 2 r = (Phase[1].isSel Phase[2].isSel)", "11");
  SetRootPhase(&scene, 1);
  Expect("Phase[1].isRoot = 0 r = (Phase[1].isRoot Phase[2].isRoot)", "01");
  Expect("Phase[2].isRoot = 0 r = (Phase[2].isRoot typeof(Scene.rootPhase))", "0null");
  EXPECT_EQ(GetRootPhase(&scene), -1);
  Expect("Phase[3].isRoot = 1 r = (Scene.rootPhase == Phase[3])", "1");
}

TEST_F(PhaseThingTest, CodeNamesTargetAndUserAttributes) {
  scene.SetInt(1, A_PHASE, 0, PhzF::HasBeenRun);
  const struct {
    const char* script;
    const char* r;
    const char* report;
  } cases[] = {
      {"r = (Phase[1].kindName \"/\" Phase[1].rawKindName)", "Script Kind/Script Kind", ""},
      {"r = 1 Phase[1].kindName = \"x\"", "1", "Can't assign to this object\n"},
      {"r = 1 r = Phase[1].mainObj", "none", ""},
      {"Phase[1].mainObj = Obj[1] r = (Phase[1].mainObj == Obj[1])", "1", ""},
      {"Phase[1].mainObj = 5 r = Phase[1].mainObj", "none", ""},
      {"Phase[1].mainObj = Obj[1] Phase[1].mainObj = null r = typeof(Phase[1].mainObj)", "null", ""},
      {"r = (Phase[1].nm Phase[1].kind Phase[1].color)", "Phase1508487555", ""},
      {"Phase[1].color = 255 r = Phase[1].color", "255", ""},
      {"r = 1 Phase[1].uniqueID = 5", "1", "Can't assign to this object\n"},
      {"Phase[1].hasBeenRun = 1 r = Phase[1].hasBeenRun", "1", ""},
      {"Phase[1].hasBeenRun = 0 r = Phase[1].hasBeenRun", "0", ""},
      {"Phase.AddAttr(\"zpos\", 9) r = Phase[1].zpos Phase[1].zpos = 4 r = (r Phase[1].zpos)", "94", ""},
      {"Phase[2].willDelete = 1 r = (Phase[2].willDelete Phase[1].willDelete)", "10", ""},
      {"frame = 15 c = Phase[1].Clone() r = ((c.steps == Phase[1].steps) (c.blend == Phase[1].blend) (c == Phase[1]) "
       "c.rawKindName)",
       "110Script Kind", ""},
  };
  for (const auto& c : cases) Expect(c.script, c.r, c.report);
  EXPECT_DOUBLE_EQ(scene.GetDouble(A_PHASE, 0, PhzF::ParamBase), 2.5);  // the user's "zpos" took the 4
  EXPECT_EQ(scene.GetCount(A_PHASE), 3);  // the clone; deletes wait for the run's end, which the test driver leaves
}

TEST_F(PhaseThingTest, TheTrackerListKeepsTrackersByIdentity) {
  scene.NewObject(1);
  const int t = scene.CreateTracker(1);
  ASSERT_GE(t, 0);
  const std::string trk = "Trk[" + std::to_string(t + 1) + "]";
  Expect("r = (Phase[1].TkNSelected() typeof(Phase[1].TkNthSelected(1)) Phase[1].TkIsSelected(" + trk + "))", "0null0");
  Expect("Phase[1].TkSetSelected(" + trk + ", 1) r = (Phase[1].TkNSelected() (Phase[1].TkNthSelected(1) == " + trk +
             ") Phase[1].TkIsSelected(" + trk + ") Phase[2].TkNSelected())",
         "1110");
  Expect("r = 1 Phase[1].TkClearSelection(1)", "1", "Call, but not a function, or no member functions\n");
  Expect("r = 1 Phase[1].TkSetSelected(1, 1)", "1", "Call, but not a function, or no member functions\n");
  Expect("r = 1 Phase[1].ParamName(\"1\")", "1", "Call, but not a function, or no member functions\n");
  Expect("Phase[1].TkClearSelection() r = Phase[1].TkNSelected()", "0");
}

// An object deleted in the run before it is made the target is no target:
// the phase keeps none rather than reading a row that is gone.
TEST_F(PhaseThingTest, ADeletedObjectIsNoTarget) {
  const int obj = scene.NewObject(1).row;
  const std::string o = "Obj[" + std::to_string(obj + 1) + "]";
  Expect("o = " + o + " Phase[1].mainObj = o o.willDelete = 1 Scene.DeletePendingNow() Phase[2].mainObj = o "
         "r = (typeof(Phase[1].mainObj) typeof(Phase[2].mainObj) #Obj)",
         "nullnull1");
}

// A slot number past the int range is past the last slot too, not a
// number that wraps to one that is refused without a word.
TEST_F(PhaseThingTest, SlotsPastTheIntRangeAreRefusedAsTooMany) {
  const int before = scene.GetCount(A_PHASE, 0, PhzF::Inputs);
  for (const char* slot : {"1e10", "3e9", "1e300"})
    Expect(std::string("r = 1 Phase[1].SetInput(") + slot + ", Phase[2])", "1", "a phase has at most 256 inputs\n");
  Expect("r = 1 Phase[1].SetInput(-1e10, Phase[2])", "1");
  EXPECT_EQ(scene.GetCount(A_PHASE, 0, PhzF::Inputs), before);
}

// A file can hold a parameter as a list of something other than keys: it
// reads as nothing and takes no value, instead of being read as keys.
TEST_F(PhaseThingTest, AParameterListThatHoldsNoKeysIsNoChannel) {
  const int field = PhzF::ParamBase + 5;
  const int def = 0, one = 1;
  scene.NewList(DT_INT, &def, sizeof def, A_PHASE, 0, field);
  scene.Insert(1, A_PHASE, 0, field, 0);
  scene.Set(DT_INT, &one, sizeof one, A_PHASE, 0, field, 0);
  ASSERT_EQ(scene.GetSafeType(A_PHASE, 0, field), DT_LIS);
  Expect("r = 1 r = (typeof(Phase[1].Param5) Phase[1].NParam())", "null6");
  Expect("r = 1 Phase[1].Param5 = 4", "1", "Can't assign to this object\n");
  Expect("r = 1 r = typeof(Phase[1].Param5IsKeyed) Phase[1].Param5IsKeyed = 1", "null", "Can't assign to this object\n");
  EXPECT_EQ(scene.GetInt(A_PHASE, 0, field, 0), 1);
}

// A row whose kind no build knows has no phase object: its parameters and
// tracker list answer as empty and change nothing.
TEST_F(PhaseThingTest, ARowOfNoKnownKindAnswersEmpty) {
  scene.SetInt(99, A_PHASE, 0, PhzF::Kind);
  const struct {
    const char* script;
    const char* r;
  } cases[] = {
      {"r = (Phase[1].kindName \"/\" Phase[1].rawKindName \"/\" Phase[1].NParam() Phase[1].ParamSign(1))", "//-10"},
      {"r = (Phase[1].ParamName(1) \"/\" Phase[1].TkNSelected() typeof(Phase[1].TkNthSelected(1)))", "/0null"},
      {"r = 1 r = (typeof(Phase[1].zpos) typeof(Phase[1].mainObj))", "nullnull"},
      {"Phase[1].mainObj = Obj[1] r = Phase[1].kind", "99"},
  };
  for (const auto& c : cases) Expect(c.script, c.r);
}

}  // namespace
