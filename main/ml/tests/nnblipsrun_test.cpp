// The neural blip run over a shot whose every frame is one still picture.
#include "ml/nnblipsrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "image/factory.h"
#include "prefs/prefids.h"
#include "prefs/wfpstore.h"
#include "image/readerpool.h"
#include "image/writerchoice.h"
#include "ml/tests/mlfixture.h"
#include "ml/tests/nnfixture.h"
#include "scene/blipread.h"
#include "tracker/blipmax.h"
#include "tracker/featcmds.h"
#include "tracker/tests/blipscene.h"

namespace {

std::vector<float> Scaled(std::vector<float> w, float by) {
  for (float& x : w) x *= by;
  return w;
}

class NNBlipRunTest : public BlipSceneTest {
protected:
  void SetUp() override {
    BlipSceneTest::SetUp();
    NNRoot();
    MakeModel("dots", "name \"Dots\"\nkernel_size 3\nchannel_axis 1\ninput_channels 1\noutput_channels 1\n"
              "tile_width 13\ntile_height 11\ntiles_per_batch 3\nkind 1\n", 3, Scaled(Identity(3), 1.0f / 254));
    MakeModel("nonet", "name \"No net\"\nkernel_size 3\ninput_channels 1\noutput_channels 1\n", 3, {});
    for (const char* axis : {"1", "2"})
      MakeModel(std::string("rgb") + axis,
                std::string("name \"RGB\"\nkernel_size 3\ninput_channels 3\noutput_channels 1\nkind 1\nchannel_axis ") +
                    axis + "\n",
                3, Identity(3));
    NNModelList::LoadFrom(NNRoot() + "/NNModels");
    // Mid-grey picture (a response near 0) with single-pixel dots of
    // different strengths: a dot k levels above grey scores about 128 k.
    ImgBuffer* image = NewGeneric24(W, H, nullptr, 1);
    std::vector<uint8_t> row(3 * W);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const bool dot = x % 7 == 3 && y % 6 == 2;
        const uint8_t v = dot ? static_cast<uint8_t>(139 + (x * 3 + y * 5) % 100) : 127;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
      image->PutRow8(0, y, W, row.data());
    }
    const std::string file = MakeTempDir("nnrun") + "/still_0001.bmp";
    ASSERT_EQ(WriteImageFile(file.c_str(), image, nullptr, 1.0), 1);
    delete image;
    scene.SetDouble(double(W) / H, A_SHOT, 0, ShotF::ImageAspect);
    scene.SetString(file.c_str(), A_SHOT, 0, ShotF::Name);
    scene.ResyncShots();
    Frames(0, 8);
    int w = 0, h = 0;
    scene.GetShotImages(0)->GetSize(&w, &h);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
  }
  void TearDown() override {
    BlipModelsHook = nullptr;
    ReaderPool::Flush();
    BlipSceneTest::TearDown();
  }
  std::vector<std::vector<std::pair<float, float>>> Lists(int first, int last) {
    std::vector<std::vector<std::pair<float, float>>> all;
    for (int f = first; f <= last; ++f) {
      std::vector<std::pair<float, float>> one;
      for (int i = 0; i < BlipCount(&scene, 0, f); ++i) {
        Blip b;
        scene.Get(DT_BLIP, &b, sizeof b, A_BLIP, 0, f, i);
        one.push_back({b.u, b.v});
      }
      all.push_back(one);
    }
    return all;
  }
  static constexpr int W = 60, H = 40;
};

}  // namespace

TEST_F(NNBlipRunTest, ThreadCountsGiveTheSameBlips) {
  scene.SetString("dots", A_SHOT, 0, ShotF::NnModel);
  scene.SetDouble(0.5, A_SHOT, 0, ShotF::NnBlipDensity);  // keep every dot
  Skip(3);
  std::vector<std::vector<std::vector<std::pair<float, float>>>> runs;
  for (int threads : {1, 4}) {
    TheWFPStore->noUndo++;
    TheWFPrefs->SetInt(threads, kPrefNnThreads);
    TheWFPStore->noUndo--;
    ASSERT_EQ(FindBlipsNN(&scene, 0, 1, 6), 1);
    runs.push_back(Lists(1, 6));
  }
  EXPECT_EQ(runs[0], runs[1]);
  // Dots on columns 3, 10, .. 52 and rows 2, 8, .. 38, all inside the margin.
  EXPECT_EQ(runs[0][0].size(), 8u * 7u);
  EXPECT_TRUE(runs[0][2].empty());  // the skipped frame
  EXPECT_FLOAT_EQ(runs[0][0][0].first, float(2.0 * 3.5 / W - 1));
  EXPECT_FLOAT_EQ(runs[0][0][0].second, float(2.0 * 2.5 / H - 1));
}

TEST_F(NNBlipRunTest, DensityThinsFromTheStrongest) {
  scene.SetString("dots", A_SHOT, 0, ShotF::NnModel);
  scene.SetDouble(0.0, A_SHOT, 0, ShotF::NnBlipDensity);  // 0: the default 0.002, about 5 blips
  ASSERT_EQ(FindBlipsNN(&scene, 0, 0, 0), 1);
  const auto lists = Lists(0, 0);
  EXPECT_GE(lists[0].size(), 5u);
  EXPECT_LT(lists[0].size(), 56u);
}

