// Mask propagation through the program's host and the staged plug-in, on
// the generated tiny networks: a keyframe mask carried over thirty frames,
// the same with a compute cache so small that it drops the pass's state and
// masks on the way (the pass starts again) as with one that keeps everything.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/mlimages.h"
#include "ml/mloutputs.h"
#include "ml/nerova/models/tests/qtfixture.h"
#include "ml/nerovahost.h"
#include "ml/tests/mlfixture.h"
#include "ml/tests/qtsupport.h"

namespace {

constexpr int kW = 256, kH = 128, kStart = 4;

// The shot's frames are colour ramps made on request.
class FramesHost : public NerovaHost {
 public:
  using NerovaHost::NerovaHost;
  ML::Result<ML::Ptr<ML::Image>> getInputImage(MLCallContext* c, int32_t frame,
                                               ML::Image::Rect rect,
                                               ML::Plugin::ImageSelector which) override {
    if (which.kind != 0 || c->callMode == 3)
      return NerovaHost::getInputImage(c, frame, rect, which);
    return {0, nullptr,
            ML::Ptr<ML::Image>(
                ML::Testing::rampFrame(kW, kH, ML::DataType::U8, ML::Image::BGR, frame, true))};
  }
};

// A support folder of its own with the staged plug-in and the tiny networks.
std::string StageSupport() {
  const std::string root = MakeTempDir("mlqt");
  StageQtPlugin(root + "/support/ml_sdk");
  return root + "/support";
}

class NerovaQtTest : public testing::Test {
 protected:
  void SetUp() override {
    PluginSupport();
    char* const saved = SupportFolder;
    static const std::string support = StageSupport();
    SupportFolder = strdup(support.c_str());
    host = std::make_unique<FramesHost>(kNerovaLibraryFile);
    free(SupportFolder);
    SupportFolder = saved;
    ASSERT_TRUE(host->Loaded());
    MLCallContext r;
    r.target = 4;
    for (int mode : {2, 1}) {
      r.callMode = mode;
      ASSERT_EQ(NerovaHost::CallPluginMain(host.get(), &r), 0);
    }
    ASSERT_EQ(host->Models().size(), 1u);
    key = NewMono24(kW, kH, nullptr, 1);
    key->AddRef();
    ML::Ptr<ML::Image> view(ML::make<MLImageImpWrapped>(key, false));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        static_cast<uint8_t*>(view->getData())[y * view->getRowBytes() + x] =
            x >= 48 && x < 176 && y >= 32 && y < 112 ? 255 : 0;
    output.monoOutputs = true;
    output.outputWidth = kW;
    output.outputHeight = kH;
    output.rect = {0, 0, kW, kH};
  }
  void TearDown() override { key->Release(); }

  // The mask of each frame, rendered in order.
  std::vector<std::vector<uint8_t>> Propagate(int first = kStart, int count = 30) {
    std::vector<std::vector<uint8_t>> masks;
    for (int f = first; f < first + count; ++f) {
      MLOutputStore store(1);
      MLCallContext c;
      c.target = 4;
      c.callMode = 4;
      c.frame = f;
      c.cacheKeyPrefix = "shot";
      c.keyframeMasks = {{kStart, key}};
      c.baseFrame = kStart;
      c.outputStore = &store;
      c.outputDescription = &output;
      c.renderRect = output.rect;
      c.outputWidth = kW;
      c.outputHeight = kH;
      c.monoOutputs = true;
      EXPECT_EQ(NerovaHost::CallPluginMain(host.get(), &c), 0) << f;
      if (store.indexed.empty() || !store.indexed[0].buffer) {
        ADD_FAILURE() << "no mask for frame " << f;
        break;
      }
      ML::Ptr<ML::Image> view(ML::make<MLImageImpWrapped>(store.indexed[0].buffer, false));
      std::vector<uint8_t> mask;
      for (int y = 0; y < kH; ++y) {
        const uint8_t* row =
            static_cast<const uint8_t*>(view->getData()) + int64_t(y) * view->getRowBytes();
        mask.insert(mask.end(), row, row + kW);
      }
      masks.push_back(std::move(mask));
    }
    return masks;
  }

  std::unique_ptr<FramesHost> host;
  ImgBuffer* key = nullptr;
  MLOutputDescription output;
  LogCapture log;
};

TEST_F(NerovaQtTest, ThirtyFramesThroughEvictionsAsWithout) {
  const std::vector<std::vector<uint8_t>> kept = Propagate();
  ASSERT_EQ(kept.size(), 30u);
  std::vector<uint8_t> want(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      want[static_cast<size_t>(y) * kW + x] = x >= 48 && x < 176 && y >= 32 && y < 112 ? 255 : 0;
  EXPECT_EQ(kept[0], want);
  EXPECT_EQ(kept[29], want);
  // Another pass key (a fresh host cache) with room for six entries and
  // almost no bytes: entries go once both are passed.
  host->TrimCache(0);
  host->entryLimit = 6;
  host->byteLimit = 1;
  const std::vector<std::vector<uint8_t>> squeezed = Propagate();
  EXPECT_LE(host->CacheCount(), 7);
  ASSERT_EQ(squeezed.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(squeezed[i], kept[i]) << "frame " << kStart + int(i);
  // An early frame whose masks went is propagated again, to the same mask.
  const std::vector<std::vector<uint8_t>> again = Propagate(kStart + 3, 1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], kept[3]);
}

}  // namespace
