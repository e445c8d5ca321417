// The loop of a 360-degree shot: blip maps, the loop frame, the affine fit
// and the links across the loop, and a full turn solved end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lens/lensmodel.h"
#include "solver/tests/testpools.h"
#include "tools/stellar.h"
#include "tools/tests/stellarscene.h"

namespace {

TEST(StellarLoop, TheFrameWithTheFirstFramesBlipsIsTheLoop) {
  struct Case {
    const char* what;
    std::vector<int> copies;  // second-half frames that repeat frame 0
    int expect;
  } cases[] = {
      {"one copy", {13}, 13},
      {"several copies: the earliest", {17, 11, 14}, 11},
      {"a first-half copy does not count", {3}, -2},
  };
  for (const Case& c : cases) {
    for (int threads : {0, 4}) {
      UsePool use(threads);
      HandShot shot(20);
      for (int f = 0; f < 20; ++f) {
        const bool copy = std::find(c.copies.begin(), c.copies.end(), f) != c.copies.end();
        shot.Pattern(f, copy ? 0 : f);
      }
      Stellar* s = shot.Make();
      const int loop = s->FindLoop();
      if (c.expect >= 0) {
        EXPECT_EQ(loop, c.expect) << c.what << " " << threads;
      }
      else EXPECT_GE(loop, 10) << c.what;
      s->Release();
    }
  }
}

TEST(StellarLoop, TiesGoToTheEarliestFrameWhicheverThreadMetIt) {
  // Records as two threads would leave them, met in either order.
  for (int first : {0, 1}) {
    StellarLoopRecord r;
    const int frames[2] = {9, 6};
    r.Offer(frames[first], 0.5);
    r.Offer(frames[1 - first], 0.5);
    EXPECT_EQ(r.bestFrame, 6) << first;
  }
  StellarLoopRecord r;
  r.Offer(8, 0.5);
  r.Offer(3, 0.7);
  EXPECT_EQ(r.bestFrame, 8);
}

TEST(StellarLoop, NoBlipsAtTheFirstFrameMeansNoLoop) {
  HandShot shot(10);
  for (int f = 1; f < 10; ++f) shot.Pattern(f, f);
  Stellar* s = shot.Make();
  EXPECT_EQ(s->FindLoop(), -1);
  s->Release();
}

TEST(StellarLoop, BlipsSpreadOverTheFourCellsAroundThem) {
  struct Case {
    double u, v;
    int col, row;  // cell of the top-left weight
    float fx, fy;
  } cases[] = {
      {1.0, 1.0, 3, 2, 1, 1},       // the far edges land in the last cells
      {-1.0, -1.0, 0, 0, 0, 0},
      {3.0, -7.0, 3, 0, 1, 0},      // outside the image: clamped
      {0.0, 0.0, 2, 1, 0, 0.5f},    // map 5 x 4: x = 2, y = 1.5
      {0.25, 0.5, 2, 2, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    HandShot shot(1);
    shot.AddBlip(0, c.u, c.v);
    Stellar* s = shot.Make();
    StellarBlipMap map;
    map.Size(5, 4);
    EXPECT_EQ(map.stride, 16);
    s->BuildBlipMap(map, 0);
    auto at = [&](int r, int col) { return map.grid[static_cast<size_t>(r) * map.stride + col]; };
    double total = 0;
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 16; ++col) total += at(r, col);
    EXPECT_FLOAT_EQ(total, 1.0f) << c.u << "," << c.v;
    EXPECT_FLOAT_EQ(at(c.row, c.col), (1 - c.fx) * (1 - c.fy)) << c.u << "," << c.v;
    EXPECT_FLOAT_EQ(at(c.row, c.col + 1), c.fx * (1 - c.fy)) << c.u << "," << c.v;
    EXPECT_FLOAT_EQ(at(c.row + 1, c.col), (1 - c.fx) * c.fy) << c.u << "," << c.v;
    EXPECT_FLOAT_EQ(at(c.row + 1, c.col + 1), c.fx * c.fy) << c.u << "," << c.v;
    s->Release();
  }
}

TEST(StellarLoop, TheAffineFitNeedsThreePointsAndOneGivesAShift) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> pairs;  // u at f, v at f, u at r, v at r
    double a[6];
  } cases[] = {
      {"none", {}, {1, 0, 0, 0, 1, 0}},
      {"one: a translation", {{0.1, 0.2, 0.4, -0.1}}, {1, 0, 0.3, 0, 1, -0.3}},
      {"two: the identity", {{0.1, 0.2, 0.4, -0.1}, {-0.3, 0.5, 0.0, 0.2}}, {1, 0, 0, 0, 1, 0}},
      {"three in a line: the identity", {{0, 0, 0.1, 0.1}, {0.2, 0.2, 0.3, 0.3}, {0.4, 0.4, 0.6, 0.5}}, {1, 0, 0, 0, 1, 0}},
      {"four of a known map",
       {{0, 0, 0.1, -0.2}, {0.5, 0, 0.6, -0.15}, {0, 0.5, 0.05, 0.3}, {0.5, 0.5, 0.55, 0.35}},
       {1, -0.1, 0.1, 0.1, 1, -0.2}},
  };
  for (const Case& c : cases) {
    HandShot shot(2);
    for (const auto& p : c.pairs) {
      // One tracker seen at both frames, each with its own position.
      const int t = shot.Tracker({0}, p[2], p[3]);
      shot.scene.SetPos2D(t, 1, 7, p[0], p[1], true, 1);
    }
    Stellar* s = shot.Make();
    StellarFramePoints R;
    s->SortFramePoints(R, 0, nullptr, 0.02);
    double a[6];
    s->FitAffine(1, R, a);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], c.a[i], 1e-6) << c.what << " " << i;
    s->Release();
  }
}

