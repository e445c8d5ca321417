/*
 * Copies and clears rectangles of images whose samples encode their own position, so a misplaced
 * sample shows as a wrong number. Picture owns the memory and wraps it as an Image, in interleaved
 * or planar layout and with optional padding at the end of each row. The plain copy is checked
 * against the numbering formula. The banded copy, which shares the work with a BandTeam, is then
 * checked against the plain one, and both must refuse the same bad arguments.
 */
#include "ml/nerova/mlslices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ml/nerova/slicebands.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::ImageImp;

// An image of 16-bit samples numbered by position: channel c of pixel (x, y)
// in frame coordinates holds 1000 y + 10 x + c.
struct Picture {
  Picture(Image::Rect r, Image::MemoryLayout layout, int padSamples = 0)
      : rect(r), layout(layout), w(r.x1 - r.x0), h(r.y1 - r.y0),
        rowSamples((layout == Image::HWC ? w * 3 : w) + padSamples),
        samples(static_cast<size_t>(rowSamples) * h * (layout == Image::HWC ? 1 : 3)) {
    // Values past 16 bits wrap around. The small pictures stay below that limit, and the large
    // ones are compared with pictures that wrap in the same way.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) at(x, y, c) = static_cast<uint16_t>(1000 * (y + r.y0) + 10 * (x + r.x0) + c);
    // The image points into the samples vector, so the Picture must outlive its use and the vector
    // must not be resized. The row size is in bytes, hence two per sample.
    image = ML::make<ImageImp>(r, Image::RGB, layout, DataType::F16, samples.data(), rowSamples * 2, 0);
  }
  // Takes positions counted from the picture's own corner, not frame coordinates. In planar layout
  // each channel is a block of h rows, so channel c starts at row c * h.
  uint16_t& at(int x, int y, int c) {
    return layout == Image::HWC ? samples[size_t(y) * rowSamples + x * 3 + c]
                                : samples[(size_t(c) * h + y) * rowSamples + x];
  }
  Image::Rect rect;
  Image::MemoryLayout layout;
  // Members are initialised in this order, and rowSamples needs w while the size of samples needs
  // both rowSamples and h. Moving them would read values not yet set.
  int w, h, rowSamples;
  std::vector<uint16_t> samples;
  ML::Ptr<Image> image;
};

TEST(MlSlices, CopiesTheSliceBothLayouts) {
  for (Image::MemoryLayout layout : {Image::HWC, Image::CHW}) {
    // The input has padded rows and the output has none, so a copy that used one row size for both
    // would drift.
    Picture in({10, 20, 18, 26}, layout, 5);
    Picture out({0, 0, 6, 4}, layout);
    std::fill(out.samples.begin(), out.samples.end(), 0);
    // In's (14,22)-(18,26) touches its right and bottom edges.
    ML::Util::copyImageSlice(in.image, out.image, {14, 22, 18, 26}, {1, 0, 5, 4});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) {
          const bool inside = x >= 1 && x < 5;
          // Output (1, 0) comes from frame position (14, 22), so channel 0 holds 1000 * 22 + 10 *
          // 14 = 22140. Columns 0 and 5 lie outside the target and must stay zero.
          EXPECT_EQ(out.at(x, y, c), inside ? 1000 * (22 + y) + 10 * (13 + x) + c : 0)
              << layout << " " << x << "," << y << "," << c;
        }
  }
}

