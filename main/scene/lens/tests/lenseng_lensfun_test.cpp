// The stereographic, equisolid and orthographic fisheyes against lensfun's
// fisheye-to-rectilinear remapping: for each pixel of the rectilinear image
// lensfun gives its place in the fisheye image, which is the engine's
// distort. Pixel centres lie at ((W - 1) / 2, (H - 1) / 2); lensfun's focal
// length in pixels spans half of hypot(W - 1, H - 1) per half-diagonal of
// the 36 x 24 mm frame. Lensfun answers in floats, hence the tolerance.
#include <gtest/gtest.h>
#include <lensfun.h>

#include <cmath>

#include "scene/lens/lenseng.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr double kA = double(kW) / kH, kFocalMm = 10;

TEST(LensEngineLensfun, FisheyesAsTheRectilinearRemap) {
  const struct {
    int model;
    lfLensType type;
  } cases[] = {{9, LF_FISHEYE_STEREOGRAPHIC}, {11, LF_FISHEYE_EQUISOLID}, {12, LF_FISHEYE_ORTHOGRAPHIC}};
  const double focalPx = kFocalMm / (std::hypot(36.0, 24.0) / 2) * std::hypot(kW - 1.0, kH - 1.0) / 2;
  const double hd = std::hypot(double(kW), double(kH)) / 2;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.model);
    lfLens lens;
    lens.Type = k.type;
    lens.CropFactor = 1;
    lens.AspectRatio = 1.5;
    lens.MinFocal = lens.MaxFocal = kFocalMm;
    lfModifier mod(&lens, 1, kW, kH);
    ASSERT_EQ(mod.Initialize(&lens, LF_PF_F32, kFocalMm, 8, 1000, 1, LF_RECTILINEAR, LF_MODIFY_GEOMETRY, false),
              LF_MODIFY_GEOMETRY);
    LensParams p;
    p.type = k.model;
    for (int i = 0; i < 23; i++) p.params[i] = AdvLensParamDefault(k.model, i);
    p.params[4] = hd / focalPx;  // Scale
    SolverLensEng e;
    SolverLensEng::Init(&e, p, kA);
    const double F = 2 * focalPx / kW;
    for (int py = 20; py < kH; py += 130)
      for (int px = 20; px < kW; px += 190) {
        float fish[2];
        ASSERT_TRUE(mod.ApplyGeometryDistortion(px, py, 1, 1, fish));
        const double x = (px - (kW - 1) / 2.0) / (kW / 2.0), y = (py - (kH - 1) / 2.0) / (kH / 2.0);
        double out[2];
        int valid = 0;
        e.Distort(&valid, x, y, F, out);
        SCOPED_TRACE(testing::Message() << "at " << px << ", " << py);
        EXPECT_EQ(valid, 1);
        EXPECT_NEAR(out[0] * kW / 2 + (kW - 1) / 2.0, fish[0], 5e-4);
        EXPECT_NEAR(out[1] * kH / 2 + (kH - 1) / 2.0, fish[1], 5e-4);
      }
  }
}

}  // namespace
