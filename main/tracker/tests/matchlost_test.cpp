// How much of a pattern a match explains: the residual share of the fit of
// the matched pixels onto the pattern, which a change of light leaves alone
// and an unrelated, flat or inverted area drives to 1; and when a match is
// lost by it.
#include "tracker/matchlost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/cpufeatures.h"
#include "tracker/limatch.h"
#include "tracker/tests/synthshot.h"

namespace {

using namespace synth8;

ImageRegion8 Area(const std::function<int(int x, int y, int c)>& value) {
  return Cut8(10, 20, 15, 13, [&](double x, double y, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(value(int(x), int(y), c));
  });
}

TEST(ResidualShare, ForgivesLightAndNothingElse) {
  const ImageRegion8 pattern = Area([](int x, int y, int c) { return Noise(x, y, c); });
  const struct {
    const char* name;
    std::function<int(int, int, int)> value;
    double low, high;
  } cases[] = {
      {"the pattern itself", [](int x, int y, int c) { return Noise(x, y, c); }, 0, 1e-9},
      {"half the light, plus 40", [](int x, int y, int c) { return Noise(x, y, c) / 2 + 40; }, 0,
       0.02},
      {"unrelated texture", [](int x, int y, int c) { return Noise(x + 31, y + 7, c); }, 0.9, 1},
      {"the negative", [](int x, int y, int c) { return 255 - Noise(x, y, c); }, 1, 1},
      {"flat", [](int, int, int) { return 128; }, 1, 1},
  };
  for (const auto& c : cases) {
    const double share = ResidualShare(pattern, Area(c.value));
    EXPECT_GE(share, c.low) << c.name;
    EXPECT_LE(share, c.high) << c.name;
  }
  // A featureless pattern locates nothing.
  EXPECT_EQ(ResidualShare(Area([](int, int, int) { return 9; }), pattern), 1);
  ImageRegion8 smaller = Cut8(10, 20, 14, 13, NoisePixel);
  EXPECT_EQ(ResidualShare(pattern, smaller), 1);
}

// The pattern about (cx, cy) of frame 0: 21 x 21 pixels, as the trackers
// cut it, in the 8-bit and the float form.
struct Cut {
  ImageRegion8 bytes;
  LIRegion* floats = nullptr;
  Cut(SynthShot& shot, const TrackImages& images, int cx, int cy) {
    const RECT rect{cx - 10, cy - 10, cx + 11, cy + 11};
    EXPECT_TRUE(GetRegion8(images, 0, rect, &bytes));
    floats = FetchLIRegion(images, shot.width, shot.height, 0, rect, 0);
    EXPECT_NE(floats, nullptr);
  }
  ~Cut() { FreeLIRegion(floats); }
};

// Last seen at frame `frame`, pixel (x, y); frame 0 is the key's.
LastSeen SeenAt(const SynthShot& shot, int frame, double x, double y) {
  LastSeen seen;
  seen.frame = frame;
  seen.key = frame == 0;
  seen.found[0] = PixelToNorm(x, shot.width);
  seen.found[1] = PixelToNorm(y, shot.height);
  return seen;
}

// The match at pixel (x, y), its search centred `jumpPx` to its left.
bool Lost8(const Cut& c, const SynthShot& shot, const TrackImages& images, int frame, double x,
           double y, bool onBorder = false, const LastSeen& seen = {}, double jumpPx = 0) {
  const double found[2] = {PixelToNorm(x, shot.width), PixelToNorm(y, shot.height)};
  const double predicted[2] = {PixelToNorm(x - jumpPx, shot.width), found[1]};
  return MatchLost(c.bytes, images, frame, shot.width, shot.height, 0, found, predicted, onBorder,
                   seen);
}
bool LostF(const Cut& c, const SynthShot& shot, const TrackImages& images, int frame, double x,
           double y, bool onBorder = false, const LastSeen& seen = {}, double jumpPx = 0) {
  const double found[2] = {PixelToNorm(x, shot.width), PixelToNorm(y, shot.height)};
  const double predicted[2] = {PixelToNorm(x - jumpPx, shot.width), found[1]};
  return MatchLost(*c.floats, images, frame, shot.width, shot.height, 0, found, predicted,
                   onBorder, seen);
}

// A search run off past the frame's edge (along a gain ramp, one was kept
// 67 px off its feature so) is lost; a frame that cannot be fetched is not
// judged.
TEST(MatchLost, APatternOffTheFrameIsLostAnUnreadFrameNotJudged) {
  SynthShot shot;
  shot.grey = [](int, double x, double y) { return double(Noise(int(x), int(y), 0)); };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 40);
  EXPECT_TRUE(Lost8(c, shot, images, 0, 60, 40));  // unrelated noise
  EXPECT_FALSE(Lost8(c, shot, images, 0, 40, 40));
  EXPECT_TRUE(Lost8(c, shot, images, 0, 9.4, 40));  // the pattern leaves the frame
  EXPECT_TRUE(LostF(c, shot, images, 0, 9.4, 40));
  shot.failFrame = 1;
  EXPECT_FALSE(Lost8(c, shot, images, 1, 60, 40));
  EXPECT_FALSE(LostF(c, shot, images, 1, 60, 40));
}

