// The six custom layer classes on the CPU: parameters and their defaults,
// shape queries, the element-type dispatch, and each layer's sampling
// rules at the edges (torch's own functions check the interiors, in
// layeroracle_test.cpp).
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

#include "ml/nerova_engine/bilinear.h"
#include "ml/nerova_engine/coremlutil.h"
#include "ml/nerova_engine/tests/enginefixture.h"
#include "ml/nerova_engine/tests/layerarrays.h"

namespace {

using Imath::half;
using json = nlohmann::json;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

int CountLogged(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(text) != std::string::npos;
  return n;
}

struct Layers : EngineTest {
  void TearDown() override {
    unsetenv("VRL_ML_OVERRIDE_OSX_VERSION");
    EngineTest::TearDown();
  }
};

const char* const kClasses[] = {
    "op_vrl_grid_sample",        "deform_conv2d_im2cols",
    "op_vrl_warp_flow",          "op_vrl_second_order_deform_alignment_make_offset_and_mask",
    "op_vrl_upsample_for_upres", "op_vrl_pow"};

TEST_F(Layers, EveryClassIsMadeByNameAndTakesNoWeights) {
  for (const char* name : kClasses) {
    auto layer = MakeLayer(name);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->setWeightData({}, nullptr)) << name;
    EXPECT_TRUE(layer->setWeightData({"ignored"}, nullptr)) << name;
  }
  std::string why;
  EXPECT_FALSE(CoreML::makeCustomLayer("op_vrl_nothing", nullptr, &why));
  EXPECT_EQ(why, "Unknown custom layer class: op_vrl_nothing");
}

TEST_F(Layers, MissingKeysReadAsZeroAndValuesThatAreNoNumbersAreRefused) {
  auto layer = MakeLayer("op_vrl_grid_sample", json::object());
  const auto* grid = dynamic_cast<CoreML::op_vrl_grid_sample*>(layer.get());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->m_padding_mode, 0);
  EXPECT_FALSE(grid->m_align_corners);
  auto deform =
      MakeLayer("deform_conv2d_im2cols", {{"kernel_h", 3.9}, {"use_mask", 2}, {"pad_w", true}});
  const auto* d = dynamic_cast<CoreML::deform_conv2d_im2cols*>(deform.get());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->m_kernel_h, 3) << "an int parameter is the number's int value";
  EXPECT_EQ(d->m_use_mask, 1);
  EXPECT_EQ(d->m_pad_w, 1);
  EXPECT_EQ(d->m_offset_groups, 0);

  const struct {
    json parameters;
    const char* why;
  } refused[] = {
      {{{"padding_mode", "1"}},
       "The parameter \"padding_mode\" of the custom layer op_vrl_grid_sample is not a number."},
      {{{"mode", 3e10}},
       "The parameter \"mode\" of the custom layer op_vrl_grid_sample is out of range."},
      {{{"align_corners", nullptr}},
       "The parameter \"align_corners\" of the custom layer op_vrl_grid_sample is not a number."},
      {json::array({1, 2}),
       "The parameters of the custom layer op_vrl_grid_sample are not a dictionary."},
  };
  for (const auto& r : refused) {
    std::string why;
    EXPECT_FALSE(CoreML::makeCustomLayer("op_vrl_grid_sample", r.parameters, &why)) << r.parameters;
    EXPECT_EQ(why, r.why);
  }
}

// Element types: float always, half from macOS 12 on; anything else, or a
// half array before 12, fails with the layer's short name.
TEST_F(Layers, DoubleArraysFailAndHalfArraysRunFromMacOS12On) {
  const char* const shortNames[] = {
      "grid_sample",        "deform_conv2d_im2cols",
      "warp_flow",          "second_order_deform_alignment_make_offset_and_mask",
      "upsample_for_upres", "pow"};
  const size_t counts[][2] = {{2, 1}, {3, 1}, {2, 1}, {3, 2}, {2, 1}, {2, 1}};
  for (size_t i = 0; i < std::size(kClasses); ++i) {
    auto layer = MakeLayer(kClasses[i]);
    Array<double> wide({1, 1, 1, 1}, {2});
    std::vector<CoreML::MLMultiArray*> in(counts[i][0], wide.get()), out(counts[i][1], wide.get());
    EXPECT_FALSE(Evaluate(*layer, in, out)) << kClasses[i];
    EXPECT_EQ(logger.taken(),
              (std::vector<std::string>{
                  std::string("[NerovaEngine_coreml] [E] unknown datatype for ") + shortNames[i]}));
  }
  const struct {
    const char* os;
    bool runs;
  } systems[] = {{"11.7", false}, {"12.0", true}, {"14.2", true}};
  for (const auto& s : systems) {
    setenv("VRL_ML_OVERRIDE_OSX_VERSION", s.os, 1);
    auto pow = MakeLayer("op_vrl_pow");
    Array<half> a({1, 1, 1, 2}, {2, 3}), b({1, 1, 1, 1}, {2}), out({1, 1, 1, 2});
    EXPECT_EQ(Evaluate(*pow, {a.get(), b.get()}, {out.get()}), s.runs) << s.os;
    EXPECT_EQ(out.values(), s.runs ? std::vector<float>({4, 9}) : std::vector<float>({0, 0}))
        << s.os;
    EXPECT_EQ(CountLogged(logger.taken(), "unknown datatype for pow"), s.runs ? 0 : 1) << s.os;
  }
  // Every array shares the first input's type.
  auto pow = MakeLayer("op_vrl_pow");
  Array<float> a({1, 1, 1, 2}, {2, 3}), out({1, 1, 1, 2});
  Array<half> b({1, 1, 1, 1}, {2});
  EXPECT_FALSE(Evaluate(*pow, {a.get(), b.get()}, {out.get()}));
  EXPECT_EQ(
      CountLogged(logger.taken(), "pow: every array must have the first input's element type"), 1);
}