TEST(StellarLoop, LinksPairTracksAcrossTheLoop) {
  HandShot shot(10);
  // Three trackers seen at frame 0 come back under new trackers at frame 9,
  // shifted a little; one tracker is seen at both frames.
  const double at0[3][2] = {{-0.5, -0.3}, {0.2, 0.1}, {0.6, 0.4}};
  std::vector<int> old, later;
  for (const auto& p : at0) old.push_back(shot.Tracker({0, 1, 2}, p[0], p[1]));
  for (const auto& p : at0) later.push_back(shot.Tracker({9}, p[0] + 0.004, p[1] - 0.003));
  const int both = shot.Tracker({0, 9}, 0.0, -0.6);
  Stellar* s = shot.Make();
  EXPECT_EQ(s->Match(9, 0), 4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s->tracks[later[k]]->link, old[k]) << k;
    EXPECT_EQ(s->tracks[old[k]]->link, later[k]) << k;
    EXPECT_EQ(shot.scene.GetInt(A_TRACKER, later[k], TrkF::Opposite), old[k]) << k;
  }
  EXPECT_EQ(s->tracks[both]->link, -2);
  EXPECT_EQ(s->umatchrng, 0.007);
  EXPECT_EQ(s->vmatchrng, 0.007);
  // The links come back with the next solver, with the loop frame.
  Stellar* next = shot.Make();
  EXPECT_EQ(next->targetframe, 9);
  EXPECT_EQ(next->tracks[later[0]]->link, old[0]);
  EXPECT_EQ(next->Match(9, 0), 4);
  EXPECT_EQ(next->umatchrng, 0.007);
  next->Release();
  s->Release();
}

TEST(StellarLoop, TooFewLinksStopTheJourneys) {
  HandShot shot(10);
  // Only two features come back; eight trackers never see the loop frame.
  for (int k = 0; k < 8; ++k) shot.Tracker({0, 1, 2, 3, 4}, -0.8 + 0.2 * k, 0.1 * k - 0.4);
  shot.Tracker({8, 9}, -0.8 + 0.002, -0.4);
  shot.Tracker({8, 9}, -0.6, -0.3 + 0.002);
  for (int f = 0; f < 10; ++f) shot.Pattern(f, f);
  Stellar* s = shot.Make();
  s->goes360 = 1;
  s->targetframe = 9;
  EXPECT_EQ(std::string(s->Setup().Text()), "Not enough links. ");
  EXPECT_TRUE(s->journeys.empty());
  s->Release();
}

TEST(StellarLoop, AFullTurnFindsItsLoopLinksItAndSolvesLensAndPath) {
  // 360 degrees in 330 frames, then 29 more.
  PanShot pan(360, 360.0 / 330, 260, -0.05, true, 3);
  auto* s = new Stellar(&pan.scene, pan.cam);
  s->doLens = 0;
  s->lensfov = pan.truth.lensfov;
  s->SetLensType(1, kLensRadial | kLensOptQuadratic);
  s->goes360 = 1;
  s->maxalternate = 3;
  EXPECT_EQ(std::string(s->Setup().Text()), "");
  EXPECT_EQ(s->targetframe, 330);
  int links = 0, right = 0;
  for (const StellarTrack* t : s->tracks) {
    if (!t->ValidAt(330) || t->link < 0) continue;
    ++links;
    right += pan.pointOf[t->row] == pan.pointOf[s->tracks[t->link]->row];
  }
  EXPECT_GE(links, 20);
  EXPECT_GE(right, 0.95 * links);
  s->UpdateLens();
  EXPECT_NEAR(s->quadratic, -0.05, 1e-3);
  s->SavePath();
  int checked = 0;
  for (int f = 0; f < pan.nf; ++f) {
    if (!s->oriented[f]) continue;
    EXPECT_LT(pan.TurnError(f, s->frameXforms[f]), 1e-4) << f;
    ++checked;
  }
  EXPECT_GE(checked, 5);
  s->Release();
}

}  // namespace
