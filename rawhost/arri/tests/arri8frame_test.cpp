// Frames and stills of the ARRI helper over the test stand-ins of ARRI's
// libraries: pixels, pairs, faults, the device choice and one frame at a
// time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "rawhost/arri/arri8clip.h"
#include "rawhost/arri/arri8decoder.h"
#include "rawhost/arri/arri8imp.h"
#include "rawhost/arri/arrimeta.h"
#include "rawhost/arri/tests/fakemxf.h"
#include "rawhost/tests/netfixture.h"
#include "testing/testutil.h"

namespace {

using rawtest::Loop;
using rawtest::PairValue;
using rawtest::Reply;

class ArriFrames : public ::testing::Test {
 protected:
  // Several tests end with knobs still set, such as delayMs, so the reset comes before a test and
  // not after it.
  void SetUp() override {
    fakemxf::ResetFakes();
    folder = TestFolder();
  }
  // An empty reply text means the configuration was accepted. Tests that expect a refusal build
  // their own Loop, because this one records a failure on any text.
  std::unique_ptr<Loop> Start(const char* config = "1,2,0") {
    auto loop = std::make_unique<Loop>(&rec, [](AdvNetServer* s) {
      return new arri::Arri8Imp(s, fakemxf::Libraries());
    });
    EXPECT_EQ(rawtest::ConfigureReply(*loop, config), "");
    return loop;
  }
  std::string Write(const fakemxf::Clip& c, const char* name) {
    std::string path = folder + "/" + name;
    fakemxf::Write(path, c);
    return path;
  }
  // Sends one request and blocks until its reply is read, so two calls never overlap. Tests that
  // need several frames in flight send their requests directly.
  Reply Frame(Loop& loop, int32_t clip, int32_t frame, int32_t slot = 2) {
    loop.Request(ADVCMD_GETFRAME, slot, clip, frame);
    loop.Params(3);
    Reply r;
    EXPECT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &r));
    return r;
  }
  // Whether the reply's floats are the frame's samples, mirrored or not.
  static bool PixelsAre(const Reply& r, uint32_t w, uint32_t h, uint32_t frame, bool mirrored) {
    const std::vector<uint16_t> rgb = fakemxf::Pattern(w, h, frame);
    // A pixel is three 4-byte floats, so a 64 by 32 frame needs 24576 bytes. The size has to match
    // before the loops below index into the buffer.
    if (r.pixels.size() != size_t{12} * w * h) return false;
    const float* px = reinterpret_cast<const float*>(r.pixels.data());
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          // Mirroring swaps columns only: at width 64, output column 0 is compared with source
          // column 63, in the same row.
          const uint32_t from = mirrored ? w - 1 - x : x;
          // The match is exact, with no tolerance: a 16-bit sample must arrive as the float
          // nearest to its value over 65535, so 65535 gives 1.0.
          if (px[(y * w + x) * 3 + c] != rgb[(y * w + from) * 3 + c] / 65535.0f) return false;
        }
    return true;
  }

  // Loops hold a pointer to this record. They are locals of the test bodies, so they are gone
  // before the fixture's members are destroyed.
  rawtest::Record rec;
  std::string folder;
};

TEST_F(ArriFrames, FramesArriveWithTheirPixelsAndPairs) {
  auto loop = Start();
  fakemxf::Clip c;
  c.h.tcDrop = 1;
  c.h.tcRate = {30, 1};
  c.h.tcBase = 30;
  c.h.identifications = 2;
  // The year is big-endian: 0x07E8 is 2024. Month 3, day 15 and 13:45:07 follow, and the last
  // byte, 12, appears unscaled at the end of shootTime.
  const uint8_t stamp[8] = {0x07, 0xE8, 3, 15, 13, 45, 7, 12};
  std::memcpy(c.h.stamp, stamp, 8);
  // The two sets overlap on purpose: the later lens "B" must win over "A", the ratio 2/1 must
  // become 2.000000, and a converterX of -1 must yield no pair.
  c.descriptive = {R"({"lensSqueezeFactor":{"numerator":2,"denominator":1},"converterX":-1,"focal":"99","lens":"A"})",
                   R"({"lens":"B"})"};
  std::vector<uint8_t> record = fakemxf::Record({24, 1});
  const uint32_t nominal = 35000;
  // Byte 344 marks the nominal focal length at 348 as present. The value is in thousandths: 35000
  // is reported as is under its own key and as 35 under focal, displacing the document's 99.
  record[344] = 1;
  std::memcpy(record.data() + 348, &nominal, 4);
  c.records = {record, record};
  Reply open = rawtest::OpenReply(*loop, Write(c, "a.mxf"));
  ASSERT_EQ(open.text, "");
  Reply r = Frame(*loop, open.h.clip, 1);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.h.clip, open.h.clip);
  EXPECT_EQ(r.h.width, 64);
  EXPECT_EQ(r.h.height, 32);
  EXPECT_EQ(r.h.depthCode, 3);
  EXPECT_TRUE(PixelsAre(r, 64, 32, 1, false));
  const std::map<std::string, std::string> want = {
      {"anamorphicSqueeze", "2.000000"}, {"converterX", "<none>"}, {"lens", "B"},
      {"focal", "35"},  // the frame's record replaces the document's
      {"AxialNominalFocalLength", "35000"}, {"shutter", "180"}, {"timeCode", "00:00:00;01"},
      {"dropframe", "1"}, {"shootDate", "2024-03-15"}, {"shootTime", "13:45:07:12"},
      {"ColorTemperature", "5600"}};
  for (const auto& [key, value] : want) EXPECT_EQ(PairValue(r, key), value) << key;
}

