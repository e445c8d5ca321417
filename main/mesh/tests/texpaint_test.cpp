// Alpha painting: the brush profile, the fill of a closed stroke, replaying
// only the newest stroke, and strokes that must paint nothing.
#include "mesh/texpaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Paints strokes into small RGBA float textures and compares the alpha with values worked out by
// hand. Each painting test builds a flat texture, converts key points from texels to s, t, fills
// stroke headers that index into those points, calls PaintStrokes and reads single texels or whole
// textures back. The tests share one pool, set up with 4 on first use and kept until the process
// ends. The last test skips painting and inspects the path that MTGPaintTask lays out.
ParallelPool* Pool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 4);
    return p;
  }();
  return pool;
}

// A W x H texture whose alpha is `a` everywhere.
std::vector<float> Texture(int W, int H, float a) {
  // Colour is 0.5 throughout, so a comparison of whole textures also notices a change to a colour
  // channel.
  std::vector<float> t(size_t(W) * H * 4, 0.5f);
  for (size_t i = 3; i < t.size(); i += 4) t[i] = a;
  return t;
}

float Alpha(const std::vector<float>& t, int W, int x, int y) { return t[(size_t(y) * W + x) * 4 + 3]; }

// first and count are in points, not doubles: a stroke with first 2 starts at element 4 of the
// point array.
StrokeHeader Stroke(float density, float size, float sharpness, int first, int count, int keyType) {
  StrokeHeader s{};
  s.density = density;
  s.size = size;
  s.sharpness = sharpness;
  s.firstKey = first;
  s.keyCount = count;
  s.keyType = keyType;
  return s;
}

// Points in texels of a W x H texture as s, t.
std::vector<double> Points(int W, int H, std::initializer_list<double> xy) {
  std::vector<double> out(xy);
  // Dividing by W - 1 puts s = 1 on the last texel, so texel 32 of 65 becomes exactly 0.5. Brush
  // sizes are fractions of the full width instead: 10 / 65 is 10 texels. The list must hold x, y
  // pairs, or out[i + 1] runs past the end.
  for (size_t i = 0; i < out.size(); i += 2) out[i] /= (W - 1), out[i + 1] /= (H - 1);
  return out;
}

TEST(TexPaint, OnePointStrokePaintsARoundDotOfTheBrushRadius) {
  const int W = 65, H = 65;
  auto t = Texture(W, H, 0);
  auto pts = Points(W, H, {32, 32});
  // Radius 10 texels, full strength out to 5.
  StrokeHeader s = Stroke(1, 10.0f / 65, 0.5f, 0, 1, 0);
  PaintStrokes(&s, 1, pts.data(), 1, t.data(), W, H, 0, Pool());
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double d = std::hypot(x - 32, y - 32);
      // Sharpness 0.5 keeps the inner half of the radius at full strength and the rest falls
      // linearly: at d = 8 the alpha is (1 - 0.8) / 0.5 = 0.4. Both formulas give 1 at d = 5, so
      // the profile has no jump.
      float want = d <= 5 ? 1.0f : d < 10 ? float((1 - d / 10) / 0.5) : 0.0f;
      ASSERT_NEAR(want, Alpha(t, W, x, y), 1e-5) << x << "," << y;
    }
}

TEST(TexPaint, DensityOneFadesToOneRadiusAndMinusOneClears) {
  const int W = 100, H = 40;
  struct Case {
    float density, start;
    double atPath, atHalf, atRadius;
  } cases[] = {
      {1, 0, 1, 0.5, 0},   // towards opaque: 1 on the path, linear to no change
      {-1, 1, 0, 0.5, 1},  // towards transparent: cleared on the path
      {0.5f, 0, 0.5, 0.25, 0},
  };
  for (const Case& c : cases) {
    auto t = Texture(W, H, c.start);
    auto pts = Points(W, H, {10, 20, 90, 20});
    // Sharpness 0 starts the fade on the path itself. The radius is 8 texels, so rows 24 and 28
    // below lie at half a radius and a full radius from the path on row 20.
    StrokeHeader s = Stroke(c.density, 8.0f / 100, 0, 0, 2, 1);
    PaintStrokes(&s, 1, pts.data(), 2, t.data(), W, H, 0, Pool());
    EXPECT_NEAR(c.atPath, Alpha(t, W, 50, 20), 1e-5) << c.density;
    EXPECT_NEAR(c.atHalf, Alpha(t, W, 50, 24), 1e-5) << c.density;
    EXPECT_NEAR(c.atRadius, Alpha(t, W, 50, 28), 1e-5) << c.density;
    EXPECT_NEAR(c.start, Alpha(t, W, 50, 35), 1e-6) << c.density;
  }
}

TEST(TexPaint, ClosedLoopFillsItsInsideOnlyAnOpenOneDoesNot) {
  const int W = 64, H = 64;
  for (int closed = 0; closed < 2; closed++) {
    auto t = Texture(W, H, 0);
    // The closed path repeats its first point as its last; the open one lacks only the left side.
    auto pts = closed ? Points(W, H, {8, 8, 56, 8, 56, 56, 8, 56, 8, 8}) : Points(W, H, {8, 8, 56, 8, 56, 56, 8, 56});
    int n = int(pts.size() / 2);
    StrokeHeader s = Stroke(1, 2.0f / 64, 0, 0, n, 1);
    PaintStrokes(&s, 1, pts.data(), n, t.data(), W, H, 0, Pool());
    EXPECT_FLOAT_EQ(closed ? 1.0f : 0.0f, Alpha(t, W, 32, 32)) << closed;
    // Four texels from the nearest side with a brush of 2, so only the fill can reach this texel.
    EXPECT_FLOAT_EQ(closed ? 1.0f : 0.0f, Alpha(t, W, 12, 50)) << closed;
    EXPECT_FLOAT_EQ(0.0f, Alpha(t, W, 2, 32)) << closed;   // outside the path and the brush
    // One texel beyond the bottom side, which both paths have: 1 - 1/2 = 0.5.
    EXPECT_NEAR(0.5, Alpha(t, W, 32, 57), 1e-5) << closed;  // soft outside the path
  }
}

