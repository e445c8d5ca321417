// The helpers around the up-resolution network on the real back end with
// the generated auxiliary models: statistics, the HDR normaliser's range
// rules and round trip, the sampler's parameters and the tensor pair.
#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "ml/nerova/alternatingtensors.h"
#include "ml/nerova/imagetensorhdrnormalizer.h"
#include "ml/nerova/imageupressampler.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::Ptr;

class HdrTest : public testing::Test {
protected:
  // A tensor {1, 3, 4, 4} holding lo at its first sample, hi at its last and
  // values between elsewhere.
  std::shared_ptr<ML::BackendTensor> tile(float lo, float hi) {
    // The divisor is the last index, 47 for the 3 x 4 x 4 samples, so the ramp ends at hi itself
    // and not one step short. With NaN for both bounds every sample is NaN.
    std::vector<float> v(48);
    for (size_t i = 0; i < v.size(); ++i) v[i] = lo + (hi - lo) * float(i) / 47.0f;
    auto t = context->createTensor({1, 3, 4, 4}, DataType::F32);
    t->set(v.data());
    return t;
  }
  // The image has no pixel pointer: setUp() gets it for its size, layout and type alone. The
  // normaliser is returned without a reset(), so a test that cares about the gammas calls that
  // first.
  std::unique_ptr<ML::ImageTensorHDRNormalizer> normalizer(int width = 4, int height = 4) {
    auto n = std::make_unique<ML::ImageTensorHDRNormalizer>(context, 1);
    n->setUp(Ptr<Image>(ML::make<ML::ImageImp>(Image::Rect{0, 0, width, height}, Image::RGB,
                                               Image::CHW, DataType::F32)));
    return n;
  }

  // gtest builds a new fixture object for each test, so this runs once per test. Tensors,
  // normaliser and sampler must all be made from this one context to work together.
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
};

// One normaliser serves all the cases, and each starts with reset(), so a range widened by an
// earlier case can't leak into the next. Cases without tiles show what reset() alone leaves
// behind.
TEST_F(HdrTest, TheRangeOfAWindowGivesTheParameters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float sourceGamma, modelGamma;
    std::vector<std::pair<float, float>> tiles;
    // In order: source gamma, model gamma, lowest and highest value of the range.
    std::vector<float> params;
    bool active;
  };
  // The range starts as [0, 1] and tiles only widen it: {-0.25, 0.5} gives -0.25 to 1. Once it is
  // wider, the source gamma is expected to be 1. The model gamma follows the base-2 logarithm of
  // the width, so 16 wide gives 4 and 4 wide gives 2, but 1.25 wide still gives 1 and a requested
  // 5 stays above the 4. A NaN tile must leave the range alone.
  const Case cases[] = {
      {"inside [0, 1]", 2.2f, -1, {{0.1f, 0.9f}}, {1, 1, 0, 1}, false},
      {"below 0", 2.2f, -1, {{-0.25f, 0.5f}}, {1, 1, -0.25f, 1}, true},
      {"up to 16", 1, -1, {{0, 16}}, {1, 4, 0, 16}, true},
      {"up to 16, model gamma 5", 1, 5, {{0, 16}}, {1, 5, 0, 16}, true},
      {"exactly 2 wide", 1, -1, {{0, 2}}, {1, 1, 0, 2}, true},
      {"widened by the second", 1, -1, {{0, 2}, {-1, 3}}, {1, 2, -1, 3}, true},
      // Neither lower nor higher: the parameters stay, although the gammas
      // alone would give others.
      {"a narrower tile", 2.2f, 1, {{0, 4}, {0.5f, 3}}, {1, 2, 0, 4}, true},
      {"not a number", 1, -1, {{nan, nan}}, {1, 1, 0, 1}, false},
      {"gammas equal", 2.2f, 2.2f, {}, {2.2f, 2.2f, 0, 1}, false},
      {"gammas differ", 2.2f, 1.0f, {}, {2.2f, 1, 0, 1}, true},
  };
  auto n = normalizer();
  for (const Case& k : cases) {
    n->reset(k.sourceGamma, k.modelGamma);
    for (const auto& [lo, hi] : k.tiles) n->scanTile(0, tile(lo, hi));
    const auto p = n->parameters();
    // Has to be an ASSERT: the loop below indexes four entries and would read past the end of a
    // shorter vector.
    ASSERT_EQ(p.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], k.params[i], 1e-6) << k.what << " " << i;
    // Active means there is work to do: the gammas differ or the range is not [0, 1]. Equal gammas
    // of 2.2 over [0, 1] cancel out and count as inactive.
    EXPECT_EQ(n->isActive(), k.active) << k.what;
  }
}

