// The ARRI helper's service and clips over the test stand-in of ARRI's
// libraries, and the helper program without them.
#include "rawhost/arri/arri8imp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "rawhost/arri/arri8clip.h"
#include "rawhost/arri/tests/fakemxf.h"
#include "rawhost/tests/netfixture.h"
#include "testing/testutil.h"

namespace {

using rawtest::Loop;
using rawtest::Record;
using rawtest::Reply;

// Drives an Arri8Imp through a Loop and compares the replies with expected texts and numbers. A
// test starts the loop over a table of library entry points, sends a configure text, then asks for
// clips or stills; until a configure has succeeded, both requests are refused. Clips are small
// files that the MXF fake writes into the test's folder. The fakes share global knobs: tests set
// them to make one step fail and read their counters to see which calls were made. The callbacks
// of Arri8Clip are also called directly, without a configured decoder.
class ArriTest : public ::testing::Test {
 protected:
  // The knobs are global to the process, so a failure or a count left by one test would reach the
  // next without this reset.
  void SetUp() override {
    fakemxf::ResetFakes();
    folder = TestFolder();
  }
  // A loop whose decoder is an Arri8Imp over `libs`.
  std::unique_ptr<Loop> Start(const arri::ArriLibraries& libs) {
    // The lambda holds its own copy of `libs`, since callers pass temporaries. It also sets `imp`,
    // so a test may use `imp` only after Start and while the loop lives.
    return std::make_unique<Loop>(&rec, [libs, this](AdvNetServer* s) {
      imp = new arri::Arri8Imp(s, libs);
      return imp;
    });
  }
  std::string Configure(Loop& loop, const char* text) { return rawtest::ConfigureReply(loop, text); }
  Reply Open(Loop& loop, const std::string& path) { return rawtest::OpenReply(loop, path); }
  // Writes the clip and returns its path; an existing file of that name is replaced. With
  // `packages` 0 the header can promise more frames than the file holds.
  std::string Clip(const fakemxf::Header& h, const char* name, int64_t packages = -1) {
    std::string path = folder + "/" + name;
    fakemxf::Write(path, h, packages);
    return path;
  }

