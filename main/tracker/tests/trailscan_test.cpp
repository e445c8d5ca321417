// The trail scan on hand-made chains: steady chains, head and tail spikes,
// a displaced sample put back, a velocity jump cut, skip frames filled,
// chains of other objects left alone, the smoothing error, and the pool
// scan giving exactly the serial scan's candidates and blip records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/assertthrows.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "tracker/blipaxs.h"
#include "tracker/megapeel.h"
#include "tracker/tests/blipscene.h"

namespace {

struct Pt {
  float u, v;
};

class TrailScanTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
    Value("pfsz", 2);
    lists.assign(20, {});
  }
  void TearDown() override {
    ThePool = nullptr;
    BlipSceneTest::TearDown();
  }
  // A chain from frame `from`, one blip a frame, appended to the lists.
  void Chain(int from, const std::vector<Pt>& pts, int16_t obj = 0) {
    int prevIndex = -1;
    for (size_t k = 0; k < pts.size(); ++k) {
      const int f = from + static_cast<int>(k);
      if (scene.IsShotFrameSkipped(0, f)) continue;
      Blip b = kDefaultBlip;
      b.u = pts[k].u, b.v = pts[k].v, b.type = 1, b.obj = obj;
      b.previous = prevIndex;
      const int at = static_cast<int>(lists[f].size());
      if (prevIndex >= 0) lists[prevFrame][prevIndex].following = at;
      lists[f].push_back(b);
      prevIndex = at, prevFrame = f;
    }
  }
  void Store() {
    for (int f = 0; f < 20; ++f) Put(f, lists[f]);
  }
  std::vector<Trail> Scan(int minLength = 2) {
    Store();
    scene.SetInt(minLength, A_OBJ, cam, ObjF::AutoTrackLimits, 0);
    PeelContext c;
    c.scene = &scene;
    c.Init(cam);
    c.FindTrails();
    return c.candidates;
  }
  // Scan() on a pool of `threads` (none when 0), inside a whole-scene change
  // or as a step of its own; the debug lines go to *text.
  std::vector<Trail> ScanOn(int threads, bool whole, std::string* text) {
    ThePool = threads ? PoolOf(threads) : nullptr;
    if (!whole) {
      scene.mondoDepth = 0;
      scene.Begin(QM_BEGIN_TAG);
    }
    std::vector<Trail> trails;
    {
      DebugLogCapture capture(text);
      trails = Scan();
    }
    if (!whole) {
      scene.Accept("scan");
      scene.mondoDepth = 1;
    }
    return trails;
  }
  // The serial scan outside a whole-scene change, then one on each of
  // `modes` (threads, whole), each expected to give the serial scan's lines
  // and trails; returns the serial scan's lines.
  std::string ExpectScansAsTheSerialScan(std::initializer_list<std::pair<int, bool>> modes) {
    const auto summaryOf = [](const std::vector<Trail>& trails) {
      std::vector<float> summary;
      for (const Trail& t : trails) summary.insert(summary.end(), {float(t.start), float(t.end), t.error});
      return summary;
    };
    std::string reference;
    const std::vector<float> trails = summaryOf(ScanOn(0, false, &reference));
    for (auto [threads, whole] : modes) {
      std::string text;
      EXPECT_EQ(summaryOf(ScanOn(threads, whole, &text)), trails) << threads << " " << whole;
      EXPECT_EQ(text, reference) << threads << " " << whole;
    }
    return reference;
  }
  static std::vector<Pt> Line(int n, float u0, float du, float v0 = 0, float dv = 0) {
    std::vector<Pt> pts;
    for (int k = 0; k < n; ++k) pts.push_back({u0 + du * k, v0 + dv * k});
    return pts;
  }
  std::vector<std::vector<Blip>> lists;
  int prevFrame = -1;
};

TEST_F(TrailScanTest, SteadyChainsBecomeTrails) {
  Chain(0, Line(8, -0.5f, 0.01f));
  Chain(3, Line(2, 0.5f, 0.0f));
  const auto trails = Scan();
  ASSERT_EQ(trails.size(), 2u);
  EXPECT_EQ(trails[0].start, 0);
  EXPECT_EQ(trails[0].end, 7);
  EXPECT_EQ(trails[0].span, 8);
  EXPECT_LT(trails[0].error, 1e-6);
  EXPECT_EQ(trails[1].start, 3);
  EXPECT_EQ(trails[1].error, 0);  // fewer than three samples
  EXPECT_EQ(trails[0].cells[0], CoverageCell(-0.5f, 0));
}

