// r3dhost's decoder over the test library at the SDK's library's place in
// the test bundle, driven through the command loop: configuration and its
// ways, clips, frames in every way with their formats, HDRx blending,
// metadata, failures, the buffer pool, and frames in flight at close and
// at the session's end.
#include "rawhost/red/redimp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/taskqueue.h"
#include "rawhost/red/redclip.h"
#include "rawhost/red/redmetal.h"
#include "rawhost/red/tests/fakemetal.h"
#include "rawhost/red/tests/faker3dfile.h"
#include "rawhost/tests/netfixture.h"
#include "testing/testutil.h"

namespace {

using rawtest::Loop;
using rawtest::PairValue;
using rawtest::Record;
using rawtest::Reply;

// Drives the decoder as a client would: a test writes a clip file, starts a command loop around a
// new decoder, configures it, opens the clip and compares the replies with pixels and pairs worked
// out here. Environment variables and the Metal device source decide which hardware the fakes
// present, so they are set before the configuration that looks for it. The fixture keeps a plain
// pointer to the newest decoder for looking inside it, which is good only while its loop lives.
// Where a test counts pooled buffers after frames, it first waits for the task queue to go idle.
constexpr const char* kEnv[] = {"QM_FAKER3D_ROCKETS", "QM_FAKER3D_OPENCL", "QM_FAKER3D_INIT",
                                "QM_FAKER3D_FAULT"};

// "W,GPU,DEVICE,0,0,3,4096,4096,TC,"folder"".
std::string ConfigText(int workers, int gpu, int device = 0, int timecode = 0) {
  // The seventh number is the host pool size and the ninth the timecode choice. The rest of the
  // middle is the same for all tests.
  return std::to_string(workers) + "," + std::to_string(gpu) + "," + std::to_string(device) +
         ",0,0,3,4096,4096," + std::to_string(timecode) + ",\"/tmp/RedCache\"";
}

// The container's 16-bit RGB as the reply's wire pixels at `depth`.
std::vector<uint8_t> Expected(const std::vector<uint16_t>& rgb, int depth) {
  // Builds tightly packed pixels, without row padding. The input must hold whole triples, since
  // the inner loop reads three values from each i.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      // Depth 2 keeps the order R, G, B and the others reverse it: for the second pixel (i = 3) at
      // depth 1, k = 0 reads rgb[5].
      const uint16_t v = rgb[i + static_cast<size_t>(depth == 2 ? k : 2 - k)];
      if (depth == 0) {
        // Eight bits are the high byte, cut and not rounded: 0xABCD becomes 0xAB.
        out.push_back(static_cast<uint8_t>(v >> 8));
      } else {
        uint16_t word = v;
        if (depth == 2) {
          // Scales full range to 1.0 before narrowing to a half: 65535 becomes 1.0, whose bits are
          // 0x3C00 and go out as the bytes 00, 3C.
          const _Float16 h = static_cast<_Float16>(v / 65535.0f);
          std::memcpy(&word, &h, 2);
        }
        out.push_back(static_cast<uint8_t>(word & 0xFF));
        out.push_back(static_cast<uint8_t>(word >> 8));
      }
    }
  }
  return out;
}

