// Blip lists in the scene: the list factory's capacities, adding and
// clearing, reads past the end, and trackers made from trails (skip frames,
// a start in the middle, the kind rule, and refused input).
#include "tracker/blipaxs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/tests/assertthrows.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"

#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/nodetab.h"
#include "scene/prefids.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "tracker/tests/blipscene.h"

namespace {

TEST(BlipList, CreateGivesDefaultElementsAndCapacity) {
  struct Case {
    int n, capacity;
  } cases[] = {{0, 0}, {10, 42}, {100, 150}, {64, 96}};
  for (const Case& c : cases) {
    ListHdr* list = ListHdr::Create(c.n);
    EXPECT_EQ(list->Count(), c.n) << c.n;
    EXPECT_EQ(list->Capacity(), c.capacity) << c.n;
    EXPECT_EQ(list->Elem_Type(), DT_BLIP);
    EXPECT_EQ(list->Elem_Len(), 32);
    for (int i = 0; i < c.n; ++i) {
      Blip b;
      memcpy(&b, list->Elem(i), sizeof b);
      EXPECT_EQ(b.type, 0xFFFF);
      EXPECT_EQ(b.trk, -1);
      EXPECT_EQ(b.previous, -1);
      EXPECT_EQ(b.following, -1);
      EXPECT_EQ(b.obj, -1);
    }
    delete list;
  }
}

Blip MakeBlip(float u, float v, uint16_t type, int previous, int following) {
  Blip b = kDefaultBlip;
  b.u = u;
  b.v = v;
  b.type = type;
  b.previous = previous;
  b.following = following;
  b.amplitude = 32767;
  b.size = 5;
  return b;
}

class BlipAccessTest : public BlipSceneTest {
protected:
  // A trail over frames 2, 3 (skipped) and 4, at index 1 of each list.
  void MakeTrail(uint16_t type) {
    scene.AddBlip(0, 2, MakeBlip(0.5f, 0.5f, 0, -1, -1));
    scene.AddBlip(0, 2, MakeBlip(0.1f, 0.2f, type, -1, 1));
    Skip(3);
    scene.AddBlip(0, 4, MakeBlip(0.9f, 0.9f, 0, -1, -1));
    scene.AddBlip(0, 4, MakeBlip(0.15f, 0.25f, type, 1, -1));
  }

