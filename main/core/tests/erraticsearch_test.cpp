// The erratic-tracker search: its option text, the sizes it derives, and
// searches over small generated shots with known erratic trackers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/erratic.h"
#include "core/parallel.h"
#include "core/tests/erratic_fake.h"

namespace {

constexpr int kValid = 4;

// Tracks by tracker row, frame: (u, v). Rows are 100 + list index.
class FakeTracks : public ErraticTracks {
 public:
  std::vector<std::map<int, std::pair<double, double>>> tracks;
  void ObjectTrackers(int, Tab<int>* rows) override {
    for (size_t i = 0; i < tracks.size(); ++i) rows->Add(100 + static_cast<int>(i));
  }
  int GetPos2D(int tracker, int frame, double* u, double* v) override {
    const auto& t = tracks.at(tracker - 100);
    auto it = t.find(frame);
    if (it == t.end()) return 0;
    *u = it->second.first;
    *v = it->second.second;
    return kValid | 1;
  }
};

// A deterministic noise source of the test's own.
double Noise(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return (*s >> 8) / double(1 << 24) - 0.5;
}

struct Shot {
  int frames = 60;
  int points = 40;
  int width = 1000;
  double aspect = 1.5;
  bool vr = false;
  std::vector<int> erratic;  // list indexes whose tracks drift
  int shortTrack = -1;       // this one is valid on 6 frames only, and drifts
  int life = 0;              // frames each track lives, staggered; 0: the whole shot
};

// A camera moving sideways and forward past points at depths 4 to 12, seen
// with about 0.2 pixel noise. Erratic tracks drift upward by a pixel a
// frame and jitter by 10 pixels. On a 360-VR shot the positions are
// equirectangular.
FakeTracks MakeTracks(const Shot& s) {
  FakeTracks out;
  uint32_t seed = 12345;
  const double px = 2.0 / s.width;  // one pixel in half-width units
  for (int p = 0; p < s.points; ++p) {
    double X[3] = {Noise(&seed) * 8, Noise(&seed) * 5, 8 + Noise(&seed) * 8};
    if (s.vr) {
      // Around the camera, in every direction.
      const double lon = Noise(&seed) * 6.2, lat = Noise(&seed) * 2.6, r = 4 + (Noise(&seed) + 0.5) * 8;
      X[0] = r * std::cos(lat) * std::sin(lon);
      X[1] = -r * std::sin(lat);
      X[2] = -r * std::cos(lat) * std::cos(lon);
    }
    bool drifts = false;
    for (int e : s.erratic) drifts |= e == p;
    std::map<int, std::pair<double, double>> track;
    const int born = s.life ? p * (s.frames - s.life) / std::max(1, s.points - 1) : 0;
    for (int f = 0; f < s.frames; ++f) {
      if (p == s.shortTrack && (f < 20 || f >= 26)) continue;
      if (s.life && (f < born || f >= born + s.life)) continue;
      const double cx = 0.15 * f, cz = 0.03 * f;
      const double x = X[0] - cx, y = X[1], z = X[2] - cz;
      double u, v;
      if (s.vr) {
        const double lon = std::atan2(x, -z), lat = std::atan2(-y, std::hypot(x, z));
        u = lon / M_PI;
        v = lat / (M_PI / 2);
      } else {
        u = x / z;
        v = y / z * s.aspect;  // read back times 1 / aspect
      }
      // A panorama pixel spans pi times the angle a face pixel does.
      const double noise = s.vr ? 0.4 / M_PI : 0.4;
      u += noise * px * Noise(&seed);
      v += noise * px * Noise(&seed);
      if (drifts || p == s.shortTrack) {
        v += px * (3 * f + 60 * Noise(&seed));
        u += 60 * px * Noise(&seed);
      }
      track[f] = {u, v};
    }
    out.tracks.push_back(track);
  }
  return out;
}

FakeErraticScene MakeScene(const Shot& s) {
  FakeErraticScene scene;
  scene.objectShot = {0};
  scene.shots = {{s.vr ? 2.0 : s.aspect, 0, s.frames - 1, s.vr ? 1 : 0}};
  scene.images.resize(1);
  scene.images[0].width = s.width;
  scene.images[0].height = static_cast<int>(s.width / s.aspect);
  scene.Publish();
  return scene;
}

struct Result {
  std::vector<int> bad;
  std::string report;
};

Result Search(const Shot& s, const char* options, ParallelPool* pool = nullptr) {
  FakeErraticScene scene = MakeScene(s);
  FakeTracks tracks = MakeTracks(s);
  const int object = 0;
  ErraticDetector d(&scene, &object);
  Str error;
  EXPECT_TRUE(d.ApplyOptions(options, &error)) << error.Text();
  Tab<int> bad;
  Str report;
  const int n = d.Run(&tracks, pool, &bad, &report);
  Result r;
  for (int b : bad) r.bad.push_back(b - 100);
  EXPECT_EQ(n, static_cast<int>(r.bad.size()));
  r.report = report.Text();
  EXPECT_EQ(r.report, d.report.Text());
  return r;
}

ErraticDetector* Detector(FakeErraticScene* scene) {
  static const int object = 0;
  return new ErraticDetector(scene, &object);
}

TEST(ErraticOptions, ValuesAndLetters) {
  const struct Case {
    const char* text;
    int step, deadzone, ksize, kcount;
    double badkernels, accur;
    const char* watch;
  } kCases[] = {
      {"$10;s$30;b", 10, 3, 12, 20, 0.3, 1.0, ""},
      {"$4;sd", 4, 4, 12, 20, 0.5, 1.0, ""},
      {"$50;b", 5, 3, 12, 20, 0.5, 1.0, ""},
      {"$7;s$8", 7, 3, 12, 20, 0.5, 1.0, ""},          // an open value is not applied
      {"$9;k$1000;K$2.5;r", 5, 3, 9, 1000, 0.5, 2.5, ""},
      {"$Tracker 7;M$2;d", 5, 2, 12, 20, 0.5, 1.0, "Tracker 7"},
      {"  ?$3;q s", 3, 3, 12, 20, 0.5, 1.0, ""},      // other characters pass
  };
  FakeErraticScene scene = MakeScene(Shot{});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<ErraticDetector> d(Detector(&scene));
    Str error;
    ASSERT_TRUE(d->ApplyOptions(c.text, &error));
    EXPECT_EQ(d->step, c.step);
    EXPECT_EQ(d->deadzone, c.deadzone);
    EXPECT_EQ(d->ksize, c.ksize);
    EXPECT_EQ(d->kcount, c.kcount);
    EXPECT_DOUBLE_EQ(d->badkernels, c.badkernels);
    EXPECT_EQ(d->accur, c.accur);
    EXPECT_STREQ(d->watchName.Text(), c.watch);
  }
}

