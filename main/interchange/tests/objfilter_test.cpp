// The path and distance filters of an object on a small scene: the window
// at 24 fps and 2 cycles per second, the values the filter mode picks, the
// seed fallback, the distance filter and its constraint keys.
#include "interchange/objfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// The last frame, not the count: the shot has the thirty frames 0 to 29.
constexpr int kLast = 29;
constexpr double kPi = 3.14159265358979323846;

// The Hamming-windowed mean of half-width g at frame j, written out.
double WindowMean(const std::vector<double>& v, int j, int g) {
  // The centre has weight 1. The caller must keep j - g and j + g inside v, as nothing is clamped
  // here.
  double sum = v[j], weights = 1;
  for (int k = 1; k <= g; ++k) {
    // The weight falls from the centre to 0.08 at k = g. For g = 2 the weights are 0.54 and 0.08
    // on each side, so the sum is divided by 1 + 1.08 + 0.16 = 2.24.
    const double w = 0.54 - 0.46 * std::cos(kPi * (g + k) / g);
    sum += w * (v[j - k] + v[j + k]);
    weights += 2 * w;
  }
  return sum / weights;
}

// Alternates in sign on top of a parabola: -1, 1.1, -0.6 for frames 0 to 2. Neighbours differ
// strongly, so smoothing shows clearly.
double Jag(int f) { return (f % 2 ? 1.0 : -1.0) + 0.1 * f * f; }

// Each test starts with one camera, a thirty-frame shot and a filter at full strength, then
// chooses the mode and the path to key. The filter overwrites the path it reads.
class ObjFilterTest : public ::testing::Test {
protected:
  void SetUp() override {
    cam = NewScene(&scene);
    scene.mondoDepth++;
    scene.SetInt(0, A_SHOT, 0, ShotF::Start);
    scene.SetInt(kLast, A_SHOT, 0, ShotF::Stop);
    scene.SetInt(kLast + 1, A_SHOT, 0, ShotF::FrameCount);
    scene.SetDouble(24, A_SHOT, 0, ShotF::Rate);
    scene.SetObjFilterFrequencyKey(cam, 0, 2);  // half-width 12 at 24 fps
    scene.SetObjFilterStrengthKey(cam, 0, 1);
  }
  void TearDown() override { scene.mondoDepth--; }
  void Mode(int m) { scene.SetInt(m, A_OBJ, cam.row, ObjF::FilterMode); }
  // Every value jagged, the position along x only, at distance 20 + jag;
  // every value keyed.
  static HexKey Key(int f) { return HexKey{20 + Jag(f), 0, 0, Jag(f), 2 * Jag(f), -Jag(f), 2, 0}; }
  void KeyPath(int which) {
    for (int f = 0; f <= kLast; ++f) {
      HexKey k = Key(f);
      scene.SetObjPathKey(cam, f, &k, which);
    }
  }
  HexKey Read(int f, int which) {
    HexKey k{};
    scene.GetObjPathKey(cam, f, &k, which);
    return k;
  }
  // Rebuilds the input from Key instead of the scene, so it still holds the unfiltered values
  // after the filter has run. It takes a plain function pointer, so the lambdas passed may not
  // capture.
  static std::vector<double> Series(double (*pick)(const HexKey&)) {
    std::vector<double> v(kLast + 1);
    for (int f = 0; f <= kLast; ++f) v[f] = pick(Key(f));
    return v;
  }

  QilI scene{1};
  ObjRef cam;
};