TEST(TexPaint, TheLastStrokeAloneAfterTheOthersEqualsAllAndThreadsDoNotMatter) {
  const int W = 70, H = 50;
  auto pts = Points(W, H, {5, 5, 60, 40, 30, 10, 10, 45, 65, 25, 20, 20, 40, 30});
  StrokeHeader strokes[] = {Stroke(0.7f, 0.1f, 0.3f, 0, 2, 1), Stroke(-0.6f, 0.08f, 0, 2, 3, 0),
                            Stroke(1, 0.05f, 0.5f, 5, 2, 0)};
  auto all = Texture(W, H, 0.2f), parts = Texture(W, H, 0.2f), serial = Texture(W, H, 0.2f);
  PaintStrokes(strokes, 3, pts.data(), 7, all.data(), W, H, 0, Pool());
  PaintStrokes(strokes, 2, pts.data(), 7, parts.data(), W, H, 0, Pool());
  // The 1 paints just the last of the three strokes, over a texture that already holds the first
  // two.
  PaintStrokes(strokes, 3, pts.data(), 7, parts.data(), W, H, 1, Pool());
  PaintStrokes(strokes, 3, pts.data(), 7, serial.data(), W, H, 0, nullptr);
  // Exact equality, not a tolerance: splitting the work must not change a single value.
  EXPECT_EQ(all, parts);
  EXPECT_EQ(all, serial);
  // Guards against all three textures matching merely because nothing was painted.
  EXPECT_NE(all, Texture(W, H, 0.2f));
}

TEST(TexPaint, StrokesThatMustPaintNothing) {
  const int W = 32, H = 32;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto pts = Points(W, H, {4, 4, 4, 4, 4, 4, 20, 20});
  struct Case {
    const char* what;
    StrokeHeader s;
  } cases[] = {
      {"smooth stroke of coinciding points", Stroke(1, 0.2f, 0, 0, 3, 0)},
      {"brush below a thousandth of a texel (spacing 0)", Stroke(1, 1e-6f, 0, 0, 4, 1)},
      {"zero brush", Stroke(1, 0, 0, 0, 4, 0)},
      {"NaN density", Stroke(nan, 0.2f, 0, 0, 4, 1)},
      {"infinite size", Stroke(1, inf, 0, 0, 4, 1)},
      {"NaN sharpness", Stroke(1, 0.2f, nan, 0, 4, 1)},
      {"unknown key type", Stroke(1, 0.2f, 0, 0, 4, 2)},
      {"start past the points", Stroke(1, 0.2f, 0, 9, 4, 1)},
      {"no points", Stroke(1, 0.2f, 0, 0, 0, 1)},
      // Through the texture to a point far outside: millions of path points.
      {"path longer than the cap", Stroke(1, 1, 0, 3, 2, 1)},
  };
  // Becomes point 4, given directly as s, t and not in texels. Only the last case reaches it; the
  // others stop at point 3 or start past the end.
  pts.push_back(1e6);
  pts.push_back(1e6);
  for (const Case& c : cases) {
    auto t = Texture(W, H, 0.25f);
    PaintStrokes(&c.s, 1, pts.data(), 5, t.data(), W, H, 0, Pool());
    // A start of 0.25 reveals both raised and lowered alpha, and a NaN written to the texture
    // fails too, since NaN equals nothing.
    EXPECT_EQ(Texture(W, H, 0.25f), t) << c.what;
  }
}

TEST(TexPaint, CountPastTheEndIsClampedToThePointsThere) {
  const int W = 40, H = 40;
  auto pts = Points(W, H, {20, 20, 30, 30});
  // Starting at point 1 of 2 leaves one point, so a count of 1000000 has to act like a count of 1.
  StrokeHeader clamped = Stroke(1, 0.1f, 0.5f, 1, 1000000, 1), exact = Stroke(1, 0.1f, 0.5f, 1, 1, 1);
  auto a = Texture(W, H, 0), b = Texture(W, H, 0);
  PaintStrokes(&clamped, 1, pts.data(), 2, a.data(), W, H, 0, Pool());
  PaintStrokes(&exact, 1, pts.data(), 2, b.data(), W, H, 0, Pool());
  EXPECT_EQ(b, a);
  // Without this, two blank textures would pass the comparison above.
  EXPECT_FLOAT_EQ(1.0f, Alpha(a, W, 30, 30));
}

TEST(TexPaint, StraightPathKeepsEveryPointAndSpacesExtrasEvenly) {
  // The texture pointer can be null here because the test only lays out the path.
  MTGPaintTask task(nullptr, 128, 128);
  auto pts = Points(128, 128, {0, 0, 9, 0, 9, 6});
  StrokeHeader s = Stroke(1, 10.0f / 128, 0, 0, 3, 1);  // radius 10: spacing 2
  ASSERT_TRUE(task.SetupSpots(s, pts.data(), 3));
  // The distance to the next extra point carries over the corner.
  std::vector<double> want = {0, 0, 2, 0, 4, 0, 6, 0, 8, 0, 9, 0, 9, 1, 9, 3, 9, 5, 9, 6};
  // The path is a flat list of x, y in texels. The last extra point before the corner is at x = 8,
  // one texel short of it, so the next comes one texel after it, at (9, 1), and not at (9, 2).
  ASSERT_EQ(want.size(), task.path.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(want[i], task.path[i], 1e-9) << i;
}

}  // namespace
