// The advanced lens models' tables, their scene channels and the evaluator
// of those channels; the bounding boxes of mapped rectangles.
#include "scene/lens/advlens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shotaxs.h"

namespace {

// Looks up each table by model number and parameter index, including numbers just outside the
// valid range. Model 0 still has a name, while -1 and 13 give null.
TEST(AdvLensTables, NamesScalesCentresAndPlacement) {
  EXPECT_STREQ(AdvLensTypeName(0), "Undefined");
  EXPECT_STREQ(AdvLensTypeName(4), "Radial+Squash");
  EXPECT_STREQ(AdvLensTypeName(12), "Fisheye, Orthographic");
  EXPECT_EQ(AdvLensTypeName(13), nullptr);
  EXPECT_EQ(AdvLensTypeName(-1), nullptr);
  // Model 3 ends at index 22, so 23 is the first index without a name; the classic model has no
  // named parameter at 0.
  struct Name {
    int model, i;
    const char* name;
  } names[] = {{3, 22, "ROT"}, {3, 23, nullptr}, {4, 5, "H Center"}, {7, 9, "CY02"}, {8, 13, "ROT"},
               {9, 5, "AngFac"}, {1, 0, nullptr}, {2, -1, nullptr}, {13, 0, nullptr}, {0, 0, nullptr}};
  for (const Name& k : names) {
    SCOPED_TRACE(testing::Message() << k.model << ", " << k.i);
    const char* got = AdvLensParamName(k.model, k.i);
    if (k.name)
      EXPECT_STREQ(got, k.name);
    else
      EXPECT_EQ(got, nullptr);
  }
  // The expected scales are powers of x: 2 gives 8 where the exponent is 3 and 64 where it is 6.
  // Small whole powers are exact in a double, so plain equality is enough. The unknown model 13
  // gives 1.
  struct Scale {
    int model, i;
    double x, scale;
  } scales[] = {{2, 4, 2, 8},  {2, 0, 2, 4},  {6, 6, 2, 2},  {9, 0, 2, 1},   {9, 7, 3, 3}, {5, 12, 2, 1},
                {5, 5, 2, 64}, {3, 13, 2, 16}, {4, 1, 2, 8}, {4, 3, 2, 1},   {2, 8, 2, 1}, {13, 0, 2, 1}};
  for (const Scale& k : scales)
    EXPECT_EQ(AdvLensParamScale(k.model, k.i, k.x), k.scale) << k.model << ", " << k.i;
  // Indexed by model number. The classic model answers -1, while model 0 and the unknown model 40
  // answer 0.
  const int centres[13] = {0, -1, 6, 18, 5, 9, 6, 18, 9, 6, 6, 6, 6};
  for (int model = 0; model <= 12; model++) EXPECT_EQ(AdvLensCenterParam(model), centres[model]) << model;
  EXPECT_EQ(AdvLensCenterParam(40), 0);
  // The last row expects a parameter of an unknown model to count as fixed.
  struct Fixed {
    int model, i;
    bool fixed;
  } fixed[] = {{3, 18, true}, {3, 19, true}, {3, 22, true}, {3, 20, false}, {5, 13, true},
               {4, 5, true},  {4, 4, false}, {9, 6, true},  {9, 0, false},  {13, 0, true}};
  for (const Fixed& k : fixed) EXPECT_EQ(IsAdvLensParamFixed(k.model, k.i), k.fixed) << k.model << ", " << k.i;
}

// Neutral does not mean all zero: model 4 needs 1 at indices 3 and 4, and model 7 needs 1 at 20
// and 21. Clearing index 3 alone is enough to make squashOff a real distortion.
TEST(AdvLensTables, NeutralParameterSets) {
  const double squashNeutral[7] = {0, 0, 0, 1, 1, 0, 0};
  double squashOff[7] = {0, 0, 0, 0, 1, 0, 0};
  double anamorphic[23] = {};
  anamorphic[20] = anamorphic[21] = 1;
  EXPECT_TRUE(AdvLensParamsAreNeutral(4, squashNeutral));
  EXPECT_FALSE(AdvLensParamsAreNeutral(4, squashOff));
  EXPECT_TRUE(AdvLensParamsAreNeutral(7, anamorphic));
  EXPECT_TRUE(AnamorphicParamsAreNeutral(anamorphic));
  anamorphic[22] = 0.01;
  EXPECT_FALSE(AnamorphicParamsAreNeutral(anamorphic));
  // The classic and unknown models are not reported as neutral here, although AdvLensIsIdentity
  // below answers 1 for the classic one, even with no parameters.
  EXPECT_FALSE(AdvLensParamsAreNeutral(1, squashNeutral));
  EXPECT_FALSE(AdvLensParamsAreNeutral(13, squashNeutral));
  // The fetch's pre-lens test: fisheyes always move pixels, missing
  // parameters read as neutral.
  const double fisheye[8] = {0, 0, 0, 0, 1, 1, 0, 0};
  EXPECT_EQ(AdvLensIsIdentity(10, fisheye, 8), 0);
  // Only three values are passed, so indices 3 and 4 are missing. Their neutral value is 1;
  // reading them as 0 would make this lens count as distorting.
  EXPECT_EQ(AdvLensIsIdentity(4, squashNeutral, 3), 1);
  EXPECT_EQ(AdvLensIsIdentity(4, squashOff, 7), 0);
  EXPECT_EQ(AdvLensIsIdentity(1, nullptr, 0), 1);
}

// Gives each test its own scene with one camera. SetUp raises mondoDepth before the test body
// writes, and TearDown lowers it by the same amount, so the two must stay paired.
class AdvLensScene : public ::testing::Test {
protected:
  AdvLensScene() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;  // the tests write outside a hold
  }
  void TearDown() override { scene.mondoDepth--; }
  // Reads the channel's default key, the value it has without keys; Keys counts the real ones.
  GenKey Default(int field) {
    GenKey k{};
    scene.GetDefault(DT_GENKEY, &k, sizeof k, A_OBJ, cam.row, field);
    return k;
  }
  // Writes through a channel attached to the parameter's own field, so the field must already hold
  // a channel, which InitAdvLensChannels provides.
  void Key(int i, int frame, double v) {
    GenKeyChan chan;
    chan.Attach(&scene, 1, A_OBJ, cam.row, ObjF::AdvLensParamFirst + i);
    chan.SetKey1(frame, v);
  }
  int Keys(int i) { return scene.GetCount(A_OBJ, cam.row, ObjF::AdvLensParamFirst + i); }
  QilI scene;
  ObjRef cam;
};

