// The software fragment renderer: scan conversion into spans, the span
// modes, bands and list sets, the pool against one thread, the SSE band loop
// against the plain one, refusals, the view renderer and Present.
#include "camview/fragrender.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "camview/tests/fragtarget.h"
#include "core/base/globals.h"
#include "platform/tests/canvas.h"
#include "scene/qili.h"

namespace {

struct Span {
  int y, x, length;
  bool operator==(const Span& o) const { return y == o.y && x == o.x && length == o.length; }
};
std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "{y " << s.y << ", x " << s.x << ", n " << s.length << "}";
}

// A cleared renderer with its spans read back.
struct Target : FragTarget {
  Target(int w, int h) : FragTarget(w, h) {}
  // Every span in the lists, by band and then emission order, sorted by row
  // and column for comparison.
  std::vector<Span> Spans() const {
    std::vector<Span> out;
    for (int t = 0; t < r.ListSetCount(); ++t)
      for (int b = 0; b < r.BandCount(); ++b) {
        const FragList& l = r.List(t, b);
        for (int i = 0; i < l.spanCount; ++i) {
          const FragSpan& s = l.pages[i / FragRenderer::kSpansPerPage][i % FragRenderer::kSpansPerPage];
          out.push_back(Span{s.y, s.x, s.length});
        }
      }
    std::sort(out.begin(), out.end(), [](const Span& a, const Span& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
  }
  const FragSpan& OnlySpan() const {
    for (int b = 0; b < r.BandCount(); ++b)
      if (r.List(0, b).spanCount) return r.List(0, b).pages[0][0];
    static FragSpan none{};
    ADD_FAILURE() << "no span";
    return none;
  }
};

struct LineCase {
  const char* what;
  FragVertex a, b;
  std::vector<Span> want;
};

TEST(FragRenderer, LinesWalkTheirMajorAxis) {
  const LineCase cases[] = {
      {"shallow: runs of a row merged, ties to even", {0, 0, 1}, {4, 2, 1},
       {{0, 0, 2}, {1, 2, 1}, {2, 3, 2}}},
      {"the same backwards", {4, 2, 1}, {0, 0, 1}, {{0, 0, 2}, {1, 2, 1}, {2, 3, 2}}},
      {"45 degrees: a pixel a row", {1, 1, 1}, {4, 4, 1}, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}}},
      {"steep, clipped above", {2, -2, 1}, {2, 1, 1}, {{0, 2, 1}, {1, 2, 1}}},
      {"horizontal: one span, clamped", {-5, 3, 1}, {40, 3, 1}, {{3, 0, 20}}},
      {"a point", {7, 7, 1}, {7, 7, 1}, {{7, 7, 1}}},
      {"wholly below", {0, 12, 1}, {5, 30, 1}, {}},
      {"wholly right", {25, 0, 1}, {40, 3, 1}, {}},
      // Near the camera plane projections explode: such a line is left out,
      // rather than drawn as a streak across the picture.
      {"an end beyond 2^24 px", {5, 5, 1}, {(1 << 24) + 1, 6, 1}, {}},
      {"an end at int32 max", {5, 5, 1}, {5, 2147483647, 1}, {}},
  };
  for (const LineCase& c : cases) {
    Target t(20, 10);
    t.r.EmitLine(c.a, c.b, 0xFF0000FFu, FRAG_NORMAL, 0);
    EXPECT_EQ(t.Spans(), c.want) << c.what;
  }
  // A far end within the limit still draws the part inside.
  Target t(20, 10);
  t.r.EmitLine({0, 5, 1}, {1 << 24, 5, 1}, 0xFF0000FFu, FRAG_NORMAL, 0);
  EXPECT_EQ(t.Spans(), (std::vector<Span>{{5, 0, 20}}));
}

struct TriangleCase {
  const char* what;
  FragVertex v[3];
  std::vector<Span> want;
};

