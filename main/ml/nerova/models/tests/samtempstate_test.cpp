// The segmentation model's tensors and buffers per arch, element type,
// padding and output size, and the prompts as the decoder's query points,
// on the real back end.
#include "ml/nerova/models/samtempstate.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ml/nerova/models/samcontext.h"
#include "ml/nerova/models/tests/samfixture.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::DataType;
using ML::Image;
using ML::SAM::RenderState;
using ML::SAM::TempState;
using ML::SAM::TempState_Host;
using ML::Testing::TestHost;
using Shape = std::vector<int64_t>;

// Built on the first call and kept for the whole run, so the tests share one real back end.
std::shared_ptr<ML::ModelContext> context() {
  static std::shared_ptr<ML::ModelContext> c = ML::Testing::realModelContext();
  return c;
}

// Half floats take two bytes. The embeddings lie on a grid a sixteenth of the input, 1024 / 16 =
// 64, and the four intermediate tensors also exist as one with a leading 4.
TEST(SamTempStateTest, Sam1HalfAt1024) {
  const TempState t(context(), {1024, 1024}, 0, DataType::F16, "vit_l");
  EXPECT_EQ(t.arch, 1);
  EXPECT_EQ(t.t_image_in->shape(), (Shape{1, 3, 1024, 1024}));
  EXPECT_EQ(t.t_image_embeddings->shape(), (Shape{1, 256, 64, 64}));
  for (const auto& i : {t.t_interm_0, t.t_interm_1, t.t_interm_2, t.t_interm_3})
    EXPECT_EQ(i->shape(), (Shape{1, 64, 64, 1024}));
  EXPECT_EQ(t.t_interm_embeddings->shape(), (Shape{4, 1, 64, 64, 1024}));
  EXPECT_EQ(t.imageEmbeddingsBytes, 2097152u);  // where the intermediate blocks start
  // One block is 64 * 64 * 1024 * 2 = 8388608 bytes; the whole encoding is the embeddings and four
  // of them, 2097152 + 4 * 8388608 = 35651584.
  EXPECT_EQ(t.intermBytes, 8388608u);
  EXPECT_EQ(t.encodingBytes, 35651584u);
  EXPECT_FALSE(t.t_high_res_feats_0);
  EXPECT_EQ(t.t_mask_input->shape(), (Shape{1, 1, 256, 256}));
  EXPECT_EQ(t.t_mask_input->dataType(), DataType::F16);
  EXPECT_EQ(t.tileBuffer.size(), 1024u * 1024 * 2);
  // The decoder never gets an earlier mask.
  for (float v : ML::Testing::valuesOf(t.t_mask_input)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(ML::Testing::valuesOf(t.t_has_mask_input), std::vector<float>{0.0f});
}

// This arch encodes into three tensors of four-byte floats: 32 * 256 * 256 * 4 = 8388608 bytes,
// then 4194304 for either of the others, 16777216 together.
TEST(SamTempStateTest, Sam2FloatAt1024) {
  const TempState t(context(), {1024, 1024}, 0, DataType::F32, "hiera_large");
  EXPECT_EQ(t.arch, 2);
  EXPECT_EQ(t.t_high_res_feats_0->shape(), (Shape{1, 32, 256, 256}));
  EXPECT_EQ(t.t_high_res_feats_1->shape(), (Shape{1, 64, 128, 128}));
  EXPECT_EQ(t.t_image_embed->shape(), (Shape{1, 256, 64, 64}));
  EXPECT_EQ(t.highResFeats0Bytes, 8388608u);
  EXPECT_EQ(t.highResFeats1Bytes, 4194304u);
  EXPECT_EQ(t.imageEmbedBytes, 4194304u);
  EXPECT_EQ(t.encodingBytes, 16777216u);
  EXPECT_FALSE(t.t_image_embeddings);
  for (float v : ML::Testing::valuesOf(t.t_mask_input)) ASSERT_EQ(v, 0.0f);
}

// Padding comes off both ends of a side: 1024 - 2 * 16 = 992 and 512 - 2 * 16 = 480. Sizes are
// given height first.
TEST(SamTempStateTest, PaddingShrinksTheInnerSizeOnly) {
  const TempState t(context(), {1024, 512}, 16, DataType::F32, "hiera_large");
  EXPECT_EQ(t.innerH, 992);
  EXPECT_EQ(t.innerW, 480);
  EXPECT_EQ(t.t_image_in->shape(), (Shape{1, 3, 992, 480}));
  EXPECT_EQ(t.t_low_res_masks->shape(), (Shape{1, 1, 248, 120}));
  EXPECT_EQ(t.t_aa_in->shape(), (Shape{1, 1, 992, 480}));
  // The mask input follows the exec size, 1024 / 4 = 256 and 512 / 4 = 128, while the low
  // resolution masks follow the inner one, 992 / 4 = 248 and 480 / 4 = 120.
  EXPECT_EQ(t.t_mask_input->shape(), (Shape{1, 1, 256, 128}));
  EXPECT_EQ(t.img_low_res->getRect().x1, 120);
  EXPECT_EQ(t.img_tile->getRect().y1, 992);
}

TEST(SamTempStateTest, RefusesSizesItCannotTile) {
  struct Case {
    std::pair<int32_t, int32_t> exec;
    int32_t padding;
    std::string expected;
  };
  // Twice the padding must leave enough of both sides: 16 - 2 * 4 = 8 is refused, while 16 - 2 * 3
  // = 10 at the end of the test passes. Twice 2147483647 does not fit 32 bits, so that row catches
  // a check that wraps round.
  const Case cases[] = {
      {{1000, 1024}, 0, "Exec shape must be divisible by 16!"},
      {{1024, 1000}, 0, "Exec shape must be divisible by 16!"},
      {{1024, 1024}, 508, "SAM padding 508 does not fit exec size 1024x1024"},  // inner 8
      {{1024, 16}, 4, "SAM padding 4 does not fit exec size 1024x16"},
      {{1024, 1024}, -1, "SAM padding -1 does not fit exec size 1024x1024"},
      {{1024, 1024}, 2147483647, "SAM padding 2147483647 does not fit"},
      {{0, 0}, 0, "SAM padding 0 does not fit exec size 0x0"},
  };
  for (const Case& c : cases) {
    const std::string why =
        errorOf([&] { TempState(context(), c.exec, c.padding, DataType::F16, "vit_l"); });
    EXPECT_TRUE(why.starts_with("src/Plugin/Models/SAM/TempState:")) << why;
    EXPECT_NE(why.find(c.expected), std::string::npos) << why;
  }
  // The smallest inner size that tiles.
  EXPECT_EQ(errorOf([&] { TempState(context(), {16, 32}, 3, DataType::F16, "vit_l"); }), "");
}

TEST(SamTempStateTest, HostStateMakesThePreviewTensorsWhenAsked) {
  TempState_Host h(context(), {1080, 1920}, DataType::F16);
  EXPECT_EQ(h.t_mask->shape(), (Shape{1, 1, 1080, 1920}));
  EXPECT_EQ(h.logitsBuffer.size(), 4147200u);
  EXPECT_EQ(h.maskBuffer.size(), 4147200u);
  EXPECT_FALSE(h.t_rgb_in);
  EXPECT_FALSE(h.t_rgb_out);
  EXPECT_TRUE(h.rgbBuffer.empty());
  // The getter makes the tensor on first use and returns the same one afterwards. Input and output
  // must be two tensors, or writing one would change the other.
  const auto in = h.get_t_rgb_in();
  EXPECT_EQ(in->shape(), (Shape{1, 3, 1080, 1920}));
  EXPECT_EQ(in->dataType(), DataType::F16);
  EXPECT_EQ(h.get_t_rgb_in(), in);
  EXPECT_NE(h.get_t_rgb_out(), in);
  EXPECT_EQ(h.img_rgb->getRect().x1, 1920);
  EXPECT_EQ(h.img_mask->getChannelFormat(), Image::R);
}

// -- query points

struct Prompts {
  std::vector<float> positive, negative, box;
};

// Puts the frame and the prompts into the host before RenderState is built from it. The exec size
// has to agree with that of the TempState the points are loaded into, so the 64x64 tests pass 64.
RenderState stateOf(TestHost& host, const Prompts& p, Image::Rect rect, int padding, int exec = 1024) {
  ML::Testing::samFrame(host, 0, rect, DataType::U8);
  if (!p.positive.empty()) host.setPrompts(0, 900, p.positive);
  if (!p.negative.empty()) host.setPrompts(0, 901, p.negative);
  if (!p.box.empty()) host.setPrompts(0, 902, p.box);
  return RenderState(host, nullptr, ML::Testing::samInfo("m", "vit_l", padding, exec), 7);
}

struct Points {
  std::vector<float> coords, labels, valid;
};

// T must be the element type of t's tensors, float for F32 and Imath::half for F16. The values
// come back as floats either way, so both can be compared.
template <class T>
Points load(const RenderState& s, const std::shared_ptr<TempState>& t) {
  ML::SAM::Context::loadQueryPointsToTensors_<T>(s, t);
  return {ML::Testing::valuesOf(t->t_point_coords), ML::Testing::valuesOf(t->t_point_labels),
          ML::Testing::valuesOf(t->t_point_valid)};
}

// The exec size equals the 64x64 output rect of the tests that use it, so without padding the
// prompts keep their coordinates.
std::shared_ptr<TempState> queryState(int padding = 0, DataType type = DataType::F32) {
  return std::make_shared<TempState>(context(), std::pair{64, 64}, padding, type, "vit_l");
}

// Labels are 2 and 3 for the box corners, 1 for positive and 0 for negative points. Unused entries
// have label 0 too, so only valid tells them from a negative point at the origin.
TEST(SamQueryPointsTest, BoxCornersThenPositivesThenNegatives) {
  TestHost host;
  const RenderState s = stateOf(host, {{10, 20, 30, 40}, {50, 60}, {1, 2, 3, 4}}, {0, 0, 64, 64}, 0, 64);
  const Points p = load<float>(s, queryState());
  const std::vector<float> labels = {2, 3, 1, 1, 0};
  const std::vector<float> coords = {1, 2, 3, 4, 10, 20, 30, 40, 50, 60};
  for (size_t i = 0; i < 33; ++i) {
    SCOPED_TRACE(i);
    const bool filled = i < labels.size();
    EXPECT_EQ(p.labels[i], filled ? labels[i] : 0.0f);
    EXPECT_EQ(p.valid[i], filled ? 1.0f : 0.0f);
    EXPECT_EQ(p.coords[2 * i], filled ? coords[2 * i] : 0.0f);
    EXPECT_EQ(p.coords[2 * i + 1], filled ? coords[2 * i + 1] : 0.0f);
  }
}

// Two corners, 20 positives and 11 negatives make 33. A twelfth negative makes 34 and must be
// refused before anything is written, which is why both loads share tmp.
TEST(SamQueryPointsTest, ABoxAnd31PointsFillAllEntriesAndOneMoreIsRefused) {
  TestHost host;
  Prompts full{{}, {}, {0, 0, 5, 5}};
  for (int i = 0; i < 20; ++i) full.positive.insert(full.positive.end(), {float(i), 1});
  for (int i = 0; i < 11; ++i) full.negative.insert(full.negative.end(), {float(i), 2});
  const auto tmp = queryState();
  const Points p = load<float>(stateOf(host, full, {0, 0, 64, 64}, 0, 64), tmp);
  EXPECT_EQ(p.valid, std::vector<float>(33, 1.0f));

  TestHost other;
  full.negative.insert(full.negative.end(), {40, 40});
  const RenderState over = stateOf(other, full, {0, 0, 64, 64}, 0, 64);
  const std::string why = errorOf([&] { ML::SAM::Context::loadQueryPointsToTensors_<float>(over, tmp); });
  EXPECT_EQ(why.substr(0, why.find(':')), "src/Plugin/Models/SAM/Context");
  EXPECT_TRUE(why.ends_with(
      "max number of total query points (positive+negative+bbox corners) is 33 . (this could be modified "
      "if we need, but testing so far suggests diminishing returns in result quality past this point)"))
      << why;
  // The tensors keep what the accepted call wrote.
  EXPECT_EQ(ML::Testing::valuesOf(tmp->t_point_valid), p.valid);
  EXPECT_EQ(ML::Testing::valuesOf(tmp->t_point_coords), p.coords);
}

// A coordinate maps to padding + (x - x0) * inner / width. With padding 16 the inner side is 992,
// so 960 of 1920 gives 16 + 496 = 512. In the rect from 100 to 740, 420 gives 320 * 1024 / 640 =
// 512.
TEST(SamQueryPointsTest, TheOutputRectStretchesOntoTheInnerArea) {
  struct Case {
    Image::Rect rect;
    int padding;
    float x, y, ex, ey;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 0, 960, 540, 512, 512},
      {{0, 0, 1920, 1080}, 0, 0, 0, 0, 0},
      {{0, 0, 1920, 1080}, 16, 960, 540, 512, 512},
      {{0, 0, 1920, 1080}, 16, 0, 0, 16, 16},
      {{0, 0, 1920, 1080}, 16, 1920, 1080, 1008, 1008},
      {{100, 50, 740, 530}, 0, 100, 50, 0, 0},
      {{100, 50, 740, 530}, 0, 420, 290, 512, 512},
      {{100, 50, 740, 530}, 0, -540, -430, -1024, -1024},  // outside stays outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " pad " + std::to_string(c.padding));
    TestHost host;
    const RenderState s = stateOf(host, {{c.x, c.y}, {}, {}}, c.rect, c.padding);
    const auto tmp = std::make_shared<TempState>(context(), std::pair{1024, 1024}, c.padding, DataType::F32,
                                                 "hiera_large");
    const Points p = load<float>(s, tmp);
    EXPECT_FLOAT_EQ(p.coords[0], c.ex);
    EXPECT_FLOAT_EQ(p.coords[1], c.ey);
  }
}