// Noise moved by one pixel: a found place within a pixel of the feature's
// brackets it, one further off does not.
TEST(MatchLost, NearTheFoundPlaceTakesTheBracketingPixels) {
  SynthShot shot;
  shot.grey = [](int f, double x, double y) { return double(Noise(int(x) - f, int(y), 0)); };
  TrackImages images = shot.Images();
  Cut c(shot, images, 47, 46);
  const struct {
    double x;  // the found centre at frame 1, where the feature's is 48
    bool lost;
  } cases[] = {{48, false}, {47.4, false}, {48.9, false}, {46.4, true}, {49.6, true}};
  for (const auto& k : cases) {
    EXPECT_EQ(Lost8(c, shot, images, 1, k.x, 46), k.lost) << k.x;
    EXPECT_EQ(LostF(c, shot, images, 1, k.x, 46), k.lost) << k.x;
  }
}

// The slope of a wide soft blob, brighter at frame 1: a few pixels off the
// feature a match still correlates within the border's limit (the lighting-invariant
// judgement keeps it), but the fit walks back to the feature; a match it
// walks back to from more than 3 pixels has crept off.
TEST(MatchLost, TheSumsMatchThatCreptOffItsFeatureIsLost) {
  SynthShot shot;
  shot.grey = [](int f, double x, double y) {
    const double dx = x - 28 - f, dy = y - 36;
    return (1 + 0.3 * f) * (50 + 120 * std::exp(-(dx * dx + dy * dy) / (2 * 10.0 * 10.0)));
  };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 44);
  const struct {
    double off;  // from the feature, at (41, 44)
    bool lost;
  } cases[] = {{0, false}, {0.6, false}, {2.2, false}, {-2.4, false}, {4.5, true}, {-5.3, true}};
  const LastSeen key = SeenAt(shot, 0, 40, 44);
  for (const auto& k : cases) {
    EXPECT_EQ(Lost8(c, shot, images, 1, 41 + k.off, 44, false, key), k.lost) << k.off;
    EXPECT_FALSE(LostF(c, shot, images, 1, 41 + k.off, 44, false, key)) << k.off;
  }
}

