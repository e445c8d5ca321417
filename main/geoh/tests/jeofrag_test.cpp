// The fragment buffer: rows and columns a triangle and a span cover, the
// depth test and its order, bins past one chunk, and the vertex stage's
// eight-wide loops against their plain twin.
#include "geoh/jeofrag.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "geoh/jeovertex_pvt.h"

namespace {

// Each buffer test goes through one cycle: Init, then triangles or spans added under a thread
// number, which collect in bins, then Resolve, which turns the bins into pixels that At reads.
// Owner -1 marks a pixel no fragment reached, and Rows relies on that. Spans counts what was
// binned, so it shows fragments that later fall on the same pixels. The vertex stage tests at the
// end need no buffer and call the block functions directly on small arrays.
struct Buffer {
  JeoFragBuffer b;
  Buffer(int threads, int w, int h) { b.Init(threads, w, h); }
  ~Buffer() { b.Free(); }
  void Resolve() {
    for (int c = 0; c < b.binsPerThread; ++c) b.ResolveRowClass(c);
  }
  const JeoFragPixel& At(int x, int y) const { return b.pixels[y * b.width + x]; }
  int Spans() const {
    int n = 0;
    for (int i = 0; i < b.threads * b.binsPerThread; ++i) n += b.bins[i].spanCount;
    return n;
  }
  std::set<int> Rows() const {
    std::set<int> rows;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (At(x, y).owner >= 0) rows.insert(y);
    return rows;
  }
};

TEST(JeoFragBuffer, InitialPixelsAndBins) {
  const struct {
    int threads, bins;
  } cases[] = {{0, 16}, {1, 16}, {8, 16}, {9, 32}, {15, 32}, {17, 64}};
  for (const auto& c : cases) {
    Buffer buf(c.threads, 4, 3);
    EXPECT_EQ(buf.b.binsPerThread, c.bins) << c.threads;
    EXPECT_EQ(buf.b.binMask, c.bins - 1);
    EXPECT_EQ(buf.At(3, 2).owner, -1);
    EXPECT_EQ(buf.At(3, 2).face, -1);
    EXPECT_EQ(buf.At(3, 2).depth, 1e20f);
  }
}

TEST(JeoFragBuffer, TriangleRows) {
  // A row is covered when its whole-number y lies from the top vertex up to, but not including,
  // the bottom one: y 2.5 to 4.5 gives rows 3 and 4. The span count catches what the row set
  // cannot, such as three spans on one row.
  const struct {
    float a[3], b[3], c[3];
    std::set<int> rows;
    int spans;
  } cases[] = {
      {{1, 2, 1}, {8, 6, 1}, {2, 6, 1}, {2, 3, 4, 5}, 4},  // rows at C.y are not drawn
      {{1, 5, 1}, {9, 5, 1}, {4, 5, 1}, {5}, 3},          // all on row 5.0: three spans
      {{1, 5.5f, 1}, {9, 5.5f, 1}, {4, 5.5f, 1}, {}, 0},  // on row 5.5: nothing
      {{1, 2.5f, 1}, {9, 2.5f, 1}, {4, 4.5f, 1}, {3, 4}, 2},
      {{4, -3, 1}, {9, 1.5f, 1}, {1, 1.5f, 1}, {0, 1}, 2},  // rows above the buffer dropped
      {{4, -3, 1}, {9, -1, 1}, {1, -0.5f, 1}, {}, 0},
  };
  for (const auto& c : cases) {
    Buffer buf(1, 12, 10);
    buf.b.AddTriangle(c.a, c.b, c.c, 7, 3, 0);
    EXPECT_EQ(buf.Spans(), c.spans) << c.a[1] << " " << c.b[1] << " " << c.c[1];
    buf.Resolve();
    EXPECT_EQ(buf.Rows(), c.rows) << c.a[1] << " " << c.b[1] << " " << c.c[1];
  }
  // Vertex order does not matter; each row's ends are the edges.
  Buffer one(1, 12, 10), other(1, 12, 10);
  // On row 8 the edges cross at x = 1 + 2 * 7/8 = 2.75 and x = 10 - 7 * 4/5 = 4.4, so column 3 is
  // inside. Row 9 is the lowest vertex's own row and stays empty.
  const float a[3] = {1, 1, 2}, b[3] = {10, 4, 2}, c[3] = {3, 9, 2};
  one.b.AddTriangle(a, b, c, 1, 0, 0);
  other.b.AddTriangle(c, a, b, 1, 0, 0);
  one.Resolve();
  other.Resolve();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(one.At(x, y).owner, other.At(x, y).owner) << x << ", " << y;
  EXPECT_EQ(one.At(9, 4).owner, 1);
  EXPECT_EQ(one.At(10, 4).owner, 1) << "the vertex B on row 4 is drawn";
  EXPECT_EQ(one.At(11, 4).owner, -1);
  EXPECT_EQ(one.At(3, 8).owner, 1);
  EXPECT_EQ(one.At(3, 9).owner, -1);
}

TEST(JeoFragBuffer, SpanColumnsAndDepths) {
  // Columns run from x0 rounded up to x1 rounded down, then are clipped to 0 .. 9. From 4.2 to 4.8
  // there is no whole column, so nothing is drawn.
  const struct {
    float x0, x1;
    int first, last;  // last < first: nothing
  } cases[] = {{-3.2f, 4.7f, 0, 4}, {4.2f, 4.8f, 0, -1}, {2, 2, 2, 2}, {5, 30, 5, 9}, {11, 14, 0, -1}, {-5, -1, 0, -1}};
  for (const auto& c : cases) {
    Buffer buf(1, 10, 4);
    // A y of 1.2 lands on row 1.
    const float start[3] = {c.x0, 1.2f, 3};
    buf.b.AddSpan(start, c.x1, 3, 5, 0, 0);
    buf.Resolve();
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(buf.At(x, 1).owner, x >= c.first && x <= c.last ? 5 : -1) << c.x0 << " to " << c.x1 << " at " << x;
  }
  // Depth runs linearly between the ends; the nearer fragment wins and of
  // two at the same depth the first resolved stays.
  Buffer buf(2, 10, 4);
  // The ramp goes from depth 1 at column 0 to 10 at column 9, so depth is column + 1 and meets the
  // flat span's 5 at column 4.
  const float ramp[3] = {0, 2, 1};
  buf.b.AddSpan(ramp, 9, 10, 1, 11, 1);
  const float flat[3] = {0, 2, 5};
  buf.b.AddSpan(flat, 9, 5, 2, 22, 0);
  const float same[3] = {0, 2, 5};
  // This ties with the flat span on every column but belongs to thread 1, so owner 3 must not
  // appear.
  buf.b.AddSpan(same, 9, 5, 3, 33, 1);
  buf.Resolve();
  EXPECT_FLOAT_EQ(buf.At(0, 2).depth, 1);
  EXPECT_FLOAT_EQ(buf.At(3, 2).depth, 4);
  EXPECT_EQ(buf.At(3, 2).owner, 1);
  EXPECT_EQ(buf.At(4, 2).owner, 2) << "at depth 5 the ramp is not nearer; thread 0's span was first";
  EXPECT_EQ(buf.At(9, 2).face, 22);
}

TEST(JeoFragBuffer, BinsGrowPastAChunkAndAreReused) {
  Buffer buf(3, 40, 64);
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < 3 * kJeoSpanChunk; ++k) {
      // Every span is one pixel on row 5, so a single bin of thread 2 takes them all. Depth falls
      // as k grows, and whole numbers of this size are exact in a float, so no two spans tie.
      const float start[3] = {(float)(k % 40), 5, (float)(100000 - k)};
      buf.b.AddSpan(start, (float)(k % 40), 0, k, 0, 2);
    }
    EXPECT_EQ(buf.b.bins[2 * buf.b.binsPerThread + 5].spanCount, 3 * kJeoSpanChunk);
    EXPECT_EQ(buf.b.bins[2 * buf.b.binsPerThread + 5].chunkCount, 3);
    EXPECT_EQ(buf.b.bounds[8], 0);
    EXPECT_EQ(buf.b.bounds[10], 39);
    // The expected owner is the largest k with k % 40 == 7. With 100 spans it would be (100 - 1 -
    // 7) / 40 * 40 + 7 = 87.
    buf.Resolve();
    // The last span on each column is the nearest.
    EXPECT_EQ(buf.At(7, 5).owner, (3 * kJeoSpanChunk - 1 - 7) / 40 * 40 + 7);
    // Init runs again without Free: pixels are reset while the chunks stay. The second round
    // expects the same spanCount, so counts must not carry over.
    buf.b.Init(3, 40, 64);
    EXPECT_EQ(buf.b.bins[2 * buf.b.binsPerThread + 5].chunkCount, 3) << "chunks kept";
    EXPECT_EQ(buf.At(7, 5).owner, -1);
  }
}

