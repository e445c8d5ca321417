// The score's slope by the corners: against differences of the score
// itself, plain against eight-wide rows, on any thread count, and where it
// does not apply.
#include "planar/zwarpslope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#include "core/base/globals.h"
#include "core/cpufeatures.h"
#include "planar/tests/zpools.h"
#include "planar/zwarp.h"

namespace {

constexpr int kW = 64, kH = 48, kPW = 30, kPH = 22;

// A smooth grey frame: its slopes are well defined everywhere.
ZImage* SmoothFrame() {
  ZImage* img = ZImageNew(kW, kH, 1);
  img->srcwid = kW, img->srchei = kH, img->maxval = img->white = 255;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      img->Row(y, 0)[x] = (float)(100 + 60 * std::sin(0.21 * x) * std::cos(0.17 * y) + 0.5 * x);
  return img;
}

ZSampler* View(const ZImage* img) {
  ZSampler* s = ZMakeSampler(img);
  ZPickSampler(s);
  return s;
}

// The quad (u, v, w per corner TL, TR, BL, BR) of the frame's uv box at
// the given depths: each corner's u and v times its w, as a plane seen in
// perspective is given.
void Quad(double u0, double v0, double u1, double v1, const double w[4], double c[12]) {
  const double uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  for (int k = 0; k < 4; ++k) c[3 * k] = uv[k][0] * w[k], c[3 * k + 1] = uv[k][1] * w[k], c[3 * k + 2] = w[k];
}

struct Scene {
  Scene() : frame(SmoothFrame()), view(View(frame)) {
    const double flat[4] = {1, 1, 1, 1};
    double c[12];
    Quad(-0.5, -0.45, 0.4, 0.5, flat, c);
    pattern = ZWarp(nullptr, view, c, 0, kPW, kPH, rect);
    scratch = ZImageNew(kPW, 15, 2);
  }
  ~Scene() {
    ZImageFree(pattern);
    ZImageFree(scratch);
    std::free(view);
    ZImageFree(frame);
  }
  double Score(const double c[12], int is3D) const {
    return ZParWarpFOM(pattern, scratch, view, c, is3D, kPW, kPH, rect, nullptr);
  }
  ZImage* frame;
  ZSampler* view;
  ZImage* pattern = nullptr;
  ZImage* scratch = nullptr;
  ZRect rect = {0, 0, kPW - 1, kPH - 1};
};

struct Case {
  const char* name;
  int is3D;
  double u0, v0, u1, v1, w[4];
};

const Case kCases[] = {
    {"moved", 0, -0.47, -0.43, 0.42, 0.53, {1, 1, 1, 1}},
    {"in perspective", 1, -0.52, -0.44, 0.43, 0.49, {1, 1.12, 0.93, 1.05}},
    {"partly off the frame", 1, -1.3, -0.4, -0.2, 0.6, {1, 0.9, 1.1, 1}},
    // Its samples reach the frame's last column and row, whose right and
    // lower neighbours are the edge itself.
    {"past the frame's far corner", 1, 0.3, 0.35, 1.4, 1.3, {1, 1.05, 0.95, 1}},
};

// Each corner value's slope is the score's central difference over a
// hundredth of a pixel (within a few per cent of the largest slope: the
// bilinear samples and the absolute differences have creases).
TEST(ZWarpFOMSlope, IsTheScoresDerivativeByEachCorner) {
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  Scene scene;
  ASSERT_NE(scene.pattern, nullptr);
  for (const Case& k : kCases) {
    double c[12], slope[12];
    Quad(k.u0, k.v0, k.u1, k.v1, k.w, c);
    ASSERT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, k.is3D, kPW, kPH, scene.rect, slope)) << k.name;
    double diff[12], largest = 0;
    const double h = 2e-4;  // uv units: 0.0064 px
    for (int j = 0; j < 12; ++j) {
      double up[12], down[12];
      std::copy(c, c + 12, up);
      std::copy(c, c + 12, down);
      up[j] += h, down[j] -= h;
      diff[j] = (scene.Score(up, k.is3D) - scene.Score(down, k.is3D)) / (2 * h);
      largest = std::max(largest, std::fabs(diff[j]));
    }
    ASSERT_GT(largest, 1) << k.name << ": the quad is off its minimum";
    for (int j = 0; j < 12; ++j) {
      if (!k.is3D && j % 3 == 2) {
        EXPECT_EQ(slope[j], 0) << k.name << " w without perspective";
        continue;
      }
      EXPECT_NEAR(slope[j], diff[j], 0.04 * largest) << k.name << " corner value " << j;
    }
  }
  ThePool = saved;
}

