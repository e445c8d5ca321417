// The radial and advanced-lens maps and the factory: which map a frame
// description gets, the documented points of each map, round trips through
// the inverse tables, the failures reported through ok, and many threads on
// one map.
#include "lens/calimap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/cpufeatures.h"
#include "image/fetchspec.h"
#include "lens/calimapcache.h"
#include "lens/lensengcali.h"
#include "testing/testutil.h"

namespace {

constexpr double kAspect = 16.0 / 9.0;
constexpr double kFov = 1.0;                                        // radians
const double kMaxRadius = std::sqrt(kAspect * kAspect + 1);  // e <= 1

struct Released {
  void operator()(CaliMap* m) const { m->Release(); }
};
using MapPtr = std::unique_ptr<CaliMap, Released>;

class Factory : public ::testing::Test {
 protected:
  void SetUp() override { UsePrivateUserFolder(); }
  // A counted map from the factory, image aspect set.
  MapPtr Make(const FetchSpec& spec) {
    CaliMap* m = MakeCaliMap(&cache, &spec, kFov, kMaxRadius);
    m->AddRef();
    m->SetImageAspect(kAspect);
    return MapPtr(m);
  }
  static FetchSpec Radial(double k2, double k3, double k4, double vs = 1, double e = 1) {
    FetchSpec s;
    s.preLensType = 1;
    s.distort = k2, s.cubic = k3, s.quartic = k4, s.vertScale = vs, s.eccentricity = e;
    return s;
  }
  CaliMapCache cache;
};

TEST_F(Factory, ChoosesTheMapOfTheSettings) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    FetchSpec spec;
    const std::type_info& type;
  } cases[] = {
      {"nothing", Radial(0, 0, 0), typeid(NullLensCali)},
      {"quadratic", Radial(-0.1, 0, 0), typeid(QuadLensCali)},
      {"NaN quadratic counts", Radial(nan, 0, 0), typeid(QuadLensCali)},
      {"cubic", Radial(0.1, 0.02, 0), typeid(CubeLensCali)},
      {"quartic", Radial(0.1, 0, 0.01), typeid(QuartOnlyLensCali)},
      {"cubic and quartic", Radial(0.1, 0.02, 0.01), typeid(QuartLensCali)},
      {"scale only", Radial(0, 0, 0, 2), typeid(VScaleLensCali)},
      {"scale only, eccentric", Radial(0, 0, 0, 2, -0.25), typeid(VScaleLensCali)},
      {"eccentricity just below 1", Radial(0.1, 0.02, 0.01, 1, 1 - 1e-15), typeid(FullLensCali)},
      {"eccentric", Radial(0.1, 0, 0, 1, 0.81), typeid(FullLensCali)},
      {"scaled", Radial(0.1, 0.02, 0, 1.2, 1), typeid(FullLensCali)},
      {"negative eccentricity, cubic ignored", Radial(0.1, 0.5, 0.01, 1, -0.25), typeid(NegEccLensCali)},
  };
  for (const Case& c : cases) {
    MapPtr m = Make(c.spec);
    EXPECT_EQ(typeid(*m), c.type) << c.name;
  }
  EXPECT_EQ(Make(Radial(0, 0, 0)).get(), cache.NullMap());
  EXPECT_TRUE(cache.NullMap()->IsIdentity());
}

