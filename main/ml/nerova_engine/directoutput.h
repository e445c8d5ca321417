// A TorchScript forward may end in an optional argument named "out": the
// caller's destination for its one result, which it writes when the
// destination has the result's type and shape (returning it) and ignores
// otherwise. Given the bound output, the result needs no copy of its own.
#pragma once

#include <torch/script.h>

#include <cstddef>

namespace ML::Engine {

// Whether forward takes `inputs` tensors and then "out".
inline bool forwardTakesOut(const torch::jit::Module& module, size_t inputs) {
  const auto& arguments = module.get_method("forward").function().getSchema().arguments();
  return arguments.size() == inputs + 2 && arguments.back().name() == "out";
}

// Whether the memory the two tensors may address overlaps: an output that
// overlaps an input would be overwritten while it is read.
inline bool tensorsOverlap(const at::Tensor& a, const at::Tensor& b) {
  const auto* pa = static_cast<const char*>(a.data_ptr());
  const auto* pb = static_cast<const char*>(b.data_ptr());
  return pa < pb + b.storage().nbytes() && pb < pa + a.storage().nbytes();
}

// Whether b is a. A result written straight into its destination is.
inline bool sameTensorView(const at::Tensor& a, const at::Tensor& b) {
  return a.data_ptr() == b.data_ptr() && a.scalar_type() == b.scalar_type() && a.sizes() == b.sizes() &&
         a.strides() == b.strides();
}

}  // namespace ML::Engine