TEST(FragRenderer, TrianglesGiveOneSpanARow) {
  const TriangleCase cases[] = {
      {"flat top", {{0, 0, 1}, {4, 0, 1}, {0, 4, 1}},
       {{0, 0, 5}, {1, 0, 4}, {2, 0, 3}, {3, 0, 2}, {4, 0, 1}}},
      {"flat bottom", {{2, 0, 1}, {0, 2, 1}, {4, 2, 1}}, {{0, 2, 1}, {1, 1, 3}, {2, 0, 5}}},
      {"general, middle vertex right", {{0, 0, 1}, {4, 2, 1}, {0, 4, 1}},
       {{0, 0, 1}, {1, 0, 3}, {2, 0, 5}, {3, 0, 3}, {4, 0, 1}}},
      {"general, middle vertex left", {{4, 0, 1}, {0, 2, 1}, {4, 4, 1}},
       {{0, 4, 1}, {1, 2, 3}, {2, 0, 5}, {3, 2, 3}, {4, 4, 1}}},
      {"one row: two spans", {{6, 3, 1}, {1, 3, 1}, {3, 3, 1}}, {{3, 1, 3}, {3, 3, 4}}},
      {"rows outside skipped", {{0, -3, 1}, {3, 6, 1}, {0, 12, 1}},
       {{0, 0, 2}, {1, 0, 2}, {2, 0, 3}, {3, 0, 3}, {4, 0, 3}, {5, 0, 4}, {6, 0, 4}, {7, 0, 3},
        {8, 0, 3}, {9, 0, 3}}},
      {"wholly above", {{0, -9, 1}, {5, -2, 1}, {0, -1, 1}}, {}},
      {"wholly below", {{0, 10, 1}, {5, 12, 1}, {0, 11, 1}}, {}},
      {"one row outside", {{0, 10, 1}, {5, 10, 1}, {9, 10, 1}}, {}},
      {"a vertex beyond 2^24 px", {{0, 0, 1}, {-(1 << 24) - 1, 5, 1}, {5, 9, 1}}, {}},
      {"a vertex at int32 min", {{0, 0, 1}, {3, -2147483647 - 1, 1}, {5, 9, 1}}, {}},
  };
  for (const TriangleCase& c : cases) {
    Target t(20, 10);
    t.r.EmitTriangle(c.v, 0xFF00FF00u, FRAG_NORMAL, 0);
    EXPECT_EQ(t.Spans(), c.want) << c.what;
  }
}

TEST(FragRenderer, SpansClampRejectAndGrowTheBox) {
  Target t(20, 10);
  // Wholly outside: left, right, above, below; nothing listed, box empty.
  t.r.EmitSpan(-9, -1, 2, 1, FRAG_NORMAL, 1, 1, 0);
  t.r.EmitSpan(20, 30, 2, 1, FRAG_NORMAL, 1, 1, 0);
  t.r.EmitSpan(0, 5, -1, 1, FRAG_NORMAL, 1, 1, 0);
  t.r.EmitSpan(0, 5, 10, 1, FRAG_NORMAL, 1, 1, 0);
  t.r.EmitSpan(6, 5, 4, 1, FRAG_NORMAL, 1, 1, 0);
  EXPECT_TRUE(t.Spans().empty());
  RECT u;
  EXPECT_FALSE(t.r.TouchedRect(&u));
  // Clamped at column 0, the first depth stays at column 0.
  t.r.EmitSpan(-4, 4, 3, 1, FRAG_NORMAL, 2, 6, 0);
  EXPECT_EQ(t.OnlySpan().x, 0);
  EXPECT_EQ(t.OnlySpan().depth, 2);
  EXPECT_EQ(t.OnlySpan().step, 1);
  ASSERT_TRUE(t.r.TouchedRect(&u));
  EXPECT_EQ(u.left, 0);
  EXPECT_EQ(u.top, 3);
  EXPECT_EQ(u.right, 5);
  EXPECT_EQ(u.bottom, 4);
  // One pixel takes the nearer end, with the thread's depth scale.
  Target dot(20, 10);
  dot.r.DepthScale(0) = 0.5f;
  dot.r.EmitSpan(7, 7, 1, 1, FRAG_NORMAL, 9, 3, 0);
  EXPECT_EQ(dot.OnlySpan().depth, 1.5f);
  EXPECT_EQ(dot.OnlySpan().step, 0);
}

struct ModeCase {
  const char* what;
  int mode;
  float depth;
  uint32_t wantColour;
  float wantDepth;
};

