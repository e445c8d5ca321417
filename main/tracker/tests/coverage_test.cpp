// The tracker lists' natural name order and the coverage colours: steps
// where a tracker is valid at both ends count, tripod solves rate by the
// far tally, and the last frame copies the one before it.
#include <vector>

#include "camview/tests/camtest.h"
#include "tracker/access/trackeraxs.h"

namespace {

class CoverageTest : public CamTest {
 protected:
  // A tracker of the camera valid from `first` to `last`.
  int Tracker(int first, int last, const char* name = "T") {
    const int t = scene.CreateTracker(cam.row);
    scene.SetString(name, A_TRACKER, t, TrkF::Name);
    scene.SetEnable(t, first, true);
    scene.SetEnable(t, last + 1, false);
    for (int f = first; f <= last; ++f) scene.SetPos2D(t, f, kTrkEnabled | kTrkValid, 0, 0, false, 1.0);
    return t;
  }
  std::vector<int> Colours(int a, int b) {
    const int colours[5] = {0, 1, 2, 3, 4};
    Tab<int> out;
    scene.CoverageColors(a, b, colours, &out);
    return std::vector<int>(&out[0], &out[0] + out.Count());
  }
};

TEST_F(CoverageTest, NamesSortByTheirNumbers) {
  const int t100 = Tracker(0, 1, "Tracker100"), t2 = Tracker(0, 1, "Tracker2"), t10 = Tracker(0, 1, "Tracker10");
  Tab<int> out;
  int obj = cam.row;
  scene.SortForDisplay(&out, &obj, 2, 0);
  ASSERT_EQ(out.Count(), 3);
  EXPECT_EQ(out[0], t2);
  EXPECT_EQ(out[1], t10);
  EXPECT_EQ(out[2], t100);
}

TEST_F(CoverageTest, OnlyStepsValidAtBothEndsCount) {
  for (int i = 0; i < 5; ++i) Tracker(0, 9);
  Tracker(0, 4);  // valid at 4 but not at 5: no step from 4
  const std::vector<int> c = Colours(0, 9);
  ASSERT_EQ(c.size(), 11u);
  for (int j = 0; j <= 3; ++j) EXPECT_EQ(c[j], 3) << j;  // 6 near trackers: enough
  for (int j = 4; j <= 8; ++j) EXPECT_EQ(c[j], 2) << j;  // 5: few
  EXPECT_EQ(c[9], 1);                                    // none reach frame 10
}

TEST_F(CoverageTest, TripodRatesByTheFarTallyAndTheShotEndCopies) {
  for (int i = 0; i < 6; ++i) Tracker(0, 99);
  scene.SetInt(2, A_OBJ, cam.row, ObjF::SolverMode);
  std::vector<int> c = Colours(90, 99);
  ASSERT_EQ(c.size(), 100u);
  EXPECT_EQ(c[0], 0);    // outside the rated range
  EXPECT_EQ(c[95], 1);   // no far trackers
  for (int t = 0; t < scene.GetCount(A_TRACKER); ++t) scene.SetInt(1, A_TRACKER, t, TrkF::FarRequest);
  c = Colours(90, 99);
  EXPECT_EQ(c[95], 3);
  EXPECT_EQ(c[99], c[98]);  // the last frame has no step of its own
}

}  // namespace
