/*
 * Carries tracked objects from one frame to the next. A new state takes over the previous one's
 * object pointers and id counter; update then ages and predicts the objects, matches them to the
 * readings in two passes and makes new objects from what is left. A pass builds a cost matrix, in
 * pixels or as 1 / similarity, pairs it greedily and hands each pair to the object's hit, which
 * corrects the motion filter. Ids are drawn from the state's counter when an object is confirmed.
 * Run update once per frame, because it lowers the counters and moves the predicted positions.
 */
#include "ml/nerova/models/YOLO7/tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ml/nerova/models/YOLO7/util.h"

namespace YOLO7 {

TrackedObject::TrackedObject(const TrackerConfiguration& config,
                             const TrackedObjectReading& reading, const IdGenerator& idGenerator)
    : hit_counter(1), last_detection(reading) {
  is_initializing = hit_counter <= config.init_hits;
  if (!is_initializing) id = idGenerator();
  filter_state.init(reading);
}

void TrackedObject::hit(const TrackerConfiguration& config, KalmanFilterBackendResources& kalman,
                        const TrackedObjectReading& reading, const IdGenerator& idGenerator) {
  // A match outweighs the 1 that update has already taken, for a net gain of 1 below the ceiling.
  hit_counter = std::min(config.max_hits, hit_counter + 2);
  last_detection = reading;
  // The ceiling is applied first, so max_hits has to be above init_hits for an initialising object
  // to be confirmed. The flag is not set again, so an object draws one id.
  if (is_initializing && hit_counter > config.init_hits) {
    is_initializing = false;
    id = idGenerator();
  }
  filter_state.update(kalman, reading);
}

// The generator holds a pointer to this state and must not be called after the state is gone.
TrackerState::TrackerState(const std::shared_ptr<TrackerState>& previous)
    : get_next_id([this] { return next_id++; }) {
  if (!previous) return;
  next_id = previous->next_id;
  tracked_objects = previous->tracked_objects;
}

void TrackerState::update(const TrackerConfiguration& config, KalmanFilterBackendResources& kalman,
                          const std::vector<TrackedObjectReading>& readings) {
  // Runs before the counters are lowered, so an object that reaches 0 in this frame stays listed
  // until the next update. Null entries have to go here because the loop below dereferences every
  // pointer.
  std::erase_if(tracked_objects, [](const auto& o) { return !o || o->hit_counter <= 0; });
  TrackedObjectList established, initialising;
  for (const auto& o : tracked_objects) {
    o->hit_counter -= 1;
    o->age += 1;
    std::vector<float>& x = o->filter_state.x;
    // Moves the position by one frame of velocity. This changes the filter's state but not
    // current_estimate, which getDistance measures from.
    x[0] += x[2];
    x[1] += x[3];
    (o->is_initializing ? initialising : established).push_back(o);
  }
  auto [unmatched1, matched1, unmatchedObjects1] =
      update_objects_in_place(config, kalman, established, readings);
  auto [unmatched2, matched2, unmatchedObjects2] =
      update_objects_in_place(config, kalman, initialising, unmatched1);
  // Runs after both passes, so an object born in this frame cannot compete for its readings.
  for (const TrackedObjectReading& r : unmatched2)
    tracked_objects.push_back(std::make_shared<TrackedObject>(config, r, get_next_id));
}

TrackedObjectList TrackerState::get_active_objects(const TrackerConfiguration&) const {
  TrackedObjectList active;
  // Null entries can be present until an update has removed them, hence the check.
  for (const auto& o : tracked_objects)
    if (o && !o->is_initializing && o->hit_counter > 0) active.push_back(o);
  return active;
}

std::tuple<std::vector<TrackedObjectReading>, TrackedObjectList, TrackedObjectList>
TrackerState::update_objects_in_place(const TrackerConfiguration& config,
                                      KalmanFilterBackendResources& kalman,
                                      const TrackedObjectList& objects,
                                      const std::vector<TrackedObjectReading>& readings) {
  if (objects.empty() || readings.empty()) return {readings, {}, objects};
  Matrix d = getDistances(objects, readings);
  float threshold = config.match_threshold;
  // The inverse turns a high similarity into a low cost, and the pixel distance is ignored.
  // Against a limit of 1 / 0.34, about 2.94, a similarity of 0.35 costs 2.86 and matches. The
  // floor of 0.001 keeps the divisor above zero.
  if (config.tracking_mode == 3) {
    d = getCombinedDistances(d, getReIdSimilarities(objects, readings),
                             [](float, float similarity) { return 1.0f / similarity; });
    threshold = 1.0f / config.reid_threshold;
  }
  const auto [rows, cols] = match_objs_and_dets(config, d, threshold);
  if (rows.empty()) return {readings, {}, objects};

  std::vector<TrackedObjectReading> unmatchedReadings;
  // Keeps the readings in their original order, which later decides the order of new objects and
  // their ids.
  for (size_t j = 0; j < readings.size(); ++j)
    if (std::find(cols.begin(), cols.end(), static_cast<int32_t>(j)) == cols.end())
      unmatchedReadings.push_back(readings[j]);
  TrackedObjectList unmatchedObjects, matched;
  for (size_t i = 0; i < objects.size(); ++i)
    if (std::find(rows.begin(), rows.end(), static_cast<int32_t>(i)) == rows.end())
      unmatchedObjects.push_back(objects[i]);
  for (size_t k = 0; k < rows.size(); ++k) {
    // d still holds the real costs, because the matching blocks entries in its own copy.
    const float value = d[rows[k]][cols[k]];
    // Cannot happen with the thresholds the render state fixes: a guard
    // against a configuration whose two thresholds disagree.
    if (!(value < config.match_threshold))
      fail(kTrackerSource, __LINE__, "what? why match outside threshold?");
    const auto& object = objects[rows[k]];
    object->hit(config, kalman, readings[cols[k]], get_next_id);
    object->last_distance = value;
    matched.push_back(object);
  }
  return {unmatchedReadings, matched, unmatchedObjects};
}

float TrackerState::getDistance(const TrackedObject& object, const TrackedObjectReading& reading) {
  const std::vector<float>& e = object.filter_state.current_estimate.pos;
  return std::hypot(reading.pos.at(0) - e.at(0), reading.pos.at(1) - e.at(1));
}

Matrix TrackerState::getDistances(const TrackedObjectList& objects,
                                  const std::vector<TrackedObjectReading>& readings) {
  Matrix m(objects.size(), std::vector<float>(readings.size()));
  for (size_t i = 0; i < objects.size(); ++i)
    for (size_t j = 0; j < readings.size(); ++j) m[i][j] = getDistance(*objects[i], readings[j]);
  return m;
}

namespace {

// Embeddings of another length (a state stored without appearance, a
// damaged one) are treated as unlike anything.
float similarity(const std::vector<float>& a, const std::vector<float>& b) {
  constexpr float kFloor = 0.001f;
  if (a.size() != kEmbeddingSize || b.size() != kEmbeddingSize) return kFloor;
  float dot = 0, na = 0, nb = 0;
  for (size_t k = 0; k < kEmbeddingSize; ++k) {
    dot += a[k] * b[k];
    na += a[k] * a[k];
    nb += b[k] * b[k];
  }
  const float s = dot / (std::sqrt(nb) * std::sqrt(na));
  // An all-zero embedding gives 0 / 0, a NaN, and so the floor; a negative cosine is raised to it
  // as well.
  return std::isnan(s) ? kFloor : std::max(s, kFloor);
}

}  // namespace

Matrix TrackerState::getReIdSimilarities(const TrackedObjectList& objects,
                                         const std::vector<TrackedObjectReading>& readings) {
  Matrix m(objects.size(), std::vector<float>(readings.size()));
  for (size_t i = 0; i < objects.size(); ++i)
    for (size_t j = 0; j < readings.size(); ++j)
      m[i][j] = similarity(objects[i]->last_detection.reIdEmbedding, readings[j].reIdEmbedding);
  return m;
}

Matrix TrackerState::getCombinedDistances(const Matrix& distances, const Matrix& similarities,
                                          const std::function<float(float, float)>& combine) {
  Matrix m = distances;
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = 0; j < m[i].size(); ++j) m[i][j] = combine(distances[i][j], similarities[i][j]);
  return m;
}

