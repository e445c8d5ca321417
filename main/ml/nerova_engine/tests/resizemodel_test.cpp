/*
 * Checks the TorchScript source generated for a resize, the refusal of bad options, and the pixels
 * the built model produces. The first two tests compare text only. The last writes a random
 * half-float image to a raw file, lets a Python script resize it, runs the model on the same
 * pixels and compares the results sample by sample.
 */
#include "ml/nerova_engine/resizemodel.h"

#include <Imath/half.h>
#include <torch/csrc/jit/api/compilation_unit.h>
#include <torch/script.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "ml/nerova/mlfiles.h"
#include "ml/nerova_engine/tests/enginefixture.h"

namespace {

using ML::Engine::makeResizeModelSource;

// Bilinear upsampling wants channels before height and width. With memoryLayout 0 they come last,
// so (0, 3, 1, 2) turns {1, 270, 480, 3} into {1, 3, 270, 480} and (0, 2, 3, 1) undoes the order
// afterwards. With memoryLayout 1 nothing moves, which leaves the idle line x = x.
TEST(ResizeModel, SourceOfEachLayout) {
  EXPECT_EQ(makeResizeModelSource(R"({"out_h": 540, "out_w": 960, "pixelType": 8, "memoryLayout": 1})"),
            "def forward(x):\n"
            "  x = torch.upsample_bilinear2d(x.to(dtype=6), [540,960], False, None).to(x.dtype)\n"
            "  x = x\n"
            "  return x\n");
  // Sizes are converted, not refused: 2.9 is cut to 2 and true counts as 1.
  EXPECT_EQ(makeResizeModelSource(R"({"out_h": 2.9, "out_w": true, "pixelType": 9, "memoryLayout": 0})"),
            "def forward(x):\n"
            "  x = x.permute(0, 3, 1, 2)\n"
            "  x = torch.upsample_bilinear2d(x.to(dtype=6), [2,1], False, None).to(x.dtype)\n"
            "  x = x.permute(0, 2, 3, 1)\n"
            "  return x\n");
}

TEST(ResizeModel, BadOptionsNameTheMember) {
  // An empty text counts as options without members, so out_h is the first one missed. For 1e30
  // the range must be tested on the floating-point value, because converting it to an integer
  // first is undefined.
  const struct {
    const char* options;
    const char* why;
  } cases[] = {
      {"", "\"out_h\": [json.exception.type_error.302] type must be number, but is null"},
      {R"({"out_h": 4, "out_w": 4, "memoryLayout": 0})", "\"pixelType\""},
      {R"({"out_h": "4", "out_w": 4, "pixelType": 8, "memoryLayout": 0})", "\"out_h\": [json.exception.type_error"},
      {R"({"out_h": 4, "out_w": 4, "pixelType": 8, "memoryLayout": 0)", "[json.exception.parse_error"},
      {R"({"out_h": -3, "out_w": 4, "pixelType": 8, "memoryLayout": 0})", "\"out_h\" must lie in 1 to 65536"},
      {R"({"out_h": 4, "out_w": 1e30, "pixelType": 8, "memoryLayout": 0})", "\"out_w\" must lie in 1 to 65536"},
      {"[1, 2]", "not a JSON object"},
  };
  for (const auto& c : cases) {
    const std::string why = errorOf([&] { makeResizeModelSource(c.options); });
    EXPECT_NE(why.find(c.why), std::string::npos) << c.options << ": " << why;
  }
}

// Half an ulp of a half-float near v.
float halfUlp(float v) {
  const float a = std::fabs(v);
  // A half has 10 fraction bits, so values from 2^e up to 2^(e+1) lie 2^(e-10) apart: near 1000, e
  // is 9, the step 0.5 and the result 0.25. Below 2^-14 the step stays at 2^-24; that branch also
  // keeps zero, which has no exponent, away from ilogb.
  const float ulp = a < std::ldexp(1.0f, -14) ? std::ldexp(1.0f, -24) : std::ldexp(1.0f, std::ilogb(a) - 10);
  return ulp / 2;
}

using ResizeOracle = EngineTest;

TEST_F(ResizeOracle, HalfImageMatchesTorchBilinearWithinHalfAnUlp) {
  if (std::system("/usr/bin/python3 -c 'import torch' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-torch (tools/install-deps.sh) is not installed";
  const int h = 270, w = 480, c = 3, outH = 540, outW = 960;
  std::mt19937 random(217);
  // The upper end is 3750, far below 65504, the largest finite half.
  std::uniform_real_distribution<float> value(-4.0f, 60000.0f / 16);
  std::vector<half> pixels(size_t(h) * w * c);
  for (half& p : pixels) p = half(value(random));
  const std::string in = (dir / "in.raw").string(), out = (dir / "out.raw").string();
  ML::Util::writeBinaryFile(in, std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size() * 2));
  const std::string command = "/usr/bin/python3 '" + std::string(RESIZE_ORACLE) + "' '" + in + "' '" + out + "' 1 " +
                              std::to_string(h) + " " + std::to_string(w) + " " + std::to_string(c) + " " +
                              std::to_string(outH) + " " + std::to_string(outW);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string expected = ML::Util::readBinaryFile(out);
  // The script answers in 32-bit floats: 540 * 960 * 3 * 4 = 6220800 bytes. A shorter file would
  // make the loop below read past its end.
  ASSERT_EQ(expected.size(), size_t(outH) * outW * c * 4);

  auto model = ML::Engine::makeResizeModel(R"({"out_h": 540, "out_w": 960, "pixelType": 8, "memoryLayout": 0})");
  // from_blob does not copy, so pixels must outlive x and the run.
  const torch::Tensor x = torch::from_blob(pixels.data(), {1, h, w, c}, torch::kHalf);
  // The model ends in a permute, which only changes strides; contiguous() puts the samples in the
  // order the flat index below expects.
  const torch::Tensor y = model->get_function("forward")({x}).toTensor().contiguous();
  ASSERT_EQ(y.sizes(), (std::vector<int64_t>{1, outH, outW, c}));
  ASSERT_EQ(y.scalar_type(), torch::kHalf);
  const auto* ours = static_cast<const half*>(y.data_ptr());
  const auto* ref = reinterpret_cast<const float*>(expected.data());
  size_t worst = 0;
  for (size_t i = 0; i < size_t(outH) * outW * c; ++i) {
    const float d = std::fabs(float(ours[i]) - ref[i]);
    // Rounding to the nearest half is off by at most this much, so a result one step further away
    // fails.
    if (d > halfUlp(ref[i])) {
      ADD_FAILURE() << "sample " << i << ": " << float(ours[i]) << " vs " << ref[i];
      if (++worst > 5) break;
    }
  }
}

}  // namespace