// Fixture for the tests that need a command loop. Loops are locals of the test bodies, so they are
// gone before TearDown runs and before the members below are destroyed.
class RedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the test as well as after it, so that a variable inherited from the shell
    // cannot change which ways are found.
    for (const char* e : kEnv) unsetenv(e);
    mtl::SetDeviceSource(nullptr);
    folder = TestFolder();
  }
  void TearDown() override {
    // Runs even when an ASSERT left the test early, so its settings do not reach the next test.
    for (const char* e : kEnv) unsetenv(e);
    mtl::SetDeviceSource(nullptr);
  }
  std::unique_ptr<Loop> Start(const std::string& library = QM_R3D_LIBRARY_FOLDER) {
    // The library path is captured by value, so the factory does not depend on the caller's
    // string. Each Start points imp at a new decoder.
    return std::make_unique<Loop>(&rec, [this, library](AdvNetServer* s) {
      imp = new AdvRedImp(s, library);
      return imp;
    });
  }
  std::unique_ptr<Loop> Configured(const std::string& text) {
    auto loop = Start();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return void and this function returns
    // the loop. A refused configuration is reported and the test goes on.
    EXPECT_EQ(rawtest::ConfigureReply(*loop, text.c_str()), "") << text;
    return loop;
  }
  static Reply Frame(Loop& loop, int32_t clip, int32_t frame, int32_t depth, double stops = 0,
                     int32_t slot = 2) {
    // The command goes first and its parameters follow as raw bytes. The reply is then awaited, so
    // frames asked for through here are decoded one after another; tests that want several in
    // flight send the requests themselves.
    loop.Request(ADVCMD_GETFRAME, slot, clip, frame);
    AdvNetDecodeParams p;
    p.depthCode = depth;
    p.exposureStops = stops;
    loop.Send(&p, sizeof p);
    Reply r;
    EXPECT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &r));
    return r;
  }
  // A clip (8 x 4, 5 frames, one track, two stored frames, unless given).
  std::string Clip(const char* name, faker3d::ClipFile c = {}, uint32_t stored = 2) {
    // A zero frame rate is the mark for "no clip given". A test that passes its own clip must set
    // a rate, or its size and frame count are overwritten here.
    if (!c.frameRate) {  // no clip given
      c.width = 8;
      c.height = 4;
      c.frameCount = 5;
      c.frameRate = 25;
    }
    // Tops up the frames the caller gave until there are `stored` of them, so a clip that brings
    // its one frame with stored = 1 is left as it is. The timecode has room for a single digit,
    // which limits i to 9.
    for (uint32_t i = static_cast<uint32_t>(c.frames.size()); i < stored; ++i) {
      faker3d::StoredFrame f;
      f.defaultTc = "01:00:00:0" + std::to_string(i);
      // The pattern's seed tells track and frame apart: track 0 of frame 1 gets 1, track 1 of
      // frame 0 gets 10. The tests rebuild the expected picture from the same seed.
      for (uint32_t t = 0; t < c.tracks; ++t)
        f.rgb[t] = faker3d::Pattern(c.width, c.height, 10 * t + i);
      c.frames.push_back(std::move(f));
    }
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(faker3d::WriteClip(path, c));
    return path;
  }
  AdvRedClip* OpenedClip(Loop& loop) {
    // The lock keeps the count and the element read from one state of the list. At least one clip
    // must be open, and the last in the list is the one returned.
    EnterCriticalSection(&loop.server->clipLock);
    AdvRedClip* c = static_cast<AdvRedClip*>(loop.server->clips[loop.server->clips.Count() - 1]);
    LeaveCriticalSection(&loop.server->clipLock);
    return c;
  }

  // The loops are given this member's address, so it has to outlive them.
  Record rec;
  AdvRedImp* imp = nullptr;  // owned by the loop's server
  std::string folder;
};

TEST_F(RedTest, WithoutTheLibraryConfigureSaysWhereItLookedAndNothingIsServed) {
  // Pairs a GPU preference with the mode number the message must name. -1, the value a
  // configuration starts with, reports mode 8 just as 8 does.
  for (const auto& [gpu, mode] : {std::pair{19, 4}, std::pair{8, 8}, std::pair{-1, 8}}) {
    auto loop = Start(folder + "/Contents/MacOS/");
    // Before any configuration nothing opens and no frame is served.
    EXPECT_EQ(rawtest::OpenReply(*loop, Clip("a.r3d")).text, "not configured");
    // 2 is the id a first clip would get, but none is open. The answer shows that the
    // configuration is checked before the clip is looked up.
    EXPECT_EQ(Frame(*loop, 2, 0, 1).text, "not configured");
    EXPECT_EQ(rawtest::ConfigureReply(*loop, ConfigText(4, gpu).c_str()),
              "Couldn't initialize, error 1, dir <" + folder + "/Contents/MacOS/>, mode " +
                  std::to_string(mode) + ": no library at " + folder +
                  "/Contents/MacOS/libR3DSDK.so");
    // No workers are left behind by a failed set-up, and the two requests after this are answered
    // as if no configuration had been tried.
    EXPECT_EQ(imp->taskQueue, nullptr);
    EXPECT_EQ(rawtest::OpenReply(*loop, Clip("a.r3d")).text, "not configured");
    EXPECT_EQ(Frame(*loop, 2, 0, 1).text, "not configured");
  }
  // The library's own refusal is said the same way.
  setenv("QM_FAKER3D_INIT", "17", 1);
  // Here the library is present and refuses by itself, so the message carries its error number and
  // has no "no library at" part.
  auto loop = Start();
  EXPECT_EQ(
      rawtest::ConfigureReply(*loop, ConfigText(4, 1).c_str()),
      std::string("Couldn't initialize, error 17, dir <") + QM_R3D_LIBRARY_FOLDER + ">, mode 4");
}

