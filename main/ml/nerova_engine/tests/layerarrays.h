// Five-dimensional multi-arrays [1, N, C, H, W] over their own dense memory,
// as the custom layers' CPU paths receive them, and the layers made by
// class name.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "ml/nerova_engine/layerclasses.h"

// The element type code for T; whatever is neither float nor half counts as double.
template <class T>
constexpr int32_t ArrayTypeOf() {
  if constexpr (std::is_same_v<T, float>)
    return CoreML::MLMultiArrayDataTypeFloat32;
  else if constexpr (std::is_same_v<T, Imath::half>)
    return CoreML::MLMultiArrayDataTypeFloat16;
  else
    return CoreML::MLMultiArrayDataTypeDouble;
}

// `array` points into `data` and copies nothing, so what a layer writes is seen by at() and
// values(). `data` must therefore not be resized or moved while `array` is in use.
template <class T>
struct Array {
  // Values in order, the rest 0; `fill` for every element when given.
  explicit Array(std::array<int32_t, 4> nchw, std::vector<float> values = {},
                 std::optional<float> fill = {})
      : nchw(nchw),
        data(size_t(int64_t(nchw[0]) * nchw[1] * nchw[2] * nchw[3]), T(fill.value_or(0.0f))) {
    // Values beyond the array's size are dropped.
    for (size_t i = 0; i < values.size() && i < data.size(); ++i) data[i] = T(values[i]);
    // Strides count elements, outermost first. For nchw {2, 3, 4, 5} the shape is [1, 2, 3, 4, 5]
    // and the strides are 120, 60, 20, 5, 1.
    const int32_t h = nchw[2], w = nchw[3], c = nchw[1];
    std::string why;
    array = ML::Ptr<CoreML::MLMultiArray>(CoreML::MLMultiArray::initWithDataPointer(
        data.data(), {1, nchw[0], c, h, w}, ArrayTypeOf<T>(),
        {int32_t(data.size()), c * h * w, h * w, w, 1}, &why));
  }
  float at(int32_t n, int32_t c, int32_t y, int32_t x) const {
    // The same layout as the strides: in {2, 3, 4, 5}, at(1, 2, 3, 4) reads element 119, the last.
    // Indices are not checked.
    return float(data[((size_t(n) * nchw[1] + c) * nchw[2] + y) * nchw[3] + x]);
  }
  std::vector<float> values() const { return std::vector<float>(data.begin(), data.end()); }
  CoreML::MLMultiArray* get() const { return array.get(); }

  std::array<int32_t, 4> nchw;
  std::vector<T> data;
  ML::Ptr<CoreML::MLMultiArray> array;
};

inline std::unique_ptr<CoreML::MLCustomLayer> MakeLayer(
    const std::string& className, const nlohmann::json& parameters = nullptr) {
  std::string why;
  auto layer = CoreML::makeCustomLayer(className, parameters, &why);
  // Fails the test with the reason but does not stop it, so the caller may still receive a null
  // layer.
  EXPECT_TRUE(layer) << className << ": " << why;
  return layer;
}

inline bool Evaluate(CoreML::MLCustomLayer& layer, std::vector<CoreML::MLMultiArray*> in,
                     std::vector<CoreML::MLMultiArray*> out) {
  return layer.evaluateOnCPUWithInputs(in, out, nullptr);
}