// The row form a warp maps its rows through gives each map's point form bit
// for bit, across the centre, both signs and radii past the table, on the
// AVX2 kernels and the plain loop, wherever a point falls in a group of
// four, and keeps NaN points NaN.
TEST_F(Factory, RowsGiveThePointFormBitForBit) {
  const FetchSpec specs[] = {
      Radial(0, 0, 0),
      Radial(-0.1, 0, 0),
      Radial(0.1, 0.02, 0),
      Radial(0.1, 0, 0.01),
      Radial(0.1, 0.02, 0.01),
      Radial(0, 0, 0, 2),
      Radial(0.1, 0, 0, 1, 0.81),
      Radial(0.1, 0.02, 0, 1.2, 1),
      Radial(0.1, 0.5, 0.01, 1, -0.25),
  };
  const double nan = std::nan("");
  std::vector<double> points;
  for (double y : {-1.7, -0.5, -1e-9, 0.0, 0.3, 1.0})
    for (double x : {-1.3, -0.25, 0.0, 1e-7, 0.6, 1.9}) points.insert(points.end(), {x, y});
  points.insert(points.end(), {nan, nan, 0.5, 0.5, nan, 0.25, -0.75, nan});
  // Irregular points, where a change in the order of the operations shows.
  for (int i = 0; i < 200; ++i)
    points.insert(points.end(), {std::sin(1.37 * i) * 1.9, std::cos(2.11 * i + 0.4) * 1.2});
  const int count = int(points.size() / 2);
  const uint16_t saved = ProcessorFeatures();
  for (const FetchSpec& spec : specs) {
    MapPtr m = Make(spec);
    for (bool avx2 : {false, true}) {
      if (avx2 && !(saved & PF_AVX2)) continue;
      ProcessorFeatures() = avx2 ? saved : uint16_t(saved & ~PF_AVX2);
      SCOPED_TRACE(std::string(typeid(*m).name()) + (avx2 ? " avx2" : " plain"));
      // Rows starting at each point of a group of four, so every point
      // meets each lane and the tail.
      for (int first = 0; first < 4; ++first) {
        const int n = count - first;
        std::vector<double> row(points.begin() + 2 * first, points.end());
        m->DistortRow(kAspect, n, row.data());
        for (int i = 0; i < n; ++i) {
          const double* p = &points[2 * size_t(first + i)];
          if (std::isnan(p[0]) && std::isnan(p[1])) {
            EXPECT_TRUE(std::isnan(row[2 * i]) && std::isnan(row[2 * i + 1])) << "point " << first + i;
            continue;
          }
          double want[2];
          m->DistortPoint(nullptr, p[0], p[1], kAspect, &want[0], &want[1]);
          for (int c = 0; c < 2; ++c)
            ASSERT_TRUE(std::isnan(want[c]) ? std::isnan(row[2 * i + c])
                                            : std::memcmp(&row[2 * i + c], &want[c], 8) == 0)
                << "point " << p[0] << ", " << p[1] << ": " << row[2 * i] << ", " << row[2 * i + 1]
                << " against " << want[0] << ", " << want[1];
        }
      }
    }
    ProcessorFeatures() = saved;
  }
}

// Maps without a row form of their own go through their point form, which
// is never handed a NaN point.
TEST_F(Factory, OtherMapsRowsGoThroughTheirPointForm) {
  struct Doubling : TabLensCali {
    int calls = 0;
    void DistortPoint(int* ok, double x, double y, double, double* ox, double* oy) override {
      ++calls;
      *ox = 2 * x, *oy = 2 * y;
      if (ok) *ok = 1;
    }
  } map;
  const double nan = std::nan("");
  double row[] = {0.25, -0.5, nan, 1.0, 3.0, nan, 1.5, 0.0};
  map.DistortRow(kAspect, 4, row);
  EXPECT_EQ(map.calls, 2);
  EXPECT_EQ(row[0], 0.5);
  EXPECT_EQ(row[1], -1.0);
  EXPECT_TRUE(std::isnan(row[2]));
  EXPECT_EQ(row[3], 1.0);
  EXPECT_EQ(row[4], 3.0);
  EXPECT_EQ(row[6], 3.0);
  EXPECT_EQ(row[7], 0.0);
}

TEST_F(Factory, TheSpecsOwnMapComesFirst) {
  FetchSpec s = Radial(0.3, 0, 0);
  TabLensCali preset;
  s.lensMap = &preset;
  EXPECT_EQ(MakeCaliMap(&cache, &s, kFov, kMaxRadius), &preset);
  s.preLensType = 3;
  EXPECT_EQ(MakeCaliMap(&cache, &s, kFov, kMaxRadius), &preset);
  s.lensMap = nullptr;  // not counted here
}