TEST_F(RedTest, ConfigurationSetsUpTheWaysThePreferencesAskFor) {
  struct Case {
    int gpu, device, rockets, devices;
    bool metal;  // the Metal fake is installed
    // -1 both when cards were not asked for and when none was found.
    int rocketCount;
    // An OpenCL decoder can exist without serving: in the first row it is set up, yet the card
    // takes the frames.
    bool metalSetUp, openClDecoder;
    const char* way;  // what serves a frame
  } cases[] = {
      {19, 0, 1, 1, false, 1, false, true, "rocket"},  // cards first
      {17, 0, 2, 1, false, 2, false, false, "rocket"},
      {3, 0, 1, 1, false, -1, false, true, "opencl 1"},
      {3, 0, 0, 3, false, -1, false, true, "opencl 1,2,3"},
      {3, 2, 0, 3, false, -1, false, true, "opencl 2"},  // only the second device
      {3, 4, 0, 3, false, -1, false, false, "cpu"},      // no fourth: no decoder
      {19, 0, 0, 0, false, -1, false, false, "cpu"},
      {1, 0, 2, 2, true, -1, false, false, "cpu"},  // CPU only: no GPU objects
      {8, 0, 1, 1, true, -1, true, false, "metal"},  // Metal excludes the others
      {9, 0, 1, 1, true, -1, true, false, "metal"},
      {-1, 0, 1, 1, true, -1, true, false, "metal"},
      {-1, 0, 1, 1, false, -1, false, false, "cpu"},  // no Metal device: the CPU
      {8, 0, 0, 0, false, -1, false, false, "cpu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gpu) + " device " + std::to_string(c.device) + " cards " +
                 std::to_string(c.rockets) + " devices " + std::to_string(c.devices) +
                 (c.metal ? " metal" : ""));
    setenv("QM_FAKER3D_ROCKETS", std::to_string(c.rockets).c_str(), 1);
    setenv("QM_FAKER3D_OPENCL", std::to_string(c.devices).c_str(), 1);
    mtl::SetDeviceSource(c.metal ? fakemetal::CapableDevice : nullptr);
    {
      // The enclosing braces end the loop, and the decoder with it, before the count of live Metal
      // objects is read. After them imp no longer points at anything.
      auto loop = Configured(ConfigText(4, c.gpu, c.device));
      EXPECT_EQ(imp->taskQueue->threads, 4);
      EXPECT_EQ(imp->RocketCount(), c.rocketCount);
      EXPECT_EQ(imp->metal != nullptr, c.metalSetUp);
      EXPECT_EQ(imp->gpuDecoder != nullptr, c.openClDecoder);
      Reply open = rawtest::OpenReply(*loop, Clip("a.r3d"));
      ASSERT_EQ(open.text, "");
      for (int frame : {0, 1, 2}) {  // two cards take turns
        Reply r = Frame(*loop, open.h.clip, frame, 1);
        ASSERT_EQ(r.text, "");
        EXPECT_EQ(PairValue(r, "red_decoded_by"), c.way);
        // Two frames are stored and frame 2 is expected to show the first one's picture again,
        // hence the remainder.
        EXPECT_EQ(r.pixels, Expected(faker3d::Pattern(8, 4, frame % 2), 1));
      }
    }
    EXPECT_EQ(fakemetal::Live, 0) << "the Metal set-up is taken down with the decoder";
  }
  // A device that lacks the feature set is no Metal device.
  mtl::SetDeviceSource(fakemetal::IncapableDevice);
  // 8 asks for Metal, so only the device's missing feature set can leave metal null here.
  auto loop = Configured(ConfigText(2, 8));
  EXPECT_EQ(imp->metal, nullptr);
}

TEST_F(RedTest, WorkersAreAtLeastOneAndAConfigurationIsMadeOnce) {
  auto loop = Configured(ConfigText(0, 1));
  // The configured 0 is raised to 1. With no worker the frame request below would wait for ever.
  EXPECT_EQ(imp->taskQueue->threads, 1);
  Reply open = rawtest::OpenReply(*loop, Clip("a.r3d"));
  EXPECT_EQ(Frame(*loop, open.h.clip, 0, 0).text, "");  // answered by the one worker
  EXPECT_EQ(rawtest::ConfigureReply(*loop, ConfigText(4, 1).c_str()), "Already configured");
  // An id that was never given out. It also shows that the loop still serves requests after
  // refusing the second configuration.
  EXPECT_EQ(Frame(*loop, open.h.clip + 1, 0, 0).text, "no such clip");
  EXPECT_EQ(imp->taskQueue->threads, 1);
}