TEST_F(ArriFrames, AClipWithoutDescriptiveSetsOrTimecodeStillServes) {
  auto loop = Start();
  Reply open = rawtest::OpenReply(*loop, Write({}, "plain.mxf"));
  Reply r = Frame(*loop, open.h.clip, 2);
  EXPECT_EQ(r.text, "");
  EXPECT_TRUE(PixelsAre(r, 64, 32, 2, false));
  EXPECT_EQ(PairValue(r, "timeCode"), "<none>");
  EXPECT_EQ(PairValue(r, "shootDate"), "<none>");
  EXPECT_EQ(PairValue(r, "framesPerSecond"), "24");
}

TEST_F(ArriFrames, FaultsAnswerTheFrameWithTheirText) {
  auto loop = Start();
  fakemxf::Clip bad;
  // The trailing comma makes this invalid JSON. The clip still gets an id, and the parse error is
  // expected in the reply to its frame.
  bad.descriptive = {"{\"a\":1,}"};
  const int32_t badJson = rawtest::OpenReply(*loop, Write(bad, "json.mxf")).h.clip;
  const std::string path = Write({}, "a.mxf");
  const int32_t id = rawtest::OpenReply(*loop, path).h.clip;
  struct Case {
    const char* failing;
    int32_t clip, frame;
    std::string text;
  } cases[] = {
      {"cplength", id, 0, "Arri8Clip: failed to get CP length for frame 0 (-9)"},
      {"cpdata", id, 1, "Arri8Clip: failed to get CP data for frame 1 (-10)"},
      {"metaoffset", id, 0, "Arri8Clip: arrimxf_get_cp_offset failed (-11)"},
      {"dyn", id, 0, "Arri8Clip: arrimxf_dyn_metadata failed (-12)"},
      {"huge record", id, 0, "Arri8Clip: frame 0 lies beyond the end of the file"},
      {"", badJson, 0, "[json.exception.parse_error.101]"},
  };
  // The last case sets an empty knob, so its error comes from the clip's own document and not from
  // a failing library call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    fakemxf::knobs.failing = c.failing;
    Reply r = Frame(*loop, c.clip, c.frame);
    // Only the expected text's length is compared, since the JSON parser's message goes on after
    // its error id.
    EXPECT_EQ(r.text.substr(0, c.text.size()), c.text);
    EXPECT_EQ(r.h.metaCount, 0);
    EXPECT_EQ(r.h.width, 0);
  }
  fakemxf::knobs.failing.clear();
  // Frames outside the clip are refused without waiting for the locks.
  {
    // The mutex is recursive only for this thread. A range check that waited for it on another
    // thread could not answer while it is held here. The default clip has frames 0 to 2, so 3 is
    // the first one past the end.
    std::lock_guard<std::recursive_mutex> hold(arri::mxfMutex);
    EXPECT_EQ(Frame(*loop, id, -1).text, "invalid frame number");
    EXPECT_EQ(Frame(*loop, id, 3).text, "invalid frame number");
  }
  // The file shrinks under the open clip: the frame is not decoded from zeros.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(sizeof(fakemxf::Header) + 100)), 0);
  // The truncation keeps the header and 100 bytes after it, so the open clip still expects frames
  // whose bytes are gone.
  EXPECT_EQ(Frame(*loop, id, 0).text, "Arri8Clip: short read of frame 0");
  EXPECT_EQ(Frame(*loop, id, 1).text, "Arri8Clip: short read of frame 1");
  // The count runs from the start of the test, so this also shows that none of the faults above
  // got as far as a decode.
  EXPECT_EQ(fakesdk::knobs.decodes, 0);
}