TEST_F(Factory, AdvancedTypesConvertThroughTheEngineOnceItIsBuilt) {
  FetchSpec s;
  s.preLensType = 6;
  s.preLensParams.Add(0.05);  // a distorting radial term
  s.squeeze = 1.5;
  CaliMap* raw = MakeCaliMap(&cache, &s, kFov, kMaxRadius);
  raw->AddRef();
  MapPtr m(raw);
  ASSERT_EQ(typeid(*m), typeid(SolverLensEngCali));
  auto* eng = static_cast<SolverLensEngCali*>(m.get());
  EXPECT_EQ(eng->lens.params[0], 0.05);
  EXPECT_EQ(eng->lens.squeeze, 1.5);
  EXPECT_DOUBLE_EQ(eng->focal, 1 / std::tan(kFov / 2));
  EXPECT_FALSE(m->IsIdentity());
  int ok = 7;
  double x, y;
  m->DistortPoint(&ok, 0.3, -0.2, kAspect, &x, &y);  // no engine yet
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(ok, 7);
  m->SetImageAspect(kAspect);
  m->UndistortPoint(&ok, 0.3, -0.2, kAspect, &x, &y);
  // The standard radial model's closed form: 1 + C2 r^2 in half-diagonals.
  const double r2 = (0.3 * 0.3 * kAspect * kAspect + 0.2 * 0.2) / (kAspect * kAspect + 1);
  EXPECT_NEAR(x, 0.3 * (1 + 0.05 * r2), 1e-15);
  EXPECT_NEAR(y, -0.2 * (1 + 0.05 * r2), 1e-15);
  EXPECT_EQ(ok, 1);
  s.preLensParams[0] = 0;
  MapPtr neutral = Make(s);
  EXPECT_TRUE(neutral->IsIdentity());
}

TEST_F(Factory, VerticalScaleTwoHalvesAndRestoresY) {
  for (double e : {1.0, 0.25, -0.25}) {
    MapPtr m = Make(Radial(0, 0, 0, 2, e));
    int ok = 0;
    double x, y, bx, by;
    m->DistortPoint(&ok, 0.5, 0.5, kAspect, &x, &y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.25);
    m->UndistortPoint(&ok, x, y, kAspect, &bx, &by);
    EXPECT_EQ(bx, 0.5);
    EXPECT_EQ(by, 0.5);
    EXPECT_EQ(ok, 1);
  }
}

TEST_F(Factory, QuadraticBarrelTurnsAndClampsToTheTurningRadius) {
  MapPtr m = Make(Radial(-0.1, 0, 0));
  auto* q = static_cast<QuadLensCali*>(m.get());
  const double rt = std::sqrt(10.0 / 3.0);
  EXPECT_DOUBLE_EQ(q->turnRadius, rt);
  EXPECT_NEAR(q->limit, 1.2050, 5e-5);
  // Radii at and past 0.99 of the peak go to the turning radius.
  for (double rd : {q->limit, 1.2050 + 1e-4, 1.3, 5.0}) {
    double f = 0;
    EXPECT_TRUE(m->InverseRadialFactor(&f, rd)) << rd;
    EXPECT_DOUBLE_EQ(f * rd, rt) << rd;
  }
  // Below it Newton finds the ideal radius.
  double f = 0;
  ASSERT_TRUE(m->InverseRadialFactor(&f, 1.0));
  const double r = f * 1.0;
  EXPECT_NEAR(r * (1 - 0.1 * r * r), 1.0, 1e-10);
}

TEST_F(Factory, InverseTablesUndoTheDistortion) {
  struct Case {
    const char* name;
    FetchSpec spec;
  } cases[] = {
      {"quadratic pincushion", Radial(0.08, 0, 0)},
      {"quadratic barrel", Radial(-0.05, 0, 0)},
      {"cubic", Radial(-0.04, 0.01, 0)},
      {"quartic", Radial(0.03, 0, -0.004)},
      {"cubic and quartic", Radial(-0.05, 0.01, 0.002)},
      {"eccentric and scaled", Radial(0.04, 0.01, 0.001, 1.1, 0.7)},
      {"negative eccentricity", Radial(0.04, 0, 0.001, 1.1, -0.3)},
  };
  for (const Case& c : cases) {
    MapPtr m = Make(c.spec);
    double worst = 0;
    for (double x = -1; x <= 1; x += 0.125) {
      for (double y = -1; y <= 1; y += 0.125) {
        int ok = 0;
        double dx, dy, ux, uy;
        m->DistortPoint(&ok, x, y, kAspect, &dx, &dy);
        ASSERT_EQ(ok, 1) << c.name;
        m->UndistortPoint(&ok, dx, dy, kAspect, &ux, &uy);
        ASSERT_EQ(ok, 1) << c.name << " at " << x << ", " << y;
        worst = std::fmax(worst, std::fmax(std::fabs(ux - x), std::fabs(uy - y)));
      }
    }
    // The negative-eccentricity inverters interpolate a 2000-sample table.
    EXPECT_LT(worst, c.spec.eccentricity < 0 ? 2e-6 : 1e-7) << c.name;
  }
}