// Values that would divide by zero or size the histogram without bound are
// refused with a message, and nothing of the text is applied.
TEST(ErraticOptions, RefusesStepsKernelSizesCountsAndFramesOutOfRange) {
  const char* kTexts[] = {"$20;d$0;s", "$-3;s", "s", "$8;k", "$65;k", "$0;K", "$1001;K",
                          "$2000000000;K", "$-1;0", "$60;1", "$-2000000000;0$2000000000;1"};
  FakeErraticScene scene = MakeScene(Shot{});
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    std::unique_ptr<ErraticDetector> d(Detector(&scene));
    Str error;
    EXPECT_FALSE(d->ApplyOptions(text, &error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(d->step, 5);
    EXPECT_EQ(d->deadzone, 3);
    EXPECT_EQ(d->ksize, 12);
    EXPECT_EQ(d->kcount, 20);
    EXPECT_EQ(d->firstFrame, 0);
    EXPECT_EQ(d->lastFrame, 59);
  }
}

TEST(ErraticSizes, DerivedFromTheSettings) {
  const struct Case {
    int k, K, threads;
    double b, o, S;
    int m, required, P, batch, badCut;
  } kCases[] = {
      {12, 20, 0, 0.5, 0.02, 24, 14, 15, 18, 0, 10},  // the defaults
      {12, 20, 8, 0.5, 0.02, 24, 14, 15, 18, 192, 10},
      {8, 20, 0, 0.5, 0.02, 24, 10, 11, 16, 0, 10},
      {12, 1, 0, 0.5, 0.02, 24, 13, 14, 12, 0, 1},  // badCut 1 below 2
      {12, 20, 3, 0.04, 0.9, 2.5, 14, 15, 14, 8, 1},
      {9, 1000, 0, 0.5, 1e-9, 24, 14, 15, 19, 0, 500},  // P stops at its cap k + 10
  };
  FakeErraticScene scene = MakeScene(Shot{});
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.k << " " << c.K << " " << c.threads);
    std::unique_ptr<ErraticDetector> d(Detector(&scene));
    d->ksize = c.k;
    d->kcount = c.K;
    d->badkernels = c.b;
    d->repeatChance = c.o;
    d->jobsPerThread = c.S;
    d->ComputeSizes(c.threads);
    EXPECT_EQ(d->minCommon, c.m);
    EXPECT_EQ(d->requiredCommon, c.required);
    EXPECT_EQ(d->randomCommon, c.P);
    EXPECT_EQ(d->batchSize, c.batch);
    EXPECT_EQ(d->badThreshold, c.badCut);
  }
  EXPECT_EQ(ErraticDetector::Binomial(14, 12), 91);
  EXPECT_EQ(ErraticDetector::Binomial(5, 6), 0);
  EXPECT_EQ(ErraticDetector::Binomial(40, 20), 137846528820.0);
}