TEST_F(ArriFrames, DecodeOutputsAreChecked) {
  auto loop = Start();
  fakemxf::Clip mirrored;
  mirrored.h.flipPresent = 1;
  mirrored.h.flip = 2;
  fakemxf::Clip unmirrored = mirrored;
  // flipPresent stays 1 from the copy, so the two clips differ only in the flip value.
  unmirrored.h.flip = 1;  // shares no bit with the must-be-mirrored mask
  Reply m = Frame(*loop, rawtest::OpenReply(*loop, Write(mirrored, "m.mxf")).h.clip, 0);
  EXPECT_TRUE(PixelsAre(m, 64, 32, 0, true));
  const int32_t id = rawtest::OpenReply(*loop, Write(unmirrored, "u.mxf")).h.clip;
  EXPECT_TRUE(PixelsAre(Frame(*loop, id, 0), 64, 32, 0, false));
  fakesdk::knobs.pixelFormat = "rgb_half_interleaved";
  EXPECT_EQ(Frame(*loop, id, 0).text, "Unsupported pixel format: rgb_half_interleaved");
  // The supported format is restored first, otherwise the block-size checks below would stop at
  // the format error.
  fakesdk::knobs.pixelFormat = ArriImageSdk::Metadata::Structural::PixelFormat::rgb_float_interleaved();
  // The last row's pixels must be in the block (rows are padded by 4 bytes).
  fakesdk::knobs.pitchShort = 5;
  // A row is 64 * 12 + 4 = 772 bytes, so 32 rows take 24704. The last pixel ends at 31 * 772 + 768
  // = 24700: a block 5 bytes short cuts into it, one 4 bytes short just holds it.
  EXPECT_EQ(Frame(*loop, id, 0).text, "Decoder: the decoded image does not fit its block");
  fakesdk::knobs.pitchShort = 4;  // only the padding of the last row is missing
  EXPECT_TRUE(PixelsAre(Frame(*loop, id, 0), 64, 32, 0, false));
}

TEST_F(ArriFrames, WorkersOnTwoClipsDecodeOneFrameAtATime) {
  auto loop = Start("1,4,0");
  // The delay stretches each decode so that overlapping ones would be seen; instant decodes could
  // pass the check by luck.
  fakesdk::knobs.delayMs = 15;
  const int32_t a = rawtest::OpenReply(*loop, Write({}, "a.mxf")).h.clip;
  const int32_t b = rawtest::OpenReply(*loop, Write({}, "b.mxf")).h.clip;
  for (int32_t slot = 0; slot < 8; ++slot) {
    loop->Request(ADVCMD_GETFRAME, slot, slot % 2 ? a : b, slot % 3);
    loop->Params(3);
  }
  for (int i = 0; i < 8; ++i) {
    Reply r;
    ASSERT_TRUE(loop->ReadReply(ADVCMD_GETFRAME, &r));
    EXPECT_EQ(r.text, "");
    // Replies may come back in another order than the requests, so the clip is checked by the
    // reply's own slot: odd slots asked for a, even ones for b.
    EXPECT_EQ(r.h.clip, r.h.slot % 2 ? a : b);
  }
  EXPECT_EQ(fakesdk::knobs.decodes, 8);
  EXPECT_EQ(fakesdk::knobs.mostRunning, 1);
}

TEST_F(ArriFrames, ClosingWaitsForTheClipsFrames) {
  auto loop = Start("1,2,0");
  fakesdk::knobs.delayMs = 20;
  const int32_t id = rawtest::OpenReply(*loop, Write({}, "a.mxf")).h.clip;
  for (int32_t slot = 0; slot < 3; ++slot) {
    loop->Request(ADVCMD_GETFRAME, slot, id, slot);
    loop->Params(3);
  }
  // The close is sent while the slow frames are still pending. Its reply is expected fourth, after
  // three frame replies without an error.
  loop->Request(ADVCMD_CLOSE, 5, id);
  int frames = 0;
  for (int i = 0; i < 4; ++i) {
    Reply r;
    ASSERT_TRUE(loop->ReadReply(i < 3 ? ADVCMD_GETFRAME : ADVCMD_CLOSE, &r));
    if (r.h.command != ADVCMD_GETFRAME) continue;
    ++frames;
    EXPECT_EQ(r.text, "");
  }
  EXPECT_EQ(frames, 3);
}

