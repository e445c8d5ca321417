// The model's working sets and object memory on the tiny networks: what is
// made and loaded once, what a third output size evicts, how a failed load
// is reported and retried, what the keyframes leave in the memory and what
// a memory update adds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/tests/qtfixture.h"
#include "ml/nerova/tests/mltest.h"

namespace {

using ML::Ptr;
using ML::QT_Context;
using ML::QT_RenderConfig;
using ML::QT_RenderState;
using ML::Testing::TestHost;

class QtWorkingSetsTest : public testing::Test {
 protected:
  // A fresh state buffer of the tiny configuration for these counts.
  QT_RenderState state(std::vector<int32_t> counts, int antiAlias = 0) {
    c = {};
    c.execH = 512;
    c.execW = 1024;
    c.nObjs = static_cast<int32_t>(counts.size());
    c.tMax = 4;
    c.pMax = 2;
    c.memoryInterval = 5;
    c.antiAliasMasks = antiAlias;
    c.isForward = 1;
    c.dataType = 9;
    this->counts = counts;
    buffer = Ptr<ML::Buffer>(
        ML::make<ML::Testing::TestBuffer>(QT_RenderState::bufferSize(c, counts.data())));
    ML::QT_StateInitData init{&c, this->counts.data()};
    EXPECT_EQ(QT_RenderState::initialize(nullptr, &init, buffer).code, 0);
    return QT_RenderState(buffer);
  }
  static float at(const uint8_t* region, int64_t i) {
    float v;
    std::memcpy(&v, region + 4 * i, 4);
    return v;
  }

  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<QT_Context> qt = ML::Testing::makeQtContext(context);
  const ML::QT_ModelInfo info = qt->getQtModelInfo(ML::Testing::qtModelInfo("tiny"));
  TestHost host;
  QT_RenderConfig c;
  std::vector<int32_t> counts;
  Ptr<ML::Buffer> buffer;
};

TEST_F(QtWorkingSetsTest, SameSizeReusesEverythingAndAThirdSizeEvictsTheOldest) {
  QT_RenderState s = state({1});
  auto a = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  auto again = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  EXPECT_EQ(&a.tmp, &again.tmp);
  EXPECT_EQ(a.hostTmp, again.hostTmp);
  EXPECT_EQ(&a.modelSet, &again.modelSet);
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(a.modelSet.size(), 14u);
  qt->getModelsAndTmpState(host, nullptr, s, info, 32, 64);
  qt->getModelsAndTmpState(host, nullptr, s, info, 16, 32);  // the first size's host state goes
  auto back = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  EXPECT_NE(back.hostTmp, a.hostTmp);
  EXPECT_EQ(&back.modelSet, &a.modelSet);  // still loaded
  EXPECT_EQ(&back.tmp, &a.tmp);            // exec states do not depend on the output size
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0, 1, 0, 1, 0}));
}

TEST_F(QtWorkingSetsTest, LearnedNetworksOfAnotherModelIdAreItsOwn) {
  QT_RenderState s = state({1});
  const ML::QT_ModelInfo other = qt->getQtModelInfo(ML::Testing::qtModelInfo("tiny2"));
  auto first = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  auto second = qt->getModelsAndTmpState(host, nullptr, s, other, 64, 128);
  EXPECT_NE(&first.modelSet, &second.modelSet);
  EXPECT_NE(first.modelSet.at("md"), second.modelSet.at("md"));
  EXPECT_EQ(first.modelSet.at("qe"), second.modelSet.at("qe"));  // shared file, loaded once
  EXPECT_EQ(second.modelSet.at("md")->modelPath(), "qt/tiny2_md");
}

TEST_F(QtWorkingSetsTest, AFailedLoadIsReportedOnceAndTriedAgain) {
  nlohmann::json params = ML::Testing::qtTinyParams();
  nlohmann::json subs = {{"f", params["submodelsInfo"]["f"]},
                         {"g_absent", params["submodelsInfo"]["f"]},
                         {"ot", params["submodelsInfo"]["ot"]}};
  params["submodelsInfo"] = subs;
  const ML::QT_ModelInfo broken = qt->getQtModelInfo(ML::Testing::qtModelInfo("broken", params));
  QT_RenderState s = state({1});
  const std::string error =
      errorOf([&] { qt->getModelsAndTmpState(host, nullptr, s, broken, 8, 8); });
  EXPECT_EQ(error.rfind("src/Plugin/Models/QT:1481: ", 0), 0u) << error;
  EXPECT_NE(error.find("g_absent"), std::string::npos) << error;
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0}));
  // Nothing half-loaded was kept: the next call loads again.
  EXPECT_FALSE(errorOf([&] { qt->getModelsAndTmpState(host, nullptr, s, broken, 8, 8); }).empty());
  EXPECT_EQ(host.loadingStates(), (std::vector<int32_t>{1, 0, 1, 0}));
}