TEST_F(RedTest, OpenGivesNumbersAspectAndIds) {
  auto loop = Configured(ConfigText(2, 1));
  struct Case {
    const char* ratio;  // null: no "clip_aspect_ratio"
    // 4096 / 2160 is the clip's own width over height, expected when the stored ratio is absent,
    // not a number, negative or zero.
    double aspect;
  } cases[] = {{nullptr, 4096.0 / 2160},
               {"2.39", 2.39},
               {"nan", 4096.0 / 2160},
               {"-1", 4096.0 / 2160},
               {"0", 4096.0 / 2160}};
  // Raised before each comparison, so the first clip is checked against 2 and the following ones
  // against consecutive ids.
  int32_t id = 1;
  for (const Case& c : cases) {
    faker3d::ClipFile f;
    f.width = 4096;
    f.height = 2160;
    f.frameCount = 48;
    f.frameRate = 23.976f;
    if (c.ratio) f.meta.push_back({"clip_aspect_ratio", c.ratio});
    // No frames are stored, since the clip is only opened and large pictures would be written for
    // nothing.
    Reply r = rawtest::OpenReply(*loop, Clip("big.r3d", f, 0));
    ASSERT_EQ(r.text, "") << (c.ratio ? c.ratio : "none");
    EXPECT_EQ(r.h.clip, ++id) << "the first clip gets 2";
    EXPECT_EQ(r.h.width, 4096);
    EXPECT_EQ(r.h.height, 2160);
    EXPECT_EQ(r.open.frameCount, 48);
    EXPECT_FLOAT_EQ(r.open.frameRate, 23.976f);
    EXPECT_NEAR(r.open.aspect, c.aspect, 1e-6) << (c.ratio ? c.ratio : "none");
  }
  Reply missing = rawtest::OpenReply(*loop, folder + "/none.r3d");
  EXPECT_EQ(missing.text, "Couldn't open clip");
  EXPECT_EQ(missing.h.clip, -1);
  // A folder cannot be read as a file: the library's own failure, not an end.
  Reply directory = rawtest::OpenReply(*loop, folder);
  EXPECT_EQ(directory.text, "Couldn't open clip");
  EXPECT_EQ(directory.h.clip, -1);
  // A still request is the command, then the parameters, then the path as text, and the refusal
  // comes only after all three were sent.
  loop->Request(ADVCMD_READSTILL, 3);
  loop->Params();
  loop->Text(Clip("s.r3d"));
  Reply still;
  ASSERT_TRUE(loop->ReadReply(ADVCMD_READSTILL, &still));
  EXPECT_EQ(still.text, "Reading still images not supported");
  // The failed ones took no id.
  EXPECT_EQ(rawtest::OpenReply(*loop, Clip("b.r3d")).h.clip, id + 1);
}

TEST_F(RedTest, HostileClipsAreRefusedWithTheirReasons) {
  auto loop = Configured(ConfigText(2, 1));
  // Writes a clip with the given header values and returns the text of the open reply, which is
  // empty when the clip was accepted.
  auto clip = [&](uint32_t w, uint32_t h, uint32_t frames, std::vector<faker3d::Pair> meta = {}) {
    faker3d::ClipFile f;
    f.width = w;
    f.height = h;
    f.frameCount = frames;
    f.frameRate = 24;
    f.meta = std::move(meta);
    return rawtest::OpenReply(*loop, Clip("h.r3d", f, 0)).text;
  };
  EXPECT_EQ(clip(0, 4, 5), "Unusable RED clip size 0 x 4");
  EXPECT_EQ(clip(70000, 4, 5), "Unusable RED clip size 70000 x 4");
  // Each side alone is within the limit, as 65536 x 4 below shows, but the product is 4294967296
  // pixels, past 2 GiB even at one byte each.
  EXPECT_EQ(clip(65536, 65536, 5), "Unusable RED clip size 65536 x 65536");  // past 2 GiB a frame
  // One more than a signed 32-bit count can hold. The message must print it unsigned, and
  // 0x7FFFFFFF on the next line is still accepted.
  EXPECT_EQ(clip(8, 4, 0x80000000u), "Unusable RED frame count 2147483648");
  EXPECT_EQ(clip(8, 4, 0x7FFFFFFF), "");
  EXPECT_EQ(clip(65536, 4, 5), "");
  // Exactly the limit passes and one more fails. All entries share one key, so the limit counts
  // entries and not distinct keys.
  std::vector<faker3d::Pair> many(AdvRedImp::kMaxClipMeta, {"k", "v"});
  EXPECT_EQ(clip(8, 4, 5, many), "");
  many.push_back({"k", "v"});
  EXPECT_EQ(clip(8, 4, 5, many), "Too much RED clip metadata: 1025 entries");
  // Entries are counted from 0, so the long one after "a" is entry 1. 4097 characters are refused
  // and 4096 accepted.
  EXPECT_EQ(clip(8, 4, 5, {{"a", "1"}, {"long", std::string(4097, 'x')}}),
            "RED clip metadata entry 1 is too long");
  EXPECT_EQ(clip(8, 4, 5, {{"long", std::string(4096, 'x')}}), "");
}

