// The motion filter (its histories, estimate and the correction network
// against numpy) and the tracker (lives, matching, thresholds, ties, ids),
// on the real back end with the generated constant-velocity network.
#include "ml/nerova/models/YOLO7/tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "ml/nerova/models/YOLO7/tests/yolo7fixture.h"
#include "testing/testutil.h"

namespace {

using YOLO7::KalmanFilterState;
using YOLO7::TrackedObject;
using YOLO7::TrackedObjectReading;
using YOLO7::TrackerConfiguration;
using YOLO7::TrackerState;
using YOLO7::Testing::kalman;
using YOLO7::Testing::reading;

// The tracking modes' settings, as the render state fixes them.
TrackerConfiguration trackingConfig(int mode = 2) {
  // Zero initial hits are needed, so a new object's counter of 1 already exceeds the limit and it
  // draws its id in the frame that creates it.
  TrackerConfiguration c;
  c.kalman_name = "kalman_cv";
  c.init_hits = 0;
  c.tracking_mode = mode;
  return c;
}

// Runs one frame on top of previous. Both states point to the same object records, so values read
// through the older state change too; read results from the returned one.
std::shared_ptr<TrackerState> step(const std::shared_ptr<TrackerState>& previous,
                                   const std::vector<TrackedObjectReading>& readings,
                                   const TrackerConfiguration& config = trackingConfig()) {
  auto next = std::make_shared<TrackerState>(previous);
  next->update(config, *kalman(), readings);
  return next;
}

// get_active_objects does not read its configuration, so the default one serves here even for
// states updated with other settings, such as init_hits 2.
std::vector<int> activeIds(const TrackerState& s) {
  std::vector<int> ids;
  for (const auto& o : s.get_active_objects(trackingConfig())) ids.push_back(o->id);
  return ids;
}

TEST(KalmanFilterTest, ANewObjectStartsAtItsReading) {
  KalmanFilterState f;
  f.init(reading(30, 40, 7, 9, 0.5f));
  EXPECT_EQ(f.x, (std::vector<float>{30, 40, 0, 0}));
  EXPECT_EQ(f.pos_var, (std::vector<float>{10, 10}));
  EXPECT_EQ(f.pos_vel_covar, (std::vector<float>{0, 0}));
  EXPECT_EQ(f.vel_var, (std::vector<float>{1, 1}));
  EXPECT_FLOAT_EQ(f.q, 0.1f);
  EXPECT_EQ(f.r, (std::vector<float>{4, 4}));
  EXPECT_EQ(f.num_readings, 1);
  EXPECT_EQ(f.current_estimate.pos, (std::vector<float>{30, 40}));
  EXPECT_EQ(f.current_estimate.scale, (std::vector<float>{7, 9}));
  EXPECT_EQ(f.current_estimate.rot, 0.5f);

  // A reading with a single position value is refused with an exception instead of being read past
  // its end.
  KalmanFilterState bad;
  TrackedObjectReading one;
  one.pos = {1};
  EXPECT_THROW(bad.init(one), std::out_of_range);
}

TEST(KalmanFilterTest, HistoriesWrapAndTheEstimateTakesTheLargestRecentScale) {
  KalmanFilterState f;
  // Reading n carries n in its first scale and rotation 0.1 n.
  f.init(reading(0, 0, 1, 1, 0.1f));
  // With the reading given to init this makes eight readings for five slots, so the last three
  // overwrite the oldest.
  for (int n = 2; n <= 8; ++n) f.update(*kalman(), reading(0, 0, float(n), 1, 0.1f * float(n)));
  EXPECT_EQ(f.num_readings, 8);
  ASSERT_EQ(f.past_scales.size(), 5u);
  std::vector<float> slots;
  for (const auto& s : f.past_scales) slots.push_back(s[0]);
  // Reading n lands in slot (n - 1) mod 5: readings 6, 7 and 8 replace 1, 2 and 3, while 4 and 5
  // stay in slots 3 and 4.
  EXPECT_EQ(slots, (std::vector<float>{6, 7, 8, 4, 5}));
  EXPECT_FLOAT_EQ(f.past_rots[3], 0.4f);

  KalmanFilterState g;
  g.init(reading(0, 0, 10, 12));
  g.update(*kalman(), reading(0, 0, 14, 9));
  g.update(*kalman(), reading(0, 0, 11, 11));
  // The maximum is taken for each component on its own: 14 comes from the second reading, 12 from
  // the first.
  EXPECT_EQ(g.current_estimate.scale, (std::vector<float>{14, 12}));
}

TEST(KalmanFilterTest, RotationsAverageOnTheCircle) {
  KalmanFilterState f;
  f.init(reading(0, 0, 1, 1, 4.0f));
  EXPECT_EQ(f.getSmoothedAngle(), 4.0f);  // one reading: as stored, even beyond pi
  // A second reading switches to the average, whose result lies within pi of zero. The direction
  // 4.0 is the same as 4 - 2 pi, about -2.28.
  f.update(*kalman(), reading(0, 0, 1, 1, 4.0f));
  EXPECT_LE(std::fabs(f.getSmoothedAngle()), std::numbers::pi_v<float>);

  KalmanFilterState g;
  g.init(reading(0, 0, 1, 1, 3.1f));
  g.update(*kalman(), reading(0, 0, 1, 1, -3.1f));
  // The two angles lie just either side of pi. A plain mean would give 0, the opposite direction.
  // The absolute value is compared because pi and -pi are the same direction.
  EXPECT_NEAR(std::fabs(g.current_estimate.rot), std::numbers::pi_v<float>, 1e-5);
}

// The network's steps against numpy's, each state moved by its velocity
// first as the tracker does.
TEST(KalmanFilterTest, TheCorrectionNetworkMatchesNumpy) {
  const std::vector<std::pair<float, float>> measurements = {{12, 21}, {15, 23}, {19, 24},
                                                             {22, 27}, {26, 28}, {31, 30}};
  KalmanFilterState f;
  f.init(reading(10, 20));
  std::vector<float> ours;
  for (const auto& [zx, zy] : measurements) {
    f.x[0] += f.x[2];
    f.x[1] += f.x[3];
    f.update(*kalman(), reading(zx, zy));
    // Ten floats per measurement: four of x, then two each of the position variance, covariance
    // and velocity variance. The script's output is compared index by index, so it has to use the
    // same order.
    for (const auto* v : {&f.x, &f.pos_var, &f.pos_vel_covar, &f.vel_var})
      ours.insert(ours.end(), v->begin(), v->end());
  }
  const std::string dir = MakeTempDir("kalman");
  {
    // The inner scope closes the file, which puts its bytes on disk before the script is started.
    std::ofstream in(dir + "/z.f32", std::ios::binary);
    for (const auto& [zx, zy] : measurements) {
      in.write(reinterpret_cast<const char*>(&zx), 4);
      in.write(reinterpret_cast<const char*>(&zy), 4);
    }
  }
  const std::string command = "/usr/bin/python3 '" YOLO7_TESTS "/kalman_oracle.py' 10 20 '" + dir +
                              "/z.f32' '" + dir + "/out.f32'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Sized from our own values: six measurements of ten floats, so 60. A value absent from the
  // script's file would be compared as 0.
  std::vector<float> expected(ours.size());
  std::ifstream(dir + "/out.f32", std::ios::binary)
      .read(reinterpret_cast<char*>(expected.data()), expected.size() * 4);
  // The tolerance is absolute up to a magnitude of 1 and relative above it: a value near 31 may
  // differ by about 0.003.
  for (size_t i = 0; i < ours.size(); ++i)
    EXPECT_NEAR(ours[i], expected[i], 1e-4 * std::max(1.0f, std::fabs(expected[i]))) << i;
  // The filter follows: the position ends near the last measurement.
  EXPECT_NEAR(f.x[0], 31, 2);
}

TEST(TrackerTest, ObjectsStayActiveFourFramesPastTheirLastMatch) {
  auto s = step(nullptr, {reading(100, 100)});
  EXPECT_EQ(activeIds(*s), std::vector<int>{1});
  // Each matched frame takes 1 and adds 2, so the counter runs 2, 3, 4, 5 and then stays at the
  // ceiling: 5 - 1 + 2 is cut back to 5.
  for (int f = 0; f < 6; ++f) s = step(s, {reading(100 + 2.0f * f, 100)});
  EXPECT_EQ(s->tracked_objects[0]->hit_counter, 5);
  // From 5 the counter falls to 4, 3, 2 and 1, still active; the next empty frame brings it to 0.
  for (int gone = 1; gone <= 4; ++gone) {
    s = step(s, {});
    EXPECT_EQ(activeIds(*s), std::vector<int>{1}) << gone;
  }
  s = step(s, {});
  EXPECT_TRUE(activeIds(*s).empty());
  EXPECT_EQ(s->tracked_objects.size(), 1u);  // inactive at 0, removed by the next update
  // The update drops the dead object before matching. The id counter belongs to the state, not to
  // the list, so the new object gets 2 although the list was emptied.
  s = step(s, {reading(500, 500)});
  ASSERT_EQ(s->tracked_objects.size(), 1u);
  EXPECT_EQ(s->tracked_objects[0]->id, 2);  // ids are never reused
}

TEST(TrackerTest, AFrameWithoutReadingsAgesEveryObject) {
  auto s = step(nullptr, {reading(10, 10), reading(300, 300)});
  for (int f = 0; f < 3; ++f) s = step(s, {reading(10, 10), reading(300, 300)});
  s = step(s, {});
  for (const auto& o : s->tracked_objects) {
    // Age counts updates after creation, matched or not: three with readings and one without. The
    // counter went 1, 2, 3, 4 and then lost 1.
    EXPECT_EQ(o->age, 4);
    EXPECT_EQ(o->hit_counter, 3);
  }
}

TEST(TrackerTest, ThresholdsAreStrict) {
  struct Case {
    const char* what;
    float distance;
    bool matches;
  } cases[] = {{"just inside", 199.99f, true}, {"at the threshold", 200.0f, false}};
  for (const Case& c : cases) {
    auto s = step(nullptr, {reading(0, 0)});
    s = step(s, {reading(c.distance, 0)});
    // A reading that does not match starts an object of its own, so the list length tells the
    // outcome. The first object, now at counter 0, still counts until the next update.
    EXPECT_EQ(s->tracked_objects.size(), c.matches ? 1u : 2u) << c.what;
  }
}

// Embeddings a and b whose cosine is exactly the given float.
std::pair<std::vector<float>, std::vector<float>> embeddings(float cosine) {
  std::vector<float> a(YOLO7::kEmbeddingSize, 0.0f), b(YOLO7::kEmbeddingSize, 0.0f);
  a[0] = 1;
  b[0] = cosine;
  // Completes b to unit length on a second axis, so its dot product with a is the cosine itself:
  // 0.34 is paired with about 0.94.
  b[1] = std::sqrt(1.0f - cosine * cosine);
  return {a, b};
}

TEST(TrackerTest, AppearanceMatchesNeedASimilarityAboveTheThreshold) {
  // 0.34 is the default reid_threshold itself and must fail; 0.35 is just above it and must match.
  for (const float cosine : {0.34f, 0.35f}) {
    const auto [a, b] = embeddings(cosine);
    auto first = reading(0, 0), second = reading(900, 900);  // far apart: appearance alone
    first.reIdEmbedding = a;
    second.reIdEmbedding = b;
    auto s = step(nullptr, {first}, trackingConfig(3));
    // Compared exactly, because a rounding error in the similarity could move the 0.34 case across
    // the threshold and change what the next step tests.
    ASSERT_EQ(TrackerState::getReIdSimilarities(s->tracked_objects, {second})[0][0], cosine);
    s = step(s, {second}, trackingConfig(3));
    EXPECT_EQ(s->tracked_objects.size(), cosine > 0.34f ? 1u : 2u) << cosine;
  }
}

TEST(TrackerTest, EmbeddingsOfAnotherLengthAreUnlikeAnything) {
  const auto [a, b] = embeddings(1.0f);
  TrackedObject object(trackingConfig(3), reading(0, 0), [] { return 1; });
  object.last_detection.reIdEmbedding = {1, 0, 0};  // say, stored by another run
  auto r = reading(0, 0);
  r.reIdEmbedding = b;
  // This is a copy of object, so the later changes to the embedding have to go through shared to
  // have an effect.
  const auto shared = std::make_shared<TrackedObject>(object);
  EXPECT_FLOAT_EQ(TrackerState::getReIdSimilarities({shared}, {r})[0][0], 0.001f);
  shared->last_detection.reIdEmbedding = a;
  r.reIdEmbedding.clear();
  EXPECT_FLOAT_EQ(TrackerState::getReIdSimilarities({shared}, {r})[0][0], 0.001f);
  r.reIdEmbedding = b;
  // For a cosine of 1, a and b hold the same values, so two embeddings of full length give 1 where
  // the two cases above fell to the floor.
  EXPECT_FLOAT_EQ(TrackerState::getReIdSimilarities({shared}, {r})[0][0], 1.0f);
}

TEST(TrackerTest, GreedyMatchingTakesTheSmallestFirstAndBreaksTiesByIndex) {
  const TrackerConfiguration c = trackingConfig();
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    YOLO7::Matrix m;
    // Parallel lists in the order the pairs are taken: object rows[k] gets reading cols[k]. In the
    // first case 1 at (0, 1) is taken first, which rules out 5 and 9 and leaves 2 at (1, 0).
    std::vector<int32_t> rows, cols;
  } cases[] = {
      {"smallest first", {{5, 1}, {2, 9}}, {0, 1}, {1, 0}},
      {"tie: lower object", {{3, 8}, {3, 8}}, {0, 1}, {0, 1}},
      {"tie: lower reading", {{3, 3}, {9, 9}}, {0, 1}, {0, 1}},
      {"one reading near two objects", {{4}, {2}}, {1}, {0}},
      {"NaN never matches", {{nan, 7}}, {0}, {1}},
      {"nothing below the threshold", {{200, 300}}, {}, {}},
      {"no objects", {}, {}, {}},
  };
  for (const Case& k : cases) {
    const auto [rows, cols] = TrackerState::match_objs_and_dets(c, k.m, 200.0f);
    EXPECT_EQ(rows, k.rows) << k.what;
    EXPECT_EQ(cols, k.cols) << k.what;
  }
}

