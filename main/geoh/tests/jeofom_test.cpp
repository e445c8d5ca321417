// The match error: the probe window, summation and matching of records,
// probe projection with its margins, lens and vector path, the matte
// exclusions, target errors and the pattern and image-error tasks.
#include "geoh/jeofom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/jeonode.h"
#include "geoh/jeoproject_pvt.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "scene/lens/lenseng.h"

namespace {

// cos 90 degrees as the task computes it.
const double kCosQuarterTurn = std::cos(std::atan2(1.0, 0.0));

std::unique_ptr<JeoFOM, void (*)(JeoFOM*)> Fom(std::vector<JeoFOMTerm> terms, double prior = 0) {
  std::unique_ptr<JeoFOM, void (*)(JeoFOM*)> f(JeoFOM::New((int)terms.size()), &JeoFOM::Delete);
  for (size_t i = 0; i < terms.size(); ++i) f->terms[i] = terms[i];
  f->prior = prior;
  return f;
}

TEST(ProbeWindow, ShapeAndNorm) {
  const JeoProbePattern* w = ProbeWindow();
  ASSERT_NE(w, nullptr);
  auto at = [&](int x, int y) { return w->data[y * w->cstride + x]; };
  for (int c : {7, 8}) {
    EXPECT_NEAR(at(c, 7), 0.9945, 5e-5);
    EXPECT_NEAR(at(c, 8), 0.9945, 5e-5);
  }
  for (int x : {0, 15})
    for (int y : {0, 15}) EXPECT_NEAR(at(x, y), 0, 1e-7);
  EXPECT_EQ(at(3, 11), at(11, 3)) << "symmetric";
  EXPECT_NEAR(1 / ProbeWindowNorm(), 148.98, 0.01);
}

// A record handed out again must be a new one: terms, bits (to the
// allocation's rounding), prior, counts and sums as New leaves them,
// whatever its last user left behind.
TEST(JeoFOM, ADeletedRecordComesBackAsNew) {
  const struct {
    int first, second;
    bool same;  // the second takes the first's allocation
  } cases[] = {{17, 17, true}, {17, 30, true}, {16, 13, true}, {100, 65, true}, {128, 70, true},
               {9, 17, false}, {64, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    JeoFOM* f = JeoFOM::New(c.first);
    ASSERT_NE(f->terms, nullptr);
    for (int i = 0; i < c.first; ++i) f->terms[i] = JeoFOMTerm{7, -3};
    std::memset(f->validBits, 0xFF, sizeof(uint64_t) * f->validWords);
    f->prior = 2;
    f->validCount = 5;
    f->sum = 1;
    f->weightSum = 4;
    f->summed = 1;
    JeoFOM* old = f;
    JeoFOM::Delete(f);
    JeoFOM* g = JeoFOM::New(c.second);
    EXPECT_EQ(g == old, c.same);
    EXPECT_EQ(g->probeCount, c.second);
    EXPECT_EQ(g->validWords, (c.second + 63) / 64);
    const int rounded = (c.second + 3) / 4 * 4;
    for (int i = 0; i < rounded; ++i) {
      EXPECT_EQ(g->terms[i].error, 0) << i;
      EXPECT_EQ(g->terms[i].weight, 0) << i;
    }
    for (int w = 0; w < g->validWords; ++w) EXPECT_EQ(g->validBits[w], 0u) << w;
    EXPECT_EQ(g->prior, 0);
    EXPECT_EQ(g->validCount, -1);
    EXPECT_EQ(g->sum, 0);
    EXPECT_EQ(g->weightSum, 0);
    EXPECT_EQ(g->summed, 0);
    JeoFOM::Delete(g);
  }
}

// Deleting a record twice stops the program, as freeing it twice did
// before records were kept: two later News must never share one.
TEST(JeoFOMDeathTest, ARecordDeletedTwiceStops) {
  for (int n : {1, 17, 4 << 12}) {
    SCOPED_TRACE(n);
    EXPECT_DEATH(
        {
          JeoFOM* f = JeoFOM::New(n);
          JeoFOM::Delete(f);
          JeoFOM::Delete(f);
          JeoFOM* a = JeoFOM::New(n);
          JeoFOM* b = JeoFOM::New(n);
          std::fprintf(stderr, "%s\n", a == b ? "shared" : "apart");
          std::exit(0);
        },
        "probeCount");
  }
}

TEST(JeoFOM, SumIsPairwiseWithThePrior) {
  std::vector<JeoFOMTerm> scratch(8);
  // Five terms: term 4 onto term 0, then halves 4 -> 2 -> 1. In sequence
  // the big terms would swallow the ones; pairwise they cancel first.
  auto f = Fom({{1e16, 1}, {1, 1}, {1, 1}, {1, 1}, {-1e16, 1}});
  double out[2];
  f->Sum(out, scratch.data());
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 5);
  EXPECT_EQ(f->terms[0].error, 1e16) << "the record's terms are not touched";
  const struct {
    std::vector<JeoFOMTerm> terms;
    double prior, sum, weight;
  } cases[] = {
      {{}, 0, 0, 1},
      {{}, 0.5, 0.25, 1},
      {{{2, 4}, {1, 4}}, 0.5, 3 + 0.25 * 4, 8 + 4},  // w = W / 4 = 2
      {{{0, 0}}, 3, 9, 1},                            // W = 0: w = 1
      {{{1, 1}, {2, 1}, {4, 1}}, 0, 7, 3},
  };
  for (const auto& c : cases) {
    auto g = Fom(c.terms, c.prior);
    g->Sum(out, scratch.data());
    EXPECT_EQ(out[0], c.sum) << c.terms.size() << " terms, prior " << c.prior;
    EXPECT_EQ(out[1], c.weight);
  }
  f->terms[0].error = 5;  // stale until the summed flag is cleared
  f->Sum(out, scratch.data());
  EXPECT_EQ(out[0], 3);
}

// 70 probes of (1, 1), those named (0, 0).
auto FomWithout(const std::vector<int>& invalid) {
  std::vector<JeoFOMTerm> t(70, JeoFOMTerm{1, 1});
  for (int i : invalid) t[i] = JeoFOMTerm{0, 0};
  return Fom(t);
}

TEST(JeoFOM, MatchValidProbes) {
  std::vector<JeoFOMTerm> scratch(70);
  const struct {
    std::vector<int> a, b;
    int result, count;
  } cases[] = {
      {{3}, {3}, 0, 69}, {{}, {65}, 1, 69}, {{65}, {}, 2, 69}, {{1}, {66}, 3, 68}, {{1, 2}, {2}, 2, 68},
  };
  for (const auto& c : cases) {
    auto a = FomWithout(c.a), b = FomWithout(c.b);
    double before[2];
    a->Sum(before, scratch.data());
    EXPECT_EQ(JeoFOM::MatchValidProbes(a.get(), b.get()), c.result);
    EXPECT_EQ(a->validCount, c.count);
    EXPECT_EQ(b->validCount, c.count);
    EXPECT_EQ(a->summed, c.result & 1 ? 0 : 1) << "only a changed record loses its sum";
    double sa[2], sb[2];
    a->Sum(sa, scratch.data());
    b->Sum(sb, scratch.data());
    EXPECT_EQ(sa[1], c.count);
    EXPECT_EQ(sb[1], c.count);
    EXPECT_EQ(JeoFOM::MatchValidProbes(a.get(), b.get()), 0) << "matched records match";
  }
}

// One side of a match: a ends as the two-sided match leaves it, b as it was.
TEST(JeoFOM, DropMissingProbesChangesOnlyTheFirst) {
  const struct {
    std::vector<int> a, b;
    int result, countA, countB;
  } cases[] = {
      {{3}, {3}, 0, 69, 69}, {{}, {65}, 1, 69, 69}, {{65}, {}, 0, 69, 70}, {{1}, {66}, 1, 68, 69},
  };
  for (const auto& c : cases) {
    auto a = FomWithout(c.a), b = FomWithout(c.b), both = FomWithout(c.a), other = FomWithout(c.b);
    JeoFOM::MatchValidProbes(both.get(), other.get());
    EXPECT_EQ(JeoFOM::DropMissingProbes(a.get(), b.get()), c.result);
    EXPECT_EQ(a->validCount, c.countA);
    EXPECT_EQ(b->validCount, c.countB);
    EXPECT_EQ(std::memcmp(a->terms, both->terms, sizeof(JeoFOMTerm) * 70), 0);
    auto untouched = FomWithout(c.b);
    EXPECT_EQ(std::memcmp(b->terms, untouched->terms, sizeof(JeoFOMTerm) * 70), 0);
  }
}

// A node of its own (no scene): identity pose and camera, a projection
// that passes (x, y, depth) through, a 100 x 80 image, margin 12.
struct Node {
  JeoNode n{nullptr, -1, nullptr};
  SolverLensEng lens;
  Node() {
    n.pose = n.worldToCamera = n.projection = geoh::Identity();
    n.imageWidth = 100;
    n.imageHeight = 80;
    n.imageAspect = 1.25;
    n.pixelScale[0] = 50, n.pixelScale[1] = 40;
    n.pixelOffset[0] = 49.5, n.pixelOffset[1] = 39.5;
    n.invWidthSq = 1e-4;
    n.nearLimit = 0.5;
    n.worldSize = 2;
    SolverLensEng::Init(&lens, LensParams{}, 1.25);
    n.lensEngine = std::shared_ptr<SolverLensEng>(std::shared_ptr<void>(), &lens);  // not owned
  }
  void Probes(std::vector<std::array<double, 3>> p) {
    n.probes.Resize((int)p.size());
    n.probeCount = (int)p.size();
    for (size_t i = 0; i < p.size(); ++i) n.probes.x[i] = p[i][0], n.probes.y[i] = p[i][1], n.probes.z[i] = p[i][2];
  }
  void Project() {
    for (int i = 0; i < 4; ++i) n.projBox[i] = i < 2 ? 1e30 : -1e30;
    n.ProjectProbes();
  }
};

// x of a probe at depth 1 that projects to column u.
double ColumnX(double u) { return (u - 49.5) / 50; }

TEST(JeoNodeProbes, ProjectionMarginsAndNearLimit) {
  Node node;
  node.Probes({{ColumnX(12), 0, 1},  {ColumnX(87), 0, 1}, {ColumnX(11), 0, 1}, {ColumnX(88), 0, 1},
               {0, 0, 0.5},          {0, 0, 0.5000001},   {0, (12 - 39.5) / 40, 1}, {0, (67 - 39.5) / 40, 1},
               {0, (68 - 39.5) / 40, 1}, {0, 0, -2}});
  node.Project();
  const bool expected[] = {true, true, false, false, false, true, true, true, false, false};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(node.n.projected.valid[i] != 0, expected[i]) << "probe " << i;
  EXPECT_EQ(node.n.projected.valid[0], ~uint64_t(0)) << "a valid flag is a full mask";
  EXPECT_DOUBLE_EQ(node.n.projected.x[0], 12);
  EXPECT_DOUBLE_EQ(node.n.projBox[0], 12);
  EXPECT_DOUBLE_EQ(node.n.projBox[2], 87);
  EXPECT_DOUBLE_EQ(node.n.projBox[1], 12);
  EXPECT_DOUBLE_EQ(node.n.projBox[3], 67);
}

TEST(JeoNodeProbes, QuadraticLensOfNegativeCoefficient) {
  const struct {
    double k, x;
    bool valid;
  } cases[] = {{-0.5, 0.5, true}, {-0.5, 0.85, false}, {-0.2, 0.75, true}, {0.1, 0.6, true}};
  for (const auto& c : cases) {
    Node node;
    LensParams lp;
    lp.quadratic = c.k;
    SolverLensEng::Init(&node.lens, lp, 1.25);
    ASSERT_TRUE(node.lens.simpleCentered);
    node.n.imageAspect = 1;
    node.Probes({{c.x, 0, 1}});
    node.Project();
    const double f = 1 + c.k * c.x * c.x;
    EXPECT_EQ(node.n.projected.valid[0] != 0, c.valid) << c.k << " " << c.x;
    EXPECT_DOUBLE_EQ(node.n.projected.x[0], f * c.x * 50 + 49.5);
  }
  // A probe well inside the image whose factor is below 2/3.
  Node node;
  LensParams lp;
  lp.quadratic = -0.8;
  SolverLensEng::Init(&node.lens, lp, 1.25);
  node.n.imageAspect = 1;
  node.Probes({{0.7, 0.5, 1}});
  node.Project();
  const double f = 1 - 0.8 * (0.49 + 0.25);
  ASSERT_LT(f, 2.0 / 3);
  EXPECT_GT(node.n.projected.x[0], 12);
  EXPECT_LT(node.n.projected.x[0], 87);
  EXPECT_EQ(node.n.projected.valid[0], 0u);
}

TEST(JeoNodeProbes, VectorBlocksGiveThePlainResults) {
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> d(-1.3, 1.3), z(0.3, 3);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 64 * 3 + 17; ++i) pts.push_back({d(rng), d(rng), z(rng)});
  for (double k : {0.0, -0.3, 0.2}) {
    Node a, b;
    LensParams lp;
    lp.quadratic = k;
    SolverLensEng::Init(&a.lens, lp, 1.25);
    SolverLensEng::Init(&b.lens, lp, 1.25);
    const Transform pose{{0.8, 0.6, 0, -0.6, 0.8, 0, 0, 0, 1, 0.1, -0.2, 0.4}};
    a.n.pose = b.n.pose = pose;
    a.Probes(pts);
    b.Probes(pts);
    jeoproject_pvt::UseAvx = false;
    a.Project();
    jeoproject_pvt::UseAvx = true;
    b.Project();
    int valid = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      ASSERT_EQ(a.n.projected.valid[i], b.n.projected.valid[i]) << i;
      valid += a.n.projected.valid[i] != 0;
      if (!a.n.projected.valid[i]) continue;
      ASSERT_EQ(a.n.projected.x[i], b.n.projected.x[i]) << i;
      ASSERT_EQ(a.n.projected.y[i], b.n.projected.y[i]) << i;
    }
    EXPECT_GT(valid, 20);
    EXPECT_LT(valid, (int)pts.size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.n.projBox[i], b.n.projBox[i]);
  }
}