// Arrays that do not fit the layer are refused before anything is read.
TEST_F(Layers, ArraysThatDoNotFitAreRefused) {
  using Shapes = std::vector<std::array<int32_t, 4>>;
  const json columns = {{"kernel_h", 1}, {"kernel_w", 1}, {"stride_h", 1}, {"stride_w", 1},
                        {"dilation_h", 1}, {"dilation_w", 1}, {"offset_groups", 1}};
  const struct {
    const char* className;
    json parameters;
    Shapes in, out;
    const char* why;
  } cases[] = {
      {"op_vrl_warp_flow", nullptr, {{1, 1, 2, 2}, {1, 1, 2, 2}}, {{1, 1, 2, 2}}, "warp_flow: the flow needs"},
      {"op_vrl_warp_flow", nullptr, {{1, 1, 2, 2}, {1, 2, 2, 3}}, {{1, 1, 2, 2}}, "warp_flow: the flow needs"},
      {"op_vrl_warp_flow", nullptr, {{1, 1, 2, 2}, {1, 2, 2, 2}}, {{1, 1, 2, 3}}, "warp_flow: the output must"},
      {"op_vrl_second_order_deform_alignment_make_offset_and_mask", nullptr,
       {{1, 6, 1, 2}, {1, 1, 1, 2}, {1, 2, 1, 2}}, {{1, 4, 1, 2}, {1, 2, 1, 2}}, "each flow needs"},
      {"op_vrl_second_order_deform_alignment_make_offset_and_mask", nullptr,
       {{1, 6, 1, 2}, {1, 2, 1, 2}, {1, 2, 1, 2}}, {{1, 2, 1, 2}, {1, 2, 1, 2}}, "the offset needs"},
      {"deform_conv2d_im2cols", columns, {{1, 2, 3, 3}, {1, 2, 3, 3}, {1, 1, 3, 3}}, {{1, 1, 3, 3}},
       "deform_conv2d_im2cols: the columns must"},
      {"deform_conv2d_im2cols", columns, {{2, 2, 3, 3}, {1, 2, 3, 3}, {1, 1, 3, 3}}, {{2, 2, 3, 3}},
       "deform_conv2d_im2cols: the offset and the mask need every item"},
      {"op_vrl_upsample_for_upres", nullptr, {{1, 1, 2, 2}, {1, 5, 1, 1}}, {{1, 1, 4, 4}},
       "upsample_for_upres: the output must"},
      {"op_vrl_pow", nullptr, {{1, 1, 2, 2}, {1, 1, 1, 1}}, {{1, 2, 2, 2}}, "pow: the output must"},
      {"op_vrl_pow", nullptr, {{1, 1, 2, 2}}, {{1, 1, 2, 2}}, "pow: 1 inputs and 1 outputs"},
  };
  for (const auto& c : cases) {
    auto layer = MakeLayer(c.className, c.parameters);
    std::vector<Array<float>> arrays;
    for (const Shapes* list : {&c.in, &c.out})
      for (const auto& shape : *list) arrays.emplace_back(shape, std::vector<float>{}, 1.0f);
    std::vector<CoreML::MLMultiArray*> in, out;
    for (size_t i = 0; i < arrays.size(); ++i) (i < c.in.size() ? in : out).push_back(arrays[i].get());
    EXPECT_FALSE(Evaluate(*layer, in, out)) << c.why;
    EXPECT_EQ(CountLogged(logger.taken(), c.why), 1) << c.why;
    for (size_t i = c.in.size(); i < arrays.size(); ++i)
      EXPECT_EQ(arrays[i].values(), std::vector<float>(arrays[i].data.size(), 1.0f)) << "written: " << c.why;
  }
  // Arrays of four dimensions are not what the CPU path receives.
  std::vector<float> memory(4, 1.0f);
  ML::Ptr<CoreML::MLMultiArray> flat(CoreML::MLMultiArray::initWithDataPointer(
      memory.data(), {1, 1, 2, 2}, CoreML::MLMultiArrayDataTypeFloat32, {4, 4, 2, 1}, nullptr));
  auto pow = MakeLayer("op_vrl_pow");
  EXPECT_FALSE(Evaluate(*pow, {flat.get(), flat.get()}, {flat.get()}));
  EXPECT_EQ(CountLogged(logger.taken(), "pow: every array must have five dimensions"), 1);
}

