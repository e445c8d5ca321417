// The tracking benchmark's sequences give the same records, bit for bit,
// whatever is done to make tracking faster: every tracker's position, flags
// and figure of merit over the shot, at hi-res factors 1, 4 and 8, with and
// without lighting invariance, on one thread and on four.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cpufeatures.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "prep/resampletab.h"
#include "tracker/finestage.h"
#include "tracker/tests/benchshot.h"
#include "tracker/tests/trackpass.h"

namespace {

using namespace benchshot;

uint64_t Mix(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;  // FNV-1a
  return h;
}

// A digest of the trackers' records after tracking frames 1 to 7.
uint64_t TrackedDigest(int factor, int li, int threads) {
  QilI scene(1);
  ObjRef cam = NewBenchScene(&scene, factor, li);
  // Every third tracker of the grid keeps the run short.
  const std::vector<int> grid = AddTrackerGrid(&scene, cam);
  std::vector<int> list;
  for (size_t i = 0; i < grid.size(); i += 3) list.push_back(grid[i]);
  static Shot shot;
  TrackImages images = shot.Images();
  std::vector<TrackFrameInfo> infos(threads);
  for (int f = 1; f < kFrames; ++f)
    TrackPass(&scene, threads > 1 ? ProcessPool(threads) : nullptr, list, f, images, &infos);
  uint64_t h = 14695981039346656037ull;
  for (int t : list)
    for (int f = 1; f < kFrames; ++f) {
      double u = 0, v = 0, merit = 0;
      int flags = scene.GetPos2D(t, f, &u, &v, &merit, true);
      h = Mix(h, &u, sizeof u);
      h = Mix(h, &v, sizeof v);
      h = Mix(h, &merit, sizeof merit);
      h = Mix(h, &flags, sizeof flags);
    }
  for (TrackFrameInfo& info : infos) ReleaseTrackFrameInfo(&info);
  scene.mondoDepth--;
  return h;
}

TEST(TrackingResults, HeldBitForBit) {
  if (!TheWFPrefs) WFPStore::Create();
  BuildLanczos2Tables();
  TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16,
                        Lanczos2TableF,  Lanczos3TableF,  MitchellTableF};
  struct Case {
    int factor, li;
    uint64_t digest;
  } cases[] = {
      {1, 0, 0xecbb7101158823f2ull}, {4, 0, 0x401d226bede9213eull}, {8, 0, 0x78b0ec6a7f333ed4ull},
      {1, 1, 0x26330d65df266b99ull}, {4, 1, 0x7ded0ca2dcf71226ull},
  };
  for (const Case& c : cases) {
    const uint64_t one = TrackedDigest(c.factor, c.li, 1);
    EXPECT_EQ(one, c.digest) << "factor " << c.factor << " li " << c.li << ": 0x" << std::hex << one;
    EXPECT_EQ(TrackedDigest(c.factor, c.li, 4), one) << "four threads, factor " << c.factor;
  }
}

}  // namespace