TEST(JeoNodeProbes, GeneralLensMapsEachValidProbe) {
  LensParams lp;
  lp.quadratic = 0.05;
  lp.cubic = 0.02;
  std::mt19937 rng(6);
  std::uniform_real_distribution<double> d(-0.9, 0.9);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 64 + 9; ++i) pts.push_back({d(rng), d(rng), 1});
  pts[3][2] = 0.1;  // behind the near limit: never mapped
  for (bool avx : {false, true}) {
    if (avx && !__builtin_cpu_supports("avx")) continue;
    Node node;
    SolverLensEng::Init(&node.lens, lp, 1.25);
    ASSERT_FALSE(node.lens.simpleCentered);
    ASSERT_FALSE(node.lens.identity);
    node.n.lensFocal = 1;
    node.Probes(pts);
    jeoproject_pvt::UseAvx = avx;
    node.Project();
    int mapped = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      int ok = 1;
      double out[2];
      node.lens.Distort(&ok, pts[i][0] / pts[i][2], pts[i][1] / pts[i][2], 1, out);
      const double u = out[0] * 50 + 49.5, v = out[1] * 40 + 39.5;
      const bool valid = i != 3 && ok && u >= 12 && u <= 87 && v >= 12 && v <= 67;
      EXPECT_EQ(node.n.projected.valid[i] != 0, valid) << i;
      if (!valid) continue;
      ++mapped;
      EXPECT_DOUBLE_EQ(node.n.projected.x[i], u) << i;
      EXPECT_DOUBLE_EQ(node.n.projected.y[i], v) << i;
    }
    EXPECT_GT(mapped, 10);
  }
  jeoproject_pvt::UseAvx = __builtin_cpu_supports("avx");
}

