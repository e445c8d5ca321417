// The phase nodes: parameters as curves with their display sign and
// ranges, colours and selection, masks and expanded state per phase, and
// the phase's view of objects, paths, stereo pairs and trackers.
#include "graph/chanphase.h"

#include "graph/chanobject.h"
#include "graph/chantracker.h"
#include "graph/tests/chanscene.h"
#include "phase/basephase.h"
#include "phase/phasegraph.h"

namespace {

// Plugs a scripted phase kind into the phase maker table, gives the scene phases of that kind and
// compares what the channel nodes show with what the scene stores. A phase's parameters live in
// the scene row, so a node's edit can be read back through a fresh phase object or straight from
// the key list. The maker table outlives a test, so the fixture registers the kind before the body
// runs and takes it out afterwards. In fetched curves status 0 means no sample, 1 a sample without
// a key and 2 a key on that frame.
constexpr int kTestKind = 40;

// Supplies fixed answers to the calls the nodes make on a phase, so expected values can be worked
// out by hand. The overrides ignore the frame and the object, which makes the result the same
// wherever a node samples.
class ParamKind : public BasePhase {
 public:
  ParamKind(QilScene* s, int r) : BasePhase(s, r) {}
  void GetTitle(Str* out) override { out->Set("Params"); }
  int GetKind() override { return kTestKind; }
  void GetDescription(Str* out) override { out->Set("channel tree test kind"); }
  // The table is static because the caller keeps a pointer to it after the return. The returned 4
  // must match the number of rows; a parameter stored beyond it, such as number 4 in AddPhase,
  // gets no channel.
  int GetParamTable(const ParamDef** out, int) override {
    static const ParamDef rows[] = {
        {kCtlSpinner, PhzF::ParamBase + 0, "Gain", "0 1 0.1 0.5 2"},
        {kCtlSpinner, PhzF::ParamBase + 1, "Spread", "0 2 0.1 1 2"},
        {kCtlSpinner, PhzF::ParamBase + 2, "Drop", "-10 10 0.1 -1 2"},
        {kCtlSpinner, PhzF::ParamBase + 3, "Lift", "1"},
    };
    *out = rows;
    return 4;
  }
  // A scripted view of the stereo pair and the soft locks.
  double GetShotStereoParamAt(int axis, int, int f) override { return axis == 0 ? 2.0 : 0.25 * axis; }
  // Slot 0 is 3.0 and slot 1 is 0.5, deliberately unlike the 2.0 and 0.25 of GetShotStereoParamAt,
  // so actual minus parameter comes to 1.0 and 0.25.
  void GetStereoGeometry(const ObjRef*, int f, StereoGeometry* out) override {
    for (int v = 0; v < 6; ++v) out->v[v] = v == 0 ? 3.0 : 0.5 * v;
  }
  int GetSoftLockBits(const ObjRef*, int f) override { return 4; }  // stored z
};
Phase* MakeParamKind(QilScene* s, int r) { return new ParamKind(s, r); }

class ChanPhaseTest : public ChanScene {
 protected:
  void SetUp() override {
    ChanScene::SetUp();
    // The maker goes in after the base set-up and must be there before AddPhase, which asks
    // CreatePhaseOfKind for this kind.
    SetPhaseMakerForTest(kTestKind, MakeParamKind);
  }
  void TearDown() override {
    SetPhaseMakerForTest(kTestKind, nullptr);
    ChanScene::TearDown();
  }
  // A phase with parameters 0-4, all but 4 animated.
  int AddPhase(const char* name) {
    // Parameter i starts at 0.25 * i, so parameters 0 to 3 hold 0, 0.25, 0.5 and 0.75. The phase
    // object is dropped on return while its values stay in the scene under row r.
    const int r = NewPhase(&scene, kTestKind);
    SetPhaseName(&scene, r, name);
    std::unique_ptr<Phase> p(CreatePhaseOfKind(kTestKind, &scene, r));
    for (int i = 0; i < 4; ++i) p->InitParam(i, 0.25 * i);
    // Parameter 4 is written as a plain double and not through InitParam. It has no table row
    // either, so the node's channel count stays at 4.
    scene.SetDouble(0.5, A_PHASE, r, PhzF::ParamBase + 4);
    return r;
  }
  // Owns the curves a Fetch hands out and frees them at the end of the scope, also when a failed
  // ASSERT leaves the test early. Use a new one per Fetch, as the loops below do.
  struct Curves {
    Tab<ChannelData*> list;
    ~Curves() { FreeChannelData(&list); }
  };
};

TEST_F(ChanPhaseTest, ParametersShowWithTheirSignAndRanges) {
  const int r = AddPhase("solve");
  ChannelPhase node(&editor, r);
  ASSERT_EQ(node.NChannel(), 4);
  const int ranges[4] = {3, 34, 34, 34};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(node.GetChannelRangeIndex(v), ranges[v]) << v;
  Str name;
  node.ChannelName(2, &name);
  EXPECT_STREQ(name.Text(), "Drop");
  // Parameter 2 is shown with its sign turned: the 3.0 set here is stored as -3.0, and the Fetch
  // below shows it as 3.0 again.
  node.SetValue(2, 5, 3.0);
  std::unique_ptr<Phase> p(CreatePhaseOfKind(kTestKind, &scene, r));
  EXPECT_DOUBLE_EQ(p->GetParamAt(2, 5), -3.0);
  Curves c;
  // Frames 4 and 5 are fetched, so index 0 is frame 4 (a sample without a key) and index 1 is
  // frame 5, where the key was just set.
  ASSERT_EQ(node.Fetch(4, 5, &c.list), 4);
  EXPECT_FLOAT_EQ(c.list[2]->values[1], 3.0f);
  EXPECT_EQ(c.list[2]->status[1], 2);
  EXPECT_EQ(c.list[2]->status[0], 1);
  EXPECT_STREQ(c.list[2]->id, "Drop");
  // Colours and offsets repeat for high value numbers: value 13 shares the colour of value 0, and
  // value 33 the offset of value 1.
  EXPECT_EQ(node.GetChannelColorIndex(13), node.GetChannelColorIndex(0));
  EXPECT_EQ(node.GetChannelOffsetIndex(33), node.GetChannelOffsetIndex(1));
}

TEST_F(ChanPhaseTest, KeyTypesAndDeletionOfTheLastKey) {
  const int r = AddPhase("solve");
  ChannelPhase node(&editor, r);
  EXPECT_EQ(node.GetKeyType(0, 0), 1);
  EXPECT_EQ(node.GetKeyType(0, 7), -1);      // no key there
  EXPECT_EQ(node.GetKeyType(0, 100000), -1);  // outside every shot
  // Setting a type where no key stands must not create one, so the type still reads -1 afterwards.
  node.SetKeyType(0, 7, false);
  EXPECT_EQ(node.GetKeyType(0, 7), -1);
  // Parameter 1 now has two keys, the initial one at frame 0 and this one at 20. The delete at
  // frame 7 hits neither and the count stays 2.
  node.SetValue(1, 20, 0.9);
  node.DeleteKey(1, 7);  // no key: nothing
  EXPECT_EQ(scene.GetCount(A_PHASE, r, PhzF::ParamBase + 1), 2);
  node.DeleteKey(1, 0);
  // This takes the last key away, but the list may not end up empty: one key comes back at frame 0
  // with 0.25, the value AddPhase gave parameter 1, and not the 0.9 just deleted.
  node.DeleteKey(1, 20);
  ASSERT_EQ(scene.GetCount(A_PHASE, r, PhzF::ParamBase + 1), 1);
  GenKey k{};
  scene.Get(DT_GENKEY, &k, sizeof k, A_PHASE, r, PhzF::ParamBase + 1, 0);
  EXPECT_EQ(k.frame, 0);
  EXPECT_DOUBLE_EQ(k.x, 0.25);  // the list's default
}

TEST_F(ChanPhaseTest, ColourAndSelectionAreSelectionWide) {
  const int a = AddPhase("a"), b = AddPhase("b"), c = AddPhase("c");
  ChannelPhase na(&editor, a), nb(&editor, b), nc(&editor, c);
  EXPECT_EQ(na.GetColor(), PrefColor(244));
  nc.SetColor(0x123456);  // not selected: it becomes the only selected one
  EXPECT_TRUE(nc.IsSelected());
  EXPECT_EQ(nc.GetColor(), 0x123456);
  // The second argument says whether to add to the selection. False here replaces it, which drops
  // c, and true on the next line keeps a selected beside b.
  na.SetSelected(true, false);
  nb.SetSelected(true, true);
  EXPECT_FALSE(nc.IsSelected());
  // Colouring a selected phase colours the whole selection, so b changes with a, while the
  // unselected c keeps its own colour.
  na.SetColor(0x00FF00);
  EXPECT_EQ(nb.GetColor(), 0x00FF00);
  EXPECT_EQ(nc.GetColor(), 0x123456);
  // Deselecting without the add flag clears the selection as a whole; b goes with a.
  na.SetSelected(false, false);
  EXPECT_FALSE(na.IsSelected());
  EXPECT_FALSE(nb.IsSelected());
}

TEST_F(ChanPhaseTest, MasksAndExpansionStayWithTheirPhase) {
  const int a = AddPhase("a"), b = AddPhase("b");
  ChannelPhase na(&editor, a), nb(&editor, b);
  na.SetChannelDrawn(1, 0, false);
  EXPECT_FALSE(na.IsChannelDrawn(1, 0));
  EXPECT_TRUE(nb.IsChannelDrawn(1, 0));
  na.SetTrackIncluded(1, 2, false);
  EXPECT_TRUE(nb.IsTrackIncluded(1, 2));

  ChannelObject regular(&editor, cam.row, true);
  regular.SetExposed(1, true);
  // Both nodes show the same camera under different phases. Until a phase's node is toggled it
  // follows the regular tree; from then on the two states are independent in both directions,
  // which the last four expectations check.
  PhChannelObject inA(&editor, a, cam.row), inB(&editor, b, cam.row);
  EXPECT_TRUE(inA.IsExposed(1));  // never toggled: the regular tree's state
  inA.SetExposed(1, false);
  EXPECT_FALSE(inA.IsExposed(1));
  EXPECT_TRUE(inB.IsExposed(1));
  EXPECT_TRUE(regular.IsExposed(1));
  regular.SetExposed(1, false);
  inA.SetExposed(1, true);
  EXPECT_TRUE(inA.IsExposed(1));
  EXPECT_FALSE(regular.IsExposed(1));
}

TEST_F(ChanPhaseTest, ThePhasesObjectPathInTheScenesAxes) {
  const int r = AddPhase("solve");
  // The stored position is (1, 2, 3) at frame 4. X stays as it is in each mode; mode 1 shows Y = 3
  // and Z = -2, while mode 2 swaps the two without the sign change.
  HexKey k{1, 2, 3, 0, 0, 0, 2, 0};
  scene.Set(DT_HEXKEY, &k, sizeof k, A_OBJ, cam.row, ObjF::SolvedPath, 4);
  struct Case {
    int mode;
    float y, z;
  } cases[] = {{0, 2, 3}, {1, 3, -2}, {2, 3, 2}};
  for (const Case& t : cases) {
    scene.SetInt(t.mode, A_SCENE, ScnF::AxisMode);
    // The node is built anew after the axis mode changes, so the test does not depend on whether a
    // node would notice the change.
    PhChannelSubObject path(&editor, r, cam.row, 1);
    Curves c;
    ASSERT_GE(path.Fetch(4, 4, &c.list), 7);  // the FOV curve only with a solved FOV
    EXPECT_FLOAT_EQ(c.list[0]->values[0], 1);
    EXPECT_FLOAT_EQ(c.list[1]->values[0], t.y) << t.mode;
    EXPECT_FLOAT_EQ(c.list[2]->values[0], t.z) << t.mode;
    for (ChannelData* d : c.list) EXPECT_NE(d->status[0], 2);  // never a key
    Tab<ChannelKeyList*> keys;
    EXPECT_EQ(path.FetchKeys(0, 99, &keys), 0);
    FreeKeyLists(&keys);
  }
  Str fq;
  ChannelPhase node(&editor, r);
  // The same path node is reached here through the tree, to check that the full name joins phase,
  // object and part with slashes. The camera's row serves as the child index under the objects
  // node.
  node.Child(1)->Child(cam.row)->Child(1)->GetFQName(&fq);
  Str camName;
  scene.GetString(&camName, A_OBJ, cam.row, ObjF::Name);
  Str expected("solve/");
  expected.AppendStr(camName);
  expected.Append("/Solved Path");
  EXPECT_STREQ(fq.Text(), expected.Text());
}

TEST_F(ChanPhaseTest, AnObjectWithoutSolvedPathHasNoDistanceSample) {
  const int r = AddPhase("solve");
  // The new object is never given a solved path, unlike the camera above. Its position curves are
  // left out, whereas value 7 stays in the list with status 0 throughout.
  ObjRef moving = scene.NewObject(1);
  PhChannelSubObject path(&editor, r, moving.row, 1);
  Curves c;
  path.Fetch(0, 3, &c.list);
  for (ChannelData* d : c.list) {
    EXPECT_GE(d->value, 6);  // no position curves
    if (d->value == 7) {
      for (uint8_t s : d->status) EXPECT_EQ(s, 0);
    }
  }
}

TEST_F(ChanPhaseTest, StereoLocksHaveEightValuesAndNoKeys) {
  const int r = AddPhase("solve");
  // The same camera stands for both eyes of the pair, which is enough here because the scripted
  // phase answers without looking at the objects.
  PhChannelStereo pair(&editor, r, StereoPairRows{0, 0, cam.row, cam.row});
  PhChannelSubStereo locks(&editor, pair, 0), weights(&editor, pair, 1);
  EXPECT_EQ(locks.NChannel(), 8);
  EXPECT_EQ(weights.NChannel(), 6);
  Str name;
  locks.ChannelName(8, &name);
  EXPECT_STREQ(name.Text(), "???");
  Curves c;
  // The request runs past both ends of the shot and is cut to frames 0 to 99, hence first frame 0
  // and 100 samples.
  ASSERT_EQ(locks.Fetch(-10, 200, &c.list), 8);
  EXPECT_EQ(c.list[0]->firstFrame, 0);
  EXPECT_EQ(c.list[0]->values.Count(), 100);
  for (ChannelData* d : c.list)
    for (uint8_t s : d->status) EXPECT_EQ(s, 1);
  Tab<ChannelKeyList*> keys;
  EXPECT_EQ(locks.FetchKeys(0, 99, &keys), 0);
  // The key total is 0, yet the list still has an entry per value, so a caller can index it by
  // value.
  EXPECT_EQ(keys.Count(), 8);
  FreeKeyLists(&keys);
}

TEST_F(ChanPhaseTest, StereoValuesActualsAndDifferencesInDegrees) {
  const int r = AddPhase("solve");
  PhChannelStereo pair(&editor, r, StereoPairRows{0, 0, cam.row, cam.row});
  struct Case {
    int type;
    double distance, direction;  // values 0 and 1
  } cases[] = {
      {2, 2.0, 0.25 * 57.29577951308232},
      {3, 3.0, 0.5 * 57.29577951308232},
      {4, 1.0, 0.25 * 57.29577951308232},
  };
  for (const Case& t : cases) {
    PhChannelSubStereo node(&editor, pair, t.type);
    Curves c;
    ASSERT_EQ(node.Fetch(3, 3, &c.list), 6);
    EXPECT_NEAR(c.list[0]->values[0], t.distance, 1e-5) << t.type;
    EXPECT_NEAR(c.list[1]->values[0], t.direction, 1e-4) << t.type;
  }
  // 9 is binary 1001, so bits 0 and 3 are set by default.
  EXPECT_EQ(PhChannelSubStereo(&editor, pair, 3).DefaultChannelDrawn(), 9);
}

TEST_F(ChanPhaseTest, PhaseActiveLocksSwapYAndZWhenYIsUp) {
  const int r = AddPhase("solve");
  struct Case {
    int mode;
    float y, z;
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 0}};
  for (const Case& t : cases) {
    scene.SetInt(t.mode, A_SCENE, ScnF::AxisMode);
    PhChannelLockObject locks(&editor, r, cam.row, 3);
    Curves c;
    ASSERT_EQ(locks.Fetch(0, 0, &c.list), 8);
    EXPECT_FLOAT_EQ(c.list[1]->values[0], t.y) << t.mode;
    EXPECT_FLOAT_EQ(c.list[2]->values[0], t.z) << t.mode;
    EXPECT_STREQ(c.list[1]->id, "hlpy");
  }
}

