// The path and FOV filters through a phase, and the regular scene's FOV
// filter: which channels are smoothed, which frames become keys, the
// distance filter and the fields of view.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/filterseries.h"
#include "phase/tests/writeview.h"
#include "scene/types/datatypes.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Keys a zigzag camera path or field of view on a ten-frame shot, sets the filter mode bits of the
// object, runs one filter and reads the stored keys back. The phase filters run through a
// WriteView on the same scene, whose pathWrites counter tells how many path keys a filter wrote;
// the last test calls the scene's own filter instead. Expected curves come from FilterSeries with
// the settings keyed in SetUp, so the tests check what is fed in and written back, not the
// smoothing formula.
class PathFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cam = NewScene(&scene);
    // Raised so that the writes in the tests need no hold; TearDown lowers it again.
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kLast, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(kLast + 1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetDouble(24, A_SHOT, 0, ShotF::Rate);
    scene.SetObjFilterFrequencyKey(cam, 0, 12);  // half-width 2 at 24 fps
    scene.SetObjFilterStrengthKey(cam, 0, 1);
  }
  void TearDown() override { scene.mondoDepth--; }
  void Mode(int m) { scene.SetInt(m, A_OBJ, cam.row, ObjF::FilterMode); }
  // A jittery path: x, pan and the distance from the origin all jump.
  static HexKey Jitter(int f) {
    // Even frames get x 9 and pan 0.3, odd ones x 11 and pan 0.7, so smoothing shows at once,
    // while y climbs evenly by 2 a frame.
    const double s = (f % 2) ? 1 : -1;
    return HexKey{10 + s, 2.0 * f, 3, 0.1, 0.5 + 0.2 * s, 0, 2, 0};
  }
  void KeyPath(int which, int invalidFrame = -1) {
    for (int f = 0; f <= kLast; ++f) {
      HexKey k = Jitter(f);
      // The zeroed key has state 0 and stands for a frame without a position; the default of -1
      // matches no frame.
      if (f == invalidFrame) k = HexKey{};
      scene.SetObjPathKey(cam, f, &k, which);
    }
  }
  HexKey Solved(int f) {
    HexKey k{};
    scene.GetObjPathKey(cam, f, &k, kPathSolved);
    return k;
  }
  // What the smoother makes of one channel of the jittery path.
  static std::vector<double> Expected(double (*pick)(const HexKey&)) {
    // The 12 and 1 must equal the frequency and strength keyed in SetUp, and 24 the shot's rate;
    // changing one side alone breaks the comparisons.
    std::vector<double> v(kLast + 1), out(kLast + 1), f(kLast + 1, 12), s(kLast + 1, 1);
    for (int i = 0; i <= kLast; ++i) v[i] = pick(Jitter(i));
    FilterSeries(v.data(), kLast + 1, out.data(), f.data(), s.data(), 24);
    return out;
  }

  static constexpr int kLast = 9;
  QilI scene{1};
  ObjRef cam;
  WriteView view{&scene};
};

TEST_F(PathFilterTest, NoPathBitsWritesNothing) {
  KeyPath(kPathSolved);
  // Mode 0 has no bit set and 0x40 only the field-of-view bit, so neither path call has anything
  // to do.
  for (int mode : {0, 0x40}) {
    Mode(mode);
    view.pathWrites = 0;
    view.FilterPath(&cam, -1, -1);
    view.FilterDistance(&cam, -1, -1);
    EXPECT_EQ(view.pathWrites, 0) << mode;
  }
  EXPECT_EQ(Solved(4).x, Jitter(4).x);
}

