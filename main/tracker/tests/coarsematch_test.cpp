// Coarse correspondence: trackers decide (one: a translation; more: a
// rotation about their mean), the blip vote recovers a translation, the
// configuration can turn it off, and models apply.
#include "tracker/coarsematch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tracker/blipaxs.h"
#include "tracker/tests/blipscene.h"

namespace {

// Checks both ends of the coarse model: ApplyCoarseCoef is given hand-set coefficients, and
// CoarseMatch must derive a model from trackers or blips on frames 2 and 3. The matching tests
// call Preset first, since configuration values steer the result. The return value does not tell
// whether a model was found: the blip vote returns 0 with a translation, and the disabled vote
// returns 1 with none. Whether there is a model is read from head.
TEST(CoarseApply, EveryKind) {
  CoarseCoef m{};
  float u, v;
  ApplyCoarseCoef(m, 0.25f, -0.5f, &u, &v);
  EXPECT_EQ(u, 0.25f);
  EXPECT_EQ(v, -0.5f);
  // coef[0] and coef[6] are the offsets in u and v: 0.25 + 0.125 = 0.375 and -0.5 - 0.25 = -0.75.
  // These binary fractions are exact in float, so EXPECT_EQ holds.
  m.head = kCoarseTranslation;
  m.coef[0] = 0.125;
  m.coef[6] = -0.25;
  ApplyCoarseCoef(m, 0.25f, -0.5f, &u, &v);
  EXPECT_EQ(u, 0.375f);
  EXPECT_EQ(v, -0.75f);
  m.head = kCoarseLinear;
  // The linear terms replace the point instead of adding to it: u = 0.125 + 2 * 0.25 + 1 * -0.5 =
  // 0.125, and v needs coef[8] = 1 to keep its own value.
  m.coef[1] = 2, m.coef[2] = 1, m.coef[7] = 0, m.coef[8] = 1;
  ApplyCoarseCoef(m, 0.25f, -0.5f, &u, &v);
  EXPECT_EQ(u, 0.125f + 0.5f - 0.5f);
  EXPECT_EQ(v, -0.75f);
  m.head = kCoarseQuadratic;
  // These add to the linear result: 4 * u * u = 0.25 for u, and 1 * v * v = 0.25 for v, which goes
  // from -0.75 to -0.5.
  m.coef[3] = 4, m.coef[11] = 1;
  ApplyCoarseCoef(m, 0.25f, -0.5f, &u, &v);
  EXPECT_EQ(u, 0.125f + 0.25f);
  EXPECT_EQ(v, -0.5f);
}

class CoarseMatchTest : public BlipSceneTest {
protected:
  static void Preset(double enac) {
    const struct {
      const char* key;
      double value;
    } values[] = {{"m1st", 5},  {"n1st", 40},  {"n2nd", 60},   {"mmat", 4},   {"mxad", 40},
                  {"adjd", 0.2}, {"cdis", 0.5}, {"mpan", 0.2}, {"rctr", 0.9}, {"enac", enac}};
    for (const auto& v : values) Value(v.key, v.value);
  }
};

TEST_F(CoarseMatchTest, OneTrackerGivesItsTranslationExactly) {
  Preset(1);
  const int t = Tracker(2, 0.1, 0.2, 3, 0.11, 0.18);  // moved by (0.01, -0.02)
  std::vector<Blip> many(30, kDefaultBlip);  // blips do not overrule the tracker
  Put(2, many);
  Put(3, many);
  double ua, va, ub, vb;
  scene.GetPos2D(t, 2, &ua, &va);
  scene.GetPos2D(t, 3, &ub, &vb);
  CoarseCoef m;
  EXPECT_EQ(CoarseMatch(&scene, 0, cam, 2, 3, &m), 1);
  EXPECT_EQ(m.head, kCoarseTranslation);
  EXPECT_EQ(m.coef[0], ub - ua);  // exactly, from the stored positions
  EXPECT_EQ(m.coef[6], vb - va);
  EXPECT_NEAR(m.coef[0], 0.01, 1e-7);
  EXPECT_NEAR(m.coef[6], -0.02, 1e-7);
  // A translation leaves the linear terms at 0, even coef[1] and coef[8], so the head must be
  // honoured when the model is applied.
  for (int k : {1, 2, 3, 7, 8, 9}) EXPECT_EQ(m.coef[k], 0);
}

TEST_F(CoarseMatchTest, SeveralTrackersGiveARotationAboutTheirMean) {
  Preset(1);
  const double th = 0.1, c = std::cos(th), s = std::sin(th);
  const double pts[3][2] = {{0.1, 0.1}, {-0.3, 0.2}, {0.2, -0.4}};
  double mu = 0, mv = 0;
  for (auto& p : pts) mu += p[0] / 3, mv += p[1] / 3;
  for (auto& p : pts) {
    const double du = p[0] - mu, dv = p[1] - mv;
    // Turns each point by 0.1 radian about the mean, (0, -0.0333), then shifts it by (0.05,
    // -0.02).
    Tracker(2, p[0], p[1], 3, mu + 0.05 + c * du - s * dv, mv - 0.02 + s * du + c * dv);
  }
  CoarseCoef m;
  EXPECT_EQ(CoarseMatch(&scene, 0, cam, 2, 3, &m), 1);
  EXPECT_EQ(m.head, kCoarseLinear);
  float u, v;
  ApplyCoarseCoef(m, 0.1f, 0.1f, &u, &v);
  EXPECT_NEAR(u, mu + 0.05 + c * (0.1 - mu) - s * (0.1 - mv), 1e-6);
  EXPECT_NEAR(v, mv - 0.02 + s * (0.1 - mu) + c * (0.1 - mv), 1e-6);
}

TEST_F(CoarseMatchTest, BlipVoteRecoversATranslation) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> pos(-0.8f, 0.8f);
  std::vector<Blip> a, b;
  for (int i = 0; i < 80; ++i) {
    Blip x = kDefaultBlip;
    x.u = pos(rng), x.v = pos(rng), x.type = 1, x.obj = static_cast<int16_t>(cam);
    // Falls from 60000 to 20500, within 16 bits, so each blip has a distinct amplitude that its
    // moved copy shares.
    x.amplitude = static_cast<uint16_t>(60000 - 500 * i);
    a.push_back(x);
    x.u += 0.03f, x.v -= 0.01f;
    b.push_back(x);
  }
  Put(2, a);
  Put(3, b);
  for (double enac : {0.0, 1.0}) {
    // Drops the values of the previous pass before enac is set anew.
    ConfigTable::Clear();
    Preset(enac);
    CoarseCoef m;
    EXPECT_EQ(CoarseMatch(&scene, 0, cam, 2, 3, &m), enac ? 0 : 1);
    if (!enac) {
      EXPECT_EQ(m.head, kCoarseNone);
      continue;
    }
    ASSERT_EQ(m.head, kCoarseTranslation);
    EXPECT_NEAR(m.coef[0], 0.03, 1e-6);
    EXPECT_NEAR(m.coef[6], -0.01, 1e-6);
  }
}

TEST_F(CoarseMatchTest, EmptyFramesGiveNoModel) {
  Preset(1);
  CoarseCoef m;
  EXPECT_EQ(CoarseMatch(&scene, 0, cam, 2, 3, &m), 0);
  EXPECT_EQ(m.head, kCoarseNone);
}

}  // namespace
