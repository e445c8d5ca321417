#include "ml/nerova_engine/directoutput.h"

#include <ATen/Parallel.h>

#include <algorithm>
#include <atomic>

#include "ml/nerova/valuescan.h"

namespace ML::Engine {
namespace {

// Copies elements [start, stop) and scans them in the same pass: the first
// element found beyond, or `none`.
int64_t copyAndScanRange(uint8_t* to, const uint8_t* from, int64_t start, int64_t stop, int64_t none,
                         size_t elementBytes, float largest) {
  const size_t count = size_t(stop - start), at = size_t(start) * elementBytes;
  const size_t found =
      elementBytes == 4
          ? Util::copyFindingFloatBeyond(reinterpret_cast<float*>(to + at), reinterpret_cast<const float*>(from + at),
                                         count, largest)
          : Util::copyFindingHalfNotFinite(to + at, from + at, count);
  return found < count ? start + int64_t(found) : none;
}

}  // namespace

int64_t copyAndScanResult(const at::Tensor& destination, const at::Tensor& result, float largest) {
  const at::ScalarType type = destination.scalar_type();
  const bool scanned = largest > 0 && (type == at::kFloat || type == at::kHalf) &&
                       !sameTensorView(destination, result) && bytesAlike(destination, result);
  if (!scanned) {
    copyResult(destination, result);
    return -1;
  }
  auto* to = static_cast<uint8_t*>(destination.data_ptr());
  const auto* from = static_cast<const uint8_t*>(result.data_ptr());
  const size_t elementBytes = type == at::kFloat ? 4 : 2;
  const int64_t n = destination.numel();
  if (destination.nbytes() < kLeastParallelBytes) return copyAndScanRange(to, from, 0, n, n, elementBytes, largest);
  // On libtorch's threads and in its shares, as copy_ would run; each keeps
  // the earliest it found, and the whole result is copied whatever they find.
  std::atomic<int64_t> first{n};
  at::parallel_for(0, n, at::internal::GRAIN_SIZE, [&](int64_t start, int64_t stop) {
    const int64_t mine = copyAndScanRange(to, from, start, stop, n, elementBytes, largest);
    int64_t seen = first.load();
    while (mine < seen && !first.compare_exchange_weak(seen, mine)) {
    }
  });
  return first.load();
}

}  // namespace ML::Engine
