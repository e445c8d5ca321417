// The RAM cache and its shared budget: most-recently-used order across
// shots, which frame goes, the small caches that keep their frames, memory
// pressure and its reserve, the limit and its default, the growth of the
// presence map, and the resident memory over 10,000 frames read through a
// fetcher.
#include "image/framecache.h"

#include <cstdio>
#include <cstring>

#include "image/fetcher.h"
#include "image/tests/fetchfixture.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"

namespace {
using namespace fetchtest;

class FrameCacheTest : public FetchTest {
 protected:
  // Stores a frame whose image counts `mib` MiB.
  static void Put(FrameCache& c, int frame, int64_t mib) {
    c.Store(SpecOf(frame), new SizedBuffer(static_cast<int>(mib * kMiB)));
  }
  static std::vector<int> Frames(FrameCache& c) {
    Tab<uint8_t> map;
    c.CopyPresence(&map);
    std::vector<int> out;
    for (int f = 0; f < map.Count(); ++f)
      if (map[f]) out.push_back(f);
    return out;
  }
};

TEST_F(FrameCacheTest, EvictsFromTheLeastRecentShotAtItsFarEnd) {
  FrameCacheList::SetLimit(128 * kMiB);
  FrameCache b, a;
  for (int f = 0; f < 10; ++f) Put(b, f, 8);
  ImgBuffer* hit = b.Lookup(SpecOf(2));  // B's last used frame: 2
  ASSERT_NE(hit, nullptr);
  hit->Release();
  EXPECT_EQ(FrameCacheList::IndexOf(&b), 1);
  for (int f = 0; f < 5; ++f) Put(a, f, 8);  // 120 MiB in all
  EXPECT_EQ(FrameCacheList::IndexOf(&a), 1);
  EXPECT_EQ(Frames(b).size(), 10u);
  Put(a, 5, 8);  // 128 MiB would reach the limit: B loses frame 9
  EXPECT_EQ(Frames(b), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Frames(a).size(), 6u);
  // B used again: A is the least recent cache now.
  hit = b.Lookup(SpecOf(7));
  hit->Release();
  EXPECT_EQ(FrameCacheList::EvictOne(), 1);                 // A is least recent now
  EXPECT_EQ(Frames(a), (std::vector<int>{1, 2, 3, 4, 5}));  // A was last used at 5: 0 is farther
  EXPECT_EQ(FrameCacheList::Used(), (9 + 5) * 8 * kMiB);
}

TEST_F(FrameCacheTest, CachesOfThreeFramesKeepThem) {
  FrameCacheList::SetLimit(128 * kMiB);
  FrameCache c;
  for (int f = 0; f < 3; ++f) Put(c, f, 60);
  EXPECT_EQ(c.CachedCount(), 3);
  EXPECT_EQ(FrameCacheList::EvictOne(), 0);
  EXPECT_EQ(FrameCacheList::FreeMemory(), 0);
  EXPECT_EQ(FrameCacheList::Used(), 180 * kMiB);
  // Lowering the limit stops at three frames per cache.
  FrameCache d;
  for (int f = 0; f < 6; ++f) Put(d, f, 1);
  FrameCacheList::SetLimit(1);
  EXPECT_EQ(c.CachedCount(), 3);
  EXPECT_EQ(d.CachedCount(), 3);
}

TEST_F(FrameCacheTest, PressureReserveDecaysWithStoredFrames) {
  FrameCacheList::SetLimit(1024 * kMiB);
  FrameCache c;
  EXPECT_EQ(FrameCacheList::UnderPressure(), 0);
  EXPECT_EQ(FrameCacheList::FreeMemory(), 0);
  EXPECT_EQ(FrameCacheList::UnderPressure(), 1);
  Put(c, 0, 1);
  EXPECT_EQ(FrameCacheList::Reserve(), static_cast<int64_t>(0.9375 * 50 * kMiB));
  for (int f = 1; f < 16; ++f) Put(c, f, 1);
  EXPECT_EQ(FrameCacheList::Reserve(), 0);
  EXPECT_EQ(FrameCacheList::UnderPressure(), 0);
}

TEST_F(FrameCacheTest, EffectiveLimitNeverBelow128MiB) {
  FrameCacheList::SetLimit(200 * kMiB);
  FrameCache c;
  for (int i = 0; i < 6; ++i) FrameCacheList::FreeMemory();
  Put(c, 0, 1);  // pressure 5.9375: 297 MiB of reserve would leave nothing
  EXPECT_DOUBLE_EQ(FrameCacheList::Pressure(), 5.9375);
  EXPECT_EQ(FrameCacheList::Limit() - FrameCacheList::Reserve(), 128 * kMiB);
  EXPECT_EQ(FrameCacheList::FreeRoom(), 127 * kMiB);
}

TEST_F(FrameCacheTest, NearlyFullAboveNinetyFivePercent) {
  FrameCacheList::SetLimit(200 * kMiB);
  FrameCache c;
  for (int f = 0; f < 19; ++f) Put(c, f, 10);
  EXPECT_EQ(FrameCacheList::NearlyFull(), 0);  // exactly 95 %
  Put(c, 19, 1);
  EXPECT_EQ(FrameCacheList::NearlyFull(), 1);
}

TEST_F(FrameCacheTest, PresenceMapGrowsAndKeepsTheOldArray) {
  FrameCache c;
  EXPECT_EQ(c.PresentCapacity(), 8000);
  Put(c, 9000, 1);
  EXPECT_EQ(c.PresentCapacity(), 16000);
  EXPECT_EQ(c.RetiredCount(), 1);
  EXPECT_EQ(Frames(c), (std::vector<int>{9000}));
  EXPECT_EQ(c.LowFrame(), 9000);
  EXPECT_EQ(c.HighFrame(), 9000);
  ImgBuffer* hit = c.Lookup(SpecOf(9000));
  ASSERT_NE(hit, nullptr);
  hit->Release();
}

TEST_F(FrameCacheTest, RestoringAFrameReplacesItsOlderSpec) {
  FrameCache c;
  FetchSpec older = SpecOf(4), newer = SpecOf(4);
  newer.blur = 2;
  c.Store(older, new SizedBuffer(100));
  EXPECT_EQ(c.HasChanged(), 1);
  EXPECT_EQ(c.HasChanged(), 0);
  EXPECT_EQ(c.EvictIfStale(newer, 0), 1);
  c.Store(newer, new SizedBuffer(300));
  EXPECT_EQ(c.CachedCount(), 1);
  EXPECT_EQ(c.Bytes(), 300);
  EXPECT_EQ(c.Lookup(older), nullptr);
  ImgBuffer* hit = c.Lookup(newer);
  ASSERT_NE(hit, nullptr);
  hit->Release();
  EXPECT_EQ(c.EvictIfStale(newer, 1), 0);
  EXPECT_EQ(c.HasChanged(), 1);
}

TEST_F(FrameCacheTest, EvictOutsideKeepsTheRangeAndTheBounds) {
  FrameCache c;
  for (int f : {1, 3, 5, 8, 12}) Put(c, f, 1);
  EXPECT_EQ(c.EvictOutside(3, 8, 0), 2);
  EXPECT_EQ(c.CachedCount(), 5);
  EXPECT_EQ(c.EvictOutside(3, 8, 1), 2);
  EXPECT_EQ(Frames(c), (std::vector<int>{3, 5, 8}));
  EXPECT_EQ(c.LowFrame(), 3);
  EXPECT_EQ(c.HighFrame(), 8);
  EXPECT_EQ(c.EvictOutside(0, -5, 1), 3);  // a negative last counts as -1
  EXPECT_EQ(c.LowFrame(), -1);
  EXPECT_EQ(c.HighFrame(), -1);
  EXPECT_EQ(FrameCacheList::Used(), 0);
}

TEST_F(FrameCacheTest, AFrameLimitKeepsTheFramesNearestTheLastUsed) {
  FrameCacheList::SetLimit(1024 * kMiB);
  const struct {
    int limit;
    std::vector<int> stored;  // in order; the last one is the last used
    std::vector<int> kept;
  } kCases[] = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},  // no limit
      {6, {0, 1, 2, 3, 4, 5, 6, 7}, {2, 3, 4, 5, 6, 7}},        // playing forward: the low end goes
      {6, {9, 8, 7, 6, 5, 4, 3, 2}, {2, 3, 4, 5, 6, 7}},        // backward: the high end goes
      {2, {10, 20, 30}, {20, 30}},                             // below the shared budget's three
      {3, {5, 5, 5, 5}, {5}},                                  // a frame stored again is not a new one
  };
  for (const auto& c : kCases) {
    FrameCache cache;
    cache.SetFrameLimit(c.limit);
    for (int f : c.stored) Put(cache, f, 1);
    EXPECT_EQ(Frames(cache), c.kept) << c.limit;
    EXPECT_EQ(cache.Bytes(), static_cast<int64_t>(c.kept.size()) * kMiB) << c.limit;
    EXPECT_EQ(FrameCacheList::Used(), cache.Bytes()) << c.limit;
  }
  // Lowering the limit evicts at once, around the last used frame; 0 (or
  // less) lifts it again.
  FrameCache cache;
  for (int f = 0; f < 10; ++f) Put(cache, f, 1);
  ImgBuffer* hit = cache.Lookup(SpecOf(3));
  ASSERT_NE(hit, nullptr);
  hit->Release();
  cache.SetFrameLimit(4);
  EXPECT_EQ(Frames(cache), (std::vector<int>{2, 3, 4, 5}));
  cache.SetFrameLimit(-1);
  EXPECT_EQ(cache.FrameLimit(), 0);
  for (int f = 10; f < 16; ++f) Put(cache, f, 1);
  EXPECT_EQ(cache.CachedCount(), 10);
}