// Noise that has turned by 7 degrees about (30, 40) at frame 1 and by 8
// from frame 2 on, so that a correct match explains less of the key's
// pattern than kKeyExplains asks; frames 3 and 4 have half the contrast. A match the look of the
// frame before explains is kept, unless it lay on its search's border; one
// judged against the key alone, or against a look it does not match, is
// lost, and so is one that lies off its track, further from where its search
// was centred than kLookJumpPx; a pulled 8-bit match where the light changed
// is held to the look of the frame before only.
TEST(MatchLost, AMatchTheKeyExplainsPoorlyIsKeptWhereTheLastLookExplainsIt) {
  SynthShot shot;
  auto base = [](double x, double y) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    auto n = [](int i, int j) { return double(Noise(i, j, 0)); };
    return (1 - fy) * ((1 - fx) * n(ix, iy) + fx * n(ix + 1, iy)) +
           fy * ((1 - fx) * n(ix, iy + 1) + fx * n(ix + 1, iy + 1));
  };
  shot.grey = [base](int f, double x, double y) {
    const double a = (f >= 2 ? 8 : f == 1 ? 7 : 0) * 3.14159265358979 / 180;
    const double dx = x - 30, dy = y - 40;
    const double v = base(30 + std::cos(a) * dx + std::sin(a) * dy, 40 - std::sin(a) * dx + std::cos(a) * dy);
    return f >= 3 ? 20 + 0.5 * v : v;
  };
  TrackImages images = shot.Images();
  Cut c(shot, images, 30, 40);
  ImageRegion8 area;
  ASSERT_TRUE(GetRegion8(images, 2, RECT{20, 30, 41, 51}, &area));
  ASSERT_GT(ResidualShare(c.bytes, area), kKeyExplains);
  const struct {
    const char* name;
    int frame;
    double x;
    bool onBorder;
    int seenFrame;
    bool lost8, lostF;
    double jumpPx = 0;
  } cases[] = {
      {"the look before", 2, 30, false, 1, false, false},
      {"the look before, near its track", 2, 30, false, 1, false, false, kLookJumpPx - 1},
      {"the look before, off its track", 2, 30, false, 1, true, true, kLookJumpPx + 1},
      {"on the border", 2, 30, true, 1, true, true},
      {"the key alone", 2, 30, false, -1, true, true},
      {"another place", 2, 52, false, 1, true, true},
      {"light changed, the look before", 3, 30, false, 2, false, false},
      {"light changed, an older look", 4, 30, false, 2, true, false},
  };
  for (const auto& k : cases) {
    const LastSeen seen = k.seenFrame < 0 ? LastSeen{} : SeenAt(shot, k.seenFrame, 30, 40);
    EXPECT_EQ(Lost8(c, shot, images, k.frame, k.x, 40, k.onBorder, seen, k.jumpPx), k.lost8)
        << k.name;
    EXPECT_EQ(LostF(c, shot, images, k.frame, k.x, 40, k.onBorder, seen, k.jumpPx), k.lostF)
        << k.name;
  }
}

// A faint blob under noise of 3 grey levels, the key frame as noisy as the
// next: neither look explains the correct match within its limit, but it
// stands out of the places about it, which a match of the flat ground
// beside it does not. The 8-bit judgement too: the noise leaves the
// pixels' level and spread as they are, though the fit's gain takes up part
// of it (it read as a change of light, and the correct match was lost).
TEST(MatchLost, AFaintPatternsCorrectMatchStandsOut) {
  SynthShot shot;
  shot.width = 120;
  shot.height = 96;
  shot.grey = [](int f, double x, double y) {
    const double dx = x - 40, dy = y - 44;
    const double noise = (Noise(int(x) + 97 * f, int(y), 1) - 127.5) * 3 / 74;
    return 60 + 20 * std::exp(-(dx * dx + dy * dy) / (2 * 4.0 * 4.0)) + noise;
  };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 44);
  ImageRegion8 area;
  ASSERT_TRUE(GetRegion8(images, 1, RECT{30, 34, 51, 55}, &area));
  ASSERT_GT(ResidualShare(c.bytes, area), kSeenExplains);
  ASSERT_LT(ResidualShare(c.bytes, area), kStandsOutBelow);
  const LastSeen key = SeenAt(shot, 0, 40, 44);
  EXPECT_FALSE(LostF(c, shot, images, 1, 40, 44, false, key));
  EXPECT_FALSE(Lost8(c, shot, images, 1, 40, 44, false, key));
  EXPECT_TRUE(Lost8(c, shot, images, 1, 80, 44, false, key));
  EXPECT_TRUE(LostF(c, shot, images, 1, 80, 44, false, key));
  EXPECT_TRUE(LostF(c, shot, images, 1, 40, 44, true, key));  // on its search's border
  // Standing out is not enough off its track.
  EXPECT_FALSE(LostF(c, shot, images, 1, 40, 44, false, key, kStandsOutJumpPxF - 1));
  EXPECT_TRUE(LostF(c, shot, images, 1, 40, 44, false, key, kStandsOutJumpPxF + 1));
  EXPECT_FALSE(Lost8(c, shot, images, 1, 40, 44, false, key, kStandsOutJumpPx - 1));
  EXPECT_TRUE(Lost8(c, shot, images, 1, 40, 44, false, key, kStandsOutJumpPx + 1));
}

