// The stereo combines of two eye pictures, and a frame rendered mono or in
// stereo in an offscreen view.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/parallel.h"
#include "persp/perspect.h"
#include "persp/tests/perspmeshgl.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

std::vector<uint8_t> Fill(int n, Rgba p) {
  std::vector<uint8_t> v(size_t(n) * 4);
  for (int i = 0; i < n; i++) std::copy(p.begin(), p.end(), v.begin() + 4 * i);
  return v;
}

Rgba At(const std::vector<uint8_t>& v, int i) { return {v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]}; }

// Three pixels, so that the pairwise loop's odd last pixel is covered.
TEST(PerspStereoCombine, AnaglyphsTakeTheirChannelsFromTheirEyes) {
  const struct {
    const char* name;
    int mode;
    Rgba left, right, want;
  } cases[] = {
      {"default: red right, blue left", 49, {0, 0, 255, 255}, {255, 0, 0, 255}, {255, 0, 255, 255}},
      {"default: eyes swapped give black", 49, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}},
      {"a channel from both eyes is their or", 0x09, {0x0F, 9, 9, 255}, {0xF0, 9, 9, 255}, {0xFF, 0, 0, 255}},
      {"grey, red from the left on white", 0x48, {255, 255, 255, 255}, {255, 255, 255, 7}, {191, 191, 191, 7}},
      {"grey, red from the left on black", 0x48, {255, 255, 255, 255}, {0, 0, 0, 9}, {191, 0, 0, 9}},
      {"grey from right only", 0x47, {255, 255, 255, 255}, {40, 80, 120, 255}, {60, 60, 60, 255}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> left = Fill(3, c.left);
    std::vector<uint8_t> right = Fill(3, c.right);
    PerspCombineStereo(c.mode, left.data(), right.data(), 3, 1, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(At(right, i), c.want) << c.name << " pixel " << i;
  }
}

// One pixel a row, the row's number as its red: which eye's row lands where.
TEST(PerspStereoCombine, InterlaceAndOverUnderFollowTheRowTable) {
  const struct {
    const char* name;
    int mode, h;
    std::vector<int> rows;  // source of each result row from the bottom: +r the right eye's row r, -(r+1) the left's
  } cases[] = {
      {"even rows from the left", 0x100, 4, {-1, 1, -3, 3}},
      {"odd rows from the left", 0x200, 4, {0, -2, 2, -4}},
      {"both bits: odd rows", 0x300, 4, {0, -2, 2, -4}},
      {"over/under, h = 5", 0x400, 5, {-2, -3, 0, 1, 2}},
      {"over/under, h = 4", 0x400, 4, {-2, -3, 1, 2}},
      {"over/under, h = 3", 0x400, 3, {-1, 0, 1}},
      {"over/under, h = 2", 0x400, 2, {-1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> left(size_t(c.h) * 4), right(size_t(c.h) * 4);
    for (int r = 0; r < c.h; r++) left[4 * r] = uint8_t(100 + r), right[4 * r] = uint8_t(r);
    PerspCombineStereo(c.mode, left.data(), right.data(), 1, c.h, nullptr);
    for (int r = 0; r < c.h; r++) {
      const int src = c.rows[r];
      EXPECT_EQ(right[4 * r], src >= 0 ? src : 100 + (-src - 1)) << c.name << " row " << r;
    }
  }
}

// A picture one row high keeps the right eye's row and touches nothing
// outside the two pictures.
TEST(PerspStereoCombine, OverUnderOfASingleRowStaysInside) {
  const int w = 3;
  std::vector<uint8_t> left(4 * w, 100), around(3 * 4 * w, 77);
  uint8_t* right = around.data() + 4 * w;
  std::fill(right, right + 4 * w, 5);
  PerspCombineStereo(0x400, left.data(), right, w, 1, nullptr);
  for (int k = 0; k < 4 * w; k++) {
    EXPECT_EQ(around[k], 77) << "before, byte " << k;
    EXPECT_EQ(right[k], 5) << "byte " << k;
    EXPECT_EQ(right[4 * w + k], 77) << "after, byte " << k;
  }
}

TEST(PerspStereoCombine, GreyIsTheSameOnAnyNumberOfThreads) {
  const int w = 61, h = 97;
  std::mt19937 random(7);
  std::vector<uint8_t> left(size_t(w) * h * 4), right(left.size());
  for (auto& b : left) b = uint8_t(random());
  for (auto& b : right) b = uint8_t(random());
  std::vector<uint8_t> alone = right;
  PerspCombineStereo(0x68, left.data(), alone.data(), w, h, nullptr);
  // Its workers never end and keep the pool's address: it outlives the test.
  static ParallelPool pool;
  ParallelPool::Init(&pool, 16);
  std::vector<uint8_t> pooled = right;
  PerspCombineStereo(0x68, left.data(), pooled.data(), w, h, &pool);
  EXPECT_EQ(pooled, alone);
  EXPECT_NE(alone, right);
}

// The vector kernel against its plain twin: every choice of channels from
// the left eye, pixel counts around the eight-pixel step, white and black
// pixels among random ones.
TEST(PerspStereoCombine, GreyKernelsAgreeByteForByte) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  std::mt19937 random(11);
  const int n = 203;
  std::vector<uint8_t> left(size_t(n) * 4), right(left.size());
  for (auto& b : left) b = uint8_t(random());
  for (auto& b : right) b = uint8_t(random());
  std::fill(left.begin(), left.begin() + 12, 255), std::fill(right.begin() + 12, right.begin() + 24, 255);
  std::fill(left.begin() + 24, left.begin() + 36, 0);
  for (int channels = 0; channels < 0x40; channels += 8) {
    for (int count : {0, 1, 7, 8, 9, 16, 31, n}) {
      std::vector<uint8_t> plain = right, vector = right;
      LumaCombinePlain(left.data(), plain.data(), size_t(count), channels);
      LumaCombineAVX2(left.data(), vector.data(), size_t(count), channels);
      ASSERT_EQ(vector, plain) << "channels " << channels << ", " << count << " pixels";
    }
  }
}

// A window-less view rendering an empty scene.
class PerspStereoRenderTest : public PerspMeshGLTest {
 protected:
  void SetUp() override {
    PerspMeshGLTest::SetUp();
    view->showGrid = 0, view->showWedge = 0;
    scene.SetDouble(0.1, A_SCENE, ScnF::PerspNear);
    scene.SetDouble(1000, A_SCENE, ScnF::PerspFar);
    const double far[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 900};
    std::copy(far, far + 12, view->viewLocation);
    view->fov = 0.5;
  }
  // Pixel (x, y) from the top left, 0xRRGGBB.
  uint32_t Pixel(int x, int y) { return Rgb(ReadBack(), x, y); }
};

// The eye arrays are had only by a stereo rendering; every rendering leaves
// the lock, the eye and the free camera as they were.
TEST_F(PerspStereoRenderTest, StereoNeedsAFreeViewOrALockedCameraWithAPartner) {
  const struct {
    const char* name;
    int stereo, lock;
    bool twoEyes;
  } cases[] = {
      {"mono", 0, -1, false},
      {"stereo, a camera without partner", 1, 0, false},
      {"stereo, free view", 1, -1, true},
  };
  for (const auto& c : cases) {
    view->showStereo = c.stereo, view->lockObject = c.lock;
    view->viewLocation[11] = 900;
    view->GrittyDraw(0, 0);
    glFinish();
    EXPECT_EQ(view->eyePixelCount, c.twoEyes ? size_t(w_) * h_ : 0u) << c.name;
    EXPECT_EQ(view->lockObject, c.lock) << c.name;
    EXPECT_EQ(view->stereoEye, 0) << c.name;
    if (c.lock < 0) {
      EXPECT_EQ(view->viewLocation[11], 900) << c.name;
    }
    // The anaglyph of two backgrounds is the background.
    const int word = PrefColor(c.twoEyes ? 211 : 325);
    EXPECT_EQ(Pixel(w_ - 2, 4), uint32_t((word & 0xFF) << 16 | (word & 0xFF00) | (word >> 16 & 0xFF))) << c.name;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
  }
}

}  // namespace
