// What the back end's layer classes share: parameters read from the node,
// the view of a CPU-path array, and the CPU dispatch on the element type.
#pragma once

#include <Imath/half.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ml/nerova_engine/customlayers.h"

namespace CoreML {

// A layer's parameters: each key's number, read as an int (truncated), a
// truth value or a float; a missing key reads as 0, false or 0.0. A value
// that is not a number, or an int out of range, is refused: the first such
// key is named by ok().
class LayerParameters {
 public:
  LayerParameters(const nlohmann::json& parameters, const std::string& className);
  int32_t intValue(const char* key);
  bool boolValue(const char* key);
  float floatValue(const char* key);
  // False with *error set when a value was refused.
  bool ok(std::string* error) const;

 private:
  const nlohmann::json* number(const char* key);
  const nlohmann::json& parameters;
  const std::string className;
  std::string refused;
};

// Dimensions 1 to 4 of a five-dimensional multi-array: extents, strides in
// elements, and the first element.
struct CpuArray {
  int32_t n = 0, c = 0, h = 0, w = 0;
  int64_t sn = 0, sc = 0, sh = 0, sw = 0;
  void* data = nullptr;
  int32_t type = 0;

  int64_t offset(int64_t in, int64_t ic, int64_t y, int64_t x) const {
    return in * sn + ic * sc + y * sh + x * sw;
  }
  int64_t count() const { return int64_t(n) * c * h * w; }
  // A [N, C, H, W] block, addressed without its strides.
  bool contiguous() const {
    return sw == 1 && sh == w && sc == int64_t(h) * w && sn == int64_t(c) * h * w;
  }
  // Each channel image is H rows of W after each other.
  bool rowsContiguous() const { return sw == 1 && sh == w; }
  bool sameShape(const CpuArray& other) const {
    return n == other.n && c == other.c && h == other.h && w == other.w;
  }
  template <class T>
  T* at(int64_t elementOffset) const {
    return static_cast<T*>(data) + elementOffset;
  }
};

// The CPU path of a layer class: inputs and outputs counted, made into
// views, and run by the float routine for 32-bit float arrays or (from
// macOS 12 on) the half routine for 16-bit ones; any other element type is
// logged as "unknown datatype for " and the short name, and fails. Every
// array must share the first input's element type.
class CpuLayer : public MLCustomLayer {
 public:
  bool setWeightData(const std::vector<std::string>&, std::string*) override { return true; }
  bool evaluateOnCPUWithInputs(const std::vector<MLMultiArray*>& inputs,
                               const std::vector<MLMultiArray*>& outputs, std::string* error) final;

 protected:
  CpuLayer(const char* shortName, size_t inputCount, size_t outputCount);
  virtual bool runFloat(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) = 0;
  virtual bool runHalf(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) = 0;
  // Logs the short name and the reason at error level; answers false.
  bool refuse(const std::string& why) const;

  const char* const shortName;

 private:
  const size_t inputCount, outputCount;
  const bool halfArrays;  // the system is macOS 12 or later
};

// Runs Layer::run<float> or Layer::run<Imath::half>.
template <class Layer>
class CpuLayerOf : public CpuLayer {
 protected:
  using CpuLayer::CpuLayer;
  bool runFloat(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) override {
    return static_cast<Layer*>(this)->template run<float>(in, out);
  }
  bool runHalf(const std::vector<CpuArray>& in, const std::vector<CpuArray>& out) override {
    return static_cast<Layer*>(this)->template run<Imath::half>(in, out);
  }
};

// A shape query's input list, checked to hold four entries.
bool shapeListsHaveFourEntries(const std::vector<ShapeList>& shapes, size_t count,
                               const char* className, std::string* error);

}  // namespace CoreML