TEST_F(ChanPhaseTest, PhaseTrackersShowLettersIdsAndFlags) {
  const int r = AddPhase("solve");
  const int a = Tracked(0, 5), b = Tracked(0, 5);
  scene.SetInt(b, A_TRACKER, a, TrkF::Opposite);
  scene.SetInt(1, A_TRACKER, a, TrkF::AxisLocks);
  Solve(a, 1, 2, 3);
  PhTrackerFork fork(&editor, r, cam.row);
  // Children are looked up by position in the fork, not by tracker row, so TkIdx translates first.
  // The node pointer is used only while the fork lives.
  auto* node = static_cast<PhChannelTracker*>(fork.Child(fork.TkIdx(a)));
  ASSERT_NE(node, nullptr);
  Str prefix;
  node->Prefix(&prefix);
  EXPECT_STREQ(prefix.Text(), "[lx]");
  Curves c;
  ASSERT_EQ(node->Fetch(0, 5, &c.list), 5);
  EXPECT_STREQ(c.list[4]->id, "trkypos");  // Z
  EXPECT_EQ(c.list[4]->value, kTkZ);
  EXPECT_EQ(fork.TkIdx(9999), -1);
  ObjRef other = scene.NewObject(1);
  const int t = Tracked(0, 5, other);
  PhTrackerFork otherFork(&editor, r, other.row);
  // The two flag words differ in bit 0x2 alone, which is set for the camera's tracker and clear
  // for the one on the second object.
  EXPECT_EQ(otherFork.Child(otherFork.TkIdx(t))->Flags(), 0x10009);
  EXPECT_EQ(node->Flags(), 0x1000B);
}