TEST(FrameCacheDeathTest, NegativeFrameAsserts) {
  FrameCacheList::ResetForTests();
  FrameCache c;
  EXPECT_DEATH(c.Store(SpecOf(-1), nullptr), "frm >= 0");
  EXPECT_DEATH(c.Lookup(SpecOf(-2)), "idx < \\(unsigned int\\)cnt");
}

TEST(FrameCacheLimit, DefaultAndLimitRules) {
  constexpr uint64_t kGiB = 1073741824;
  struct Default {
    uint64_t machine;
    int64_t cgroup;
    double gb;
  };
  const Default defaults[] = {
      {16 * kGiB, -1, 9.6},             // 60 % of the machine
      {16 * kGiB, 4 * kGiB, 2.4},       // a smaller cgroup limit rules
      {8 * kGiB, 16 * kGiB, 4.8},       // a larger one does not
      {kGiB + kGiB / 4, -1, 0.75},      // 0.75 exactly
      {kGiB + kGiB * 3 / 10, -1, 0.8},  // 0.78 to the nearest 0.05
      {kGiB / 10, -1, 0.05},
  };
  for (const Default& d : defaults) {
    SCOPED_TRACE(testing::Message() << d.machine << " " << d.cgroup);
    EXPECT_NEAR(DefaultMaxCacheGB(d.machine, d.cgroup), d.gb, 1e-9);
  }
  struct Limit {
    double gb;
    int64_t bytes;
  };
  const Limit limits[] = {
      {0.05, 128 * kMiB}, {0.125, 128 * kMiB}, {0.2, 204 * kMiB},
      {9.6, 9830 * kMiB}, {0, 128 * kMiB},     {1000, 1024000 * kMiB},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.gb);
    EXPECT_EQ(CacheLimitForGB(l.gb), l.bytes);
  }
  EXPECT_GT(MachineMemoryBytes(), 0u);
  int64_t cg = CgroupMemoryLimit();
  EXPECT_TRUE(cg == -1 || cg > 0);
}

