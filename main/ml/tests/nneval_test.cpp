// The evaluator and its tensors, against the test back end's K x K networks.
#include "ml/nneval.h"

#include <gtest/gtest.h>

#include "ml/tests/mlfixture.h"
#include "ml/tests/nnfixture.h"

namespace {
// The axis places the channel dimension: 1 means batch, channel, height, width; 3 puts the channel
// last.
std::string Config(int k, int axis = 1) {
  return "name \"N\"\nkernel_size " + std::to_string(k) + "\nchannel_axis " + std::to_string(axis) +
         "\ninput_channels 1\noutput_channels 1\n";
}
}  // namespace

TEST(NNEval, OutputLosesTheMarginOnEachSide) {
  // A 5 x 5 kernel has margin (5 - 1) / 2 = 2, so 10 x 12 shrinks to 6 x 8. Which two dimensions
  // shrink follows the channel axis; batch and channel counts stay.
  const struct { int k, axis; int in[4]; int out[4]; } cases[] = {
      {5, 1, {2, 1, 10, 12}, {2, 1, 6, 8}},
      {5, 3, {2, 10, 12, 1}, {2, 6, 8, 1}},
      {1, 1, {1, 1, 4, 4}, {1, 1, 4, 4}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const NNModelInfo info = MakeModel("shape" + std::to_string(n++), Config(c.k, c.axis), c.k, Identity(c.k));
    NNEvaluator e;
    std::string error;
    ASSERT_EQ(NNEvaluator::Load(&e, info, &error), 1) << error;
    EXPECT_EQ(e.margin, (c.k - 1) / 2);
    NNTensor in;
    NNTensor::Create(&in, 4, c.in[0], c.in[1], c.in[2], c.in[3]);
    auto out = NNEvaluator::Run(&e, &in, &error);
    ASSERT_TRUE(out) << error;
    EXPECT_EQ((std::vector<int>{out->n0, out->n1, out->n2, out->n3}),
              (std::vector<int>{c.out[0], c.out[1], c.out[2], c.out[3]}));
  }
  // Integer division truncates toward zero, so a kernel size of 0 gives -1 / 2 = 0, not a negative
  // margin.
  NNModelInfo zero;
  zero.kernelSize = 0;
  EXPECT_EQ((zero.kernelSize - 1) / 2, 0);
}

TEST(NNEval, ParameterTensorIsTheSecondInputOnlyWhenAsked) {
  for (int inputs : {1, 2}) {
    const NNModelInfo info = MakeModel("param" + std::to_string(inputs), Config(1), 1, {2.0f}, inputs);
    NNEvaluator e;
    std::string error;
    ASSERT_EQ(NNEvaluator::Load(&e, info, &error), 1) << error;
    // Set for both models, so the one-input case shows that the value then leaves the result
    // alone.
    e.SetParameter(0.25f);
    NNTensor in;
    NNTensor::Create(&in, 4, 1, 1, 1, 2);
    in.data[0] = 1, in.data[1] = 3;
    auto out = NNEvaluator::Run(&e, &in, &error);
    ASSERT_TRUE(out);
    // The weight of 2 turns 1 and 3 into 2 and 6; the second input adds 0.25 to each.
    const float extra = inputs == 2 ? 0.25f : 0.0f;
    EXPECT_FLOAT_EQ(out->data[0], 2 + extra);
    EXPECT_FLOAT_EQ(out->data[1], 6 + extra);
  }
}

TEST(NNEval, FailuresGiveTheirTexts) {
  LogCapture log;
  NNEvaluator e;
  std::string error;
  // Empty weights write the configuration but no network file, so it is the load that fails.
  NNModelInfo missing = MakeModel("nofile", Config(3), 3, {});
  testing::internal::CaptureStdout();
  EXPECT_EQ(NNEvaluator::Load(&e, missing, &error), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(error.find("Error loading model: " + missing.folderPath + "/nofile"), std::string::npos) << error;
  // A search from position 0 backwards can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(error.rfind("Error: ", 0), 0u);
  EXPECT_FALSE(e.model);

  // The last argument makes a network that loads but fails when run, so the error comes from Run
  // and not from Load.
  const NNModelInfo broken = MakeModel("failrun", Config(3), 3, Identity(3), 1, 1);
  ASSERT_EQ(NNEvaluator::Load(&e, broken, &error), 1);
  NNTensor in;
  NNTensor::Create(&in, 4, 1, 1, 5, 5);
  testing::internal::CaptureStdout();
  EXPECT_EQ(NNEvaluator::Run(&e, &in, &error), nullptr);
  testing::internal::GetCapturedStdout();
  // The back end's text behind the evaluation's place.
  EXPECT_EQ(error.rfind("Error: nnevalVRL:130: ", 0), 0u) << error;
  EXPECT_NE(error.find("the network refused to run"), std::string::npos) << error;
  EXPECT_NE(log.Text().find(error), std::string::npos);
}

TEST(NNEval, ReshapeKeepsAnUnchangedTensor) {
  NNRoot();  // the back end
  auto t = NNTensor::Reshape(nullptr, 4, 1, 1, 2, 3);
  ASSERT_TRUE(t && t->data);
  t->data[5] = 7;
  NNTensor* before = t.get();
  // Ownership moves in and comes back. The same address and the kept last element (index 5 of 2 x
  // 3) show that nothing was reallocated or cleared.
  t = NNTensor::Reshape(std::move(t), 4, 1, 1, 2, 3);
  EXPECT_EQ(t.get(), before);
  EXPECT_EQ(t->data[5], 7);
  // Each pass raises one of the five arguments by one. The 9 written beforehand is a marker:
  // reading 0 afterwards shows that the change gave zeroed data.
  for (int which = 0; which < 5; ++which) {
    int s[5] = {4, 1, 1, 2, 3};
    s[which] += 1;
    t = NNTensor::Reshape(std::move(t), 4, 1, 1, 2, 3);
    t->data[0] = 9;
    t = NNTensor::Reshape(std::move(t), s[0], s[1], s[2], s[3], s[4]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->data[0], 0) << which;
  }
  // One zero dimension means no elements, and data stays null.
  NNTensor empty;
  NNTensor::Create(&empty, 4, 1, 0, 2, 2);
  EXPECT_EQ(empty.data, nullptr);
}

TEST(NNEval, ErrorTextsOfThrownKinds) {
  LogCapture log;
  // ReportNNError is not handed the exception, so it has to be called inside the handler, while
  // the exception is still current.
  const auto reported = [](auto thrower) {
    std::string error;
    testing::internal::CaptureStdout();
    try {
      thrower();
    } catch (...) {
      ReportNNError(&error, nullptr);
    }
    testing::internal::GetCapturedStdout();
    return error;
  };
  EXPECT_EQ(reported([] { throw std::runtime_error("x"); }), "Error: x");
  EXPECT_EQ(reported([] { throw std::string("s"); }), "Error: s");
  EXPECT_EQ(reported([] { throw "c"; }), "Error: c");
  // An int carries no text, so the fixed message appears without the "Error: " prefix.
  EXPECT_EQ(reported([] { throw 3; }), "Unknown Error");
}