TEST_F(TrailScanTest, TooShortChainsAndOtherObjectsGiveNothing) {
  Chain(0, Line(3, 0, 0.01f));
  Chain(0, Line(9, 0.3f, 0.01f), 1);  // another object
  EXPECT_TRUE(Scan(4).empty());
}

TEST_F(TrailScanTest, HeadSpikeIsCutAndTheRestScannedOnItsOwn) {
  auto pts = Line(8, 0, 0.01f);
  pts[0].u -= 0.2f;  // the first step jumps
  Chain(2, pts);
  const auto trails = Scan();
  ASSERT_EQ(trails.size(), 1u);
  EXPECT_EQ(trails[0].start, 3);
  EXPECT_EQ(ReadBlip(&scene, 0, 2, 0).following, -1);
  EXPECT_EQ(ReadBlip(&scene, 0, 3, 0).previous, -1);
}

TEST_F(TrailScanTest, TailSpikeOfAFourSampleChain) {
  auto pts = Line(4, 0, 0.01f);
  pts[3].v += 0.3f;
  Chain(0, pts);
  const auto trails = Scan();
  ASSERT_GE(trails.size(), 1u);
  EXPECT_EQ(trails[0].start, 0);
  EXPECT_EQ(trails[0].end, 2);
  EXPECT_EQ(ReadBlip(&scene, 0, 2, 0).following, -1);
}

TEST_F(TrailScanTest, DisplacedSampleIsPutBackBetweenItsNeighbours) {
  auto pts = Line(9, -0.4f, 0.01f, 0.1f, 0.0f);
  pts[4].v += 0.1f;
  Chain(0, pts);
  const auto trails = Scan();
  ASSERT_EQ(trails.size(), 1u);
  EXPECT_EQ(trails[0].span, 9);
  const Blip b = ReadBlip(&scene, 0, 4, 0);
  EXPECT_FLOAT_EQ(b.v, 0.1f);
  EXPECT_FLOAT_EQ(b.u, (pts[3].u + pts[5].u) / 2);
}

TEST_F(TrailScanTest, VelocityJumpCutsThePath) {
  auto pts = Line(12, 0, 0.005f);
  for (int k = 6; k < 12; ++k) pts[k].u += 0.06f;  // the chain jumps to another feature
  Chain(0, pts);
  const auto trails = Scan(3);
  ASSERT_EQ(trails.size(), 2u);
  EXPECT_EQ(trails[0].start, 0);
  EXPECT_EQ(trails[0].end, 5);
  EXPECT_EQ(trails[1].start, 6);  // the rest, scanned from its own first frame
  EXPECT_EQ(trails[1].end, 11);
  EXPECT_EQ(ReadBlip(&scene, 0, 5, 0).following, -1);
  EXPECT_EQ(ReadBlip(&scene, 0, 6, 0).previous, -1);
}

TEST_F(TrailScanTest, SkipFramesAreFilledOnTheLine) {
  Skip(3);
  Skip(4);
  Chain(0, Line(8, 0, 0.03f));
  const auto trails = Scan();
  ASSERT_EQ(trails.size(), 1u);
  EXPECT_EQ(trails[0].span, 8);
  EXPECT_EQ(trails[0].cells[3], CoverageCell(0.09f, 0));
}

TEST_F(TrailScanTest, ErrorIsNotANumberWithoutSmoothing) {
  ConfigTable::Clear();
  Chain(0, Line(5, 0, 0.01f));
  const auto trails = Scan();
  ASSERT_EQ(trails.size(), 1u);
  EXPECT_TRUE(std::isnan(trails[0].error));
}