TEST(JeoNodeProbes, SetProbesFromWorldUndoesThePose) {
  Node node;
  node.n.pose = Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 4, 5}};
  const double world[] = {3, 4, 5, 3, 5, 5};
  node.n.SetProbesFromWorld(world, 2);
  ASSERT_EQ(node.n.probeCount, 2);
  EXPECT_DOUBLE_EQ(node.n.probes.x[0], 0);
  EXPECT_DOUBLE_EQ(node.n.probes.x[1], 1) << "world +y is the node's +x";
  EXPECT_DOUBLE_EQ(node.n.probes.y[1], 0);
}

TEST(JeoNodeProbes, TargetErrors) {
  Node node;
  node.Probes({{0, 0, 1}, {1, 2, 3}});
  node.n.projected.Resize(2);
  node.n.projected.x[0] = 30, node.n.projected.y[0] = 20;
  JeoTarget flat;
  flat.u = 27, flat.v = 15, flat.weight = 2;
  JeoTarget solid;
  solid.is3D = 1, solid.x = 1, solid.y = 2, solid.z = 5, solid.weight = 0.5;
  node.n.targets.Add(flat);
  node.n.targets.Add(solid);
  auto fom = Fom({{9, 9}, {9, 9}});
  node.n.ComputeTargetFOM(fom.get());
  // Only the vertical difference is divided by the aspect (1.25).
  EXPECT_DOUBLE_EQ(fom->terms[0].error, (9 + 16) * 2 * 1e-4);
  EXPECT_EQ(fom->terms[0].weight, 2);
  EXPECT_DOUBLE_EQ(fom->terms[1].error, 0.5 * 4 / 4) << "squared distance over world size squared";
  EXPECT_EQ(fom->terms[1].weight, 0.5);
}

