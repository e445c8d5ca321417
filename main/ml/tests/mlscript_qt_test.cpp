// The propagation script objects and operator over the staged plug-in and
// the tiny mask-propagation networks (mlfixture.h stages them in this
// binary's support folder): masks written per frame, pool slots given back,
// writer threads, a deleted object, the host's cache per operator and shot,
// and a full pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ml/mlimages.h"
#include "ml/mloperator.h"
#include "ml/tests/mlscriptfixture.h"
#include "script/values.h"

namespace {

using MlScriptTest = MlScriptFixture;

// Every pass starts at the keyframe, frame 2: the shot has no frame before 0.
const std::string kFromKey = " p.propagationBaseFrame = 2 ";

TEST_F(MlScriptTest, PropagationWritesMasksOfKeyframes) {
  const std::string file = dir + "/prop.0001.png";
  ExpectWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " + Q(file) + " p.Setup(0) " +
                    kFromKey +
                    "p.SetMaskKeyframes([k]) "
                    "a = p.AnalyzeFrame(4) "
                    "b = p.threads "
                    "c = p.Baseframe(0, 9) "
                    "o = p.outputMask() d = o.width e = #p.SubModels()",
                {"1", "0", "2", "1920", "1"});
  const std::string info = Oiio(file);
  EXPECT_NE(info.find("1920 x 1080, 1 channel, uint8"), std::string::npos) << info;
}

// A frame the plug-in cannot render (before the shot) gives its pool slot
// back; the mask a script is handed is its own copy, not a buffer the next
// frames reuse.
TEST_F(MlScriptTest, FailedFramesFreeTheirSlotAndScriptsGetCopies) {
  auto run = RunWithKey(
      "p = Scene.MLMaskPropagation(Obj[1], 0) p.Setup(0) " + kFromKey +
      "p.SetMaskKeyframes([k]) "
      "a = p.AnalyzeFrame(2) b = p.AnalyzeFrame(-2) c = p.AnalyzeFrame(-3) o = p.outputMask()");
  EXPECT_EQ(Text(*run, "a"), "0");  // no file name: nothing written
  EXPECT_EQ(Text(*run, "c"), "1");
  auto* p = dynamic_cast<QilMLMaskPropagationThing*>(run->interp.GetGlobal("p")->Evaluate());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->handle->op->store.pool.InUse(), 0);
  QilImageThing* o = AsImageThing(run->interp.GetGlobal("o"));
  ASSERT_NE(o, nullptr);
  EXPECT_NE(o->image, p->handle->lastOutput);
}

