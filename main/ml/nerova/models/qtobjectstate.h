// One tracked object's memory: a block of fixed layout inside the pass's
// state buffer, and the view that addresses its regions. The block holds no
// pointers, so a buffer read back from the host's cache, or copied byte for
// byte, is valid as it is.
//
// Regions, one after another, g bytes per element (N = execH/16 x execW/16
// positions, T slots, K the object's keyframe count):
//   hiddenState 256N | memKeys T*64N | memKeyWeights T*N | memKeyAux T*64N |
//   memValues T*256N | maskVals T | slotTypes T int32 | objectSummary 4112 |
//   objectSummary2 4112 | only when K > pMax, the overflow store:
//   ovFrames K int32 | ovFree K int32 | ovKeys K*64N | ovKeyWeights K*N |
//   ovKeyAux K*64N | ovValues K*256N
// With F16, int32 regions may lie at even offsets only; they are read and
// written with memcpy.
#pragma once

#include <cstdint>
#include <memory>

#include "ml/nerova/models/qtrenderconfig.h"

namespace ML {

class BackendTensor;

enum class QT_PixelMemoryEntryType : int32_t {
  Empty = 0,
  Permanent = 1,  // from a keyframe mask; never replaced by working entries
  Working = 2,    // from the model's own masks, every memoryInterval frames
};

class QT_ObjectState2 {
 public:
  // Bytes of one block: g (256N + 385TN + T + 8224) + 4T, and 8K + 385gKN
  // more when K > pMax. A data type outside the size table throws
  // std::out_of_range; a region of 2^31 elements or more is refused.
  static int64_t getSize(const QT_RenderConfig& config, int numKeyframes);

  // Addresses the regions of the block; reads and writes none of it.
  QT_ObjectState2(void* block, const QT_RenderConfig& config, int numKeyframes);

  // maskVals[slot] = value in the configuration's type (F16 rounds to
  // nearest even, keeping the sign of zero); another type throws
  // "Unexpected datatype for ObjectState!". slot must lie in 0 .. T-1.
  void setMaskVal(int slot, float value);

  // Stores one entry, downloading the four tensors into its place. A
  // Permanent entry of an object with an overflow store takes the lowest
  // free overflow entry (none left: "Attempting to save more keyframes than
  // expected!"); otherwise a Permanent entry follows the permanent prefix
  // and a Working entry goes to slot p + (frame / interval) mod (T - p)
  // ("Too many permanent memory entries, cannot add working memory!" when
  // T - p <= 0; a Permanent entry past slot T-1 is refused alike).
  void addPixelMemoryEntry(QT_PixelMemoryEntryType type, int frame, int interval,
                           std::shared_ptr<BackendTensor>& key,
                           std::shared_ptr<BackendTensor>& keyWeights,
                           std::shared_ptr<BackendTensor>& keyAux,
                           std::shared_ptr<BackendTensor>& values);

  // With an overflow store, copies the pMax overflow entries nearest to the
  // frame into slots 0 .. pMax-1, nearest first (on a tie the lower overflow
  // index first), and marks them used. Without one it does nothing.
  void loadPermanentMemoryFromOverflow(int frame);

  // Slot i's int32 values (unaligned reads).
  int32_t slotType(int slot) const;
  int32_t overflowFrame(int entry) const;
  int32_t overflowFree(int entry) const;
  void setSlotType(int slot, QT_PixelMemoryEntryType type);
  void setOverflowFree(int entry, int32_t value);

  int32_t numKeyframes = 0;
  uint8_t* hiddenState = nullptr;
  uint8_t* memKeys = nullptr;
  uint8_t* memKeyWeights = nullptr;
  uint8_t* memKeyAux = nullptr;
  uint8_t* memValues = nullptr;
  uint8_t* maskVals = nullptr;
  uint8_t* slotTypes = nullptr;  // int32 each
  uint8_t* ovFrames = nullptr;   // int32 each; null without an overflow store
  uint8_t* ovFree = nullptr;     // int32 each; null without an overflow store
  uint8_t* ovKeys = nullptr;
  uint8_t* ovKeyWeights = nullptr;
  uint8_t* ovKeyAux = nullptr;
  uint8_t* ovValues = nullptr;
  uint8_t* objectSummary = nullptr;
  uint8_t* objectSummary2 = nullptr;
  const QT_RenderConfig* config = nullptr;

 private:
  bool hasOverflow() const { return ovFrames != nullptr; }
  int permanentPrefix() const;
  // The four regions' places of slot or overflow entry i.
  struct Entry {
    uint8_t *key, *keyWeights, *keyAux, *values;
  };
  Entry slotEntry(int slot) const;
  Entry overflowEntry(int entry) const;
  int64_t positions = 0;  // N
  size_t g = 0;
};

}  // namespace ML