TEST(JeoVertexStage, EightWideGivesThePlainBits) {
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> d(-3, 3);
  alignas(64) float x[64], y[64], z[64];
  for (int i = 0; i < 64; ++i) x[i] = d(rng), y[i] = d(rng), z[i] = d(rng) - 2;
  z[5] = 0;  // a depth of exactly 0 divides by 1
  // When taken as already in camera space, this x projects far beyond the pixel limit.
  x[6] = 1e6f;
  for (float ana : {0.0f, 0.7f})
    for (int n : {64, 61, 5})
      for (bool transformed : {false, true}) {
        jeovertex_pvt::Params p{{0.8f, 0, 0.6f, 0, 1, 0, -0.6f, 0, 0.8f, 0.1f, -0.2f, -1}, {1.5f, -2.0f, -1}, 0.1f, ana,
                                {80, 45, 79.5f, 44.5f}};
        float camA[256], camB[256], projA[192], projB[192];
        uint64_t visA = 0, visB = 0;
        jeovertex_pvt::VertexBlockPlain(p, x, y, z, n, transformed, camA, projA, &visA);
        jeovertex_pvt::VertexBlockAvx(p, x, y, z, n, transformed, camB, projB, &visB);
        ASSERT_EQ(visA, visB);
        // Without a visible vertex the projection loop below would compare nothing.
        EXPECT_NE(visA, 0u);
        for (int i = 0; i < 4 * n; ++i) ASSERT_EQ(camA[i], camB[i]) << i;
        for (int i = 0; i < 3 * n; ++i) {
          // Projected values are compared for visible vertices only; camera-space values must
          // match for hidden ones too.
          if (!(visA >> (i / 3) & 1)) continue;
          ASSERT_EQ(projA[i], projB[i]) << i;
        }
      }
}