TEST(MlSlices, RefusesAndCopiesNothing) {
  Picture in({0, 0, 4, 4}, Image::HWC);
  Picture out({0, 0, 4, 4}, Image::HWC);
  // 4 * 4 pixels * 3 channels = 48 samples.
  std::vector<float> floats(48);
  auto f32 = ML::make<ImageImp>(Image::Rect{0, 0, 4, 4}, Image::RGB, Image::HWC, DataType::F32, floats.data(), 0, 0);
  const std::vector<uint16_t> before = out.samples;
  // Each row breaks one rule: matching format, equal shapes, a slice inside the input, a slice
  // inside the output. The other arguments are valid, so the message shows which check fired.
  const struct {
    ML::Ptr<Image> in, out;
    Image::Rect a, b;
    const char* why;
  } cases[] = {
      {in.image, f32, {0, 0, 2, 2}, {0, 0, 2, 2},
       "copySlice output image does not match input image format: (F16-RGB-HWC vs F32-RGB-HWC)"},
      {in.image, out.image, {0, 0, 2, 2}, {0, 0, 2, 3},
       "copySlice input and output rectangles must have same shape: (0,0->2,2) vs (0,0->2,3)"},
      {in.image, out.image, {3, 3, 5, 5}, {0, 0, 2, 2},
       "copySlice slice out of bounds in input image. input rect: (0,0->4,4), slice rect: (3,3->5,5)"},
      {in.image, out.image, {0, 0, 2, 2}, {-1, 0, 1, 2},
       "copySlice slice out of bounds in output image. output rect: (0,0->4,4), slice rect: (-1,0->1,2)"},
  };
  ML::Util::BandTeam team(2);
  // Both entry points must give the same refusals, so the banded one cannot skip a check.
  for (bool banded : {false, true})
    for (const auto& c : cases) {
      const std::string why = errorOf([&] {
        if (banded)
          ML::Util::copyImageSliceInBands(c.in, c.out, c.a, c.b, team);
        else
          ML::Util::copyImageSlice(c.in, c.out, c.a, c.b);
      });
      EXPECT_NE(why.find(c.why), std::string::npos) << banded << ": " << why;
    }
  // One comparison after all the cases is enough, since any write by a refused copy would still be
  // there.
  EXPECT_EQ(out.samples, before);
}

// Slices of over a megabyte go in bands of rows, an odd count of rows here
// so that the bands differ in height; the result is the plain copy's, also
// with a job run alongside, once, on the caller's thread.
TEST(MlSlices, BandsCopyWhatThePlainCopyCopies) {
  for (Image::MemoryLayout layout : {Image::HWC, Image::CHW})
    for (int helpers : {0, 2, 5})
      for (bool withJob : {false, true}) {
        Picture in({5, 7, 705, 507}, layout, 3);
        Picture plain({0, 0, 720, 520}, layout), banded({0, 0, 720, 520}, layout);
        // Both are 600 * 401, which at three 16-bit channels makes 1,443,600 bytes. The corners
        // differ, so each row also moves to a new place.
        const Image::Rect from{10, 9, 610, 410}, to{3, 111, 603, 512};
        ML::Util::copyImageSlice(in.image, plain.image, from, to);
        ML::Util::BandTeam team(helpers);
        std::atomic<int> jobs{0};
        const std::thread::id caller = std::this_thread::get_id();
        if (withJob)
          ML::Util::copyImageSliceInBands(in.image, banded.image, from, to, team, [&] {
            // The counter is raised on each run, so the check after the copy catches a job that is
            // skipped or run once per band.
            ++jobs;
            EXPECT_EQ(std::this_thread::get_id(), caller);
          });
        else
          ML::Util::copyImageSliceInBands(in.image, banded.image, from, to, team);
        EXPECT_TRUE(banded.samples == plain.samples) << layout << " helpers " << helpers << " job " << withJob;
        EXPECT_EQ(jobs, withJob ? 1 : 0);
        // Compares with an untouched picture; without this, two copies that both did nothing would
        // pass as equal.
        EXPECT_NE(banded.samples, Picture({0, 0, 720, 520}, layout).samples) << "the copy wrote something";
      }
}

TEST(MlSlices, ClearZeroesTheRectangleOnly) {
  Picture padded({0, 0, 3, 2}, Image::HWC, 2);
  // A row is 3 pixels * 3 channels = 9 samples plus 2 of padding, so index 9 is the first padding
  // sample.
  for (int y = 0; y < 2; ++y) padded.samples[size_t(y) * padded.rowSamples + 9] = 0x7777;
  ML::Util::clearImage(padded.image);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(padded.at(x, y, c), 0);
    EXPECT_EQ(padded.samples[size_t(y) * padded.rowSamples + 9], 0x7777) << "padding is left alone";
  }
  Picture planar({0, 0, 3, 2}, Image::CHW);
  // A planar image must be refused with an error, not cleared in part.
  EXPECT_NE(errorOf([&] { ML::Util::clearImage(planar.image); }).find("clearImage only supports HWC images for now"),
            std::string::npos);
}

}  // namespace