// A propagation network cut short fails every render: no frame is answered
// done and no mask is written (the outputs left behind are not masks).
class CutNetworkTest : public MlScriptFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(CutNetworkTest, FailedRendersAnswerZeroAndWriteNothing) {
  const std::string network = PluginSupport() + "/support/ml_sdk/models/qt/" + GetParam() + ".pt";
  ASSERT_TRUE(std::filesystem::exists(network)) << network;
  std::filesystem::resize_file(network, std::filesystem::file_size(network) / 2);
  LogCapture log;
  auto run = RunWithKey(
      "p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " + Q(dir + "/cut.0001.png") +
      " p.Setup(0) " + kFromKey +
      "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3) b = p.AnalyzeFrame(4) c = p.AnalyzeFrame(5)");
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(Text(*run, name), "0") << name << log.Text();
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

INSTANTIATE_TEST_SUITE_P(EachNetwork, CutNetworkTest,
                         ::testing::Values("qt_f", "tiny_md", "qt_get_masks"));

struct ShapeCase {
  const char* network;  // in qt/
  const char* stand;    // the wrong-shape network that takes its place
  const char* shapes;   // what the status line says of the two
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.network; }

class WrongShapeNetworkTest : public MlScriptFixture,
                              public ::testing::WithParamInterface<ShapeCase> {};

// A valid network of another shape in place of one of propagation's: one
// status line naming the model and the file, as a file that does not load
// gets, and nothing written.
TEST_P(WrongShapeNetworkTest, SaysSoInOneStatusLine) {
  const ShapeCase& c = GetParam();
  const std::string network = PluginSupport() + "/support/ml_sdk/models/qt/" + c.network + ".pt";
  std::filesystem::copy_file(std::string(ML_TESTMODELS) + "/wrongshape/" + c.stand, network,
                             std::filesystem::copy_options::overwrite_existing);
  LogCapture log;
  auto run = RunWithKey(
      "p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " + Q(dir + "/shape.0001.png") +
      " p.Setup(0) " + kFromKey + "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3)");
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_EQ(StatusTexts().size(), 1u) << log.Text();
  EXPECT_EQ(StatusTexts()[0], std::string("Error loading model: qt/") + c.network + " : " +
                                  network + " takes " + c.shapes);
}

INSTANTIATE_TEST_SUITE_P(
    EachNetwork, WrongShapeNetworkTest,
    ::testing::Values(ShapeCase{"qt_f", "narrow.pt",
                                "1 input and gives 1 output, not 5 inputs and 1 output"},
                      ShapeCase{"tiny_md", "wide.pt",
                                "8 inputs and gives 6 outputs, not 4 inputs and 2 outputs"}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) {
      return std::string(info.param.network);
    });

struct RunFailureCase {
  const char* name;
  const char* stand;  // in failing/, in qt_f's place
  const char* said;   // the network's own words, after the model and its file
};

void PrintTo(const RunFailureCase& c, std::ostream* os) { *os << c.name; }

class FailingNetworkTest : public MlScriptFixture,
                           public ::testing::WithParamInterface<RunFailureCase> {};

// A network of the right shape that fails while it runs, or answers NaN:
// each frame answers 0 and the masks already in the folder stay as they
// were; one status line a frame names the model, its file and what went
// wrong, and libtorch's backtrace reaches the log at most once.
TEST_P(FailingNetworkTest, EachFrameFailsAndLeavesTheFolderAlone) {
  const RunFailureCase& c = GetParam();
  const std::string network = PluginSupport() + "/support/ml_sdk/models/qt/qt_f.pt";
  std::filesystem::copy_file(std::string(ML_TESTMODELS) + "/failing/" + c.stand, network,
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> masks;
  for (const char* frame : {"0003", "0004", "0005"}) {
    masks.push_back(dir + "/m." + frame + ".png");
    std::ofstream(masks.back(), std::ios::binary) << "an earlier good mask " << frame;
  }
  LogCapture log;
  auto run = RunWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " +
                        Q(dir + "/m.0000.png") + " p.Setup(0) " + kFromKey +
                        "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3) b = p.AnalyzeFrame(4) "
                        "c = p.AnalyzeFrame(5)");
  const std::string text = log.Text();
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(Text(*run, name), "0") << name << text;
  for (size_t i = 0; i < masks.size(); ++i)
    EXPECT_EQ(ReadTextFile(masks[i]), "an earlier good mask 000" + std::to_string(3 + i));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
  const std::string said = "Error running model qt/qt_f : " + network + " : " + c.said;
  ASSERT_EQ(StatusTexts().size(), 3u) << text;
  for (const std::string& status : StatusTexts()) EXPECT_EQ(status, said);
  const std::string trace = "Traceback of TorchScript, original code";
  size_t traces = 0;
  for (size_t at = text.find(trace); at != std::string::npos; at = text.find(trace, at + 1)) ++traces;
  EXPECT_LE(traces, 1u) << text;
}

INSTANTIATE_TEST_SUITE_P(
    EachFailure, FailingNetworkTest,
    ::testing::Values(
        RunFailureCase{"NaN", "qt_f_nan.pt", "output 0 is not finite"},
        RunFailureCase{"Sizes", "qt_f_sizes.pt",
                       "The size of tensor a (64) must match the size of tensor b (2) at "
                       "non-singleton dimension 3"},
        RunFailureCase{"Raise", "qt_f_raise.pt", "no memory of this object"},
        RunFailureCase{"Silent", "qt_f_silent.pt", "the network gave no message"},
        // Finite, but the next network's scaling overflows it: refused here,
        // where it came from, not as the next one's infinity.
        RunFailureCase{"Huge", "qt_f_huge.pt", "output 0 is out of range (3e+38, beyond 2^48)"},
        RunFailureCase{"TenToThe30", "qt_f_1e30.pt", "output 0 is out of range (1e+30, beyond 2^48)"},
        RunFailureCase{"TwoToThe100", "qt_f_2p100.pt", "output 0 is out of range (1.2676506e+30, beyond 2^48)"}),
    [](const ::testing::TestParamInfo<RunFailureCase>& info) {
      return std::string(info.param.name);
    });

class LongErrorTest : public MlScriptFixture, public ::testing::WithParamInterface<int> {};

// A network that raises pages of letters: the frame fails as any other, the
// status line shows their start, cut, and the log keeps at most its first
// 16 kB of the message, saying how much more it held.
TEST_P(LongErrorTest, TheStatusLineShowsItCut) {
  const int letters = GetParam();
  const std::string network = PluginSupport() + "/support/ml_sdk/models/qt/qt_f.pt";
  std::filesystem::copy_file(
      std::string(ML_TESTMODELS) + "/failing/qt_f_raise_" + std::to_string(letters) + ".pt", network,
      std::filesystem::copy_options::overwrite_existing);
  LogCapture log;
  auto run = RunWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " +
                        Q(dir + "/m.0000.png") + " p.Setup(0) " + kFromKey +
                        "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3)");
  EXPECT_EQ(Text(*run, "a"), "0");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  ASSERT_EQ(StatusTexts().size(), 1u);
  const std::string& status = StatusTexts()[0];
  const std::string said = "Error running model qt/qt_f : " + network + " : xxxxxxxxxx";
  EXPECT_EQ(status.rfind(said, 0), 0u) << status.substr(0, 300);
  EXPECT_LE(status.size(), kPluginStatusMaxBytes);
  EXPECT_EQ(status.substr(status.size() - 3), "\u2026");
  const std::string logged = log.Text();
  if (static_cast<size_t>(letters) < kMaxLoggedBytes / 2) {
    EXPECT_NE(logged.find(": " + std::string(letters, 'x') + "\n"), std::string::npos);
  } else {
    const size_t at = logged.find(std::string(10, 'x'));
    ASSERT_NE(at, std::string::npos);
    const size_t start = logged.rfind('\n', at) == std::string::npos ? 0 : logged.rfind('\n', at) + 1;
    const std::string line = logged.substr(start, logged.find('\n', at) - start);
    EXPECT_NE(line.find(" more bytes)"), std::string::npos);
    EXPECT_LE(line.size(), kMaxLoggedBytes + 40);
    EXPECT_LT(logged.size(), 2 * kMaxLoggedBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Letters, LongErrorTest, ::testing::Values(5000, 40000, 100000));

TEST_F(MlScriptTest, WriterThreadsCountFailures) {
  ExpectWithKey(
      "p = Scene.MLMaskPropagation(Obj[1], 2) p.filename = \"/nonexistent-folder/m.0001.png\" "
      "p.Setup(0) " +
          kFromKey +
          "p.SetMaskKeyframes([k]) "
          "a = p.AnalyzeFrame(3) b = p.AnalyzeFrame(4) c = p.FailedMaskWriteCount() "
          "p.ResetFailedMaskWriteCount() d = p.FailedMaskWriteCount() e = p.threads",
      {"1", "1", "2", "0", "2"});
  ExpectWithKey(
      "p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = \"/nonexistent-folder/m.0001.png\" "
      "p.Setup(0) " +
          kFromKey + "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3)",
      {"0"});
}

TEST_F(MlScriptTest, DeletedObjectAnswersZeroWithoutARequest) {
  auto run =
      RunWithKey("p = Scene.MLMaskPropagation(Obj[1], 0) p.filename = " + Q(dir + "/d.0001.png") +
                 " p.Setup(0) " + kFromKey + "p.SetMaskKeyframes([k]) a = p.AnalyzeFrame(3)");
  EXPECT_EQ(Text(*run, "a"), "1");
  // The camera goes (its id no longer names a row) between two frames.
  int64_t id = 0;
  scene.Get(DT_LONG, &id, 8, A_OBJ, 0, ObjF::UniqueId);
  const int64_t gone = id + 7777;
  scene.Set(DT_LONG, &gone, 8, A_OBJ, 0, ObjF::UniqueId);
  auto* p = dynamic_cast<QilMLMaskPropagationThing*>(run->interp.GetGlobal("p")->Evaluate());
  ASSERT_NE(p, nullptr);
  Tab<TmsRef*> args;
  args.Add(NewDoubleThing(&run->interp, 0, 4)->AddRef());
  TmsHold answer(p->Call("AnalyzeFrame", args, 0));
  args[0]->Release();
  EXPECT_EQ(answer->ToDouble(), 0);
  scene.Set(DT_LONG, &id, 8, A_OBJ, 0, ObjF::UniqueId);
}

// One host per kind, registered once; a new operator and a change of shot
// each empty the host's compute cache.
TEST_F(MlScriptTest, HostsRegisterOnceAndForgetOtherShots) {
  NerovaHost* host = GetMaskPropagationHost("/shots/a.png");
  EXPECT_EQ(GetMaskPropagationHost("/shots/a.png"), host);
  ASSERT_EQ(host->Models().size(), 1u);
  EXPECT_EQ(host->Models()[0].identifier, "tiny");
  MLCallContext c;
  c.cacheKeyPrefix = "p";
  auto fill = [](MLCallContext*, void*, const ML::Ptr<ML::Buffer>&) {
    return ML::Result<ML::Void>();
  };
  host->getCachedBuffer(&c, nullptr, ML::makeString("k"), 4, fill);
  GetMaskPropagationHost("/shots/a.png");
  EXPECT_EQ(host->CacheCount(), 1);
  GetMaskPropagationHost("/shots/b.png");
  EXPECT_EQ(host->CacheCount(), 0);
  host->getCachedBuffer(&c, nullptr, ML::makeString("k"), 4, fill);
  MLMaskPropagationOperator op("/shots/b.png", 1);
  op.Prepare(-1);  // the first request of a new operator; preparing caches nothing
  EXPECT_EQ(host->CacheCount(), 0);
  EXPECT_FALSE(host->CacheHas("p_k_0"));
}

// With three writers the pool has four slots: four renders whose masks are
// still being written take them all, and a fifth, after its tries, runs
// without a preset output, which lands in the indexed outputs.
TEST_F(MlScriptTest, FullPoolRendersWithoutPresetOutput) {
  LogCapture log;
  MLMaskPropagationOperator op("", 3 + 1);
  op.poolWaitMs = 1;
  op.output = {false, 8, 4, true, false, {0, 0, 8, 4}};
  op.scene = &scene;
  op.shotIndex = 0;
  scene.Get(DT_LONG, &op.objectId, 8, A_OBJ, 0, ObjF::UniqueId);
  op.propagationBaseFrame = 0;
  ImgBuffer* mask = NewMono24(8, 4, nullptr, 1);
  op.SetKeyframeMasks({{0, mask}});
  MLOutputPool* pool = nullptr;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(op.Render(i, &pool), nullptr) << i << log.Text();
    EXPECT_EQ(pool, &op.store.pool);
  }
  EXPECT_TRUE(op.store.indexed.empty());
  EXPECT_EQ(op.Render(4, &pool), nullptr);
  EXPECT_EQ(pool, nullptr);
  ASSERT_EQ(op.store.indexed.size(), 1u);
  EXPECT_NE(op.store.indexed[0].buffer, nullptr);
  EXPECT_EQ(op.store.pool.InUse(), 4);
}

}  // namespace