TEST(JeoNodeProbes, MatteExclusions) {
  Node node;
  std::vector<std::array<double, 3>> pts;
  const double us[] = {20, 30, 30.5, 40, 50};
  for (double u : us) pts.push_back({ColumnX(u), 0.2 / 40, 1});  // row 40 (v 39.7)
  node.Probes(pts);
  node.Project();
  node.n.refPatterns.assign(5, nullptr);
  JeoProbePattern dummy{};
  for (int i = 0; i < 4; ++i) node.n.refPatterns[i] = &dummy;  // probe 4 has none
  JeoSpanTable garbage;
  garbage.rows.resize(80);
  garbage.rows[40] = {{10, 20}, {30.5, 35}};
  garbage.rows[39] = {{39, 41}};
  node.n.ExcludeByGarbage(&garbage, 1);
  const bool kept[] = {false, true, false, true, true};  // both span ends are inside
  for (int i = 0; i < 5; ++i) EXPECT_EQ(node.n.projected.valid[i] != 0, kept[i]) << "probe " << i;

  // Alpha: column u has alpha byte 4 u, so 30 -> 120, 40 -> 160.
  ImgBuffer* frame = NewGeneric24(100, 80, nullptr, 1);
  frame->AddRef();
  frame->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < 80; ++y) {
    uint8_t a[100];
    for (int x = 0; x < 100; ++x) a[x] = (uint8_t)std::min(255, 4 * x);
    frame->PutAlphaRow(0, y, 100, a);
  }
  const struct {
    int polarity;
    bool at30, at40;
  } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, true, true}};
  for (const auto& c : cases) {
    node.Project();
    node.n.ExcludeByAlpha(frame, c.polarity);
    EXPECT_EQ(node.n.projected.valid[1] != 0, c.at30) << "polarity " << c.polarity;
    EXPECT_EQ(node.n.projected.valid[3] != 0, c.at40) << "polarity " << c.polarity;
    EXPECT_NE(node.n.projected.valid[4], 0u) << "no reference pattern: never excluded";
  }
  frame->Release();
  ImgBuffer* bare = NewGeneric24(100, 80, nullptr, 1);
  bare->AddRef();
  node.Project();
  node.n.ExcludeByAlpha(bare, 1);
  EXPECT_NE(node.n.projected.valid[1], 0u) << "a frame without alpha excludes nothing";
  bare->Release();
  node.n.refPatterns.assign(5, nullptr);
}

// A pool of `threads` started once and kept for the tests that share it;
// never freed, as its workers never end.
ParallelPool* PoolOf(int threads) {
  static auto* pools = new std::map<int, ParallelPool>;
  auto [at, made] = pools->try_emplace(threads);
  if (made) ParallelPool::Init(&at->second, threads);
  return &at->second;
}

// A 3-channel crop of the whole 100 x 80 image with a smooth picture.
ZImage* SmoothCrop() {
  ZImage* crop = ZImageNew(100, 80, 3);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) crop->Row(y, c)[x] = (float)(std::sin(x * 0.3 + c) + std::cos(y * 0.2));
  return crop;
}

// Probes 0 and 1 inside, 2 inside the margin but with a patch off the crop,
// 3 too near to be valid.
void FourProbes(Node* node) {
  node->n.probeMargin = 5;
  node->Probes({{ColumnX(30), 0, 1}, {ColumnX(60), 0.1, 1}, {ColumnX(6), 0, 1}, {ColumnX(45), 0, 0.1}});
  node->Project();
}

TEST(JeoNodeProbes, ReferencePatternsAndImageErrors) {
  ZImage* crop = SmoothCrop();
  crop->white = 2;
  Node node;
  FourProbes(&node);
  ASSERT_EQ(node.n.projected.valid[2], ~uint64_t(0)) << "inside the margin but its patch leaves the crop";
  node.n.refPatterns.assign(4, nullptr);
  JeoRefPatTask refs(&node.n, crop, node.n.refPatterns.data());
  refs.Run(0, 4, 0);
  EXPECT_NE(node.n.refPatterns[0], nullptr);
  EXPECT_NE(node.n.refPatterns[1], nullptr);
  EXPECT_EQ(node.n.refPatterns[2], nullptr) << "off the crop";
  EXPECT_EQ(node.n.refPatterns[3], nullptr) << "invalid probe";

  JeoComputeFOMTask task(3);
  task.crop = crop;
  auto fom = Fom({{7, 7}, {7, 7}, {7, 7}, {7, 7}});
  node.n.ComputeImageFOM(&task, fom.get());
  EXPECT_EQ(fom->terms[0].error, 0);
  EXPECT_EQ(fom->terms[0].weight, 1);
  for (int i : {2, 3}) EXPECT_EQ(fom->terms[i].weight, 0) << i;
  EXPECT_EQ(node.n.offCropCount, 0);
  // A record longer than the node's probes: the run writes only their
  // terms, so its valid bits are those of all the record's terms.
  auto longer = Fom({{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}});
  node.n.ComputeImageFOM(&task, longer.get());
  auto fromTerms = Fom(std::vector<JeoFOMTerm>(longer->terms, longer->terms + 6));
  EXPECT_EQ(JeoFOM::MatchValidProbes(longer.get(), fromTerms.get()), 0);
  EXPECT_EQ(longer->validCount, 4);
  // Its other terms are not the run's: it is left to be summed when read.
  EXPECT_EQ(longer->summed, 0);
  EXPECT_EQ(fom->summed, 1);

  // Moved by half a pixel: the window-weighted mean absolute difference per
  // channel, summed over channels, in units of the white level.
  node.n.pose = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5 / 50, 0, 0}};
  node.Project();
  node.n.ComputeImageFOM(&task, fom.get());
  JeoProbePattern* moved = JeoProbeNew(3);
  ASSERT_EQ(JeoSampleProbe(crop, moved, 30.5, 39.5), 0);
  const double expected = JeoCompareProbes(node.n.refPatterns[0], moved, ProbeWindow()) * ProbeWindowNorm() / 2;
  EXPECT_GT(expected, 0);
  EXPECT_DOUBLE_EQ(fom->terms[0].error, expected);
  JeoProbeFree(moved);

  // A probe whose patch leaves the crop raises the count at every later run.
  node.n.refPatterns[2] = JeoProbeNew(3);
  node.n.pose = geoh::Identity();
  node.Project();
  node.n.ComputeImageFOM(&task, fom.get());
  EXPECT_EQ(fom->terms[2].weight, 0);
  EXPECT_EQ(node.n.offCropCount, 1);
  node.n.ComputeImageFOM(&task, fom.get());
  EXPECT_EQ(node.n.offCropCount, 2);
  ZImageFree(crop);
}