TEST(TrackerTest, NewObjectsAreNumberedInReadingOrderAndIdsCarryOver) {
  auto s = step(nullptr, {reading(10, 10), reading(400, 10), reading(800, 10)});
  EXPECT_EQ(activeIds(*s), (std::vector<int>{1, 2, 3}));
  // The first reading is 2 pixels from object 1. The second is 400 pixels from the nearest object,
  // beyond the threshold of 200, so it becomes object 4.
  s = step(s, {reading(12, 10), reading(1200, 10)});
  // Objects never matched again are active only in their creation frame.
  EXPECT_EQ(activeIds(*s), (std::vector<int>{1, 4}));
  ASSERT_EQ(s->tracked_objects.size(), 4u);
  EXPECT_EQ(s->tracked_objects[3]->id, 4);
  EXPECT_EQ(s->next_id, 5);
  EXPECT_EQ(s->tracked_objects[0]->hit_counter, 2);  // matched: -1 then +2
  EXPECT_EQ(s->tracked_objects[1]->hit_counter, 0);  // unmatched: coasts
}

TEST(TrackerTest, EstablishedObjectsChooseFirstAndConfirmationWaitsForInitHits) {
  TrackerConfiguration c = trackingConfig();
  c.init_hits = 2;
  auto s = step(nullptr, {reading(100, 100)}, c);
  ASSERT_EQ(s->tracked_objects.size(), 1u);
  EXPECT_EQ(s->tracked_objects[0]->id, -1);
  EXPECT_TRUE(activeIds(*s).empty());
  // The counter goes 1 - 1 + 2 = 2, which does not exceed init_hits; confirmation needs it
  // strictly above.
  s = step(s, {reading(100, 100)}, c);  // counter 2: still initialising
  EXPECT_EQ(s->tracked_objects[0]->id, -1);
  s = step(s, {reading(100, 100)}, c);  // counter 3: confirmed, the first id
  EXPECT_EQ(s->tracked_objects[0]->id, 1);

  // An initialising object closer to the reading than the established one
  // still loses it.
  auto young = step(s, {reading(100, 100), reading(150, 100)}, c);
  ASSERT_EQ(young->tracked_objects.size(), 2u);
  // The reading is 40 pixels from the established object and 10 from the initialising one. Both
  // are within the threshold, so the order of the two matching passes decides.
  auto next = step(young, {reading(140, 100)}, c);
  EXPECT_EQ(next->tracked_objects[0]->last_detection.pos[0], 140.0f);
  EXPECT_EQ(next->tracked_objects[1]->last_detection.pos[0], 150.0f);
}

}  // namespace