// A fainter blob under grain of 4 grey levels, fresh at every frame, that
// moved 6 px with the first frame after the key, its search centred on
// the key's place (a steady track's only prediction there). The correct
// match leaves more than 0.8 of the key's pattern, so no place about it
// can leave 1.25 times that: judged by a ratio of shares it never stood
// out, the tracker was lost at once, and its search then stayed at the key
// while the feature moved on. The grain moves the faint pattern's level
// and spread more than a tenth of its spread, which is no change of light.
// A match of the grainy ground beside it is lost still, and so is one
// further off the track than a look may vouch.
TEST(MatchLost, AFaintGrainyFeatureThatMovedWithTheFirstFrameIsKept) {
  SynthShot shot;
  shot.width = 140;
  shot.height = 96;
  shot.grey = [](int f, double x, double y) {
    const double dx = x - 40 - 6 * f, dy = y - 44;
    const double grain = (Noise(int(x) + 131 * f, int(y), 2) - 127.5) * 4 / 74;
    return 60 + 17 * std::exp(-(dx * dx + dy * dy) / (2 * 4.0 * 4.0)) + grain;
  };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 44);
  ImageRegion8 area;
  ASSERT_TRUE(GetRegion8(images, 1, RECT{36, 34, 57, 55}, &area));
  const double share = ResidualShare(c.bytes, area);
  ASSERT_GT(share, 0.8);
  ASSERT_LT(share, kStandsOutBelow);
  const LastSeen key = SeenAt(shot, 0, 40, 44);
  EXPECT_FALSE(Lost8(c, shot, images, 1, 46, 44, false, key, 6));
  EXPECT_TRUE(Lost8(c, shot, images, 1, 46, 80, false, key, 6));  // grain beside it
  EXPECT_TRUE(Lost8(c, shot, images, 1, 46, 44, false, key, kLookJumpPx + 1));
  EXPECT_FALSE(LostF(c, shot, images, 1, 46, 44, false, key, 6));
  EXPECT_TRUE(LostF(c, shot, images, 1, 46, 80, false, key, 6));
  EXPECT_TRUE(LostF(c, shot, images, 1, 46, 44, false, key, kStandsOutJumpPxF + 1));
}

TEST(ResidualShare, OfFloatRegions) {
  LIRegion* p = NewLIRegion(RECT{0, 0, 4, 2}, 8, 8);
  LIRegion* q = NewLIRegion(RECT{4, 6, 8, 8}, 8, 8);
  ASSERT_TRUE(p && q);
  const float values[2][4] = {{0.1f, 0.3f, 0.2f, 0.7f}, {0.3f, 0.1f, 0.6f, 0.1f}};
  const struct {
    const char* name;
    float gain, offset;
    double share;
  } cases[] = {{"the pattern", 1, 0, 0},
               {"darker and lifted", 0.5f, 0.2f, 0},
               {"flat", 0, 0.4f, 1},
               {"the negative", -1, 1, 1}};
  for (const auto& c : cases) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        p->Row(y)[x] = values[y][x];
        q->Row(6 + y)[x] = c.gain * values[y][x] + c.offset;
      }
    EXPECT_NEAR(ResidualShare(*p, *q), c.share, 1e-3) << c.name;
  }
  FreeLIRegion(p);
  FreeLIRegion(q);
}

}  // namespace

