// brawhost's decoder over the test library at the Blackmagic RAW library's
// place in the test bundle, driven through the command loop; and the helper
// program without the library.
#include "rawhost/braw/bmdimp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "rawhost/braw/bmdlibs.h"
#include "rawhost/braw/tests/fakebrawfile.h"
#include "rawhost/tests/netfixture.h"
#include "testing/testutil.h"

namespace {

using rawtest::Loop;
using rawtest::Record;
using rawtest::PairValue;
using rawtest::Reply;

// Runs a decoder inside a command loop, with the test library steered through two environment
// variables. A test sets the pipelines, calls Start(), configures, opens a clip and then asks for
// frames.
class BrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CPU is the one working pipeline unless a test says otherwise. The fault is cleared here
    // because a failed ASSERT leaves a test early and would pass its fault on to the next.
    setenv("QM_FAKEBRAW_PIPES", "c", 1);
    unsetenv("QM_FAKEBRAW_FAULT");
    folder = TestFolder();
  }
  std::unique_ptr<Loop> Start() {
    const BmdLibrary lib = BindBmdLibrary(QM_BRAW_FRAMEWORKS);
    EXPECT_TRUE(lib.Bound()) << lib.missing;
    // lib is captured by value, so the callback does not depend on the local that ends with
    // Start(). The callback also sets imp, which therefore belongs to the newest loop and must not
    // be used once that loop is gone.
    return std::make_unique<Loop>(&rec, [lib, this](AdvNetServer* s) {
      IBlackmagicRawFactory* factory = lib.createFactory();
      IBlackmagicRaw* codec = nullptr;
      factory->CreateCodec(&codec);
      imp = new AdvBmdImp(s, factory, codec, lib.variant);
      return imp;
    });
  }
  std::string Configure(Loop& loop, const char* text) { return rawtest::ConfigureReply(loop, text); }
  Reply Open(Loop& loop, const std::string& path) { return rawtest::OpenReply(loop, path); }
  Reply Frame(Loop& loop, int32_t clip, int32_t frame, int32_t depth, int32_t slot = 2) {
    // Waits for the reply before returning, so frames asked for through this helper come one at a
    // time. Tests that need several in flight send their requests themselves.
    loop.Request(ADVCMD_GETFRAME, slot, clip, frame);
    loop.Params(depth);
    Reply r;
    EXPECT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &r));
    return r;
  }
  // A clip (8 x 4, 5 frames, unless given) with at least two stored frames.
  std::string Clip(const char* name, fakebraw::ClipFile c = {}) {
    // A rate of 0 marks the default argument. A test that passes its own clip must give a rate, or
    // its size and length are overwritten here.
    if (!c.frameRate) {  // no clip given
      c.width = 8;
      c.height = 4;
      c.frameCount = 5;
      c.frameRate = 25;
    }
    // Frames the test supplied stay in front, and the added ones take their index as pattern seed
    // and last timecode digit, so replies can be told apart.
    for (uint32_t i = c.frames.size(); i < 2; ++i)
      c.frames.push_back({"01:00:00:0" + std::to_string(i), {}, fakebraw::Pattern(c.width, c.height, i)});
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(fakebraw::WriteClip(path, c));
    return path;
  }

  // Handed to each loop by address; as a fixture member it outlives the loops, which are local to
  // the test bodies.
  Record rec;
  AdvBmdImp* imp = nullptr;  // owned by the loop's server
  std::string folder;
};

