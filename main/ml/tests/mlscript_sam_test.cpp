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
#include "ml/mlimages.h"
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
  Expect("s = Scene.MLObjectSegmentation(Obj[1]) l = s.SubModels() a = l[1] b = l[2] c = l[5] d = #l",
         {"sam_tiny", "sam_tiny_l", "sam_long2", "5"});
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

namespace {

// A staged network file damaged for one test and restored after it.
class DamagedFile {
 public:
  enum Damage { kCutToATenth, kEmptied, kReplaced, kFolder };
  // `replacement` is the file whose bytes take its place (kReplaced only).
  DamagedFile(std::string file, Damage damage, const std::string& replacement = "")
      : file(std::move(file)), whole(ReadTextFile(this->file)) {
    if (damage == kFolder) {
      std::filesystem::remove(this->file);
      std::filesystem::create_directory(this->file);
      return;
    }
    const std::string bytes = damage == kCutToATenth ? whole.substr(0, whole.size() / 10)
                              : damage == kReplaced  ? ReadTextFile(replacement)
                                                     : std::string();
    std::ofstream(this->file, std::ios::binary | std::ios::trunc) << bytes;
  }
  ~DamagedFile() {
    std::filesystem::remove_all(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << whole;
  }
  DamagedFile(const DamagedFile&) = delete;
  DamagedFile& operator=(const DamagedFile&) = delete;

 private:
  std::string file;
  std::string whole;
};

std::string SamModels() { return PluginSupport() + "/support/ml_sdk/models/sam/"; }

struct DamageCase {
  const char* name;
  const char* network;  // model 1's (sam_tiny_l) file in sam/
  DamagedFile::Damage damage;
  const char* replacement;  // in sam/, for kReplaced
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class DamagedSegmentationTest : public MlScriptSamTest,
                                public ::testing::WithParamInterface<DamageCase> {};

// Model 0 runs first on the same object, so the frame's output already
// holds a good mask when model 1 fails on it: a failed frame answers 0,
// writes no file and leaves the object no mask of the frame.
TEST_P(DamagedSegmentationTest, AFailedFrameWritesNoMaskAndKeepsNone) {
  const DamageCase& c = GetParam();
  DamagedFile damaged(SamModels() + c.network, c.damage,
                      c.replacement ? SamModels() + c.replacement : "");
  const std::string good = dir + "/good.png", failed = dir + "/failed.png";
  const std::string goodColour = dir + "/goodcolour.png", failedColour = dir + "/failedcolour.png";
  LogCapture log;
  auto run =
      Run("s = Scene.MLObjectSegmentation(Obj[1]) s.exportColorized = 1 s.filename = " + Q(good) +
          " s.colorizedFilename = " + Q(goodColour) +
          " s.Setup(0) s.AddPositivePoint(\"a\", Point(0.2, -0.3), 2) a = s.AnalyzeFrame(2) "
          "s.filename = " +
          Q(failed) + " s.colorizedFilename = " + Q(failedColour) +
          " s.Setup(1) b = s.AnalyzeFrame(2) c = #s.outputMasks");
  EXPECT_EQ(Text(*run, "a"), "1");
  EXPECT_TRUE(std::filesystem::exists(good));
  EXPECT_TRUE(std::filesystem::exists(goodColour));
  EXPECT_EQ(Text(*run, "b"), "0") << log.Text();
  EXPECT_FALSE(std::filesystem::exists(failed));
  EXPECT_FALSE(std::filesystem::exists(failedColour));
  EXPECT_EQ(Text(*run, "c"), "0");
  auto* s = dynamic_cast<QilMLObjectSegmentationThing*>(run->interp.GetGlobal("s")->Evaluate());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->handle->op->GetOutputs().perFrame.count(2), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EachDamage, DamagedSegmentationTest,
    ::testing::Values(
        DamageCase{"EncoderCut", "enc_vit_l_p16.pt", DamagedFile::kCutToATenth, nullptr},
        DamageCase{"EncoderEmptied", "enc_vit_l_p16.pt", DamagedFile::kEmptied, nullptr},
        DamageCase{"EncoderReplaced", "enc_vit_l_p16.pt", DamagedFile::kReplaced,
                   "enc_hiera_large_p0.pt"},
        DamageCase{"EncoderFolder", "enc_vit_l_p16.pt", DamagedFile::kFolder, nullptr},
        DamageCase{"DecoderCut", "dec_vit_l_p16.pt", DamagedFile::kCutToATenth, nullptr},
        DamageCase{"DecoderEmptied", "dec_vit_l_p16.pt", DamagedFile::kEmptied, nullptr},
        DamageCase{"DecoderReplaced", "dec_vit_l_p16.pt", DamagedFile::kReplaced,
                   "dec_hiera_large_p0.pt"},
        DamageCase{"DecoderFolder", "dec_vit_l_p16.pt", DamagedFile::kFolder, nullptr}),
    CaseName<DamageCase>);

struct ShapeCase {
  const char* name;
  const char* network;  // in sam/
  const char* model;    // as the status line names it
  const char* stand;    // the wrong-shape network that takes its place
  const char* shapes;   // what the status line says of the two
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class WrongShapeSegmentationTest : public MlScriptSamTest,
                                   public ::testing::WithParamInterface<ShapeCase> {};

// A valid network of another shape in place of the encoder or the decoder:
// one status line naming the model and the file, as a file that does not
// load gets, and nothing written.
TEST_P(WrongShapeSegmentationTest, SaysSoInOneStatusLine) {
  const ShapeCase& c = GetParam();
  const std::string file = SamModels() + c.network;
  DamagedFile damaged(file, DamagedFile::kReplaced,
                      std::string(SAM_TESTMODELS) + "/../wrongshape/" + c.stand);
  LogCapture log;
  auto run = Run("s = Scene.MLObjectSegmentation(Obj[1]) s.filename = " + Q(dir + "/m.png") +
                 " s.Setup(1) s.AddPositivePoint(\"a\", Point(0, 0), 2) a = s.AnalyzeFrame(2) b = "
                 "s.ModelLoaded()");
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_EQ(Text(*run, "b"), "0");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_EQ(StatusTexts().size(), 1u) << log.Text();
  EXPECT_EQ(StatusTexts()[0],
            std::string("Error loading model: ") + c.model + " : " + file + " takes " + c.shapes);
}

INSTANTIATE_TEST_SUITE_P(
    EachNetwork, WrongShapeSegmentationTest,
    ::testing::Values(ShapeCase{"Encoder", "enc_vit_l_p16.pt", "sam/enc_vit_l_p16", "narrow.pt",
                                "1 input and gives 1 output, not 1 input and 5 outputs"},
                      ShapeCase{"Decoder", "dec_vit_l_p16.pt", "sam/dec_vit_l_p16", "wide.pt",
                                "8 inputs and gives 6 outputs, not 7 inputs and 1 output"}),
    CaseName<ShapeCase>);

}  // namespace

namespace {

// A decoder of the right shape that answers NaN: the frame fails as any
// failed frame does, the mask written by the good model before it stays,
// and one status line names the model and the file.
TEST_F(MlScriptSamTest, ADecoderAnsweringNaNFailsTheFrame) {
  const std::string decoder = PluginSupport() + "/support/ml_sdk/models/sam/dec_vit_l_p16.pt";
  const std::string whole = ReadTextFile(decoder);
  std::filesystem::copy_file(std::string(SAM_TESTMODELS) + "/../failing/dec_vit_l_nan.pt", decoder,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string mask = dir + "/m.png";
  LogCapture log;
  auto run = Run("s = Scene.MLObjectSegmentation(Obj[1]) s.filename = " + Q(mask) +
                 " s.Setup(0) s.AddPositivePoint(\"a\", Point(0.2, -0.3), 2) a = s.AnalyzeFrame(2) "
                 "s.Setup(1) b = s.AnalyzeFrame(2) c = s.ModelLoaded() d = #s.outputMasks");
  std::ofstream(decoder, std::ios::binary | std::ios::trunc) << whole;
  const std::string text = log.Text();
  EXPECT_EQ(Text(*run, "a"), "1") << text;
  const std::string good = ReadTextFile(mask);
  EXPECT_GT(good.size(), 1000u);  // not the all-black mask
  EXPECT_EQ(Text(*run, "b"), "0") << text;
  EXPECT_EQ(Text(*run, "c"), "0");
  EXPECT_EQ(Text(*run, "d"), "0");
  EXPECT_EQ(ReadTextFile(mask), good);
  ASSERT_EQ(StatusTexts().size(), 1u) << text;
  EXPECT_EQ(StatusTexts()[0],
            "Error running model sam/dec_vit_l_p16 : " + decoder + " : output 0 is not finite");
}

}  // namespace

namespace {

class LongDecoderNameTest : public MlScriptSamTest, public ::testing::WithParamInterface<int> {};

// A configuration that names its decoder by pages of letters: the frame
// fails as one whose decoder is missing, and the status line shows the
// start of the name, cut.
TEST_P(LongDecoderNameTest, TheStatusLineShowsItCut) {
  LogCapture log;
  auto run = Run("s = Scene.MLObjectSegmentation(Obj[1]) s.filename = " + Q(dir + "/m.png") + " s.Setup(" +
                 std::to_string(2 + GetParam()) + ") s.AddPositivePoint(\"a\", Point(0, 0), 2) a = s.AnalyzeFrame(2)");
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_EQ(StatusTexts().size(), 1u) << log.Text().substr(0, 2000);
  const std::string& status = StatusTexts()[0];
  EXPECT_EQ(status.rfind("Error loading model: sam/xxxxxxxxxx", 0), 0u) << status;
  EXPECT_LE(status.size(), kPluginStatusMaxBytes);
  EXPECT_EQ(status.substr(status.size() - 3), "\u2026");
}

INSTANTIATE_TEST_SUITE_P(Letters, LongDecoderNameTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(kSamLongNameLetters[info.param]);
                         });

}  // namespace
