// Roto layers of spline rows: image-based layers read the frame's alpha
// file (green above 128 inside), outline rows give their spline.
#include "roto/rotolayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camview/tests/camtest.h"
#include "image/factory.h"
#include "image/writerchoice.h"
#include "roto/tests/rotohelp.h"
#include "scene/shots/shotimages.h"
#include "testing/testutil.h"

namespace {

class RotoLayerTest : public CamTest {
 protected:
  // A spline row of layer type `type` on the alpha file.
  int AlphaRow(const std::string& file, int type, int invert) {
    const int sp = AddRotoSpline(scene, cam.row, {});
    scene.SetInt(type, A_SPLINE, sp, SplF::LayerType);
    scene.SetString(file.c_str(), A_SPLINE, sp, SplF::AlphaFile);
    scene.SetInt(invert, A_SPLINE, sp, SplF::Inverted);
    return sp;
  }
};

// The alpha file is as big as the shot; its left half has green 128, its
// right half 129 (the other channels say the opposite, and are not read).
TEST_F(RotoLayerTest, ImageLayerIsInsideAboveGreen128) {
  SetAspect(1.0);
  int W = 1920, H = 1080;
  if (ShotImages* images = scene.GetShotImages(0)) images->GetSize(&W, &H);
  const std::string file = MakeTempDir("rotolayer") + "/matte_0001.bmp";
  ImgBuffer* img = NewGeneric24(W, H, nullptr, 0);
  std::vector<uint8_t> row(3 * W);
  for (int x = 0; x < W; ++x) {
    const bool right = x >= W / 2;
    row[3 * x] = row[3 * x + 2] = right ? 0 : 255;
    row[3 * x + 1] = right ? 129 : 128;
  }
  for (int y = 0; y < H; ++y) img->PutRow8(0, y, W, row.data());
  ASSERT_EQ(WriteImageFile(file.c_str(), img, nullptr, 1.0), 1);
  img->AddRef();
  img->Release();

  const struct {
    int type, invert;
    double u, v;
    bool in;
  } cases[] = {
      {2, 0, 0.5, 0, true},   {2, 0, -0.5, 0, false}, {1, 0, 0.5, 0.9, true},
      {2, 1, 0.5, 0, false},  {2, 1, -0.5, 0, true},
      // Outside the image: the invert flag.
      {2, 0, 1.5, 0, false},  {2, 1, 1.5, 0, true},   {2, 1, 0.5, -1.5, true},
  };
  for (const auto& c : cases) {
    const auto layer = MakeRotoLayer(&scene, AlphaRow(file, c.type, c.invert), 0);
    EXPECT_EQ(layer->Contains(c.u, c.v), c.in) << c.type << " " << c.invert << " " << c.u << "," << c.v;
  }
  // A missing file: nothing inside, everything when inverted.
  EXPECT_FALSE(MakeRotoLayer(&scene, AlphaRow(file + ".gone", 2, 0), 0)->Contains(0.5, 0));
  EXPECT_TRUE(MakeRotoLayer(&scene, AlphaRow(file + ".gone", 2, 1), 0)->Contains(0.5, 0));
}

TEST_F(RotoLayerTest, OutlineRowGivesItsSpline) {
  const int sp = AddRotoSpline(scene, cam.row, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const RotoKey handle{1, 1, 0};
  scene.Set(DT_ROTOKEY, &handle, sizeof handle, A_SPLINEVTX, sp, 1, 0);
  const auto layer = MakeRotoLayer(&scene, sp, 0);
  EXPECT_NE(dynamic_cast<scene::Spline*>(layer.get()), nullptr);
  EXPECT_TRUE(layer->Contains(0.5, 0.5));
  EXPECT_FALSE(layer->Contains(1.5, 0.5));
}

}  // namespace