  // Loops get its address. As a member of the fixture it outlives them, as they are locals of the
  // test bodies.
  Record rec;
  arri::Arri8Imp* imp = nullptr;  // owned by the loop's server
  std::string folder;
};

TEST_F(ArriTest, WithoutTheLibrariesConfigureSaysWhichIsMissing) {
  arri::ArriLibraries none;
  none.missing = "/opt/q/Contents/Frameworks/libArriMxf.so";
  auto loop = Start(none);
  EXPECT_EQ(Configure(*loop, "9,4,0"), "ARRI SDK not found: /opt/q/Contents/Frameworks/libArriMxf.so");
  // The numbers are taken over although configure failed: "9,4,0" is device flags 9, 4 workers and
  // 0 pool threads.
  EXPECT_EQ(imp->DeviceFlags(), 9);
  EXPECT_EQ(imp->WorkerCount(), 4);
  EXPECT_EQ(imp->PoolThreads(), 0);
  // A text with one number changes only the first.
  Configure(*loop, "1");
  EXPECT_EQ(imp->DeviceFlags(), 1);
  EXPECT_EQ(imp->WorkerCount(), 4);
  // Nothing configured: requests answer so.
  Reply open = Open(*loop, "/clips/a.mxf");
  EXPECT_EQ(open.text, "Arri8Imp: not configured");
  EXPECT_EQ(open.h.clip, -1);
  loop->Request(ADVCMD_READSTILL, 2);
  loop->Params();
  loop->Text("/stills/a.ari");
  Reply still;
  ASSERT_TRUE(loop->ReadReply(ADVCMD_READSTILL, &still));
  EXPECT_EQ(still.text, "Arri8Imp: not configured");
  // The missing library is reported without calling into the table, whose entries were never
  // filled.
  EXPECT_EQ(fakemxf::knobs.inits, 0);
}

TEST_F(ArriTest, ConfigureStartsTheSdkOrGivesItsMessage) {
  fakesdk::knobs.initMessage = "no licence";
  auto loop = Start(fakemxf::Libraries());
  // The MXF library is started with the loop, before any configure; the Image SDK waits for
  // configure, which is where its message comes out.
  EXPECT_EQ(fakemxf::knobs.inits, 1);
  EXPECT_EQ(Configure(*loop, "1,0,0"), "no licence");
  // A failed configure leaves the decoder unconfigured but can be repeated, as the next lines do
  // once the message is cleared.
  EXPECT_EQ(Open(*loop, Clip({}, "a.mxf")).text, "Arri8Imp: not configured");
  fakesdk::knobs.initMessage.clear();
  EXPECT_EQ(Configure(*loop, "1,0,0"), "");  // 0 workers become 1
  Reply open = Open(*loop, Clip({}, "b.mxf"));
  EXPECT_EQ(open.text, "");
  EXPECT_GT(open.h.clip, 0);
  // A second configure would strand the open clip on a freed queue.
  EXPECT_EQ(Configure(*loop, "1,4,0"), "Arri8Imp: cannot configure while clips are open");
}

TEST_F(ArriTest, ClipsOpenWithTheirNumbersAndRefuseWhatIsNotArriRaw) {
  auto loop = Start(fakemxf::Libraries());
  ASSERT_EQ(Configure(*loop, "1,2,0"), "");
  fakemxf::Header ntsc;
  ntsc.rate = {24000, 1001};
  Reply first = Open(*loop, Clip(ntsc, "ntsc.mxf"));
  ASSERT_EQ(first.text, "");
  const int32_t id = first.h.clip;
  // The fake's default picture is 64 by 32 with 3 frames; the aspect of 2.0 below equals 64 / 32.
  EXPECT_EQ(first.h.width, 64);
  EXPECT_EQ(first.h.height, 32);
  EXPECT_EQ(first.open.frameCount, 3);
  EXPECT_FLOAT_EQ(first.open.frameRate, static_cast<float>(24000.0 / 1001.0));
  EXPECT_FLOAT_EQ(first.open.aspect, 2.0f);
  EXPECT_EQ(fakemxf::knobs.endRead, 0);  // a read of 0 from the end gives nothing

  // `failing` names the library call that the fake lets fail, and an empty one fails none. The
  // ProRes row expects an empty text together with clip number -1: it is refused without a
  // message.
  struct Case {
    const char* what;
    fakemxf::Header h;
    const char* failing;
    int64_t packages;
    std::string text;
  } cases[] = {
      {"HDE", [] { fakemxf::Header h; h.essence = 2; return h; }(), "", -1,
       "Arri8Clip: not an ARRIRAW or ProRes MXF file (essence type is 2)"},
      {"ProRes", [] { fakemxf::Header h; h.essence = 5; return h; }(), "", -1, ""},
      {"open fails", {}, "open", -1, "Failed to open MXF file: internal error 17"},
      {"duration fails", {}, "duration", -1, "Arri8Clip: failed to get number of frames. (-3)"},
      {"rate fails", {}, "rate", -1, "Arri8Clip: failed to get frame rate (-5)"},
      {"an offset fails", {}, "offset 2", -1, "Arri8Clip: failed to get offset for frame 2 (-8)"},
      {"more frames than the file has bytes",
       [] { fakemxf::Header h; h.duration = 1u << 30; return h; }(), "", 0,
       "Arri8Clip: invalid number of frames (1073741824)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakemxf::knobs.failing = c.failing;
    // The counters run on through the whole test, so the cases compare differences, not totals.
    int closes = fakemxf::knobs.closes, opens = fakemxf::knobs.opens;
    Reply r = Open(*loop, Clip(c.h, "bad.mxf", c.packages));
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.h.clip, -1);
    EXPECT_EQ(r.open.frameCount, 0);
    // What was opened is closed again.
    EXPECT_EQ(fakemxf::knobs.closes - closes, std::string(c.failing) == "open" ? 0 : 1);
    EXPECT_EQ(fakemxf::knobs.opens - opens, 1);
  }
  fakemxf::knobs.failing.clear();
  EXPECT_EQ(Open(*loop, folder + "/none.mxf").text, "Arri8Clip: failed to open file [" + folder + "/none.mxf]");
  // Failed openings took no number.
  EXPECT_EQ(Open(*loop, Clip({}, "next.mxf")).h.clip, id + 1);
}

TEST_F(ArriTest, StillsAreCheckedBeforeDecoding) {
  auto loop = Start(fakemxf::Libraries());
  ASSERT_EQ(Configure(*loop, "1,1,0"), "");
  // Every still in this test is refused, so the lambda itself checks for no clip number and no
  // metadata, and returns the text.
  auto still = [&](const std::string& path) {
    loop->Request(ADVCMD_READSTILL, 3);
    loop->Params();
    loop->Text(path);
    Reply r;
    EXPECT_TRUE(loop->ReadReply(ADVCMD_READSTILL, &r));
    EXPECT_EQ(r.h.clip, -1);
    EXPECT_EQ(r.h.metaCount, 0);
    return r.text;
  };
  // Makes a zero-filled file that starts with the magic. Both minimums keep the length at `size`:
  // for size 0 nothing is replaced and the file stays empty.
  auto file = [&](const char* name, size_t size, const char* magic) {
    std::string path = folder + "/" + name;
    std::string bytes(size, '\0');
    bytes.replace(0, std::min<size_t>(4, size), magic, std::min<size_t>(4, size));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  EXPECT_EQ(still(folder + "/none.ari"), "Arri file doesn't exist");
  EXPECT_EQ(still(file("empty.ari", 0, "")), "Failed to read file header.");
  // Exactly 4096 bytes still count as too short; with 4097 the checks go on to the magic number.
  EXPECT_EQ(still(file("header.ari", 4096, "ARRI")), "Failed to read file header.");
  EXPECT_EQ(still(file("nomagic.ari", 4097, "ARRX")), "Missing magic number at start of header.");
  // A header without an image size: the SDK's own refusal.
  EXPECT_EQ(still(file("nosize.ari", 4097, "ARRI")), "header without an image size");
  // Read whole into memory: above 1 GiB is refused unread (a sparse file).
  std::string big = folder + "/big.ari";
  std::ofstream(big, std::ios::binary) << "ARRI";
  // Extending the 4-byte file leaves a hole, so the test needs no gigabyte of disk. The size is
  // one byte above the limit.
  ASSERT_EQ(truncate(big.c_str(), arri::Arri8Imp::kMaxStillBytes + 1), 0);
  EXPECT_EQ(still(big), "Arri8Imp: still image too large");
}

TEST_F(ArriTest, ReadsFromTheEndOfTheFile) {
  arri::ArriLibraries libs = fakemxf::Libraries();
  std::string path = Clip({}, "end.mxf");
  rawtest::Record unused;
  AdvNetServer* server = nullptr;
  // This loop is there to supply a server for the clip's constructor. The clip is declared after
  // it and so is destroyed before it.
  auto loop = std::make_unique<Loop>(&unused, [&](AdvNetServer* s) {
    server = s;
    return new rawtest::FakeImp(s, &unused);
  });
  arri::Arri8Clip clip(libs, nullptr, nullptr, server, path);
  // The file holds 0 at the place read, so a 9 that turns into 0 proves that the callback wrote
  // the byte.
  uint8_t byte = 9;
  arrimxf_media_buffer buf = {&byte, 1, 0, 0, 0};
  // Offset 0 from the end is the end itself: 0 bytes and no error. One byte back reads the last
  // byte, and one byte further on throws.
  EXPECT_EQ(arri::Arri8Clip::readCallback(&buf, 0, {0, kArriMxfFromEnd}, 1, &clip), 0);
  EXPECT_EQ(arri::Arri8Clip::readCallback(&buf, 0, {-1, kArriMxfFromEnd}, 1, &clip), 1);
  EXPECT_EQ(byte, 0);  // the last record's last byte
  try {
    arri::Arri8Clip::readCallback(&buf, 0, {1, kArriMxfFromEnd}, 1, &clip);
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "readCallback: requested 1 bytes beyond end of file.");
  }
  int64_t size = 0;
  EXPECT_EQ(arri::Arri8Clip::sizeCallback(&size, &clip), 0);
  EXPECT_EQ(size, static_cast<int64_t>(sizeof(fakemxf::Header) +
                                       3 * (fakemxf::PackageBytes({}) + fakemxf::kRecordBytes)));
}

// The helper program runs where there is no display (the client's test sees
// its answer without ARRI's libraries).
TEST(ArriHost, LinksNoWindowSystem) { rawtest::ExpectNoWindowSystem(QM_ARRI_HOST); }

}  // namespace
