// The feature panel's pictures of a frame: the blip filter keeps the level
// of a flat frame inside its border and blanks the border, and a flat frame
// has no gradient and no chains to show.
#include "tracker/blipdisplay.h"

#include <cstdlib>

#include "tracker/blipfilt.h"
#include "tracker/tests/blipscene.h"

namespace {

using BlipDisplayTest = BlipSceneTest;

TEST_F(BlipDisplayTest, AFlatFrameKeepsItsLevelAndShowsNoEdges) {
  BlipImage* grey = GetBlipSourceImage(&scene, 0, 0, nullptr);
  ASSERT_NE(grey, nullptr);
  const int w = grey->w, h = grey->h, level = grey->Row(h / 2)[w / 2] >> 8;
  FreeBlipImage(grey);
  const int stride = (3 * w + 3) & ~3;
  BITMAPINFOHEADER header{};
  uint8_t* pixels = nullptr;
  ASSERT_TRUE(MakeBlipFilterDIB(&scene, 0, 0, 9, 9, &header, &pixels));
  EXPECT_EQ(header.biWidth, w);
  EXPECT_EQ(header.biHeight, h);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_NEAR(pixels[static_cast<size_t>(h / 2) * stride + 3 * (w / 2)], level, 1);
  EXPECT_EQ(pixels[0], 0);  // the filter's border
  free(pixels);
  for (int kind : {5, 6}) {
    ASSERT_TRUE(MakeEdgeDIB(&scene, 0, 0, &header, &pixels, kind)) << kind;
    EXPECT_EQ(header.biWidth, w);
    int lit = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) lit += pixels[static_cast<size_t>(y) * stride + x] != 0;
    EXPECT_EQ(lit, 0) << kind;
    free(pixels);
  }
}

}  // namespace
