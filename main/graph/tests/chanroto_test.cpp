// The roto nodes of a shot: the splines of that shot only, point names, U
// shown over the image aspect, the enable track as a 0/1 curve, the lock
// refusal and the one re-derivation per edit batch.
#include "graph/chanroto.h"

#include <string>
#include <vector>

#include "graph/chanshot.h"
#include "graph/tests/chanscene.h"
#include "roto/access/rotoaccess.h"
#include "scene/sceneaxs.h"

namespace {

// Drives the roto nodes of shot 0 and reads the result back from the stored spline tracks. Edits
// to a point run as a batch: Precalculate, then SetValue or DeleteKey, then Postcalculate, which
// recomputes the frames between keys. The fixture starts from a scene without splines and routes
// the lockout messages into this list, which SetUp clears because it is shared between tests.
std::vector<std::string> gPosted;

class ChanRotoTest : public ChanScene {
 protected:
  void SetUp() override {
    ChanScene::SetUp();
    // Rows are deleted from the last to the first, so a deletion cannot shift a row still to be
    // visited. Tests then know that the splines present are their own.
    for (int s = scene.GetSafeCount(A_SPLINE) - 1; s >= 0; --s) scene.DeleteSpline(s);
    gPosted.clear();
    // Hooks are global and are put back in TearDown. The last one records the message text so that
    // a refusal can be checked without a user interface.
    SetLockoutHooks(LockoutHooks{[] { return 0.0; }, [] {}, [](QilI*, const char* text) { gPosted.emplace_back(text); }});
  }
  void TearDown() override {
    ResetLockoutHooks();
    ChanScene::TearDown();
  }
  // A spline on shot 0 with `points` control points, each with a track.
  int Spline(int points) {
    const int sp = scene.CreateSpline(0, SplineShape::Plain());
    while (scene.GetCount(A_SPLINEVTX, sp) < points) scene.AppendSplineVertex(sp);
    return sp;
  }
  RotoKey Entry(int sp, int k, int frame) {
    RotoKey key{0, 0, 0};
    scene.Get(DT_ROTOKEY, &key, sizeof key, A_SPLINEVTX, sp, k, frame);
    return key;
  }
  struct Curves {
    Tab<ChannelData*> list;
    ~Curves() { FreeChannelData(&list); }
  };
};

TEST_F(ChanRotoTest, TheForkListsTheShotsSplinesInRowOrder) {
  {
    RotoFork none(&editor, 0);
    EXPECT_EQ(none.NChild(), 0);
  }
  const int other = scene.NewShot();
  const int a = Spline(2), b = Spline(2), c = Spline(2);
  // Moving the middle spline to another shot leaves a gap, so the fork's child 1 must be c and not
  // the spline in the second row.
  scene.StoreSplineShot(b, other);
  scene.SetSplineName(a, "Left");
  scene.SetSplineName(c, "Right");
  ChannelShot shot(&editor, 0, cam.row);
  ChannelNode* fork = shot.Child(kShotNodeRoto);
  ASSERT_EQ(fork->NChild(), 2);
  Str name;
  fork->Child(0)->GetName(&name);
  EXPECT_STREQ(name, "Left");
  fork->Child(1)->GetName(&name);
  EXPECT_STREQ(name, "Right");
  EXPECT_EQ(static_cast<ChannelRoto*>(fork->Child(1))->spline, c);
  EXPECT_EQ(fork->Child(2), nullptr);

  // Renaming is always offered; a null name changes nothing.
  EXPECT_EQ(fork->Child(0)->SetName(nullptr), 1);
  fork->Child(0)->GetName(&name);
  EXPECT_STREQ(name, "Left");
  EXPECT_EQ(fork->Child(0)->SetName("Mask"), 1);
  fork->Child(0)->GetName(&name);
  EXPECT_STREQ(name, "Mask");
}

TEST_F(ChanRotoTest, ControlPointsAreNamedOriginScaleRotateThenPoints) {
  const int sp = Spline(5);
  ChannelRoto spline(&editor, sp);
  ASSERT_EQ(spline.NChild(), 5);
  const char* names[] = {"Origin", "Scale/Rotate", "Point1", "Point2", "Point3"};
  for (int i = 0; i < 5; ++i) {
    Str n;
    spline.Child(i)->GetName(&n);
    EXPECT_STREQ(n, names[i]);
  }
}

TEST_F(ChanRotoTest, UIsShownOverTheAspectAndAnEditKeepsV) {
  scene.SetDouble(1.5, A_SHOT, 0, ShotF::ImageAspect);
  const int sp = Spline(3);
  // U is stored as 0.3 and shown as 0.3 / 1.5 = 0.2; V is not scaled. An edit goes the other way:
  // the 0.1 set below is stored as 0.1 * 1.5 = 0.15.
  scene.SetSplineVertexUV(sp, 2, 10, 0.3, 0.4, true, true);
  ChannelRotoPoint point(&editor, sp, 2);
  Curves c;
  ASSERT_EQ(point.Fetch(10, 10, &c.list), 2);
  EXPECT_NEAR(c.list[0]->values[0], 0.2, 1e-6);
  EXPECT_NEAR(c.list[1]->values[0], 0.4, 1e-6);
  EXPECT_EQ(c.list[0]->status[0], 2);

  point.Precalculate();
  point.SetValue(0, 20, 0.1);
  point.Postcalculate();
  // U and V share one entry, so a U key at frame 20 has to carry a V as well: the 0.4 that the
  // track already held there.
  EXPECT_NEAR(Entry(sp, 2, 20).x, 0.15, 1e-6);
  EXPECT_NEAR(Entry(sp, 2, 20).y, 0.4, 1e-6) << "V is kept";
  EXPECT_EQ(Entry(sp, 2, 20).isKey, 1);

  // Past the track's end the last entry shows, without a key.
  const int n = scene.GetCount(A_SPLINEVTX, sp, 2);
  Curves past;
  point.Fetch(n + 5, n + 5, &past.list);
  ASSERT_EQ(past.list.Count(), 2);
  EXPECT_NEAR(past.list[0]->values[0], Entry(sp, 2, n - 1).x / 1.5, 1e-6);
  EXPECT_EQ(past.list[0]->status[0], 1);
}

TEST_F(ChanRotoTest, APointWithAnEmptyTrackHasNoSamples) {
  const int sp = Spline(2);
  // The new point has no entries at all, as the next line asserts. Both curves are still returned,
  // with status 0 on the frames asked for.
  const int k = scene.AppendSplineVertex(sp);
  ASSERT_EQ(scene.GetCount(A_SPLINEVTX, sp, k), 0);
  ChannelRotoPoint point(&editor, sp, k);
  Curves c;
  ASSERT_EQ(point.Fetch(0, 99, &c.list), 2);
  for (ChannelData* d : c.list)
    for (uint8_t st : d->status) ASSERT_EQ(st, 0);
  point.Precalculate();
  point.SetValue(1, 4, 0.5);  // the first key starts the track
  point.Postcalculate();
  EXPECT_EQ(Entry(sp, k, 4).isKey, 1);
  EXPECT_NEAR(Entry(sp, k, 4).y, 0.5, 1e-6);
}

TEST_F(ChanRotoTest, ABatchReDerivesThePointOnceAndOnlyWhenItChanged) {
  const int sp = Spline(3);
  scene.SetSplineVertexUV(sp, 2, 0, 0, 0, true, true);
  scene.SetSplineVertexUV(sp, 2, 10, 0.5, 0.5, true, true);
  ChannelRotoPoint point(&editor, sp, 2);
  point.Precalculate();
  // The keys are (0, 0) at frame 0 and (0.5, 0.5) at frame 10, so V at frame 5 is 0.25. With V at
  // frame 10 raised to 1.0 it becomes 0.5, but not before Postcalculate.
  point.SetValue(1, 10, 1.0);  // V alone
  EXPECT_NEAR(Entry(sp, 2, 5).y, 0.25, 1e-6) << "the frames between follow at the batch's end";
  point.Postcalculate();
  EXPECT_NEAR(Entry(sp, 2, 5).y, 0.5, 1e-6);
  EXPECT_EQ(point.changeMask, 0);

  // A batch without changes leaves the track alone, even a stale one.
  RotoKey stale{0, 9, 9};
  // A value that interpolation could not give is planted between the keys. It survives the empty
  // batch, which proves that nothing was recomputed.
  scene.Set(DT_ROTOKEY, &stale, sizeof stale, A_SPLINEVTX, sp, 2, 5);
  point.Precalculate();
  point.Postcalculate();
  EXPECT_EQ(Entry(sp, 2, 5).x, 9);

  // Deleting through U removes the shared key, so V loses it too. Only the key at frame 0 is left,
  // and frame 5 falls back to its V of 0. The recomputation also clears the planted 9.
  point.DeleteKey(0, 10);
  point.Postcalculate();
  EXPECT_EQ(Entry(sp, 2, 10).isKey, 0);
  EXPECT_NEAR(Entry(sp, 2, 5).y, 0, 1e-6);
}

TEST_F(ChanRotoTest, EnableTransitionsShowAsAZeroOneCurve) {
  const int sp = Spline(2);
  // The enable track is cleared first, so the two transitions below are the only ones.
  scene.DeleteSplineEnableKeys(sp, 0, 8);
  ChannelRoto spline(&editor, sp);
  // The threshold is 0.5 inclusive: 0.5 switches the spline on at frame 10, and 0.49 switches it
  // off at frame 20. The curve holds its value in between and marks just the transition frames as
  // keys.
  spline.SetValue(0, 10, 0.5);
  spline.SetValue(0, 20, 0.49);
  Curves c;
  ASSERT_EQ(spline.Fetch(0, 99, &c.list), 1);
  ChannelData* d = c.list[0];
  EXPECT_STREQ(d->id, "rotena");
  struct Case {
    int frame;
    float value;
    int status;
  } cases[] = {{0, 0, 1}, {9, 0, 1}, {10, 1, 2}, {19, 1, 1}, {20, 0, 2}, {99, 0, 1}};
  for (const Case& k : cases) {
    EXPECT_EQ(d->values[k.frame], k.value) << k.frame;
    EXPECT_EQ(d->status[k.frame], k.status) << k.frame;
  }
  EXPECT_TRUE(spline.IsEnabled(15));
  EXPECT_FALSE(spline.IsEnabled(150)) << "outside the shot";
  spline.DeleteKey(0, 20);  // that transition alone
  // With the switch-off at 20 gone, the switch-on at 10 carries on to frame 50. Frame 5 lies
  // before it and stays off.
  EXPECT_TRUE(spline.GetTrackEnable(0, 50));
  EXPECT_FALSE(spline.GetTrackEnable(0, 5));
}

TEST_F(ChanRotoTest, ALockedSplineRefusesEveryEdit) {
  const int sp = Spline(3);
  scene.SetSplineVertexUV(sp, 2, 10, 0.5, 0.5, true, true);
  // The lock sits on the spline row and also covers its control points. The key is made first,
  // since it must exist for the refused delete to mean anything.
  scene.SetInt(1, A_SPLINE, sp, SplF::Lock);
  ChannelRoto spline(&editor, sp);
  ChannelRotoPoint point(&editor, sp, 2);
  point.Precalculate();
  point.SetValue(0, 10, 0.1);
  point.DeleteKey(1, 10);
  point.Postcalculate();
  // Enabled is checked beforehand, so that the same result after the refused edit shows that the
  // edit had no effect.
  ASSERT_TRUE(spline.GetTrackEnable(0, 30));
  spline.SetValue(0, 30, 0);
  EXPECT_EQ(Entry(sp, 2, 10).isKey, 1);
  EXPECT_NEAR(Entry(sp, 2, 10).x, 0.5, 1e-6);
  EXPECT_TRUE(spline.GetTrackEnable(0, 30));
  ASSERT_FALSE(gPosted.empty());
  EXPECT_EQ(gPosted[0], "Trying to change something that is locked!");
}

}  // namespace