// A configuration that fails part-way is not kept: the next call reads it
// again and fails the same way, and the mended one is read whole.
TEST_F(QtWorkingSetsTest, AConfigurationReadPartlyIsNotKept) {
  nlohmann::json params = ML::Testing::qtTinyParams();
  params["submodelsInfo"]["zz_new"] = {{"learned", false}};  // no "model_supports_dynamic_shapes"
  const ML::ModelInfo record = ML::Testing::qtModelInfo("partial", params);
  for (int call = 0; call < 2; ++call)
    EXPECT_NE(errorOf([&] { qt->getQtModelInfo(record); }).find("sub-model zz_new has no"),
              std::string::npos)
        << call;
  params["submodelsInfo"]["zz_new"] = params["submodelsInfo"]["f"];
  const ML::QT_ModelInfo fixed = qt->getQtModelInfo(ML::Testing::qtModelInfo("partial", params));
  EXPECT_EQ(fixed.submodelNames.size(), 15u);
}

TEST_F(QtWorkingSetsTest, HostStateSizesAndLimits) {
  QT_RenderState s = state({1});
  struct Case {
    int outH, outW, chunks;
  } cases[] = {{1000, 2100, 1}, {1, 2100001, 2}, {1080, 1920, 1}};
  for (const Case& k : cases) {
    ML::QT_TmpHostState h(context, c, k.outH, k.outW);
    EXPECT_EQ(h.numChunks, k.chunks) << k.outW;
    EXPECT_EQ(h.compressedCapacity, uint64_t(k.chunks) * 10500004u);
    EXPECT_EQ(h.maskSize_host_singleObject(), long(k.outH) * 4 * k.outW);
  }
  // 32-bit element counts: anything past 2,145,383,648 is refused before
  // anything is allocated.
  QT_RenderConfig many = c;
  many.nObjs = 1035;
  EXPECT_NE(errorOf([&] { ML::QT_TmpHostState h(context, many, 1080, 1920); }).find("too large"),
            std::string::npos);
  QT_RenderConfig half = c;
  half.dataType = 8;
  EXPECT_EQ(ML::QT_TmpHostState(context, half, 1080, 1920).maskSize_host_singleObject(), 4147200);
  // The lazy tensors are made once.
  ML::QT_TmpHostState h(context, c, 8, 16);
  EXPECT_EQ(h.get_t_masks_host(), h.get_t_masks_host());
  EXPECT_EQ(h.get_t_inRgb_host()->shape(), (std::vector<int64_t>{1, 3, 8, 16}));
}

TEST_F(QtWorkingSetsTest, ZeroTensorsAndBackgroundLogits) {
  QT_RenderState s = state({1, 1});
  auto got = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  std::vector<float> zeros(32 * 64, 5.0f);
  got.tmp.t_fZeros2->get(zeros.data());
  EXPECT_EQ(zeros, std::vector<float>(32 * 64, 0.0f));
  qt->clearLogits(s, got.tmp);
  const float* logits = reinterpret_cast<const float*>(got.tmp.logitsBuf.data());
  EXPECT_EQ(std::vector<float>(logits, logits + 2 * 512 * 1024),
            std::vector<float>(2 * 512 * 1024, -1000.0f));
  // Half logits, and a state without objects, on a working set of its own.
  QT_RenderConfig halfConfig = c;
  halfConfig.dataType = 8;
  halfConfig.nObjs = 1;
  ML::QT_TmpState halfTmp(context, halfConfig);
  *s.config = halfConfig;
  qt->clearLogits(s, halfTmp);
  const uint16_t* bits = reinterpret_cast<const uint16_t*>(halfTmp.logitsBuf.data());
  EXPECT_EQ(bits[0], 0xE3D0);
  EXPECT_EQ(bits[512 * 1024 - 1], 0xE3D0);
  halfTmp.logitsBuf.assign(halfTmp.logitsBuf.size(), 7);
  s.config->nObjs = 0;
  qt->clearLogits(s, halfTmp);
  EXPECT_EQ(halfTmp.logitsBuf[0], 7);
}