// A grid of normalised positions over one row 1, 2, 3, 4.
struct GridSample : Layers {
  std::vector<float> sample(const json& parameters, std::vector<float> gx, float gy = 0) {
    auto layer = MakeLayer("op_vrl_grid_sample", parameters);
    Array<float> input({1, 2, 1, 4}, {1, 2, 3, 4, 10, 20, 30, 40});
    std::vector<float> grid = gx;
    grid.insert(grid.end(), gx.size(), gy);
    Array<float> positions({1, 2, 1, int32_t(gx.size())}, grid),
        output({1, 2, 1, int32_t(gx.size())});
    EXPECT_TRUE(Evaluate(*layer, {input.get(), positions.get()}, {output.get()}));
    return output.values();
  }
};

TEST_F(GridSample, MinusAndPlusOneAreTheEdgeCentresWithAlignCornersElseTheOuterEdges) {
  const struct {
    int padding;
    bool align;
    std::vector<float> values;  // at gx = -1, +1, then channel 1
  } cases[] = {
      {0, true, {1, 4, 10, 40}},
      {1, true, {1, 4, 10, 40}},
      {0, false, {0.5f, 2, 5, 20}},  // half of the edge pixel
      {1, false, {1, 4, 10, 40}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sample({{"padding_mode", c.padding}, {"align_corners", c.align}}, {-1, 1}), c.values)
        << c.padding << " " << c.align;
  // Beyond the image: zero padding gives 0, border padding the edge value.
  EXPECT_EQ(sample({{"padding_mode", 0}}, {-1.25f, 1.25f, 3}),
            (std::vector<float>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sample({{"padding_mode", 1}}, {-1.25f, 1.25f, 3}),
            (std::vector<float>{1, 4, 4, 10, 40, 40}));
}

TEST_F(GridSample, PaddingThreeIsLoggedOnceAtCreationThenSamplesWithTheBorder) {
  const std::vector<float> values = sample({{"padding_mode", 3}, {"align_corners", true}}, {-3, 3});
  EXPECT_EQ(values, (std::vector<float>{1, 4, 10, 40}));
  EXPECT_EQ(
      logger.taken(),
      (std::vector<std::string>{
          "[NerovaEngine_coreml] [E] error! only zeros & border padding mode implemented\n"}));
}

// Positions that are not finite count as outside with zero padding; border
// padding reads inside the image and answers a value that is not finite.
TEST_F(GridSample, PositionsThatAreNotFiniteReadNothingOutside) {
  for (const bool align : {false, true}) {
    EXPECT_EQ(sample({{"padding_mode", 0}, {"align_corners", align}}, {kNaN, kInf, -kInf}),
              (std::vector<float>(6, 0.0f)));
    EXPECT_EQ(sample({{"padding_mode", 0}, {"align_corners", align}}, {0}, kNaN),
              (std::vector<float>(2, 0.0f)));
    for (const float v :
         sample({{"padding_mode", 1}, {"align_corners", align}}, {kNaN, kInf, -kInf}))
      EXPECT_FALSE(std::isfinite(v));
  }
}

TEST_F(GridSample, TheOutputTakesTheInputsItemsAndChannelsAndTheGridsSize) {
  auto layer = MakeLayer("op_vrl_grid_sample");
  const auto shapes = layer->outputShapesForInputShapes({{1, 8, 100, 200}, {1, 2, 3, 5}}, nullptr);
  ASSERT_TRUE(shapes);
  EXPECT_EQ(*shapes, (std::vector<CoreML::ShapeList>{{1, 8, 3, 5}}));
  const auto* grid = dynamic_cast<CoreML::op_vrl_grid_sample*>(layer.get());
  EXPECT_EQ(grid->m_n, 1);
  EXPECT_EQ(grid->m_n_ch, 8);
  std::string why;
  EXPECT_FALSE(layer->outputShapesForInputShapes({{1, 8, 100, 200}}, &why));
  EXPECT_EQ(why, "The custom layer op_vrl_grid_sample takes 2 inputs of four dimensions.");
  // A grid of one channel, or arrays not of the answered shapes, fail.
  Array<float> input({1, 1, 2, 2}), thin({1, 1, 2, 2}), output({1, 1, 2, 2});
  EXPECT_FALSE(Evaluate(*layer, {input.get(), thin.get()}, {output.get()}));
  Array<float> grid2({1, 2, 2, 2}), wrong({1, 1, 2, 3});
  EXPECT_FALSE(Evaluate(*layer, {input.get(), grid2.get()}, {wrong.get()}));
}

// Fractions 1000.25 is no half: the half sampler reads at 1000.
TEST(HalfSamplers, PositionsAreHalvesAndFractionsRoundedToHalf) {
  std::vector<half> row(2001);
  for (size_t i = 0; i < row.size(); ++i) row[i] = half(float(i % 2));
  EXPECT_EQ(float(half(1000.25f)), 1000.0f);
  EXPECT_EQ(
      float(CoreML::bilinear_sample_border<half>(row.data(), 1, 2001, half(0.0f), half(1000.25f))),
      0.0f);
  EXPECT_EQ(
      float(CoreML::bilinear_sample_zeros<half>(row.data(), 1, 2001, half(0.0f), half(1000.25f))),
      0.0f);
  EXPECT_EQ(CoreML::sampleBorder<half>(row.data(), 1, 2001, 0.0f, 1000.25f), 0.25f)
      << "the float rules at 1000.25";
  EXPECT_EQ(
      float(CoreML::bilinear_sample_zeros<half>(row.data(), 1, 2001, half(0.0f), half(-1.0f))),
      0.0f);
  EXPECT_EQ(
      float(CoreML::bilinear_sample_zeros<half>(row.data(), 1, 2001, half(0.0f), half(-0.5f))),
      0.0f);
  EXPECT_EQ(float(CoreML::bilinear_sample_zeros<half>(row.data(), 1, 2001, half(0.0f), half(0.5f))),
            0.5f);
}

// The half routine against the float one on the same (half) values: the
// positions are rounded to half (steps of 1/256 below 8 pixels), then the
// weights and the sum: a few thousandths on values in [0, 1].
TEST_F(Layers, TheHalfGridSampleFollowsTheFloatOneWithinHalfRounding) {
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "12.0", 1);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(0, 1), position(-1.2f, 1.2f);
  std::vector<float> image(2 * 8 * 8), grid(2 * 5 * 6);
  for (float& v : image) v = float(half(value(random)));
  for (float& g : grid) g = float(half(position(random)));
  for (const int padding : {0, 1})
    for (const bool align : {false, true}) {
      auto layer =
          MakeLayer("op_vrl_grid_sample", {{"padding_mode", padding}, {"align_corners", align}});
      Array<float> fin({1, 2, 8, 8}, image), fgrid({1, 2, 5, 6}, grid), fout({1, 2, 5, 6});
      Array<half> hin({1, 2, 8, 8}, image), hgrid({1, 2, 5, 6}, grid), hout({1, 2, 5, 6});
      ASSERT_TRUE(Evaluate(*layer, {fin.get(), fgrid.get()}, {fout.get()}));
      ASSERT_TRUE(Evaluate(*layer, {hin.get(), hgrid.get()}, {hout.get()}));
      for (size_t i = 0; i < fout.data.size(); ++i)
        EXPECT_NEAR(float(hout.data[i]), fout.data[i], 5e-3f)
            << i << " padding " << padding << " align " << align;
    }
}

// The half routines of the columns and of the offsets and masks against
// the float ones on the same (half) values: each result is rounded once,
// after a sample or a tanh formed in float.
TEST_F(Layers, HalfColumnsOffsetsAndMasksFollowTheFloatOnesWithinHalfRounding) {
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "12.0", 1);
  std::mt19937 random(9);
  const auto values = [&](size_t n, float lo, float hi) {
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = float(half(d(random)));
    return v;
  };
  const struct {
    const char* className;
    json parameters;
    std::vector<std::array<int32_t, 4>> in, out;
    float lo, hi, tolerance;
  } cases[] = {
      {"deform_conv2d_im2cols",
       {{"kernel_h", 3}, {"kernel_w", 3}, {"stride_h", 1}, {"stride_w", 1}, {"pad_h", 1}, {"pad_w", 1},
        {"dilation_h", 1}, {"dilation_w", 1}, {"offset_groups", 1}},
       {{1, 2, 6, 6}, {1, 18, 6, 6}, {1, 9, 6, 6}},
       {{1, 18, 6, 6}},
       0,
       1,
       2e-3f},
      {"op_vrl_second_order_deform_alignment_make_offset_and_mask",
       {{"max_residue_magnitude", 10}},
       {{1, 12, 3, 3}, {1, 2, 3, 3}, {1, 2, 3, 3}},
       {{1, 8, 3, 3}, {1, 4, 3, 3}},
       -3,
       3,
       4e-3f},  // offsets up to 13, where halves are 1/128 apart
  };
  for (const auto& c : cases) {
    auto layer = MakeLayer(c.className, c.parameters);
    std::vector<Array<float>> fin, fout;
    std::vector<Array<half>> hin, hout;
    for (const auto& shape : c.in) {
      const auto v = values(size_t(shape[0]) * shape[1] * shape[2] * shape[3], c.lo, c.hi);
      fin.emplace_back(shape, v);
      hin.emplace_back(shape, v);
    }
    for (const auto& shape : c.out) {
      fout.emplace_back(shape);
      hout.emplace_back(shape);
    }
    const auto arrays = [](const auto& list) {
      std::vector<CoreML::MLMultiArray*> a;
      for (const auto& x : list) a.push_back(x.get());
      return a;
    };
    ASSERT_TRUE(Evaluate(*layer, arrays(fin), arrays(fout))) << c.className;
    ASSERT_TRUE(Evaluate(*layer, arrays(hin), arrays(hout))) << c.className;
    for (size_t o = 0; o < fout.size(); ++o)
      for (size_t i = 0; i < fout[o].data.size(); ++i)
        EXPECT_NEAR(float(hout[o].data[i]), fout[o].data[i], c.tolerance) << c.className << " " << o << " " << i;
  }
}

