// The state of one propagation pass, kept by the host in its compute cache
// between calls: one flat buffer and the typed view laid over it.
//
//   0          40 bytes   QT_RenderConfig
//   40         4n         objectKeyframeCounts, int32 per object
//   40 + 4n    4          memoryInitialised
//   44 + 4n    4          frameCounter (frames propagated since startFrame)
//   48 + 4n    ...        one QT_ObjectState2 block per object, in order
#pragma once

#include <cstdint>
#include <vector>

#include "ml/mlplugin.h"
#include "ml/nerova/models/qtobjectstate.h"
#include "ml/nerova/models/qtrenderconfig.h"

namespace ML {

// The call data of the state's compute callback: the configuration and
// the n keyframe counts of the pass, on the caller's stack.
struct QT_StateInitData {
  const QT_RenderConfig* config;
  const int32_t* objectKeyframeCounts;
};

class QT_RenderState {
 public:
  // The buffer's size for the configuration and counts: 48 + 4n + the
  // objects' block sizes.
  static int64_t bufferSize(const QT_RenderConfig& config, const int32_t* objectKeyframeCounts);

  // Lays the view over the buffer from what the buffer itself holds. A
  // buffer smaller than its header and its counts imply, or with negative
  // counts, is refused ("render state buffer ..."): a view never reaches
  // past the buffer.
  explicit QT_RenderState(Ptr<Buffer> buffer);

  // The state's compute callback (ctx unused, callData a QT_StateInitData):
  // clears the whole buffer, writes the configuration and counts, marks
  // every slot empty (mask value 1.0) and, for an object with more
  // keyframes than pMax, every overflow entry free and slots 0 .. pMax-1
  // Permanent. A buffer too small for them answers an error.
  static Result<Void> initialize(MLCallContext* ctx, void* callData, const Ptr<Buffer>& buffer);

  // One object's mask at the exec shape, and at a quarter of it.
  int64_t maskSize_exec_singleObject() const;
  int64_t maskSize_exec4_singleObject() const;

  QT_RenderConfig* config = nullptr;
  int32_t* objectKeyframeCounts = nullptr;
  int32_t* memoryInitialised = nullptr;
  int32_t* frameCounter = nullptr;
  std::vector<QT_ObjectState2> objects;
  Ptr<Buffer> buffer;
};

}  // namespace ML
