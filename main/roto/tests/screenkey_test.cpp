// A synthetic 640 x 360 green screen with six patches in front of it, keyed
// from the colour the automatic key finds: the matte matches the screen,
// agrees with OpenCV's HSV range test on every clean region and with
// ffmpeg's chromakey filter away from the patches' edges, and blips on the
// patches are dropped while those on the screen stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "roto/blipkey.h"
#include "roto/greenkey.h"
#include "roto/greenmatte.h"
#include "roto/tests/keytest.h"
#include "scene/objaxs.h"
#include "testing/testutil.h"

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

bool OnPatch(int x, int y) {
  for (const KeyPatch& p : kPatches)
    if (x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1) return true;
  return false;
}

class ScreenKeyTest : public KeyTest {
 protected:
  // Shot 0 shows the screen, keyed from the colour the automatic key
  // finds; answers our matte (255 kept, 0 keyed), top row first, and the
  // picture's BGR bytes in `bgr`.
  std::vector<uint8_t> KeyTheScreen(std::vector<uint8_t>* bgr) {
    ImgBuffer* picture = Picture(kW, kH, kScreen, kPatches);
    bgr->resize(3 * static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) picture->GetRow8(0, y, kW, &(*bgr)[3 * static_cast<size_t>(y) * kW]);
    std::vector<uint8_t> matte;
    UseFrame(picture);
    scene.ResetShotGreenScreen(0);
    GreenScreenKey key;
    SetupGreenScreenKey(&key, &scene, 0, 256);
    AutoSetKeyColor(key, 0);
    ImgBuffer* frame = scene.GetShotImages(0)->GetFrame(0, 0);
    EXPECT_NE(frame, nullptr);
    if (!frame) return matte;
    ImgBuffer* image = frame->Clone();
    frame->Release();
    const ObjRef camera{cam.row};
    ComputeGreenScreenAlpha(&scene, &camera, 0, image, nullptr, 0);
    matte.resize(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) image->GetAlphaRow(0, y, kW, &matte[static_cast<size_t>(y) * kW]);
    delete image;
    return matte;
  }
};

TEST_F(ScreenKeyTest, SixPatchesOnAGreenScreen) {
  std::vector<uint8_t> bgr;
  const std::vector<uint8_t> matte = KeyTheScreen(&bgr);
  ASSERT_EQ(matte.size(), static_cast<size_t>(kW) * kH);
  // OpenCV's view of the same pixels: green hues, saturated and bright.
  cv::Mat hsv, cvMask;
  cv::cvtColor(cv::Mat(kH, kW, CV_8UC3, bgr.data()), hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(35, 100, 100), cv::Scalar(85, 255, 255), cvMask);
  long both = 0, either = 0, disagree = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool onPatch = OnPatch(x, y), keyed = matte[static_cast<size_t>(y) * kW + x] == 0;
      both += keyed && !onPatch;
      either += keyed || !onPatch;
      disagree += keyed != (cvMask.at<uint8_t>(y, x) != 0);
    }
  }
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


// ffmpeg's chromakey filter on the same screen (full-resolution chroma, the
// screen's colour as its key, similarity 0.1, no blend) gives alpha 0 where
// our key keys and 255 elsewhere, on every pixel whose 3 x 3 neighbourhood
// is one colour: the filter averages its distance over that neighbourhood.
TEST_F(ScreenKeyTest, AgreesWithFfmpegsChromakeyOnCleanPixels) {
  if (access("/usr/bin/ffmpeg", X_OK) != 0) GTEST_SKIP() << "ffmpeg is not installed";
  std::vector<uint8_t> bgr;
  const std::vector<uint8_t> matte = KeyTheScreen(&bgr);
  ASSERT_EQ(matte.size(), static_cast<size_t>(kW) * kH);
  std::string rgb(bgr.size(), '\0');
  for (size_t i = 0; i < bgr.size(); i += 3) {
    rgb[i] = static_cast<char>(bgr[i + 2]);
    rgb[i + 1] = static_cast<char>(bgr[i + 1]);
    rgb[i + 2] = static_cast<char>(bgr[i]);
  }
  const std::string dir = MakeTempDir("chromakey"), in = dir + "/screen.rgb", out = dir + "/alpha.gray";
  WriteTextFile(in, rgb);
  char key[16];
  std::snprintf(key, sizeof key, "0x%02X%02X%02X", kScreen[0], kScreen[1], kScreen[2]);
  const std::string command = "/usr/bin/timeout 60 /usr/bin/ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgb24 -s " +
                              std::to_string(kW) + "x" + std::to_string(kH) + " -i '" + in +
                              "' -vf 'format=yuva444p,chromakey=color=" + key +
                              ":similarity=0.1:blend=0,alphaextract' -frames:v 1 -f rawvideo -pix_fmt gray -y '" +
                              out + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string alpha = ReadTextFile(out);
  ASSERT_EQ(alpha.size(), static_cast<size_t>(kW) * kH);
  const auto clean = [](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (OnPatch(x + dx, y + dy) != OnPatch(x, y)) return false;
    return true;
  };
  long compared = 0, disagree = 0, keyed = 0;
  for (int y = 1; y + 1 < kH; ++y) {
    for (int x = 1; x + 1 < kW; ++x) {
      if (!clean(x, y)) continue;
      const size_t i = static_cast<size_t>(y) * kW + x;
      const uint8_t theirs = static_cast<uint8_t>(alpha[i]);
      ++compared;
      keyed += theirs == 0;
      disagree += (matte[i] == 0) != (theirs == 0) || (theirs != 0 && theirs != 255);
    }
  }
  EXPECT_GT(keyed, compared / 2);
  EXPECT_LT(keyed, compared);
  EXPECT_EQ(disagree, 0);
}

}  // namespace
