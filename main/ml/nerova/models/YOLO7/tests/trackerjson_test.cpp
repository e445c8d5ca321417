// The stored tracker states: their exact bytes, the round trip, an outside
// MessagePack reader, and the refusal of documents the tracker could not
// use.
#include "ml/nerova/models/YOLO7/trackerjson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ml/nerova/models/YOLO7/tests/yolo7fixture.h"
#include "testing/testutil.h"

namespace {

using nlohmann::json;
using YOLO7::decodeTrackerState;
using YOLO7::encodeTrackerState;
using YOLO7::TrackedObject;
using YOLO7::TrackerState;
using YOLO7::Testing::kalman;
using YOLO7::Testing::reading;

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// The characters without the terminating zero: a MessagePack string carries its length in front
// instead.
std::vector<uint8_t> text(const char* s) { return std::vector<uint8_t>(s, s + strlen(s)); }

std::shared_ptr<TrackerState> decode(const std::vector<uint8_t>& b) {
  return decodeTrackerState(b.data(), b.size());
}

// A state with one confirmed object seen 8 times (a wrapped history) and
// one unconfirmed object carrying an embedding.
std::shared_ptr<TrackerState> sampleState() {
  YOLO7::TrackerConfiguration c;
  c.init_hits = 0;
  auto state = std::make_shared<TrackerState>();
  // Draws id 1 from the state, which leaves its next_id at 2.
  auto seen = std::make_shared<TrackedObject>(c, reading(10, 20, 1, 1, 0.1f), state->get_next_id);
  for (int n = 2; n <= 8; ++n)
    seen->hit(c, *kalman(), reading(10.5f + n, 20, float(n), 2, 0.1f * float(n)),
              state->get_next_id);
  // Raised between the two objects: with a counter of 1 against a limit of 2, the second one stays
  // initialising, keeps id -1 and draws nothing from the counter.
  c.init_hits = 2;
  auto fresh = std::make_shared<TrackedObject>(c, reading(300, 40), state->get_next_id);
  fresh->last_detection.reIdEmbedding.assign(YOLO7::kEmbeddingSize, 0.25f);
  fresh->last_detection.reIdEnabled = true;
  state->tracked_objects = {seen, fresh};
  return state;
}

TEST(TrackerStateCodingTest, AFreshStateHasItsExactBytes) {
  // An array of one element holding a map of two entries; 0xa7 opens a key of 7 characters.
  // Further down, 0x01 is the first id, 0xaf opens a key of 15 characters and 0x90 is an empty
  // array.
  std::vector<uint8_t> want = bytesOf({0x91, 0x82, 0xa7});
  for (uint8_t b : text("next_id")) want.push_back(b);
  want.insert(want.end(), {0x01, 0xaf});
  for (uint8_t b : text("tracked_objects")) want.push_back(b);
  want.push_back(0x90);
  EXPECT_EQ(encodeTrackerState(TrackerState()), want);
}

TEST(TrackerStateCodingTest, IdsEmbeddingsAndNullsEncodeInTheirShortForms) {
  auto state = sampleState();
  state->tracked_objects.push_back(nullptr);
  const json doc = json::from_msgpack(encodeTrackerState(*state));
  const std::vector<uint8_t> unconfirmed = json::to_msgpack(doc[0]["tracked_objects"][1]);
  const std::vector<uint8_t> id = json::to_msgpack(json(-1));
  // MessagePack stores small negative integers in a single byte, and 0xff is -1.
  EXPECT_EQ(id, bytesOf({0xff}));
  const std::vector<uint8_t> embedding =
      json::to_msgpack(doc[0]["tracked_objects"][1]["last_detection"]["reIdEmbedding"]);
  // 0xdc opens an array with a 16-bit length, here 0x0200 or 512, and 0xca marks the first value
  // as a 32-bit float.
  EXPECT_EQ(std::vector<uint8_t>(embedding.begin(), embedding.begin() + 4),
            bytesOf({0xdc, 0x02, 0x00, 0xca}));
  // Three bytes of array header, then a marker and four bytes for each value: 2563 in total.
  // Doubles would take nine bytes each.
  EXPECT_EQ(embedding.size(), 3u + 5u * 512u);  // float 32 each
  const std::vector<uint8_t> all = encodeTrackerState(*state);
  EXPECT_EQ(all.back(), 0xc0);  // the null object, last
  // The "id" key of the unconfirmed object is followed by 0xff.
  const std::vector<uint8_t> key = bytesOf({0xa2, 'i', 'd', 0xff});
  EXPECT_NE(std::search(unconfirmed.begin(), unconfirmed.end(), key.begin(), key.end()),
            unconfirmed.end());
}

TEST(TrackerStateCodingTest, RoundTripKeepsEveryStoredField) {
  const auto state = sampleState();
  const auto back = decode(encodeTrackerState(*state));
  EXPECT_EQ(back->next_id, state->next_id);
  ASSERT_EQ(back->tracked_objects.size(), 2u);
  const TrackedObject& seen = *back->tracked_objects[0];
  const TrackedObject& fresh = *back->tracked_objects[1];
  EXPECT_EQ(seen.id, 1);
  EXPECT_FALSE(seen.is_initializing);
  EXPECT_EQ(fresh.id, -1);
  EXPECT_TRUE(fresh.is_initializing);
  EXPECT_EQ(fresh.last_detection.reIdEmbedding.size(), YOLO7::kEmbeddingSize);
  EXPECT_EQ(seen.filter_state.num_readings, 8);
  EXPECT_EQ(seen.filter_state.history_size, 5);
  // Two rows of four: each picks one position coordinate out of x and leaves out the velocities.
  EXPECT_EQ(seen.filter_state.measurement_matrix, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
  std::vector<float> slots;
  for (const auto& s : seen.filter_state.past_scales) slots.push_back(s[0]);
  // The slots come back in storage order, not by age: readings 6, 7 and 8 have overwritten 1, 2
  // and 3.
  EXPECT_EQ(slots, (std::vector<float>{6, 7, 8, 4, 5}));
  EXPECT_EQ(seen.filter_state.x, state->tracked_objects[0]->filter_state.x);
  // Equal bytes on encoding again also cover the stored fields not compared one by one above.
  EXPECT_EQ(encodeTrackerState(*back), encodeTrackerState(*state));
  // The decoded state numbers from its own counter.
  EXPECT_EQ(back->get_next_id(), 2);
  EXPECT_EQ(back->next_id, 3);
}

TEST(TrackerStateCodingTest, AnOutsideReaderReadsOurBytesStrictlyAndWritesThemAgain) {
  const std::string file = MakeTempDir("trackerstate") + "/state.msgpack";
  const std::vector<uint8_t> bytes = encodeTrackerState(*sampleState());
  // The temporary stream is destroyed at the end of the statement, so the file is complete before
  // the script opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string command = "/usr/bin/python3 '" YOLO7_TESTS "/msgpack_oracle.py' '" + file + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // A zero byte is itself a whole MessagePack value, the integer 0, so the reader has to insist on
  // exactly one value per file.
  std::ofstream(file, std::ios::binary | std::ios::app).put('\0');  // one byte too many
  EXPECT_NE(std::system((command + " 2>/dev/null").c_str()), 0);
}

// Edits of a good document that the decoder must refuse.
TEST(TrackerStateCodingTest, DocumentsTheTrackerCannotUseAreRefused) {
  const json good = json::from_msgpack(encodeTrackerState(*sampleState()));
  using Edit = std::function<void(json&)>;
  // The explicit reference return type matters: without it the lambda would return a copy and the
  // edits would not reach the document.
  auto object = [](json& d) -> json& { return d[0]["tracked_objects"][0]; };
  auto filter = [&](json& d) -> json& { return object(d)["filter_state"]; };
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"not an array", [](json& d) { d = d[0]; }},
      {"no tracked_objects", [](json& d) { d[0].erase("tracked_objects"); }},
      {"no id", [&](json& d) { object(d).erase("id"); }},
      {"an id out of range", [&](json& d) { object(d)["id"] = 1e300; }},
      {"a float out of range", [&](json& d) { object(d)["last_distance"] = 1e300; }},
      {"a boolean as a number", [&](json& d) { object(d)["is_initializing"] = 1; }},
      {"a state of 3 values",
       [&](json& d) {
         // The state vector holds two positions and two velocities, so three values cannot fill
         // it.
         filter(d)["x"] = {1, 2, 3};
       }},
      {"one position value", [&](json& d) { object(d)["last_detection"]["pos"] = {1}; }},
      {"an estimate of one value", [&](json& d) { filter(d)["current_estimate"]["pos"] = {1}; }},
      {"an embedding of 10",
       [&](json& d) {
         object(d)["last_detection"]["reIdEmbedding"] = std::vector<float>(10, 1.0f);
       }},
      {"a scale of one value", [&](json& d) { filter(d)["past_scales"][0] = {1}; }},
      {"fewer slots than readings", [&](json& d) { filter(d)["past_rots"].erase(0); }},
      {"no readings", [&](json& d) { filter(d)["num_readings"] = 0; }},
      {"three dimensions", [&](json& d) { filter(d)["dim_z"] = 3; }},
      {"a noise pair of one", [&](json& d) { filter(d)["r"] = {4}; }},
  };
  for (const auto& c : cases) {
    // Each case edits a fresh copy, so exactly one thing is wrong at a time.
    json d = good;
    c.edit(d);
    // The edited document is encoded again as well-formed MessagePack, so the refusal has to come
    // from checking its contents, not from parsing.
    EXPECT_ANY_THROW(decode(json::to_msgpack(d))) << c.what;
  }
  // Bytes that are not one whole value.
  std::vector<uint8_t> bytes = json::to_msgpack(good);
  // The unedited document passes through the same encoding, which shows that the edits cause the
  // refusals above.
  EXPECT_NO_THROW(decode(bytes));
  // Appends a second whole value, a nil, after the document.
  bytes.push_back(0xc0);
  EXPECT_ANY_THROW(decode(bytes));
  // Half of the bytes: the outer containers announce more than follows.
  bytes.resize(bytes.size() / 2);
  EXPECT_ANY_THROW(decode(bytes));
  EXPECT_ANY_THROW(decode({}));
}

TEST(TrackerStateCodingTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // Each 0x91 opens one more level and the final nil fills the innermost, so the bytes are
  // well-formed MessagePack. A reader making one nested call per level would need about a million
  // stack frames.
  std::vector<uint8_t> deep(1 << 20, 0x91);  // a million nested one-element arrays
  deep.push_back(0xc0);
  EXPECT_ANY_THROW(decode(deep));
}

}  // namespace
