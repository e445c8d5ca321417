// The camera and object nodes: values in the scene's axes, key-by-key path
// edits, locks and weights, children by kind, the lens node and the GeoH
// nodes.
#include "graph/chanobject.h"

#include <cmath>
#include <memory>

#include "graph/tests/chanscene.h"
#include "scene/lens/advlens.h"
#include "scene/master.h"

namespace {

// The tests write raw path keys and lock words into the object table, read them back through a
// node's Fetch, edit with SetValue or DeleteKey, and then check the stored bits. Shown and stored
// values differ: the axis mode swaps position components, and angles are shown in degrees but
// stored in radians, which this factor converts. Nodes whose edits depend on the axis mode get
// Precalculate before SetValue. The joint tests at the end also swap the global joint hooks for
// scripted ones and put them back afterwards.
constexpr double kDeg = 57.29577951308232;

class ChanObjectTest : public ChanScene {
 protected:
  void SetAxisMode(int mode) { scene.SetInt(mode, A_SCENE, ScnF::AxisMode); }
  // Stores the whole key as given, past the node's own editing. The last two numbers of a key are
  // its state, 1 for a value and 2 for a key, and its keyTypes, where bits 0x100 to 0x2000 mark
  // components that are not keyed.
  void PutPath(int object, int frame, HexKey k, int field = ObjF::SolvedPath) {
    scene.Set(DT_HEXKEY, &k, sizeof k, A_OBJ, object, field, frame);
  }
  HexKey PathAt(int object, int frame, int field = ObjF::SolvedPath) {
    HexKey k{};
    scene.Get(DT_HEXKEY, &k, sizeof k, A_OBJ, object, field, frame);
    return k;
  }
  // The value's record among the fetched ones, null when absent.
  static ChannelData* Curve(Tab<ChannelData*>& curves, int value) {
    for (ChannelData* d : curves)
      if (d->value == value) return d;
    return nullptr;
  }
  struct Curves {
    Tab<ChannelData*> list;
    ~Curves() { FreeChannelData(&list); }
    // Looks up by value number and not by position, since absent values leave no record. The
    // result is null for such a value.
    ChannelData* operator[](int value) { return Curve(list, value); }
  };
};

TEST_F(ChanObjectTest, AxisModeOneShowsYUpAndAnEditKeysOnlyThatComponent) {
  SetAxisMode(1);
  PutPath(cam.row, 10, HexKey{1, 2, 3, 0, 0, 0, 1, 0});
  ChannelObject object(&editor, cam.row, true);
  ChannelNode* solved = object.Child(kPathNodeSolved);
  Curves c;
  ASSERT_EQ(solved->Fetch(10, 10, &c.list), 8);
  // The stored (1, 2, 3) is shown as (x, z, -y), that is 1, 3, -2.
  EXPECT_FLOAT_EQ(c[0]->values[0], 1);
  EXPECT_FLOAT_EQ(c[1]->values[0], 3);
  EXPECT_FLOAT_EQ(c[2]->values[0], -2);
  EXPECT_STREQ(c[1]->id, "pspy");
  solved->Precalculate();
  solved->SetValue(1, 10, 5);  // display Y is stored z
  const HexKey k = PathAt(cam.row, 10);
  EXPECT_DOUBLE_EQ(k.x, 1);
  EXPECT_DOUBLE_EQ(k.y, 2);
  EXPECT_DOUBLE_EQ(k.z, 5);
  // The frame had only a value, state 1; the edit of one component turns the whole frame into a
  // key.
  EXPECT_EQ(k.state, 2);
  EXPECT_EQ(k.keyTypes & 0x3F00, 0x3F00 & ~0x400);  // only z keyed
  Curves after;
  solved->Fetch(10, 10, &after.list);
  EXPECT_EQ(after[1]->status[0], 2);
  EXPECT_EQ(after[0]->status[0], 1);
  EXPECT_EQ(after[2]->status[0], 1);
}

TEST_F(ChanObjectTest, EditingAFrameWithoutValueKeysOnlyTheEditedComponentAtZero) {
  ObjRef moving = scene.NewObject(1);
  ChannelSubObject seed(&editor, moving.row, kPathNodeSeed, false);
  seed.SetValue(3, 20, 90);  // pan
  const HexKey k = PathAt(moving.row, 20, ObjF::SeedPath);
  EXPECT_EQ(k.state, 2);
  // The shown 90 degrees are stored as half pi.
  EXPECT_NEAR(k.pan, M_PI / 2, 1e-12);
  EXPECT_EQ(k.tilt, 0);
  EXPECT_EQ(k.keyTypes & 0x3F00, 0x3F00 & ~0x1000);  // pan's bit alone cleared
}

TEST_F(ChanObjectTest, DeletingTheLastKeyedComponentEndsTheKey) {
  // With 0x3E00 only x is keyed, so deleting it leaves no keyed component and the state falls to
  // 1. With 0x3C00 y is keyed too, and the frame stays a key. In both cases x's bit 0x100 ends up
  // set.
  struct Case {
    int notKeyed;  // the other components
    int state;     // after deleting x
  } cases[] = {{0x3E00, 1}, {0x3C00, 2}};
  for (const Case& t : cases) {
    PutPath(cam.row, 30, HexKey{1, 1, 1, 0, 0, 0, 2, t.notKeyed});
    ChannelSubObject solved(&editor, cam.row, kPathNodeSolved, false);
    solved.DeleteKey(0, 30);
    const HexKey k = PathAt(cam.row, 30);
    EXPECT_EQ(k.state, t.state) << std::hex << t.notKeyed;
    EXPECT_EQ(k.keyTypes & 0x100, 0x100);
  }
}

TEST_F(ChanObjectTest, VelocityStartsWithoutSampleAndEditsTheSolvedPath) {
  // The x positions are 0, 1, 4 and 9, so the speed differs from frame to frame and a difference
  // taken at the wrong place would show.
  for (int f = 0; f < 4; ++f) PutPath(cam.row, f, HexKey{double(f * f), 0, 0, 0, 0, 0, 2, 0});
  ChannelObject object(&editor, cam.row, true);
  ChannelNode* velocity = object.Child(kPathNodeVelocity);
  Curves c;
  ASSERT_EQ(velocity->Fetch(0, 3, &c.list), 8);
  // Frame 0 has no frame before it to subtract, so it has no sample at all, which status 0 says.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(c[v]->status[0], 0) << v;
  EXPECT_EQ(c[0]->status[1], 1);
  EXPECT_FLOAT_EQ(c[0]->values[3], 9 - 4);
  ChannelNode* target = nullptr;
  int value = -1;
  ASSERT_TRUE(velocity->GlitchMap(2, &target, &value));
  // Comparing pointers works because Child returns the node it made before, so the map must lead
  // to the sibling in the same tree.
  EXPECT_EQ(target, object.Child(kPathNodeSolved));
  EXPECT_EQ(value, 2);
}

TEST_F(ChanObjectTest, DistanceOfACameraIsItsPositionsLengthOfAnObjectTheSpanToItsCamera) {
  ObjRef moving = scene.NewObject(1);
  PutPath(cam.row, 5, HexKey{3, 4, 0, 0, 0, 0, 2, 0});
  PutPath(moving.row, 5, HexKey{3, 4, 12, 0, 0, 0, 2, 0});
  // Value 7 is the distance. The camera's is the length of (3, 4, 0), which is 5; the object's is
  // the span from there to (3, 4, 12), which is 12. Using its own length would give 13.
  struct Case {
    int row;
    float distance;
  } cases[] = {{cam.row, 5}, {moving.row, 12}};
  for (const Case& t : cases) {
    ChannelSubObject solved(&editor, t.row, kPathNodeSolved, false);
    Curves c;
    ASSERT_EQ(solved.Fetch(5, 5, &c.list), 8);
    EXPECT_FLOAT_EQ(c[7]->values[0], t.distance) << t.row;
  }
}

TEST_F(ChanObjectTest, HoldKeysClearTheBitAndDeletingFollowsTheFrameBefore) {
  ChannelObject object(&editor, cam.row, true);
  object.SetValue(1, 40, 1.0);
  // The 0.4 is stored as off. Bit 0x100 holds the state, and the same bit 12 places higher,
  // 0x100000, marks the frame as set explicitly.
  object.SetValue(1, 41, 0.4);
  const int w = scene.GetInt(A_OBJ, cam.row, ObjF::SoftLocks, 41);
  EXPECT_EQ(w & 0x100, 0);
  EXPECT_EQ(w & 0x100000, 0x100000);
  // Deleting removes the mark but must not leave the old 0 behind: the state is taken again from
  // the frame before.
  object.DeleteKey(1, 41);
  const int after = scene.GetInt(A_OBJ, cam.row, ObjF::SoftLocks, 41);
  EXPECT_EQ(after & 0x100000, 0);
  EXPECT_EQ(after & 0x100, 0x100);  // as frame 40
  Curves c;
  object.Fetch(40, 41, &c.list);
  ASSERT_NE(c[1], nullptr);
  EXPECT_EQ(c[1]->status[0], 2);
  EXPECT_EQ(c[1]->status[1], 1);
}

TEST_F(ChanObjectTest, ActiveLocksAddressStoredComponentsOfTheAxisMode) {
  // In modes 1 and 2 the shown Y is the stored z, so value 1 sets bit 4 instead of 2. The angles
  // are crossed in every mode tried: value 3 uses bit 16 and value 4 bit 8.
  struct Case {
    int mode, value, bit;
  } cases[] = {{0, 1, 2}, {1, 1, 4}, {2, 1, 4}, {1, 2, 2}, {0, 3, 16}, {0, 4, 8}};
  for (const Case& t : cases) {
    // A new list for each case keeps the bits of the case before out of the comparison.
    scene.NewList(DT_INT, nullptr, 4, A_OBJ, cam.row, ObjF::SoftLocks);
    SetAxisMode(t.mode);
    ChannelLockObject locks(&editor, cam.row, kLockNodeActive);
    locks.Precalculate();
    locks.SetValue(t.value, 12, 1);
    const int w = scene.GetInt(A_OBJ, cam.row, ObjF::SoftLocks, 12);
    // The low 12 bits hold the lock states and the bits above them the explicit marks. Both must
    // name the same stored component.
    EXPECT_EQ(w & 0xFFF, t.bit) << t.mode << " " << t.value;
    EXPECT_EQ(w >> 12, t.bit) << t.mode << " " << t.value;
  }
}

TEST_F(ChanObjectTest, TheFovWeightOfAnObjectKeysItsCamera) {
  ObjRef moving = scene.NewObject(1);
  ChannelLockObject weights(&editor, moving.row, kLockNodeWeights);
  weights.Precalculate();
  // Value 6 is the field of view, which belongs to the camera, so the edit made on the object is
  // read back from cam.
  weights.SetValue(6, 8, 0.75);
  EXPECT_DOUBLE_EQ(scene.GetObjSoftWeight(6, cam, 8), 0.75);
  weights.SetValue(0, 8, -2);
  Curves c;
  weights.Fetch(8, 8, &c.list);
  EXPECT_FLOAT_EQ(c[0]->values[0], 0);  // a negative weight shows as 0
  // Only the shown value is raised to 0; the frame still counts as keyed.
  EXPECT_EQ(c[0]->status[0], 2);
}

TEST_F(ChanObjectTest, ValuesAndChildrenFollowTheKindOfObject) {
  ObjRef moving = scene.NewObject(1);
  ChannelObject camNode(&editor, cam.row, true), objNode(&editor, moving.row, false);
  EXPECT_TRUE(camNode.IsChannelPresent(1));
  EXPECT_TRUE(camNode.IsChannelPresent(9));
  EXPECT_FALSE(objNode.IsChannelPresent(1));
  EXPECT_FALSE(objNode.IsChannelPresent(9));
  EXPECT_EQ(objNode.NChild(), 6);
  EXPECT_EQ(camNode.NChild(), 6);  // lens type 1
  scene.SetInt(10, A_OBJ, moving.row, ObjF::SolverMode);
  scene.SetInt(10, A_OBJ, cam.row, ObjF::SolverMode);
  // The node was made before the mode changed, so the number of children is read from the scene on
  // every call. Mode 10 adds four to the six, the last at index 9.
  EXPECT_EQ(objNode.NChild(), 10);
  EXPECT_EQ(camNode.NChild(), 6);  // no joint nodes for a camera
  EXPECT_NE(dynamic_cast<ChannelJeoLockObject*>(objNode.Child(9)), nullptr);
  EXPECT_EQ(camNode.Child(7), nullptr);
}

TEST_F(ChanObjectTest, ZeroWeightFramesShowOnceAFrameHasTheBit) {
  ChannelObject node(&editor, cam.row, true);
  EXPECT_FALSE(node.IsChannelPresent(2));
  node.SetValue(2, 30, 1);
  EXPECT_TRUE(node.IsChannelPresent(2));
  Curves c;
  node.Fetch(29, 31, &c.list);
  ASSERT_NE(c[2], nullptr);
  const float values[3] = {0, 1, 1};  // carried on to the next explicit frame
  const uint8_t status[3] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(c[2]->values[i], values[i]) << 29 + i;
    EXPECT_EQ(c[2]->status[i], status[i]) << 29 + i;
  }
}