// One item of 2 x 4, rows 1 2 3 4 and 5 6 7 8, warped by a constant flow.
struct WarpFlow : Layers {
  std::vector<float> warp(const json& parameters, float fx, float fy, bool* ok = nullptr) {
    auto layer = MakeLayer("op_vrl_warp_flow", parameters);
    Array<float> input({1, 1, 2, 4}, {1, 2, 3, 4, 5, 6, 7, 8}), output({1, 1, 2, 4}, {}, -7.0f);
    std::vector<float> flow(8, fx);
    flow.insert(flow.end(), 8, fy);
    Array<float> displacement({1, 2, 2, 4}, flow);
    const bool done = Evaluate(*layer, {input.get(), displacement.get()}, {output.get()});
    if (ok)
      *ok = done;
    else
      EXPECT_TRUE(done);
    return output.values();
  }
};

TEST_F(WarpFlow, ZeroFlowIsTheIdentityWithAlignCornersAndStretchesWithout) {
  EXPECT_EQ(warp({{"align_corners", true}}, 0, 0), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Without: column x reads at x * 4 / 3 - 0.5 and row y at y * 2 - 0.5, so
  // the corners read at (-0.5, -0.5) and (3.5, 1.5).
  const std::vector<float> zeros = warp({{"padding_mode", 0}}, 0, 0);
  EXPECT_FLOAT_EQ(zeros[0], 0.25f * 1);
  EXPECT_FLOAT_EQ(zeros[7], 0.25f * 8);
  const std::vector<float> border = warp({{"padding_mode", 1}}, 0, 0);
  EXPECT_FLOAT_EQ(border[0], 1);
  EXPECT_FLOAT_EQ(border[7], 8);
}

TEST_F(WarpFlow, APlusOneFlowShiftsLeft) {
  EXPECT_EQ(warp({{"align_corners", true}, {"padding_mode", 0}}, 1, 0),
            (std::vector<float>{2, 3, 4, 0, 6, 7, 8, 0}));
  EXPECT_EQ(warp({{"align_corners", true}, {"padding_mode", 1}}, 1, 0),
            (std::vector<float>{2, 3, 4, 4, 6, 7, 8, 8}));
}

TEST_F(WarpFlow, EachItemFollowsItsOwnFlow) {
  auto layer = MakeLayer("op_vrl_warp_flow", {{"align_corners", true}});
  Array<float> input({2, 1, 2, 2}, {1, 2, 3, 4, 10, 20, 30, 40}), output({2, 1, 2, 2});
  // Item 0 moves by (+1, 0), item 1 by (0, +1).
  Array<float> flow({2, 2, 2, 2}, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1});
  ASSERT_TRUE(Evaluate(*layer, {input.get(), flow.get()}, {output.get()}));
  EXPECT_EQ(output.values(), (std::vector<float>{2, 0, 4, 0, 30, 40, 0, 0}));
}

