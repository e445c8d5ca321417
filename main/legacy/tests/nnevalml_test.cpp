// Networks evaluated through the Core ML layer: loading, one batch through
// a known convolution, and the errors that end a network.
#include "legacy/nnevalml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/testutil.h"

using namespace coreml_standin;

namespace {

class CoreMLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    info.folderPath = TestFolder();
    info.folder = "edge";
    info.inputName = "serving_default_input";
    info.kernelSize = 3;
  }
  // A 3 x 3 kernel, one input channel, two outputs: the sum of the window
  // less 4, and its negative plus 1 (ReLU keeps only what is positive).
  void WriteModel(const std::string& inputName = "input") {
    std::string text = "qmconv " + inputName + " 3 1 2\n";
    for (int i = 0; i < 9; ++i) text += "1 -1\n";
    text += "-4 1\n";
    WriteTextFile(CoreMLModelPath(info), text);
  }
  std::shared_ptr<MLMultiArray> Input(int batch, int h, int w, float value) {
    auto a = std::make_shared<MLMultiArray>();
    a->shape = {batch, 1, h, w};
    a->data.assign(static_cast<size_t>(batch * h * w), value);
    return a;
  }
  NNModelInfo info;
  CoreMLEvaluator e;
  std::string error;
};

TEST_F(CoreMLTest, AMissingModelFileFailsWithTheErrorCode) {
  EXPECT_FALSE(LoadCoreMLModel(&e, info, &error));
  EXPECT_EQ(0u, error.find("Error[3] opening NNModel:: "));
  EXPECT_FALSE(e.model);
  EXPECT_EQ(1, e.border);
}

TEST_F(CoreMLTest, ABatchRunsThroughTheConvolutionAndTheReLU) {
  WriteModel();
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error)) << error;
  auto input = Input(2, 4, 5, 1.0f);
  input->data[0] = 3.0f;  // the first window of the first tile sums to 11
  auto out = EvaluateCoreML(&e, input, &error);
  ASSERT_TRUE(out) << error;
  EXPECT_EQ((std::vector<int>{4, 2, 2, 2, 3}), (std::vector<int>{out->ndim, out->n0, out->n1, out->n2, out->n3}));
  ASSERT_EQ(24, out->count);
  EXPECT_FLOAT_EQ(7, out->data[0]);
  EXPECT_FLOAT_EQ(5, out->data[1]);
  for (int i = 6; i < 12; ++i) EXPECT_FLOAT_EQ(0, out->data[i]) << i;  // the negative channel
}

TEST_F(CoreMLTest, TheInputNameLosesOnlyTheServingPrefix) {
  EXPECT_EQ("input", CoreMLInputName("serving_default_input"));
  EXPECT_EQ("input", CoreMLInputName("input"));
  EXPECT_EQ("serving_input", CoreMLInputName("serving_input"));
  WriteModel("other");
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error));
  EXPECT_FALSE(EvaluateCoreML(&e, Input(1, 3, 3, 1), &error));
  EXPECT_EQ(0u, error.find("Error[6]"));
}

TEST_F(CoreMLTest, DamagedModelsAndMisshapenInputsAreErrorsAndEveryErrorIsLogged) {
  const std::string log = info.folderPath + "/errors.txt";
  e.logFile = std::fopen(log.c_str(), "w");
  const char* kModels[] = {"qmconv input 4 1 1\n", "qmconv input 3 1 1\n1 1 1\n", "something else\n",
                           "qmconv input 3 1000000 1\n"};
  for (const char* text : kModels) {
    WriteTextFile(CoreMLModelPath(info), text);
    EXPECT_FALSE(LoadCoreMLModel(&e, info, &error)) << text;
    EXPECT_EQ(0u, error.find("Error[5]")) << text;
  }
  WriteModel();
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error));
  auto huge = Input(1, 3, 3, 1);
  huge->shape = {1, 1, int64_t{1} << 40, int64_t{1} << 40};
  EXPECT_FALSE(EvaluateCoreML(&e, huge, &error));
  EXPECT_FALSE(EvaluateCoreML(&e, Input(1, 2, 2, 1), &error));  // smaller than the kernel
  std::fclose(e.logFile);
  e.logFile = nullptr;
  const std::string lines = ReadTextFile(log);
  EXPECT_EQ(6, std::count(lines.begin(), lines.end(), '\n'));
}

TEST_F(CoreMLTest, ANetworkWithoutItsArrayOutputIsDropped) {
  WriteModel();
  ASSERT_TRUE(LoadCoreMLModel(&e, info, &error));
  e.model->outputName = "Other";
  EXPECT_FALSE(EvaluateCoreML(&e, Input(1, 3, 3, 1), &error));
  EXPECT_EQ(0u, error.find("Error[1] opening NNModel:: "));
  EXPECT_FALSE(e.model);
  EXPECT_FALSE(EvaluateCoreML(&e, Input(1, 3, 3, 1), &error));
}

}  // namespace
