// LeafPhase over a real scene: its identity answers, reads of the regular
// scene at their edges, and every write slot refused with the scene left as
// it was.
#include "phase/leafphase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/base/assert.h"
#include "core/tests/assertthrows.h"
#include "scene/binkey.h"
#include "solver/tests/crankscene.h"
#include "testing/testutil.h"

namespace {

// Each test gets its own fixture from GoogleTest, so a scene changed in one test never reaches the
// next. Tests set values up through s.scene and read them back through leaf, which looks at that
// same scene.
class LeafPhaseTest : public ::testing::Test {
 protected:
  CrankScene s;
  // Declared after s because it is built from the address of s.scene; members are constructed in
  // this order and destroyed in reverse, so the scene outlives leaf.
  LeafPhase leaf{&s.scene};
  ObjRef cam() const { return s.cam; }
};

TEST_F(LeafPhaseTest, IdentityOfTheRegularScene) {
  Str t;
  leaf.GetTitle(&t);
  EXPECT_STREQ(t.Text(), "LeafKind");
  leaf.GetName(&t);
  EXPECT_STREQ(t.Text(), "LeafPhase");
  leaf.GetDescription(&t);
  EXPECT_STREQ(t.Text(), "Read-only Access to 'Regular' Scene");
  // A non-null start value that is never dereferenced: the nullptr check below passes only if the
  // call itself writes the pointer.
  const ParamDef* defs = reinterpret_cast<const ParamDef*>(1);
  EXPECT_EQ(leaf.GetParamTable(&defs, 0), 0);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(leaf.GetKind(), -1);
  EXPECT_EQ(leaf.GetRow(), -1);
  EXPECT_EQ(leaf.GetUniqueID(), 0);
  EXPECT_FALSE(leaf.IsCurrent());
  EXPECT_EQ(leaf.InputCount(), 0);
  EXPECT_EQ(leaf.GetInput(0), nullptr);
  EXPECT_EQ(leaf.Run(), 1);
  EXPECT_TRUE(leaf.IsUpToDate());
  EXPECT_EQ(leaf.Compute(), 1);
  // 99 and 100 straddle the cutoff, so an off-by-one in the comparison fails one of these two
  // lines.
  EXPECT_EQ(leaf.WantsSolveStep(99, 0), 1);
  EXPECT_EQ(leaf.WantsSolveStep(100, 0), 0);
}

TEST_F(LeafPhaseTest, ObjectWithoutStereoPartner) {
  // A named copy, since cam() returns by value and the calls below need an address.
  const ObjRef c = cam();
  EXPECT_FALSE(leaf.IsStereo(&c));
  EXPECT_EQ(leaf.GetLeftOfPair(&c).row, -1);
  EXPECT_EQ(leaf.GetRightOfPair(&c).row, -1);
}

TEST_F(LeafPhaseTest, SeedFovReadsClampButFlagsDoNot) {
  const ObjRef c = cam();
  const FOVKey keys[2] = {{0.5, 1, 3}, {0.7, 2, 5}};
  // At least 1, so that the second key can't overwrite the first at index 0 when the list has one
  // entry or none.
  const int last = std::max(1, s.scene.GetCount(A_OBJ, c.row, ObjF::SeedFov) - 1);
  s.scene.Set(DT_FOVKEY, &keys[0], sizeof keys[0], A_OBJ, c.row, ObjF::SeedFov, 0);
  s.scene.Set(DT_FOVKEY, &keys[1], sizeof keys[1], A_OBJ, c.row, ObjF::SeedFov, last);
  // The scene's default is read rather than written in as a number, so the last check holds
  // whatever that default is.
  FOVKey def{};
  s.scene.GetDefault(DT_FOVKEY, &def, sizeof def, A_OBJ, c.row, ObjF::SeedFov);
  double fov = 0;
  EXPECT_EQ(leaf.GetSeedFOVKey(&c, last, &fov), 2);
  EXPECT_EQ(fov, 0.7);
  EXPECT_EQ(leaf.GetSeedFOVKey(&c, 40, &fov), 2);  // past the end: the last entry
  EXPECT_EQ(fov, 0.7);
  EXPECT_EQ(leaf.GetSeedFOVFlag(&c, 0), 3);
  EXPECT_EQ(leaf.GetSeedFOVFlag(&c, 40), def.keyType);  // past the end: the default
}

TEST_F(LeafPhaseTest, FrameWordsAndBytes) {
  const int word = 0x1234;
  // Frame 50 is never set, yet is expected to read 0x34, the low byte of the 0x1234 given here
  // when the list is made.
  s.scene.NewList(DT_INT, &word, 4, A_SHOT, 0, ShotF::StereoInts);
  s.scene.SetInt(0x7FF3, A_SHOT, 0, ShotF::StereoInts, 2);
  EXPECT_EQ(leaf.GetShotFrameInt(0, 2), 0xF3);  // only the low 8 bits
  EXPECT_EQ(leaf.GetShotFrameInt(0, 50), 0x34);
  // 0xC8 is 200, but -56 as a signed char; a read that sign-extended it would not equal 0xC8.
  const char b = static_cast<char>(0xC8);
  s.scene.Set(DT_CHAR, &b, 1, A_SHOT, 0, ShotF::FrameBytes, 3);
  EXPECT_EQ(leaf.GetShotFrameByte(0, 3), 0xC8);  // zero-extended
  EXPECT_EQ(leaf.GetShotFrameByte(0, 2), 0);
}

TEST_F(LeafPhaseTest, KeyedChannelsAndKeyLookups) {
  const ObjRef c = cam();
  s.scene.SetObjAdvLensType(c, 4);
  s.scene.InitObjAdvLensParams(c, 0);
  s.scene.SetObjAdvLensParamKey(1, c, 5, 0.25);
  s.scene.SetObjAdvLensParamKey(1, c, 9, 0.5);
  const int n = leaf.AdvLensParamKeyCount(1, &c);
  // Fatal on failure, because n - 1 serves as a key index below.
  ASSERT_GE(n, 2);
  EXPECT_EQ(leaf.FindAdvLensParamKey(1, &c, 9), n - 1);
  // Frame 7 lies between the keys at 5 and 9: the lookup wants an exact frame and doesn't settle
  // for a neighbour.
  EXPECT_EQ(leaf.FindAdvLensParamKey(1, &c, 7), -1);
  EXPECT_EQ(leaf.GetAdvLensParamKeyFrame(1, &c, n - 1), 9);
  GenKey def{};
  s.scene.GetDefault(DT_GENKEY, &def, sizeof def, A_OBJ, c.row, ObjF::AdvLensParamFirst + 1);
  EXPECT_EQ(leaf.GetAdvLensParamKeyFrame(1, &c, n), def.frame);  // past the keys: the default's
  EXPECT_EQ(leaf.GetAdvLensType(&c), 4);
}

TEST_F(LeafPhaseTest, WeightKeysAndDecibelSampling) {
  const int t = s.AddTracker(cam(), 0, 5);
  EXPECT_FALSE(leaf.HasWeightKeys(&t));
  EXPECT_EQ(leaf.GetTrackerWeightAt(&t, 2), 1.0);
  GenKey k{60, 0, 0, 0, 0};
  // The weight checks go through no keys, one key and two keys in that order; only the last counts
  // as having weight keys.
  s.scene.NewList(DT_GENKEY, &k, sizeof k, A_TRACKER, t, TrkF::Weight);
  s.scene.Set(DT_GENKEY, &k, sizeof k, A_TRACKER, t, TrkF::Weight, 0);
  EXPECT_FALSE(leaf.HasWeightKeys(&t));  // exactly one key
  k.x = 0;
  k.frame = 4;
  s.scene.Set(DT_GENKEY, &k, sizeof k, A_TRACKER, t, TrkF::Weight, 1);
  EXPECT_TRUE(leaf.HasWeightKeys(&t));
  const int frames[2] = {0, 4};
  // Neither -1 is an expected result, so an entry the sampler leaves unwritten shows up as a
  // failure.
  double out[2] = {-1, -1};
  // With the fourth argument 1 the stored 60 comes out as 1.0 and the stored 0 as 0.0; with 0,
  // further down, the 60 comes back unconverted.
  leaf.SampleChannel(out, frames, 2, 1, A_TRACKER, t, TrkF::Weight);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 0.0);
  leaf.SampleChannel(out, frames, 2, 0, A_TRACKER, t, TrkF::Weight);
  EXPECT_EQ(out[0], 60.0);
}