// The eight-wide rows agree with the plain double-precision ones, and 1
// and 15 threads give the same bits.
TEST(ZWarpFOMSlope, RowFormsAndThreadCounts) {
  ParallelPool* saved = ThePool;
  Scene scene;
  for (const Case& k : kCases) {
    double c[12];
    Quad(k.u0, k.v0, k.u1, k.v1, k.w, c);
    double got[3][12];
    ThePool = nullptr;
    ASSERT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, k.is3D, kPW, kPH, scene.rect, got[0]));
    ThePool = TestPool(15);
    ASSERT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, k.is3D, kPW, kPH, scene.rect, got[1]));
    ZWarpSlopePlain = true;
    ASSERT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, k.is3D, kPW, kPH, scene.rect, got[2]));
    ZWarpSlopePlain = false;
    double largest = 0;
    for (int j = 0; j < 12; ++j) largest = std::max(largest, std::fabs(got[2][j]));
    for (int j = 0; j < 12; ++j) {
      EXPECT_EQ(got[0][j], got[1][j]) << k.name << " " << j;
      if (ProcessorFeatures() & PF_AVX2) {
        EXPECT_NEAR(got[0][j], got[2][j], 1e-3 * largest) << k.name << " " << j;
      }
    }
  }
  ThePool = saved;
}