TEST_F(RedTest, CpuFramesAtEveryDepthAndWidth) {
  auto loop = Configured(ConfigText(3, 1));
  // At 1001 pixels a 16-bit row is 6006 bytes and is padded to 6016 in the decode buffer. The
  // expected pixels have no padding, so any left in the reply would shift the second row.
  for (uint32_t width : {8u, 1001u}) {
    faker3d::ClipFile f;
    f.width = width;
    f.height = 3;
    f.frameCount = 4;
    f.frameRate = 24;
    Reply open = rawtest::OpenReply(*loop, Clip("w.r3d", f));
    ASSERT_EQ(open.text, "");
    struct Case {
      // The depth asked for and the pixel format the reply must name: 3 is answered like 2, and -1
      // like 1.
      int depth, wire;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 1}};
    for (const Case& c : cases) {
      Reply r = Frame(*loop, open.h.clip, 3, c.depth);
      ASSERT_EQ(r.text, "") << c.depth;
      EXPECT_EQ(r.h.pixelFormat, c.wire) << c.depth;
      EXPECT_EQ(r.h.width, static_cast<int32_t>(width));
      EXPECT_EQ(r.pixels, Expected(faker3d::Pattern(width, 3, 1), c.depth < 0    ? 1
                                                                  : c.depth == 3 ? 2
                                                                                 : c.depth))
          << "width " << width << " depth " << c.depth;
    }
    // The CPU table has no format for depth 4. The refusal still names the clip, so the client can
    // tell which request failed.
    Reply refused = Frame(*loop, open.h.clip, 0, 4);
    EXPECT_EQ(refused.text, "Unusable RED CPU format");
    EXPECT_EQ(refused.h.clip, open.h.clip);
  }
}

TEST_F(RedTest, MetalFramesGiveHalfAtDepthsTwoAndThreeElse16Bits) {
  mtl::SetDeviceSource(fakemetal::CapableDevice);
  {
    auto loop = Configured(ConfigText(2, 8));
    ASSERT_TRUE(imp->metal);
    Reply open = rawtest::OpenReply(*loop, Clip("a.r3d"));
    struct Case {
      // Metal has no 8-bit answer, so depth 0 comes back as 16 bits, and depth 5, which the CPU
      // refuses, does too.
      int depth, wire;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {5, 1}};
    for (const Case& c : cases) {
      Reply r = Frame(*loop, open.h.clip, 1, c.depth);
      ASSERT_EQ(r.text, "") << c.depth;
      EXPECT_EQ(r.h.pixelFormat, c.wire) << c.depth;
      // The wire code serves as Expected's depth, because 1 and 2 mean the same layouts in both.
      EXPECT_EQ(r.pixels, Expected(faker3d::Pattern(8, 4, 1), c.wire)) << c.depth;
      EXPECT_EQ(PairValue(r, "red_decoded_by"), "metal");
    }
  }
  EXPECT_EQ(fakemetal::Live, 0) << "every Metal buffer and command buffer was released";
}

