/*
 * Lays out and maintains one object's memory inside a single block supplied by the caller. The
 * size calculation and the constructor walk the same regions, so a block must be made with the
 * same configuration and keyframe count it is later opened with. Keyframe entries go straight into
 * the leading slots when they fit within pMax; otherwise they go to an overflow store, from which
 * the nearest ones are copied into those slots before each frame. Working entries take turns in
 * the slots behind the permanent ones.
 */
#include "ml/nerova/models/qtobjectstate.h"

#include <Imath/half.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/qt_pvt.h"

namespace ML {

namespace {

constexpr int64_t kSummaryElements = 16 * 257;

// One position per 16x16 cell of the exec size: 512x1024 gives 32 * 64 = 2048.
int64_t positionsOf(const QT_RenderConfig& config) {
  return int64_t(config.execH / 16) * (config.execW / 16);
}

// Strictly more: with pMax 3, three keyframes still go straight into slots and a fourth brings in
// the overflow store.
bool overflows(const QT_RenderConfig& config, int numKeyframes) {
  return numKeyframes > config.pMax;
}

// Copied bytewise because the int regions may be unaligned: with F16 and 7 slots, the mask values
// before slotTypes take 14 bytes.
int32_t readInt(const uint8_t* p, int i) {
  int32_t v;
  std::memcpy(&v, p + 4 * static_cast<size_t>(i), 4);
  return v;
}

void writeInt(uint8_t* p, int i, int32_t v) { std::memcpy(p + 4 * static_cast<size_t>(i), &v, 4); }

}  // namespace

// The 385 is 64 key, 1 weight, 64 auxiliary and 256 value elements per position. With F16, 2048
// positions, 8 slots and no overflow, the block takes 2 * (524288 + 6307840 + 8 + 8224) + 32 =
// 13680752 bytes. Any region added to the constructor must be counted here too, or the views run
// past the block.
int64_t QT_ObjectState2::getSize(const QT_RenderConfig& config, int numKeyframes) {
  const int64_t g = static_cast<int64_t>(QT::elementSize(config.dataType));
  const int64_t n = positionsOf(config), t = config.tMax, k = numKeyframes;
  // The largest region counts 256 values per position per slot or entry;
  // the views address regions with 32-bit element counts.
  if (n < 0 || t < 0 || k < 0 ||
      256 * std::max(t, k) * std::max<int64_t>(n, 1) > std::numeric_limits<int32_t>::max())
    QT::fail(__LINE__, "object memory too large: " + std::to_string(t) + " slots, " +
                           std::to_string(k) + " keyframes, " + std::to_string(n) + " positions");
  int64_t size = g * (256 * n + 385 * t * n + t + 2 * kSummaryElements) + 4 * t;
  if (overflows(config, numKeyframes)) size += 8 * k + 385 * g * k * n;
  return size;
}

// Only sets pointers and writes nothing into the block, so opening a block again keeps its
// contents. The block and the configuration must both outlive this object.
QT_ObjectState2::QT_ObjectState2(void* block, const QT_RenderConfig& cfg, int numKeyframes)
    : numKeyframes(numKeyframes), config(&cfg) {
  g = QT::elementSize(cfg.dataType);
  positions = positionsOf(cfg);
  const int64_t n = positions, t = cfg.tMax, k = numKeyframes;
  uint8_t* p = static_cast<uint8_t*>(block);
  // Hands out consecutive regions, so the order of these calls is the block's format; changing it
  // would misread blocks already filled.
  auto take = [&p](int64_t bytes) {
    uint8_t* region = p;
    p += bytes;
    return region;
  };
  hiddenState = take(256 * n * g);
  memKeys = take(t * 64 * n * g);
  memKeyWeights = take(t * n * g);
  memKeyAux = take(t * 64 * n * g);
  memValues = take(t * 256 * n * g);
  maskVals = take(t * g);
  slotTypes = take(4 * t);
  objectSummary = take(kSummaryElements * g);
  objectSummary2 = take(kSummaryElements * g);
  if (!overflows(cfg, numKeyframes)) return;
  ovFrames = take(4 * k);
  ovFree = take(4 * k);
  ovKeys = take(k * 64 * n * g);
  ovKeyWeights = take(k * n * g);
  ovKeyAux = take(k * 64 * n * g);
  ovValues = take(k * 256 * n * g);
}

void QT_ObjectState2::setMaskVal(int slot, float value) {
  const DataType type = static_cast<DataType>(config->dataType);
  uint8_t* place = maskVals + static_cast<size_t>(slot) * g;
  if (type == DataType::F32) {
    std::memcpy(place, &value, 4);
  } else if (type == DataType::F16) {
    const uint16_t bits = half(value).bits();
    std::memcpy(place, &bits, 2);
  } else {
    QT::fail(463, "Unexpected datatype for ObjectState!");
  }
}

int32_t QT_ObjectState2::slotType(int slot) const { return readInt(slotTypes, slot); }
int32_t QT_ObjectState2::overflowFrame(int entry) const { return readInt(ovFrames, entry); }
int32_t QT_ObjectState2::overflowFree(int entry) const { return readInt(ovFree, entry); }
void QT_ObjectState2::setSlotType(int slot, QT_PixelMemoryEntryType type) {
  writeInt(slotTypes, slot, static_cast<int32_t>(type));
}
void QT_ObjectState2::setOverflowFree(int entry, int32_t value) { writeInt(ovFree, entry, value); }

// Counts up to the first slot that is not Permanent. That slot is where the working entries begin.
int QT_ObjectState2::permanentPrefix() const {
  int p = 0;
  while (p < config->tMax &&
         slotType(p) == static_cast<int32_t>(QT_PixelMemoryEntryType::Permanent))
    ++p;
  return p;
}

QT_ObjectState2::Entry QT_ObjectState2::slotEntry(int slot) const {
  const int64_t n = positions, s = slot;
  return {memKeys + s * 64 * n * g, memKeyWeights + s * n * g, memKeyAux + s * 64 * n * g,
          memValues + s * 256 * n * g};
}

QT_ObjectState2::Entry QT_ObjectState2::overflowEntry(int entry) const {
  const int64_t n = positions, e = entry;
  return {ovKeys + e * 64 * n * g, ovKeyWeights + e * n * g, ovKeyAux + e * 64 * n * g,
          ovValues + e * 256 * n * g};
}

void QT_ObjectState2::addPixelMemoryEntry(QT_PixelMemoryEntryType type, int frame, int interval,
                                          std::shared_ptr<BackendTensor>& key,
                                          std::shared_ptr<BackendTensor>& keyWeights,
                                          std::shared_ptr<BackendTensor>& keyAux,
                                          std::shared_ptr<BackendTensor>& values) {
  QT::elementSize(config->dataType);
  Entry to{};
  // Any nonzero flag marks a free overflow entry, and 0 a taken one. The flags must be set before
  // the first entry is added, since the constructor does not do it.
  if (type == QT_PixelMemoryEntryType::Permanent && hasOverflow()) {
    int free = 0;
    while (free < numKeyframes && overflowFree(free) == 0) ++free;
    if (free == numKeyframes) QT::fail(509, "Attempting to save more keyframes than expected!");
    setOverflowFree(free, 0);
    writeInt(ovFrames, free, frame);
    to = overflowEntry(free);
  } else {
    const int p = permanentPrefix();
    const int t = config->tMax;
    int slot = 0;
    if (type == QT_PixelMemoryEntryType::Permanent) {
      // More keyframes than slots in a block without an overflow store
      // would write past the slots.
      if (p >= t) QT::fail(__LINE__, "Attempting to save more keyframes than memory slots!");
      slot = p;
    } else if (type == QT_PixelMemoryEntryType::Working) {
      // Both tests also guard the arithmetic below, which divides by interval and by t - p.
      if (t - p <= 0 || interval == 0)
        QT::fail(536, "Too many permanent memory entries, cannot add working memory!");
      // The working slots form a ring in which the oldest entry is overwritten. With t 8, p 2 and
      // interval 5, counter 5 gives slot 3, counter 25 slot 7 and counter 30 slot 2. Counter -5
      // first gives slot 1, which the next line moves to 7.
      slot = p + (frame / interval) % (t - p);
      if (slot < p) slot += t - p;  // a negative counter stays within the working slots
    } else {
      QT::fail(540, "cannot add pixel memory entry not of Permenant or Working types (yet!)");
    }
    setMaskVal(slot, 0.0f);
    setSlotType(slot, type);
    to = slotEntry(slot);
  }
  key->get(to.key);
  keyWeights->get(to.keyWeights);
  keyAux->get(to.keyAux);
  values->get(to.values);
}

// Picks the pMax keyframes nearest the frame. For frame 12 with entries at 0, 10, 20 and 30 and
// pMax 2, those at 10 and 20 are copied to slots 0 and 1.
void QT_ObjectState2::loadPermanentMemoryFromOverflow(int frame) {
  if (!hasOverflow()) return;
  std::vector<int> order(static_cast<size_t>(numKeyframes));
  std::iota(order.begin(), order.end(), 0);
  // Stable: entries as far from the frame as each other keep their order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // Subtracting in 64 bits keeps distances between far-apart frame numbers from overflowing.
    return std::llabs(int64_t(overflowFrame(a)) - frame) <
           std::llabs(int64_t(overflowFrame(b)) - frame);
  });
  QT::elementSize(config->dataType);
  const int64_t n = positions;
  // The overflow regions exist only when there are more keyframes than pMax, so order has an
  // element for every i. The store itself is unchanged, and a later frame can choose differently.
  for (int i = 0; i < config->pMax; ++i) {
    const Entry from = overflowEntry(order[static_cast<size_t>(i)]), to = slotEntry(i);
    std::memcpy(to.key, from.key, static_cast<size_t>(64 * n) * g);
    std::memcpy(to.keyWeights, from.keyWeights, static_cast<size_t>(n) * g);
    std::memcpy(to.keyAux, from.keyAux, static_cast<size_t>(64 * n) * g);
    std::memcpy(to.values, from.values, static_cast<size_t>(256 * n) * g);
    setMaskVal(i, 0.0f);
  }
}

}  // namespace ML
