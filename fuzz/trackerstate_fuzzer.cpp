// The detection model's stored tracker states as the host's cache hands
// them back: any bytes are decoded or refused, and a decoded state survives
// the tracker's prediction and its own re-encoding.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "ml/nerova/models/YOLO7/trackerjson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::shared_ptr<YOLO7::TrackerState> state;
  try {
    state = YOLO7::decodeTrackerState(data, size);
  } catch (const std::exception&) {
    return 0;
  }
  // What the tracker reads of a decoded state without further checks.
  for (const auto& o : state->tracked_objects) {
    if (!o) continue;
    auto& f = o->filter_state;
    f.x[0] += f.x[2];
    f.x[1] += f.x[3];
    f.update_estimate();
    (void)YOLO7::TrackerState::getDistance(*o, o->last_detection);
  }
  (void)YOLO7::TrackerState::getReIdSimilarities(state->tracked_objects, {});
  (void)YOLO7::encodeTrackerState(*state);
  return 0;
}