TEST_F(WarpFlow, PaddingTwoIsLoggedAtCreationAndFailsEveryEvaluation) {
  for (const int padding : {2, -1}) {
    bool ok = true;
    const std::vector<float> values =
        warp({{"padding_mode", padding}, {"align_corners", true}}, 0, 0, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(values, std::vector<float>(8, -7.0f)) << "nothing written";
    const auto lines = logger.taken();
    EXPECT_EQ(CountLogged(lines, "[E] only zeros & border padding mode implemented"),
              padding >= 2 ? 1 : 0);
    EXPECT_EQ(CountLogged(lines, "[E] unknown grid sample padding mode"), 1);
  }
}

// Width or height 1 without align_corners stretches by 1 / 0: zero padding
// answers 0 and reads nothing outside.
TEST_F(WarpFlow, AWidthOrHeightOfOneWithoutAlignCornersGivesZeroWithZeroPadding) {
  auto layer = MakeLayer("op_vrl_warp_flow", {{"padding_mode", 0}});
  for (const std::array<int32_t, 4> shape :
       {std::array<int32_t, 4>{1, 2, 1, 3}, {1, 2, 3, 1}, {1, 2, 1, 1}}) {
    const int32_t pixels = shape[2] * shape[3];
    Array<float> input(shape, {}, 5.0f), flow({1, 2, shape[2], shape[3]}), output(shape, {}, -7.0f);
    ASSERT_TRUE(Evaluate(*layer, {input.get(), flow.get()}, {output.get()}));
    EXPECT_EQ(output.values(), std::vector<float>(size_t(2 * pixels), 0.0f))
        << shape[2] << " x " << shape[3];
  }
}

// A 3 x 3 input, 1 to 9, and a 3 x 3 kernel over a 3 x 3 output.
struct Columns : Layers {
  std::vector<float> columns(std::vector<float> offsets, std::vector<float> masks,
                             bool useMask = true) {
    auto layer = MakeLayer("deform_conv2d_im2cols", {{"kernel_h", 3},
                                                     {"kernel_w", 3},
                                                     {"stride_h", 1},
                                                     {"stride_w", 1},
                                                     {"dilation_h", 1},
                                                     {"dilation_w", 1},
                                                     {"offset_groups", 1},
                                                     {"use_mask", useMask}});
    Array<float> input({1, 1, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}), offset({1, 18, 3, 3}, offsets),
        mask({1, 9, 3, 3}, masks, masks.empty() ? std::optional<float>(1.0f) : std::nullopt);
    const auto shapes =
        layer->outputShapesForInputShapes({{1, 1, 3, 3}, {1, 18, 3, 3}, {1, 9, 3, 3}}, nullptr);
    EXPECT_EQ(shapes, (std::vector<CoreML::ShapeList>{{1, 9, 3, 3}}));
    Array<float> output({1, 9, 3, 3}, {}, -7.0f);
    EXPECT_TRUE(Evaluate(*layer, {input.get(), offset.get(), mask.get()}, {output.get()}));
    return output.values();
  }
};

TEST_F(Columns, ZeroOffsetsGiveTheShiftedInputAndZeroOutside) {
  const std::vector<float> c = columns({}, {});
  for (int ky = 0; ky < 3; ++ky)
    for (int kx = 0; kx < 3; ++kx)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
          const bool inside = x + kx < 3 && y + ky < 3;
          EXPECT_EQ(c[size_t(((ky * 3 + kx) * 3 + y) * 3 + x)],
                    inside ? float((y + ky) * 3 + (x + kx) + 1) : 0.0f)
              << ky << kx << " at " << x << "," << y;
        }
}