TEST_F(AdvLensScene, FreshChannelsHoldTheNeutralValues) {
  scene.SetInt(4, A_OBJ, cam.row, ObjF::AdvLensType);
  // Model 4 has parameters 0 to 6, so this field lies beyond them and the initialisation has to
  // clear it.
  scene.SetInt(5, A_OBJ, cam.row, ObjF::AdvLensParamFirst + 20);  // a leftover of a longer model
  const int written = InitAdvLensChannels(&scene, 4, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 1);
  for (int i = 0; i < 7; i++) {
    const GenKey k = Default(ObjF::AdvLensParamFirst + i);
    EXPECT_EQ(k.x, AdvLensParamDefault(4, i)) << i;
    // A default key is told apart from a real one by its frame of -1.
    EXPECT_EQ(k.frame, -1);
    EXPECT_EQ(k.keyType, 1);
    EXPECT_EQ(Keys(i), 0);
  }
  EXPECT_EQ(scene.GetSafeType(A_OBJ, cam.row, ObjF::AdvLensParamFirst + 20), DT_NUL);
  // The object's field list has to reach past all 128 parameter fields, not only the seven in use.
  EXPECT_GE(scene.GetCount(A_OBJ, cam.row), ObjF::AdvLensParamFirst + 128);
  EXPECT_GE(written, 8);
}