// With displaced samples, cut chains leave remainders cleaned in the
// frames' order among the other chains; without them each pool share's
// chains keep their place and the share numbers its own candidates.
TEST_F(TrailScanTest, PoolScanEqualsTheSerialScan) {
  for (const bool jumps : {true, false}) {
    SCOPED_TRACE(jumps ? "with cuts" : "without cuts");
    lists.assign(20, {});
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> pos(-0.8f, 0.8f), jump(-0.2f, 0.2f);
    for (int k = 0; k < 150; ++k) {
      const int from = static_cast<int>(rng() % 12), n = 2 + static_cast<int>(rng() % 8);
      auto pts = Line(n, pos(rng), 0.004f * (rng() % 5), pos(rng), -0.003f * (rng() % 4));
      if (rng() % 3 == 0 && jumps) pts[rng() % n].u += jump(rng);
      Chain(from, pts);
    }
    Store();
    std::vector<std::vector<float>> runs;
    std::vector<std::vector<Blip>> blips;
    std::vector<std::string> lines;
    // Inside a whole-scene change the pool cleans too; under a hold it only walks.
    for (auto [threads, whole] : {std::pair{0, true}, {4, true}, {15, true}, {4, false}, {15, false}}) {
      for (int f = 0; f < 20; ++f) Put(f, lists[f]);
      std::string text;
      const std::vector<Trail> trails = ScanOn(threads, whole, &text);
      lines.push_back(text);
      std::vector<float> summary;
      for (const Trail& t : trails) summary.insert(summary.end(), {float(t.start), float(t.firstBlip), float(t.end), t.error});
      runs.push_back(summary);
      std::vector<Blip> all;
      for (int f = 0; f < 20; ++f)
        for (int i = 0; i < BlipCount(&scene, 0, f); ++i) all.push_back(ReadBlip(&scene, 0, f, i));
      blips.push_back(all);
    }
    EXPECT_GT(runs[0].size(), 100u);
    EXPECT_EQ(lines[0].find("Vel spike") != std::string::npos, jumps);
    EXPECT_EQ(lines[0].find(" spike ") != std::string::npos || lines[0].find(" drop ") != std::string::npos, jumps);
    EXPECT_NE(lines[0].find("Newborn lifetime ~100,"), std::string::npos);
    for (size_t r = 1; r < runs.size(); ++r) {
      EXPECT_EQ(lines[r], lines[0]) << r;
      ASSERT_EQ(runs[r].size(), runs[0].size());
      EXPECT_EQ(memcmp(runs[r].data(), runs[0].data(), runs[0].size() * sizeof(float)), 0) << r;
      ASSERT_EQ(blips[r].size(), blips[0].size());
      EXPECT_EQ(memcmp(blips[r].data(), blips[0].data(), blips[0].size() * sizeof(Blip)), 0) << r;
    }
  }
}

// A chain whose last link names a blip far past the end of the next frame's
// list, and a second chain through that frame with a displaced sample: the
// first chain ends before the bad link (no made-up sample, no list grown),
// and every scan, serial or pooled, with the table or without, agrees.
TEST_F(TrailScanTest, LinkPastAListsEndIsCleanedAsTheSerialScanCleansIt) {
  Chain(0, Line(3, 0.5f, 0.01f));
  lists[2][0].following = 100000;  // frame 3 has one blip
  auto pts = Line(9, -0.4f, 0.01f, 0.1f, 0.0f);
  pts[3].v += 0.1f;
  Chain(0, pts);
  std::vector<std::vector<Blip>> reference;
  std::string referenceText;
  std::vector<int> referenceStarts;
  for (int threads : {-1, 0, 1, 4, 15}) {
    // The serial scan outside a whole-scene change is the reference.
    std::string text;
    const std::vector<Trail> trails = ScanOn(std::max(threads, 0), threads >= 0, &text);
    std::vector<std::vector<Blip>> now(20);
    for (int f = 0; f < 20; ++f)
      for (int i = 0; i < BlipCount(&scene, 0, f); ++i) now[f].push_back(ReadBlip(&scene, 0, f, i));
    std::vector<int> starts;
    for (const Trail& t : trails) starts.push_back(t.start);
    if (threads < 0) {
      EXPECT_EQ(now[3].size(), 1u);
      EXPECT_FLOAT_EQ(now[3][0].v, 0.1f);
      ASSERT_EQ(trails.size(), 2u);
      EXPECT_EQ(trails[0].end, 2);
      reference = now, referenceText = text, referenceStarts = starts;
      continue;
    }
    EXPECT_EQ(text, referenceText) << threads;
    EXPECT_EQ(starts, referenceStarts) << threads;
    for (int f = 0; f < 20; ++f) {
      ASSERT_EQ(now[f].size(), reference[f].size()) << threads << " frame " << f;
      if (!now[f].empty()) {  // memcmp takes no null pointer, even for 0 bytes
        EXPECT_EQ(memcmp(now[f].data(), reference[f].data(), now[f].size() * sizeof(Blip)), 0) << threads << " frame " << f;
      }
    }
  }
}