TEST_F(QtWorkingSetsTest, KeyframesFillTheMemoryAndAMissingMaskAddsNothing) {
  // Two objects, two keyframes: object 0 has masks on both, object 1 only
  // on the second. Output 256 x 128; the rectangles lie on the 16-pixel grid.
  QT_RenderState s = state({2, 1});
  const ML::Image::Rect rect{0, 0, 256, 128};
  std::vector<int> frames{3, 8};
  std::vector<Ptr<ML::Image>> images{
      ML::Testing::rampFrame(256, 128, ML::DataType::F32, ML::Image::RGB, 3),
      ML::Testing::rampFrame(256, 128, ML::DataType::F32, ML::Image::RGB, 8)};
  std::vector<std::vector<Ptr<ML::Image>>> masks{
      {ML::Testing::rectMask(256, 128, 0, 0, 128, 128), nullptr},
      {ML::Testing::rectMask(256, 128, 128, 0, 256, 64),
       ML::Testing::rectMask(256, 128, 0, 64, 64, 128)}};
  std::vector<ML::Image::Rect> rects{rect, rect};
  qt->initializeMemory(host, nullptr, s, info, frames, images, masks, rects);
  EXPECT_EQ(*s.memoryInitialised, 1);
  const ML::QT_ObjectState2& o0 = s.objects[0];
  const ML::QT_ObjectState2& o1 = s.objects[1];
  // The values are the masks pooled to 32 x 64, 256 channels per position.
  auto value = [&](const ML::QT_ObjectState2& o, int slot, int row, int column) {
    return at(o.memValues, (int64_t(slot) * 2048 + row * 64 + column) * 256 + 17);
  };
  EXPECT_EQ(value(o0, 0, 5, 10), 1.0f);  // left half on keyframe 3
  EXPECT_EQ(value(o0, 0, 5, 40), 0.0f);
  EXPECT_EQ(value(o0, 1, 5, 40), 1.0f);  // top right on keyframe 8
  EXPECT_EQ(value(o0, 1, 20, 40), 0.0f);
  EXPECT_EQ(value(o1, 0, 20, 5), 1.0f);  // its only mask in slot 0
  EXPECT_EQ(o1.slotType(0), 1);
  EXPECT_EQ(o1.slotType(1), 0);
  EXPECT_EQ(at(o1.maskVals, 1), 1.0f);
  EXPECT_EQ(at(o0.maskVals, 1), 0.0f);
  // Keys come from the colour frame, their aux twice the key.
  EXPECT_EQ(at(o0.memKeyAux, 64 * 100), 2 * at(o0.memKeys, 64 * 100));
  // The summary is the last keyframe's mask mean: a quarter on frame 8.
  EXPECT_FLOAT_EQ(at(o0.objectSummary, 0), 0.25f);
  EXPECT_EQ(at(o0.hiddenState, 0), 0.0f);  // "me"'s hidden state is not kept here
}

TEST_F(QtWorkingSetsTest, UpdateAddsOneWorkingEntryPerObjectFromThePlainMasks) {
  QT_RenderState s = state({0, 0}, /*antiAlias=*/1);
  auto got = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  // Quarter-size logits: object 0 positive everywhere, object 1 negative.
  std::vector<float> logits4(2 * 128 * 256, 10.0f);
  std::fill(logits4.begin() + 128 * 256, logits4.end(), -10.0f);
  got.tmp.t_logits4->set(logits4.data());
  *s.frameCounter = 5;
  qt->updateMemory(s, got.tmp, got.modelSet);
  for (int o = 0; o < 2; ++o) {
    const ML::QT_ObjectState2& obj = s.objects[o];
    // The first working entry goes to slot 1; a plain (not anti-aliased)
    // mask pools to exactly 1 or 0.
    EXPECT_EQ(obj.slotType(1), 2) << o;
    EXPECT_EQ(obj.slotType(0), 0) << o;
    EXPECT_EQ(at(obj.maskVals, 1), 0.0f) << o;
    EXPECT_EQ(at(obj.memValues, (2048 + 7) * 256), o == 0 ? 1.0f : 0.0f) << o;
  }
}

TEST_F(QtWorkingSetsTest, AWorkingSetMadeAfterTheMemoryWasBuiltGetsItsPositionEncoding) {
  QT_RenderState s = state({1});
  *s.memoryInitialised = 1;  // as a state found in the host's cache
  auto got = qt->getModelsAndTmpState(host, nullptr, s, info, 64, 128);
  EXPECT_TRUE(got.tmp.posEncReady);
  std::vector<float> enc(32 * 64 * 256, 0.0f);
  got.tmp.t_posEnc->get(enc.data());
  EXPECT_EQ(enc, std::vector<float>(enc.size(), 1.0f));
  auto fresh = ML::Testing::makeQtContext(context);
  QT_RenderState t = state({1});
  EXPECT_FALSE(fresh
                   ->getModelsAndTmpState(host, nullptr, t,
                                          fresh->getQtModelInfo(ML::Testing::qtModelInfo("tiny")),
                                          64, 128)
                   .tmp.posEncReady);
}

}  // namespace
