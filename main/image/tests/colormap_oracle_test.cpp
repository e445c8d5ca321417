// The colour maps against OpenColorIO's FileTransform (linear
// interpolation) on the same files: the float mapping within 1e-6, the
// 16-bit mapping within -5..+2 steps of the float answer, over a 17^3 grid
// and 10^5 samples in -0.5..2 (the 16-bit mapping sees them clamped to
// 0..1, as 16-bit pixels are).
#include <gtest/gtest.h>

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/colormap.h"
#include "image/tests/lutfiles.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// A smooth grade with outputs inside 0..1.
void Grade(double r, double g, double b, double* out) {
  out[0] = std::clamp(0.9 * std::pow(r, 0.8) + 0.08 * g, 0.0, 1.0);
  out[1] = std::clamp(0.1 + 0.7 * g * g + 0.1 * b, 0.0, 1.0);
  out[2] = std::clamp(0.5 * b + 0.3 * std::sqrt(r * g) + 0.1, 0.0, 1.0);
}

std::string CubeTable(int n, bool blueFastest, double scale, bool integers) {
  std::string text;
  char line[128];
  for (int s = 0; s < n; ++s)
    for (int m = 0; m < n; ++m)
      for (int f = 0; f < n; ++f) {
        const int r = blueFastest ? s : f, g = m, b = blueFastest ? f : s;
        double o[3];
        Grade(r / double(n - 1), g / double(n - 1), b / double(n - 1), o);
        if (integers)
          std::snprintf(line, sizeof line, "%d %d %d\n", int(std::lround(o[0] * scale)),
                        int(std::lround(o[1] * scale)), int(std::lround(o[2] * scale)));
        else
          std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", o[0], o[1], o[2]);
        text += line;
      }
  return text;
}

std::string Shaper(int n, double top) {
  std::string text;
  char line[128];
  for (int i = 0; i < n; ++i) {
    const double x = i / double(n - 1);
    std::snprintf(line, sizeof line, "%.9f %.9f %.9f\n", top * x * x, top * std::sqrt(x), top * (0.2 + 0.7 * x));
    text += line;
  }
  return text;
}

struct LutCase {
  const char* name;
  std::string text;
  // Known divergence: why, and the largest float difference allowed.
  const char* divergence = nullptr;
  double bound = 0;
};

std::vector<LutCase> Cases() {
  std::string threeDl = "0";
  for (int i = 1; i < 17; ++i) threeDl += " " + std::to_string(std::min(i * 64, 1023));
  auto csp = [](const char* shaper) {
    std::string text = "CSPLUTV100\n3D\n\n";
    for (int c = 0; c < 3; ++c) text += shaper;
    return text + "\n17 17 17\n" + CubeTable(17, false, 1, false);
  };
  return {
      {"grade.cube", "TITLE \"grade\"\nLUT_3D_SIZE 17\n" + CubeTable(17, false, 1, false)},
      {"coarse.cube", "LUT_3D_SIZE 5\n" + CubeTable(5, false, 1, false)},
      {"shaped.cube", "LUT_1D_SIZE 33\nLUT_3D_SIZE 17\n" + Shaper(33, 1) + CubeTable(17, false, 1, false)},
      {"ranged.cube", "LUT_1D_SIZE 33\nLUT_1D_INPUT_RANGE 0 2\nLUT_3D_SIZE 17\n" + Shaper(33, 1) +
                          CubeTable(17, false, 1, false)},
      {"range3d.cube", "LUT_3D_INPUT_RANGE -0.25 1.5\nLUT_3D_SIZE 17\n" + CubeTable(17, false, 1, false)},
      {"curves.cube", "LUT_1D_SIZE 33\n" + Shaper(33, 1)},
      {"grade.3dl", threeDl + "\n" + CubeTable(17, true, 4095, true)},
      {"linear.csp", csp("2\n-0.1 1.2\n0 1\n")},
      // The reference resamples a shaper of more than two points with a
      // smooth curve through them; ours is piecewise linear, as its file
      // describes.
      {"bent.csp", csp("5\n0 0.2 0.5 0.8 1\n0 0.1 0.45 0.85 1\n"), "shaper interpolation", 0.05},
      // DOMAIN_MIN moves only the 1-D positions, never the table's input
      // minimum; the reference maps the whole domain onto the table.
      {"domain.cube", "DOMAIN_MIN 0 -0.5 0\nDOMAIN_MAX 1 1 2\nLUT_3D_SIZE 17\n" + CubeTable(17, false, 1, false),
       "DOMAIN_MIN and the table", 0.25},
      // An identity shaper is left out, so values outside 0..1 pass through;
      // the reference clamps them to the ends (inputs here reach 2).
      {"identity.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", "identity shaper", 1.0 + 1e-6},
  };
}