// Columns and rows outside the rectangle are never read; a quad that
// covers nothing, a view with its own weights and a plane without a scale
// have no slope.
TEST(ZWarpFOMSlope, ReadsOnlyTheRectangleAndRefusesWhatItCannotTake) {
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  Scene scene;
  const ZRect inner = {3, 2, kPW - 5, kPH - 4};
  ZImage* poisoned = ZImageNew(kPW, kPH, 2);
  poisoned->maxval = poisoned->white = 255;
  for (int y = 0; y < kPH; ++y)
    for (int x = 0; x < kPW; ++x) {
      const bool in = x >= inner.x0 && x <= inner.x1 && y >= inner.y0 && y <= inner.y1;
      poisoned->Row(y, 0)[x] = in ? scene.pattern->Row(y, 0)[x] : NAN;
      poisoned->Row(y, 1)[x] = in ? scene.pattern->Row(y, 1)[x] : NAN;
    }
  const Case& k = kCases[1];
  double c[12], clean[12], got[12];
  Quad(k.u0, k.v0, k.u1, k.v1, k.w, c);
  ASSERT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, kPW, kPH, inner, clean));
  ASSERT_TRUE(ZWarpFOMSlope(poisoned, scene.view, c, 1, kPW, kPH, inner, got));
  for (int j = 0; j < 12; ++j) EXPECT_EQ(got[j], clean[j]) << j;
  ZImageFree(poisoned);

  const double flat[4] = {1, 1, 1, 1};
  double off[12];
  Quad(3, 3, 4, 4, flat, off);
  EXPECT_FALSE(ZWarpFOMSlope(scene.pattern, scene.view, off, 0, kPW, kPH, scene.rect, got)) << "nothing covered";
  EXPECT_FALSE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, 1, kPH, scene.rect, got)) << "no plane scale";
  // Rectangles that keep no pixel of the pattern once clipped to it.
  const ZRect empty[] = {{0, kPH + 4, kPW - 1, kPH + 9}, {0, 9, kPW - 1, 4}, {kPW + 4, 0, kPW + 9, kPH - 1},
                         {9, 0, 4, kPH - 1}, {-9, -9, -4, -4}};
  for (const ZRect& r : empty)
    EXPECT_FALSE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, kPW, kPH, r, got)) << r.x0 << " " << r.y0;
  // One row or one column still has a slope.
  for (const ZRect& r : {ZRect{3, 10, kPW - 5, 10}, ZRect{12, 2, 12, kPH - 4}})
    EXPECT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, kPW, kPH, r, got)) << r.x0 << " " << r.y0;
  // A value that is not finite inside the rectangle, in the pattern or in
  // the frame, on either row form.
  for (const bool plain : {false, true}) {
    ZWarpSlopePlain = plain;
    const float kept = scene.pattern->Row(10, 1)[12];
    scene.pattern->Row(10, 1)[12] = NAN;
    EXPECT_FALSE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, kPW, kPH, scene.rect, got)) << plain;
    scene.pattern->Row(10, 1)[12] = kept;
    for (int y = 0; y < kH; ++y) scene.frame->Row(y, 0)[kW / 2] = INFINITY;
    EXPECT_FALSE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, kPW, kPH, scene.rect, got)) << plain;
    for (int y = 0; y < kH; ++y) scene.frame->Row(y, 0)[kW / 2] = 0;
  }
  ZWarpSlopePlain = false;
  ZImage* weighted = ZImageNew(kW, kH, 2);
  weighted->srcwid = kW, weighted->srchei = kH;
  ZSampler* own = View(weighted);
  EXPECT_FALSE(ZWarpSlopeFits(scene.pattern, own));
  EXPECT_FALSE(ZWarpFOMSlope(scene.pattern, own, c, 1, kPW, kPH, scene.rect, got));
  EXPECT_TRUE(ZWarpSlopeFits(scene.pattern, scene.view));
  std::free(own);
  ZImageFree(weighted);
  ThePool = saved;
}

// A pattern whose last row ends where readable memory ends: the last
// group of a row that does not start on a group boundary reads nothing
// past the rectangle (a read past it faults).
TEST(ZWarpFOMSlope, LastGroupStaysInsideTheRow) {
  ParallelPool* saved = ThePool;
  ThePool = nullptr;
  Scene scene;
  const long page = sysconf(_SC_PAGESIZE);
  const size_t bytes = sizeof(float) * scene.pattern->lstride * scene.pattern->hei;
  const size_t span = ((bytes + page - 1) / page + 1) * page;
  char* region = static_cast<char*>(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(region, MAP_FAILED);
  ASSERT_EQ(mprotect(region + span - page, page, PROT_NONE), 0);
  ZImage edge = *scene.pattern;
  edge.data = reinterpret_cast<float*>(region + span - page - bytes);
  std::memcpy(edge.data, scene.pattern->data, bytes);
  const Case& k = kCases[1];
  double c[12], got[2][12];
  Quad(k.u0, k.v0, k.u1, k.v1, k.w, c);
  const ZRect rect = {3, 0, kPW - 1, kPH - 1};
  for (const bool plain : {false, true}) {
    ZWarpSlopePlain = plain;
    EXPECT_TRUE(ZWarpFOMSlope(&edge, scene.view, c, 1, kPW, kPH, rect, got[0])) << plain;
    EXPECT_TRUE(ZWarpFOMSlope(scene.pattern, scene.view, c, 1, kPW, kPH, rect, got[1])) << plain;
    for (int j = 0; j < 12; ++j) EXPECT_EQ(got[0][j], got[1][j]) << plain << " " << j;
  }
  ZWarpSlopePlain = false;
  munmap(region, span);
  ThePool = saved;
}

}  // namespace