// Patterns sampled into a block are those sampled one by one, each in its
// own 64-byte aligned place of the block, and the node frees the block
// with them (JeoProbeFree leaves a block's patterns alone).
TEST(JeoNodeProbes, ReferencePatternsInABlock) {
  ZImage* crop = SmoothCrop();
  Node node;
  FourProbes(&node);
  std::vector<JeoProbePattern*> single(4, nullptr);
  JeoRefPatTask(&node.n, crop, single.data()).Run(0, 4, 0);
  node.n.refBlock = JeoProbeBlockNew(4, 3);
  ASSERT_NE(node.n.refBlock, nullptr);
  node.n.refPatterns.assign(4, nullptr);
  JeoRefPatTask(&node.n, crop, node.n.refPatterns.data(), node.n.refBlock).Run(0, 4, 0);
  for (int i = 0; i < 4; ++i) {
    JeoProbePattern* p = node.n.refPatterns[i];
    ASSERT_EQ(p == nullptr, single[i] == nullptr) << i;
    if (!p) continue;
    EXPECT_EQ(p, JeoProbeBlockAt(node.n.refBlock, i));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->data) % 64, 0u) << i;
    EXPECT_EQ(p->lstride, single[i]->lstride);
    for (int k = 0; k < 16 * 16 * 3; ++k) ASSERT_EQ(p->data[k], single[i]->data[k]) << i << ", " << k;
    JeoProbeFree(p);  // leaves it alone: the node's block still holds it
    JeoProbeFree(single[i]);
  }
  EXPECT_EQ(node.n.refPatterns[1]->data - node.n.refPatterns[0]->data, 16 * 16 * 3) << "side by side";
  EXPECT_EQ(JeoProbeBlockAt(node.n.refBlock, 4), nullptr);
  EXPECT_EQ(JeoProbeBlockNew(0, 3), nullptr);
  EXPECT_EQ(JeoProbeBlockNew(4, 5), nullptr);
  ZImageFree(crop);
}

TEST(JeoNodeProbes, ImageErrorsOnThePoolAndRotatedPatterns) {
  ZImage* crop = ZImageNew(100, 80, 1);
  crop->white = 1;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) crop->Row(y, 0)[x] = (float)(std::sin(x * 0.37) * std::cos(y * 0.23) + 0.01 * x);
  Node node;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> d(-0.6, 0.6);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 300; ++i) pts.push_back({d(rng), d(rng), 1});
  node.Probes(pts);
  node.Project();
  node.n.refPatterns.assign(300, nullptr);
  JeoRefPatTask refs(&node.n, crop, node.n.refPatterns.data());
  refs.Run(0, 300, 0);
  // The reference camera's x axis now points up the current camera's y
  // axis: the pattern's columns run up the crop, whose rows run down, so
  // the grid turns by -90 degrees.
  node.n.rotatePatterns = 1;
  node.n.refCamera = Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}};
  node.n.pose = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.3 / 50, 0, 0}};
  node.Project();
  auto serial = Fom(std::vector<JeoFOMTerm>(300, JeoFOMTerm{0, 0}));
  auto pooled = Fom(std::vector<JeoFOMTerm>(300, JeoFOMTerm{0, 0}));
  ParallelPool* saved = ThePool;
  {
    ThePool = nullptr;
    JeoComputeFOMTask task(1);
    task.crop = crop;
    node.n.ComputeImageFOM(&task, serial.get());
    EXPECT_NEAR(task.cosA, 0, 1e-15);
    EXPECT_NEAR(task.sinA, -1, 1e-15);
  }
  static ParallelPool pool;
  static bool started = false;
  if (!started) ParallelPool::Init(&pool, 6), started = true;
  ThePool = &pool;
  {
    JeoComputeFOMTask task(1);
    task.crop = crop;
    node.n.ComputeImageFOM(&task, pooled.get());
    ASSERT_GE(task.scratch.size(), 2u) << "one scratch probe per pool thread";
  }
  ThePool = saved;
  int counted = 0;
  JeoProbePattern* turned = JeoProbeNew(1);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(serial->terms[i].error, pooled->terms[i].error) << i;
    ASSERT_EQ(serial->terms[i].weight, pooled->terms[i].weight) << i;
    if (serial->terms[i].weight == 0) continue;
    ++counted;
    ASSERT_EQ(JeoSampleProbeRotated(crop, turned, node.n.projected.x[i], node.n.projected.y[i], kCosQuarterTurn, -1), 0);
    EXPECT_DOUBLE_EQ(serial->terms[i].error,
                     JeoCompareProbes(node.n.refPatterns[i], turned, ProbeWindow()) * ProbeWindowNorm());
  }
  EXPECT_GT(counted, 100);
  JeoProbeFree(turned);
  ZImageFree(crop);
}

