// The up-samplers over a real shot: its frames come through the shot's
// images (a shot without frames yet reads as the missing-image colour).
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpufeatures.h"
#include "prep/resampletab.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "tracker/upsample.h"

namespace {

TEST(ShotUpsample, EveryUpsamplerReadsTheShotsFrame) {
  DetectProcessorFeatures();
  BuildLanczos2Tables();
  BuildLanczos3Tables();
  BuildMitchellTables();
  TheUpsampleWeights = {Lanczos2Table16, Lanczos3Table16, MitchellTable16};
  InstallShotImages(kShotImagesOfShots);  // as start-up does
  QilI scene(1);
  NewScene(&scene);
  ShotImages* images = scene.GetShotImages(0);
  ASSERT_NE(images, nullptr);
  RECT one = {10, 10, 11, 11};
  ImageRegion16* source = images->GetRegion16(0, &one);
  EXPECT_EQ(source->fullWidth, 1920);
  EXPECT_EQ(source->stride, 4);
  uint16_t px[4];
  std::memcpy(px, source->At(10, 10), 8);
  ReleaseImageRegion16(source);

  typedef ImageRegion16* (*Upsampler)(ShotImages*, int, const RECT&, int, int, int, ImageRegion16*);
  struct Case {
    Upsampler up;
    int hrz;
  } cases[] = {
      {UpsampleRegionBilinear4, 4}, {UpsampleRegionBilinear8, 8}, {UpsampleRegionLanczos2, 4},
      {UpsampleRegionLanczos3, 8},  {UpsampleRegionMitchell, 4},
  };
  for (const Case& c : cases) {
    RECT r = {40, 40, 57, 53};
    ImageRegion16* out = c.up(images, 0, r, c.hrz, -1, -1, nullptr);  // size from the shot
    ASSERT_EQ(out->width, 17);
    ASSERT_EQ(out->height, 13);
    // A flat frame stays flat under every kernel: the weights sum to one.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(out->At(x, y)[ch], px[ch]) << x << "," << y;
    ReleaseImageRegion16(out);
  }
}

}  // namespace