// OpenColorIO's answer for the file.
std::vector<float> Reference(const std::string& path, const std::vector<float>& in) {
  OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
  OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
  transform->setSrc(path.c_str());
  transform->setInterpolation(OCIO::INTERP_LINEAR);
  OCIO::ConstCPUProcessorRcPtr cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
  std::vector<float> out = in;
  OCIO::PackedImageDesc desc(out.data(), static_cast<long>(out.size() / 3), 1, 3);
  cpu->apply(desc);
  return out;
}

std::vector<float> Samples() {
  std::vector<float> in;
  for (int r = 0; r <= 16; ++r)
    for (int g = 0; g <= 16; ++g)
      for (int b = 0; b <= 16; ++b) in.insert(in.end(), {r / 16.0f, g / 16.0f, b / 16.0f});
  std::mt19937 rng(101);
  std::uniform_real_distribution<float> any(-0.5f, 2.0f);
  for (int i = 0; i < 3 * 100000; ++i) in.push_back(any(rng));
  return in;
}

class ColorMapOracle : public luttest::LutTest {};

TEST_F(ColorMapOracle, FilesMapAsTheReferenceDoes) {
  const std::vector<float> in = Samples();
  const size_t pixels = in.size() / 3;
  for (const LutCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.text);
    std::unique_ptr<ColorMap> map(ColorMap::LoadFile(path.c_str(), false));
    ASSERT_TRUE(map);
    const std::vector<float> want = Reference(path, in);
    std::vector<float> got(in.size());
    map->ApplyFloat(in.data(), got.data(), static_cast<int>(pixels));
    double worstFloat = 0;
    for (size_t i = 0; i < in.size(); ++i) worstFloat = std::max(worstFloat, std::fabs(double(got[i]) - want[i]));
    if (c.divergence) {
      // Still read and still close: the difference is the interpolation's.
      EXPECT_GT(worstFloat, 1e-6) << c.divergence << " agrees now: move the case up";
      EXPECT_LE(worstFloat, c.bound) << c.divergence;
      continue;
    }
    EXPECT_LE(worstFloat, 1e-6);

    // 16-bit: the clamped, quantised input against the reference at the
    // same input.
    std::vector<uint16_t> px(4 * pixels);
    std::vector<float> quantised(in.size());
    for (size_t p = 0; p < pixels; ++p)
      for (int k = 0; k < 3; ++k) {
        const double v = std::clamp(double(in[3 * p + k]), 0.0, 1.0);
        px[4 * p + k] = static_cast<uint16_t>(std::lround(v * 65535));
        quantised[3 * p + k] = px[4 * p + k] / 65535.0f;
      }
    const std::vector<float> want16 = Reference(path, quantised);
    map->Apply16(px.data(), px.data(), static_cast<int>(pixels));
    double low = 0, high = 0;
    for (size_t p = 0; p < pixels; ++p)
      for (int k = 0; k < 3; ++k) {
        const double d = px[4 * p + k] - std::clamp(double(want16[3 * p + k]), 0.0, 1.0) * 65535;
        low = std::min(low, d);
        high = std::max(high, d);
      }
    EXPECT_GE(low, -5);
    EXPECT_LE(high, 2);
  }
}

}  // namespace
