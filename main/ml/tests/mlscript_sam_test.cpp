// The scene object's segmentation from scripts through the program's host
// and the staged plug-in, on the tiny segmentation networks: the models it
// lists, the mask of a click, the preview and the loading notices that the
// encoder sends from inside the host's compute callback.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "image/imgbuffer.h"
#include "ml/tests/mlscriptfixture.h"

namespace {

using MlScriptSamTest = MlScriptFixture;

// The mask's weighted centre in pixels.
std::pair<double, double> Centroid(ImgBuffer* mask) {
  const int w = mask->Wid(), h = mask->Hei();
  std::vector<uint8_t> row(3 * size_t(w));  // rows of 8-bit triples whatever the storage
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < h; ++y) {
    mask->GetRow8(0, y, w, row.data());
    for (int x = 0; x < w; ++x) {
      const double v = row[3 * size_t(x)];
      sum += v, sx += v * x, sy += v * y;
    }
  }
  return {sx / sum, sy / sum};
}

TEST_F(MlScriptSamTest, ListsTheSegmentationModels) {
  Expect("s = Scene.MLObjectSegmentation(Obj[1]) l = s.SubModels() a = l[1] b = l[2] c = #l",
         {"sam_tiny", "sam_tiny_l", "2"});
}

TEST_F(MlScriptSamTest, TheMaskIsADiscAtTheClick) {
  for (int model : {0, 1}) {
    SCOPED_TRACE(model);
    const std::string file = dir + "/seg" + std::to_string(model) + ".png";
    // (0.2, -0.3) of the frame: pixel (1151.5, 377.5).
    auto run = Run("s = Scene.MLObjectSegmentation(Obj[1]) s.filename = " + Q(file) + " s.Setup(" +
                   std::to_string(model) + ") s.AddPositivePoint(\"a\", Point(0.2, -0.3), 3) "
                   "a = s.AnalyzeFrame(3) b = s.AnalyzeFrame(4) m = s.outputMaskForFrame(3) c = m.width "
                   "d = #s.outputMasks e = s.ModelLoaded() f = typeof(s)");
    EXPECT_EQ(Reports(*run), "");
    EXPECT_EQ(Text(*run, "a"), "1");
    EXPECT_EQ(Text(*run, "b"), "0");  // no prompt on frame 4
    EXPECT_EQ(Text(*run, "c"), "1920");
    EXPECT_EQ(Text(*run, "d"), "1");
    EXPECT_EQ(Text(*run, "e"), "1");
    EXPECT_EQ(Text(*run, "f"), "QilObjectSegmentation");
    auto* s = dynamic_cast<QilMLObjectSegmentationThing*>(run->interp.GetGlobal("s")->Evaluate());
    ASSERT_NE(s, nullptr);
    ImgBuffer* mask = s->handle->op->GetOutputs().perFrame[3];
    ASSERT_NE(mask, nullptr);
    const auto [x, y] = Centroid(mask);
    EXPECT_NEAR(x, 1151.5, 1.5);
    EXPECT_NEAR(y, 377.5, 1.5);
    const std::string info = Oiio(file);
    EXPECT_NE(info.find("1920 x 1080, 1 channel, uint8"), std::string::npos) << info;
  }
}

// The encoder loads inside the host's compute callback, under its cache
// lock, on the request's own thread: the script hears both notices there.
TEST_F(MlScriptSamTest, LoadingNoticesFromInsideTheComputeCallback) {
  Expect("n = 0 function loading(b) if (b) n = n * 10 + 1 else n = n * 10 + 2 end end "
         "s = Scene.MLObjectSegmentation(Obj[1]) s.SetModelLoadingCallback(\"loading\") s.Setup(0) "
         "s.AddPositivePoint(\"a\", Point(0, 0), 2) a = s.AnalyzeFrame(2) b = n "
         "s.AddNegativePoint(\"b\", Point(0.5, 0.5), 2) c = s.AnalyzeFrame(2) d = n",
         {"1", "12", "1", "12"});
}

TEST_F(MlScriptSamTest, ColourisedOutputAndDeletedPrompts) {
  const std::string colour = dir + "/colour.png";
  Expect("s = Scene.MLObjectSegmentation(Obj[1]) s.exportColorized = 1 s.colorizedFilename = " + Q(colour) +
             " s.Setup(0) s.AddPositiveRect(\"r\", Point(-0.5, -0.5), Point(0.5, 0.5), 2) "
             "a = s.AnalyzeFrame(2) b = #s.outputMasks s.DeleteAllPointsAndRectsAllFrames() c = #s.outputMasks "
             "d = s.exportColorized",
         {"1", "1", "0", "1"});
  const std::string info = Oiio(colour);
  EXPECT_NE(info.find("1920 x 1080, 3 channel, uint8"), std::string::npos) << info;
}

}  // namespace

namespace {

// A segmentation network cut short: one error line, naming the file, no
// libtorch backtrace, no chain of source places in the status line, and
// "ModelLoaded" answers 0 after the failed load.
TEST_F(MlScriptSamTest, ATruncatedEncoderFailsWithOneLineNamingItsFile) {
  const std::string encoder = PluginSupport() + "/support/ml_sdk/models/sam/enc_vit_l_p16.pt";
  const std::string whole = ReadTextFile(encoder);
  std::ofstream(encoder, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  LogCapture log;
  auto run = Run("s = Scene.MLObjectSegmentation(Obj[1]) s.Setup(1) s.AddPositivePoint(\"a\", Point(0, 0), 2) "
                 "a = s.AnalyzeFrame(2) b = s.ModelLoaded()");
  std::ofstream(encoder, std::ios::binary | std::ios::trunc) << whole;
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_EQ(Text(*run, "b"), "0");
  const std::string text = log.Text();
  EXPECT_NE(text.find(encoder + " is not a TorchScript file ("), std::string::npos) << text;
  EXPECT_EQ(text.find("frame #"), std::string::npos) << text;  // libtorch's backtrace
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  ASSERT_EQ(StatusTexts().size(), 1u);
  EXPECT_EQ(StatusTexts()[0].rfind("Error loading model: sam/enc_vit_l_p16 : " + encoder, 0), 0u)
      << StatusTexts()[0];
}

}  // namespace