TEST_F(BrawTest, ConfigureTriesMetalOpenClCpuInTurn) {
  // The first number of the text picks the pipeline. -1 tries 8, 2 and 1 and keeps the first that
  // works, so "oc" ends at 2 and "moc" at 8. 9 tries 8 and then 1, while a plain 8 has nothing to
  // fall back on and fails with "c".
  struct Case {
    const char* pipes;  // the pipelines that work
    const char* text;
    const char* reply;
    uint32_t pipeline;
  } cases[] = {
      {"c", "3,10,1", "", 1},   {"mc", "9,10,1", "", 8},  {"c", "-1,10,1", "", 1},
      {"oc", "-1,10,1", "", 2}, {"moc", "-1,10,1", "", 8}, {"c", "", "", 1},
      {"c", "abc", "", 1},      {"c", "9,10,1", "", 1},  // Metal or else the CPU
      {"c", "8,10,1", "Couldn't configure gpu/cpu", 8},
      {"moc", "4,10,1", "Couldn't configure gpu/cpu", 4},
  };
  for (const Case& c : cases) {
    setenv("QM_FAKEBRAW_PIPES", c.pipes, 1);
    auto loop = Start();
    EXPECT_EQ(Configure(*loop, c.text), c.reply) << c.pipes << " " << c.text;
    // After a failure this still gives the pipeline that was asked for, 8 or 4 in the table.
    EXPECT_EQ(imp->Pipeline(), c.pipeline) << c.pipes << " " << c.text;
    if (*c.reply) {
      EXPECT_FALSE(imp->IsAvailable());
      // Unavailable from then on, whatever the text.
      EXPECT_EQ(Configure(*loop, "1,10,1"), "Couldn't configure gpu/cpu");
      // The clip is well formed, so the message can only stem from the failed configuration.
      EXPECT_EQ(Open(*loop, Clip("a.braw")).text, "Couldn't configure gpu/cpu");
    }
  }
}

TEST_F(BrawTest, EveryGpuModeOfThePreferencesConfiguresOnACpuOnlyMachine) {
  // The choices of the "GPU Mode" preference, with the fewest and most buffers.
  for (const char* text : {"-1,1,1", "1,64,1", "3,10,0", "9,10,1"}) {
    // A new loop for each text keeps one configuration from carrying over into the next.
    auto loop = Start();
    EXPECT_EQ(Configure(*loop, text), "") << text;
    EXPECT_EQ(imp->Pipeline(), 1u) << text;
  }
}

TEST_F(BrawTest, ConfigureKeepsWhatDoesNotParseAndNeedsOneBuffer) {
  auto loop = Start();
  ASSERT_EQ(Configure(*loop, ""), "");
  // An empty text leaves the defaults in place, which are the starting point for the rows below.
  EXPECT_EQ(imp->GpuBufferCount(), 12);
  EXPECT_TRUE(imp->IgnoreAspect());
  struct Case {
    const char* text;
    int32_t buffers;
    bool ignore;
  } cases[] = {{"1,5,0", 5, false}, {"1", 5, false}, {"1,0,1", 1, true},
               {"1,-7", 1, true},   {"1,2000000000", AdvBmdImp::kMaxGpuBuffers, true}};
  // The rows build on each other, since one loop takes them in turn: "1" keeps the 5 and false of
  // the row before it, and "1,-7" keeps the true set by "1,0,1". Counts are brought into range, 0
  // and -7 up to 1 and 2000000000 down to kMaxGpuBuffers. Moving a row changes what the later ones
  // expect.
  for (const Case& c : cases) {
    ASSERT_EQ(Configure(*loop, c.text), "") << c.text;
    EXPECT_EQ(imp->GpuBufferCount(), c.buffers) << c.text;
    EXPECT_EQ(imp->IgnoreAspect(), c.ignore) << c.text;
  }
}

TEST_F(BrawTest, OpenGivesNumbersAndAspect) {
  auto loop = Start();
  ASSERT_EQ(Configure(*loop, "1,10,0"), "");
  // The picture is 8 x 4, so 2.0 is the fallback taken from its size. A zero divisor, a text that
  // is no ratio, an empty one and a negative side all end there.
  struct Case {
    const char* ratio;
    double aspect;
  } cases[] = {{"16:9", 16.0 / 9}, {"2.39:1", 2.39}, {"1:0", 2.0}, {"abc", 2.0}, {"", 2.0},
               {"-4:3", 2.0}};
  int32_t id = 1;
  for (const Case& c : cases) {
    fakebraw::ClipFile f{8, 4, 5, 23.976f, {{"aspect_ratio", fakebraw::TextValue(c.ratio)}}, {}};
    Reply r = Open(*loop, Clip("a.braw", f));
    ASSERT_EQ(r.text, "") << c.ratio;
    // id is raised before it is compared, so numbers run on as 2, 3, 4 even though each round
    // opens the same path and closes nothing.
    EXPECT_EQ(r.h.clip, ++id) << "the first clip gets 2";
    EXPECT_EQ(r.h.width, 8);
    EXPECT_EQ(r.h.height, 4);
    EXPECT_EQ(r.open.frameCount, 5);
    EXPECT_FLOAT_EQ(r.open.frameRate, 23.976f);
    EXPECT_NEAR(r.open.aspect, c.aspect, 1e-6) << c.ratio;
  }
  // With the aspect ignored, pixels are square.
  ASSERT_EQ(Configure(*loop, "1,10,1"), "");
  fakebraw::ClipFile wide{8, 4, 5, 25, {{"aspect_ratio", fakebraw::TextValue("16:9")}}, {}};
  EXPECT_NEAR(Open(*loop, Clip("w.braw", wide)).open.aspect, 2.0, 1e-6);
}

