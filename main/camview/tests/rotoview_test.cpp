// The camera view's roto display: with roto mode on, the overlay shades
// what the view's object does not own on the 8-bit, 16-bit and float
// paths while the kept pixel buffer stays the plain frame; with the alpha
// channel the roto matte is shown instead of the image's alpha.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camview/camgamma.h"
#include "camview/camroto.h"
#include "camview/tests/camtest.h"
#include "roto/rotooverlay.h"
#include "roto/tests/rotohelp.h"
#include "scene/shotaxs.h"
#include "scene/shots/shotimages.h"

namespace {

constexpr int kSize = 40;

void GreyMatte(QilI*, int, int, int, ImgBuffer* image) {
  std::vector<uint8_t> row(static_cast<size_t>(image->Wid()) * 3, 200);
  for (int y = 0; y < image->Hei(); ++y) image->PutRow8(0, y, image->Wid(), row.data());
}

class RotoViewTest : public CamTest {
 protected:
  void SetUp() override {
    InstallShotImages(kShotImagesOfShots);
    CamTest::SetUp();
    SetAspect(1.0);
    MakeView(kSize, kSize, kSize, kSize);
    CamRotoHooks hooks;
    hooks.rotoMatte = GreyMatte;
    hooks.overlay = OverlayRotoMatte;
    InstallCamRotoHooks(hooks);
    // The camera owns the top half of the picture.
    AddRotoSpline(scene, cam.row, {{-3, -3}, {3, -3}, {3, 0}, {-3, 0}});
  }
  void TearDown() override {
    InstallCamRotoHooks(CamRotoHooks{});
    CamTest::TearDown();
  }
  // The blue, green, red bytes of image pixel (x, y).
  static void Bgr(const BITMAPINFOHEADER& h, const uint8_t* pixels, int x, int y, int out[3]) {
    const DibPixelLayout l = DibLayoutOf(h);
    const uint8_t* p = pixels + static_cast<size_t>(h.biHeight - 1 - y) * l.stride + x * l.bytesPerPixel;
    out[0] = p[2 - l.redByte];
    out[1] = p[1];
    out[2] = p[l.redByte];
  }
};

ImgBuffer* FloatQuadrants(int w, int h) {
  ImgBuffer* deep = QuadrantFrame(w, h);
  ImgBuffer* f = NewGenericFloat(w, h, nullptr, 1, 1.0f);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    deep->GetRow8(0, y, w, row.data());
    f->PutRow8(0, y, w, row.data());
  }
  delete deep;
  return f;
}

TEST_F(RotoViewTest, TheOverlayShadesEveryPathAndKeepsThePlainFrame) {
  struct Case {
    const char* what;
    int depth;  // 0 8-bit, 1 16-bit, 2 float
    double gamma, alpha;
  };
  const Case cases[] = {{"8-bit", 0, 1.0, 1.0}, {"8-bit, 44%", 0, 1.0, 0.44},
                        {"16-bit, gamma", 1, 1.2, 1.0}, {"float, gamma", 2, 1.2, 1.0}};
  const uint32_t c2 = static_cast<uint32_t>(PrefColor(293));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ImgBuffer* frame = k.depth == 2 ? FloatQuadrants(kSize, kSize) : QuadrantFrame(kSize, kSize, k.depth == 1);
    view->gamma = k.gamma;
    view->rotoAlpha = k.alpha;
    BITMAPINFOHEADER plainH{}, h{};
    uint8_t *plain = nullptr, *shaded = nullptr;
    bool kept = false;
    view->rotoMode = 0;
    ASSERT_TRUE(view->PrepareFrame(frame, &plainH, &plain, &kept));
    const size_t bytes = static_cast<size_t>(DibLayoutOf(plainH).stride) * kSize;
    std::vector<uint8_t> copy(plain, plain + bytes);
    if (!kept) free(plain);
    view->rotoMode = 1;
    ASSERT_TRUE(view->PrepareFrame(frame, &h, &shaded, &kept));
    EXPECT_FALSE(kept);  // the shaded copy is the caller's
    int a[3], b[3];
    Bgr(h, shaded, 10, 5, a);  // owned: as the plain frame
    Bgr(plainH, copy.data(), 10, 5, b);
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
    // (2 ^ 30) & 16 != 0: the second checker colour, blended at the opacity.
    Bgr(h, shaded, 2, 30, a);
    Bgr(plainH, copy.data(), 2, 30, b);
    const int opacity = static_cast<int>(std::lround(k.alpha * 256));
    const int rgb[3] = {static_cast<int>(c2 >> 16 & 0xFF), static_cast<int>(c2 >> 8 & 0xFF),
                        static_cast<int>(c2 & 0xFF)};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i] * (256 - opacity) / 256 + rgb[i] * opacity / 256) << i;
    free(shaded);
    // The buffer kept for the next paint holds the plain frame.
    if (view->pixelBuffer && k.depth == 0) {
      EXPECT_EQ(std::memcmp(view->pixelBuffer, copy.data(), bytes), 0);
    }
    delete frame;
  }
  view->gamma = 1.0;
  view->rotoMode = 0;
}

TEST_F(RotoViewTest, TheAlphaChannelShowsTheRotoMatte) {
  ImgBuffer* frame = QuadrantFrame(kSize, kSize);
  view->channel = 5;
  struct Case {
    int rotoMode, grey;
  };
  const Case cases[] = {{1, 200}, {0, 255}};  // the matte; else the frame's own (opaque) alpha
  for (const Case& k : cases) {
    view->rotoMode = k.rotoMode;
    BITMAPINFOHEADER h{};
    uint8_t* pixels = nullptr;
    bool kept = true;
    ASSERT_TRUE(view->PrepareFrame(frame, &h, &pixels, &kept));
    EXPECT_FALSE(kept);
    EXPECT_EQ(h.biBitCount, 24);
    int bgr[3];
    Bgr(h, pixels, 1, 1, bgr);
    EXPECT_EQ(bgr[1], k.grey) << k.rotoMode;
    free(pixels);
  }
  view->channel = 0;
  view->rotoMode = 0;
  delete frame;
}

TEST_F(RotoViewTest, WithoutTheRotoServicesTheImageIsShownAsItIs) {
  InstallCamRotoHooks(CamRotoHooks{});
  ImgBuffer* frame = QuadrantFrame(kSize, kSize);
  view->rotoMode = 1;
  BITMAPINFOHEADER h{};
  uint8_t* pixels = nullptr;
  bool kept = false;
  ASSERT_TRUE(view->PrepareFrame(frame, &h, &pixels, &kept));
  EXPECT_TRUE(kept);
  EXPECT_EQ(pixels, view->pixelBuffer);
  view->rotoMode = 0;
  delete frame;
}

}  // namespace