TEST_F(RedTest, HdrxClipsBlendTheirTracksByTheExposureOffset) {
  // An OpenCL device is there and allowed, so "cpu" below comes from the clip being HDRx and not
  // from a lack of hardware.
  setenv("QM_FAKER3D_OPENCL", "1", 1);
  auto loop = Configured(ConfigText(2, 3));
  ASSERT_TRUE(imp->gpuDecoder);
  faker3d::ClipFile f;
  f.width = 8;
  f.height = 4;
  f.frameCount = 5;
  f.frameRate = 24;
  f.tracks = 2;
  f.meta = {{"hdr_mode", "2"}};
  Reply open = rawtest::OpenReply(*loop, Clip("x.r3d", f, 1));
  ASSERT_EQ(open.text, "");
  // Seeds 0 and 10 are what Clip gives tracks 0 and 1 of its first frame.
  const std::vector<uint16_t> a = faker3d::Pattern(8, 4, 0), x = faker3d::Pattern(8, 4, 10);
  auto blended = [&](float blend) {
    std::vector<uint16_t> out(a.size());
    // Uses the fake's own blending, so what is under test is the blend value the decoder passes,
    // not the mixing arithmetic.
    for (size_t i = 0; i < a.size(); ++i) out[i] = faker3d::Blend(a[i], x[i], blend);
    return out;
  };
  struct Case {
    double offset;
    std::vector<uint16_t> want;
  } cases[] = {{20, a}, {10, a}, {-15, x}, {3, blended(0.3f)}, {0, blended(0)}};
  // The offset is divided by 10 and held within one: 20 and 10 both give 1, which is track 0
  // alone, -15 gives -1, track 1 alone, and 3 gives 0.3.
  for (const Case& c : cases) {
    Reply r = Frame(*loop, open.h.clip, 0, 1, c.offset);
    ASSERT_EQ(r.text, "") << c.offset;
    EXPECT_EQ(PairValue(r, "red_decoded_by"), "cpu") << "HDRx clips decode on the CPU";
    EXPECT_EQ(r.pixels, Expected(c.want, 1)) << c.offset;
  }
  // With "hdr_mode" 1 two tracks are not HDRx: track 0, on the OpenCL decoder.
  f.meta = {{"hdr_mode", "1"}};
  Reply plain = rawtest::OpenReply(*loop, Clip("p.r3d", f, 1));
  // The offset of 3 must have no effect on a clip that is not HDRx.
  Reply r = Frame(*loop, plain.h.clip, 0, 1, 3);
  EXPECT_EQ(PairValue(r, "red_decoded_by"), "opencl 1");
  EXPECT_EQ(r.pixels, Expected(a, 1));
}

TEST_F(RedTest, FramesCarryClipFrameAndDerivedMetadataWithTheChosenTimecode) {
  struct Case {
    int select;
    // The three timecodes differ, so a wrong choice shows. In the last row the first two are empty
    // and the edge code has to fill in.
    const char *def, *abs, *edge, *want;
  } cases[] = {
      {1, "01:00:00:00", "", "03:00:00:00", "01:00:00:00"},
      {2, "01:00:00:00", "02:00:00:00", "03:00:00:00", "03:00:00:00"},
      {5, "", "", "03:00:00:00", "03:00:00:00"},
  };
  for (const Case& c : cases) {
    // A decoder accepts only one configuration, so each timecode choice needs a loop of its own.
    auto loop = Configured(ConfigText(2, 1, 0, c.select));
    faker3d::ClipFile f;
    f.width = 8;
    f.height = 4;
    f.frameCount = 5;
    f.frameRate = 24;
    f.meta = {{"lens_aperture", "28"},    {"exposure_time", "20833"}, {"framerate", "24"},
              {"local_date", "20240308"}, {"local_time", "142530"},   {"iso", "800"}};
    faker3d::StoredFrame s;
    s.defaultTc = c.def;
    s.absoluteTc = c.abs;
    s.edgeTc = c.edge;
    // Repeats the clip's "iso" with another value to check which one wins, and adds a key the clip
    // lacks.
    s.meta = {{"iso", "1600"}, {"lens_focal_length", "35"}};
    s.rgb[0] = faker3d::Pattern(8, 4, 0);
    f.frames.push_back(s);
    Reply open = rawtest::OpenReply(*loop, Clip("m.r3d", f, 1));
    Reply r = Frame(*loop, open.h.clip, 0, 0);
    ASSERT_EQ(r.text, "");
    EXPECT_EQ(PairValue(r, "timecode"), c.want) << c.select;
    EXPECT_EQ(PairValue(r, "red_iso"), "1600") << "the frame's own pair replaces the clip's";
    // The derived value follows the merged pairs, so it too is the frame's 1600 and not the clip's
    // 800.
    EXPECT_EQ(PairValue(r, "iso"), "1600");
    EXPECT_EQ(PairValue(r, "fnumber"), "2.8");
    EXPECT_EQ(PairValue(r, "exposure"), "0.020833");
    // Shutter angle from exposure time and frame rate: 0.020833 s * 24 * 360 = 179.997 degrees.
    EXPECT_EQ(PairValue(r, "shutter"), "179.997");
    EXPECT_EQ(PairValue(r, "shootDate"), "2024-03-08");
    EXPECT_EQ(PairValue(r, "shootTime"), "14:25:30");
    EXPECT_EQ(PairValue(r, "focal"), "35");
  }
}

