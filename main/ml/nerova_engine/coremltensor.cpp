#include "ml/nerova_engine/coremltensor.h"

#include <climits>
#include <stdexcept>

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(ML::Util::getFileLinePrefix(__FILE__, line) + why);
}

std::string shapeText(const std::vector<long long>& shape) {
  std::string t = "(";
  for (size_t i = 0; i < shape.size(); ++i) t += (i ? "," : "") + std::to_string(shape[i]);
  return t + ")";
}

}  // namespace

void* createTensor(void* data, std::vector<long long>& shape, CoreML::MLMultiArrayDataType type) {
  // Shape and strides reach the multi-array as 32-bit numbers: what does not
  // fit is refused rather than wrapped.
  std::vector<int32_t> extents(shape.size()), strides(shape.size());
  long long stride = 1;
  for (size_t i = shape.size(); i-- > 0;) {
    if (shape[i] < 0 || shape[i] > INT32_MAX || stride > INT32_MAX)
      fail(__LINE__, "multi-array shape " + shapeText(shape) + " does not fit 32-bit extents and strides");
    extents[i] = static_cast<int32_t>(shape[i]);
    strides[i] = static_cast<int32_t>(stride);
    stride *= shape[i];
  }
  std::string error;
  CoreML::MLMultiArray* array = CoreML::MLMultiArray::initWithDataPointer(data, extents, type, strides, &error);
  if (!array) fail(__LINE__, error);
  array->addRef();
  return array;
}

size_t getSizeCoreMLType(int32_t type) {
  switch (type) {
    case CoreML::MLMultiArrayDataTypeFloat32: case CoreML::MLMultiArrayDataTypeInt32: return 4;
    case CoreML::MLMultiArrayDataTypeFloat16: return 2;
    default: fail(__LINE__, "ERROR: unknown or unsupported MLMultiArrayDataType " + std::to_string(type));
  }
}

ML::DataType getMLDataType(int32_t type) {
  switch (type) {
    case CoreML::MLMultiArrayDataTypeFloat32: return ML::DataType::F32;
    case CoreML::MLMultiArrayDataTypeInt32: return ML::DataType::I32;
    case CoreML::MLMultiArrayDataTypeFloat16: return ML::DataType::F16;
    default: fail(__LINE__, "ERROR: unknown or unsupported MLMultiArrayDataType " + std::to_string(type));
  }
}

namespace CoreML {

// This platform counts as version 12 and later, which has half floats.
void* createTensor_f16(void* data, std::vector<long long>& shape) {
  return createTensor(data, shape, MLMultiArrayDataTypeFloat16);
}
void* createTensor_f32(void* data, std::vector<long long>& shape) {
  return createTensor(data, shape, MLMultiArrayDataTypeFloat32);
}
void* createTensor_int32(void* data, std::vector<long long>& shape) {
  return createTensor(data, shape, MLMultiArrayDataTypeInt32);
}

void releaseTensor(void*& handle) {
  void* held = handle;
  handle = nullptr;
  if (held) arrayOf(held)->removeRef();
}

MLMultiArray* arrayOf(void* handle) { return static_cast<MLMultiArray*>(handle); }

}  // namespace CoreML

MultiArrayFeatureProvider::MultiArrayFeatureProvider(const std::vector<std::string>& names) {
  for (size_t k = 0; k < names.size(); ++k) {
    m_tensorNameIdxes[names[k]] = static_cast<int32_t>(k);
    m_tensorNames.insert(names[k]);
  }
  m_tensors.assign(names.size(), nullptr);
}

void MultiArrayFeatureProvider::setTensors(const std::vector<void*>& handles) {
  for (size_t k = 0; k < handles.size() && k < m_tensors.size(); ++k) m_tensors[k] = handles[k];
}

std::set<std::string> MultiArrayFeatureProvider::featureNames() const { return m_tensorNames; }

std::optional<CoreML::MLFeatureValue> MultiArrayFeatureProvider::featureValueForName(const std::string& name) const {
  const auto it = m_tensorNameIdxes.find(name);
  if (it == m_tensorNameIdxes.end()) return std::nullopt;  // no value, rather than input 0's
  return CoreML::MLFeatureValue{ML::Ptr<CoreML::MLMultiArray>(CoreML::arrayOf(m_tensors[it->second]))};
}