  // Drops every tracker, then makes one from each trail start (frames[k],
  // indexes[k]): all in one call, or one at a time.
  void MakeTrackers(bool many, int count, const int* frames, const int* indexes) {
    while (scene.TrackerCount() > 0) scene.Delete(1, A_TRACKER, scene.TrackerCount() - 1);
    scene.RebuildObjectTrackerLists();
    if (many)
      scene.TrackersFromBlips(cam, count, frames, indexes);
    else
      for (int k = 0; k < count; ++k) scene.TrackerFromBlips(cam, frames[k], indexes[k]);
  }
};

TEST_F(BlipAccessTest, MissingFramesReadEmptyAndAddCreatesTheList) {
  EXPECT_EQ(BlipCount(&scene, 0, 5), 0);
  EXPECT_EQ(ReadBlip(&scene, 0, 5, 0).type, 0xFFFF);
  EXPECT_EQ(scene.AddBlip(0, 5, MakeBlip(0, 0, 1, -1, -1)), 0);
  EXPECT_EQ(scene.AddBlip(0, 5, MakeBlip(0, 0, 1, -1, -1)), 1);
  EXPECT_EQ(BlipCount(&scene, 0, 5), 2);
  EXPECT_EQ(ReadBlip(&scene, 0, 5, 2).type, 0xFFFF);  // past the end
  EXPECT_EQ(scene.GetCount(A_BLIP, 0), 6);            // slots 0-4 empty
}

TEST_F(BlipAccessTest, WholeFrameReadEqualsTheBlipByBlipRead) {
  MakeTrail(3);
  scene.AddBlip(0, 4, MakeBlip(-0.5f, 0.75f, 0x4001, 0, -1));
  // Frames with blips, a skipped one, one without a list, one past the row
  // and another shot: the bulk read gives what blip-by-blip reads give.
  for (int shot : {0, 1})
    for (int frame : {2, 3, 4, 5, 40}) {
      std::vector<Blip> got(7, MakeBlip(9, 9, 9, 9, 9));
      ReadFrameBlips(&scene, shot, frame, &got);
      ASSERT_EQ(static_cast<int>(got.size()), BlipCount(&scene, shot, frame)) << shot << " " << frame;
      for (int i = 0; i < static_cast<int>(got.size()); ++i) {
        const Blip one = ReadBlip(&scene, shot, frame, i);
        EXPECT_EQ(std::memcmp(&got[i], &one, sizeof one), 0) << frame << " " << i;
      }
    }
  std::vector<Blip> four;
  ReadFrameBlips(&scene, 0, 4, &four);
  ASSERT_EQ(four.size(), 3u);
  EXPECT_EQ(four[2].type, 0x4001);
  EXPECT_EQ(four[1].previous, 1);
}

TEST_F(BlipAccessTest, InPlaceFrameArrayIsTheFramesListOrNothing) {
  MakeTrail(3);
  // A frame whose list holds other records gives no array: reading it as
  // blips would misread every field.
  const int zero = 0;
  scene.NewList(DT_INT, &zero, 4, A_BLIP, 0, 6);
  scene.Set(DT_INT, &zero, 4, A_BLIP, 0, 6, 0);
  // Nor one whose records are a blip's size but of another type.
  const int32_t words[8] = {};
  static_assert(sizeof words == sizeof(Blip));
  scene.NewList(DT_INTARRAY, words, sizeof words, A_BLIP, 0, 7);
  scene.Set(DT_INTARRAY, words, sizeof words, A_BLIP, 0, 7, 1);
  for (int shot : {0, 1})
    for (int frame : {2, 3, 4, 5, 6, 7, 40}) {
      int count = -1;
      const Blip* blips = FrameBlipArray(&scene, shot, frame, &count);
      const bool blipList = frame != 6 && frame != 7 && BlipCount(&scene, shot, frame) > 0;
      EXPECT_EQ(blips != nullptr, blipList) << shot << " " << frame;
      EXPECT_EQ(count, blipList ? BlipCount(&scene, shot, frame) : 0) << shot << " " << frame;
      for (int i = 0; blips && i < count; ++i) {
        const Blip one = ReadBlip(&scene, shot, frame, i);
        EXPECT_EQ(std::memcmp(&blips[i], &one, sizeof one), 0) << frame << " " << i;
      }
    }
  int count = 0;
  Blip* four = FrameBlipArray(&scene, 0, 4, &count);
  ASSERT_GT(count, 1);
  four[1].following = 77;  // in place: the scene reads it back
  EXPECT_EQ(ReadBlip(&scene, 0, 4, 1).following, 77);
}

TEST_F(BlipAccessTest, ClearOneFrameKeepsItsListAndClearAllEmptiesTheRow) {
  scene.AddBlip(0, 1, MakeBlip(0, 0, 1, -1, -1));
  scene.AddBlip(0, 3, MakeBlip(0, 0, 1, -1, -1));
  scene.ClearBlips(0, 2);  // no list there: nothing changes
  EXPECT_EQ(scene.GetSafeType(A_BLIP, 0, 2), DT_NUL);
  scene.ClearBlips(0, 1);
  EXPECT_EQ(scene.GetType(A_BLIP, 0, 1), DT_LIS);
  EXPECT_EQ(BlipCount(&scene, 0, 1), 0);
  EXPECT_EQ(BlipCount(&scene, 0, 3), 1);
  scene.ClearBlips(0, -1);
  EXPECT_EQ(scene.GetType(A_BLIP, 0), DT_NOD);
  EXPECT_EQ(scene.GetCount(A_BLIP, 0), 0);
}

TEST_F(BlipAccessTest, TrailAcrossASkipFrameFromItsMiddle) {
  MakeTrail(kBlipBright);
  const int t = scene.TrackerFromBlips(cam, 4, 1);
  ASSERT_GE(t, 0);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::BlipSource), 1);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::BlipFrame), 2);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), 2);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::IsDone), 1);
  int64_t uid = 0;
  scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, t, TrkF::UniqueId);
  EXPECT_EQ(ReadBlip(&scene, 0, 2, 1).trk, uid);
  EXPECT_EQ(ReadBlip(&scene, 0, 4, 1).trk, uid);
  EXPECT_EQ(ReadBlip(&scene, 0, 2, 0).trk, -1);
  double u, v;
  EXPECT_EQ(scene.GetPos2D(t, 2, &u, &v, nullptr, true) & 15, 15);
  EXPECT_NEAR(u, 0.1, 1e-6);
  EXPECT_EQ(scene.GetPos2D(t, 3, &u, &v, nullptr, true) & 15, 1);
  EXPECT_EQ(scene.GetPos2D(t, 4, &u, &v, nullptr, true) & 15, 15);
  EXPECT_NEAR(v, 0.25, 1e-6);
  EXPECT_TRUE(scene.IsEnabled(t, 2));
  EXPECT_FALSE(scene.IsEnabled(t, 5));
}