TEST_F(Factory, TableInversionFailsPastItsEndAndForNegativeRadii) {
  MapPtr m = Make(Radial(-0.04, 0.01, 0));
  const double last = m->dist[m->dist.Count() - 1];
  double f = 0;
  EXPECT_FALSE(m->InverseRadialFactor(&f, last * 1.01));
  EXPECT_EQ(f, m->endFactor);
  EXPECT_FALSE(m->InverseRadialFactor(&f, -0.5));
  EXPECT_EQ(f, 1);
  EXPECT_TRUE(m->InverseRadialFactor(&f, 0));
  EXPECT_EQ(f, 1);
  // A table covers at most 2000 steps.
  EXPECT_LE(m->dist.Count(), 2001);
}

// A table whose far end overflowed (an infinite last distorted radius, so
// a zero or NaN index scale) answers the end factor for what it cannot
// invert, and never indexes outside its step index.
TEST_F(Factory, TableLookupClampsAnOverflowedTable) {
  TabLensCali m;
  m.dist.Add(0);
  m.ideal.Add(0);
  m.dist.Add(HUGE_VAL);
  m.ideal.Add(8.5e304);
  m.ideal2.SetCount(2);
  m.ideal2[0] = m.ideal2[1] = 0;
  m.distIndex.Add(0);
  m.distIndex.Add(0);
  m.endFactor = 0.5;
  for (double scale : {0.0, std::nan(""), 1e300, -1e300}) {
    m.distIndexScale = scale;
    for (double rd : {0.5, 1e200}) {
      double f = 0;
      EXPECT_FALSE(m.InverseRadialFactor(&f, rd)) << scale << " " << rd;
      EXPECT_EQ(f, 0.5) << scale << " " << rd;
    }
  }
}

TEST_F(Factory, TheLastReleaseDeletesTheMap) {
  static int deleted;
  struct Counted : TabLensCali {
    ~Counted() override { ++deleted; }
  };
  deleted = 0;
  CaliMap* m = new Counted;
  EXPECT_EQ(m->AddRef(), 1);
  EXPECT_EQ(m->AddRef(), 2);
  EXPECT_EQ(m->Release(), 1);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(m->Release(), 0);
  EXPECT_EQ(deleted, 1);
}

// Fifteen threads map the same points through one shared map, as the
// fetcher's workers do, and get exactly the results of one thread.
TEST_F(Factory, FifteenThreadsOnOneMapAgreeBitForBit) {
  MapPtr maps[] = {Make(Radial(-0.05, 0.01, 0.002)), Make(Radial(-0.1, 0, 0)),
                   Make(Radial(0.04, 0, 0.001, 0.9, -0.3))};
  std::vector<double> in;
  for (int i = 0; i < 4000; ++i) in.push_back(std::sin(i * 0.7) * 1.1);
  auto run = [&](CaliMap* m, std::vector<double>* out) {
    out->resize(in.size() * 2);
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
      int ok = 0;
      m->UndistortPoint(&ok, in[i], in[i + 1], kAspect, &(*out)[2 * i], &(*out)[2 * i + 1]);
      m->DistortPoint(&ok, in[i], in[i + 1], kAspect, &(*out)[2 * i + 2], &(*out)[2 * i + 3]);
    }
  };
  for (MapPtr& m : maps) {
    std::vector<double> expected;
    run(m.get(), &expected);
    std::vector<std::vector<double>> got(15);
    std::vector<std::thread> threads;
    for (auto& g : got) threads.emplace_back(run, m.get(), &g);
    for (auto& t : threads) t.join();
    for (const auto& g : got)
      EXPECT_EQ(std::memcmp(g.data(), expected.data(), expected.size() * sizeof(double)), 0);
  }
}

}  // namespace