TEST_F(FrameCacheTest, PreferenceApplicationStoresTheDefaultLimit) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(PrefId::MaxCache, 0);
  TheWFPrefs->SetInt(0, PrefId::Read1f);
  TheWFPrefs->SetInt(1, PrefId::RawCache);
  TheWFPrefs->SetInt(0, PrefId::RdrThread);
  TheWFPStore->Accept("Test preferences");
  ApplyFramePreferences();
  double gb = PrefDouble(PrefId::MaxCache);
  EXPECT_GT(gb, 0);
  EXPECT_DOUBLE_EQ(gb, DefaultMaxCacheGB(MachineMemoryBytes(), CgroupMemoryLimit()));
  EXPECT_EQ(FrameCacheList::Limit(), CacheLimitForGB(gb));
  EXPECT_EQ(TheFramePrefs.read1f, 0);
  EXPECT_EQ(TheFramePrefs.rawcache, 1);
  EXPECT_EQ(TheFramePrefs.rdrthread, 0);
  // A value of its own stays.
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(PrefId::MaxCache, 0.05);
  TheWFPStore->Accept("Test preferences");
  ApplyFramePreferences();
  EXPECT_EQ(PrefDouble(PrefId::MaxCache), 0.05);
  EXPECT_EQ(FrameCacheList::Limit(), 128 * kMiB);
  TheFramePrefs.rawcache = 0;
}

// The process's resident memory, from /proc/self/statm.
int64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long size = 0, resident = 0;
  int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return n == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : -1;
}

TEST_F(FrameCacheTest, ResidentMemoryStaysWithinTheLimitOver10000Frames) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory makes resident memory no measure of the cache";
#endif
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's quarantine keeps freed frames resident: no measure of the cache";
#endif
  constexpr int kFrames = 10000, kW = 256, kH = 256;
  constexpr int64_t kFrameBytes = kW * kH * 3;
  const int64_t limit = CacheLimitForGB(0.05);  // 128 MiB: ~680 frames
  FrameCacheList::SetLimit(limit);
  SynthReader reader(kW, kH, kFrames);
  Fetcher fetcher(&reader, kFrames, Str(""), AlphaSequenceLoader());
  int64_t base = ResidentBytes();
  ASSERT_GT(base, 0);
  int64_t peakUsed = 0, peakResident = 0;
  // One watchdog over the whole run: a thread of its own for each of the
  // 10,000 fetches cost more than the fetches on a loaded machine.
  Within(
      [&] {
        for (int f = 0; f < kFrames; ++f) {
          if (f % 64 == 0)
            for (int k = 1; k <= 8 && f + k < kFrames; ++k) fetcher.Prefetch(SpecOf(f + k));
          ImgBuffer* img = fetcher.Fetch(SpecOf(f));
          ASSERT_EQ(img->frame, f);
          img->Release();
          peakUsed = std::max(peakUsed, FrameCacheList::Used());
          if (f % 100 == 0) peakResident = std::max(peakResident, ResidentBytes() - base);
        }
      },
      120);
  EXPECT_EQ(reader.totalReads, kFrames);
  EXPECT_LE(peakUsed, limit);
  // Measured: what the process holds, beyond the frames the cache counts,
  // is a few frames in flight and the allocator's slack.
  EXPECT_LE(peakResident, limit + 16 * kFrameBytes + 16 * kMiB)
      << "peak resident growth " << peakResident;
  RecordProperty("peakResidentMiB", static_cast<int>(peakResident / kMiB));
  fetcher.Shutdown();
}

}  // namespace