TEST_F(HdrTest, NormaliseAndDenormaliseAreInverses) {
  const int w = 96, h = 96, frames = 5;
  auto n = normalizer(w, h);
  n->reset(1, -1);
  const size_t count = size_t(frames) * 3 * w * h;
  std::vector<float> values(count);
  // Values run from -0.25 to 16, outside [0, 1] at both ends. The period of 997 is no multiple of
  // the row or plane size (96 and 9216), so rows, planes and frames start at different values and
  // a mix-up between them shows as a wrong sample.
  for (size_t i = 0; i < count; ++i) values[i] = -0.25f + 16.25f * float(i % 997) / 996.0f;
  auto in = context->createTensor({frames, 3, h, w}, DataType::F32);
  auto mid = context->createTensor({frames, 3, h, w}, DataType::F32);
  auto back = context->createTensor({frames, 3, h, w}, DataType::F32);
  in->set(values.data());
  // The scan must come before normalize(), which maps by the range found here. Without it the
  // range would still be [0, 1] and the ASSERT on isActive() would stop the test.
  n->scanTile(0, in);
  ASSERT_TRUE(n->isActive());
  n->normalize(0, frames, in, mid);
  std::vector<float> normal(count), restored(count);
  mid->get(normal.data());
  // The slack above 1 covers float rounding at the top of the range; below 0 none is allowed.
  for (float v : normal) ASSERT_TRUE(v >= 0 && v <= 1.000001f) << v;
  n->denormalize(0, frames, mid, back);
  back->get(restored.data());
  // The tolerance grows with the value, as float error does: 2e-5 near 0, but 3.4e-4 at 16.
  for (size_t i = 0; i < count; ++i)
    ASSERT_NEAR(restored[i], values[i], 2e-5f * (1 + std::fabs(values[i]))) << i;
}

TEST_F(HdrTest, StatisticsInHalfAndRefusedTypes) {
  ML::ImageStatsFinder finder(context);
  finder.setUp(DataType::F16);
  auto t = context->createTensor({2, 3}, DataType::F16);
  const float values[6] = {0.1f, -3.5f, 7.25f, 0, 2, 1};
  uint16_t bits[6];
  // The tensor takes raw 16-bit patterns. -3.5 and 7.25 are exact in half precision, so the checks
  // below can demand equality; 0.1 is rounded, but it is neither the lowest nor the highest value.
  for (int i = 0; i < 6; ++i) bits[i] = half(values[i]).bits();
  t->set(bits);
  float lo = 0, hi = 0;
  finder.getStats(t, &lo, &hi);
  EXPECT_EQ(lo, -3.5f);
  EXPECT_EQ(hi, 7.25f);
  // A refused setUp() must leave the finder unusable: getStats() on the same object then complains
  // that it was never initialised, even though the tensor itself is a valid half one.
  ML::ImageStatsFinder u8(context);
  EXPECT_TRUE(errorOf([&] {
                u8.setUp(DataType::U8);
              }).ends_with("stats finder only works on float32 or float16"));
  EXPECT_TRUE(errorOf([&] {
                u8.getStats(t, &lo, &hi);
              }).ends_with("Must initialize ImageStatsFinder before using!"));
  // The normaliser hands on the refusal of the statistics finder, so the text is the same as
  // above.
  ML::ImageTensorHDRNormalizer n(context, 2);
  EXPECT_TRUE(errorOf([&] {
                n.setUp(Ptr<Image>(ML::make<ML::ImageImp>(Image::Rect{0, 0, 4, 4}, Image::RGB,
                                                          Image::CHW, DataType::U8)));
              }).ends_with("stats finder only works on float32 or float16"));
}