TEST_F(BrawTest, OpenRefusesWhatItCannotServe) {
  auto loop = Start();
  ASSERT_EQ(Configure(*loop, "1,10,1"), "");
  // 2^31 frames are one more than a signed 32-bit count can hold; 2^31 - 1, tried next, is the
  // largest that opens.
  fakebraw::ClipFile longest{8, 4, uint64_t{1} << 31, 25, {}, {}};
  EXPECT_EQ(Open(*loop, Clip("long.braw", longest)).text, "No clip length");
  fakebraw::ClipFile lastCount{8, 4, (uint64_t{1} << 31) - 1, 25, {}, {}};
  EXPECT_EQ(Open(*loop, Clip("last.braw", lastCount)).text, "");
  fakebraw::ClipFile empty{0, 4, 5, 25, {}, {}};
  EXPECT_EQ(Open(*loop, Clip("empty.braw", empty)).text, "No clip width");
  Reply missing = Open(*loop, folder + "/none.braw");
  EXPECT_EQ(missing.text, "Failed to open IBlackmagicRawClip!");
  EXPECT_EQ(missing.h.clip, -1);
  // A folder cannot be read as a file: the library's own failure, not an end.
  Reply directory = Open(*loop, folder);
  EXPECT_EQ(directory.text, "Failed to open IBlackmagicRawClip!");
  EXPECT_EQ(directory.h.clip, -1);

  // The path given is that of a valid clip, so the refusal is due to the command and not to the
  // file.
  loop->Request(ADVCMD_READSTILL, 3);
  loop->Params();
  loop->Text(Clip("s.braw"));
  Reply still;
  ASSERT_TRUE(loop->ReadReply(ADVCMD_READSTILL, &still));
  EXPECT_EQ(still.text, "Reading still images not supported");
}

// The container's 16-bit RGB as the reply's BGR at 8 or 16 bits.
std::vector<uint8_t> Expected(const std::vector<uint16_t>& rgb, bool sixteen) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < rgb.size(); i += 3)
    for (int c = 2; c >= 0; --c) {
      // The channel index runs from 2 down to 0, which turns RGB into BGR. At 8 bits the low byte
      // is dropped without rounding: 0x12FF gives 0x12. At 16 bits the low byte goes first, giving
      // FF 12.
      const uint16_t v = rgb[i + static_cast<size_t>(c)];
      if (sixteen) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
      } else {
        out.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
  return out;
}

TEST_F(BrawTest, FramesCarryTheContainersPixelsOnCpuAndGpu) {
  // Just one pipeline works in each round, so the -1 in the configuration has to settle on that
  // one.
  for (const char* pipes : {"c", "m", "o"}) {
    setenv("QM_FAKEBRAW_PIPES", pipes, 1);
    auto loop = Start();
    ASSERT_EQ(Configure(*loop, "-1,1,1"), "");
    Reply open = Open(*loop, Clip("a.braw"));
    ASSERT_EQ(open.text, "");
    for (int depth : {0, 1}) {
      for (int frame : {0, 3}) {  // stored frame 1 again
        Reply r = Frame(*loop, open.h.clip, frame, depth);
        ASSERT_EQ(r.text, "") << pipes;
        EXPECT_EQ(r.h.clip, open.h.clip);
        EXPECT_EQ(r.h.width, 8);
        // Clip() stores two frames and the library repeats them, so frame 3 carries the pixels and
        // timecode of stored frame 3 % 2 = 1.
        EXPECT_EQ(r.pixels, Expected(fakebraw::Pattern(8, 4, frame % 2), depth == 1))
            << pipes << " depth " << depth << " frame " << frame;
        EXPECT_EQ(PairValue(r, "timecode"), "01:00:00:0" + std::to_string(frame % 2));
      }
    }
    // A frame the library refuses leaves the clip usable.
    EXPECT_EQ(Frame(*loop, open.h.clip, 5, 0).text, "Failed to create IBlackmagicRawJob!");
    // The clip's frames run from 0 to 4, so 5 was one past the end. With one buffer configured,
    // this request also shows that the refusal kept none back.
    EXPECT_EQ(Frame(*loop, open.h.clip, 1, 0).text, "");
  }
}