TEST(SamQueryPointsTest, HalfMatchesFloatWithinHalfRounding) {
  TestHost host;
  const RenderState s =
      stateOf(host, {{960.3f, 540.7f, 13.1f, 1077.9f}, {1919.5f, 0.25f}, {100.5f, 200.25f, 1800.75f, 1000.1f}},
              {0, 0, 1920, 1080}, 16);
  auto make = [&](DataType t) {
    return std::make_shared<TempState>(context(), std::pair{1024, 1024}, 16, t, "hiera_large");
  };
  const Points f = load<float>(s, make(DataType::F32));
  const Points h = load<Imath::half>(s, make(DataType::F16));
  EXPECT_EQ(h.labels, f.labels);
  EXPECT_EQ(h.valid, f.valid);
  // For a result between 512 and 1024 ilogb is 9, ulp is 2^(9 - 10) = 0.5 and the tolerance 0.52 +
  // 0.25 = 0.77. The lower limit of 1 keeps the zeros of unused entries out of ilogb.
  for (size_t i = 0; i < f.coords.size(); ++i) {
    // The input rounded to half moves a value by at most its half ulp
    // (1 at 1920) scaled by 992/1920, the stored result by half its ulp.
    const float ulp = std::ldexp(1.0f, std::ilogb(std::max(1.0f, std::fabs(f.coords[i]))) - 10);
    EXPECT_NEAR(h.coords[i], f.coords[i], 0.52f + ulp / 2) << i;
  }
}

// A second box is accepted with a warning and adds its own two corners behind the first box's.
TEST(SamQueryPointsTest, TwoBoxesWarnOnceAndGiveFourCorners) {
  TestHost host;
  ML::Testing::CaughtLog caught(host);
  RenderState s = stateOf(host, {{}, {}, {1, 2, 3, 4}}, {0, 0, 64, 64}, 0, 64);
  s.boundingBoxes.push_back({5, 6, 7, 8});
  const Points p = load<float>(s, queryState());
  const std::vector<float> labels = {2, 3, 2, 3};
  EXPECT_EQ(std::vector<float>(p.labels.begin(), p.labels.begin() + 4), labels);
  // Entry 3 is the second box's far corner, so its x is at 2 * 3.
  EXPECT_EQ(p.coords[6], 7.0f);
  EXPECT_EQ(p.valid[4], 0.0f);
  int warnings = 0;
  for (const std::string& line : host.logger.lines())
    warnings += line == "[Nerova] [W] It is recommended to only use a single bounding box!";
  EXPECT_EQ(warnings, 1);
}

}  // namespace