TEST_F(BlipAccessTest, KindFollowsTheFirstBlip) {
  struct Case {
    uint16_t type;
    int kind;
  } cases[] = {{0, 1}, {kBlipBright, 2}, {kBlipBig | kBlipBright, 2}, {kBlipBig, 1}};
  for (const Case& c : cases) {
    scene.ClearBlips(0, -1);
    MakeTrail(c.type);
    const int t = scene.TrackerFromBlips(cam, 2, 1);
    ASSERT_GE(t, 0);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), c.kind) << c.type;
  }
  for (uint16_t type : {uint16_t(kBlipCorner | 0x21), kBlipNeural}) {
    scene.ClearBlips(0, -1);
    MakeTrail(type);
    const int t = scene.TrackerFromBlips(cam, 2, 1);
    EXPECT_EQ(scene.GetInt(A_TRACKER, t, TrkF::Kind), PrefInt(PrefId::DefaultTrackerType)) << type;
  }
}

TEST_F(BlipAccessTest, BadChannelAndTrailBeforeFrameZeroAreRefusedWithOneLogLine) {
  const std::string path = MakeTempDir("blipaxs") + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, path.c_str(), /*startFlusher=*/false);
  ErrorLog* old = TheErrorLog;
  TheErrorLog = &log;
  auto lines = [&] {
    ErrorLog::Flush(&log);
    const std::string text = ReadTextFile(path);
    return std::count(text.begin(), text.end(), '\n');
  };
  const int before = scene.TrackerCount();
  scene.AddBlip(0, 0, MakeBlip(0, 0, 1, 0, -1));  // links back from frame 0
  EXPECT_EQ(scene.TrackerFromBlips(cam, 0, 0), -1);
  EXPECT_EQ(lines(), 1);
  MakeTrail(1);
  scene.SetInt(6, A_SHOT, 0, ShotF::Channel);
  EXPECT_EQ(scene.TrackerFromBlips(cam, 4, 1), -1);
  EXPECT_EQ(lines(), 2);
  EXPECT_EQ(scene.TrackerCount(), before);
  TheErrorLog = old;
}

TEST_F(BlipAccessTest, ManyTrailsOnThePoolGiveTheTrackersMadeOneAtATime) {
  // Twelve trails over frames 0 to 9 (frame 5 skipped), of several kinds
  // and lengths, two of them named from their middle; one more links back
  // from frame 0 and is refused.
  Skip(5);
  std::vector<std::vector<Blip>> lists(10);
  std::vector<int> frames, indexes;
  const uint16_t kinds[] = {0, kBlipBright, kBlipBig, uint16_t(kBlipCorner | 0x21)};
  for (int k = 0; k < 12; ++k) {
    const int from = k % 4, to = std::min(9, from + 3 + k % 7);
    int previous = -1;
    for (int f = from; f <= to; ++f) {
      if (f == 5) continue;
      const int at = static_cast<int>(lists[f].size());
      if (previous >= 0) lists[f == 6 ? 4 : f - 1][previous].following = at;
      lists[f].push_back(MakeBlip(-0.9f + 0.15f * k + 0.01f * f, 0.3f - 0.02f * f, kinds[k % 4], previous, -1));
      lists[f].back().amplitude = 1000 * (k + 1) + f;
      previous = at;
    }
    const bool middle = k % 5 == 2 && to > from + 1;
    frames.push_back(middle ? from + 1 + (from + 1 == 5) : from);
    indexes.push_back(static_cast<int>(lists[frames.back()].size()) - 1);  // this trail's blip there
  }
  lists[0].push_back(MakeBlip(0, 0, 1, 0, -1));
  frames.insert(frames.begin() + 5, 0);
  indexes.insert(indexes.begin() + 5, static_cast<int>(lists[0].size()) - 1);
  const int trails = static_cast<int>(frames.size());

  struct Made {
    std::vector<double> values;  // every tracker's fields, positions and keys
    std::vector<int> stamps;     // per blip, the row of the tracker it carries
  };
  auto make = [&](bool many) {
    for (int f = 0; f < 10; ++f) Put(f, lists[f]);
    MakeTrackers(many, trails, frames.data(), indexes.data());
    Made m;
    std::vector<int64_t> uids;
    for (int t = 0; t < scene.TrackerCount(); ++t) {
      int64_t uid = 0;
      scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, t, TrkF::UniqueId);
      uids.push_back(uid);
      for (int field : {TrkF::BlipSource, TrkF::BlipFrame, TrkF::Kind, TrkF::Channel, TrkF::IsDone, TrkF::Owner})
        m.values.push_back(scene.GetInt(A_TRACKER, t, field));
      m.values.push_back(scene.KeyCount(t));
      for (int f = 0; f < 11; ++f) {
        double u = 0, v = 0, merit = 0;
        m.values.insert(m.values.end(), {double(scene.GetPos2D(t, f, &u, &v, &merit, true)), u, v, merit,
                                         double(scene.IsEnabled(t, f))});
      }
    }
    for (int f = 0; f < 10; ++f)
      for (int i = 0; i < BlipCount(&scene, 0, f); ++i) {
        const int64_t trk = ReadBlip(&scene, 0, f, i).trk;
        m.stamps.push_back(trk == -1 ? -1 : static_cast<int>(std::find(uids.begin(), uids.end(), trk) - uids.begin()));
      }
    return m;
  };
  ThePool = nullptr;
  const Made one = make(false);
  ThePool = PoolOf(4);
  const Made many = make(true);
  ThePool = nullptr;
  EXPECT_EQ(scene.TrackerCount(), trails - 1);
  EXPECT_EQ(many.values, one.values);
  EXPECT_EQ(many.stamps, one.stamps);
  EXPECT_EQ(std::count(one.stamps.begin(), one.stamps.end(), -1), 1);  // the refused trail's blip
}

