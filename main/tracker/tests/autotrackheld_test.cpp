// The automatic-tracking benchmark's sequence gives the same blips, links
// and trackers, bit for bit, whatever is done to make the run faster: the
// blip search, linking and the peel on one thread and on fifteen, from
// memory, and from the sequence's PNG files with the shipped configuration
// (its motion maps too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/base/globals.h"
#include "tracker/linkage.h"
#include "tracker/megapeel.h"
#include "tracker/tests/autoshot.h"
#include "testing/testutil.h"
#include "tracker/tests/shotfiles.h"

namespace {

using namespace autoshot;

struct Digest {
  uint64_t h = 14695981039346656037ull;
  template <typename T>
  void Add(const T& value) {
    const auto* b = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof value; ++i) h = (h ^ b[i]) * 1099511628211ull;  // FNV-1a
  }
};

struct Outcome {
  uint64_t blips, trackers, maps;
  int count;
};

// The blips, links and trackers of shot 0 and its camera, and the motion
// maps stored for its frames.
Outcome Digests(QilI& s) {
  Digest blips, trackers;
  for (int f = 0; f < kFrames; ++f)
    for (int i = 0, n = BlipCount(&s, 0, f); i < n; ++i) {
      const Blip b = ReadBlip(&s, 0, f, i);
      // Tracker ids are unique in the process, so only whether there is one.
      blips.Add(b.trk >= 0), blips.Add(b.u), blips.Add(b.v), blips.Add(b.previous), blips.Add(b.following);
      blips.Add(b.type), blips.Add(b.size), blips.Add(b.amplitude), blips.Add(b.obj);
    }
  for (int t = 0; t < s.TrackerCount(); ++t) {
    trackers.Add(s.GetInt(A_TRACKER, t, TrkF::BlipSource));
    trackers.Add(s.GetInt(A_TRACKER, t, TrkF::BlipFrame));
    for (int f = 0; f < kFrames; ++f) {
      double u = 0, v = 0, merit = 0;
      const int flags = s.GetPos2D(t, f, &u, &v, &merit, true);
      trackers.Add(u), trackers.Add(v), trackers.Add(merit), trackers.Add(flags);
      trackers.Add(s.IsEnabled(t, f));
    }
    trackers.Add(s.KeyCount(t));
    for (int k = 0; k < s.KeyCount(t); ++k) {
      double u = 0, v = 0;
      int frame = -1;
      s.GetKey(t, k, &u, &v, true, &frame);
      trackers.Add(u), trackers.Add(v), trackers.Add(frame);
    }
    trackers.Add(s.IsDone(t));
  }
  Digest maps;
  for (int f = 0; f < s.GetSafeCount(A_SHOT, 0, ShotF::ArealMaps); ++f) {
    ArealMap map;
    s.Get(DT_AREALMAP, &map, sizeof map, A_SHOT, 0, ShotF::ArealMaps, f);
    maps.Add(map);
  }
  return {blips.h, trackers.h, maps.h, s.TrackerCount()};
}

// The blip search on the pool and then linking, or both in one round.
Outcome AutoTrack(int threads, bool oneRound) {
  static Fixture* fx = new Fixture;
  ThePool = PoolOf(threads);
  fx->Reset();
  SpotTask spots(&fx->scene, threads);
  if (oneRound) {
    FindAndLinkFrames(&fx->scene, 0, 0, kFrames - 1, &spots);
  } else {
    ParallelPool::Run(ThePool, &spots, 0, kFrames, 1);
    LinkBlipsForShot(&fx->scene, 0, 0, kFrames - 1);
  }
  RunPeel(&fx->scene, fx->cam);
  ThePool = nullptr;
  return Digests(fx->scene);
}

TEST(AutoTrackResults, HeldBitForBit) {
  for (bool oneRound : {false, true})
    for (int threads : {1, 15}) {
      const Outcome r = AutoTrack(threads, oneRound);
      SCOPED_TRACE(testing::Message() << threads << " threads" << (oneRound ? ", one round" : ""));
      EXPECT_EQ(r.count, 200);
      EXPECT_EQ(r.blips, 0x7302034c46aa481aull) << "blips: 0x" << std::hex << r.blips;
      EXPECT_EQ(r.trackers, 0xd5cd0211426ae874ull) << "trackers: 0x" << std::hex << r.trackers;
    }
}

// The program's automatic-tracking command on the PNG files: the blip
// search with the maps and linking in one round, then the peel.
FileScene& TheFileScene() {
  static FileScene* fx = new FileScene;
  return *fx;
}

// The command's run on a ready scene, within a minute, held to the digests
// of the code before its frames were read beside one another.
void ExpectHeldRunFromFiles(FileScene* fx) {
  Within(60, [&] { FindAndLinkBlips(&fx->scene, 0, 0, kFrames - 1, {}); }, "the run from files");
  RunPeel(&fx->scene, fx->cam);
  ThePool = nullptr;
  const Outcome r = Digests(fx->scene);
  EXPECT_EQ(r.count, 120);
  EXPECT_EQ(r.blips, 0xc49bd5f1644b773dull) << "blips: 0x" << std::hex << r.blips;
  EXPECT_EQ(r.trackers, 0xc80853fb27a3cbb5ull) << "trackers: 0x" << std::hex << r.trackers;
  EXPECT_EQ(r.maps, 0x5eca744cab89858aull) << "maps: 0x" << std::hex << r.maps;
}

TEST(AutoTrackResults, FromFilesHeldBitForBit) {
  FileScene& fx = TheFileScene();
  for (int threads : {1, 15}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ASSERT_TRUE(fx.Reset(threads));
    ExpectHeldRunFromFiles(&fx);
  }
}

// A run from files stopped part-way through its search ends, and leaves
// the shot's fetcher serving the next run, on the frames the stopped run
// read and the rest, to the same results.
TEST(AutoTrackResults, AStoppedRunFromFilesLeavesTheNextWhole) {
  FileScene& fx = TheFileScene();
  for (int threads : {1, 15}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ASSERT_TRUE(fx.Reset(threads));
    BlipSearchHooks stopping;
    stopping.assignMasks = [](QilI* s, int shot, int first, int last) {
      BlipsToCamera(s, shot, first, last);
      if (first == 5) s->stopFlag = 1;
    };
    InstallBlipSearchHooks(stopping);
    Within(60, [&] { FindAndLinkBlips(&fx.scene, 0, 0, kFrames - 1, {}); }, "a stopped run from files");
    EXPECT_EQ(fx.scene.stopFlag.exchange(0), 1);
    BlipSearchHooks plain;
    plain.assignMasks = BlipsToCamera;
    InstallBlipSearchHooks(plain);
    ASSERT_TRUE(fx.Reset(threads, true, true));
    ExpectHeldRunFromFiles(&fx);
  }
}

}  // namespace
