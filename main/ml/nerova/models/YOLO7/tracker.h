// The multi-object tracker: objects with stable ids across frames, each
// with its own motion filter, matched greedily to a frame's readings by
// image distance or, with re-identification, by appearance.
//
//   auto next = std::make_shared<TrackerState>(previous);  // previous may be null
//   next->update(config, kalman, readings);
//   draw(next->get_active_objects(config));
//
// A state built from a previous one shares its object records and update
// changes them in place: only the newest state is worked on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ml/nerova/models/YOLO7/kalmanfilter.h"
#include "ml/nerova/models/YOLO7/reading.h"

namespace YOLO7 {

struct TrackerConfiguration {
  std::string kalman_name;         // the correction network
  float match_threshold = 200.0f;  // a position match needs a distance below this (pixels)
  int32_t init_hits = 2;           // confirmed once hit_counter exceeds this
  int32_t max_hits = 5;            // ceiling of hit_counter
  float reid_threshold = 0.34f;    // an appearance match needs a similarity above this
  int32_t reid_execH = 0;          // appearance network input size
  int32_t reid_execW = 0;
  std::string reid_name;      // the appearance network
  int32_t tracking_mode = 0;  // 0 per frame, 1 smoothing, 2 tracking, 3 tracking by appearance
};

using IdGenerator = std::function<int32_t()>;

struct TrackedObject {
  TrackedObject() = default;  // the record decoding starts from
  // A new object from its first reading: hit_counter 1, confirmed (an id
  // drawn) at once when that is above init_hits.
  TrackedObject(const TrackerConfiguration& config, const TrackedObjectReading& reading,
                const IdGenerator& idGenerator);
  // A match: the counter rises by 2 up to max_hits, the reading is kept and
  // corrects the filter, and the object is confirmed once past init_hits.
  void hit(const TrackerConfiguration& config, KalmanFilterBackendResources& kalman,
           const TrackedObjectReading& reading, const IdGenerator& idGenerator);

  int32_t id = -1;  // -1 until confirmed
  int32_t age = 0;
  int32_t hit_counter = 0;      // the object dies when not above 0 at the start of an update
  float last_distance = -1.0f;  // of its last match: pixels, or 1 / similarity
  bool is_initializing = true;
  TrackedObjectReading last_detection;
  KalmanFilterState filter_state;
};

using TrackedObjectList = std::vector<std::shared_ptr<TrackedObject>>;
using Matrix = std::vector<std::vector<float>>;  // one row per object, one column per reading

class TrackerState {
 public:
  // next_id and the object pointers of previous (may be null), else 1 and
  // none.
  explicit TrackerState(const std::shared_ptr<TrackerState>& previous = nullptr);
  TrackerState(const TrackerState&) = delete;
  TrackerState& operator=(const TrackerState&) = delete;

  // One frame: the dead dropped, the rest predicted, established objects
  // matched first, initialising ones to what they left, new objects for the
  // rest in reading order. Throws what the correction network throws.
  void update(const TrackerConfiguration& config, KalmanFilterBackendResources& kalman,
              const std::vector<TrackedObjectReading>& readings);
  // Confirmed objects whose hit_counter is above 0, in order.
  TrackedObjectList get_active_objects(const TrackerConfiguration& config) const;

  // (readings left unmatched, objects matched, objects left unmatched).
  std::tuple<std::vector<TrackedObjectReading>, TrackedObjectList, TrackedObjectList>
  update_objects_in_place(const TrackerConfiguration& config, KalmanFilterBackendResources& kalman,
                          const TrackedObjectList& objects,
                          const std::vector<TrackedObjectReading>& readings);

  static Matrix getDistances(const TrackedObjectList& objects,
                             const std::vector<TrackedObjectReading>& readings);
  // Cosine similarity of the embeddings, at least 0.001; 0.001 as well when
  // either side does not hold exactly kEmbeddingSize values.
  static Matrix getReIdSimilarities(const TrackedObjectList& objects,
                                    const std::vector<TrackedObjectReading>& readings);
  // From the reading to the object's last estimate, not its prediction.
  static float getDistance(const TrackedObject& object, const TrackedObjectReading& reading);
  static Matrix getCombinedDistances(const Matrix& distances, const Matrix& similarities,
                                     const std::function<float(float, float)>& combine);
  // Greedy global minimum: pairs (object, reading) below threshold in
  // increasing value, each row and column once; ties to the first in row
  // order, then column order; NaN never matches.
  static std::pair<std::vector<int32_t>, std::vector<int32_t>> match_objs_and_dets(
      const TrackerConfiguration& config, Matrix matrix, float threshold);

  int32_t next_id = 1;
  TrackedObjectList tracked_objects;  // creation order
  // next_id, then increments it; bound to this state.
  const IdGenerator get_next_id;
};

}  // namespace YOLO7