TEST_F(BlipAccessTest, TrailLinksPastAFramesListGiveTheTrackersMadeOneAtATime) {
  // Trails from frame 0: the first links past the end of frame 1's short
  // list (growing it moves its records), the next ones run through frame 1
  // after it, the last links into frame 2, which has no list yet.
  const std::vector<Blip> zero = {MakeBlip(0.1f, 0.1f, 0, -1, 300), MakeBlip(0.2f, 0.2f, 0, -1, 0),
                                  MakeBlip(0.3f, 0.3f, 0, -1, 1), MakeBlip(0.4f, 0.4f, 0, -1, 2)};
  const std::vector<Blip> one = {MakeBlip(0.25f, 0.2f, 0, 1, -1), MakeBlip(0.35f, 0.3f, 0, 2, -1),
                                 MakeBlip(0.45f, 0.4f, 0, 3, 7)};
  const std::vector<int> frames(4, 0), indexes = {0, 1, 2, 3};
  auto make = [&](bool many) {
    scene.ClearBlips(0, -1);
    Put(0, zero);
    Put(1, one);
    MakeTrackers(many, 4, frames.data(), indexes.data());
    std::vector<double> got;  // per tracker its keys and track, per blip its tracker
    std::vector<int64_t> uids;
    for (int t = 0; t < scene.TrackerCount(); ++t) {
      int64_t uid = 0;
      scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, t, TrkF::UniqueId);
      uids.push_back(uid);
      got.push_back(scene.KeyCount(t));
      for (int f = 0; f < 4; ++f) {
        double u = 0, v = 0;
        got.insert(got.end(), {double(scene.GetPos2D(t, f, &u, &v)), u, v});
      }
    }
    for (int f = 0; f < 3; ++f) {
      got.push_back(BlipCount(&scene, 0, f));
      for (int i = 0; i < BlipCount(&scene, 0, f); ++i) {
        const int64_t trk = ReadBlip(&scene, 0, f, i).trk;
        got.push_back(trk == -1 ? -1 : double(std::find(uids.begin(), uids.end(), trk) - uids.begin()));
      }
    }
    return got;
  };
  ThePool = nullptr;
  const std::vector<double> alone = make(false);
  ASSERT_EQ(BlipCount(&scene, 0, 1), 301);
  ASSERT_EQ(BlipCount(&scene, 0, 2), 8);
  for (int threads : {1, 4}) {
    ThePool = PoolOf(threads);
    EXPECT_EQ(make(true), alone) << threads << " threads";
  }
  ThePool = nullptr;
}

