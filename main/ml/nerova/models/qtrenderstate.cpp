/*
 * Lays out, checks and initialises the single buffer that holds a propagation pass between host
 * calls. The buffer starts with the configuration, the keyframe count of each object, the
 * initialised flag and the frame counter, followed by one block per object. Block sizes depend on
 * the counts, so a block is found only by walking past those before it. The constructor makes a
 * view of a filled buffer, and initialize must write the header and counts before it can use that
 * view.
 */
#include "ml/nerova/models/qtrenderstate.h"

#include <cstring>

#include "ml/nerova/mlparallel.h"
#include "ml/nerova/models/qt_pvt.h"

namespace ML {

namespace {

constexpr int64_t kHeader = 40;

// The last 8 bytes are the initialised flag and the frame counter. Three objects give 40 + 12 + 8
// = 60.
int64_t headerSize(int32_t nObjs) { return kHeader + 4 * int64_t(nObjs) + 8; }

}  // namespace

// counts must hold config.nObjs entries. Objects with different keyframe counts may need blocks of
// different sizes, so they are summed one by one.
int64_t QT_RenderState::bufferSize(const QT_RenderConfig& config, const int32_t* counts) {
  int64_t size = headerSize(config.nObjs);
  for (int32_t m = 0; m < config.nObjs; ++m) size += QT_ObjectState2::getSize(config, counts[m]);
  return size;
}

// Copies nothing: the pointers lead into the buffer, which the member keeps alive. Each check
// comes before the reads that rely on it: the fixed header before nObjs, the counts' extent before
// the counts, and the total size before the blocks.
QT_RenderState::QT_RenderState(Ptr<Buffer> held) : buffer(std::move(held)) {
  const uint64_t size = buffer ? buffer->size() : 0;
  uint8_t* data = buffer ? static_cast<uint8_t*>(buffer->get()) : nullptr;
  if (!data || size < static_cast<uint64_t>(kHeader))
    QT::fail(__LINE__, "render state buffer smaller than its header");
  config = reinterpret_cast<QT_RenderConfig*>(data);
  const int32_t n = config->nObjs;
  if (n < 0) QT::fail(__LINE__, "render state buffer with a negative object count");
  if (static_cast<uint64_t>(headerSize(n)) > size)
    QT::fail(__LINE__,
             "render state buffer smaller than its header for " + std::to_string(n) + " objects");
  objectKeyframeCounts = reinterpret_cast<int32_t*>(data + kHeader);
  memoryInitialised = reinterpret_cast<int32_t*>(data + kHeader + 4 * n);
  frameCounter = reinterpret_cast<int32_t*>(data + kHeader + 4 * n + 4);
  for (int32_t m = 0; m < n; ++m)
    if (objectKeyframeCounts[m] < 0)
      QT::fail(__LINE__, "render state buffer with a negative keyframe count");
  if (static_cast<uint64_t>(bufferSize(*config, objectKeyframeCounts)) > size)
    QT::fail(__LINE__, "render state buffer of " + std::to_string(size) +
                           " bytes smaller than its objects need");
  uint8_t* block = data + headerSize(n);
  objects.reserve(static_cast<size_t>(n));
  for (int32_t m = 0; m < n; ++m) {
    // Passes the configuration inside the buffer, not a local copy, so it lives as long as the
    // view.
    objects.emplace_back(block, *config, objectKeyframeCounts[m]);
    block += QT_ObjectState2::getSize(*config, objectKeyframeCounts[m]);
  }
}

// Used as the cache's fill callback and called directly for a restart. Errors thrown inside the
// try block come back as a failed result.
Result<Void> QT_RenderState::initialize(MLCallContext*, void* callData, const Ptr<Buffer>& buffer) {
  const auto* init = static_cast<const QT_StateInitData*>(callData);
  const QT_RenderConfig& config = *init->config;
  uint8_t* data = static_cast<uint8_t*>(buffer->get());
  const uint64_t size = buffer->size();
  try {
    if (!data || config.nObjs < 0 ||
        static_cast<uint64_t>(bufferSize(config, init->objectKeyframeCounts)) > size)
      QT::fail(__LINE__, "render state buffer of " + std::to_string(size) +
                             " bytes too small for its objects");
    // Zero is also QT_PixelMemoryEntryType::Empty, so every slot starts empty.
    std::memset(data, 0, size);
    std::memcpy(data, &config, sizeof config);
    std::memcpy(data + kHeader, init->objectKeyframeCounts, 4 * static_cast<size_t>(config.nObjs));
    // The constructor reads the configuration and counts back from the buffer, so both copies
    // above must come first.
    QT_RenderState state(buffer);
    *state.memoryInitialised = 0;
    *state.frameCounter = 0;
    for (QT_ObjectState2& object : state.objects) {
      for (int slot = 0; slot < config.tMax; ++slot) object.setMaskVal(slot, 1.0f);
      // Such an object has no overflow store, so there are no free flags to set, and its slots
      // stay empty until entries are added.
      if (object.numKeyframes <= config.pMax) continue;
      // With 12 keyframes and a pMax of 10, entries 0 to 11 become free and slots 0 to 9 are
      // marked permanent before they hold data.
      for (int k = 0; k < object.numKeyframes; ++k) object.setOverflowFree(k, 1);
      for (int slot = 0; slot < config.pMax; ++slot)
        object.setSlotType(slot, QT_PixelMemoryEntryType::Permanent);
    }
  } catch (...) {
    return failure<Void>(Util::getCurrentErrorMessage());
  }
  return {};
}

// In bytes, not elements: 480 x 864 in F16 gives 829440.
int64_t QT_RenderState::maskSize_exec_singleObject() const {
  return int64_t(config->execH) * static_cast<int64_t>(QT::elementSize(config->dataType)) *
         config->execW;
}

// Each side is divided on its own, rounding down: 480 x 864 in F16 gives 120 * 2 * 216 = 51840
// bytes.
int64_t QT_RenderState::maskSize_exec4_singleObject() const {
  return int64_t(config->execH / 4) * static_cast<int64_t>(QT::elementSize(config->dataType)) *
         (config->execW / 4);
}

}  // namespace ML