TEST_F(ChanPhaseTest, DeletingFromThePhaseTreeTakesTheSelectionOfTheActiveObject) {
  const int r = AddPhase("solve");
  Tracked(0, 5);
  const int a = Tracked(0, 5), b = Tracked(0, 5);
  scene.SetSelected(a, 1);
  scene.SetSelected(b, 1);
  scene.SyncCache();
  const int before = scene.GetSafeCount(A_TRACKER);
  PhTrackerFork fork(&editor, r, cam.row);
  // One of three trackers is deleted through its node, but the other selected one goes too and the
  // unselected one stays, so the count falls by 2.
  fork.Child(fork.TkIdx(a))->DeleteUnderlying();
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER), before - 2);
  ObjRef other = scene.NewObject(1);
  const int t = Tracked(0, 5, other);
  scene.SetSelected(t, 1);
  const int now = scene.GetSafeCount(A_TRACKER);
  PhTrackerFork otherFork(&editor, r, other.row);
  otherFork.Child(otherFork.TkIdx(t))->DeleteUnderlying();
  EXPECT_EQ(scene.GetSafeCount(A_TRACKER), now - 1);
}

TEST_F(ChanPhaseTest, APhaseOfAnUnknownKindShowsNothing) {
  const int r = AddPhase("odd");
  for (int kind : {0, 53, 999}) {
    // Only the stored kind changes; the phase row and its parameters stay. The tree must keep its
    // two children and the object nodes below them, with no values to show.
    scene.SetInt(kind, A_PHASE, r, PhzF::Kind);
    ChannelPhase node(&editor, r);
    EXPECT_EQ(node.NChannel(), 0);
    Curves c;
    EXPECT_EQ(node.Fetch(0, 10, &c.list), 0);
    ASSERT_EQ(node.NChild(), 2);
    ChannelNode* objects = node.Child(1);
    ASSERT_GT(objects->NChild(), 0);
    ChannelNode* object = objects->Child(0);
    Curves o;
    EXPECT_EQ(object->Fetch(0, 10, &o.list), 0);
    EXPECT_FALSE(object->IsChannelPresent(0));
    for (int i = 0; i < object->NChild(); ++i) {
      Curves part;
      EXPECT_EQ(object->Child(i)->Fetch(0, 10, &part.list), 0) << i;
    }
    Curves stereo;
    PhChannelStereo pair(&editor, r, StereoPairRows{0, 0, cam.row, cam.row});
    EXPECT_EQ(pair.Child(3)->Fetch(0, 10, &stereo.list), 0);
    Str prefix;
    const int t = Tracked(0, 2);
    PhTrackerFork trackers(&editor, r, cam.row);
    trackers.Child(trackers.TkIdx(t))->Prefix(&prefix);
    EXPECT_STREQ(prefix.Text(), "");
  }
}

}  // namespace