TEST_F(Columns, AMaskOfZeroZeroesItsEntryAndHalfAPixelGivesTheMean) {
  std::vector<float> masks(81, 1.0f), offsets(162, 0.0f);
  for (int i = 0; i < 9; ++i) masks[size_t(4 * 9 + i)] = 0;  // tap (1, 1)
  offsets[1 * 9 + 0] = 0.5f;  // tap (0, 0) moves right by half a pixel at (0, 0)
  for (const bool useMask : {true, false}) {
    const std::vector<float> c = columns(offsets, masks, useMask);
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(c[size_t(4 * 9 + i)], 0.0f) << "the mask applies whatever use_mask says";
    EXPECT_FLOAT_EQ(c[0], (1 + 2) / 2.0f);
    EXPECT_FLOAT_EQ(c[size_t(3 * 9)], 4) << "tap (1, 0) unmoved";
  }
}

TEST_F(Columns, ParametersAndShapesThatCannotWorkAreRefused) {
  const struct {
    json parameters;
    std::vector<CoreML::ShapeList> shapes;
  } cases[] = {
      {json::object(), {{1, 4, 5, 5}, {1, 0, 5, 5}, {1, 0, 5, 5}}},  // kernel 0
      {{{"kernel_h", 1},
        {"kernel_w", 1},
        {"stride_h", 1},
        {"stride_w", 1},
        {"dilation_h", 1},
        {"dilation_w", 1},
        {"offset_groups", 3}},
       {{1, 4, 5, 5}, {1, 6, 5, 5}, {1, 3, 5, 5}}},  // 4 channels in 3 groups
      {{{"kernel_h", 3},
        {"kernel_w", 3},
        {"stride_h", 1},
        {"stride_w", 1},
        {"dilation_h", 1},
        {"dilation_w", 1},
        {"offset_groups", 1}},
       {{1, 4, 5, 5}, {1, 9, 5, 5}, {1, 9, 5, 5}}},  // 9 offset channels for 9 taps
      {{{"kernel_h", 30000},
        {"kernel_w", 30000},
        {"stride_h", 1},
        {"stride_w", 1},
        {"dilation_h", 1},
        {"dilation_w", 1},
        {"offset_groups", 1}},
       {{1, 4, 5, 5}, {1, 18, 5, 5}, {1, 9, 5, 5}}},  // more column channels than an int holds
  };
  for (const auto& c : cases) {
    auto layer = MakeLayer("deform_conv2d_im2cols", c.parameters);
    std::string why;
    EXPECT_FALSE(layer->outputShapesForInputShapes(c.shapes, &why)) << c.parameters;
    EXPECT_EQ(why.rfind("deform_conv2d_im2cols: ", 0), 0u) << why;
  }
}