TEST_F(BrawTest, FrameMetadataBeatsTheClipsAndDerivesLensKeys) {
  auto loop = Start();
  ASSERT_EQ(Configure(*loop, "1,10,1"), "");
  using fakebraw::TextValue;
  fakebraw::ClipFile c{8, 4, 5, 25,
                       {{"aperture", TextValue("T2.8")},
                        {"focal_length", TextValue("25mm")},
                        {"iso", fakebraw::ScalarValue<uint32_t>(5, 800)},
                        {"lut", fakebraw::ArrayValue<float>(6, {1, 2.5f, 3})}},
                       {}};
  // Becomes frame 0. Its aperture competes with the clip's T2.8, while focal_length, iso and lut
  // are given by the clip alone and must still reach the reply.
  c.frames.push_back({"",
                      {{"aperture", TextValue("T1.5")},
                       {"anamorphic", TextValue("2x")},
                       {"shutter_type", TextValue("Speed")},
                       {"shutter_value", TextValue("1/48")}},
                      fakebraw::Pattern(8, 4, 0)});
  Reply open = Open(*loop, Clip("m.braw", c));
  ASSERT_EQ(open.text, "");
  Reply r = Frame(*loop, open.h.clip, 0, 0);
  ASSERT_EQ(r.text, "");
  EXPECT_EQ(PairValue(r, "aperture"), "T1.5");
  // The derived keys follow the merged pairs: fnumber comes from the frame's T1.5 and not the
  // clip's T2.8, focal from the clip's 25mm, and exposure from 1/48 = 0.0208, shown with three
  // decimals.
  EXPECT_EQ(PairValue(r, "fnumber"), "1.5");
  EXPECT_EQ(PairValue(r, "focal"), "25");
  EXPECT_EQ(PairValue(r, "anamorphicSqueeze"), "2");
  EXPECT_EQ(PairValue(r, "exposure"), "0.021");
  EXPECT_EQ(PairValue(r, "iso"), "800");
  EXPECT_EQ(PairValue(r, "lut"), "(1,2.5,3)");
  EXPECT_EQ(PairValue(r, "timecode"), "<none>");  // an empty timecode is left out
}

TEST_F(BrawTest, ImagesThatCannotBeCheckedAreRefusedAndGiveTheirBufferBack) {
  // In the "size" row, 8 pixels of 4 bytes make a stride of 32 and 4 rows make 128, while the
  // buffer reports 20000 bytes more. The type and format codes appear in stored order, hence
  // "p23f".
  struct Case {
    const char* fault;
    const char* pipes;
    const char* text;
  } cases[] = {
      {"type", "c", "Unsupported resource type bzyx"},
      {"height", "c", "Can't verify width/height/format/etc of the image."},
      {"format", "c", "Unsupported image format p23f"},
      {"size", "c", "Wrong data size: stride 32 hei 4 gives 128 vs buffer 20128\n"},
      {"create", "m", "Couldn't create temporary output buffer"},
      {"copy", "o", "Couldn't copy to output resource"},
  };
  for (const Case& c : cases) {
    setenv("QM_FAKEBRAW_PIPES", c.pipes, 1);
    auto loop = Start();
    ASSERT_EQ(Configure(*loop, "-1,1,1"), "");  // one buffer: a lost token would stall
    Reply open = Open(*loop, Clip("a.braw"));
    // Set after the open, so that the fault meets the frame requests and not the steps before
    // them.
    setenv("QM_FAKEBRAW_FAULT", c.fault, 1);
    for (int i = 0; i < 2; ++i) {
      Reply r = Frame(*loop, open.h.clip, i, 0);
      EXPECT_EQ(r.text, c.text) << c.fault;
      EXPECT_EQ(r.h.clip, open.h.clip);
      // A failed frame still names its clip, but brings neither a picture nor metadata.
      EXPECT_EQ(r.h.width, 0);
      EXPECT_TRUE(r.pairs.empty());
    }
    unsetenv("QM_FAKEBRAW_FAULT");
    EXPECT_EQ(Frame(*loop, open.h.clip, 2, 0).text, "") << c.fault;
  }
}