TEST_F(RedTest, FailuresNameTheClipGiveTheBufferBackAndLeaveTheClipUsable) {
  struct Case {
    int gpu;
    bool metal;
    const char* fault;
    const char* text;
    // Rows leave this out when a buffer was taken before the failure. The row-bytes fault strikes
    // before that and gives 0.
    int pooled = 1;  // buffers in the pool afterwards
  } cases[] = {
      {1, false, "decode", "Couldn't decode RED frame data"},
      {16, false, "decode", "Couldn't decode RED frame data"},
      {16, false, "submit", "Couldn't submit RED frame decode"},
      {16, false, "rowbytes", "Unusable RED Rocket row bytes 8", 0},  // none taken
      {2, false, "decode", "Couldn't decode RED frame data"},
      {2, false, "submit", "Couldn't submit RED GPU decode job"},
      {8, true, "decode", "Callback status 9"},
      {8, true, "submit", "Failed to start decompression 4"},
      {8, true, "resultsize", "bad ResultFrameSize 1024 512"},
      {8, true, "rawsize", "Failed to start decompression 4"},  // no block past 2 GiB
      {1, false, "framemeta", "Too much RED frame metadata"},
      {16, false, "framemeta", "Too much RED frame metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gpu) + " " + c.fault);
    // A card and an OpenCL device are present in each case, and the case's GPU number alone
    // decides which is used.
    setenv("QM_FAKER3D_ROCKETS", "1", 1);
    setenv("QM_FAKER3D_OPENCL", "1", 1);
    mtl::SetDeviceSource(c.metal ? fakemetal::CapableDevice : nullptr);
    auto loop = Configured(ConfigText(1, c.gpu));  // one worker: one task at a time
    Reply open = rawtest::OpenReply(*loop, Clip("a.r3d"));
    // Set only after the open, so that the fault hits the frames and not the opening of the clip.
    setenv("QM_FAKER3D_FAULT", c.fault, 1);
    // Two failures in a row show the reuse: with one worker the second task starts after the first
    // gave its buffer back, so the pool ends at 1 and not 2.
    for (int i = 0; i < 2; ++i) {
      Reply r = Frame(*loop, open.h.clip, i, 1);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(r.h.clip, open.h.clip);
      EXPECT_EQ(r.h.width, 0);
      EXPECT_TRUE(r.pairs.empty());
    }
    // The failed frames' buffer went back (one reused) once their tasks
    // ended, and the clip still serves.
    TaskQueue::WaitIdle(imp->taskQueue);
    EXPECT_EQ(OpenedClip(*loop)->PoolCount(), c.pooled);
    unsetenv("QM_FAKER3D_FAULT");
    Reply good = Frame(*loop, open.h.clip, 2, 1);
    EXPECT_EQ(good.text, "");
    EXPECT_EQ(good.pixels, Expected(faker3d::Pattern(8, 4, 0), 1));
    // A frame past the clip's end is the library's to refuse.
    EXPECT_EQ(Frame(*loop, open.h.clip, 5, 1).text.empty(), false);
  }
}

TEST(RedPool, HandsBackTheNewestBufferAndMakesOneWhenEmpty) {
  // The pool needs neither a server nor the library. The decoder is declared first so that it
  // outlives the clip that refers to it.
  AdvRedImp imp(nullptr, "");
  AdvRedClip clip(&imp);
  // The arguments are the block's size, its alignment and whether an event is wanted.
  RedFrameBuffer* a = clip.GetBuffer(1024, 512, false);
  RedFrameBuffer* b = clip.GetBuffer(1024, 512, true);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b) << "two tasks at once get two buffers";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a->data) % 512, 0u);
  EXPECT_EQ(a->event, nullptr);
  EXPECT_NE(b->event, nullptr);
  clip.ReturnBuffer(a);
  clip.ReturnBuffer(b);
  EXPECT_EQ(clip.PoolCount(), 2);
  RedFrameBuffer* newest = clip.GetBuffer(1024, 512, false);
  EXPECT_EQ(newest, b);
  void* kept = newest->data;
  clip.ReturnBuffer(newest);
  // This takes b out again without naming the result, which leaves only a in the pool for the next
  // request.
  EXPECT_EQ(clip.GetBuffer(1024, 512, true)->data, kept) << "same size: the block stays";
  // a was made with 1024 bytes, alignment 512 and no event. The same object comes back with its
  // block and event brought up to the new request.
  RedFrameBuffer* older = clip.GetBuffer(4096, 1024, true);  // the other one, remade
  EXPECT_EQ(older, a);
  EXPECT_EQ(older->size, 4096);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(older->data) % 1024, 0u);
  EXPECT_NE(older->event, nullptr);
  EXPECT_EQ(clip.PoolCount(), 0);
  EXPECT_EQ(clip.GetBuffer(0, 512, false), nullptr) << "no block, no buffer";
  // Both buffers are out at this point: older is a, and b was taken by the check of the kept
  // block.
  clip.ReturnBuffer(older);
  clip.ReturnBuffer(b);
}

