// A TorchScript forward may end in an optional argument named "out": the
// caller's destination for its one result, which it writes when the
// destination has the result's type and shape (returning it) and ignores
// otherwise. Given the bound output, the result needs no copy of its own.
#pragma once

#include <torch/script.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whether a result can be written into its destination as one copy of
// bytes: alike in element type and shape, both dense, on the host and apart.
inline bool bytesAlike(const at::Tensor& destination, const at::Tensor& result) {
  return destination.scalar_type() == result.scalar_type() && destination.sizes() == result.sizes() &&
         destination.is_contiguous() && result.is_contiguous() && destination.is_cpu() && result.is_cpu() &&
         !tensorsOverlap(destination, result);
}

// Results below this size are copied on the calling thread: libtorch would
// start a parallel region for them, whose start costs more than such a
// copy, and far more when a busy machine has taken one of the team's
// threads off its core.
constexpr size_t kLeastParallelBytes = 1 << 20;

// Writes a result into its destination, as destination.copy_(result) does.
// Bytes alike and below 1 MB, it is one copy of bytes on this thread.
inline void copyResult(const at::Tensor& destination, const at::Tensor& result) {
  if (sameTensorView(destination, result)) return;
  if (bytesAlike(destination, result) && destination.nbytes() < kLeastParallelBytes)
    std::memcpy(destination.data_ptr(), result.data_ptr(), destination.nbytes());
  else
    destination.copy_(result);
}

// Writes a result into its destination as copyResult does and, when
// `largest` is above 0 and the two are F32 or F16 with bytes alike, scans
// it in the same pass, each element read once, for an element beyond
// `largest` in magnitude or a NaN (F16: an infinity or a NaN). Answers the
// index of the first, the element count when there is none, or -1 when
// nothing was scanned (libtorch converted or gathered the result, or the
// network wrote it in place).
int64_t copyAndScanResult(const at::Tensor& destination, const at::Tensor& result, float largest);

}  // namespace ML::Engine