TEST_F(ObjFilterTest, TheWindowAt24FpsAndTwoCyclesPerSecond) {
  KeyPath(kPathSolved);
  Mode(0x3f);
  // With -1 for both ends the filter covers the whole shot.
  FilterObjPath(&scene, cam.row, 0, -1, -1);
  const std::vector<double> tilt = Series([](const HexKey& k) { return k.tilt; });
  // The half-width is the smallest of 12, the distance to frame 0 and the distance to frame 29:
  // frame 17 still has 12, frame 26 only 3, and the end frames 0.
  const struct {
    int frame, halfWidth;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {12, 12}, {15, 12}, {17, 12}, {26, 3}, {kLast, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    const HexKey k = Read(c.frame, kPathSolved);
    const double want = c.halfWidth ? WindowMean(tilt, c.frame, c.halfWidth) : tilt[c.frame];
    EXPECT_NEAR(k.tilt, want, 1e-12);
    EXPECT_EQ(k.state, 2);
    EXPECT_EQ(k.keyTypes, 0x3f);  // filtered values keyed, bits 8 and up cleared
  }
  EXPECT_EQ(Read(0, kPathSolved).tilt, tilt[0]);  // the ends exactly
  EXPECT_EQ(Read(kLast, kPathSolved).tilt, tilt[kLast]);
}

TEST_F(ObjFilterTest, StrengthBlendsAndZeroLeavesTheFrameExactly) {
  KeyPath(kPathSolved);
  Mode(0x08);
  scene.SetObjFilterStrengthKey(cam, 10, 0);
  scene.SetObjFilterStrengthKey(cam, 11, 0.25);
  scene.SetObjFilterStrengthKey(cam, 12, 1);
  // Strength is 1 at this frame, so a frequency of 0 must be enough by itself to leave the value
  // alone. The key at 14 brings the filter back.
  scene.SetObjFilterFrequencyKey(cam, 13, 0);  // no filter at 13
  scene.SetObjFilterStrengthKey(cam, 13, 1);
  scene.SetObjFilterFrequencyKey(cam, 14, 2);
  FilterObjPath(&scene, cam.row, 0, 5, 20);
  const std::vector<double> tilt = Series([](const HexKey& k) { return k.tilt; });
  // Holds frames 5 to 20, so index 6 is frame 11. The window shrinks at the ends of the given
  // range, not of the shot: frame 11 has half-width 6 and frame 12 has 7.
  std::vector<double> run(tilt.begin() + 5, tilt.begin() + 21);  // the window stays inside 5..20
  EXPECT_EQ(Read(10, kPathSolved).tilt, tilt[10]);
  // A strength between 0 and 1 mixes the two: a quarter of the mean and three quarters of the
  // original.
  EXPECT_NEAR(Read(11, kPathSolved).tilt, 0.25 * WindowMean(run, 6, 6) + 0.75 * tilt[11], 1e-12);
  EXPECT_NEAR(Read(12, kPathSolved).tilt, WindowMean(run, 7, 7), 1e-12);
  EXPECT_EQ(Read(13, kPathSolved).tilt, tilt[13]);
  EXPECT_EQ(Read(4, kPathSolved).tilt, tilt[4]);  // outside the range
}

TEST_F(ObjFilterTest, TheModePicksTheValues) {
  const struct {
    int mode;
    bool x, angles, distance;
  } cases[] = {{0x07, true, false, false}, {0x38, false, true, false}, {0x80, true, false, true}, {0, false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The pass before left filtered values behind, so the solved path is cleared and keyed afresh
    // for each mode.
    scene.ClearObjSolvedPath(cam);
    KeyPath(kPathSolved);
    Mode(c.mode);
    FilterObjPath(&scene, cam.row, 0, -1, -1);
    const HexKey k = Read(15, kPathSolved), was = Key(15);
    // Only whether a value changed is compared here, with no tolerance: a value outside the mode
    // must stay bit for bit the same.
    EXPECT_EQ(k.x != was.x, c.x);
    EXPECT_EQ(k.tilt != was.tilt, c.angles);
    EXPECT_EQ(k.pan != was.pan, c.angles);
    EXPECT_EQ(k.y, 0);
    if (c.distance) {
      // Along x alone the distance is x: the distance filter smooths it.
      const std::vector<double> x = Series([](const HexKey& k) { return k.x; });
      EXPECT_NEAR(k.x, WindowMean(x, 15, 12), 1e-9);
      // The low three bits must be set and bits 8 to 10 clear.
      EXPECT_EQ(k.keyTypes & 0x707, 7);
    }
  }
}

TEST_F(ObjFilterTest, WithoutASolvedPathTheSeedIsFiltered) {
  KeyPath(kPathSeed);
  // The fallback is tested only if there is no solved path beforehand, and the filter must not
  // create one either.
  ASSERT_EQ(scene.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath), 0);
  Mode(0x08);
  FilterObjPath(&scene, cam.row, 0, -1, -1);
  EXPECT_EQ(scene.GetSafeCount(A_OBJ, cam.row, ObjF::SolvedPath), 0);
  const std::vector<double> tilt = Series([](const HexKey& k) { return k.tilt; });
  EXPECT_NEAR(Read(15, kPathSeed).tilt, WindowMean(tilt, 15, 12), 1e-12);
}

TEST_F(ObjFilterTest, TheSeedDistanceFilterKeysTheDistanceConstraint) {
  KeyPath(kPathSeed);
  Mode(0x80);
  // The third argument is 1 here, and the seed path is the one that changes.
  FilterObjDistance(&scene, cam.row, 1, -1, -1);
  const std::vector<double> x = Series([](const HexKey& k) { return k.x; });
  for (int f : {0, 3, 15, kLast}) {
    SCOPED_TRACE(f);
    // Frame 3 has half-width 3 and frame 15 has 12, while the end frames keep their value. The
    // constraint must carry the same distance as the filtered path.
    const double want = f == 0 || f == kLast ? x[f] : WindowMean(x, f, std::min(12, std::min(f, kLast - f)));
    EXPECT_NEAR(Read(f, kPathSeed).x, want, 1e-9);
    EXPECT_NEAR(scene.GetObjDistanceConstraint(cam, f), want, 1e-9);
  }
}

TEST_F(ObjFilterTest, AMovingObjectKeepsItsDirectionFromTheCamera) {
  // The camera stands at (0, 0, 5); the object moves on a line through it.
  for (int f = 0; f <= kLast; ++f) {
    HexKey c{0, 0, 5, 0, 0, 0, 2, 0};
    scene.SetObjPathKey(cam, f, &c, kPathSolved);
  }
  const ObjRef obj = scene.NewObject(1);
  // The object must have the camera as its host for the distance to be measured from it.
  ASSERT_EQ(scene.GetInt(A_OBJ, obj.row, ObjF::Host), cam.row);
  scene.SetObjFilterFrequencyKey(obj, 0, 2);
  scene.SetObjFilterStrengthKey(obj, 0, 1);
  std::vector<double> d(kLast + 1);
  for (int f = 0; f <= kLast; ++f) {
    d[f] = 20 + Jag(f);
    // The direction (0.6, 0.8, 0) has length 1, so d[f] is exactly the distance from the camera.
    // Smoothing may change only that length: x and y keep their ratio, and z stays 5.
    HexKey k{0.6 * d[f], 0.8 * d[f], 5, 0, 0, 0, 2, 0};
    scene.SetObjPathKey(obj, f, &k, kPathSolved);
  }
  scene.SetInt(0x80, A_OBJ, obj.row, ObjF::FilterMode);
  FilterObjDistance(&scene, obj.row, 0, -1, -1);
  HexKey k{};
  scene.GetObjPathKey(obj, 15, &k, kPathSolved);
  const double want = WindowMean(d, 15, 12);
  EXPECT_NEAR(k.x, 0.6 * want, 1e-9);
  EXPECT_NEAR(k.y, 0.8 * want, 1e-9);
  EXPECT_NEAR(k.z, 5, 1e-12);
}

}  // namespace