namespace {

// The fit's sums by the 32-byte twin equal the plain loop's: rows shorter
// than a step, whole steps, steps and a tail; bytes of every size, all 255
// included (the largest products).
TEST(ResidualShare, VectorSumsEqualThePlainLoop) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2 on this processor";
  const int stride = 4200, rows = 9;
  std::vector<uint8_t> a(stride * rows), b(stride * rows), full(stride * rows, 255);
  uint32_t seed = 3;
  for (size_t i = 0; i < a.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    a[i] = static_cast<uint8_t>(seed >> 24);
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  for (int n : {1, 31, 32, 33, 63, 64, 95, 4096, 4199})
    for (int r : {1, 4, 9})
      for (const std::vector<uint8_t>* q : {&b, &full}) {
        uint64_t want[5], got[5];
        matchlost_pvt::FitSums8Plain(a.data(), stride, q->data(), stride, n, r, want);
        matchlost_pvt::FitSums8Avx2(a.data(), stride, q->data(), stride, n, r, got);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], want[k]) << n << " x " << r << " sum " << k;
      }
}

}  // namespace

namespace {

// A faint blob at (40, 44) on a grey ground under grain of 3 grey levels,
// fresh each frame, its contrast (grain and all) times `gain`.
double FaintBlob(int f, double x, double y, double gain) {
  const double dx = x - 40, dy = y - 44;
  const double grain = (Noise(int(x) + 131 * f, int(y), 2) - 127.5) * 3 / 74;
  return 60 + gain * (17 * std::exp(-(dx * dx + dy * dy) / (2 * 4.0 * 4.0)) + grain);
}

}  // namespace

// A faint blob under grain of 3 grey levels whose light grew in the frame
// after the key (its contrast and grain by the gain): the pixels' spread
// then differs from the pattern's by more than kLightChanged allows, and
// the match is asked its walk; it still stands out where noise may have
// made that spread (the light may not have changed), and not where the
// change is beyond it.
TEST(MatchLost, AFaintMatchStandsOutUnlessTheLightSurelyChanged) {
  const struct {
    double gain;
    bool lost;
  } cases[] = {{1, false}, {1.15, false}, {1.4, true}};
  for (const auto& k : cases) {
    SynthShot shot;
    shot.width = 140;
    shot.height = 96;
    shot.grey = [&k](int f, double x, double y) { return FaintBlob(f, x, y, f == 1 ? k.gain : 1); };
    TrackImages images = shot.Images();
    Cut c(shot, images, 40, 44);
    ImageRegion8 area;
    ASSERT_TRUE(GetRegion8(images, 1, RECT{30, 34, 51, 55}, &area));
    ASSERT_GT(ResidualShare(c.bytes, area), kKeyExplains) << k.gain;
    ASSERT_LT(ResidualShare(c.bytes, area), kStandsOutBelow) << k.gain;
    EXPECT_EQ(Lost8(c, shot, images, 1, 40, 44, false, SeenAt(shot, 0, 40, 44)), k.lost) << k.gain;
  }
}

// The faint grainy blob, its contrast grown at frame 2 alone, judged there
// after a frame that saw it: its spread reads as a light that surely
// changed (as an edge that a roll or a zoom brings into the pattern makes
// it read), yet the key's pattern explains the match but for the noise of
// both, and it lies where the track, moving, predicted it. Kept (such
// matches lost lost the tracker for the rest of the grainy building
// benchmark shot). Not where the prediction knows no motion yet (the
// frame before is the key's), a little further from it, nor on the ground
// beside the blob.
TEST(MatchLost, WhereTheMovingTrackPredictedItAMatchThatSeemsRelitIsKept) {
  const struct {
    const char* name;
    double x, jumpPx;
    int seenFrame;
    bool lost;
  } cases[] = {
      {"where predicted", 40, 0, 1, false},
      {"near where predicted", 40, kNearPredictionPx - 0.5, 1, false},
      {"right after the key", 40, 0, 0, true},
      {"a little further", 40, kNearPredictionPx + 0.5, 1, true},
      {"the ground beside it", 80, 0, 1, true},
  };
  SynthShot shot;
  shot.width = 140;
  shot.height = 96;
  shot.grey = [](int f, double x, double y) { return FaintBlob(f, x, y, f == 2 ? 1.4 : 1); };
  TrackImages images = shot.Images();
  Cut c(shot, images, 40, 44);
  for (const auto& k : cases)
    EXPECT_EQ(
        Lost8(c, shot, images, 2, k.x, 44, false, SeenAt(shot, k.seenFrame, 40, 44), k.jumpPx),
        k.lost)
        << k.name;
}

