// Networks evaluated directly through our Core ML layer: loading, one batch
// through a known convolution, the errors that end a network, and the
// evaluator of the feature detection running on it.
#include "legacy/nnevalml.h"

#include <gtest/gtest.h>
#include <torch/script.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ml/nerova_engine/mlgraph.h"
#include "ml/nnblips.h"
#include "testing/testutil.h"

namespace {

// A 3 x 3 kernel, one input channel, two outputs: the sum of the window
// less 4, and its negative plus 1, each through a ReLU; `tail` may reshape
// the result.
std::string ConvModule(const std::string& tail = "") {
  torch::jit::Module m("Edge");
  m.register_buffer("w", torch::tensor(std::vector<float>(9, 1.0f)).reshape({1, 1, 3, 3}).repeat({2, 1, 1, 1}) *
                             torch::tensor(std::vector<float>{1.0f, -1.0f}).reshape({2, 1, 1, 1}));
  m.register_buffer("b", torch::tensor(std::vector<float>{-4.0f, 1.0f}));
  m.define("def forward(self, x):\n    y = torch.relu(torch.conv2d(x, self.w, self.b))\n    return y" + tail + "\n");
  std::ostringstream bytes;
  m.save(bytes);
  return bytes.str();
}

// One channel in and out: the mean of each 3 x 3 window.
std::string MeanModule() {
  torch::jit::Module m("Mean");
  m.register_buffer("w", torch::full({1, 1, 3, 3}, 1.0f / 9));
  m.define("def forward(self, x):\n    return torch.conv2d(x, self.w)\n");
  std::ostringstream bytes;
  m.save(bytes);
  return bytes.str();
}

std::string Graph(const std::string& module, const std::string& input = "input", const std::string& output = "Identity",
                  const char* outputType = "float32") {
  CoreML::ModelGraph g;
  g.inputs.push_back({input, true, CoreML::MLMultiArrayDataTypeFloat32});
  g.outputs.push_back(
      {output, true, std::string(outputType) == "float16" ? CoreML::MLMultiArrayDataTypeFloat16 : CoreML::MLMultiArrayDataTypeFloat32});
  CoreML::GraphNode node;
  node.torchscript = module;
  node.inputs = {input};
  node.outputs = {output};
  g.nodes.push_back(node);
  return CoreML::writeModelGraph(g);
}

// The older build's loader installed for the length of a test.
struct DirectLoader {
  DirectLoader() { TheNNDirectLoader = LoadCoreMLNetwork; }
  ~DirectLoader() { TheNNDirectLoader = nullptr; }
};

class CoreMLTest : public ::testing::Test {
protected:
  void SetUp() override {
    info.folderPath = TestFolder();
    info.folder = "edge";
    info.inputName = "serving_default_input";
    info.kernelSize = 3;
    info.nInpChan = 1;
    info.nOutChan = 2;
    info.channelAxis = 1;
  }
  void WriteModel(const std::string& graph) { WriteTextFile(CoreMLModelPath(info), graph); }
  NNTensor Input(int batch, int h, int w, float value) {
    NNTensor t;
    t.ndim = 4, t.n0 = batch, t.n1 = 1, t.n2 = h, t.n3 = w;
    t.count = int64_t{batch} * h * w;
    t.made = true;
    t.buffer.assign(static_cast<size_t>(t.count), value);
    t.data = t.buffer.data();
    return t;
  }
  ML::Ptr<CoreML::MLMultiArray> Array(const NNTensor& t) {
    std::string why;
    auto a = CoreMLInputArray(t, &why);
    EXPECT_TRUE(a) << why;
    return a;
  }
  // The entries of a folder of this test's own that stands for the
  // system's temporary folder while `body` runs.
  static int LeftInTemporaryFolder(const std::function<void()>& body) {
    const std::string temp = TestFolder() + "/tmp";
    std::filesystem::create_directories(temp);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", temp.c_str(), 1);
    body();
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp)) n += entry.exists();
    return n;
  }
  NNModelInfo info;
  CoreMLEvaluator e;
  std::string error;
};

TEST_F(CoreMLTest, AMissingModelFileFailsWithTheErrorCode) {
  EXPECT_FALSE(LoadCoreMLModel(&e, info, &error));
  EXPECT_EQ(0u, error.find("Error[3] opening NNModel:: ")) << error;
  EXPECT_FALSE(e.model);
  EXPECT_EQ(1, e.border);
}

TEST_F(CoreMLTest, ABatchRunsThroughTheConvolutionAndTheReLU) {
  WriteModel(Graph(ConvModule()));
  bool loaded = false;
  EXPECT_EQ(0, LeftInTemporaryFolder([&] { loaded = LoadCoreMLModel(&e, info, &error); }));  // compiled, then gone
  ASSERT_TRUE(loaded) << error;
  NNTensor input = Input(2, 4, 5, 1.0f);
  input.data[0] = 3.0f;  // the first window of the first tile sums to 11
  auto out = EvaluateCoreML(&e, Array(input), &error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ((std::vector<int>{4, 2, 2, 2, 3}), (std::vector<int>{out->ndim, out->n0, out->n1, out->n2, out->n3}));
  ASSERT_EQ(24, out->count);
  EXPECT_FLOAT_EQ(7, out->data[0]);
  EXPECT_FLOAT_EQ(5, out->data[1]);
  for (int i = 6; i < 12; ++i) EXPECT_FLOAT_EQ(0, out->data[i]) << i;  // the negative channel
  EXPECT_FLOAT_EQ(5, out->data[12]);                                   // the second tile
}

TEST_F(CoreMLTest, AThreeDimensionalOutputHasALastExtentOfOne) {
  WriteModel(Graph(ConvModule("[0]")));
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error)) << error;
  auto out = EvaluateCoreML(&e, Array(Input(1, 3, 4, 1.0f)), &error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ((std::vector<int>{3, 2, 1, 2, 1}), (std::vector<int>{out->ndim, out->n0, out->n1, out->n2, out->n3}));
  EXPECT_EQ(4, out->count);
}