TEST_F(ChanObjectTest, SelectingAndDeletingAnObjectRow) {
  ObjRef moving = scene.NewObject(1);
  ChannelObject node(&editor, moving.row, false);
  // The first argument asks for no selection, yet the row is selected.
  node.SetSelected(false, false);  // a click always selects
  EXPECT_TRUE(node.IsSelected());
  EXPECT_FALSE(ChannelObject(&editor, cam.row, true).IsSelected());
  const ObjRef active = moving;
  SetActiveObject(&scene, &active, 0);
  node.DeleteUnderlying();
  // The deleted row was the active object, so the active reference has to move to a row that still
  // exists, here the camera's.
  EXPECT_EQ(scene.activeObject.row, 0);
  EXPECT_EQ(scene.GetSafeCount(A_OBJ), 1);
}

TEST_F(ChanObjectTest, LensNodeShowsTheTypesParametersAndRotationInDegrees) {
  scene.SetObjAdvLensType(cam, 3);
  ChannelObject camNode(&editor, cam.row, true);
  // Any node that depends on the lens type comes after the usual six children, so for type 3 the
  // lens node is at index 6.
  ASSERT_EQ(camNode.NChild(), 7);
  auto* lens = dynamic_cast<ChannelObjectLens*>(camNode.Child(6));
  ASSERT_NE(lens, nullptr);
  ASSERT_EQ(lens->NChannel(), 23);
  Str name;
  lens->ChannelName(22, &name);
  EXPECT_STREQ(name.Text(), "ROT");
  lens->SetValue(22, 3, 30);
  // The 30 degrees are stored as 30 / 57.2958, about 0.5236.
  EXPECT_NEAR(scene.GetObjAdvLensParam(22, cam, 3), 30 / kDeg, 1e-12);
  Tab<ChannelData*> c;
  ASSERT_EQ(lens->Fetch(3, 3, &c), 23);
  EXPECT_NEAR(c[22]->values[0], 30, 1e-4);
  EXPECT_EQ(c[22]->status[0], 2);
  FreeChannelData(&c);
  // A type the program does not know shows nothing and edits nothing.
  for (int odd : {0, 13, -4}) {
    // The same node is used again after the type changes under it, so its value count must come
    // from the scene and not from when it was made.
    scene.SetInt(odd, A_OBJ, cam.row, ObjF::AdvLensType);
    EXPECT_EQ(lens->NChannel(), 0) << odd;
    Tab<ChannelData*> none;
    EXPECT_EQ(lens->Fetch(0, 10, &none), 0);
    lens->SetValue(0, 3, 1);
  }
}

