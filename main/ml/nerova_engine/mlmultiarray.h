// Our Core ML layer's multi-array, feature value and feature provider: the
// part of the platform's model interface that the back end's tensors and
// model runner use, with the platform's element type numbers. A multi-array
// wraps memory someone else owns; it never frees it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ml/mlbase.h"

namespace CoreML {

// MLMultiArrayDataType: the kind in the high half, the bits in the low.
enum MLMultiArrayDataType : int32_t {
  MLMultiArrayDataTypeDouble = 0x10040,
  MLMultiArrayDataTypeFloat32 = 0x10020,
  MLMultiArrayDataTypeFloat16 = 0x10010,
  MLMultiArrayDataTypeInt32 = 0x20020,
};

class MLMultiArray : public ML::ReferenceImp {
public:
  // Null with *error set when shape and strides differ in count, an extent
  // or stride is negative, or the type is none of the four above.
  static MLMultiArray* initWithDataPointer(void* data, const std::vector<int32_t>& shape, int32_t dataType,
                                           const std::vector<int32_t>& strides, std::string* error);

  // A multi-array that keeps its memory's owner alive (a prediction's own
  // outputs).
  static MLMultiArray* withOwner(std::shared_ptr<void> owner, void* data, const std::vector<int32_t>& shape,
                                 int32_t dataType, const std::vector<int32_t>& strides, std::string* error);

  const std::vector<int32_t>& shape() const { return extents; }
  const std::vector<int32_t>& strides() const { return steps; }
  int32_t dataType() const { return type; }
  int64_t count() const;  // elements
  void* dataPointer() const { return data; }

private:
  MLMultiArray(void* data, std::vector<int32_t> shape, int32_t type, std::vector<int32_t> strides)
      : data(data), extents(std::move(shape)), type(type), steps(std::move(strides)) {}
  void* data;
  std::vector<int32_t> extents;
  int32_t type;
  std::vector<int32_t> steps;
  std::shared_ptr<void> owner;
};

struct MLFeatureValue {
  ML::Ptr<MLMultiArray> multiArrayValue;
};

// What a prediction reads its inputs from, by name.
class MLFeatureProvider {
public:
  virtual ~MLFeatureProvider() = default;
  virtual std::set<std::string> featureNames() const = 0;
  // None for a name the provider does not have.
  virtual std::optional<MLFeatureValue> featureValueForName(const std::string& name) const = 0;
};

}  // namespace CoreML