TEST(FragRenderer, ModesTestAndWriteAsNamed) {
  // The pixel holds colour 0xA at depth 5 from a first FRAG_NORMAL span.
  const ModeCase cases[] = {
      {"normal, equal: the first keeps it", FRAG_NORMAL, 5, 0xA, 5},
      {"normal, nearer", FRAG_NORMAL, 4, 0xB, 4},
      {"normal, farther", FRAG_NORMAL, 6, 0xA, 5},
      {"overlay, equal: colour only", FRAG_OVERLAY, 5, 0xB, 5},
      {"overlay, farther", FRAG_OVERLAY, 6, 0xA, 5},
      {"no depth, farther", FRAG_NO_DEPTH, 60, 0xB, 5},
      {"depth only, nearer", FRAG_DEPTH_ONLY, 4, 0xA, 4},
      {"depth only, equal", FRAG_DEPTH_ONLY, 5, 0xA, 5},
      {"overlay wins over no depth", FRAG_OVERLAY | FRAG_NO_DEPTH, 6, 0xA, 5},
      {"no depth wins over depth only", FRAG_NO_DEPTH | FRAG_DEPTH_ONLY, 4, 0xB, 5},
      {"no known bit: ignored", 8, 1, 0xA, 5},
  };
  for (const ModeCase& c : cases) {
    Target t(8, 4);
    // Spans of 6 pixels cross the 4-wide loop's alignment.
    t.r.EmitSpan(1, 6, 2, 0xA, FRAG_NORMAL, 5, 5, 0);
    t.r.EmitSpan(1, 6, 2, 0xB, c.mode, c.depth, c.depth, 0);
    t.r.RenderAll();
    for (int x = 1; x <= 6; ++x) {
      EXPECT_EQ(t.r.Pixel(x, 2), c.wantColour) << c.what << " x " << x;
      EXPECT_EQ(t.r.Depth(x, 2), c.wantDepth) << c.what << " x " << x;
    }
    EXPECT_EQ(t.r.Pixel(0, 2), 0u) << c.what;
    EXPECT_EQ(t.r.Depth(7, 2), FragRenderer::kFarDepth) << c.what;
    // Row 2 lies at memory row 1 of the bottom-up target.
    EXPECT_EQ(t.colour[1 * 8 + 3], c.wantColour) << c.what;
  }
}

TEST(FragRenderer, SSEBandLoopMatchesThePlainOne) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> len(1, 40), off(0, 7), mode(0, 8);
  std::uniform_real_distribution<float> dep(0, 10), step(-0.5f, 0.5f);
  const float specials[] = {0.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e-30f};
  for (int round = 0; round < 2000; ++round) {
    alignas(16) float za[64], zb[64];
    uint32_t ca[64], cb[64];
    for (int i = 0; i < 64; ++i) {
      za[i] = zb[i] = round % 5 == 0 ? 5.0f : dep(rng);
      ca[i] = cb[i] = static_cast<uint32_t>(rng());
    }
    FragSpan s{dep(rng), step(rng), static_cast<uint32_t>(rng()), 0, 0,
               static_cast<int16_t>(len(rng)), static_cast<int16_t>(mode(rng))};
    if (round % 7 == 0) s.step = specials[round / 7 % 4];
    if (round % 5 == 0) s.depth = 5.0f;  // ties against equal stored depths
    const int o = off(rng);
    const bool depthOnly = round % 3 == 0;
    FragApplySpanPlain(s, depthOnly ? nullptr : ca + o, za + o);
    FragApplySpanSSE(s, depthOnly ? nullptr : cb + o, zb + o);
    ASSERT_EQ(std::memcmp(za, zb, sizeof za), 0) << round;
    ASSERT_EQ(std::memcmp(ca, cb, sizeof ca), 0) << round;
  }
}