TEST_F(RedTest, ManyFramesInFlightThenCloseAndEnd) {
  setenv("QM_FAKER3D_ROCKETS", "2", 1);
  auto loop = Configured(ConfigText(4, 17));
  Reply open = rawtest::OpenReply(*loop, Clip("a.r3d"));
  ASSERT_EQ(open.text, "");
  // All twelve requests are sent before a reply is read, so the four workers have frames to decode
  // at the same time.
  for (int i = 0; i < 12; ++i) {
    loop->Request(ADVCMD_GETFRAME, i, open.h.clip, i % 5);
    loop->Params(1);
  }
  std::vector<bool> answered(12);
  for (int i = 0; i < 12; ++i) {
    Reply r;
    ASSERT_TRUE(loop->ReadReply(ADVCMD_GETFRAME, &r));
    ASSERT_EQ(r.text, "");
    // Checked before the slot is used as an index. Replies may come in any order, so the slot and
    // not i tells which frame this is.
    ASSERT_TRUE(r.h.slot >= 0 && r.h.slot < 12);
    answered[static_cast<size_t>(r.h.slot)] = true;
    // The request for slot s asked for frame s % 5, and two pictures are stored: slot 8 is frame 3
    // and shows picture 1.
    EXPECT_EQ(r.pixels, Expected(faker3d::Pattern(8, 4, (r.h.slot % 5) % 2), 1));
  }
  // Twelve replies came, so a slot answered twice would leave another unmarked and the count below
  // 12.
  EXPECT_EQ(std::count(answered.begin(), answered.end(), true), 12);
  TaskQueue::WaitIdle(imp->taskQueue);
  // A buffer is made only when the pool is empty, and four workers hold at most four at once.
  EXPECT_LE(OpenedClip(*loop)->PoolCount(), 4) << "no more buffers than frames at once";
  // Closed with frames queued: the clip waits for its tasks.
  for (int i = 0; i < 6; ++i) {
    loop->Request(ADVCMD_GETFRAME, i, open.h.clip, i % 5);
    loop->Params(0);
  }
  // Sent straight behind the six frame requests, with none of their replies read yet.
  loop->Request(ADVCMD_CLOSE, 7, open.h.clip);
  int frames = 0;
  for (;;) {
    Reply r;
    ASSERT_TRUE(loop->ReadReply(ADVCMD_GETFRAME, &r));
    // The close's reply ends the loop, so frames counts just the answers that came before it.
    if (r.h.command == ADVCMD_CLOSE) break;
    ++frames;
  }
  EXPECT_EQ(frames, 6) << "every queued frame answered before the close";
  // Frames still queued at the session's end finish first.
  Reply again = rawtest::OpenReply(*loop, Clip("b.r3d"));
  for (int i = 0; i < 8; ++i) {
    loop->Request(ADVCMD_GETFRAME, i, again.h.clip, i % 5);
    loop->Params(2);
  }
  // The eight frames' replies are not read; the check is that the session still comes to its end
  // with that work queued.
  loop->Request(ADVCMD_QUIT, 0);
  EXPECT_TRUE(loop->Ended());
}

// A helper runs where there is no display.
TEST(RedHost, LinksNoWindowSystem) { rawtest::ExpectNoWindowSystem(QM_R3D_HOST); }

}  // namespace
