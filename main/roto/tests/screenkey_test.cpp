// A synthetic 640 x 360 green screen with six patches in front of it, keyed
// from the colour the automatic key finds: the matte matches the screen,
// agrees with OpenCV's HSV range test on every clean region, and blips on
// the patches are dropped while those on the screen stay.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "roto/blipkey.h"
#include "roto/greenkey.h"
#include "roto/greenmatte.h"
#include "roto/tests/keytest.h"
#include "scene/objaxs.h"

namespace {

constexpr int kW = 640, kH = 360;
// The screen is the most saturated colour in the picture, as it is on set:
// the automatic key weighs strongly coloured cells more.
const uint8_t kScreen[3] = {30, 200, 40};
const std::vector<KeyPatch> kPatches = {
    {40, 40, 140, 140, 200, 40, 40},     {200, 40, 300, 140, 220, 170, 140},  // red, skin
    {360, 40, 460, 140, 60, 80, 160},    {500, 200, 600, 300, 128, 128, 128},  // blue, grey
    {40, 220, 140, 320, 240, 240, 240},  {220, 220, 320, 320, 20, 30, 20},     // white, dark
};

class ScreenKeyTest : public KeyTest {};

TEST_F(ScreenKeyTest, SixPatchesOnAGreenScreen) {
  ImgBuffer* picture = Picture(kW, kH, kScreen, kPatches);
  // OpenCV's view of the same pixels: green hues, saturated and bright.
  cv::Mat bgr(kH, kW, CV_8UC3), hsv, cvMask;
  for (int y = 0; y < kH; ++y) picture->GetRow8(0, y, kW, bgr.ptr<uint8_t>(y));
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(35, 100, 100), cv::Scalar(85, 255, 255), cvMask);
  UseFrame(picture);
  scene.ResetShotGreenScreen(0);
  GreenScreenKey key;
  SetupGreenScreenKey(&key, &scene, 0, 256);
  AutoSetKeyColor(key, 0);

  ImgBuffer* frame = scene.GetShotImages(0)->GetFrame(0, 0);
  ASSERT_NE(frame, nullptr);
  ImgBuffer* image = frame->Clone();
  frame->Release();
  const ObjRef camera{cam.row};
  ComputeGreenScreenAlpha(&scene, &camera, 0, image, nullptr, 0);
  long both = 0, either = 0, disagree = 0;
  std::vector<uint8_t> alpha(kW);
  for (int y = 0; y < kH; ++y) {
    image->GetAlphaRow(0, y, kW, alpha.data());
    for (int x = 0; x < kW; ++x) {
      bool onPatch = false;
      for (const KeyPatch& p : kPatches) onPatch |= x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1;
      const bool keyed = alpha[x] == 0;
      both += keyed && !onPatch;
      either += keyed || !onPatch;
      disagree += keyed != (cvMask.at<uint8_t>(y, x) != 0);
    }
  }
  delete image;
  EXPECT_GE(static_cast<double>(both) / either, 0.999);
  EXPECT_EQ(disagree, 0);

  // Blips at the patches' centres go; the screen's between them stay.
  Tab<Blip> blips;
  const auto add = [&blips](double x, double y) {
    Blip b = kDefaultBlip;
    b.u = static_cast<float>((x + 0.5) * 2 / kW - 1);
    b.v = static_cast<float>((y + 0.5) * 2 / kH - 1);
    blips.Add(b);
  };
  for (const KeyPatch& p : kPatches) add((p.x0 + p.x1) / 2.0, (p.y0 + p.y1) / 2.0);
  add(170, 180);
  add(420, 330);
  int32_t histogram[1] = {8};
  FilterBlipsByGreenScreen(&scene, 0, 0, &blips, 0, histogram, 1, 6);
  ASSERT_EQ(blips.Count(), 2);
  EXPECT_NEAR((blips[0].u + 1) / 2 * kW - 0.5, 170, 1e-3);
  EXPECT_NEAR((blips[1].u + 1) / 2 * kW - 0.5, 420, 1e-3);
  EXPECT_EQ(histogram[0], 2);
}

}  // namespace