TEST_F(ChanObjectTest, AHostCycleEndsTheCameraWalk) {
  ObjRef a = scene.NewObject(1), b = scene.NewObject(1);
  // Each object names the other as its host, so following hosts never reaches a camera, and the
  // walk has to stop by itself.
  scene.SetInt(b.row, A_OBJ, a.row, ObjF::Host);
  scene.SetInt(a.row, A_OBJ, b.row, ObjF::Host);
  PutPath(a.row, 2, HexKey{1, 0, 0, 0, 0, 0, 2, 0});
  ChannelSubObject solved(&editor, a.row, kPathNodeSolved, false);
  Curves c;
  EXPECT_EQ(solved.Fetch(0, 4, &c.list), 8);
  ChannelLockObject locks(&editor, a.row, kLockNodeWeights);
  locks.Precalculate();
  locks.SetValue(6, 2, 0.5);  // lands on the row the walk ends on, without hanging
}

// A scripted GeoH object: joint channels on the solved path's keys.
int ScriptedJoints(QilI*, int, int frame, double values[7]) {
  // Channel c grows by c + 1 a frame, so every channel has its own speed and a mix-up of channels
  // shows in the result.
  for (int c = 0; c < 7; ++c) values[c] = frame * (c + 1);
  return 1;
}
// The -1 defaults match no real edit, so a hook that was never called cannot pass the checks.
struct JointEdit {
  int channel = -1, object = -1, frame = -1;
  double value = 0;
};
// The hooks are plain functions that capture nothing, so the edit is recorded in a global.
JointEdit lastEdit;
void RecordJointEdit(QilI*, int channel, int object, int frame, double value) {
  lastEdit = JointEdit{channel, object, frame, value};
}