TEST_F(PathFilterTest, SelectedChannelsAreSmoothedAndEveryValidFrameBecomesAKey) {
  KeyPath(kPathSolved);
  Mode(1 | 16);  // x and pan
  // The pair -1, -1 takes in the whole shot, as the checks on frames 0 to 9 show.
  view.FilterPath(&cam, -1, -1);
  const std::vector<double> x = Expected([](const HexKey& k) { return k.x; });
  const std::vector<double> pan = Expected([](const HexKey& k) { return k.pan; });
  for (int f = 0; f <= kLast; ++f) {
    const HexKey k = Solved(f);
    EXPECT_EQ(k.state, 2);
    EXPECT_NEAR(k.x, x[f], 1e-12) << f;
    EXPECT_NEAR(k.pan, pan[f], 1e-12) << f;
    EXPECT_EQ(k.y, Jitter(f).y);  // not selected: as it was
    // The keys went in with keyTypes 0, so these bits come from the filter, one for each smoothed
    // channel.
    EXPECT_EQ(k.keyTypes, 1 | 16);
  }
  EXPECT_EQ(Solved(0).x, Jitter(0).x);  // the ends are never smoothed
  EXPECT_NE(Solved(4).x, Jitter(4).x);
}

TEST_F(PathFilterTest, InvalidFrameStaysInvalidButFeedsItsNeighboursAsTheLastValidFrame) {
  KeyPath(kPathSolved, /*invalidFrame=*/5);
  Mode(1);
  view.FilterPath(&cam, 0, kLast);
  std::vector<double> v(kLast + 1), out(kLast + 1), f(kLast + 1, 12), s(kLast + 1, 1);
  // Frame 5 is fed with the 9 of frame 4, not the 11 of Jitter(5) and not the 0 of the zeroed key,
  // which would drag frames 4 and 6 down.
  for (int i = 0; i <= kLast; ++i) v[i] = Jitter(i == 5 ? 4 : i).x;
  FilterSeries(v.data(), kLast + 1, out.data(), f.data(), s.data(), 24);
  EXPECT_NEAR(Solved(4).x, out[4], 1e-12);
  EXPECT_NEAR(Solved(6).x, out[6], 1e-12);
  EXPECT_EQ(view.pathWrites, kLast);  // every frame but the invalid one
}

TEST_F(PathFilterTest, SeedOnlyObjectGetsASolvedPathFromItsSmoothedSeed) {
  KeyPath(kPathSeed);
  Mode(1);
  view.FilterPath(&cam, -1, -1);
  const std::vector<double> x = Expected([](const HexKey& k) { return k.x; });
  // No solved key was set beforehand, so the values read here were written by the filter from the
  // seed track.
  for (int f = 0; f <= kLast; ++f) EXPECT_NEAR(Solved(f).x, x[f], 1e-12) << f;
}

TEST_F(PathFilterTest, DistanceFilterKeepsTheDirectionAndKeysEveryFrame) {
  KeyPath(kPathSolved, /*invalidFrame=*/3);
  HexKey origin = Jitter(6);
  // At distance 0 there is no direction to move along, so frame 6 has to stay at the origin
  // whatever the smoothed distance is.
  origin.x = origin.y = origin.z = 0;
  scene.SetObjPathKey(cam, 6, &origin, kPathSolved);
  Mode(0x80);
  view.pathWrites = 0;
  view.FilterPath(&cam, -1, -1);  // runs the distance filter alone
  // Ten writes for ten frames: unlike the channel filter, the distance filter also keys the
  // invalid frame 3.
  EXPECT_EQ(view.pathWrites, kLast + 1);
  for (int f = 0; f <= kLast; ++f) {
    const HexKey k = Solved(f);
    EXPECT_EQ(k.state, 2) << f;
    EXPECT_EQ(k.keyTypes & 7, 7);
    if (f == 6) {
      EXPECT_EQ(k.x, 0);
      EXPECT_EQ(k.y, 0);
      continue;
    }
    // Frame 3 had no raw position to compare a direction with, so only its state and key bits are
    // checked.
    if (f == 3) continue;
    const HexKey r = Jitter(f);
    // Same direction: the cross product with the raw position is zero.
    EXPECT_NEAR(k.x * r.y - k.y * r.x, 0, 1e-9) << f;
    EXPECT_NEAR(k.pan, r.pan, 0) << f;  // angles stay as read
  }
}