TEST_F(ArriFrames, StillsDecodeWithTheirHeaderPairs) {
  auto loop = Start();
  const uint32_t w = 8, h = 4;
  std::string bytes(arri::kArriHeaderBytes, '\0');
  std::memcpy(bytes.data(), "ARRI", 4);
  // Pairs of byte offset and 32-bit value. The date's hex digits read as the date itself,
  // 0x20240315 for 2024-03-15, and the rate is in thousandths, 24000 for 24.
  const uint32_t words[][2] = {{52, w}, {56, h}, {380, 0x20240315}, {416, 24000}};
  for (const auto& wd : words) std::memcpy(bytes.data() + wd[0], &wd[1], 4);
  const std::vector<uint16_t> rgb = fakemxf::Pattern(w, h, 0);
  bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size() * 2);
  const std::string path = folder + "/a.ari";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // request names it.
  std::ofstream(path, std::ios::binary) << bytes;
  loop->Request(ADVCMD_READSTILL, 4);
  loop->Params(1);
  loop->Text(path);
  Reply r;
  ASSERT_TRUE(loop->ReadReply(ADVCMD_READSTILL, &r));
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.h.clip, -1);
  EXPECT_EQ(r.h.depthCode, 1);  // passed through; the pixels stay float
  EXPECT_TRUE(PixelsAre(r, w, h, 0, false));
  EXPECT_EQ(PairValue(r, "shootDate"), "2024-03-15");
  EXPECT_EQ(PairValue(r, "SensorFps"), "24");
}

// The decoding device: the flags' Metal and CUDA bits where the platform is.
TEST_F(ArriFrames, DeviceFlagsChooseThePlatform) {
  // The decoder is built here without a helper around it, so the test brings the SDK up itself and
  // shuts it down after the last decoder is gone.
  ASSERT_TRUE(ArriImageSdk::initialize(nullptr, 0, {}, ""));
  struct Case {
    int32_t flags;
    bool metal, cuda;
    ArriImageSdk::Types::UUID platform;
  } cases[] = {
      {0, true, true, fakesdk::kCpu},    {1, true, true, fakesdk::kCpu},
      {3, true, true, fakesdk::kCpu},    {9, true, false, fakesdk::kMetal},
      {9, false, true, fakesdk::kCpu},   {-1, true, true, fakesdk::kMetal},
      {-1, false, true, fakesdk::kCuda}, {-1, false, false, fakesdk::kCpu},
  };
  // With both platforms present, flags 0, 1 and 3 stay on the CPU, while 9 (8 + 1) picks Metal.
  // Without Metal, 9 falls back to the CPU even if CUDA is there; -1, with all bits set, tries
  // Metal, then CUDA, then the CPU.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " metal " << c.metal << " cuda " << c.cuda);
    fakesdk::knobs.metal = c.metal;
    fakesdk::knobs.cuda = c.cuda;
    arri::Arri8Decoder d(nullptr, c.flags);
    EXPECT_TRUE(d.Platform() == c.platform);
  }
  // A GPU device without host memory gets a CPU device's.
  fakesdk::knobs.metal = true;
  fakesdk::knobs.gpuHostAllocator = false;
  EXPECT_TRUE(arri::Arri8Decoder(nullptr, 9).Platform() == fakesdk::kMetal);
  ArriImageSdk::uninitialize();
}

TEST_F(ArriFrames, DeviceErrorsFailTheConfiguration) {
  auto loop = std::make_unique<Loop>(&rec, [](AdvNetServer* s) {
    return new arri::Arri8Imp(s, fakemxf::Libraries());
  });
  struct Case {
    const char* fail;
    const char* text;
  } cases[] = {
      {"device", "Decoder: failed to construct compute device [DeviceNotFound]"},
      {"allocator", "Decoder: failed to construct device allocator [OutOfMemory]"},
      {"queue", "Decoder: failed to construct command queue [DeviceError]"},
  };
  // One loop serves all cases: a failed configuration must leave the helper refusing clips, yet
  // able to be configured again once the fault is cleared.
  for (const Case& c : cases) {
    fakesdk::knobs.failDevice = c.fail;
    EXPECT_EQ(rawtest::ConfigureReply(*loop, "1,1,0"), c.text);
    EXPECT_EQ(rawtest::OpenReply(*loop, Write({}, "a.mxf")).text, "Arri8Imp: not configured");
  }
  fakesdk::knobs.failDevice.clear();
  EXPECT_EQ(rawtest::ConfigureReply(*loop, "1,1,0"), "");
  EXPECT_GT(rawtest::OpenReply(*loop, Write({}, "a.mxf")).h.clip, 0);
}

}  // namespace