// The hooks are shared by the whole program. They are saved before being replaced and put back
// before the scene is torn down, or later tests would run against the scripted joints.
class ChanJeoTest : public ChanObjectTest {
 protected:
  void SetUp() override {
    ChanObjectTest::SetUp();
    saved = TheJointChannelHooks;
    TheJointChannelHooks.get = ScriptedJoints;
    TheJointChannelHooks.set = RecordJointEdit;
    jeo = scene.NewObject(1);
    scene.InitGeoHFields(jeo, kAllGroups);
    scene.SetInt(10, A_OBJ, jeo.row, ObjF::SolverMode);
  }
  void TearDown() override {
    TheJointChannelHooks = saved;
    ChanObjectTest::TearDown();
  }
  int KeyCount(int field) { return scene.GetSafeCount(A_OBJ, jeo.row, field); }
  static constexpr int kAllGroups = 0x3FF;
  JointChannelHooks saved;
  ObjRef jeo;
};

TEST_F(ChanJeoTest, LockEnablesWithoutWordsAreLockedExceptTheDistance) {
  ChannelJeoLockObject enables(&editor, jeo.row, false);
  Curves c;
  ASSERT_EQ(enables.Fetch(0, 2, &c.list), 7);
  for (int v = 0; v < 7; ++v)
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(c[v]->values[i], v < 6 ? 1.0f : 0.0f) << v;
      EXPECT_EQ(c[v]->status[i], 1);
    }
  // Outside mode 10 the lock enables can still be fetched, while the joint values have no curves.
  scene.SetInt(3, A_OBJ, jeo.row, ObjF::SolverMode);
  Curves still;
  EXPECT_EQ(enables.Fetch(0, 2, &still.list), 7);
  ChannelJeoObject joints(&editor, jeo.row, kJeoNodeJoints, false);
  Curves none;
  EXPECT_EQ(joints.Fetch(0, 2, &none.list), 0);
}

