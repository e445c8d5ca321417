// The down-rez halving against oiiotool's box resize to 50 %: the same
// frame as a float OpenEXR file and as an 8-bit PPM. In float each 2 x 2
// mean is the same; integers round each pair down where oiiotool rounds
// the mean to nearest, so ours is the same or one less. 16-bit frames go
// to oiiotool as floats of their values, its mean rounded to nearest here
// (its 16-bit PPM reading and writing are not exact).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/frameprep.h"
#include "prep/tests/exrfiles.h"
#include "testing/testutil.h"

namespace {

constexpr int kW = 34, kH = 22;

// Sample (x, y, c) of the frame: every value of the range turns up, and
// neighbours differ, so that pairs with odd sums are common.
uint32_t Sample(int x, int y, int c, uint32_t top) {
  return uint32_t((x * 2654435761u) ^ (y * 40503u) ^ (c * 977u)) % (top + 1);
}

// A binary 8-bit PPM.
void WritePpm(const std::string& path, const std::vector<double>& rgb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
  for (double v : rgb) std::fputc(int(v * 255 + 0.5), f);
  ASSERT_EQ(std::fclose(f), 0);
}

// The samples of an 8-bit PPM of w x h, top row first; empty when the
// file is not one.
std::vector<double> ReadPpm(const std::string& path, int w, int h) {
  std::vector<double> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int fw = 0, fh = 0, top = 0;
  if (std::fscanf(f, "P6 %d %d %d", &fw, &fh, &top) == 3 && fw == w && fh == h && top == 255) {
    std::fgetc(f);  // the single blank after the header
    out.assign(3 * size_t(w) * h, 0.0);
    for (double& v : out) {
      const int b = std::fgetc(f);
      if (b < 0) {
        out.clear();
        break;
      }
      v = b;
    }
  }
  std::fclose(f);
  return out;
}

TEST(HalveOracle, BoxResizeToHalfMatches) {
  if (std::system("oiiotool --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "oiiotool is not installed";
  const std::string dir = MakeTempDir("halveoracle");
  struct Case {
    const char* name;
    int depth;  // NewImgBuffer: 0 8-bit, 1 16-bit, 3 float
    uint32_t top;
    bool viaFloat;  // the map oiiotool reads and writes is float
  } cases[] = {{"8-bit", 0, 255, false}, {"16-bit", 1, 65535, true}, {"float", 3, 65535, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isFloat = c.depth == 3;
    const char* ext = c.viaFloat ? "exr" : "ppm";
    std::vector<double> rgb(3 * size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int k = 0; k < 3; ++k) rgb[3 * (size_t(kW) * y + x) + k] = double(Sample(x, y, k, c.top)) / c.top;
    const std::string in = dir + "/in." + ext, out = dir + "/out." + ext;
    if (c.viaFloat)
      WriteExr(in, kW, kH, std::vector<float>(rgb.begin(), rgb.end()));
    else
      WritePpm(in, rgb);
    const std::string cmd = "oiiotool " + in + " --resize:filter=box 50% -d " + (c.viaFloat ? "float" : "uint8") +
                            " -o " + out + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<double> theirs;
    if (c.viaFloat) {
      const std::vector<float> got = ReadExr(out, kW / 2, kH / 2);
      theirs.assign(got.begin(), got.end());
    } else {
      theirs = ReadPpm(out, kW / 2, kH / 2);
    }
    if (c.viaFloat && !isFloat)
      for (double& v : theirs) v = std::nearbyint(v * c.top);
    ASSERT_EQ(theirs.size(), 3 * size_t(kW / 2) * (kH / 2));

    ImgBuffer* img = NewImgBuffer(kW, kH, c.depth, c.depth);
    std::vector<float> row(3 * size_t(kW));
    for (int y = 0; y < kH; ++y) {
      for (int i = 0; i < 3 * kW; ++i) row[i] = float(rgb[3 * size_t(kW) * y + i]);
      img->PutRowFloat(0, y, kW, row.data());
    }
    RECT work{0, 0, kW, kH};
    int borrowed = 0;
    ImgBuffer* half = HalveImage(img, &borrowed, &work);
    ASSERT_EQ(half->Wid(), kW / 2);
    ASSERT_EQ(half->Hei(), kH / 2);
    int lower = 0;
    for (int y = 0; y < kH / 2; ++y) {
      half->GetRowFloat(0, y, kW / 2, row.data());
      for (int i = 0; i < 3 * (kW / 2); ++i) {
        const double want = theirs[3 * size_t(kW / 2) * y + i];
        if (isFloat) {
          ASSERT_NEAR(row[i], want, 1e-6) << i / 3 << "," << y;
          continue;
        }
        const double ours = std::nearbyint(double(row[i]) * c.top);
        ASSERT_TRUE(ours - want == 0 || ours - want == -1) << i / 3 << "," << y << ": " << ours << " vs " << want;
        lower += ours < want;
      }
    }
    if (!isFloat) {
      EXPECT_GT(lower, 0);  // the rounding differs somewhere, so the check has teeth
    }
    delete half;
  }
}

}  // namespace
