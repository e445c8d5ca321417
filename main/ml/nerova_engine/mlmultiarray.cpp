/*
 * Makes multi-arrays over memory that already exists, checking shape, strides and type before any
 * object is built.
 */
#include "ml/nerova_engine/mlmultiarray.h"

namespace CoreML {

MLMultiArray* MLMultiArray::initWithDataPointer(void* data, const std::vector<int32_t>& shape, int32_t dataType,
                                                const std::vector<int32_t>& strides, std::string* error) {
  const auto refuse = [&](const char* why) -> MLMultiArray* {
    if (error) *error = why;
    return nullptr;
  };
  if (shape.size() != strides.size()) return refuse("The shape and strides of a multi-array differ in count.");
  // Zero passes: an empty extent is valid.
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] < 0 || strides[i] < 0) return refuse("A multi-array's shape and strides cannot be negative.");
  // Code that maps a type to a libtorch one without testing the result depends on this list.
  switch (dataType) {
    case MLMultiArrayDataTypeDouble:
    case MLMultiArrayDataTypeFloat32:
    case MLMultiArrayDataTypeFloat16:
    case MLMultiArrayDataTypeInt32: break;
    default: return refuse("The multi-array data type is not supported.");
  }
  return new MLMultiArray(data, shape, dataType, strides);
}

MLMultiArray* MLMultiArray::withOwner(std::shared_ptr<void> owner, void* data, const std::vector<int32_t>& shape,
                                      int32_t dataType, const std::vector<int32_t>& strides, std::string* error) {
  MLMultiArray* array = initWithDataPointer(data, shape, dataType, strides, error);
  // Attached only on success; after a refusal the owner's reference is simply dropped.
  if (array) array->owner = std::move(owner);
  return array;
}

// Multiplies in 64 bits: {1, 3, 512, 512} gives 786432. No extents give 1, and a zero extent gives
// 0.
int64_t MLMultiArray::count() const {
  int64_t n = 1;
  for (int32_t e : extents) n *= e;
  return n;
}

}  // namespace CoreML
