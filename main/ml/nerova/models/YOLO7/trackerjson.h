// The stored form of a tracker state: a JSON array holding the state
// object, encoded as MessagePack, as the host's cache keeps it per frame.
// Every key is written and every key is required when reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "ml/nerova/models/YOLO7/tracker.h"

namespace YOLO7 {

void to_json(nlohmann::json& j, const TrackedObjectReading& reading);
void to_json(nlohmann::json& j, const KalmanFilterState& filter);
void to_json(nlohmann::json& j, const TrackedObject& object);
void to_json(nlohmann::json& j, const std::shared_ptr<TrackedObject>& object);  // null for none
void to_json(nlohmann::json& j, const TrackerState& state);

// Missing keys, values of the wrong JSON type and vectors of lengths the
// filter and tracker cannot use throw (nlohmann's exceptions, or
// std::runtime_error naming the field).
void from_json(const nlohmann::json& j, TrackedObjectReading& reading);
void from_json(const nlohmann::json& j, KalmanFilterState& filter);
void from_json(const nlohmann::json& j, TrackedObject& object);
void from_json(const nlohmann::json& j, std::shared_ptr<TrackedObject>& object);

std::vector<uint8_t> encodeTrackerState(const TrackerState& state);
// Strict: exactly one MessagePack value, an array whose element 0 is the
// state. Anything else throws; nothing is half-read into a live state.
std::shared_ptr<TrackerState> decodeTrackerState(const uint8_t* bytes, size_t size);

}  // namespace YOLO7