TEST_F(PathFilterTest, DistanceFilterOfAMovingObjectKeepsItsDirectionFromTheCamera) {
  KeyPath(kPathSolved);  // the camera
  const ObjRef obj = scene.NewObject(0);
  scene.SetInt(cam.row, A_OBJ, obj.row, ObjF::Host);
  scene.SetInt(0, A_OBJ, obj.row, ObjF::Shot);
  scene.SetInt(0x80, A_OBJ, obj.row, ObjF::FilterMode);
  scene.SetObjFilterFrequencyKey(obj, 0, 12);
  scene.SetObjFilterStrengthKey(obj, 0, 1);
  std::vector<double> dist(kLast + 1);
  for (int f = 0; f <= kLast; ++f) {
    const HexKey c = Jitter(f);
    dist[f] = f == 7 ? 0 : 5 + (f % 3);  // frame 7 sits on the camera
    // The offset (0.6, 0, 0.8) has length 1, since 0.36 + 0.64 = 1, so dist[f] is the distance
    // from the camera. At frame 4 the camera's x is 9 and the distance 6, which puts the object at
    // x 12.6.
    HexKey k{c.x + 0.6 * dist[f], c.y, c.z + 0.8 * dist[f], 0, 0, 0, 2, 0};
    scene.SetObjPathKey(obj, f, &k, kPathSolved);
  }
  view.FilterDistance(&obj, -1, -1);
  std::vector<double> out(kLast + 1), fr(kLast + 1, 12), st(kLast + 1, 1);
  FilterSeries(dist.data(), kLast + 1, out.data(), fr.data(), st.data(), 24);
  for (int f = 0; f <= kLast; ++f) {
    HexKey k{};
    scene.GetObjPathKey(obj, f, &k, kPathSolved);
    const HexKey c = Jitter(f);
    // Whatever the smoother makes of frame 7, an object on its camera has no direction and must
    // stay there.
    const double d = f == 7 ? 0 : out[f];
    EXPECT_NEAR(k.x, c.x + 0.6 * d, 1e-12) << f;
    EXPECT_NEAR(k.y, c.y, 1e-12) << f;
    EXPECT_NEAR(k.z, c.z + 0.8 * d, 1e-12) << f;
  }
}

TEST_F(PathFilterTest, FieldOfViewFilter) {
  for (int f = 0; f <= kLast; ++f) scene.SetObjSolvedFOV(cam, f, 2, 0.8 + 0.1 * (f % 2));
  Mode(0x40);
  view.FilterFOV(&cam, -1, -1);
  double fov = 0;
  scene.GetObjSolvedFOV(cam, 0, &fov);
  EXPECT_EQ(fov, 0.8);
  // Frame 5 went in as 0.9 between two neighbours of 0.8, so a smoothed value lies strictly
  // between them; frame 0 is an end and keeps its value.
  scene.GetObjSolvedFOV(cam, 5, &fov);
  EXPECT_LT(fov, 0.9);
  EXPECT_GT(fov, 0.8);
  Mode(1);  // no FOV bit: nothing changes
  scene.SetObjSolvedFOV(cam, 5, 2, 0.9);
  view.FilterFOV(&cam, -1, -1);
  scene.GetObjSolvedFOV(cam, 5, &fov);
  EXPECT_EQ(fov, 0.9);
}

TEST_F(PathFilterTest, RegularSceneSeedFilterSmoothsTheSeedNotTheSolvedValues) {
  for (int f = 0; f <= kLast; ++f) {
    scene.SetObjSeedFOV(cam, f, 2, 0.8 + 0.1 * (f % 2));
    scene.SetObjSolvedFOV(cam, f, 2, 0.5);
  }
  Mode(0x40);
  // The solved track holds 0.5, outside the seed's 0.8 to 0.9, so a filter that read or wrote the
  // wrong track would show in either check.
  scene.FilterObjFOV(cam, /*seed=*/1, -1, -1);
  double seed = 0, solved = 0;
  scene.GetObjSeedFOV(cam, 5, &seed);
  scene.GetObjSolvedFOV(cam, 5, &solved);
  EXPECT_GT(seed, 0.8);
  EXPECT_LT(seed, 0.9);
  EXPECT_EQ(solved, 0.5);
  scene.FilterObjFOV(cam, /*seed=*/0, -1, -1);
  scene.GetObjSolvedFOV(cam, 5, &solved);
  EXPECT_NEAR(solved, 0.5, 1e-15);  // a constant stays
}

}  // namespace