TEST_F(BrawTest, WithOneBufferASecondGpuFrameWaitsForTheFirstReply) {
  setenv("QM_FAKEBRAW_PIPES", "m", 1);
  auto loop = Start();
  ASSERT_EQ(Configure(*loop, "9,1,1"), "");
  Reply open = Open(*loop, Clip("a.braw"));
  ASSERT_EQ(open.text, "");
  // The library holds the first frame's copy until another buffer is asked
  // for (or 200 ms) and refuses a second buffer alive at once: a frame that
  // did not wait for the first one's buffer fails.
  setenv("QM_FAKEBRAW_FAULT", "single", 1);
  // Both requests go out before any reply is read; otherwise the second could never meet the first
  // one's buffer.
  for (int i = 0; i < 2; ++i) {
    loop->Request(ADVCMD_GETFRAME, i, open.h.clip, i);
    loop->Params(1);
  }
  for (int i = 0; i < 2; ++i) {
    Reply r;
    ASSERT_TRUE(loop->ReadReply(ADVCMD_GETFRAME, &r));
    EXPECT_EQ(r.text, "") << "slot " << r.h.slot;
    // The replies may come in either order. Slot i asked for frame i, so the slot tells which
    // pixels to expect.
    EXPECT_EQ(r.pixels, Expected(fakebraw::Pattern(8, 4, r.h.slot % 2), true));
  }
  unsetenv("QM_FAKEBRAW_FAULT");
}

TEST_F(BrawTest, ManyFramesInFlightThenCloseAndEnd) {
  setenv("QM_FAKEBRAW_PIPES", "m", 1);
  auto loop = Start();
  ASSERT_EQ(Configure(*loop, "9,1,1"), "");  // one buffer: GPU frames take turns
  Reply open = Open(*loop, Clip("a.braw"));
  ASSERT_EQ(open.text, "");
  // Slot i asks for frame i % 5 at depth i % 2, so slot 5 wraps round to frame 0 at 16 bits.
  for (int i = 0; i < 6; ++i) {
    loop->Request(ADVCMD_GETFRAME, i, open.h.clip, i % 5);
    loop->Params(i % 2);
  }
  std::vector<bool> answered(6);
  for (int i = 0; i < 6; ++i) {
    Reply r;
    ASSERT_TRUE(loop->ReadReply(ADVCMD_GETFRAME, &r));
    ASSERT_EQ(r.text, "");
    const int slot = r.h.slot;
    ASSERT_TRUE(slot >= 0 && slot < 6);
    answered[static_cast<size_t>(slot)] = true;
    // Rebuilds the request from the slot alone. The inner % 5 matters for slot 5: it asked for
    // frame 0, so stored frame 0 is right, where 5 % 2 would name stored frame 1.
    EXPECT_EQ(r.pixels, Expected(fakebraw::Pattern(8, 4, (slot % 5) % 2), slot % 2 == 1));
  }
  // Six replies could still include one slot twice; six marked slots prove that each request got
  // its own.
  EXPECT_EQ(std::count(answered.begin(), answered.end(), true), 6);
  // Closed right after the last reply: the clip waits for its callbacks.
  loop->Request(ADVCMD_CLOSE, 7, open.h.clip);
  Reply closed;
  ASSERT_TRUE(loop->ReadReply(ADVCMD_CLOSE, &closed));
  EXPECT_EQ(closed.h.clip, open.h.clip);
  // Frames still in flight at the session's end are finished first.
  Reply again = Open(*loop, Clip("b.braw"));
  // The replies to these frames are not read here: the quit follows at once, while jobs may still
  // be running.
  for (int i = 0; i < 4; ++i) {
    loop->Request(ADVCMD_GETFRAME, i, again.h.clip, i);
    loop->Params(1);
  }
  loop->Request(ADVCMD_QUIT, 0);
  EXPECT_TRUE(loop->Ended());
}

TEST(BrawHost, WithoutTheLibraryOrAClientEnds) {
  // The built helper has no Frameworks beside it, and nothing listens on
  // the port it would tell why on.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(QM_BRAW_HOST, "brawhost", "-l", "1", "x", static_cast<char*>(nullptr));
    // Reached only if execl fails. 127 differs from the 0 expected below, and _exit skips the exit
    // handlers and stream buffers copied from the test process.
    _exit(127);
  }
  int status = 0;
  for (int waited = 0; waited < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++waited)
    usleep(10000);
  if (!WIFEXITED(status)) kill(pid, SIGKILL);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