TEST(UpresSampler, ParametersWholeOrSplit) {
  EXPECT_EQ(ML::ImageUpresSampler::makeParameters(10, 20, 5, 6, 2, false),
            (std::vector<float>{10, 20, 5, 6, 2}));
  // Split coordinates are quotient and remainder by 256, truncated towards zero as C++ division
  // does: -300 becomes -1 and -44, 600 becomes 2 and 88, 255 becomes 0 and 255. The last value
  // stays whole, which makes nine entries instead of five.
  EXPECT_EQ(ML::ImageUpresSampler::makeParameters(-300, 600, 255, 0, 3, true),
            (std::vector<float>{-1, -44, 2, 88, 0, 255, 0, 0, 3}));
  struct Case {
    const char *backend, *version;
    bool split;
  };
  // Versions are compared by number, not as text, where "9" would sort after "12". The name counts
  // as well: "other" stays whole at 14.1.
  const Case cases[] = {{"coreml", "11.7.1", false}, {"coreml", "12.0", true},
                        {"coreml", "13", true},      {"coreml", "9", false},
                        {"coreml", "9.5", false},    {"other", "14.1", false}};
  for (const Case& k : cases)
    EXPECT_EQ(ML::ImageUpresSampler::usesSplitCoordinates(k.backend, k.version), k.split)
        << k.backend << " " << k.version;
  // A version that doesn't begin with a number throws and doesn't fall back to either form.
  for (const char* bad : {"", "x1", "."})
    EXPECT_THROW(ML::ImageUpresSampler::usesSplitCoordinates("coreml", bad), std::invalid_argument)
        << bad;
}

TEST_F(HdrTest, SamplerAndPairRefuseUseBeforeSetUp) {
  ML::ImageUpresSampler sampler(context);
  auto t = context->createTensor({1}, DataType::F32);
  EXPECT_TRUE(errorOf([&] {
                sampler.run(t, t, 0, 0, 0, 0, 2);
              }).ends_with("Must initialize ImageUpresSampler before using!"));
  sampler.setUp(5, 96, 96, DataType::F32);
  // This back end reports version 12.0 (its graph models need 12 or
  // later, so the five-value form is only reached on other back ends).
  EXPECT_EQ(sampler.parameterCount(), 9u);
  // A failed setUp() also undoes the successful one before it, so the sampler can't go on with its
  // old settings.
  EXPECT_THROW(sampler.setUp(5, 96, 96, DataType::I32), std::exception);
  EXPECT_TRUE(errorOf([&] {
                sampler.assertInitialized();
              }).ends_with("Must initialize ImageUpresSampler before using!"));

  ML::AlternatingTensors pair(context);
  for (const auto& use : std::vector<std::function<void()>>{
           [&] { pair.getCurrent(); }, [&] { pair.getOther(); }, [&] { pair.swap(); }})
    EXPECT_TRUE(errorOf(use).ends_with("Must initialize AlternatingTensors before using!"));
  pair.setUp({2, 3}, DataType::F32);
  const auto first = pair.getCurrent(), second = pair.getOther();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->shape(), (std::vector<int64_t>{2, 3}));
  // Swapping only trades the roles of the two tensors: the same two objects come back, and a
  // second swap restores the first order.
  pair.swap();
  EXPECT_EQ(pair.getCurrent(), second);
  EXPECT_EQ(pair.getOther(), first);
  pair.swap();
  EXPECT_EQ(pair.getCurrent(), first);
}

}  // namespace