// Outside a whole-scene change the scan's cuts and repairs are undone
// records: cancelling the step restores every blip, byte for byte, however
// many threads the pool has.
TEST_F(TrailScanTest, CancelOutsideAWholeSceneChangeRestoresEveryBlip) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-0.8f, 0.8f), jump(-0.2f, 0.2f);
  for (int k = 0; k < 60; ++k) {
    const int from = static_cast<int>(rng() % 12), n = 4 + static_cast<int>(rng() % 6);
    auto pts = Line(n, pos(rng), 0.004f * (rng() % 5), pos(rng), -0.003f * (rng() % 4));
    pts[rng() % n].u += jump(rng);
    Chain(from, pts);
  }
  Store();
  scene.SetInt(2, A_OBJ, cam, ObjF::AutoTrackLimits, 0);
  auto bytes = [&] {
    std::string all;
    for (int f = 0; f < 20; ++f) {
      all += std::to_string(BlipCount(&scene, 0, f)) + ":";
      for (int i = 0; i < BlipCount(&scene, 0, f); ++i) {
        const Blip b = ReadBlip(&scene, 0, f, i);
        all.append(reinterpret_cast<const char*>(&b), sizeof b);
      }
    }
    return all;
  };
  const std::string before = bytes();
  scene.mondoDepth = 0;
  for (int threads : {0, 1, 15}) {
    ThePool = threads ? PoolOf(threads) : nullptr;
    scene.Begin(QM_BEGIN_TAG);
    PeelContext c;
    c.scene = &scene;
    c.Init(cam);
    c.FindTrails();
    EXPECT_FALSE(c.candidates.empty()) << threads;
    EXPECT_NE(bytes(), before) << threads;  // the scan cut or repaired blips
    scene.Cancel();
    EXPECT_EQ(bytes(), before) << threads;
  }
  scene.mondoDepth = 1;
}

// A frame whose list holds other records is read through the scene, which
// reports it, inside a whole-scene change as outside one: no table of lists
// reads it as a frame without blips.
TEST_F(TrailScanTest, AFrameOfOtherRecordsIsReportedWithTheTableOrWithout) {
  const AssertThrows throws;
  Chain(0, Line(8, -0.5f, 0.01f));
  for (bool whole : {false, true}) {
    Store();
    const int zero = 0;
    scene.NewList(DT_INT, &zero, 4, A_BLIP, 0, 6);
    scene.Set(DT_INT, &zero, 4, A_BLIP, 0, 6, 0);
    scene.SetInt(2, A_OBJ, cam, ObjF::AutoTrackLimits, 0);
    scene.mondoDepth = whole ? 1 : 0;
    if (!whole) scene.Begin(QM_BEGIN_TAG);
    PeelContext c;
    c.scene = &scene;
    c.Init(cam);
    EXPECT_THROW(c.FindTrails(), std::runtime_error) << whole;
    if (!whole) scene.Cancel();
    scene.mondoDepth = 1;
  }
}

// Two chains that join: the second's last link names a blip of the first,
// whose displaced sample further on the first chain's cleaning puts back.
// The serial scan walks the second chain after that repair; so must every
// scan, pooled or not, also when the link crosses a skipped frame.
TEST_F(TrailScanTest, ChainsThatJoinAreCleanedAsTheSerialScanCleansThem) {
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "across a skipped frame" : "from the frame before");
    if (skip) Skip(4);
    lists.assign(20, {});
    auto pts = Line(12, -0.4f, 0.01f, 0.1f, 0.0f);
    pts[8].v += 0.1f;
    Chain(0, pts);
    Chain(0, Line(5, 0.3f, 0.0f, -0.2f, 0.0f));
    lists[skip ? 3 : 4][1].following = 0;  // into the first chain at frame 5
    const std::string text = ExpectScansAsTheSerialScan({{0, true}, {1, false}, {15, false}, {1, true}, {15, true}});
    EXPECT_EQ(text.find("Pos spike 8f"), text.rfind("Pos spike 8f"));  // repaired once
  }
}

// A blip on a skipped frame starts a walk that reads the next frame's list
// by its own index, so it walks a chain that starts there, whose displaced
// sample the first cleaning repairs. Such blips are on two walks: every
// scan, pooled or not, must clean them as the serial scan does.
TEST_F(TrailScanTest, BlipsOnASkippedFrameAreCleanedAsTheSerialScanCleansThem) {
  Skip(3);
  Blip stray = kDefaultBlip;
  stray.u = 0.3f, stray.v = -0.2f, stray.type = 1, stray.obj = 0;
  lists[3].push_back(stray);
  auto pts = Line(10, -0.4f, 0.01f, 0.1f, 0.0f);
  pts[4].v += 0.1f;
  Chain(4, pts);
  const std::string text =
      ExpectScansAsTheSerialScan({{0, true}, {1, false}, {4, false}, {15, false}, {1, true}, {4, true}, {15, true}});
  EXPECT_NE(text.find("Pos spike"), std::string::npos);
  EXPECT_EQ(text.find("Pos spike"), text.rfind("Pos spike"));  // repaired once
}

}  // namespace
