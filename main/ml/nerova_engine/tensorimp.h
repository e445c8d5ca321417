// The back end's tensor: one zero-filled block of densely packed row-major
// elements that it owns, seen without copying by our Core ML layer (a
// multi-array, for F32, F16 and I32) and by libtorch (a CPU tensor, made on
// the context's work thread). The block's layout never changes; its
// contents change through set, copyTo and the model runs that write it.
#pragma once

#include <ATen/core/Tensor.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ml/mlbackend.h"

namespace ML::Engine {

class NerovaEngineContext;

class TensorImp : public ReferenceImp, public Backend::Tensor {
public:
  // The context must be one this library made. Refused: a type without a
  // libtorch element type, negative extents, a size beyond 64 bits, a
  // multi-array shape beyond 32 bits. Nothing is kept when it throws.
  TensorImp(Ptr<Backend::Context> context, DataType type, const Backend::ShapePtr& shape);
  ~TensorImp() override;

  static std::vector<int64_t> toTorchShape(const Backend::ShapePtr& shape);

  Result<DataType> dataType() const override { return {0, nullptr, type}; }
  Result<Void> set(const void* data) override;
  Result<Void> get(void* data) override;
  // Refused (2) for a null destination, one this library did not make, or a
  // destination larger than this tensor.
  Result<Void> copyTo(const Ptr<Backend::Tensor>& destination) override;
  const void* hostData() const override { return block.get(); }

  size_t byteSize() const { return bytes; }
  void* coreMLHandle() const { return coreML; }
  const at::Tensor& torchView() const { return torch; }

private:
  void set_(const void* data);
  void get_(void* data);
  // The block's bytes between it and data, which lies apart from it.
  void copyBytes(void* to, const void* from) const;

  void* coreML = nullptr;
  at::Tensor torch;
  const DataType type;
  std::unique_ptr<uint8_t, decltype(&std::free)> block{nullptr, &std::free};
  int64_t elementCount = 1;
  size_t elementSize = 0;
  size_t bytes = 0;
  Ptr<Backend::Context> context;
  NerovaEngineContext* engine = nullptr;  // context, as this library made it
};

}  // namespace ML::Engine
