#include "ml/nerova_engine/coremltensor.h"

#include <gtest/gtest.h>

#include "ml/nerova/tests/mltest.h"

namespace {

std::vector<int32_t> stridesOf(std::vector<long long> shape) {
  float data[1];
  void* handle = CoreML::createTensor_f32(data, shape);
  const std::vector<int32_t> strides = CoreML::arrayOf(handle)->strides();
  EXPECT_EQ(CoreML::arrayOf(handle)->shape(), std::vector<int32_t>(shape.begin(), shape.end()));
  CoreML::releaseTensor(handle);
  return strides;
}

TEST(CoreMLTensor, DenseRowMajorStrides) {
  EXPECT_EQ(stridesOf({1, 3, 256, 256}), (std::vector<int32_t>{196608, 65536, 256, 1}));
  EXPECT_EQ(stridesOf({7}), (std::vector<int32_t>{1}));
  EXPECT_EQ(stridesOf({}), (std::vector<int32_t>{}));
}

TEST(CoreMLTensor, ShapesBeyond32BitsAreRefused) {
  float data[1];
  for (std::vector<long long> shape : std::vector<std::vector<long long>>{
           {1ll << 31}, {-1, 4}, {2, 65536, 32768}, {3, 1 << 16, 1 << 15}})
    EXPECT_NE(errorOf([&] { CoreML::createTensor_f32(data, shape); }).find("does not fit 32-bit extents and strides"),
              std::string::npos);
  std::vector<long long> fits{1, 32767, 65536};  // the outer stride is 2^31 - 65536
  void* handle = CoreML::createTensor_int32(data, fits);
  EXPECT_EQ(CoreML::arrayOf(handle)->strides()[0], 32767 * 65536);
  CoreML::releaseTensor(handle);
  EXPECT_EQ(handle, nullptr);
  CoreML::releaseTensor(handle);  // an empty handle changes nothing
}

TEST(CoreMLTensor, ElementTypes) {
  EXPECT_EQ(getMLDataType(CoreML::MLMultiArrayDataTypeInt32), ML::DataType::I32);
  EXPECT_EQ(getMLDataType(CoreML::MLMultiArrayDataTypeFloat16), ML::DataType::F16);
  EXPECT_EQ(getSizeCoreMLType(CoreML::MLMultiArrayDataTypeFloat16), 2u);
  EXPECT_EQ(getSizeCoreMLType(CoreML::MLMultiArrayDataTypeFloat32), 4u);
  for (const auto& f : {std::function<void()>([] { getMLDataType(CoreML::MLMultiArrayDataTypeDouble); }),
                        std::function<void()>([] { getSizeCoreMLType(CoreML::MLMultiArrayDataTypeDouble); })})
    EXPECT_NE(errorOf(f).find("ERROR: unknown or unsupported MLMultiArrayDataType 65600"), std::string::npos);
}

TEST(CoreMLTensor, ProviderAnswersItsNamesOnly) {
  float a[1], b[1];
  std::vector<long long> shape{1};
  void* ha = CoreML::createTensor_f32(a, shape);
  void* hb = CoreML::createTensor_f32(b, shape);
  MultiArrayFeatureProvider provider({"a", "b"});
  provider.setTensors({ha, hb, ha});  // the extra handle is ignored
  EXPECT_EQ(provider.featureNames(), (std::set<std::string>{"a", "b"}));
  const auto value = provider.featureValueForName("b");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->multiArrayValue->dataPointer(), b);
  EXPECT_FALSE(provider.featureValueForName("c")) << "an unknown name gets no value";
  provider.setTensors({hb});
  EXPECT_EQ(provider.featureValueForName("a")->multiArrayValue->dataPointer(), b);
  EXPECT_EQ(provider.featureValueForName("b")->multiArrayValue->dataPointer(), b) << "kept from before";
  CoreML::releaseTensor(ha);
  CoreML::releaseTensor(hb);
}

}  // namespace
