// Roto mattes of real outlines on a 1920 x 1080 shot: a smooth circle, a
// star and a figure-eight that cross themselves, and a sliver thinner than
// a pixel match Cairo's non-antialiased winding-rule fill of the same
// sampled polygons, except for pixel centres within Cairo's precision of an
// edge; the camera's full-frame spline; the benchmark's four-blob matte
// at 3840 x 2160, the same on one thread and on a pool.
#include "roto/rotomatte.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "roto/access/rotoaccess.h"
#include "roto/spline.h"
#include "camview/tests/camtest.h"
#include "roto/tests/rotohelp.h"
#include "scene/objaxs.h"
#include "scene/shots/shotimages.h"

namespace {

// Cairo rounds the vertices, and the crossings of its rows, to 1/256 pixel.
constexpr double kCairoPrecision = 2.0 / 256;

class RotoMatteTest : public CamTest {
 protected:
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);
    CamTest::SetUp();
    scene.GetShotImages(0)->GetSize(&W, &H);
    A = scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  }
  // The object's matte at frame 0 as w x h bytes (the shot's size unless given).
  std::vector<uint8_t> Matte(int object, int w = 0, int h = 0) {
    const int W = w ? w : this->W, H = h ? h : this->H;
    ImgBuffer* image = NewGeneric24(W, H, nullptr, 1);
    const ObjRef o{object};
    ComputeRotoAlpha(&scene, 0, &o, 0, image, 0);
    std::vector<uint8_t> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y) image->GetAlphaRow(0, y, W, &out[static_cast<size_t>(y) * W]);
    delete image;
    return out;
  }
  // The samples of the spline in pixel units, where pixel centres lie at
  // half-integers (the matte tests pixel centres; the outline is in
  // coordinates scaled by (W - 1) / W and (H - 1) / H).
  std::vector<std::pair<double, double>> PixelPolygon(int spline) {
    const scene::Spline outline(&scene, spline, 0, 0.001);
    std::vector<std::pair<double, double>> out;
    for (const scene::UV& s : outline.Samples())
      out.emplace_back((s.u / (A * (W - 1.0) / W) + 1) * W / 2, (s.v / ((H - 1.0) / H) + 1) * H / 2);
    return out;
  }
  std::vector<uint8_t> CairoFill(const std::vector<std::pair<double, double>>& polygon) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (const auto& p : polygon) cairo_line_to(cr, p.first, p.second);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<uint8_t> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = data[y * stride + x] ? 255 : 0;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
  }
  static double EdgeDistance(const std::vector<std::pair<double, double>>& polygon, double x, double y) {
    double best = 1e30;
    for (size_t i = 0; i + 1 < polygon.size(); ++i) {
      const double ax = polygon[i].first, ay = polygon[i].second;
      const double dx = polygon[i + 1].first - ax, dy = polygon[i + 1].second - ay;
      const double len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
    }
    return best;
  }

  int W = 0, H = 0;
  double A = 1;
};

TEST_F(RotoMatteTest, MattesMatchCairosWindingFill) {
  std::vector<std::pair<float, float>> star, eight;
  for (int k = 0; k < 5; ++k) {
    const double t = k * 4 * M_PI / 5 + 0.3;
    star.emplace_back(static_cast<float>(0.8 * std::cos(t) * A), static_cast<float>(0.8 * std::sin(t)));
  }
  for (int k = 0; k < 24; ++k) {
    const double t = k * 2 * M_PI / 24;
    eight.emplace_back(static_cast<float>(0.9 * std::sin(t) * A), static_cast<float>(0.7 * std::sin(2 * t)));
  }
  const struct {
    const char* what;
    std::function<int()> make;
  } cases[] = {
      {"circle", [&] { return scene.CreateSpline(0, SplineShape::Circle(-0.6 * A, -0.1, 0.5 * A, 0.3)); }},
      {"star", [&] { return AddRotoSpline(scene, cam.row, star); }},
      {"figure-eight", [&] { return AddRotoSpline(scene, cam.row, eight); }},
      {"sliver", [&] { return AddRotoSpline(scene, cam.row, {{-0.9f, -0.5f}, {0.9f, 0.4f}, {0.9f, 0.4007f}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the case's spline takes part.
    for (int k = 0, n = scene.GetSafeCount(A_SHOT, 0, ShotF::Splines); k < n; ++k)
      scene.SetInt(-1, A_SHOT, 0, ShotF::Splines, k);
    const int sp = c.make();
    scene.SetSplineObject(sp, cam);
    const std::vector<std::pair<double, double>> polygon = PixelPolygon(sp);
    const std::vector<uint8_t> ours = Matte(cam.row), cairo = CairoFill(polygon);
    int inside = 0, far = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const size_t i = static_cast<size_t>(y) * W + x;
        inside += ours[i] != 0;
        if (ours[i] != cairo[i] && EdgeDistance(polygon, x + 0.5, y + 0.5) > kCairoPrecision) ++far;
      }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(far, 0);
  }
}

TEST_F(RotoMatteTest, TheFullFrameSplineIsTheCamerasOnly) {
  const int sp = scene.CreateSpline(0, SplineShape::FullFrame());
  scene.SetSplineObject(sp, cam);
  const ObjRef moving = scene.NewObject(1);
  const struct {
    int object, value;
  } cases[] = {{cam.row, 255}, {moving.row, 0}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> matte = Matte(c.object);
    long wrong = 0;
    for (uint8_t m : matte) wrong += m != c.value;
    EXPECT_EQ(wrong, 0) << c.object;
  }
}

// The matte of the benchmark's shapes, as first made row by row on one
// thread (its FNV-1a hash and its count of inside pixels): a faster fill
// must not change a single byte, on one thread or on a pool.
TEST_F(RotoMatteTest, TheFourBlobMatteIsUnchanged) {
  for (int k = 0, n = scene.GetSafeCount(A_SHOT, 0, ShotF::Splines); k < n; ++k)
    scene.SetInt(-1, A_SHOT, 0, ShotF::Splines, k);
  AddFourRotoBlobs(scene, cam.row);
  // Workers never end, so the pool outlives the test.
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 4);
    return p;
  }();
  ParallelPool* const before = ThePool;
  for (ParallelPool* p : {static_cast<ParallelPool*>(nullptr), pool}) {
    SCOPED_TRACE(p ? "pool" : "one thread");
    ThePool = p;
    const std::vector<uint8_t> matte = Matte(cam.row, 3840, 2160);
    uint64_t hash = 14695981039346656037ull;
    long inside = 0;
    for (uint8_t m : matte) {
      hash = (hash ^ m) * 1099511628211ull;
      inside += m == 255;
    }
    EXPECT_EQ(inside, 4935497L);
    EXPECT_EQ(hash, 14842160727997333214ull);
  }
  ThePool = before;
}

}  // namespace