// feats of 12 channels over 1 x 2, flow_1 (1, 2) and flow_2 (3, 4).
struct OffsetsAndMasks : Layers {
  void run(float magnitude, float feat, std::vector<float>& offset, std::vector<float>& mask) {
    auto layer = MakeLayer("op_vrl_second_order_deform_alignment_make_offset_and_mask",
                           {{"max_residue_magnitude", magnitude}});
    Array<float> feats({1, 12, 1, 2}, {}, feat), flow1({1, 2, 1, 2}, {1, 1, 2, 2}),
        flow2({1, 2, 1, 2}, {3, 3, 4, 4});
    Array<float> off({1, 8, 1, 2}), msk({1, 4, 1, 2});
    ASSERT_TRUE(Evaluate(*layer, {feats.get(), flow1.get(), flow2.get()}, {off.get(), msk.get()}));
    offset = off.values();
    mask = msk.values();
  }
};

TEST_F(OffsetsAndMasks, FeatsOfZeroGiveTheFlowAndOneHalfLargeOnesTheFlowPlusTheMagnitude) {
  const struct {
    float magnitude, feat, residue, mask;
  } cases[] = {{10, 0, 0, 0.5f}, {10, 100, 10, 1}, {5, 100, 5, 1}, {5, -100, -5, 0}};
  for (const auto& c : cases) {
    std::vector<float> offset, mask;
    run(c.magnitude, c.feat, offset, mask);
    // Even channels vertical, odd horizontal; the first half flow_1.
    const float flow[8] = {2, 1, 2, 1, 4, 3, 4, 3};
    for (int ch = 0; ch < 8; ++ch)
      for (int x = 0; x < 2; ++x)
        EXPECT_FLOAT_EQ(offset[size_t(ch * 2 + x)], flow[ch] + c.residue) << ch;
    EXPECT_EQ(mask, std::vector<float>(8, c.mask)) << c.feat;
  }
}

TEST_F(OffsetsAndMasks, FeatsOf432ChannelsGive288OffsetsAnd144Masks) {
  auto layer = MakeLayer("op_vrl_second_order_deform_alignment_make_offset_and_mask",
                         {{"max_residue_magnitude", 10}});
  const auto shapes =
      layer->outputShapesForInputShapes({{1, 432, 8, 8}, {1, 2, 8, 8}, {1, 2, 8, 8}}, nullptr);
  EXPECT_EQ(shapes, (std::vector<CoreML::ShapeList>{{1, 288, 8, 8}, {1, 144, 8, 8}}));
  Array<float> feats({1, 432, 1, 1}), flow1({1, 2, 1, 1}, {1, 2}), flow2({1, 2, 1, 1}, {3, 4});
  Array<float> offset({1, 288, 1, 1}), mask({1, 144, 1, 1});
  ASSERT_TRUE(
      Evaluate(*layer, {feats.get(), flow1.get(), flow2.get()}, {offset.get(), mask.get()}));
  EXPECT_EQ(offset.data[142], 2);
  EXPECT_EQ(offset.data[143], 1);
  EXPECT_EQ(offset.data[144], 4);
  EXPECT_EQ(offset.data[287], 3);
  // A channel count that is no multiple of 3 is refused.
  std::string why;
  EXPECT_FALSE(
      layer->outputShapesForInputShapes({{1, 10, 8, 8}, {1, 2, 8, 8}, {1, 2, 8, 8}}, &why));
  EXPECT_NE(why.find("the feats' channels 10 are not a multiple of 3"), std::string::npos) << why;
  Array<float> odd({1, 10, 1, 1}), off6({1, 6, 1, 1}), mask3({1, 3, 1, 1});
  EXPECT_FALSE(Evaluate(*layer, {odd.get(), flow1.get(), flow2.get()}, {off6.get(), mask3.get()}));
}

// One row 10 20 30 40 resampled for a tile.
struct Upsample : Layers {
  template <class T>
  std::vector<float> tile(std::vector<float> config, bool* ok = nullptr) {
    auto layer = MakeLayer("op_vrl_upsample_for_upres");
    Array<T> input({1, 1, 1, 4}, {10, 20, 30, 40}), cfg({1, int32_t(config.size()), 1, 1}, config),
        output({1, 1, 1, 4}, {}, -7.0f);
    const bool done = Evaluate(*layer, {input.get(), cfg.get()}, {output.get()});
    if (ok)
      *ok = done;
    else
      EXPECT_TRUE(done);
    return output.values();
  }
};