// Queued evaluations of several poses of two nodes, interleaved in the
// queue and run together on the pool in chunks that straddle them, give
// each pose the terms of its own evaluation, and the nodes may move
// between queuing and the run: with the positions handed over, and with
// the pool projecting the probes itself.
TEST(JeoNodeProbes, QueuedEvaluationsMatchSingleOnes) {
  ZImage* crop = ZImageNew(100, 80, 3);
  crop->white = 1;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) crop->Row(y, c)[x] = (float)(std::sin(x * 0.31 + c) * std::cos(y * 0.27));
  Node nodes[2];
  const int counts[2] = {101, 37};
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  for (int k = 0; k < 2; ++k) {
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i < counts[k]; ++i) pts.push_back({d(rng), d(rng), 1});
    for (int i = 9; i < counts[k]; i += 10) pts[i][0] = 3;  // off the image: never valid
    nodes[k].Probes(pts);
    nodes[k].Project();
    nodes[k].n.refPatterns.assign(counts[k], nullptr);
    JeoRefPatTask refs(&nodes[k].n, crop, nodes[k].n.refPatterns.data());
    refs.Run(0, counts[k], 0);
  }
  const double shifts[] = {0.2, -0.35, 0.6};
  static ParallelPool pool;
  static bool started = false;
  if (!started) ParallelPool::Init(&pool, 4), started = true;
  ParallelPool* saved = ThePool;
  ThePool = &pool;
  for (int rotate : {0, 1}) {
    std::vector<std::unique_ptr<JeoFOM, void (*)(JeoFOM*)>> single, queued, projected;
    JeoComputeFOMTask one(3), many(3), onPool(3);
    one.crop = many.crop = onPool.crop = crop;
    many.ClearJobs();
    onPool.ClearJobs();
    for (double s : shifts)
      for (int k = 0; k < 2; ++k) {
        JeoNode& n = nodes[k].n;
        n.rotatePatterns = rotate;
        n.refCamera = geoh::Identity();
        single.push_back(Fom(std::vector<JeoFOMTerm>(counts[k], JeoFOMTerm{0, 0})));
        queued.push_back(Fom(std::vector<JeoFOMTerm>(counts[k], JeoFOMTerm{-1, -1})));
        n.pose = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, s / (50 + 20 * k), s / 70, 0}};
        nodes[k].Project();
        n.ComputeImageFOM(&one, single.back().get());
        n.QueueImageFOM(&many, queued.back().get(), true);
        projected.push_back(Fom(std::vector<JeoFOMTerm>(counts[k], JeoFOMTerm{-1, -1})));
        // The records are reused: bits of an earlier evaluation where every
        // probe was valid must not survive the run.
        for (JeoFOM* f : {queued.back().get(), projected.back().get()})
          for (int i = 0; i < f->probeCount; ++i) f->validBits[i >> 6] |= uint64_t(1) << (i & 63);
        ASSERT_TRUE(n.QueueProjectedImageFOM(&onPool, projected.back().get()));
      }
    for (Node& node : nodes) {
      node.n.pose = geoh::Identity();
      node.Project();  // moved before the run: the arrays the task took are used
    }
    // A penalty set before the run is part of the sum the run leaves.
    for (size_t e = 0; e < queued.size(); e += 2) queued[e]->prior = projected[e]->prior = 0.25 * (e + 1);
    ASSERT_LT(JeoComputeFOMTask::ChunkFor(3 * (101 + 37), pool.threads), 37) << "chunks straddle the evaluations";
    many.RunJobs();
    onPool.RunJobs();
    int counted = 0;
    for (size_t e = 0; e < single.size(); ++e)
      for (int i = 0; i < counts[e % 2]; ++i) {
        ASSERT_EQ(queued[e]->terms[i].error, single[e]->terms[i].error) << e << ", " << i << " rotate " << rotate;
        ASSERT_EQ(queued[e]->terms[i].weight, single[e]->terms[i].weight) << e << ", " << i;
        ASSERT_EQ(projected[e]->terms[i].error, single[e]->terms[i].error) << e << ", " << i << " rotate " << rotate;
        ASSERT_EQ(projected[e]->terms[i].weight, single[e]->terms[i].weight) << e << ", " << i;
        counted += single[e]->terms[i].error > 0;
      }
    // The valid bits and counts the run leaves are those counted from the
    // terms.
    for (size_t e = 0; e < single.size(); ++e)
      for (JeoFOM* run : {single[e].get(), queued[e].get(), projected[e].get()}) {
        auto fromTerms = Fom(std::vector<JeoFOMTerm>(run->terms, run->terms + run->probeCount));
        ASSERT_NE(run->validCount, -1) << e;
        EXPECT_EQ(JeoFOM::MatchValidProbes(run, fromTerms.get()), 0) << e;
        EXPECT_EQ(run->validCount, fromTerms->validCount) << e;
      }
    // The run leaves each record summed, bit for bit as summing its terms
    // after the run (the terms were -1 before it: a sum taken before every
    // chunk of the record had ended would differ).
    std::vector<JeoFOMTerm> scratch(200);
    for (size_t e = 0; e < single.size(); ++e)
      for (JeoFOM* run : {queued[e].get(), projected[e].get()}) {
        ASSERT_EQ(run->summed, 1) << e;
        auto fromTerms = Fom(std::vector<JeoFOMTerm>(run->terms, run->terms + run->probeCount));
        fromTerms->prior = run->prior;
        double want[2], got[2] = {run->sum, run->weightSum};
        fromTerms->Sum(want, scratch.data());
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << e << ": " << got[0] << " against " << want[0];
      }
    EXPECT_GT(counted, 300) << rotate;
  }
  ThePool = saved;
  ZImageFree(crop);
}