namespace {

// Noise of standard deviation sigma, fresh per frame and pixel: the
// synthetic hash is uniform over 0..255 (a standard deviation of 73.9).
double WhiteNoise(int f, double x, double y, double sigma) {
  return (Noise(int(x) + 131 * f, int(y) + 17 * f, 2) - 127.5) * sigma / 73.9;
}

// The estimate from the smaller half of the second differences: white
// noise is read at its variance whether over flat ground, a steep ramp or
// beside a hard edge (edges make the larger differences), in a grey window
// or one whose three components differ, and noiseless smooth texture as
// almost none.
TEST(NoiseVariance8, ReadsTheNoiseAndNotTheDetail) {
  const struct {
    const char* name;
    std::function<double(double x, double y)> ground;
    double sigma;
    bool colour = false;
  } cases[] = {
      {"flat", [](double, double) { return 100.0; }, 4},
      {"ramp", [](double x, double y) { return 40 + 3 * x + y; }, 4},
      {"hard edge", [](double x, double) { return x < 20 ? 60.0 : 180.0; }, 6},
      {"soft blob, no noise", [](double x, double y) {
         return 60 + 80 * std::exp(-((x - 20) * (x - 20) + (y - 20) * (y - 20)) / 200); }, 0},
      {"colour ramp", [](double x, double y) { return 40 + 3 * x + y; }, 4, true},
  };
  for (const auto& k : cases) {
    ImageRegion8 r = Cut8(0, 0, 41, 41, [&](double x, double y, uint8_t out[3]) {
      for (int c = 0; c < 3; ++c) {
        const double tint = k.colour ? 20 * c : 0;
        const double v = std::clamp(k.ground(x, y) + tint + WhiteNoise(k.colour ? c : 0, x, y, k.sigma), 0.0, 255.0);
        out[c] = static_cast<uint8_t>(std::lround(v));
      }
    });
    const double variance = NoiseVariance8(r, 0, 0, 41, 41);
    // Rounding to whole grey levels adds 1/12.
    EXPECT_NEAR(variance, k.sigma * k.sigma + 1.0 / 12, 0.25 * k.sigma * k.sigma + 0.5) << k.name;
    // A window inside reads the same.
    EXPECT_NEAR(NoiseVariance8(r, 5, 7, 21, 21), variance, 0.3 * variance + 0.5) << k.name;
  }
  EXPECT_EQ(NoiseVariance8(Cut8(0, 0, 1, 1, NoisePixel), 0, 0, 1, 1), 0);
}

// A faint smooth blob under white noise on the key and on the frame: the
// correct match's share of the key is past even kStandsOutBelow, though
// the blob is all there, since noise on both images caps any match's
// correlation (it was lost, and its tracker with it). Forgiven that noise,
// the key explains it near its track; not a match of the noisy ground
// beside it, nor the correct one far off its track, nor where the light
// surely changed. The lighting-invariant judgement, which has no walk
// behind it, forgives the noise only to the last look (here the key's
// frame) and only as near its track as two searches that agree lie.
// The lighting-invariant form forgives the last look's noise near the
// prediction, and further off in the first frame after the key, where the
// prediction is the key's place.
TEST(MatchLost, AFaintNoisyMatchTheKeyExplainsButForTheNoiseIsKept) {
  const struct {
    const char* name;
    double x, gain, jumpPx;
    bool lost, lostF;
    int frame = 1;  // judged there, last seen the frame before
  } cases[] = {
      {"the feature", 40, 1, 0, false, false},
      {"the feature, near its track", 40, 1, kFitApartPx - 1, false, false},
      {"the feature, a little further after the key", 40, 1, kFitApartPx + 1, false, false},
      {"the feature, a little further later on", 40, 1, kFitApartPx + 1, false, true, 2},
      {"the feature, further than standing out after the key", 40, 1, kStandsOutJumpPxF + 1, false, true},
      {"the feature, off its track", 40, 1, kLookJumpPx + 1, true, true},
      {"the ground beside it", 80, 1, 0, true, true},
      {"the ground beside it after the key", 80, 1, kFitApartPx + 1, true, true},
      {"the feature, the light surely changed", 40, 1.6, 0, true, true},
  };
  for (const auto& k : cases) {
    SynthShot shot;
    shot.width = 140;
    shot.height = 96;
    shot.grey = [&k](int f, double x, double y) {
      const double dx = x - 40, dy = y - 44;
      return 60 + (f == 1 ? k.gain : 1) * (14 * std::exp(-(dx * dx + dy * dy) / (2 * 4.0 * 4.0)) +
                                           WhiteNoise(f, x, y, 4));
    };
    TrackImages images = shot.Images();
    Cut c(shot, images, 40, 44);
    ImageRegion8 area;
    ASSERT_TRUE(GetRegion8(images, 1, RECT{30, 34, 51, 55}, &area));
    const double share = ResidualShare(c.bytes, area);
    if (k.gain == 1) {
      ASSERT_GT(share, kStandsOutBelow) << k.name;
    }
    EXPECT_EQ(Lost8(c, shot, images, k.frame, k.x, 44, false, LastSeen{}, k.jumpPx), k.lost) << k.name;
    if (k.gain == 1) {
      EXPECT_EQ(LostF(c, shot, images, k.frame, k.x, 44, false, SeenAt(shot, k.frame - 1, 40, 44), k.jumpPx),
                k.lostF)
          << k.name;
    }
  }
}

// The key's check of a hop skips the key's windows that cannot fit the
// look better than the places by the key's own: its answer must be the
// whole search's, MatchSAD8 or LIMatch over every window of the key
// within kKeyHopRangePx as the check chooses. Shots of rows of like bricks
// (plain joints, some grain), of blobs and of a flat sky beside bricks,
// the frame moved, relit and grainier than the key; looks all over the
// key's range, with one cache for the whole run of looks, as a tracker
// keeps it.
bool WholeKeyHop(const TrackImages& images, int width, int height, bool li, const double found[2],
                 const double key[2], double hopPx[2]) {
  constexpr int pw = 21, ph = 21;
  // The whole-pixel rectangle nearest the found place.
  const int left = int(std::lround(width * (1 + found[0]) / 2 - 0.5 - (pw - 1) / 2.0));
  const int top = int(std::lround(height * (1 + found[1]) / 2 - 0.5 - (ph - 1) / 2.0));
  const RECT lookRect{left, top, left + pw, top + ph};
  const double at[2] = {
      width * (1 + key[0]) / 2 - 0.5 - (width * (1 + found[0]) / 2 - 0.5 - lookRect.left),
      height * (1 + key[1]) / 2 - 0.5 - (height * (1 + found[1]) / 2 - 0.5 - lookRect.top)};
  const int cx = static_cast<int>(std::lround(at[0])), cy = static_cast<int>(std::lround(at[1]));
  const int r = kKeyHopRangePx;
  const RECT area{std::max(0, cx - r), std::max(0, cy - r), std::min(width, cx + pw + r + 1),
                  std::min(height, cy + ph + r + 1)};
  Preference prefer;
  prefer.on = true;
  prefer.at[0] = at[0] - area.left;
  prefer.at[1] = at[1] - area.top;
  prefer.hopPx = prefer.nearPx = kKeyHopPx;
  SADMatch m;
  if (li) {
    LIRegion* look = FetchLIRegion(images, width, height, 1, lookRect, 0);
    LIRegion* keyArea = FetchLIRegion(images, width, height, 0, area, 0);
    prefer.alike = SquaredAlike(kKeyHopAlike);
    m = LIMatch(*keyArea, *look, prefer);
    FreeLIRegion(look);
    FreeLIRegion(keyArea);
  } else {
    ImageRegion8 look, keyArea;
    EXPECT_TRUE(GetRegion8(images, 1, lookRect, &look) && GetRegion8(images, 0, area, &keyArea));
    prefer.alike = kKeyHopAlike;
    m = MatchSAD8(keyArea, look, prefer);
  }
  if (m.code == 0) return false;
  hopPx[0] = area.left + m.dx - at[0];
  hopPx[1] = area.top + m.dy - at[1];
  return std::hypot(hopPx[0], hopPx[1]) > kKeyHopPx;
}

TEST(KeyHop, AnswersAsTheWholeSearchOfTheKey) {
  // Bricks 24 x 10 px, every other row offset by half a brick, joints 2 px.
  auto bricks = [](double x, double y) {
    const int row = static_cast<int>(std::floor(y / 10));
    const double bx = std::fmod(x + (row % 2) * 12 + 240, 24.0), by = std::fmod(y + 100, 10.0);
    return bx < 2 || by < 2 ? 70.0 : 170.0 + 0.3 * Noise(int(x / 3), row, 0) / 8;
  };
  auto grain = [](int f, double x, double y, double sigma) {
    return sigma * (Noise(int(x) + 977 * f, int(y), 1) - 127.5) / 74;
  };
  const struct {
    const char* name;
    std::function<double(int f, double x, double y)> grey;
  } shots[] = {
      {"bricks", [&](int f, double x, double y) {
         return bricks(x - 0.4 * f, y - 0.3 * f) + grain(f, x, y, f ? 4 : 2);
       }},
      {"bricks relit", [&](int f, double x, double y) {
         return (f ? 0.8 : 1) * bricks(x - 1.6 * f, y) + grain(f, x, y, 3);
       }},
      {"blobs", [](int f, double x, double y) { return Blobs(x - 0.7 * f, y + 0.2 * f); }},
      // A flat sky, where every window fits a flat look alike.
      {"sky by bricks", [&](int f, double x, double y) {
         return x < 95 ? 150.0 : bricks(x - 0.4 * f, y);
       }},
  };
  for (const auto& s : shots)
    for (const bool li : {false, true}) {
      SCOPED_TRACE(testing::Message() << s.name << (li ? ", lighting-invariant" : ", sums"));
      SynthShot shot;
      shot.width = 180;
      shot.height = 150;
      shot.grey = [&s](int f, double x, double y) { return std::clamp(s.grey(f, x, y), 0.0, 255.0); };
      TrackImages images = shot.Images();
      KeyHopCache cache;
      int hops = 0, looks = 0;
      // Two keys' places: the cache is made again for the second.
      for (const double keyX : {88.3, 70.0}) {
        const double key[2] = {PixelToNorm(keyX, shot.width), PixelToNorm(74.6, shot.height)};
        for (double dy = -22; dy <= 22; dy += 3.7)
          for (double dx = -26; dx <= 26; dx += 2.9) {
            const double found[2] = {PixelToNorm(keyX + dx, shot.width),
                                     PixelToNorm(74.6 + dy, shot.height)};
            double hop[2] = {0, 0}, wholeHop[2] = {0, 0};
            const bool got = LooksElsewhereInKey(images, 1, shot.width, shot.height, 0, li, 21, 21,
                                                 found, 0, key, &cache, hop);
            const bool whole = WholeKeyHop(images, shot.width, shot.height, li, found, key, wholeHop);
            ASSERT_EQ(got, whole) << keyX + dx << ", " << 74.6 + dy;
            if (got) {
              EXPECT_EQ(hop[0], wholeHop[0]);
              EXPECT_EQ(hop[1], wholeHop[1]);
            }
            hops += got;
            ++looks;
          }
      }
      // Both answers are asked: looks on other bricks hop, looks near the key's place do not.
      if (std::string(s.name) == "bricks" || std::string(s.name) == "bricks relit") {
        EXPECT_GT(hops, looks / 10);
        EXPECT_LT(hops, looks);
      }
      FreeLIRegion(cache.areaLI);
    }
}

}  // namespace