TEST_F(BlipAccessTest, TrailsLinkingToTheSameNewBlipLeaveTheLastRowsStamp) {
  // Row 0's trail runs through every frame before frame n; rows 1..14 start
  // in frame n - 1. All link to blip 300 of frame n's short list, which
  // only the growth after the pass writes: made one at a time, the last
  // row's stamp is the one that stays, however the pool ran the rows.
  const int n = 4000, rows = 15;
  Frames(0, n + 1);
  std::vector<int> frames(rows, n - 1), indexes(rows);
  frames[0] = 0;
  auto make = [&](bool many) {
    scene.ClearBlips(0, -1);
    for (int f = 0; f < n - 1; ++f) Put(f, {MakeBlip(0.5f, 0.5f, 0, f > 0 ? 0 : -1, 0)});
    std::vector<Blip> last = {MakeBlip(0.5f, 0.5f, 0, 0, 300)};
    for (int k = 1; k < rows; ++k) last.push_back(MakeBlip(0.1f * k, 0.2f, 0, -1, 300)), indexes[k] = k;
    Put(n - 1, last);
    Put(n, {MakeBlip(0.1f, 0.1f, 0, -1, -1), MakeBlip(0.2f, 0.2f, 0, -1, -1)});
    MakeTrackers(many, rows, frames.data(), indexes.data());
    EXPECT_EQ(scene.TrackerCount(), rows);
    int64_t uid = 0;
    scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, scene.TrackerCount() - 1, TrkF::UniqueId);
    EXPECT_EQ(BlipCount(&scene, 0, n), 301);
    return ReadBlip(&scene, 0, n, 300).trk == uid;
  };
  ThePool = nullptr;
  EXPECT_TRUE(make(false));
  for (int threads : {0, 1, 4, 15}) {
    ThePool = threads ? PoolOf(threads) : nullptr;
    for (int round = 0; round < 4; ++round) EXPECT_TRUE(make(true)) << threads << " threads, round " << round;
  }
  ThePool = nullptr;
}

TEST_F(BlipAccessTest, ASkipMarkAroundTheEndOfTheBlipRowIsKeptAsOneTrackerAloneDoes) {
  // Frames 0-3 hold lists (the blip row's last is frame 3) whose blip 1
  // links on; the skipped frame is the row's last, the one before it or
  // the first one past it, where the trail's frames go through the scene.
  const int frames[2] = {0, 0}, indexes[2] = {0, 1};
  for (int skipped : {2, 3, 4}) {
    auto make = [&](bool many) {
      scene.ClearBlips(0, -1);
      for (int f = 0; f < 4; ++f)
        Put(f, {MakeBlip(0.1f, 0.1f, 0, -1, -1), MakeBlip(0.2f + 0.01f * f, 0.2f, 0, f ? 1 : -1, 1)});
      const char none = 0;
      for (int f = 0; f < 6; ++f) scene.Set(DT_CHAR, &none, 1, A_SHOT, 0, ShotF::FrameBytes, f);
      Skip(skipped);
      MakeTrackers(many, 2, frames, indexes);
      int64_t uid = 0;
      scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, 1, TrkF::UniqueId);
      std::vector<int> got = {scene.KeyCount(1)};
      for (int f = 0; f < 6; ++f) {
        double u = 0, v = 0;
        got.push_back(scene.GetPos2D(1, f, &u, &v) & 15);
        got.push_back(BlipCount(&scene, 0, f));
        got.push_back(ReadBlip(&scene, 0, f, 1).trk == uid);
      }
      return got;
    };
    Frames(0, 6);
    ThePool = nullptr;
    const std::vector<int> alone = make(false);
    // Every frame but the skipped one, to the first past the lists, grown.
    EXPECT_EQ(alone[0], skipped < 4 ? 4 : 5) << skipped;
    for (int threads : {0, 4}) {
      ThePool = threads ? PoolOf(threads) : nullptr;
      EXPECT_EQ(make(true), alone) << "skipped " << skipped << ", " << threads << " threads";
    }
    ThePool = nullptr;
  }
}