// `count` probes at random points in front of the camera, projected, with
// their patterns sampled from `crop`: a seed gives the same points, fewer
// being the first of more.
void SampledProbes(Node* node, ZImage* crop, int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-0.5, 0.5);
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < count; ++i) pts.push_back({d(rng), d(rng), 1});
  node->Probes(pts);
  node->Project();
  node->n.refPatterns.assign(count, nullptr);
  JeoRefPatTask refs(&node->n, crop, node->n.refPatterns.data());
  refs.Run(0, count, 0);
}

// One task run round after round while the pool changes (none, 1, 2 and
// 15 threads) and its records shrink: each record written whole is left
// summed as its terms sum after the run, whichever thread ended it, and a
// record written in part is left to be summed. A round holds more records
// than threads, of 1 to 400 probes.
TEST(JeoNodeProbes, RoundsOnPoolsOfEachSize) {
  ZImage* crop = SmoothCrop();
  crop->white = 2;
  Node big, small;
  SampledProbes(&big, crop, 400, 11);
  SampledProbes(&small, crop, 10, 11);
  // The terms of every probe, on the caller alone.
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  auto reference = Fom(std::vector<JeoFOMTerm>(400, JeoFOMTerm{0, 0}));
  JeoComputeFOMTask alone(3);
  alone.crop = crop;
  big.n.ComputeImageFOM(&alone, reference.get());
  ParallelPool *one = PoolOf(1), *two = PoolOf(2), *fifteen = PoolOf(15);
  // Records of 12 probes are queued for the node of 10: written in part.
  const struct {
    ParallelPool* pool;
    int records;
    std::vector<int> probes;  // cycled through
  } rounds[] = {
      {nullptr, 1, {400}},         {two, 60, {23, 1, 12, 7}}, {two, 60, {23, 12, 7}},
      {two, 60, {1, 23, 12}},      {fifteen, 90, {17, 12, 1}}, {two, 70, {1}},
      {fifteen, 40, {400, 3, 12}}, {one, 30, {5, 12}},        {nullptr, 30, {5, 12}},
  };
  JeoComputeFOMTask task(3);
  task.crop = crop;
  std::vector<JeoFOMTerm> scratch(400);
  for (size_t r = 0; r < std::size(rounds); ++r) {
    ThePool = rounds[r].pool;
    std::vector<std::unique_ptr<JeoFOM, void (*)(JeoFOM*)>> records;
    task.ClearJobs();
    for (int e = 0; e < rounds[r].records; ++e) {
      const int n = rounds[r].probes[e % rounds[r].probes.size()];
      records.push_back(Fom(std::vector<JeoFOMTerm>(n, JeoFOMTerm{-1, -1}), e % 3 ? 0 : 0.1 * (e + 1)));
      records.back()->summed = 1;  // a stale sum from an earlier round
      (n == 12 ? small : big).n.QueueImageFOM(&task, records.back().get(), false);
    }
    task.RunJobs();
    for (size_t e = 0; e < records.size(); ++e) {
      JeoFOM* run = records[e].get();
      if (run->probeCount == 12) {
        EXPECT_EQ(run->summed, 0) << "round " << r << ", record " << e;
        continue;
      }
      for (int i = 0; i < run->probeCount; ++i)
        ASSERT_EQ(std::memcmp(&run->terms[i], &reference->terms[i], sizeof(JeoFOMTerm)), 0)
            << "round " << r << ", record " << e << ", probe " << i;
      ASSERT_EQ(run->summed, 1) << "round " << r << ", record " << e;
      auto fromTerms = Fom(std::vector<JeoFOMTerm>(run->terms, run->terms + run->probeCount), run->prior);
      double want[2], got[2] = {run->sum, run->weightSum};
      fromTerms->Sum(want, scratch.data());
      EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << "round " << r << ", record " << e;
    }
  }
  ThePool = saved;
  ZImageFree(crop);
}

// A round comes in a whole number of chunks a thread where it has enough
// probes (one chunk past that would leave one thread running two while
// the rest wait): four on small pools and for turned patterns, about
// kMostChunks in all on larger ones, never under kMinChunk probes a chunk.
TEST(JeoComputeFOMTask, ChunksComeAWholeNumberAThread) {
  const struct {
    int threads;
    bool turned;
    int probes, chunks;
  } cases[] = {
      {4, false, 1600, 16},  {5, false, 3000, 20}, {8, false, 3200, 32}, {12, false, 2400, 24},
      {15, false, 3523, 30}, {15, false, 1132, 30}, {15, true, 3523, 60}, {15, false, 100, 7},
      {16, false, 3200, 32}, {24, false, 4800, 24}, {1, false, 500, 1},   {0, true, 500, 1},
  };
  for (const auto& c : cases) {
    const int chunk = JeoComputeFOMTask::ChunkFor(c.probes, c.threads, c.turned);
    EXPECT_EQ((c.probes + chunk - 1) / chunk, c.chunks) << c.threads << " threads, " << c.probes << " probes";
    if (c.chunks > 1) {
      EXPECT_GE(chunk, JeoComputeFOMTask::kMinChunk) << c.threads << " threads, " << c.probes << " probes";
    }
  }
}