TEST(JeoVertexStage, ProjectionRules) {
  // Camera space in (transformed): f 2, aspect 1.5, 100 x 60 pixels.
  jeovertex_pvt::Params p{{}, {2, -3, -1}, 0.5f, 0, {50, 30, 49.5f, 29.5f}};
  const struct {
    float x, y, z, ana;
    bool visible;
    float px, py;
  } cases[] = {
      {1, 1, -4, 0, true, 2.0f / 4 * 50 + 49.5f, -3.0f / 4 * 30 + 29.5f},
      {1, 1, -4, 1, true, 2.0f / 4 * 50 + 49.5f, -3.0f / 5 * 30 + 29.5f},  // only y uses depth + distance
      {1, 1, -4, -3.6f, false, 0, 0},                                     // depth + distance behind the near limit
      {1, 1, -0.5f, 0, false, 0, 0},                                      // on the near limit
      {1e4f, 0, -1, 0, false, 0, 0},                                      // beyond 30000 pixels
  };
  for (const auto& c : cases) {
    p.anamorphic = c.ana;
    float cam[4], proj[3];
    uint64_t vis = 0;
    jeovertex_pvt::VertexBlockPlain(p, &c.x, &c.y, &c.z, 1, true, cam, proj, &vis);
    EXPECT_EQ(vis != 0, c.visible) << c.x << " " << c.z << " " << c.ana;
    if (!c.visible) continue;
    EXPECT_FLOAT_EQ(proj[0], c.px);
    EXPECT_FLOAT_EQ(proj[1], c.py);
    // The stored depth is the plain one: with distance 1 it is still 4, not the 5 that y was
    // divided by.
    EXPECT_FLOAT_EQ(proj[2], -c.z);
  }
}

}  // namespace