// Puts one key on each of model 2's eight channels, initialises them again and counts what is
// left. Mode 0 keeps a channel whose default is already neutral, mode 1 replaces them all, and
// mode 2 replaces those not marked as solved, where the solved ones keep nothing of their keys
// only if the table says so.
TEST_F(AdvLensScene, ModesDecideWhichChannelsKeepTheirKeys) {
  scene.SetInt(2, A_OBJ, cam.row, ObjF::AdvLensType);
  InitAdvLensChannels(&scene, 2, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 1);
  struct Case {
    int mode;
    int kept[8];  // keys left per parameter
  } cases[] = {
      {0, {1, 1, 1, 1, 1, 1, 1, 1}},  // every default already neutral
      {1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {1, 0, 0, 1, 1, 1, 1, 1}},  // parameters 1 and 2 are solved
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    for (int i = 0; i < 8; i++) {
      // Parameters 1 and 2 get two different nonzero solve values, 1 and 3, and the table expects
      // mode 2 to treat both alike.
      char solve = i == 1 ? 1 : i == 2 ? 3 : 0;
      scene.Set(DT_CHAR, &solve, 1, A_OBJ, cam.row, ObjF::AdvLensModes, i);
      Key(i, 4, 0.25);
    }
    InitAdvLensChannels(&scene, 2, A_OBJ, cam.row, ObjF::AdvLensParamFirst, k.mode);
    for (int i = 0; i < 8; i++) EXPECT_EQ(Keys(i), k.kept[i]) << i;
    // Mode 1 empties every channel, so keys that survived this case cannot be counted in the next.
    InitAdvLensChannels(&scene, 2, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 1);
  }
  // Mode 0 replaces a channel whose default is not the neutral value.
  EXPECT_EQ(SetLensParamChannel(0, &scene, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 0.5), 1);
  // The same call again returns 0 because the default already is 0.5; the result tells whether the
  // channel was replaced.
  EXPECT_EQ(SetLensParamChannel(0, &scene, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 0.5), 0);
  EXPECT_EQ(Default(ObjF::AdvLensParamFirst).x, 0.5);
  ResetObjAdvLensParamChannel(&scene, 0, cam);
  EXPECT_EQ(Default(ObjF::AdvLensParamFirst).x, 0);
}

TEST_F(AdvLensScene, ClassicLensOnlyClearsTheParameterFields) {
  scene.SetInt(1, A_OBJ, cam.row, ObjF::AdvLensType);
  // A bare double, not a channel, so the clearing has to work whatever type the field holds.
  scene.SetDouble(0.5, A_OBJ, cam.row, ObjF::AdvLensParamFirst + 3);
  InitAdvLensChannels(&scene, 1, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 1);
  for (int f = ObjF::AdvLensParamFirst; f < ObjF::AdvLensParamFirst + 128; f++)
    EXPECT_EQ(scene.GetSafeType(A_OBJ, cam.row, f), DT_NUL) << f;
  // The type field lies outside the cleared range and must survive.
  EXPECT_EQ(scene.GetSafeType(A_OBJ, cam.row, ObjF::AdvLensType), DT_INT);
}

// Keys one parameter of a fisheye and leaves the others at their defaults, so a single Fill shows
// both sources.
TEST_F(AdvLensScene, EvaluatorFollowsTheKeys) {
  scene.SetInt(9, A_OBJ, cam.row, ObjF::AdvLensType);
  InitAdvLensChannels(&scene, 9, A_OBJ, cam.row, ObjF::AdvLensParamFirst, 1);
  Key(0, 0, 0.01);
  Key(0, 10, 0.03);
  AdvLensEval eval;
  AdvLensEval::Init(&eval, &scene, 9, A_OBJ, cam.row, ObjF::AdvLensParamFirst);
  ASSERT_EQ(eval.count, 8);
  LensParams lens;
  // Frame 10 falls exactly on the second key, so the expected 0.03 does not depend on how values
  // between keys are formed.
  eval.Fill(10, &lens);
  EXPECT_EQ(lens.type, 9);
  EXPECT_DOUBLE_EQ(lens.params[0], 0.03);
  EXPECT_EQ(lens.params[4], 1);  // Scale, unkeyed
  // Index 8 is the first one past the model's eight parameters and has to read as 0.
  EXPECT_EQ(lens.params[8], 0);
  // Goes back to the first key after frame 10 was evaluated, so the evaluator must also work
  // backwards in time.
  EXPECT_DOUBLE_EQ(eval.Param(0, 0), 0.01);
  AdvLensEval classic;
  AdvLensEval::Init(&classic, &scene, 1, A_OBJ, cam.row, ObjF::AdvLensParamFirst);
  // The classic model has no advanced parameters, so there is nothing to allocate cursors for.
  EXPECT_EQ(classic.count, 0);
  EXPECT_EQ(classic.cursors, nullptr);
}

