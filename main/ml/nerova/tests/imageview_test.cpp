// Views on a region of an interleaved image: where their pixels start for
// rows stored either way, and the rects and layouts that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/tests/mltest.h"
#include "ml/nerova/tests/testhost.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::ImageImp;
using ML::Ptr;

TEST(ImageView, StartsAtTheRegionForRowsStoredEitherWay) {
  for (bool bottomUp : {false, true}) {
    // Placed at (10, 20) in its frame: the view's rect is in those
    // coordinates too.
    Ptr<Image> image(ML::Testing::TestImage::make(
        9, 7, DataType::F32, Image::RGBA, [](int x, int y, int c) { return 100 * y + 10 * x + c; },
        bottomUp, Image::Rect{10, 20, 19, 27}));
    const Image::Rect rect{13, 22, 18, 26};
    const Ptr<Image> view = ImageImp::makeNewImageView(image, rect);
    const int32_t rowBytes = image->getRowBytes();
    EXPECT_EQ(view->getData(),
              static_cast<uint8_t*>(image->getData()) + 2 * int64_t(rowBytes) + 16 * 3)
        << bottomUp;
    EXPECT_EQ(view->getRowBytes(), rowBytes);
    EXPECT_EQ(view->getRect().x0, 13);
    EXPECT_EQ(view->getRect().y1, 26);
    EXPECT_EQ(view->getChannelFormat(), Image::RGBA);
    EXPECT_EQ(view->getDataType(), static_cast<int32_t>(DataType::F32));
    EXPECT_EQ(view->getMemoryLayout(), Image::HWC);
    // The view's top-left sample is the image's at (3, 2).
    float first;
    std::memcpy(&first, view->getData(), 4);
    EXPECT_EQ(first, 230.0f) << bottomUp;
  }
}

TEST(ImageView, ItsOwnRectAnswersTheImageItself) {
  Ptr<Image> image(
      ML::make<ImageImp>(Image::Rect{0, 0, 8, 8}, Image::RGB, Image::CHW, DataType::F32));
  EXPECT_EQ(ImageImp::makeNewImageView(image, {0, 0, 8, 8}).get(), image.get());
}

TEST(ImageView, RectsBeyondTheImageOrInvertedAreRefused) {
  std::vector<uint8_t> pixels(8 * 6 * 3);
  Ptr<Image> image(ML::make<ImageImp>(Image::Rect{2, 3, 10, 9}, Image::BGR, Image::HWC,
                                      DataType::U8, pixels.data(), 0, 0));
  const Image::Rect refused[] = {
      {1, 3, 10, 9}, {2, 2, 10, 9}, {2, 3, 11, 9}, {2, 3, 10, 10},  // one pixel wider
      {6, 3, 5, 9},  {2, 7, 10, 6},                                 // inverted
  };
  for (const Image::Rect& r : refused)
    EXPECT_EQ(errorOf([&] { ImageImp::makeNewImageView(image, r); }),
              "new rectangle for image view must be smaller than original rectangle!")
        << r.x0 << "," << r.y0 << "->" << r.x1 << "," << r.y1;
  // An empty view at an edge is inside.
  EXPECT_EQ(errorOf([&] { ImageImp::makeNewImageView(image, {10, 9, 10, 9}); }), "");
}

TEST(ImageView, PlanarImagesHaveNoViews) {
  Ptr<Image> image(
      ML::make<ImageImp>(Image::Rect{0, 0, 8, 8}, Image::RGB, Image::CHW, DataType::F32));
  EXPECT_EQ(errorOf([&] {
              ImageImp::makeNewImageView(image, {0, 0, 4, 4});
            }),
            "TODO: implement makeNewImageView for CHW image!");
}

TEST(ImageView, APlaceholderWithoutPixelsGivesOneWithoutPixels) {
  Ptr<Image> image(
      ML::make<ImageImp>(Image::Rect{0, 0, 8, 8}, Image::BGR, Image::HWC, DataType::U8));
  const Ptr<Image> view = ImageImp::makeNewImageView(image, {2, 2, 6, 6});
  EXPECT_EQ(view->getData(), nullptr);
  EXPECT_EQ(view->getRect().x1, 6);
}

}  // namespace
