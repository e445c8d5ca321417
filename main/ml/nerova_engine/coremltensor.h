// The layer between the back end's tensors and the multi-arrays of our Core
// ML layer: multi-arrays over memory the tensor owns, the element types'
// sizes and data types, and the feature provider through which a
// prediction receives the bound input arrays by name.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ml/nerova_engine/mlmultiarray.h"

// A handle of a new multi-array over data (dense, row-major, outermost first),
// carrying one reference. Extents and strides must fit 32-bit numbers;
// otherwise, or when the array is refused, it throws.
void* createTensor(void* data, std::vector<long long>& shape, CoreML::MLMultiArrayDataType type);

// Bytes per element and the data type of a multi-array element type; any
// other than Float32, Int32 and Float16 throws.
size_t getSizeCoreMLType(int32_t type);
ML::DataType getMLDataType(int32_t type);

namespace CoreML {

void* createTensor_f16(void* data, std::vector<long long>& shape);
void* createTensor_f32(void* data, std::vector<long long>& shape);
void* createTensor_int32(void* data, std::vector<long long>& shape);
// Empties the handle, then gives up its reference; an empty one is allowed.
void releaseTensor(void*& handle);

// The multi-array of a handle.
MLMultiArray* arrayOf(void* handle);

}  // namespace CoreML

// Answers a model's input names with the handles installed last, by the
// position of the name in the list it was made with. Holds no references:
// the tensors that own the arrays outlive each prediction.
class MultiArrayFeatureProvider : public CoreML::MLFeatureProvider {
public:
  explicit MultiArrayFeatureProvider(const std::vector<std::string>& names);
  // Handles beyond the names are ignored; names beyond the handles keep
  // their earlier ones.
  void setTensors(const std::vector<void*>& handles);
  std::set<std::string> featureNames() const override;
  std::optional<CoreML::MLFeatureValue> featureValueForName(const std::string& name) const override;

private:
  std::vector<void*> m_tensors;
  std::set<std::string> m_tensorNames;
  std::unordered_map<std::string, int32_t> m_tensorNameIdxes;
};