TEST_F(LeafPhaseTest, TrackerFields) {
  const int t = s.AddTracker(cam(), 2, 3, 0.5, -0.25);
  // The top bit makes the stored int negative and the low bits hold 7; the flag must still read as
  // a plain 1.
  s.scene.SetInt(int(0x80000000u) | 7, A_TRACKER, t, TrkF::BlipSource);
  // Stores 27; GetAxisLocks is expected to give 11, which is 8 + 3 without the 16.
  s.scene.SetInt(16 | 8 | 3, A_TRACKER, t, TrkF::AxisLocks);
  double u = 0, v = 0;
  EXPECT_EQ(leaf.GetTrackerPos2D(&t, 2, &u, &v) & 4, 4);
  EXPECT_EQ(u, 0.5);
  EXPECT_EQ(v, -0.25);
  // The tracker was added for frames 2 to 3, so on frame 1 the bit of value 4 must be clear.
  EXPECT_EQ(leaf.GetTrackerPos2D(&t, 1, &u, &v) & 4, 0);
  EXPECT_EQ(leaf.GetBlipLinkFlag(&t), 1);
  EXPECT_EQ(leaf.GetAxisLocks(&t), 11);
  EXPECT_EQ(leaf.GetTrackerLockBits(&t), 1);
  EXPECT_EQ(leaf.GetOpposite(&t), -1);
  EXPECT_EQ(leaf.IsZWT(&t), 0);  // a field the row lacks reads as 0
}