TEST_F(ChanJeoTest, JointEditsPassRadiansForTheChannelOfTheValue) {
  // Value 3 goes to channel 5, and its 90 degrees become half pi. Value 1 goes to channel 2 with
  // the axis flag and to 1 without, and its number passes unchanged because it is not an angle.
  struct Case {
    bool axisFlag;
    int value;
    double shown;
    int channel;
    double stored;
  } cases[] = {{false, 3, 90, 5, 1.5707963267948966}, {true, 1, 2, 2, 2}, {false, 1, 2, 1, 2}};
  for (const Case& t : cases) {
    ChannelJeoObject joints(&editor, jeo.row, kJeoNodeJoints, t.axisFlag);
    // Cleared for each case, so an edit left from the case before cannot satisfy the checks.
    lastEdit = JointEdit{};
    joints.SetValue(t.value, 7, t.shown);
    EXPECT_EQ(lastEdit.channel, t.channel);
    EXPECT_EQ(lastEdit.frame, 7);
    EXPECT_DOUBLE_EQ(lastEdit.value, t.stored);
  }
  ChannelJeoObject locks(&editor, jeo.row, kJeoNodeLockValues, true);
  locks.SetValue(1, 4, 3.5);  // Y with the axis flag: channel 2, field 82
  EXPECT_EQ(KeyCount(ObjF::GeoHLockValueFirst + 2), 1);
  EXPECT_EQ(KeyCount(ObjF::GeoHLockValueFirst + 1), 0);
}

TEST_F(ChanJeoTest, VelocitiesNeedTwoSolvedFramesInARow) {
  for (int f = 10; f <= 12; ++f) PutPath(jeo.row, f, HexKey{0, 0, 0, 0, 0, 0, 2, 0});
  ChannelObject node(&editor, jeo.row, false);
  ChannelNode* velocity = node.Child(kJeoNodeVelocities);
  Curves c;
  ASSERT_EQ(velocity->Fetch(9, 12, &c.list), 7);
  // Frame 9 is not solved, and 10 has no solved frame before it, so the first velocities are at 11
  // and 12.
  const uint8_t expected[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[0]->status[i], expected[i]) << 9 + i;
  EXPECT_FLOAT_EQ(c[0]->values[2], 1);  // channel 0 grows by 1 a frame
  // Channel 5 grows by 6 radians a frame, shown as about 343.8 degrees; the step is not wrapped
  // into a half turn.
  EXPECT_NEAR(c[3]->values[2], 6 * kDeg, 1e-3);  // pan is channel 5, in degrees
}

}  // namespace