// Turned patterns are sampled into a scratch probe per thread: a task that
// first ran without a pool, then on a pool of more threads, gives each
// thread its own, and every record the terms of the caller alone.
TEST(JeoNodeProbes, TurnedPatternsOnALargerPoolLater) {
  ZImage* crop = SmoothCrop();
  crop->white = 2;
  Node node;
  SampledProbes(&node, crop, 40, 12);
  node.n.rotatePatterns = 1;
  node.n.refCamera = Transform{{0.8, 0.6, 0, -0.6, 0.8, 0, 0, 0, 1, 0, 0, 0}};
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  JeoComputeFOMTask task(3);
  task.crop = crop;
  auto reference = Fom(std::vector<JeoFOMTerm>(40, JeoFOMTerm{0, 0}));
  node.n.ComputeImageFOM(&task, reference.get());
  ParallelPool& pool = *PoolOf(15);
  ThePool = &pool;
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<JeoFOM, void (*)(JeoFOM*)>> records;
    task.ClearJobs();
    for (int e = 0; e < 50; ++e) {
      records.push_back(Fom(std::vector<JeoFOMTerm>(40, JeoFOMTerm{-1, -1})));
      node.n.QueueImageFOM(&task, records.back().get(), false);
    }
    ASSERT_GE((int)task.scratch.size(), pool.threads);
    task.RunJobs();
    for (size_t e = 0; e < records.size(); ++e)
      for (int i = 0; i < 40; ++i)
        ASSERT_EQ(std::memcmp(&records[e]->terms[i], &reference->terms[i], sizeof(JeoFOMTerm)), 0)
            << "round " << round << ", record " << e << ", probe " << i;
  }
  ThePool = saved;
  ZImageFree(crop);
}

// Evaluations run from inside a pool task, each with a task and a node of
// its own, stay on their thread and leave their records summed as the
// caller alone would.
TEST(JeoNodeProbes, EvaluationsFromInsideAPoolTask) {
  ZImage* crop = SmoothCrop();
  crop->white = 2;
  constexpr int kTasks = 30;
  // Nodes alike: the run adds to its node's count.
  std::vector<std::unique_ptr<Node>> nodes;
  for (int t = 0; t < kTasks; ++t) {
    nodes.push_back(std::make_unique<Node>());
    SampledProbes(nodes.back().get(), crop, 150, 13);
  }
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  auto reference = Fom(std::vector<JeoFOMTerm>(150, JeoFOMTerm{0, 0}));
  JeoComputeFOMTask alone(3);
  alone.crop = crop;
  nodes[0]->n.ComputeImageFOM(&alone, reference.get());
  std::vector<JeoFOMTerm> scratch(150);
  double want[2];
  reference->Sum(want, scratch.data());
  ParallelPool& pool = *PoolOf(15);
  ThePool = &pool;
  std::vector<std::unique_ptr<JeoFOM, void (*)(JeoFOM*)>> records;
  for (int t = 0; t < kTasks; ++t) records.push_back(Fom(std::vector<JeoFOMTerm>(150, JeoFOMTerm{-1, -1})));
  ParallelChunks(&pool, 0, kTasks, 1, [&](int first, int count, int) {
    for (int t = first; t < first + count; ++t) {
      JeoComputeFOMTask task(3);
      task.crop = crop;
      task.ClearJobs();
      nodes[t]->n.QueueImageFOM(&task, records[t].get(), false);
      task.RunJobs();
    }
  });
  for (int t = 0; t < kTasks; ++t) {
    ASSERT_EQ(records[t]->summed, 1) << t;
    double got[2] = {records[t]->sum, records[t]->weightSum};
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << t;
  }
  ThePool = saved;
  ZImageFree(crop);
}

// A chunk that throws ends the round early: the throw reaches the caller,
// no record is left summed but as its terms sum, and the next round on the
// same task starts its countdowns afresh.
TEST(JeoNodeProbes, ARoundThatThrowsLeavesTheNextClean) {
  struct Throwing : JeoComputeFOMTask {
    using JeoComputeFOMTask::JeoComputeFOMTask;
    int at = -1;  // the probe whose chunk throws, -1 none
    void Run(int first, int count, int threadIndex) override {
      if (first <= at && at < first + count) throw std::runtime_error("chunk");
      JeoComputeFOMTask::Run(first, count, threadIndex);
    }
  };
  ZImage* crop = SmoothCrop();
  crop->white = 2;
  Node node;
  SampledProbes(&node, crop, 50, 14);
  ParallelPool* saved = ThePool;
  std::vector<JeoFOMTerm> scratch(50);
  for (ParallelPool* p : {(ParallelPool*)nullptr, PoolOf(2)}) {
    ThePool = p;
    Throwing task(3);
    task.crop = crop;
    for (int at : {130, -1}) {
      task.at = at;
      std::vector<std::unique_ptr<JeoFOM, void (*)(JeoFOM*)>> records;
      task.ClearJobs();
      for (int e = 0; e < 8; ++e) {
        records.push_back(Fom(std::vector<JeoFOMTerm>(50, JeoFOMTerm{-1, -1})));
        records.back()->summed = 1;  // stale: the sum of the (0, 0) terms
        node.n.QueueImageFOM(&task, records.back().get(), false);
      }
      if (at >= 0) {
        EXPECT_THROW(task.RunJobs(), std::runtime_error);
      } else {
        task.RunJobs();
      }
      int summed = 0;
      for (auto& f : records) {
        if (!f->summed) continue;
        ++summed;
        auto fromTerms = Fom(std::vector<JeoFOMTerm>(f->terms, f->terms + 50), f->prior);
        double want[2], got[2] = {f->sum, f->weightSum};
        fromTerms->Sum(want, scratch.data());
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << (p ? "pool" : "caller") << ", throw at " << at;
      }
      // On the caller the one chunk throws before its first probe.
      if (at < 0)
        EXPECT_EQ(summed, 8) << (p ? "pool" : "caller");
      else if (!p)
        EXPECT_EQ(summed, 0);
      else
        EXPECT_LT(summed, 8) << "the record of the chunk that threw";
    }
  }
  ThePool = saved;
  ZImageFree(crop);
}

}  // namespace
