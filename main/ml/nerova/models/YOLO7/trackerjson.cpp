/*
 * Converts a tracker state to MessagePack and back by way of nlohmann json. Writing nests through
 * the to_json overloads, which the library picks by argument type. Reading runs the matching
 * from_json overloads, built on small helpers that check type, range and length before a value is
 * stored. A failure surfaces as an exception, either the library's own or a runtime_error naming
 * the field.
 */
#include "ml/nerova/models/YOLO7/trackerjson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "ml/nerova/mljson.h"

namespace YOLO7 {

using nlohmann::json;

void to_json(json& j, const TrackedObjectReading& r) {
  j = json{{"pos", r.pos},
           {"scale", r.scale},
           {"rot", r.rot},
           {"reIdEnabled", r.reIdEnabled},
           {"reIdEmbedding", r.reIdEmbedding}};
}

void to_json(json& j, const KalmanFilterState& f) {
  // history_size is not among the keys, so from_json measures the stored histories against the
  // value the target object already has.
  j = json{{"dim_z", f.dim_z},
           {"x", f.x},
           {"pos_var", f.pos_var},
           {"pos_vel_covar", f.pos_vel_covar},
           {"vel_var", f.vel_var},
           {"q", f.q},
           {"r", f.r},
           {"num_readings", f.num_readings},
           {"past_scales", f.past_scales},
           {"past_rots", f.past_rots},
           {"current_estimate", f.current_estimate}};
}

void to_json(json& j, const TrackedObject& o) {
  j = json{{"id", o.id},
           {"age", o.age},
           {"hit_counter", o.hit_counter},
           {"last_distance", o.last_distance},
           {"is_initializing", o.is_initializing},
           {"last_detection", o.last_detection},
           {"filter_state", o.filter_state}};
}

// The library finds this overload for list elements because TrackedObject, the pointer's template
// argument, brings this namespace into the lookup. An empty pointer is stored as null and keeps
// its place in the list.
void to_json(json& j, const std::shared_ptr<TrackedObject>& o) {
  if (o)
    to_json(j, *o);
  else
    j = nullptr;
}

void to_json(json& j, const TrackerState& s) {
  j = json{{"next_id", s.next_id}, {"tracked_objects", s.tracked_objects}};
}

namespace {

[[noreturn]] void bad(const std::string& field, const std::string& why) {
  throw std::runtime_error("stored tracker state: " + field + " " + why);
}

// Numbers are range-checked before they narrow: a stored 1e300 must be an
// error, not an undefined conversion.
int32_t readInt(const json& j, const char* key) {
  const json& v = j.at(key);
  if (!v.is_number()) bad(key, "is not a number");
  const double d = v.get<double>();
  // Each stored form has its own test. A fraction is later cut toward zero, so 2.7 reads as 2,
  // while not-a-number fails the comparisons and is refused. Unsigned values are compared as
  // uint64_t: 2^64 - 1 would read as -1 in int64_t and pass a signed test.
  if (v.is_number_float()
          ? !(d >= INT32_MIN && d <= INT32_MAX)
          : (v.is_number_unsigned() ? v.get<uint64_t>() > INT32_MAX
                                    : v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX))
    bad(key, "is out of range");
  return v.is_number_float() ? static_cast<int32_t>(d) : static_cast<int32_t>(v.get<int64_t>());
}

// Not-a-number and infinities are kept (they are stored as float 64);
// finite values beyond the float range are refused.
float toFloat(const json& v, const char* field) {
  if (!v.is_number()) bad(field, "is not a number");
  const double d = v.get<double>();
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
    bad(field, "is out of range");
  return static_cast<float>(d);
}

float readFloat(const json& j, const char* key) { return toFloat(j.at(key), key); }

bool readBool(const json& j, const char* key) { return j.at(key).get<bool>(); }

std::vector<float> toFloats(const json& v, const char* field) {
  if (!v.is_array()) bad(field, "is not an array");
  std::vector<float> out;
  out.reserve(v.size());
  for (const json& e : v) out.push_back(toFloat(e, field));
  return out;
}

// The tracker and filter index these vectors without checks: a stored
// state must give them the lengths they rely on.
std::vector<float> readFloats(const json& j, const char* key, size_t least, size_t most) {
  std::vector<float> v = toFloats(j.at(key), key);
  if (v.size() < least || v.size() > most) bad(key, "has " + std::to_string(v.size()) + " values");
  return v;
}

std::vector<float> readFloats(const json& j, const char* key, size_t exactly) {
  return readFloats(j, key, exactly, exactly);
}

constexpr size_t kAny = std::numeric_limits<size_t>::max();

}  // namespace

void from_json(const json& j, TrackedObjectReading& r) {
  r.pos = readFloats(j, "pos", 2, kAny);
  r.scale = readFloats(j, "scale", 2, kAny);
  r.rot = readFloat(j, "rot");
  r.reIdEnabled = readBool(j, "reIdEnabled");
  r.reIdEmbedding = toFloats(j.at("reIdEmbedding"), "reIdEmbedding");
  // An empty embedding is accepted whatever reIdEnabled says; any other must have exactly
  // kEmbeddingSize values.
  if (!r.reIdEmbedding.empty() && r.reIdEmbedding.size() != kEmbeddingSize)
    bad("reIdEmbedding", "has " + std::to_string(r.reIdEmbedding.size()) + " values");
}

void from_json(const json& j, KalmanFilterState& f) {
  f.dim_z = readInt(j, "dim_z");
  f.x = readFloats(j, "x", 4);
  f.pos_var = readFloats(j, "pos_var", 2);
  f.pos_vel_covar = readFloats(j, "pos_vel_covar", 2);
  f.vel_var = readFloats(j, "vel_var", 2);
  f.q = readFloat(j, "q");
  f.r = readFloats(j, "r", 2);
  f.num_readings = readInt(j, "num_readings");
  const json& scales = j.at("past_scales");
  if (!scales.is_array()) bad("past_scales", "is not an array");
  // The caller's filter may already hold entries, and push_back would add to them.
  f.past_scales.clear();
  for (const json& s : scales) {
    f.past_scales.push_back(toFloats(s, "past_scales"));
    if (f.past_scales.back().size() < 2) bad("past_scales", "holds a scale of fewer than 2 values");
  }
  f.past_rots = toFloats(j.at("past_rots"), "past_rots");
  j.at("current_estimate").get_to(f.current_estimate);

  // The lengths demanded above are fixed numbers, not derived from dim_z, so only the one value
  // they belong to is accepted.
  if (f.dim_z != 2) bad("dim_z", "is " + std::to_string(f.dim_z));
  // The histories fill one slot per reading up to history_size, then wrap.
  if (f.num_readings < 1) bad("num_readings", "is " + std::to_string(f.num_readings));
  // With a history_size of 10, 4 readings need 4 slots and 25 readings need 10. The test for fewer
  // than 1 comes first, because a negative count would become huge as a size_t.
  const size_t slots = static_cast<size_t>(std::min(f.num_readings, f.history_size));
  if (f.past_scales.size() != slots || f.past_rots.size() != slots)
    bad("past_scales", "and past_rots do not hold one slot per reading");
}

// Fields are assigned one by one, so an exception midway leaves o partly overwritten.
void from_json(const json& j, TrackedObject& o) {
  o.id = readInt(j, "id");
  o.age = readInt(j, "age");
  o.hit_counter = readInt(j, "hit_counter");
  o.last_distance = readFloat(j, "last_distance");
  o.is_initializing = readBool(j, "is_initializing");
  j.at("last_detection").get_to(o.last_detection);
  j.at("filter_state").get_to(o.filter_state);
}

void from_json(const json& j, std::shared_ptr<TrackedObject>& o) {
  if (j.is_null()) {
    o.reset();
    return;
  }
  // Decoding into a new object means a throw leaves the caller's pointer as it was.
  auto decoded = std::make_shared<TrackedObject>();
  from_json(j, *decoded);
  o = std::move(decoded);
}

std::vector<uint8_t> encodeTrackerState(const TrackerState& state) {
  // json::array makes the outer one-element array explicit; decodeTrackerState takes the state
  // back from element 0.
  return json::to_msgpack(json::array({json(state)}));
}

std::shared_ptr<TrackerState> decodeTrackerState(const uint8_t* bytes, size_t size) {
  // Our documents nest seven levels deep; a hostile buffer of nested arrays
  // is refused before it can exhaust the stack.
  const json doc = ML::Util::parseJson(bytes, size, json::input_format_t::msgpack);
  // at throws when the document is not an array or is an empty one.
  const json& s = doc.at(0);
  auto state = std::make_shared<TrackerState>();
  state->next_id = readInt(s, "next_id");
  const json& objects = s.at("tracked_objects");
  if (!objects.is_array()) bad("tracked_objects", "is not an array");
  // A null entry becomes an empty pointer rather than being dropped, so count and order match what
  // was stored.
  for (const json& o : objects)
    state->tracked_objects.push_back(o.get<std::shared_ptr<TrackedObject>>());
  return state;
}

}  // namespace YOLO7