TEST_F(CoreMLTest, TheInputNameLosesOnlyTheServingPrefix) {
  EXPECT_EQ("input", CoreMLInputName("serving_default_input"));
  EXPECT_EQ("input", CoreMLInputName("input"));
  EXPECT_EQ("serving_input", CoreMLInputName("serving_input"));
  WriteModel(Graph(ConvModule(), "other"));
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error)) << error;
  EXPECT_FALSE(EvaluateCoreML(&e, Array(Input(1, 3, 3, 1)), &error));
  EXPECT_EQ(0u, error.find("Error[6]")) << error;
}

TEST_F(CoreMLTest, DamagedModelsAndMisshapenInputsAreErrorsAndEveryErrorIsLogged) {
  const std::string log = info.folderPath + "/errors.txt";
  e.logFile = std::fopen(log.c_str(), "w");
  const std::string kModels[] = {"not a graph", "{\"inputs\": [], \"outputs\": [{\"name\": \"Identity\"}], \"nodes\": []}",
                                 Graph("not a TorchScript module")};
  for (const std::string& text : kModels) {
    WriteModel(text);
    EXPECT_FALSE(LoadCoreMLModel(&e, info, &error)) << text;
    EXPECT_EQ(0u, error.find("Error[5]")) << error;
    EXPECT_FALSE(e.model);
  }
  WriteModel(Graph(ConvModule()));
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error));
  EXPECT_FALSE(EvaluateCoreML(&e, Array(Input(1, 2, 2, 1)), &error));  // smaller than the kernel
  EXPECT_EQ(0u, error.find("Error[6]")) << error;
  NNTensor huge = Input(1, 3, 3, 1);
  huge.n2 = 1 << 16, huge.n3 = 1 << 16;  // a stride past 32 bits
  EXPECT_FALSE(CoreMLInputArray(huge, &error));
  std::fclose(e.logFile);
  e.logFile = nullptr;
  std::istringstream lines(ReadTextFile(log));
  int errors = 0;
  for (std::string line; std::getline(lines, line);) errors += line.rfind("Error[", 0) == 0;
  EXPECT_EQ(4, errors);
}

TEST_F(CoreMLTest, ANetworkWithoutItsFloatArrayOutputIsDropped) {
  for (const std::string& graph : {Graph(ConvModule(), "input", "Other"), Graph(ConvModule(), "input", "Identity", "float16")}) {
    WriteModel(graph);
    ASSERT_TRUE(LoadCoreMLModel(&e, info, &error)) << error;
    EXPECT_FALSE(EvaluateCoreML(&e, Array(Input(1, 3, 3, 1)), &error));
    EXPECT_EQ(0u, error.find("Error[1] opening NNModel:: ")) << error;
    EXPECT_FALSE(e.model);
    EXPECT_FALSE(EvaluateCoreML(&e, Array(Input(1, 3, 3, 1)), &error));
  }
}

// The feature detection's evaluator with the direct loader installed: no
// back end is asked for tensors or models.
TEST_F(CoreMLTest, TheNetworkEvaluatorRunsDirectlyOnceTheLoaderIsInstalled) {
  DirectLoader installed;
  NNEvaluator evaluator;
  EXPECT_EQ(0, NNEvaluator::Load(&evaluator, info, &error));
  EXPECT_EQ(0u, error.find("Error[3]")) << error;
  WriteModel(Graph(ConvModule()));
  ASSERT_EQ(1, NNEvaluator::Load(&evaluator, info, &error)) << error;
  EXPECT_EQ(1, evaluator.margin);
  NNTensor input;
  NNTensor::Create(&input, 4, 1, 1, 3, 3);
  ASSERT_TRUE(input.made);
  EXPECT_FALSE(input.tensor);
  std::fill(input.data, input.data + 9, 1.0f);
  auto out = NNEvaluator::Run(&evaluator, &input, &error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(2, out->count);
  EXPECT_FLOAT_EQ(5, out->data[0]);
  NNEvaluator::Close(&evaluator);
  EXPECT_FALSE(NNEvaluator::Run(&evaluator, &input, &error));
}

// The feature detection's tiled evaluation of a frame, batch by batch,
// through the directly loaded network: the frame less its margin comes back.
TEST_F(CoreMLTest, TheFeatureDetectionsTilesRunThroughTheDirectNetwork) {
  DirectLoader installed;
  info.nOutChan = 1;
  info.tileWidth = info.tileHeight = 8;
  WriteModel(Graph(MeanModule()));
  NNEvaluator evaluator;
  ASSERT_EQ(1, NNEvaluator::Load(&evaluator, info, &error)) << error;
  const int W = 21, H = 13;
  std::vector<float> frame(W * H), out(W * H, -1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) frame[y * W + x] = static_cast<float>(x + 100 * y);  // linear: the mean is the centre
  int tw = 0, th = 0;
  NNInputTileSize(info, &tw, &th);
  std::unique_ptr<NNTensor> tensor;
  ASSERT_EQ(1, EvalTiledNN(&evaluator, frame.data(), W, H, tw, th, 2, &tensor, out.data(), &error)) << error;
  for (int y = 1; y < H - 1; ++y)
    for (int x = 1; x < W - 1; ++x) ASSERT_NEAR(frame[y * W + x], out[y * W + x], 1e-3) << x << "," << y;
  EXPECT_EQ(0, out[0]);  // the margin stays clear
}

}  // namespace