// Not every erratic tracker is caught on every shot, and no good tracker may
// be flagged. A tracker is tested about once per base frame that takes it
// over, on the pair reaching furthest along its track, where the trackers
// in common are fewest (a pair whose trackers are all under test judges
// its first batch against kernels drawn from just m of them); a kernel
// holding an erratic tracker fails its own fit and judges nothing, yet the
// rejections needed are a share of all K kernels.
TEST(ErraticSearch, FlagsDriftingTrackersAndNoGoodOnes) {
  std::vector<int> every20;
  for (int p = 5; p < 400; p += 20) every20.push_back(p);
  const struct Case {
    const char* name;
    Shot shot;
    const char* options;
    size_t atLeast;
  } kCases[] = {
      {"defaults", {60, 400, 1000, 1.5, false, every20, -1, 45}, "", 11},
      {"more kernels", {60, 400, 1000, 1.5, false, every20, -1, 45}, "$60;K$25;b", 11},
      {"pools below P use ranked draws", {60, 16, 1000, 1.5, false, {5}}, "$9;k$1;K", 1},
      {"whole-shot tracks", {60, 40, 1000, 1.5, false, {3}}, "", 1},
      {"step 2", {30, 200, 1920, 1.777, false, every20, -1, 20}, "$2;s", 3},
      {"360 VR", {60, 400, 2000, 2.0, true, every20, -1, 45}, "", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Result r = Search(c.shot, c.options);
    std::vector<int> wanted;
    for (int e : c.shot.erratic)
      if (e < c.shot.points) wanted.push_back(e);
    for (int b : r.bad) EXPECT_NE(std::find(wanted.begin(), wanted.end(), b), wanted.end()) << b;
    EXPECT_GE(r.bad.size(), c.atLeast) << r.report;
  }
}

TEST(ErraticSearch, ShortTracksAreNeverTestedAndACleanShotReportsNone) {
  Shot s;
  s.shortTrack = 7;  // 6 valid frames, fewer than 2 * 3 + 1
  const Result r = Search(s, "");
  EXPECT_TRUE(r.bad.empty());
  EXPECT_EQ(r.report.substr(0, r.report.find('\n')), "0 bad trackers out of 40:  0.0%");
  EXPECT_EQ(r.report.find("Bad Histogram[0"), std::string::npos);
}

TEST(ErraticSearch, ReportWithoutTrackersOrKernels) {
  Shot s;
  s.points = 0;
  const Result r = Search(s, "$1;D");
  EXPECT_EQ(r.report,
            "0 bad trackers out of 0:  0.0%\n"
            "Required 15 trackers in common between frames.\n"
            "Average travel 5.0 frames.\n"
            "Random selections over 18 trackers in common\n"
            "0/0 bad kernels: 0.0% (to adjust 'Accuracy')\n"
            "Histogram for adjusting 'Bad kernels %' (50% => 10):\n");
}

TEST(ErraticSearch, ReportLines) {
  Shot s;
  s.erratic = {4};
  const Result r = Search(s, "");
  ASSERT_EQ(r.bad, std::vector<int>{4});
  // One pair of frames (0 and 55) holds every tracker: travel 55 frames.
  EXPECT_EQ(r.report.rfind("1 bad trackers out of 40:  2.5%\n"
                           "Required 15 trackers in common between frames.\n"
                           "Average travel ",
                           0),
            0u)
      << r.report;
  EXPECT_NE(r.report.find("Bad Histogram[20*]: 1\n"), std::string::npos) << r.report;
}

// Thread counts and batch sizes change only where kernels are judged.
TEST(ErraticSearch, SameResultOnAnyThreadCount) {
  Shot s;
  s.points = 400;
  s.life = 45;
  for (int p = 5; p < 400; p += 20) s.erratic.push_back(p);
  const Result serial = Search(s, "");
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;  // its workers live as long as the program
    ParallelPool::Init(p, 15);
    return p;
  }();
  for (const char* options : {"", "$1;S", "$1000;S"}) {
    SCOPED_TRACE(options);
    const Result threaded = Search(s, options, pool);
    EXPECT_EQ(threaded.bad, serial.bad);
    EXPECT_EQ(threaded.report, serial.report);
  }
  EXPECT_GE(serial.bad.size(), 10u);
}

}  // namespace