TEST_F(Upsample, ScaleOneReproducesAndScaleTwoReadsQuarterPixels) {
  EXPECT_EQ(tile<float>({0, 0, 0, 0, 1}), (std::vector<float>{10, 20, 30, 40}));
  // Columns 0 to 3 read at -0.25 (clamped), 0.25, 0.75 and 1.25.
  EXPECT_EQ(tile<float>({0, 0, 0, 0, 2}), (std::vector<float>{10, 12.5f, 17.5f, 22.5f}));
  // The tiles' origins: output column 0 is high-resolution column 6, whose
  // centre lies at low-resolution 3.25, index 0.75 of a tile starting at 2.
  EXPECT_EQ(tile<float>({6, 0, 2, 0, 2}), (std::vector<float>{17.5f, 22.5f, 27.5f, 32.5f}));
}

// Starts beyond 2048 are no halves; their split parts are, and are rebuilt
// exactly: 3000 travels as (11, 184) and -300 as (-1, -44).
TEST_F(Upsample, NineValuesOnAreTheSplitLayoutRebuiltExactly) {
  setenv("VRL_ML_OVERRIDE_OSX_VERSION", "12.0", 1);
  const std::vector<float> quarter{10, 12.5f, 17.5f, 22.5f};
  // x_start_hq, y_start_hq, x_start_lq, y_start_lq as (high, low), then the scale.
  EXPECT_EQ(tile<half>({11, 184, 0, 0, 5, 220, 0, 0, 2}), quarter) << "3000 over 1500";
  EXPECT_EQ(tile<half>({-1, -44, 0, 0, 0, -150, 0, 0, 2}), quarter) << "-300 over -150";
  EXPECT_EQ(tile<float>({11, 184, 0, 0, 5, 220, 0, 0, 2, 0, 0, 0}), quarter)
      << "a longer configuration";
}

TEST_F(Upsample, AScaleNotPositiveAndFiniteFails) {
  for (const float scale : {0.0f, -2.0f, kInf, kNaN}) {
    bool ok = true;
    EXPECT_EQ(tile<float>({0, 0, 0, 0, scale}, &ok), std::vector<float>(4, -7.0f));
    EXPECT_FALSE(ok) << scale;
    EXPECT_EQ(CountLogged(logger.taken(), "upsample_for_upres: the scale"), 1) << scale;
  }
  bool ok = true;
  tile<float>({0, 0, 0, 2}, &ok);
  EXPECT_FALSE(ok) << "four values are no configuration";
}

TEST_F(Layers, PowRaisesToTheFirstValueOfB) {
  const struct {
    float exponent;
    std::vector<float> out;
  } cases[] = {
      {2, {0, 4, 9, 2.25f}},
      {0, {1, 1, 1, 1}},  // also for base 0
      {0.5f, {0, std::sqrt(2.0f), kNaN, std::sqrt(1.5f)}},
  };
  auto pow = MakeLayer("op_vrl_pow");
  for (const auto& c : cases) {
    Array<float> a({1, 1, 2, 2}, {0, 2, -3, 1.5f}), b({1, 1, 2, 2}, {c.exponent, 7, 7, 7}),
        out({1, 1, 2, 2});
    ASSERT_TRUE(Evaluate(*pow, {a.get(), b.get()}, {out.get()}));
    for (size_t i = 0; i < 4; ++i)
      if (std::isnan(c.out[i]))
        EXPECT_TRUE(std::isnan(out.data[i])) << c.exponent;
      else
        EXPECT_FLOAT_EQ(out.data[i], c.out[i]) << c.exponent << " at " << i;
  }
  // An empty exponent is read only when there is a base: a base of one item
  // without channels reads nothing.
  Array<float> none({1, 0, 2, 2}), empty({1, 1, 0, 0}), nothing({1, 0, 2, 2});
  EXPECT_TRUE(Evaluate(*pow, {none.get(), empty.get()}, {nothing.get()}));
  Array<float> a({1, 1, 1, 2}, {2, 3}), out({1, 1, 1, 2});
  EXPECT_FALSE(Evaluate(*pow, {a.get(), empty.get()}, {out.get()}));
  EXPECT_EQ(CountLogged(logger.taken(), "pow: the exponent input is empty"), 1);
}

TEST(CoreMLUtil, SigmoidAndTexts) {
  EXPECT_EQ(CoreML::sigmoidf(0), 0.5f);
  EXPECT_EQ(CoreML::sigmoidf(100), 1.0f);
  EXPECT_NEAR(CoreML::sigmoidf(1), 1 / (1 + std::exp(-1.0)), 1e-7);
  const auto text = CoreML::NSString::stringWithUTF8String(
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x86\x92");
  EXPECT_EQ(CoreML::NSStringToStd(text.get()),
            "Gr\xc3\xbc\xc3\x9f"
            "e \xe2\x86\x92");
  const CoreML::NSString zero(std::string("ab\0cd", 5));
  EXPECT_EQ(CoreML::NSStringToStd(&zero), "ab");
  EXPECT_EQ(CoreML::NSStringToStd(nullptr), "");
  EXPECT_FALSE(CoreML::NSString::stringWithUTF8String(nullptr));
}

}  // namespace