// A scene file may carry any model number: reading its lens neither traps
// nor gives an engine that moves points.
TEST_F(AdvLensScene, UnknownModelReadsAsNoLens) {
  for (int model : {0, 13, -7}) {
    scene.SetInt(model, A_OBJ, cam.row, ObjF::AdvLensType);
    LensParams lens;
    scene.GetObjLens(cam, 0, &lens);
    // The number is passed on unchanged rather than replaced by a known model; the engine is what
    // treats it as no lens.
    EXPECT_EQ(lens.type, model);
    EXPECT_EQ(scene.GetObjAdvLensParamCount(cam), 0);
    SolverLensEng e;
    SolverLensEng::Init(&e, lens, 1.5);
    double out[2];
    // Passes null for the validity flag, which the slots accept. The point must come back exactly,
    // hence the plain equality.
    e.Distort(nullptr, 0.2, 0.3, 1, out);
    EXPECT_EQ(out[0], 0.2);
    EXPECT_EQ(out[1], 0.3);
  }
}

TEST_F(AdvLensScene, MappedRectanglesBound) {
  scene.SetObjFOV(cam, 0, 1, 1.0);
  double box[4];
  // Each side starts at a corner, so the identity's box is the image.
  ComputeLensImageRange(box, &scene, cam, 0, nullptr, 0, nullptr);
  EXPECT_EQ(box[0], -1);
  EXPECT_EQ(box[1], -1);
  EXPECT_EQ(box[2], 1);
  EXPECT_EQ(box[3], 1);
  // A barrel lens pulls the image inward; its domain reaches further out.
  scene.SetDouble(-0.1, A_OBJ, cam.row, ObjF::Distortion);
  // A centred rectangle well inside the image: the range must shrink towards the centre and the
  // domain must grow, so the two calls cannot be mixed up unnoticed.
  const double rect[4] = {-0.5, -0.5, 0.5, 0.5};
  ComputeLensImageRange(box, &scene, cam, 0, nullptr, 0, rect);
  EXPECT_GT(box[0], -0.5);
  EXPECT_LT(box[2], 0.5);
  ComputeLensImageDomain(box, &scene, cam, 0, nullptr, 0, rect);
  EXPECT_LT(box[0], -0.5);
  EXPECT_GT(box[3], 0.5);
  // Resetting the only bent parameter of an advanced lens gives the
  // rectangle back; indices outside the model are ignored.
  scene.SetObjAdvLensType(cam, 2);
  scene.SetObjAdvLensParamKey(0, cam, 0, 0.2);
  // Index 0 is the bent parameter; -1 and 40 lie outside the model on either side.
  const int reset[3] = {0, -1, 40};
  ComputeLensImageRange(box, &scene, cam, 0, reset, 3, rect);
  EXPECT_DOUBLE_EQ(box[0], -0.5);
  EXPECT_DOUBLE_EQ(box[1], -0.5);
  // Starting at reset + 1 passes only the two ignored indices, so parameter 0 keeps its 0.2 and
  // the box reaches beyond the rectangle.
  ComputeLensImageRange(box, &scene, cam, 0, reset + 1, 2, rect);
  EXPECT_LT(box[0], -0.5);
}

}  // namespace
