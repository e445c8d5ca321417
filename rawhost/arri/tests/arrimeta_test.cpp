// The metadata pairs of ARRI frames: header fields, per-frame records,
// timecode labels (checked against libavutil's over an hour) and dates.
#include "rawhost/arri/arrimeta.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/timecode.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "image/imgmeta.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the key and value texts made from ARRI headers, frame records, timecode descriptors and
// identifications. The tests build the input in memory: Poke copies a value in host byte order to
// an offset without checking bounds, one of the Add functions turns the bytes into ImgMetadata,
// and Get looks the result up. Timecode labels are compared with fixed texts and then frame by
// frame with libavutil's. The tests share no state, so they can run in any order.
template <typename T>
void Poke(Bytes& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// A missing key gives "(absent)", so a pair that was left out differs from one with an empty
// value.
std::string Get(const ImgMetadata& m, const char* key) {
  const char* v = m.Find(key);
  return v ? v : "(absent)";
}

TEST(ArriMeta, HeaderFields) {
  Bytes h(arri::kArriHeaderBytes, 0);
  // Date and time are packed as decimal digits in hex: 0x20240315 reads 2024-03-15, and 0x13450712
  // reads 13:45:07:12.
  Poke<uint32_t>(h, 380, 0x20240315);
  Poke<uint32_t>(h, 384, 0x13450712);
  // The top byte gives the sign, then come hours and minutes as digits: 0x01000500 is GMT-05:00,
  // while 0x00000130 in the table below is GMT+01:30.
  Poke<uint32_t>(h, 388, 0x01000500);
  Poke<uint32_t>(h, 424, 0x01020304);
  // Bit 31 alone decides drop frame and the semicolon before the frames; with 0x7FFFFFFF, all the
  // other bits set, the label has a colon.
  Poke<uint32_t>(h, 432, 0x80000000);
  Poke<uint32_t>(h, 888, 1000);
  Poke<uint32_t>(h, 892, 35000);
  Poke<uint32_t>(h, 900, 3000);
  Poke<uint32_t>(h, 712, 0xFFFFFFFF);
  Poke<uint32_t>(h, 1132, 0xFFFFFFFF);
  Poke<uint32_t>(h, 1268, 7);
  // The 14 bytes are the 13 characters and the NUL. This text stands for no name, so SceneName is
  // expected to be absent.
  std::memcpy(h.data() + 1280, "no scene name", 14);
  std::memcpy(h.data() + 1296, "TAKE0001", 8);  // the whole field: no NUL
  // Byte 1304 follows the 8-byte take name directly. Reading past the field would give
  // "TAKE0001X".
  std::memcpy(h.data() + 1304, "X", 1);
  // The UUID fills bytes 720 to 735; marking the first and the last shows both its order and its
  // length.
  h[720] = 0xAB, h[735] = 0x01;
  ImgMetadata m;
  arri::AddHeaderPairs(h.data(), &m);
  EXPECT_EQ(Get(m, "shootDate"), "2024-03-15");
  EXPECT_EQ(Get(m, "shootTime"), "13:45:07:12");
  EXPECT_EQ(Get(m, "timezone"), "GMT-05:00");
  EXPECT_EQ(Get(m, "timecode"), "01:02:03;04");
  EXPECT_EQ(Get(m, "dropframe"), "1");
  EXPECT_EQ(Get(m, "focus"), "25.4");
  EXPECT_EQ(Get(m, "focal"), "35");
  EXPECT_EQ(Get(m, "fnumber"), "2");
  EXPECT_EQ(Get(m, "ExposurePhase"), "(absent)");
  EXPECT_EQ(Get(m, "PartnerId"), "(absent)");
  EXPECT_EQ(Get(m, "CircleTake"), "7");
  EXPECT_EQ(Get(m, "DST"), "(absent)");
  EXPECT_EQ(Get(m, "SceneName"), "(absent)");
  EXPECT_EQ(Get(m, "TakeName"), "TAKE0001");
  EXPECT_EQ(Get(m, "UUID"), "AB000000000000000000000000000001");
  EXPECT_EQ(Get(m, "NdFilterType"), "(absent)");

  // Each row rewrites four words of the same header. A focus of 1000 is 25.4 with unit 0 but 1000
  // with unit 1; 0 gives no pair, and all ones end at 100000 instead of being left out.
  struct Case {
    uint32_t zone, timecodeFlags, focus, unit;
    const char *timezone, *timecode, *focusText;
  } cases[] = {
      {0x00000130, 0x7FFFFFFF, 0, 0, "GMT+01:30", "01:02:03:04", "(absent)"},
      {0x01000500, 0, 0xFFFFFFFF, 0, "GMT-05:00", "01:02:03:04", "100000"},
      {0, 0, 1000, 1, "GMT+00:00", "01:02:03:04", "1000"},
  };
  for (const Case& c : cases) {
    Poke<uint32_t>(h, 388, c.zone);
    Poke<uint32_t>(h, 432, c.timecodeFlags);
    Poke<uint32_t>(h, 888, c.focus);
    Poke<uint32_t>(h, 884, c.unit);
    ImgMetadata n;
    arri::AddHeaderPairs(h.data(), &n);
    EXPECT_EQ(Get(n, "timezone"), c.timezone);
    EXPECT_EQ(Get(n, "timecode"), c.timecode);
    EXPECT_EQ(Get(n, "focus"), c.focusText);
  }
}

TEST(ArriMeta, FrameRecords) {
  // The effective focal length wins when its flag is set and its value is not 0; otherwise the
  // nominal one is used. In the second row the effective value is flagged but 0, so 50000 gives
  // "50".
  struct Case {
    bool effective, nominal;
    int32_t effectiveValue, nominalValue;
    const char* focal;
  } cases[] = {
      {false, true, 0, 35000, "35"},
      {true, true, 0, 50000, "50"},
      {true, true, 28000, 50000, "28"},
      {false, false, 0, 0, "(absent)"},
  };
  for (const Case& c : cases) {
    Bytes r(arri::kArriDynamicRecordBytes, 0);
    // Bytes 352 and 344 are the flags for the values at 356 and 348.
    r[352] = c.effective, r[344] = c.nominal;
    Poke<int32_t>(r, 356, c.effectiveValue);
    Poke<int32_t>(r, 348, c.nominalValue);
    // Exposure is 1/48 and the frame rate 24/1, so the shutter angle is 360 * 24 / 48 = 180.
    Poke<uint32_t>(r, 412, 1), Poke<uint32_t>(r, 416, 48);
    Poke<uint32_t>(r, 436, 24), Poke<uint32_t>(r, 440, 1);
    r[328] = 1;
    Poke<uint32_t>(r, 332, 5000);
    ImgMetadata m;
    arri::AddFrameMetadataPairs(r.data(), &m);
    EXPECT_EQ(Get(m, "focal"), c.focal) << c.nominalValue << " " << c.effectiveValue;
    EXPECT_EQ(Get(m, "shutter"), "180");
    EXPECT_EQ(Get(m, "fnumber"), "4");
    EXPECT_EQ(Get(m, "framesPerSecond"), "24");
    if (c.nominal) {
      // This pair keeps the stored number, 35000, where "focal" has it divided by 1000.
      EXPECT_EQ(Get(m, "AxialNominalFocalLength"), std::to_string(c.nominalValue));
    }
  }
  // A zero denominator prints what the division gives.
  Bytes r(arri::kArriDynamicRecordBytes, 0);
  Poke<uint32_t>(r, 412, 1);
  ImgMetadata m;
  arri::AddFrameMetadataPairs(r.data(), &m);
  EXPECT_EQ(Get(m, "exposure"), "inf");
}

arrimxf_timecode_descriptor Rate(uint32_t num, uint32_t den, uint16_t base, uint8_t drop) {
  arrimxf_timecode_descriptor d{};
  d.sampleRate = {num, den};
  d.roundedBase = base;
  d.dropFrame = drop;
  return d;
}

TEST(ArriMeta, TimecodeLabels) {
  // 90000 frames at 25 a second are 3600 seconds.
  EXPECT_EQ(arri::TimecodeLabel(90000, Rate(25, 1, 25, 0), 0), "01:00:00:00");
  EXPECT_EQ(arri::TimecodeLabel(0, Rate(30000, 1001, 30, 1), 1799), "00:00:59;29");
  // Drop frame skips the labels ;00 and ;01 at the start of minute 1, so frame 1800 follows
  // 00:00:59;29 as ;02.
  EXPECT_EQ(arri::TimecodeLabel(0, Rate(30000, 1001, 30, 1), 1800), "00:01:00;02");
  // No rate at all: no label; a very slow one counts without drop frames.
  EXPECT_EQ(arri::TimecodeLabel(0, Rate(0, 0, 0, 1), 5), "");
  // One frame lasts 100 seconds, so frame 5 is at 500 seconds, or 8 minutes 20.
  EXPECT_EQ(arri::TimecodeLabel(0, Rate(1, 100, 0, 1), 5), "00:08:20:00");
  // A start count no clip can have, at a slow rate; a sample rate beyond
  // any base with drop frame.
  EXPECT_EQ(arri::TimecodeLabel(~uint64_t{0}, Rate(1, 1000, 0, 0), 0), "");
  EXPECT_EQ(arri::TimecodeLabel(0, Rate(4000000000u, 1, 0, 1), 4000000000u), "00:00:01:00");
  ImgMetadata m;
  // Without a descriptor no pair is added, not even dropframe.
  arri::AddTimecodePairs(0, nullptr, 3, &m);
  EXPECT_EQ(m.Count(), 0);
  arrimxf_timecode_descriptor tc = Rate(24, 1, 24, 0);
  // Start 24 plus frame 3 is count 27, which at 24 a second is one second and 3 frames.
  arri::AddTimecodePairs(24, &tc, 3, &m);
  EXPECT_EQ(Get(m, "timeCode"), "00:00:01:03");
  EXPECT_EQ(Get(m, "dropframe"), "0");
}

// An hour of labels at 30 with and without drop frame, and at 24 and 25,
// as libavutil makes them.
TEST(ArriMeta, TimecodeLabelsMatchLibavutil) {
  struct Case {
    int fps;
    bool drop;
  } cases[] = {{30, true}, {30, false}, {24, false}, {25, false}, {60, false}};
  for (const Case& c : cases) {
    AVTimecode tc;
    ASSERT_EQ(av_timecode_init(&tc, AVRational{c.fps, 1}, c.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0,
                               0, nullptr),
              0);
    // libavutil gets the whole rate and the drop flag, while the descriptor carries the true
    // ratio, 30000/1001 for the drop case. The labels must agree all the same.
    arrimxf_timecode_descriptor d = Rate(c.fps * 1000, c.drop ? 1001 : 1000,
                                         static_cast<uint16_t>(c.fps), c.drop);
    char want[AV_TIMECODE_STR_SIZE];
    // At 30 frames a second this is 108000 labels. The ASSERT stops at the first difference
    // instead of reporting thousands.
    for (uint32_t f = 0; f < static_cast<uint32_t>(c.fps) * 3600; ++f) {
      av_timecode_make_string(&tc, want, static_cast<int>(f));
      ASSERT_EQ(arri::TimecodeLabel(0, d, f), want) << c.fps << " drop " << c.drop << " frame " << f;
    }
  }
}

TEST(ArriMeta, ShootDateOfTheFirstIdentification) {
  ImgMetadata m;
  arri::AddShootDatePairs(nullptr, &m);
  EXPECT_EQ(m.Count(), 0);
  arrimxf_identification id{};
  // The year is binary with its high byte first, 0x07E8 = 2024, and the other parts are plain
  // binary bytes, unlike the packed digits of the header.
  const uint8_t stamp[8] = {0x07, 0xE8, 3, 15, 13, 45, 7, 12};
  std::memcpy(id.bytes + 824, stamp, 8);
  arri::AddShootDatePairs(&id, &m);
  EXPECT_EQ(Get(m, "shootDate"), "2024-03-15");
  EXPECT_EQ(Get(m, "shootTime"), "13:45:07:12");
}

}  // namespace