TEST(FragRenderer, PointsAndTheReciprocalTable) {
  Target t(10, 10);
  t.r.EmitPoint({4, 4, 1}, 1, 1, FRAG_NORMAL, 0);
  EXPECT_EQ(t.Spans(), (std::vector<Span>{{4, 4, 1}}));
  Target plus(10, 10);
  plus.r.EmitFlatPoint({0, 0}, 3, 1, FRAG_NO_DEPTH, 0);
  EXPECT_EQ(plus.Spans(), (std::vector<Span>{{0, 0, 2}, {1, 0, 1}}));
  const double* r = FragReciprocals();
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[1], 1);
  EXPECT_EQ(r[3], 1.0 / 3);
  EXPECT_EQ(r[255], 1.0 / 255);
}

TEST(FragRenderer, InitRefusesSidesSpansCannotHold) {
  const int sizes[][2] = {{32768, 1}, {1, 32768}, {-1, 5}, {5, -1}};
  for (const auto& s : sizes) {
    FragRenderer r;
    EXPECT_FALSE(r.Init(nullptr, s[0], s[1], s[0])) << s[0] << " x " << s[1];
    EXPECT_FALSE(r.Usable());
    // The refused renderer draws nothing and is safe to use.
    r.Clear();
    r.EmitSpan(0, 3, 0, 1, FRAG_NORMAL, 1, 1, 0);
    r.RenderAll();
    RECT u;
    EXPECT_FALSE(r.TouchedRect(&u));
  }
  FragRenderer edge;
  EXPECT_TRUE(edge.Init(nullptr, 32767, 1, 32767));
  EXPECT_EQ(edge.DepthStride(), 32768);
}

// Under a 1 GiB address-space limit, where 4 GiB of depth cannot be had:
// exits 7 when Init refused and the renderer stayed unusable.
void InitUnderALimit() {
  rlimit lim;
  lim.rlim_cur = lim.rlim_max = 1ul << 30;
  setrlimit(RLIMIT_AS, &lim);
  FragRenderer r;
  const bool ok = r.Init(nullptr, 32767, 32767, 32767);
  r.EmitSpan(0, 3, 0, 1, FRAG_NORMAL, 1, 1, 0);
  r.RenderAll();
  _exit(ok || r.Usable() ? 1 : 7);
}

TEST(FragRendererDeathTest, InitRefusesADepthBufferItCannotGet) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps more than the limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(InitUnderALimit(), ::testing::ExitedWithCode(7), "");
}

ParallelPool* FifteenThreads() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  return pool;
}

// Random triangles, lines and points at distinct depths, emitted by the
// pool's workers (each into its own lists).
class EmitTask : public ParallelTask {
 public:
  FragRenderer* r = nullptr;
  void Run(int first, int count, int thread) override {
    for (int i = first; i < first + count; ++i) {
      std::mt19937 rng(static_cast<unsigned>(i));
      std::uniform_int_distribution<int> c(-40, 360);
      const float d = 1.0f + static_cast<float>(i) * 1e-3f;
      const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
      // Depth ranges of different primitives never meet, so the picture
      // does not hang on which thread emitted what.
      const FragVertex v[3] = {{c(rng), c(rng), d}, {c(rng), c(rng), d + 1e-4f}, {c(rng), c(rng), d}};
      switch (i % 3) {
        case 0: r->EmitTriangle(v, colour, FRAG_NORMAL, thread); break;
        case 1: r->EmitLine(v[0], v[1], colour, FRAG_NORMAL, thread); break;
        default: r->EmitPoint(v[2], 3, colour, FRAG_NORMAL, thread); break;
      }
    }
  }
};

TEST(FragRenderer, NoPoolAndFifteenThreadsGiveTheSameBytes) {
  const int w = 333, h = 251;
  std::vector<uint32_t> colour[2];
  std::vector<float> depth[2];
  for (int run = 0; run < 2; ++run) {
    ThePool = run ? FifteenThreads() : nullptr;
    colour[run].assign(static_cast<size_t>(w) * h, 0xDEADBEEF);
    FragRenderer r;
    ASSERT_TRUE(r.Init(colour[run].data(), w, h, w));
    EXPECT_EQ(r.ListSetCount(), run ? ThePool->threads : 1);
    // 16 bands up to 8 list sets, 32 up to 16.
    EXPECT_EQ(r.BandCount(), r.ListSetCount() > 8 ? 32 : 16);
    r.Clear();
    EmitTask task;
    task.r = &r;
    // More spans than one page holds, for the page table and reused pages.
    for (int pass = 0; pass < 2; ++pass) {
      ParallelPool::Run(ThePool, &task, 0, 6000, 64);
      r.RenderAll();
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) depth[run].push_back(r.Depth(x, y));
  }
  ThePool = nullptr;
  EXPECT_TRUE(colour[0] == colour[1]);
  EXPECT_EQ(std::memcmp(depth[0].data(), depth[1].data(), depth[0].size() * sizeof(float)), 0);
  EXPECT_NE(std::count(colour[0].begin(), colour[0].end(), 0u), static_cast<long>(colour[0].size()));
}

