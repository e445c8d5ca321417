// The cube files read back by OpenColorIO's FileTransform: at the grid
// points its answer is the mapped colour within 1e-5.
#include <gtest/gtest.h>
#include <unistd.h>

#include <OpenColorIO/OpenColorIO.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/fetchspec.h"
#include "prep/prepcube.h"
#include "testing/scratch.h"

namespace OCIO = OCIO_NAMESPACE;

namespace {

// The samples come by value because apply writes its answer in place through desc, so the caller's
// vector stays as it was. They are laid out as one row of rgb.size() / 3 pixels with three
// channels each, so the length must be a multiple of three: 32 samples are 96 floats.
std::vector<float> Reference(const std::string& path, std::vector<float> rgb) {
  OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
  OCIO::FileTransformRcPtr transform = OCIO::FileTransform::Create();
  transform->setSrc(path.c_str());
  transform->setInterpolation(OCIO::INTERP_LINEAR);
  OCIO::ConstCPUProcessorRcPtr cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
  OCIO::PackedImageDesc desc(rgb.data(), static_cast<long>(rgb.size() / 3), 1, 3);
  cpu->apply(desc);
  return rgb;
}

TEST(PrepCubeOracle, GridPointsMatchTheMap) {
  struct Case {
    const char* name;
    double saturation, exposure, levels[3];
    int curveMask;  // the R and S curves below
    int grid;       // points per axis sampled: the table's own
  } cases[] = {
      {"1-D: exposure", 1, 1.5, {0, 0.5, 1}, 0, 8 * 4},
      {"1-D: levels and a red curve", 1, 0, {0.1, 0.4, 0.9}, 1 << kZazideR, 8 * 4},
      {"3-D: saturation, hue and S", 0.6, 0, {0, 0.5, 1}, 1 << kZazideS, 4},
  };
  const std::string dir = MakeScratchDir("prepcubeo");
  int index = 0;
  for (const Case& c : cases) {
    // A name per file: the library caches what it read by path.
    const std::string path = dir + "/t" + std::to_string(index++) + ".cube";
    FetchSpec spec;
    spec.color = c.saturation;
    spec.hue = c.saturation != 1 ? 30 : 0;
    spec.exposure = c.exposure;
    for (int i = 0; i < 3; ++i) spec.levels[i] = c.levels[i];
    spec.curveMask = c.curveMask;
    const double range[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) spec.curveParams[i] = range[i];
    const double xs[] = {0, 0.4, 1}, rs[] = {0, 0.6, 1}, ss[] = {0.5, 1.3, 0.8};
    for (int i = 0; i < 3; ++i) {
      spec.curveX[kZazideR].Add(xs[i]), spec.curveY[kZazideR].Add(rs[i]);
      spec.curveX[kZazideS].Add(xs[i]), spec.curveY[kZazideS].Add(ss[i]);
    }
    PrepCubeParams p;
    p.Setup(spec);
    // Size 4 gives a 1-D table of 8 * 4 = 32 entries or a 3-D one of 4 points per axis, which is
    // what the cases' grid repeats. Sampling at another count would land between entries and
    // compare interpolated values.
    ASSERT_TRUE(WritePrepCubeFile(p, 4, path.c_str())) << c.name;
    std::vector<float> in;
    std::vector<double> want;
    const int n = c.grid;
    const bool grid3 = p.NeedsGrid();
    // A 1-D table needs one pass of greys, 32 samples with r in all three channels; a grid gets
    // the full 4 * 4 * 4 = 64 combinations. In both, step r is r / (n - 1), so the last is exactly
    // 1.
    for (int b = 0; b < (grid3 ? n : 1); ++b)
      for (int g = 0; g < (grid3 ? n : 1); ++g)
        for (int r = 0; r < n; ++r) {
          double v[3] = {r / (n - 1.0), (grid3 ? g : r) / (n - 1.0), (grid3 ? b : r) / (n - 1.0)}, o[3];
          p.Map(v, o);
          in.insert(in.end(), {float(v[0]), float(v[1]), float(v[2])});
          want.insert(want.end(), {o[0], o[1], o[2]});
        }
    std::vector<float> got = Reference(path, in);
    // Removed before the comparisons, since a failing ASSERT_NEAR returns from the test at once
    // and would leave the file behind.
    std::remove(path.c_str());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << c.name << " at " << i;
  }
  rmdir(dir.c_str());
}

}  // namespace