TEST_F(BlipAccessTest, AHugeFrameCountCostsTheTrailsNotTheFrames) {
  // A scene file's frame count is only a number: the trails' frames are the
  // few the blip lists hold, and making their trackers together must not
  // take memory or time for every frame of the count.
  Put(0, {MakeBlip(0.1f, 0.1f, 0, -1, 0), MakeBlip(0.2f, 0.2f, 0, -1, 1)});
  Put(1, {MakeBlip(0.15f, 0.1f, 0, 0, 5), MakeBlip(0.25f, 0.2f, 0, 1, -1)});
  Frames(0, 1 << 30);
  ThePool = nullptr;
  // The soft cap on address space, lowered for the call alone: a table for
  // every counted frame would take 16 GB.
  struct rlimit saved = {};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  struct rlimit capped = saved;
  capped.rlim_cur = MappedBytes() + (rlim_t{512} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
  const int frames[2] = {0, 0}, indexes[2] = {0, 1};
  bool threw = false;
  try {
    scene.TrackersFromBlips(cam, 2, frames, indexes);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  setrlimit(RLIMIT_AS, &saved);
  ASSERT_FALSE(threw);
  ASSERT_EQ(scene.TrackerCount(), 2);
  EXPECT_EQ(scene.KeyCount(0), 3);
  EXPECT_EQ(scene.KeyCount(1), 2);
  // The first trail grew frame 2, past the blip row, to index 5.
  EXPECT_EQ(BlipCount(&scene, 0, 2), 6);
}

TEST_F(BlipAccessTest, LinksAtTheEndOfAFramesListGrowItAsOneTrackerAloneDoes) {
  // Frame 1's list of 10 has room for more records: a link to its last
  // blip is read in place, a link one or two past it grows the list.
  for (int link : {9, 10, 11}) {
    std::vector<Blip> one(10, MakeBlip(0.5f, 0.5f, 0, -1, -1));
    auto make = [&](bool many) {
      scene.ClearBlips(0, -1);
      Put(0, {MakeBlip(0.1f, 0.1f, 0, -1, link), MakeBlip(0.2f, 0.2f, 0, -1, -1)});
      Put(1, one);
      const int frames[2] = {0, 0}, indexes[2] = {0, 1};
      MakeTrackers(many, 2, frames, indexes);
      int64_t uid = 0;
      scene.Get(DT_LONG, &uid, sizeof uid, A_TRACKER, 0, TrkF::UniqueId);
      return std::vector<int>{scene.KeyCount(0), scene.KeyCount(1), BlipCount(&scene, 0, 1),
                              ReadBlip(&scene, 0, 1, link).trk == uid};
    };
    ThePool = nullptr;
    const std::vector<int> alone = make(false);
    EXPECT_EQ(alone, (std::vector<int>{2, 1, std::max(10, link + 1), 1})) << link;
    for (int threads : {0, 4}) {
      ThePool = threads ? PoolOf(threads) : nullptr;
      EXPECT_EQ(make(true), alone) << "link " << link << ", " << threads << " threads";
    }
    ThePool = nullptr;
  }
}

TEST_F(BlipAccessTest, AFollowUpThatThrowsStillWritesTheEarlierRowsGrowth) {
  // Row 0 links past frame 1's list; row 1 runs into frame 2, whose list
  // holds other records, and the scene's report throws. The rows before the
  // throw keep their growth as one at a time, and cancelling the whole
  // change gives back the scene as it was.
  const AssertThrows throws;
  const int frames[2] = {0, 0}, indexes[2] = {0, 1};
  auto make = [&](bool many) {
    scene.ClearBlips(0, -1);
    Put(0, {MakeBlip(0.1f, 0.1f, 0, -1, 6), MakeBlip(0.2f, 0.2f, 0, -1, 1)});
    Put(1, {MakeBlip(0.15f, 0.1f, 0, -1, -1), MakeBlip(0.25f, 0.2f, 0, 1, 0)});
    const int zero = 0;
    scene.NewList(DT_INT, &zero, 4, A_BLIP, 0, 2);
    scene.Set(DT_INT, &zero, 4, A_BLIP, 0, 2, 0);
    scene.mondoDepth = 0;
    scene.MondoBegin();
    if (many)
      EXPECT_THROW(scene.TrackersFromBlips(cam, 2, frames, indexes), std::runtime_error);
    else
      EXPECT_THROW(for (int k = 0; k < 2; ++k) scene.TrackerFromBlips(cam, frames[k], indexes[k]),
                   std::runtime_error);
    const std::vector<int> got = {BlipCount(&scene, 0, 1), ReadBlip(&scene, 0, 1, 6).trk != -1};
    scene.MondoCancel();
    EXPECT_EQ(BlipCount(&scene, 0, 1), 2) << many;
    EXPECT_EQ(ReadBlip(&scene, 0, 0, 0).trk, -1) << many;
    EXPECT_EQ(ReadBlip(&scene, 0, 1, 1).trk, -1) << many;
    scene.mondoDepth = 1;
    return got;
  };
  ThePool = nullptr;
  const std::vector<int> alone = make(false);
  EXPECT_EQ(alone, (std::vector<int>{7, 1}));
  EXPECT_EQ(make(true), alone);
}

}  // namespace