// The scene's dump as one string. Each call reuses the same file, so callers compare the returned
// strings and not the files. The check inside is an EXPECT because GoogleTest's ASSERT macros need
// a function returning void.
std::string Dump(Scene* scene) {
  const std::string path = TestFolder() + "/dump.txt";
  EXPECT_EQ(scene->DumpFile(path.c_str()), 1);
  return ReadTextFile(path);
}

TEST_F(LeafPhaseTest, EveryWriteIsRefusedAndChangesNothing) {
  const ObjRef c = cam();
  const int t = s.AddTracker(c, 0, 3);
  const int other = s.AddTracker(c, 0, 3);
  const Transform xf{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}};
  const HexKey key{1, 2, 3, 0.1, 0.2, 0.3, 2, 0};
  const Vector p{4, 5, 6};
  LeafPhase* L = &leaf;
  // The lambdas hold references to the locals above, so they may run only inside this test. A new
  // write method on LeafPhase is covered only once it is added here.
  const std::function<void()> writes[] = {
      [&] { L->SetSolvedPose(&c, 1, &xf, 2, 63); },
      [&] { L->SetPose(&c, 1, &key, 1); },
      [&] { L->ResetSolution(2); },
      [&] { L->SetShotRate(0, 30); },
      [&] { L->SetBiasTime(0, 1); },
      [&] { L->SetSolveBegin(&c, 2); },
      [&] { L->SetSolveEnd(&c, 3); },
      [&] { L->SetRMSError(&c, 0.5); },
      [&] { L->SetPathKey(&c, 1, &key, 0); },
      [&] { L->SetSolvedFOVKey(&c, 1, 2, 0.5); },
      [&] { L->SetSolvedFOVFlag(&c, 1, 3); },
      [&] { L->ClearSolvedPath(&c); },
      [&] { L->ClearSolvedFOV(&c); },
      [&] { L->SetQuadratic(&c, 0.1); },
      [&] { L->SetCubic(&c, 0.1); },
      [&] { L->SetQuartic(&c, 0.1); },
      [&] { L->SetLensCenter(&c, 0.1, 0.2); },
      [&] { L->SetEccentricity(&c, 0.1); },
      [&] { L->SetZoomSquashFOV(&c, 0.1); },
      [&] { L->SetZoomSquashSlope(&c, 0.1); },
      [&] { L->SetSolvedRolling(&c, 0.1); },
      [&] { L->MakeAdvLensParamChannel(0, &c); },
      [&] { L->SetAdvLensParamKey(0, &c, 1, 0.1); },
      [&] { L->MakeAnamorphicDistanceChannel(&c); },
      [&] { L->SetAnamorphicDistanceKey(&c, 1, 0.1); },
      [&] { L->SetSelected(&t, true); },
      [&] { L->ClearSelection(); },
      [&] { L->SetAxisLocks(&t, 7); },
      [&] { L->SetLockPos(&t, &p); },
      [&] { L->SetOpposite(&t, &other); },
      [&] { L->SetSolvedPos3D(&t, &p, 1); },
      [&] { L->SetFramePos3D(&t, 1, &p, 1); },
      [&] { L->ClearFramePos3D(&t); },
      [&] { L->SetTrackerError(&t, 0.5); },
      [&] { L->SetWantFar(&t, 1); },
      [&] { L->SetGotFar(&t, 1); },
      [&] { L->SetZWT(&t, 1); },
      [&] { L->SetWeightKeys(&t, 0.25); },
      [&] { L->SetShotStereoParamKey(0, 0, 1); },
      [&] { L->InterpolatePath(&c, 0, 0); },
      [&] { L->InterpolateFOV(&c); },
      [&] { L->UpdateObjectZWTs(&c); },
      [&] { L->DeriveStereoPartner(0, 0, 9, 1, 1, 0); },
  };
  // Taken after the trackers are added, so the setup itself doesn't count as a change.
  const std::string before = Dump(&s.scene);
  // While this is in scope a failed assertion arrives as a std::runtime_error, which lets the loop
  // go on to the next write.
  AssertThrows throws;
  int i = 0;
  for (const auto& write : writes) {
    try {
      write();
      // Non-fatal, so one accepted write doesn't hide the results of those after it; i is its
      // zero-based place in the list.
      ADD_FAILURE() << "write " << i << " was not refused";
    } catch (const std::runtime_error& e) {
      // The text is checked too, so a runtime_error raised for some other reason doesn't pass as a
      // refusal.
      EXPECT_NE(std::string(e.what()).find("leafphase"), std::string::npos) << i;
    }
    ++i;
  }
  // Compared once after the whole loop: a difference tells that some write got through, but not
  // which.
  EXPECT_EQ(Dump(&s.scene), before);
}

// No AssertThrows here, so the refusal ends the process. EXPECT_DEATH runs the call in a child
// process and looks for the text in its error output.
TEST_F(LeafPhaseTest, ARefusedWriteIsAnAssertionFailure) {
  const ObjRef c = cam();
  EXPECT_DEATH(leaf.SetRMSError(&c, 1.5), "leafphase");
}

}  // namespace
