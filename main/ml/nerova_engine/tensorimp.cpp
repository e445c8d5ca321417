/*
 * Sizes a tensor's block, wraps it as a Core ML array and a libtorch view, and copies bytes in and
 * out of it. The constructor checks the size for overflow before it allocates, then lays both
 * views over the one block without copying. set, get and copyTo all end in copyBytes, which picks
 * by size between a plain memcpy and a job on the context's work thread. Errors are thrown inside;
 * resultOf turns them into results for set and get, while copyTo builds its refusals itself.
 */
#include "ml/nerova_engine/tensorimp.h"

#include <torch/types.h>

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "ml/nerova/mlparallel.h"
#include "ml/nerova_engine/coremltensor.h"
#include "ml/nerova_engine/datatypemap.h"
#include "ml/nerova_engine/enginecontext.h"

namespace ML::Engine {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// What a copy raised, as a result: the copy's own place, then its text.
template <class F>
Result<Void> resultOf(int line, F&& copy) {
  try {
    copy();
    return {};
  } catch (const CancellationException&) {
    // This handler has to stand before the catch-all, or a cancelled copy would be reported as a
    // failure.
    return {1, nullptr};
  } catch (...) {
    return failure<Void>(Util::getFileLinePrefix(__FILE__, line) + Util::getCurrentErrorMessage());
  }
}

// A block this large is copied by libtorch on the work thread, over its
// threads: one thread copies a frame-sized block several times slower,
// much longer than the hop there takes.
constexpr size_t kThreadedCopyBytes = size_t(1) << 20;

at::Tensor bytesAt(const void* data, size_t bytes) {
  return torch::from_blob(const_cast<void*>(data), {static_cast<int64_t>(bytes)},
                          torch::TensorOptions().dtype(torch::kUInt8));
}

}  // namespace

// A null shape gives no extents, which the constructor takes as a scalar of one element.
std::vector<int64_t> TensorImp::toTorchShape(const Backend::ShapePtr& shape) {
  std::vector<int64_t> dims;
  const uint64_t n = shape ? shape->length() : 0;
  for (uint64_t i = 0; i < n; ++i) dims.push_back(*(*shape)[static_cast<int>(i)]);
  return dims;
}

TensorImp::TensorImp(Ptr<Backend::Context> owner, DataType dataType, const Backend::ShapePtr& shape)
    : type(dataType), context(std::move(owner)) {
  engine = dynamic_cast<NerovaEngineContext*>(context.get());
  if (!engine) fail(__LINE__, "the tensor's context was not made by this back end");
  elementSize = Util::dataTypeSizeMap.at(type);
  std::vector<int64_t> dims = toTorchShape(shape);
  for (int64_t d : dims) {
    if (d < 0) fail(__LINE__, "tensor dimension " + std::to_string(d) + " is negative");
    // Dividing keeps the test itself from overflowing: after 2^32, an extent of 2^31 is refused,
    // as max / 2^31 is 2^32 - 1. A zero extent skips the division and makes the count 0.
    if (d != 0 && elementCount > std::numeric_limits<int64_t>::max() / d)
      fail(__LINE__, "tensor size overflows 64 bits");
    elementCount *= d;
  }
  if (static_cast<uint64_t>(elementCount) > std::numeric_limits<size_t>::max() / elementSize)
    fail(__LINE__, "tensor size overflows 64 bits");
  bytes = static_cast<size_t>(elementCount) * elementSize;
  // calloc: the zero pages of a large block are only touched when written.
  block.reset(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)));
  if (!block) throw std::bad_alloc();

  std::vector<long long> coreMLShape(dims.begin(), dims.end());
  if (type == DataType::I32) coreML = CoreML::createTensor_int32(block.get(), coreMLShape);
  if (type == DataType::F16) coreML = CoreML::createTensor_f16(block.get(), coreMLShape);
  if (type == DataType::F32) coreML = CoreML::createTensor_f32(block.get(), coreMLShape);
  try {
    const auto scalar = dataTypeMap.find(type);
    if (scalar == dataTypeMap.end())
      fail(__LINE__, "VRL ML data type " + std::to_string(static_cast<int>(type)) +
                         " not registered in torch data types map!");
    const auto options = torch::TensorOptions()
                             .dtype(scalar->second)
                             .device(torch::kCPU)
                             .layout(torch::kStrided)
                             .requires_grad(false);
    engine->workThread->runInThread([&] { torch = torch::from_blob(block.get(), dims, options); });
  } catch (...) {
    // The destructor does not run when the constructor throws, so the Core ML handle is released
    // here; the block frees itself as a member.
    CoreML::releaseTensor(coreML);
    throw;
  }
}

// Runs before the members go, so the array is released while the block under it still exists.
TensorImp::~TensorImp() { CoreML::releaseTensor(coreML); }

void TensorImp::copyBytes(void* to, const void* from) const {
  // A 512 x 512 F32 tensor is exactly 1 MiB and takes the hop below. Code already on the work
  // thread copies in place at any size.
  if (bytes < kThreadedCopyBytes || engine->workThread->isCurrent()) {
    std::memcpy(to, from, bytes);
    return;
  }
  // The job refers to this call's arguments, so it must have finished when runInThread returns.
  engine->workThread->runInThread([&] { bytesAt(to, bytes).copy_(bytesAt(from, bytes)); });
}

void TensorImp::set_(const void* data) {
  if (!data) fail(__LINE__, "Attempting to copy nullptr into tensor");
  copyBytes(block.get(), data);
}

void TensorImp::get_(void* data) {
  if (!data) fail(__LINE__, "Attempting to copy tensor into nullptr");
  copyBytes(data, block.get());
}

Result<Void> TensorImp::set(const void* data) { return resultOf(__LINE__, [&] { set_(data); }); }
Result<Void> TensorImp::get(void* data) { return resultOf(__LINE__, [&] { get_(data); }); }

Result<Void> TensorImp::copyTo(const Ptr<Backend::Tensor>& destination) {
  const auto* to = dynamic_cast<const TensorImp*>(destination.get());
  if (!destination) return failure<Void>(Util::getFileLinePrefix(__FILE__, __LINE__) + "copyTo a null tensor");
  if (!to) return failure<Void>(Util::getFileLinePrefix(__FILE__, __LINE__) + "copyTo a tensor of another library");
  // The destination's set reads as many bytes as the destination holds, so a smaller source would
  // be read past its end. A larger source gives its leading bytes; shapes and element types are
  // not compared.
  if (to->byteSize() > bytes)
    return failure<Void>(Util::getFileLinePrefix(__FILE__, __LINE__) + "copyTo from a tensor of " +
                         std::to_string(bytes) + " bytes into one of " + std::to_string(to->byteSize()));
  return destination->set(block.get());
}

}  // namespace ML::Engine