std::pair<std::vector<int32_t>, std::vector<int32_t>> TrackerState::match_objs_and_dets(
    const TrackerConfiguration&, Matrix m, float threshold) {
  std::vector<int32_t> rows, cols;
  if (m.empty()) return {rows, cols};
  const auto smallest = [&m](int32_t& row, int32_t& col) {
    // Starting at infinity leaves row at -1 when the matrix holds nothing but NaN or infinite
    // entries, and that ends the matching loop.
    float best = std::numeric_limits<float>::infinity();
    row = col = -1;
    for (size_t i = 0; i < m.size(); ++i)
      for (size_t j = 0; j < m[i].size(); ++j)
        if (m[i][j] < best) {  // NaN never compares less
          best = m[i][j];
          row = static_cast<int32_t>(i);
          col = static_cast<int32_t>(j);
        }
    return best;
  };
  int32_t row, col;
  for (float best = smallest(row, col); row >= 0 && best < threshold; best = smallest(row, col)) {
    rows.push_back(row);
    cols.push_back(col);
    // A blocked entry is not below the threshold, so it cannot be paired again. With {{5, 1}, {2,
    // 9}} and 200, taking 1 sets its row and column to 201; then 2 is taken, the smallest left is
    // 201 and the loop stops.
    const float blocked = threshold + 1.0f;
    for (float& v : m[row]) v = blocked;
    for (auto& r : m) r[col] = blocked;
  }
  return {rows, cols};
}

}  // namespace YOLO7
