// The stereo peel on two linked dot fields: trackers in pairs named
// "Tracker<n>L" and "Tracker<n>R" after the highest existing number, the
// link held by the dominant side, a right eye whose trail breaks in two
// joined into one tracker, and tracker names read with overflow checks.
#include "tracker/megastereo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/types/fields.h"
#include "tracker/blipaxs.h"
#include "tracker/linkage.h"
#include "tracker/megapeel.h"
#include "tracker/tests/blipscene.h"

namespace {

constexpr int kFrames = 8;

TEST(TrackerNumber, ReadWithOverflowChecks) {
  struct Case {
    const char* name;
    bool ok;
    // 2147483647 is the largest 32-bit int, the next name is one above it, and the twenty nines
    // overflow even 64 bits. A letter after the digits is accepted, a minus sign before them is
    // not.
    int number;
  } cases[] = {{"Tracker12", true, 12},         {"Tracker7L", true, 7},  {"Tracker2147483647", true, 2147483647},
               {"Tracker2147483648", false, 0}, {"Tracker99999999999999999999", false, 0},
               {"Tracker", false, 0},           {"Tracker-3", false, 0}, {"Spot12", false, 0}};
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(ReadTrackerNumber(c.name, &n), c.ok) << c.name;
    // The number counts only on success; what a failed read leaves in n is not tested.
    if (c.ok) { EXPECT_EQ(n, c.number) << c.name; }
  }
}

class StereoPeelTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    right = scene.NewCamera().row;
    rightShot = scene.GetInt(A_OBJ, right, ObjF::Shot);
    Frames(0, kFrames);
    Frames(rightShot, kFrames);
    scene.SetInt(1, A_SHOT, 0, ShotF::StereoType);
    scene.SetInt(2, A_SHOT, rightShot, ShotF::StereoType);
    scene.SetInt(static_cast<int>(ConfigCode("test")), A_OBJ, right, ObjF::AutoTrackConfig);
    Value("pfsz", 2);
    // Both eyes get the same limits: trails of 4 frames or more, and 6 trackers, one for each dot.
    for (int o : {cam, right}) {
      scene.SetInt(4, A_OBJ, o, ObjF::AutoTrackLimits, 0);
      scene.SetInt(6, A_OBJ, o, ObjF::AutoTrackLimits, 1);
      scene.SetInt(1, A_OBJ, o, ObjF::AutoTrackLimits, 2);
    }
  }
  // Six still dots per eye, the right eye's 0.02 to the right; the right
  // eye's dot 0 loses its link after frame `breakAt` (none: -1).
  void Dots(int breakAt) {
    for (int eye = 0; eye < 2; ++eye) {
      const int shot = eye ? rightShot : 0;
      const int16_t obj = static_cast<int16_t>(eye ? right : cam);
      for (int f = 0; f < kFrames; ++f) {
        std::vector<Blip> blips;
        for (int i = 0; i < 6; ++i) {
          Blip b = kDefaultBlip;
          // The left eye's u runs from -0.75 to 0.75 in steps of 0.3. Dot i has the same index and
          // the same v in both eyes, so the true pairs are known.
          b.u = -0.75f + 0.3f * i + (eye ? 0.02f : 0), b.v = 0.1f * i - 0.3f, b.type = 1, b.obj = obj;
          blips.push_back(b);
        }
        Put(f, blips, shot);
      }
    }
    // Only the left shot is named, yet the right eye's blips have to come out linked as well,
    // since the tests expect right trackers too.
    LinkBlipsForShot(&scene, 0, 0, kFrames - 1);
    // The cut comes after linking, which would otherwise make the link anew. Both ends are cleared
    // so that neither blip points at the other: with breakAt 3 the pieces are frames 0 to 3 and 4
    // to 7, four frames each.
    if (breakAt >= 0) {
      Blip a = ReadBlip(&scene, rightShot, breakAt, 0), b = ReadBlip(&scene, rightShot, breakAt + 1, 0);
      a.following = -1;
      b.previous = -1;
      scene.Set(DT_BLIP, &a, sizeof a, A_BLIP, rightShot, breakAt, 0);
      scene.Set(DT_BLIP, &b, sizeof b, A_BLIP, rightShot, breakAt + 1, 0);
    }
  }
  std::string Name(int t) {
    Str s;
    scene.GetString(&s, A_TRACKER, t, TrkF::Name);
    return s.Text();
  }
  int right = -1, rightShot = -1;
};