TEST(FragRenderer, PagesAreKeptAndReused) {
  Target t(64, 1);
  for (int i = 0; i < FragRenderer::kSpansPerPage + 1; ++i) t.r.EmitSpan(0, 0, 0, 1, FRAG_NORMAL, 1, 1, 0);
  const FragList& l = t.r.List(0, 0);
  EXPECT_EQ(l.pageCount, 2);
  EXPECT_EQ(l.pageCapacity, 256);
  FragSpan* first = l.pages[0];
  t.r.RenderAll();
  EXPECT_EQ(l.spanCount, 0);
  t.r.EmitSpan(0, 0, 0, 1, FRAG_NORMAL, 1, 1, 0);
  EXPECT_EQ(l.pageCount, 2);
  EXPECT_EQ(l.pages[0], first);
}

TEST(FragRenderer, TheViewRendererNeverShrinksItsDepth) {
  QilI scene(1);
  FragRenderer* r = GetViewFragRendererSized(&scene, 100, 80);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->DepthCapacity(), 104u * 80);
  const float* depth = r->DepthBuffer();
  r->Clear();
  FragRenderer::Present(r, nullptr);  // frees the colour buffer
  EXPECT_EQ(r->ColourTarget(), nullptr);
  EXPECT_EQ(GetViewFragRendererSized(&scene, 50, 40), r);
  EXPECT_EQ(r->DepthBuffer(), depth);
  EXPECT_EQ(r->DepthCapacity(), 104u * 80);
  EXPECT_EQ(r->Width(), 50);
  EXPECT_EQ(r->DepthStride(), 56);
  // Not presented: the next call frees this frame's buffer (ASan would
  // report the leak otherwise).
  EXPECT_EQ(GetViewFragRendererSized(&scene, 200, 80), r);
  EXPECT_EQ(r->DepthCapacity(), 200u * 80);
  EXPECT_EQ(GetViewFragRendererSized(&scene, 0, 80), nullptr);
  EXPECT_EQ(GetViewFragRendererSized(&scene, 40000, 80), nullptr);
  // ~QilI releases the cached renderer.
}

TEST(FragRenderer, PresentCompositesTheTouchedBoxOnly) {
  QilI scene(1);
  Canvas c(16, 8);
  FragRenderer* r = GetViewFragRendererSized(&scene, 16, 8);
  ASSERT_NE(r, nullptr);
  r->Clear();
  FragRenderer::Present(r, c.dc);  // nothing emitted: nothing composited
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(c.At(x, y)[3], 0) << x << "," << y;
  r = GetViewFragRendererSized(&scene, 16, 8);
  r->Clear();
  // Opaque red over rows 2-3, and outside the box a pixel that was never
  // cleared would show if the whole target were composited.
  r->EmitLine({3, 2, 1}, {6, 2, 1}, 0xFF0000FFu, FRAG_NO_DEPTH, 0);
  r->EmitPoint({9, 3, 1}, 1, 0xFF00FF00u, FRAG_NORMAL, 0);
  r->RenderAll();
  r->ColourTarget()[0] = 0xFFFFFFFFu;  // renderer row 7, column 0
  FragRenderer::Present(r, c.dc);
  EXPECT_EQ(c.ColourAt(3, 2), 0x0000FFu);
  EXPECT_EQ(c.At(3, 2)[3], 255);
  EXPECT_EQ(c.ColourAt(9, 3), 0x00FF00u);
  EXPECT_EQ(c.At(0, 7)[3], 0);
  EXPECT_EQ(c.At(2, 2)[3], 0);  // inside the box, cleared to transparent
}

}  // namespace