// Tile values from a scene file that the tiling cannot take fall back to
// the model's, and a density past one blip a pixel keeps every dot, as
// the largest density does: the run gives the same blips.
TEST_F(NNBlipRunTest, HugeShotValuesFallBackOrAreClamped) {
  scene.SetString("dots", A_SHOT, 0, ShotF::NnModel);
  scene.SetDouble(0.5, A_SHOT, 0, ShotF::NnBlipDensity);
  ASSERT_EQ(FindBlipsNN(&scene, 0, 0, 0), 1);
  const auto plain = Lists(0, 0);
  for (int field : {ShotF::NnTileWidth, ShotF::NnTileHeight, ShotF::NnTilesPerBatch})
    scene.SetInt(INT_MAX, A_SHOT, 0, field);
  scene.SetDouble(1e300, A_SHOT, 0, ShotF::NnBlipDensity);
  ASSERT_EQ(FindBlipsNN(&scene, 0, 0, 0), 1);
  EXPECT_EQ(Lists(0, 0), plain);
  EXPECT_EQ(plain[0].size(), 8u * 7u);
}

TEST_F(NNBlipRunTest, UnusableModelsFail) {
  LogCapture log;
  scene.SetString("nonet", A_SHOT, 0, ShotF::NnModel);
  testing::internal::CaptureStdout();
  std::string why;
  EXPECT_EQ(FindBlipsNN(&scene, 0, 0, 2, &why), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(log.Text().find("Error loading model: "), std::string::npos);
  // The caller is told why, for the status line the run leaves.
  EXPECT_NE(why.find("Error loading model: "), std::string::npos) << why;
  // The lists of the range were still made.
  for (int f = 0; f <= 2; ++f) EXPECT_EQ(scene.GetType(A_BLIP, 0, f), DT_LIS);
  scene.SetString("unlisted", A_SHOT, 0, ShotF::NnModel);
  EXPECT_EQ(FindBlipsNN(&scene, 0, 0, 2, &why), 0);
  EXPECT_EQ(why, "The shot's neural net is not available");
}

TEST_F(NNBlipRunTest, TheBlipSearchTakesTheNeuralPathForAListedModel) {
  InstallNeuralBlipSearch();
  scene.SetString("dots", A_SHOT, 0, ShotF::NnModel);
  scene.SetDouble(0.5, A_SHOT, 0, ShotF::NnBlipDensity);
  EXPECT_TRUE(FindBlips(&scene, 0, 0, 1));
  EXPECT_EQ(BlipCount(&scene, 0, 0), 56);
  InstallBlipSearchHooks(BlipSearchHooks{});
}

// The feature panels offer the models a blip search can take, with the
// values a shot takes from the chosen one; a tracking-only model is not
// offered.
TEST_F(NNBlipRunTest, TheFeaturePanelsOfferTheBlipFindingNetworks) {
  MakeModel("tracking", "name \"Tracking\"\nkernel_size 3\ninput_channels 1\noutput_channels 1\nkind 2\n", 3, {});
  NNModelList::LoadFrom(NNRoot() + "/NNModels");
  InstallNeuralBlipSearch();
  const std::vector<BlipModel> offered = BlipFindingModels();
  InstallBlipSearchHooks(BlipSearchHooks{});
  std::vector<std::string> names;
  const BlipModel* dots = nullptr;
  for (const BlipModel& m : offered) {
    names.push_back(m.name.Text());
    if (m.name == "dots") dots = &m;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dots", "nonet", "rgb1", "rgb2"}));
  ASSERT_NE(dots, nullptr);
  EXPECT_STREQ(dots->displayName.Text(), "Dots");
  EXPECT_EQ((std::vector<int>{13, 11, 3}), (std::vector<int>{dots->tileWidth, dots->tileHeight, dots->tilesPerBatch}));
  EXPECT_DOUBLE_EQ(dots->minAmplitude, 0.02);
  EXPECT_DOUBLE_EQ(dots->density, 0.002);
}

TEST_F(NNBlipRunTest, NetsTheFramesCannotFeedFailWithAMessage) {
  // Three channels on axis 2 cannot be prepared; three on axis 1 can, but
  // the tiled evaluation takes one channel only.
  for (const char* model : {"rgb2", "rgb1"}) {
    LogCapture log;
    scene.SetString(model, A_SHOT, 0, ShotF::NnModel);
    EXPECT_EQ(FindBlipsNN(&scene, 0, 0, 2), 0) << model;
    EXPECT_NE(log.Text().find(std::string("Error: the neural net ") + model), std::string::npos) << log.Text();
  }
}

TEST_F(NNBlipRunTest, TheRunLeavesNoHoldOnFrames) {
  scene.SetString("dots", A_SHOT, 0, ShotF::NnModel);
  ImgBuffer* frame = scene.GetShotImages(0)->GetFrame(1, 0);
  ASSERT_NE(frame, nullptr);
  const int held = frame->RefCount();
  ASSERT_EQ(FindBlipsNN(&scene, 0, 0, 2), 1);
  EXPECT_EQ(frame->RefCount(), held);
  frame->Release();
}