TEST_F(StereoPeelTest, PairsAreNamedAndLinkedByDominance) {
  struct Case {
    int dominance;
    bool leftHolds;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
  for (const Case& c : cases) {
    // The cases share one scene, so blips of both shots and all trackers are cleared before each.
    scene.ClearBlips(0, -1);
    scene.ClearBlips(rightShot, -1);
    while (scene.TrackerCount() > 0) scene.Delete(1, A_TRACKER, scene.TrackerCount() - 1);
    scene.RebuildObjectTrackerLists();
    // This tracker takes index 0 and the highest number, 41, so the new pairs must start at 42.
    const int existing = scene.CreateTracker(cam);
    scene.SetName(existing, "Tracker41");
    scene.SetInt(c.dominance, A_SHOT, 0, ShotF::Dominance);
    Dots(-1);
    RunPeel(&scene, cam);
    ASSERT_EQ(scene.TrackerCount(), 1 + 12) << c.dominance;
    for (int j = 0; j < 6; ++j) {
      // Pairs follow the existing tracker, left before right: pair 0 is trackers 1 and 2, pair 5
      // is 11 and 12.
      const int l = 1 + 2 * j, r = 2 + 2 * j;
      EXPECT_EQ(Name(l), "Tracker" + std::to_string(42 + j) + "L");
      EXPECT_EQ(Name(r), "Tracker" + std::to_string(42 + j) + "R");
      EXPECT_EQ(scene.GetInt(A_TRACKER, l, TrkF::Owner), cam);
      EXPECT_EQ(scene.GetInt(A_TRACKER, r, TrkF::Owner), right);
      const int holder = c.leftHolds ? l : r, other = c.leftHolds ? r : l;
      EXPECT_EQ(scene.GetInt(A_TRACKER, holder, TrkF::Opposite), other) << c.dominance;
      // Of the five lowest lock bits, 0x17 has bits 0, 1, 2 and 4 set and bit 3 clear; higher bits
      // are ignored.
      EXPECT_EQ(scene.GetInt(A_TRACKER, holder, TrkF::AxisLocks) & 0x1F, 0x17);
      double ul, vl, ur, vr;
      scene.GetPos2D(l, 4, &ul, &vl);
      scene.GetPos2D(r, 4, &ur, &vr);
      EXPECT_NEAR(ur - ul, 0.02, 1e-6);
      EXPECT_NEAR(vr, vl, 1e-6);
    }
  }
}

TEST_F(StereoPeelTest, BrokenRightTrailIsJoinedIntoOneTracker) {
  Dots(3);
  RunPeel(&scene, cam);
  // Six pairs and no more: the second piece of the broken trail must not become a thirteenth
  // tracker.
  ASSERT_EQ(scene.TrackerCount(), 12);
  // The pair of dot 0: its right tracker carries both pieces.
  int r = -1;
  for (int t = 0; t < 12; ++t)
    if (scene.GetInt(A_TRACKER, t, TrkF::Owner) == right && std::abs(scene.GetInt(A_TRACKER, t, TrkF::BlipSource)) == 0 &&
        scene.GetInt(A_TRACKER, t, TrkF::BlipFrame) == 0) {
      double u, v;
      scene.GetPos2D(t, 0, &u, &v);
      // The right eye's dot 0 is at u = -0.73 and its next dot at -0.43, so -0.7 tells dot 0 from
      // the others.
      if (u < -0.7) r = t;
    }
  ASSERT_GE(r, 0);
  // The keys must run across the break between frames 3 and 4.
  for (int f = 0; f < kFrames; ++f) EXPECT_TRUE(scene.HasKeyAt(r, f)) << f;
  // Starting from -1 shows that the 0 was really written by the read. Frame 5 lies in the second
  // piece.
  double merit = -1, u, v;
  scene.GetPos2D(r, 5, &u, &v, &merit);
  EXPECT_EQ(merit, 0);  // keys of a further piece carry no figure of merit
  EXPECT_TRUE(scene.IsDone(r));
}

}  // namespace
