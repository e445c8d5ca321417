// The camera-raw client against the test helper (rawhost/tests/testhost.cpp): the
// protocol's sizes, frames through shared memory and inline, and each
// scripted fault ending in the client's message or a clean failure.
#include "image/advlink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "image/advlink_pvt.h"
#include "image/advreader.h"
#include "image/advshm.h"
#include "image/halfconv.h"
#include "image/imgbuffer.h"
#include "image/tests/readerfixture.h"
#include "prefs/prefids.h"
#include "rawhost/arri/tests/fakemxf.h"
#include "rawhost/braw/tests/fakebrawfile.h"
#include "rawhost/red/tests/faker3dfile.h"
#include "rawhost/tests/testpattern.h"
#include "testing/testutil.h"
#include "testing/threadless.h"
#include "testing/usagetest.h"

namespace {

// Recursive: a failed check inside a hold still lists the messages.
std::recursive_mutex MsgLock;
std::vector<std::string> Messages;

void Capture(const char* text) {
  std::lock_guard<std::recursive_mutex> hold(MsgLock);
  Messages.push_back(text);
}

bool Logged(const std::string& text) {
  std::lock_guard<std::recursive_mutex> hold(MsgLock);
  for (const std::string& m : Messages)
    if (m == text) return true;
  return false;
}
std::string AllMessages() {
  std::lock_guard<std::recursive_mutex> hold(MsgLock);
  std::string all;
  for (const std::string& m : Messages) all += "[" + m + "] ";
  return all;
}

struct BufDel {
  void operator()(ImgBuffer* b) const { delete b; }
};
using Buf = std::unique_ptr<ImgBuffer, BufDel>;
struct RdrDel {
  void operator()(AdvNetReader* r) const { delete r; }
};
using Rdr = std::unique_ptr<AdvNetReader, RdrDel>;

std::string ClipName(int w, int h, int format, int alpha, int frames) {
  char t[96];
  std::snprintf(t, sizeof t, "clip:%d:%d:%d:%d:%d", w, h, format, alpha, frames);
  return t;
}

class AdvLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    readertest::UsePrefs();
    SetArea(64, 4);  // 64 KiB blocks, 4 MiB: 64 blocks
    readertest::SetPref(kPrefArriInFlight, 6);
    AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
    AdvNetLink::SetReplyTimeoutMs(5000);
    unsetenv("QM_ADVTEST_FAULT");
    unsetenv("QM_ADVTEST_DELAY_MS");
    unsetenv("QM_ADVTEST_REVERSE");
    logPath = TestFolder() + "/log.txt";
    ErrorLog::InitAt(&log, logPath.c_str(), false);
    oldLog = TheErrorLog;
    TheErrorLog = &log;
    ErrorLog::SetStatusLine(StatusLineHook{Capture});
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    Messages.clear();
  }
  void TearDown() override {
    AdvNetLink::ResetTable();
    ErrorLog::SetStatusLine(StatusLineHook{});
    TheErrorLog = oldLog;
    unsetenv("QM_ADVTEST_FAULT");
    unsetenv("QM_ADVTEST_DELAY_MS");
    unsetenv("QM_ADVTEST_REVERSE");
    unsetenv("QM_ADVTEST_REPORT");
  }
  static void SetArea(int blockKB, int windowMB) {
    readertest::SetPref(kPrefAdvnetBkSize, blockKB);
    readertest::SetPref(kPrefAdvnetWinSize, windowMB);
  }
  // Each fault applies to the helpers started from now on.
  static void Fault(const char* f) { setenv("QM_ADVTEST_FAULT", f, 1); }

  // The error log's file (flushed first).
  std::string LogText() {
    ErrorLog::Flush(&log);
    std::ifstream f(logPath);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  bool InLogFile(const std::string& text) { return LogText().find(text) != std::string::npos; }
  static std::string Stopped(int type) {
    Str t;
    AdvNetLink::StoppedText(type, &t);
    return t.Text();
  }

  // The records so far; a link's record may come from its own thread.
  int StatsCount() const { return static_cast<int>(usage.Named("AdvRdrError").size()); }

  ErrorLog log;
  ErrorLog* oldLog = nullptr;
  std::string logPath;
  UsageCapture usage;
};

// ---- the protocol's numbers ----

TEST(AdvProtocol, BlockPlansAndNames) {
  struct Case {
    int w, h, code;
    bool alpha;
    int64_t blockSize, rows, alphaRows, colourBlocks, alphaBlocks;
  } cases[] = {
      // 2 MiB blocks, 4000 float pixels: 43 rows per block, 47 blocks, the
      // last holding 22 rows.
      {4000, 2000, ADVPIX_RGBFLOAT, false, 2097152, 43, 524, 47, 0},
      // Alpha rows start in a block of their own, 524 per block.
      {4000, 2000, ADVPIX_RGBFLOAT, true, 2097152, 43, 524, 47, 4},
      {1920, 1080, ADVPIX_BGR8, false, 2097152, 364, 1092, 3, 0},
      // A row longer than a block cannot travel in blocks at all.
      {100000, 10, ADVPIX_RGBFLOAT, false, 65536, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    AdvBlockPlan p = AdvPlanBlocks(c.w, c.h, c.code, c.alpha, c.blockSize);
    EXPECT_EQ(p.colourRows, c.rows) << c.w;
    EXPECT_EQ(p.colourBlocks, c.colourBlocks) << c.w;
    EXPECT_EQ(p.alphaBlocks, c.alphaBlocks) << c.w;
    if (c.rows) {
      EXPECT_EQ(p.alphaRows, c.alphaRows) << c.w;
    }
  }
  EXPECT_EQ(2000 - 46 * 43, 22);
  EXPECT_EQ(sizeof(AdvNetRequest), 16u);
  EXPECT_EQ(sizeof(AdvNetReply), 40u);
  EXPECT_EQ(sizeof(FrameReadParams), 16u);

  // Names are the prefix and 16 hex digits, unique within the process.
  AdvShm area(4096, 2);
  Str name;
  ASSERT_EQ(area.Create(&name), 1);
  EXPECT_EQ(name.Len(), 5 + 16);
  EXPECT_TRUE(name.StartsWith("/QilI"));
  for (int i = 5; i < name.Len(); ++i)
    EXPECT_TRUE(std::isxdigit(name[i]) && !std::isupper(name[i]));
  uint64_t a = AdvShm::NextNameValue(nullptr), b = AdvShm::NextNameValue(nullptr);
  EXPECT_GT(b, a);
}

TEST(AdvProtocol, AreaIsPrivateToItsUser) {
  AdvShm area(4096, 4);
  Str name;
  ASSERT_EQ(area.Create(&name), 1);
  std::string path = "/dev/shm" + std::string(name.Text());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 4 * 4096);
  area.Unlink();
  EXPECT_NE(stat(path.c_str(), &st), 0);
  // More than /dev/shm can hold is refused before anything is made.
  AdvShm huge(1 << 30, 1 << 20);
  EXPECT_EQ(huge.Create(&name), 0);
}

TEST(AdvProtocol, ExposureLevels) {
  EXPECT_FLOAT_EQ(ExposureWhiteLevel(2.0), 2.0f);
  EXPECT_FLOAT_EQ(ExposureWhiteLevel(-2.0), 0.5f);
  EXPECT_EQ(ExposureWhiteLevel(0.0), 0.0f);
  EXPECT_TRUE(std::isnan(ExposureWhiteLevel(NAN)));
}

// Only a connection of this user is accepted as the helper's.
TEST(AdvProtocol, HelperOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  struct Case {
    bool asOther, v6;
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const Case& c : cases) {
    pid_t pid = fork();
    if (pid == 0) {
      if (c.asOther && setuid(65534) != 0) _exit(2);
      int s;
      if (c.v6) {
        // An IPv6 socket reaching the IPv4 listener through a mapped address.
        s = socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_port = addr.sin_port;
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &a6.sin6_addr);
        if (connect(s, reinterpret_cast<sockaddr*>(&a6), sizeof a6) != 0) _exit(3);
      } else {
        s = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
      }
      usleep(1500 * 1000);
      _exit(0);
    }
    int s = AdvAcceptHelper(listener, AdvNowMs() + 1000);
    if (c.asOther)
      EXPECT_EQ(s, -1) << "a connection of another user was accepted, v6 " << c.v6;
    else
      EXPECT_GE(s, 0) << "the own user's connection was refused, v6 " << c.v6;
    if (s >= 0) close(s);
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
  }
  close(listener);
}

// ---- frames ----

// The wire format a source format of the helper travels in.
int WireOf(int source) {
  switch (source) {
    case 8:
    case 9:
    case 10:
      return ADVPIX_BGR8;
    case 12:
      return ADVPIX_BGR16;
    case 13:
      return ADVPIX_RGBHALF;
  }
  return source;
}

// Every sample of frame `frame` against the pattern of its wire format.
void ExpectPattern(ImgBuffer* b, int wireFormat, int alpha, int depth, int frame, int rowStep = 1) {
  const int w = b->Wid(), h = b->Hei();
  std::vector<float> row(3 * w);
  std::vector<uint8_t> a(w);
  for (int y = 0; y < h; y += rowStep) {
    b->GetRowFloat(0, y, w, row.data());
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        // Integer formats travel blue first, float formats red first.
        int wire = wireFormat <= ADVPIX_BGR16 ? 3 * x + (2 - ch) : 3 * x + ch;
        float want = wireFormat == ADVPIX_BGR8    ? PatternLevel(frame, wire, y) / 255.0f
                     : wireFormat == ADVPIX_BGR16 ? PatternLevel(frame, wire, y) * 257 / 65535.0f
                                                  : PatternLevel(frame, wire, y) / 256.0f;
        if (depth == 0) want = std::nearbyint(want * 255.0f) / 255.0f;
        ASSERT_NEAR(row[3 * x + ch], want, 1e-6) << x << "," << y << " ch " << ch;
      }
    if (alpha) {
      b->GetAlphaRow(0, y, w, a.data());
      for (int x = 0; x < w; ++x) ASSERT_EQ(a[x], PatternAlpha(frame, x, y)) << x << "," << y;
    }
  }
}

TEST_F(AdvLinkTest, FramesOfEveryFormatArriveIntact) {
  struct Case {
    int source, alpha, depth;
    bool inlineOnly;
    int floatKind;  // of the buffer made
    bool is16;
  } cases[] = {
      {ADVPIX_BGR8, 0, -1, false, 0, false},     {ADVPIX_BGR8, 1, -1, false, 0, false},
      {ADVPIX_BGR16, 0, -1, false, 0, true},     {ADVPIX_BGR16, 0, 3, false, 2, false},
      {ADVPIX_RGBHALF, 0, -1, false, 1, false},  {ADVPIX_RGBHALF, 1, 3, false, 2, false},
      {ADVPIX_RGBFLOAT, 0, -1, false, 2, false}, {ADVPIX_RGBFLOAT, 0, 0, false, 0, false},
      {ADVPIX_RGBFLOAT, 1, -1, true, 2, false},  {ADVPIX_BGR16, 1, 1, true, 0, true},
      // The helper's source formats, converted on the way; their spare
      // bytes must not arrive.
      {8, 0, -1, false, 0, false},               {9, 1, -1, false, 0, false},
      {10, 0, -1, true, 0, false},               {12, 1, -1, false, 0, true},
      {13, 0, -1, false, 1, false},              {13, 1, -1, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << " alpha " << c.alpha << " depth "
                                    << c.depth << " inline " << c.inlineOnly);
    AdvNetLink::ResetTable();
    if (c.inlineOnly)
      SetArea(0, 4);
    else
      SetArea(4, 4);  // 4 KiB blocks: a 37 x 23 frame spans several
    const int w = 37, h = 23;
    Rdr r(AdvNetReader::Create('A', ClipName(w, h, c.source, c.alpha, 5).c_str()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Width(), w);
    EXPECT_EQ(r->Height(), h);
    EXPECT_EQ(r->FrameCount(), 5);
    EXPECT_EQ(r->TypeCode(), 'A');
    EXPECT_EQ(r->ClipId(), 2);  // the first clip of a fresh helper
    EXPECT_EQ(r->Link()->Area() != nullptr, !c.inlineOnly);
    FrameReadParams p;
    p.depthCode = c.depth;
    Buf b(r->ReadFrame(3, &p));
    ASSERT_TRUE(b) << AllMessages();
    EXPECT_EQ(b->Wid(), w);
    EXPECT_EQ(b->Hei(), h);
    EXPECT_EQ(b->frame, 3);
    EXPECT_EQ(b->FloatKind(), c.floatKind);
    EXPECT_EQ(b->Is16Bit(), c.is16);
    EXPECT_EQ(b->GetSourceDepth(), WireOf(c.source));
    EXPECT_STREQ(b->MetaFind("frame"), "3");
    ExpectPattern(b.get(), WireOf(c.source), c.alpha, c.depth, 3);
  }
}

// The client's slot counts and areas of very different block sizes; a
// frame of 4000 x 2000 floats in 2 MiB blocks.
TEST_F(AdvLinkTest, SlotsAndBlockSizes) {
  struct Case {
    int slots, blockKB, windowMB, w, h, source, alpha, rowStep, reads;
  } cases[] = {
      {1, 8, 1, 300, 200, ADVPIX_RGBFLOAT, 1, 1, 3},
      {6, 2048, 64, 300, 200, 12, 1, 1, 3},
      {32, 65536, 128, 300, 200, 9, 0, 1, 3},
      {6, 0, 4, 300, 200, 13, 1, 1, 3},
      {6, 2048, 100, 4000, 2000, ADVPIX_RGBFLOAT, 0, 97, 1},
  };
  // The large frame is made sample by sample by the helper: room for a
  // loaded machine.
  AdvNetLink::SetReplyTimeoutMs(30000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slots << " slots, " << c.blockKB << " KiB blocks, " << c.w);
    AdvNetLink::ResetTable();
    readertest::SetPref(kPrefArriInFlight, c.slots);
    SetArea(c.blockKB, c.windowMB);
    Rdr r(AdvNetReader::Create('A', ClipName(c.w, c.h, c.source, c.alpha, 8).c_str()));
    ASSERT_TRUE(r) << AllMessages();
    EXPECT_EQ(r->Link()->MaxSlots(), c.slots);
    EXPECT_EQ(r->Link()->Area() != nullptr, c.blockKB > 0);
    Buf got[3];
    std::vector<std::thread> readers;
    for (int i = 0; i < c.reads; ++i)
      readers.emplace_back([&, i] {
        FrameReadParams p;
        got[i].reset(r->ReadFrame(2 + i, &p));
      });
    for (std::thread& t : readers) t.join();
    for (int i = 0; i < c.reads; ++i) {
      ASSERT_TRUE(got[i]) << i << AllMessages();
      ExpectPattern(got[i].get(), WireOf(c.source), c.alpha, -1, 2 + i, c.rowStep);
    }
  }
}

// Many frames, six at a time: the same pixels through blocks and inline.
TEST_F(AdvLinkTest, ManyFramesInFlightAreEqualInlineAndShared) {
  constexpr int kFrames = 500, kThreads = 6, w = 64, h = 48;
  auto hashes = [&](int blockKB) {
    AdvNetLink::ResetTable();
    readertest::SetPref(kPrefArriInFlight, kThreads);
    SetArea(blockKB, 4);
    std::vector<uint64_t> sums(kFrames, 0);
    Rdr r(AdvNetReader::Create('A', ClipName(w, h, 12, 1, kFrames).c_str()));
    EXPECT_TRUE(r);
    if (!r) return sums;
    EXPECT_EQ(r->Link()->Area() != nullptr, blockKB > 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t)
      readers.emplace_back([&, t] {
        std::vector<float> row(3 * w);
        std::vector<uint8_t> a(w);
        for (int f = t; f < kFrames; f += kThreads) {
          FrameReadParams p;
          Buf b(r->ReadFrame(f, &p));
          if (!b) continue;
          uint64_t sum = 1469598103934665603ull;
          for (int y = 0; y < h; ++y) {
            b->GetRowFloat(0, y, w, row.data());
            b->GetAlphaRow(0, y, w, a.data());
            for (float v : row) sum = (sum ^ static_cast<uint64_t>(v * 65535.0f)) * 1099511628211ull;
            for (uint8_t v : a) sum = (sum ^ v) * 1099511628211ull;
          }
          sums[f] = sum;
        }
      });
    for (std::thread& t : readers) t.join();
    return sums;
  };
  std::vector<uint64_t> shared = hashes(64), inlined = hashes(0);
  for (int f = 0; f < kFrames; ++f) {
    ASSERT_NE(shared[f], 0u) << "frame " << f << " missing " << AllMessages();
    ASSERT_EQ(shared[f], inlined[f]) << "frame " << f;
  }
  EXPECT_NE(shared[1], shared[2]);  // the frames do differ
}

// The helper killed while it decodes: the waiting read's slot gets the
// receiver's text (a read does not report it) and the link fails.
TEST_F(AdvLinkTest, HelperKilledMidFrame) {
  Fault("vanish");
  Rdr r(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(r);
  FrameReadParams p;
  EXPECT_FALSE(Buf(r->ReadFrame(0, &p)));
  bool told = false;
  for (int i = 0; i < r->Link()->MaxSlots(); ++i)
    told |= r->Link()->Slot(i).errorText == "Receiver thread exited";
  EXPECT_TRUE(told);
  EXPECT_TRUE(r->Link()->HasFailed());
  EXPECT_FALSE(Logged("Abnormal receiver exit")) << "the helper died between replies";
}

// After the client closes, the helper ends its session and exits 0 with
// every block back, and the area's name is gone.
TEST_F(AdvLinkTest, HelperExitsCleanlyAfterTheClose) {
  std::string report = TestFolder() + "/helper-end.txt";
  std::remove(report.c_str());
  setenv("QM_ADVTEST_REPORT", report.c_str(), 1);
  Rdr r(AdvNetReader::Create('A', ClipName(64, 64, ADVPIX_RGBFLOAT, 1, 40).c_str()));
  unsetenv("QM_ADVTEST_REPORT");
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->Link()->Area());
  std::string name = r->Link()->Area()->Name().Text();
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      FrameReadParams p;
      for (int f = t; f < 40; f += 4) EXPECT_TRUE(Buf(r->ReadFrame(f, &p)));
    });
  for (std::thread& t : readers) t.join();
  r.reset();
  AdvNetLink::ResetTable();
  std::string text;
  for (int i = 0; i < 1000 && text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::FILE* f = std::fopen(report.c_str(), "r")) {
      char line[128] = {};
      if (std::fgets(line, sizeof line, f)) text = line;
      std::fclose(f);
    }
  }
  EXPECT_EQ(text, "exit=0 free=64 blocks=64\n");
  EXPECT_NE(access(("/dev/shm" + name).c_str(), F_OK), 0) << name;
}

// The blocks of each frame go back to the helper: reading many more frames
// than the area holds keeps finding all blocks free.
TEST_F(AdvLinkTest, BlocksAreReturnedAfterEachFrame) {
  SetArea(4, 1);  // 256 blocks of 4 KiB
  Rdr r(AdvNetReader::Create('A', ClipName(64, 64, ADVPIX_RGBFLOAT, 1, 100).c_str()));
  ASSERT_TRUE(r);
  // 64 x 12 bytes = 768 per row: 5 rows a block, 13 colour + 1 alpha blocks.
  FrameReadParams p;
  for (int f = 0; f < 40; ++f) {
    Buf b(r->ReadFrame(f, &p));
    ASSERT_TRUE(b) << f;
    EXPECT_STREQ(b->MetaFind("free"), "256") << f;
  }
}

// A frame that needs more blocks than the area holds comes inline.
TEST_F(AdvLinkTest, FrameLargerThanTheAreaArrivesInline) {
  SetArea(64, 1);  // 16 blocks of 64 KiB = 1 MiB
  Rdr r(AdvNetReader::Create('A', ClipName(512, 512, ADVPIX_RGBFLOAT, 0, 2).c_str()));
  ASSERT_TRUE(r);
  FrameReadParams p;
  Buf b(r->ReadFrame(1, &p));
  ASSERT_TRUE(b);
  float px[3];
  b->GetRowFloat(511, 511, 1, px);
  EXPECT_FLOAT_EQ(px[0], PatternLevel(1, 3 * 511, 511) / 256.0f);
  EXPECT_STREQ(b->MetaFind("free"), "16");
}

TEST_F(AdvLinkTest, ExposureSetsTheWhiteLevelOfFloatFramesOnly) {
  Rdr r8(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 2).c_str()));
  Rdr rf(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_RGBFLOAT, 0, 2).c_str()));
  ASSERT_TRUE(r8 && rf);
  EXPECT_EQ(rf->ClipId(), 3);
  FrameReadParams p;
  p.exposureStops = 2;
  Buf f(rf->ReadFrame(0, &p));
  Buf e(r8->ReadFrame(0, &p));
  ASSERT_TRUE(f && e);
  EXPECT_FLOAT_EQ(f->GetWhiteLevel(), 2.0f);
  p.exposureStops = 0;
  Buf g(rf->ReadFrame(0, &p));
  EXPECT_FLOAT_EQ(g->GetWhiteLevel(), 1.0f);
}

TEST_F(AdvLinkTest, HelperErrorsGiveNullAndTheirTexts) {
  // A failed open is reported with the helper's text; no reader.
  EXPECT_FALSE(AdvNetReader::Create('A', "/no/such/file.mxf"));
  EXPECT_TRUE(Logged("Arri file doesn't exist")) << AllMessages();
  Rdr r(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 2).c_str()));
  ASSERT_TRUE(r);
  // A failed open took no clip id: the reader above got the first one.
  EXPECT_EQ(r->ClipId(), 2);
  FrameReadParams p;
  EXPECT_FALSE(Buf(r->ReadFrame(7, &p)));  // "invalid frame number": not reported
  EXPECT_FALSE(Logged("invalid frame number"));
  // A path the helper would not take is refused before it is sent: 10000
  // bytes with the NUL pass, 10001 do not.
  std::string longest = "clip:" + std::string(9994, 'x');
  EXPECT_FALSE(AdvNetReader::Create('A', longest.c_str()));
  EXPECT_TRUE(Logged("Arri file doesn't exist")) << AllMessages();
  EXPECT_FALSE(AdvNetReader::Create('A', (longest + "y").c_str()));
  EXPECT_TRUE(Logged("Path too long for the image-reading server.")) << AllMessages();
  EXPECT_FALSE(r->Link()->HasFailed());
  Str error;
  EXPECT_FALSE(AdvNetLink::SendReadStill(r->Link(), "/x.ari", &p, &error));
  EXPECT_STREQ(error.Text(), "Reading still images not supported");
  EXPECT_FALSE(r->Link()->HasFailed());
}

TEST_F(AdvLinkTest, SlotCountsAndTheAreaNameGoesOnceAttached) {
  struct Case {
    int asked, got;
  } cases[] = {{0, 32}, {40, 32}, {6, 6}};
  for (const Case& c : cases) {
    readertest::SetPref(kPrefArriInFlight, c.asked);
    AdvNetLink* link = AdvNetLink::BuildConfigText('A');
    ASSERT_TRUE(link);
    EXPECT_EQ(link->MaxSlots(), c.got);
    ASSERT_TRUE(link->Area());
    EXPECT_EQ(link->Area()->BlockCount(), 64);
    int fd = shm_open(link->Area()->Name().Text(), O_RDWR, 0);
    EXPECT_LT(fd, 0) << "the shared-memory name is still there after the attach";
    if (fd >= 0) close(fd);
    link->Release();
    AdvNetLink::ResetTable();
  }
}

// Replies may come in the reverse order of the requests; the slots route
// each to its requester.
TEST_F(AdvLinkTest, RepliesOutOfOrderReachTheirRequesters) {
  setenv("QM_ADVTEST_REVERSE", "1", 1);
  Rdr r(AdvNetReader::Create('A', ClipName(16, 16, ADVPIX_BGR8, 0, 10).c_str()));
  ASSERT_TRUE(r);
  Buf got[2];
  std::thread t0([&] {
    FrameReadParams p;
    got[0].reset(r->ReadFrame(4, &p));
  });
  std::thread t1([&] {
    FrameReadParams p;
    got[1].reset(r->ReadFrame(7, &p));
  });
  t0.join();
  t1.join();
  ASSERT_TRUE(got[0] && got[1]);
  EXPECT_STREQ(got[0]->MetaFind("frame"), "4");
  EXPECT_STREQ(got[1]->MetaFind("frame"), "7");
  EXPECT_EQ(got[1]->frame, 7);
}

// Destroying a reader waits until its outstanding frames were answered.
TEST_F(AdvLinkTest, CloseWaitsForOutstandingFrames) {
  setenv("QM_ADVTEST_DELAY_MS", "2500", 1);
  AdvNetReader* r = AdvNetReader::Create('A', ClipName(16, 16, ADVPIX_BGR8, 0, 10).c_str());
  ASSERT_TRUE(r);
  AdvNetLink* link = r->Link();
  link->AddRef();
  Buf got[2];
  std::thread t0([&] {
    FrameReadParams p;
    got[0].reset(r->ReadFrame(1, &p));
  });
  std::thread t1([&] {
    FrameReadParams p;
    got[1].reset(r->ReadFrame(2, &p));
  });
  // Both requests in flight before the reader goes.
  auto busy = [&] {
    int n = 0;
    for (int i = 0; i < link->MaxSlots(); ++i) n += link->Slot(i).slotStatus == SLOTSTATUS_WAITING;
    return n;
  };
  for (int i = 0; i < 400 && busy() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(busy(), 2);
  delete r;
  // The destructor returned: both answers were in.
  EXPECT_EQ(busy(), 0);
  t0.join();
  t1.join();
  EXPECT_TRUE(got[0] && got[1]);
  EXPECT_FALSE(link->HasFailed());
  link->Release();
}

// One slot: requesters queue for it and each gets its own frame; starts
// asked for by several threads at once make one helper.
TEST_F(AdvLinkTest, BusySlotsQueueAndOneStartServesAll) {
  readertest::SetPref(kPrefArriInFlight, 1);
  setenv("QM_ADVTEST_DELAY_MS", "100", 1);
  AdvNetLink* links[4] = {};
  {
    std::vector<std::thread> starters;
    for (int i = 0; i < 4; ++i)
      starters.emplace_back([&, i] { links[i] = AdvNetLink::BuildConfigText('A'); });
    for (std::thread& t : starters) t.join();
  }
  ASSERT_TRUE(links[0]);
  for (AdvNetLink* l : links) EXPECT_EQ(l, links[0]);
  EXPECT_EQ(links[0]->MaxSlots(), 1);
  Rdr r(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 10).c_str()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Link(), links[0]);
  Buf got[3];
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&, i] {
      FrameReadParams p;
      got[i].reset(r->ReadFrame(i + 1, &p));
    });
  for (std::thread& t : readers) t.join();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(got[i]) << i;
    EXPECT_EQ(got[i]->frame, i + 1);
  }
  for (AdvNetLink* l : links) l->Release();
}

// ---- faults ----

// With no thread to reap a helper (an address-space limit) none is started
// and the read fails cleanly; before, the reaper's start ended the program
// with the helper already running.
TEST_F(AdvLinkTest, NoThreadForAHelperStartsNoneAndTheReadFails) {
  EXPECT_EQ(RunWithoutThreads([] {
              Rdr r(AdvNetReader::Create('A', ClipName(40, 30, ADVPIX_BGR8, 1, 4).c_str()));
              FrameReadParams p;
              const bool noFrame = !r || !Buf(r->ReadFrame(1, &p));
              const bool noHelper = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
              return noFrame && noHelper;
            }),
            "refused and said");
}

TEST_F(AdvLinkTest, HelperFaultsFailTheLinkCleanlyAndANewHelperStarts) {
  struct Case {
    const char* fault;
    const char* message;  // reported, besides the read's null
  } cases[] = {
      {"garbage", "Abnormal receiver exit"},    {"wrongslot", "Abnormal receiver exit"},
      {"badslot", "Abnormal receiver exit"},    {"wrongcmd", "Abnormal receiver exit"},
      {"wrongframe", "Abnormal receiver exit"}, {"badblock", "Abnormal receiver exit"},
      {"hugemeta", "Abnormal receiver exit"},   {"die", "Abnormal receiver exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    AdvNetLink::ResetTable();
    {
      std::lock_guard<std::recursive_mutex> hold(MsgLock);
      Messages.clear();
    }
    Fault(c.fault);
    Rdr r(AdvNetReader::Create('A', ClipName(40, 30, ADVPIX_BGR8, 1, 4).c_str()));
    ASSERT_TRUE(r);
    FrameReadParams p;
    EXPECT_FALSE(Buf(r->ReadFrame(1, &p)));
    for (int i = 0; i < 100 && !r->Link()->HasFailed(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(r->Link()->HasFailed());
    EXPECT_EQ(r->IsPoolable(), 0);
    EXPECT_TRUE(Logged(c.message)) << AllMessages();
    // Reads on the failed link fail at once with the helper's own text, in
    // the log: the status line keeps saying that the helper stopped.
    EXPECT_FALSE(Buf(r->ReadFrame(2, &p)));
    EXPECT_TRUE(InLogFile("Server task likely crashed, no free slot to GetFrame."));
    EXPECT_TRUE(Logged(Stopped('A'))) << AllMessages();
    // The next reader of the type gets a new, working helper.
    unsetenv("QM_ADVTEST_FAULT");
    Rdr again(AdvNetReader::Create('A', ClipName(40, 30, ADVPIX_BGR8, 1, 4).c_str()));
    ASSERT_TRUE(again);
    EXPECT_NE(again->Link(), r->Link());
    Buf b(again->ReadFrame(1, &p));
    ASSERT_TRUE(b);
    EXPECT_STREQ(b->MetaFind("frame"), "1");
  }
}

// A helper that dies with a clip open: the status line says so once, in
// words that say what to do, and keeps saying it while the frames that
// follow fail (their texts go to the log); reopening the shot, a new reader
// of the type, starts a new helper that decodes and takes the words off the
// status line. A link closed on purpose says nothing.
TEST_F(AdvLinkTest, AStoppedHelperIsSaidOnceAndANewReaderDecodes) {
  Fault("vanish");
  Rdr r(AdvNetReader::Create('R', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(r);
  FrameReadParams p;
  EXPECT_FALSE(Buf(r->ReadFrame(0, &p)));
  for (int f = 1; f < 4; ++f) EXPECT_FALSE(Buf(r->ReadFrame(f, &p)));
  EXPECT_TRUE(InLogFile("Server task likely crashed, no free slot to GetFrame."));
  {
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.back(), Stopped('R')) << AllMessages();
    EXPECT_EQ(std::count(Messages.begin(), Messages.end(), Stopped('R')), 1) << AllMessages();
    EXPECT_EQ(Stopped('R'),
              "The R3D helper (r3dhost) has stopped: its frames past the cache show the last "
              "good picture until the shot is opened again with Shot > Flush Shot Cache.");
  }
  unsetenv("QM_ADVTEST_FAULT");
  // The shot opened again: its old reader goes, a new one starts a helper.
  r.reset();
  Rdr again(AdvNetReader::Create('R', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(again);
  Buf b(again->ReadFrame(3, &p));
  ASSERT_TRUE(b);
  EXPECT_STREQ(b->MetaFind("frame"), "3");
  {
    // The new helper took the words off the status line: they no longer hold.
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    EXPECT_EQ(Messages.back(), "") << AllMessages();
  }
  again.reset();
  {
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    Messages.clear();
  }
  AdvNetLink::ResetTable();
  EXPECT_FALSE(Logged(Stopped('R'))) << AllMessages();
}

// The words of a stopped helper stand while a shot of its kind, a reader
// that serves one, has no helper: each such kind is named, a new helper for
// one kind leaves the other's words, and they end when no such shot is left.
// A pooled reader serves no shot.
TEST_F(AdvLinkTest, StoppedHelpersAreSaidForTheirOwnShots) {
  Fault("vanish");
  Rdr red(AdvNetReader::Create('R', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  Rdr braw(AdvNetReader::Create('B', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  Rdr pooled(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(red && braw && pooled);
  unsetenv("QM_ADVTEST_FAULT");
  auto shown = [] {
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    return Messages.empty() ? std::string("(nothing)") : Messages.back();
  };
  const std::string both =
      "The Blackmagic RAW helper (brawhost) and the R3D helper (r3dhost) have stopped: their "
      "shots' frames past the cache show the last good picture until each shot is opened again "
      "with Shot > Flush Shot Cache.";
  FrameReadParams p;
  pooled->SetPooled(true);
  EXPECT_FALSE(Buf(pooled->ReadFrame(0, &p)));
  EXPECT_EQ(shown(), "(nothing)") << AllMessages();
  EXPECT_FALSE(Buf(red->ReadFrame(0, &p)));
  EXPECT_EQ(shown(), Stopped('R')) << AllMessages();
  EXPECT_FALSE(Buf(braw->ReadFrame(0, &p)));
  EXPECT_EQ(shown(), both) << AllMessages();
  pooled->SetPooled(false);
  EXPECT_EQ(shown(),
            "The ARRIRAW helper (arrihost), the Blackmagic RAW helper (brawhost) and the "
            "R3D helper (r3dhost) have stopped: their shots' frames past the cache show "
            "the last good picture until each shot is opened again with Shot > Flush "
            "Shot Cache.")
      << AllMessages();
  pooled.reset();
  EXPECT_EQ(shown(), both) << AllMessages();

  // The Blackmagic RAW shot opened again: its new helper serves it, the R3D
  // shot still has none.
  braw.reset();
  braw.reset(AdvNetReader::Create('B', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(braw);
  EXPECT_TRUE(Buf(braw->ReadFrame(1, &p)));
  EXPECT_EQ(shown(), Stopped('R')) << AllMessages();
  // The R3D shot closed (another shot in its place): nothing stands.
  red.reset();
  EXPECT_EQ(shown(), "") << AllMessages();
  EXPECT_TRUE(InLogFile(Stopped('R')));
  EXPECT_TRUE(InLogFile(Stopped('B')));
  EXPECT_TRUE(InLogFile(Stopped('A')));
}

TEST_F(AdvLinkTest, StalledHelperMeetsTheDeadline) {
  AdvNetLink::SetReplyTimeoutMs(1500);
  Fault("stall");
  Rdr r(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(r);
  FrameReadParams p;
  EXPECT_FALSE(Buf(r->ReadFrame(0, &p)));
  EXPECT_TRUE(r->Link()->HasFailed());
  EXPECT_TRUE(Logged("Server task stalled, no reply in time.")) << AllMessages();
  unsetenv("QM_ADVTEST_FAULT");
  Rdr again(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(again);
  EXPECT_TRUE(Buf(again->ReadFrame(0, &p)));
}

TEST_F(AdvLinkTest, StartFailuresReportAndGiveNoLink) {
  struct Case {
    const char* fault;
    const char* message;
  } cases[] = {
      {"noconnect", "Error: image-reading server didn't start! Unsupported OS for this file type?"},
      {"reject", "Indeterminate configuration error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Fault(c.fault);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(AdvNetReader::Create('A', ClipName(8, 8, 0, 0, 1).c_str()));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(s, 10.0);  // a guard against waiting forever, not a speed check
    EXPECT_TRUE(Logged(c.message)) << AllMessages();
  }
  // Each failed start was its own link: one statistics record each.
  EXPECT_EQ(StatsCount(), 2);
}

// Why a start failed stays on the status line until a helper of that type
// serves (its library mended): a helper of another type leaves it.
TEST_F(AdvLinkTest, AFailedStartIsWithdrawnOnceAHelperOfItsTypeServes) {
  auto shown = [] {
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    return Messages.empty() ? std::string("(nothing)") : Messages.back();
  };
  Fault("reject");
  EXPECT_FALSE(AdvNetReader::Create('R', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  EXPECT_EQ(shown(), "Indeterminate configuration error");
  unsetenv("QM_ADVTEST_FAULT");
  Rdr other(AdvNetReader::Create('B', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(other);
  EXPECT_EQ(shown(), "Indeterminate configuration error") << AllMessages();
  Rdr mended(AdvNetReader::Create('R', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(mended);
  EXPECT_EQ(shown(), "") << AllMessages();
  FrameReadParams p;
  EXPECT_TRUE(Buf(mended->ReadFrame(2, &p)));
}

// Each helper whose maker's library is missing, or refused because others
// may change it, fails its start with its configure text, which says why:
// the built helper has no library beside it; a copy of the test bundle's
// helper has its library writable by its group, then (patched) needing
// through $ORIGIN a foreign sibling (MakeForeignFile) beside it, with a
// good copy where the loader never looks: the sibling is named and its
// constructor never runs.
TEST_F(AdvLinkTest, HelpersSayWhyTheirLibraryIsNotUsed) {
  namespace fs = std::filesystem;
  const struct {
    int type;
    const char* builtHost;
    const char* bundleHost;
    const char* library;  // below Contents
    const char* said;     // the configure text's start
  } cases[] = {
      {'A', QM_ARRI_HOST, QM_TEST_BUNDLE_ARRI_HOST, "Frameworks/libArriMxf.so",
       "ARRI SDK not found: "},
      {'B', QM_BRAW_HOST, QM_TEST_BUNDLE_BRAW_HOST,
       "Frameworks/BlackmagicRawAPI.framework/libBlackmagicRawAPI.so",
       "Couldn't configure gpu/cpu: Blackmagic RAW library not available: "},
      {'R', QM_R3D_HOST, QM_TEST_BUNDLE_RED_HOST, "MacOS/libR3DSDK.so",
       "Couldn't initialize, error 1, dir <"},
  };
  // The message that starts with `start` and holds `part`, or "".
  auto said = [](const std::string& start, const std::string& part) {
    std::lock_guard<std::recursive_mutex> hold(MsgLock);
    for (const std::string& m : Messages)
      if (m.rfind(start, 0) == 0 && m.find(part) != std::string::npos) return m;
    return std::string();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.builtHost);
    AdvNetLink::SetHelperProgram(c.builtHost);
    EXPECT_FALSE(AdvNetReader::Create(c.type, "/clips/a"));
    const std::string missing = said(c.said, "no library at ");
    EXPECT_NE(missing.find(std::string("/Contents/") + c.library), std::string::npos)
        << AllMessages();

    const fs::path bundle = fs::path(MakeTempDir("advbundle")) / "Quillmere.app" / "Contents";
    const fs::path bundleContents = fs::path(c.bundleHost).parent_path().parent_path();
    const fs::path host = bundle / "MacOS" / fs::path(c.bundleHost).filename();
    const fs::path library = bundle / c.library;
    fs::create_directories(host.parent_path());
    fs::create_directories(library.parent_path());
    fs::copy_file(c.bundleHost, host);
    fs::copy_file(bundleContents / c.library, library);
    for (fs::path d = library.parent_path(); d != bundle.parent_path().parent_path();
         d = d.parent_path())
      chmod(d.c_str(), 0700);
    chmod(library.c_str(), 0775);
    AdvNetLink::SetHelperProgram(host.c_str());
    EXPECT_FALSE(AdvNetReader::Create(c.type, "/clips/a"));
    EXPECT_NE(said(c.said, "untrusted library " + library.string() + ": ")
                  .find(library.string() + " is writable by group or others"),
              std::string::npos)
        << AllMessages();

    chmod(library.c_str(), 0755);
    const std::string need = fs::path(QM_ADV_FOREIGN).filename();
    // Apart: patchelf 0.14 given both at once writes the need as the run path.
    const std::string patch = "patchelf --set-rpath '$ORIGIN' '" + library.string() +
                              "' && patchelf --add-needed " + need + " '" + library.string() + "'";
    ASSERT_EQ(std::system(patch.c_str()), 0) << "patchelf (tools/install-deps.sh installs it)";
    const fs::path unused = library.parent_path() / "glibc-hwcaps" / "x86-64-v9";
    const fs::path foreign = library.parent_path() / need;
    fs::create_directories(unused);
    for (const fs::path& to : {unused / need, foreign}) {
      fs::copy_file(QM_ADV_FOREIGN, to);
      chmod(to.c_str(), 0755);
    }
    const std::string reason = MakeForeignFile(foreign);
    const std::string mark = bundle.parent_path().parent_path() / "foreign-ran";
    setenv("QM_ADV_FOREIGN_MARK", mark.c_str(), 1);
    EXPECT_FALSE(AdvNetReader::Create(c.type, "/clips/a"));
    unsetenv("QM_ADV_FOREIGN_MARK");
    EXPECT_FALSE(PathExists(mark)) << "the helper ran " << foreign;
    EXPECT_NE(said(c.said, "untrusted library " + library.string() + ": it needs " + need +
                               " from " + foreign.string() + ": " + foreign.string() + reason),
              "")
        << AllMessages();
  }
  AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
}

// Whether the buffer's floats are the test library's samples of `frame`.
bool HoldsArriPattern(ImgBuffer* b, int w, int h, uint32_t frame) {
  ImgLayout layout{};
  void* pixels = nullptr;
  uint8_t* alpha = nullptr;
  if (!b) return false;
  b->GetLayout(&layout, &pixels, &alpha);
  if (layout.width != w || layout.height != h) return false;
  const std::vector<uint16_t> rgb =
      fakemxf::Pattern(static_cast<uint32_t>(w), static_cast<uint32_t>(h), frame);
  std::vector<float> row(static_cast<size_t>(3 * w));
  for (int y = 0; y < h; ++y) {
    b->GetRowFloat(0, y, w, row.data());
    for (int i = 0; i < 3 * w; ++i)
      if (row[static_cast<size_t>(i)] != rgb[static_cast<size_t>(3 * w * y + i)] / 65535.0f)
        return false;
  }
  return true;
}

// The ARRI helper of a test bundle, over the test stand-ins of ARRI's
// libraries: clips open with their numbers and sizes, refusals carry the
// helper's texts, and frames and stills arrive as their fixtures' pixels.
TEST_F(AdvLinkTest, ArriHelperServesClipsAndStillsThroughItsLibraries) {
  AdvNetLink::SetHelperProgram(QM_TEST_BUNDLE_ARRI_HOST);
  const std::string folder = TestFolder();
  auto clip = [&](const char* name, uint32_t essence) {
    fakemxf::Header h;
    h.essence = essence;
    h.rate = {24000, 1001};
    std::string path = folder + "/" + name;
    fakemxf::Write(path, h);
    return path;
  };
  Rdr first(AdvNetReader::Create('A', clip("a.mxf", 1).c_str()));
  ASSERT_TRUE(first) << AllMessages();
  EXPECT_EQ(first->ClipId(), 1);
  EXPECT_EQ(first->Width(), 64);
  EXPECT_EQ(first->Height(), 32);
  EXPECT_EQ(first->FrameCount(), 3);
  EXPECT_FLOAT_EQ(static_cast<float>(first->FrameRate()), 23.976025f);
  EXPECT_FALSE(AdvNetReader::Create('A', clip("hde.mxf", 2).c_str()));
  EXPECT_TRUE(Logged("Arri8Clip: not an ARRIRAW or ProRes MXF file (essence type is 2)"))
      << AllMessages();
  EXPECT_FALSE(AdvNetReader::Create('A', clip("prores.mxf", 5).c_str()));
  Rdr second(AdvNetReader::Create('A', clip("b.mxf", 1).c_str()));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ClipId(), 2);  // the failed openings took no number
  FrameReadParams p;
  for (int f = 0; f < 3; ++f) {
    Buf b(first->ReadFrame(f, &p));
    EXPECT_TRUE(HoldsArriPattern(b.get(), 64, 32, static_cast<uint32_t>(f))) << f << AllMessages();
  }
  // A still: header, then the samples.
  const uint32_t w = 8, h = 4;
  std::string bytes(4096, '\0');
  std::memcpy(bytes.data(), "ARRI", 4);
  std::memcpy(bytes.data() + 52, &w, 4);
  std::memcpy(bytes.data() + 56, &h, 4);
  const uint32_t sensorFps = 24000;
  std::memcpy(bytes.data() + 416, &sensorFps, 4);
  const std::vector<uint16_t> rgb = fakemxf::Pattern(w, h, 0);
  bytes.append(reinterpret_cast<const char*>(rgb.data()), rgb.size() * 2);
  const std::string still = folder + "/a.ari";
  std::ofstream(still, std::ios::binary) << bytes;
  Buf s(ReadARRIStill(still.c_str(), &p));
  EXPECT_TRUE(HoldsArriPattern(s.get(), 8, 4, 0)) << AllMessages();
  EXPECT_FALSE(first->Link()->HasFailed());
  AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
}

// Frames 0 .. frames - 1 read by `threads` readers at once, frame f at
// depth f % depths (0 8-bit, 1 16-bit, 2 half), each sample against the
// 16-bit RGB that `stored` gives for the frame.
struct FramesRead {
  int read, wrong;
};
template <typename Stored>
FramesRead ReadFramesAtOnce(AdvNetReader* r, int threads, int frames, int depths, Stored stored) {
  const int w = r->Width(), h = r->Height();
  std::atomic<int> wrong{0}, read{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t)
    readers.emplace_back([&, t] {
      std::vector<float> row(static_cast<size_t>(3 * w));
      for (int f = t; f < frames; f += threads) {
        FrameReadParams p;
        p.depthCode = f % depths;
        Buf b(r->ReadFrame(f, &p));
        if (!b) continue;
        ++read;
        const std::vector<uint16_t>& rgb = stored(f);
        for (int y = 0; y < h; ++y) {
          b->GetRowFloat(0, y, w, row.data());
          for (int i = 0; i < 3 * w; ++i) {
            const uint16_t v = rgb[static_cast<size_t>(3 * w * y + i)];
            const float want = p.depthCode == 0 ? (v >> 8) / 255.0f : v / 65535.0f;
            if (std::fabs(row[static_cast<size_t>(i)] - want) > (p.depthCode == 2 ? 1e-3f : 1e-6f))
              ++wrong;
          }
        }
      }
    });
  for (std::thread& t : readers) t.join();
  return {read, wrong};
}

// The Blackmagic RAW helper of a test bundle over the test library: six
// readers at once get the container's pixels at 8 and 16 bits, from the
// CPU pipeline and from the fake Metal one; without the library the helper
// never connects.
// Shared memory that cannot be had (/dev/shm full: a 64 kB tmpfs over it,
// where root may mount one; an area past the room left or past a count's
// bound; a helper that cannot map it) does not lose the clip: an ARRIRAW clip opens and each
// frame comes inline as the helper's own pixels, never a black stand-in;
// the log says why, and the status line has nothing to say.
TEST_F(AdvLinkTest, WithoutSharedMemoryAClipsFramesComeInline) {
  fakemxf::Header h;
  h.essence = 1;
  h.rate = {24000, 1001};
  const std::string mxf = TestFolder() + "/a.mxf";
  fakemxf::Write(mxf, h);
  const std::string synthetic = ClipName(64, 32, ADVPIX_BGR16, 0, 3);
  // A private mount of a full /dev/shm, for this process and its helpers.
  auto fullTmpfs = [] {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", "/dev/shm", "tmpfs", 0, "size=64k") != 0) return false;
    const int fd = shm_open("/qm-fill", O_CREAT | O_RDWR, 0600);
    const std::vector<char> fill(64 * 1024, 1);
    const bool full = fd >= 0 && write(fd, fill.data(), fill.size()) > 0;
    if (fd >= 0) close(fd);
    return full;
  };
  const auto arri = [](ImgBuffer* b, int f) {
    return HoldsArriPattern(b, 64, 32, static_cast<uint32_t>(f));
  };
  const auto test = [](ImgBuffer* b, int f) {
    ExpectPattern(b, WireOf(ADVPIX_BGR16), 0, -1, f);
    return b && b->Wid() == 64 && b->Hei() == 32;
  };
  // The mount first, while no helper's threads run: a process of several
  // threads cannot take a mount namespace of its own.
  const struct {
    const char* what;
    const char* helper;
    const std::string& clip;
    std::function<bool()> prepare;
    std::function<bool(ImgBuffer*, int)> holdsFrame;
    const char* logged;
  } cases[] = {
      {"a full /dev/shm of 64 kB", QM_TEST_BUNDLE_ARRI_HOST, mxf,
       [&] {
         SetArea(64, 4);
         return fullTmpfs();
       },
       arri, "ARRIRAW helper (arrihost): couldn't open shared memory (4194304 bytes wanted, "},
      {"an area past the room left", QM_TEST_BUNDLE_ARRI_HOST, mxf,
       [] {
         SetArea(64, static_cast<int>(AdvShm::FreeBytes() / 1048576 + 64));
         return true;
       },
       arri, "ARRIRAW helper (arrihost): couldn't open shared memory ("},
      {"an area of more blocks than a count holds", QM_TEST_BUNDLE_ARRI_HOST, mxf,
       [] {
         SetArea(1, 3000000);  // 3e6 MiB in 1 KiB blocks
         return true;
       },
       arri, "couldn't open shared memory (the block or window size preference is past its bound)"},
      {"a helper that cannot map it", QM_ADV_TEST_HOST, synthetic,
       [] {
         SetArea(64, 4);
         Fault("noattach");
         return true;
       },
       test, "couldn't open shared memory (Couldn't open shared memory area)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AdvNetLink::ResetTable();
    AdvNetLink::SetHelperProgram(c.helper);
    if (!c.prepare()) {
      std::printf("[ SKIPPED  ] %s: needs root to mount a tmpfs of its own\n", c.what);
      continue;
    }
    {
      std::lock_guard<std::recursive_mutex> hold(MsgLock);
      Messages.clear();
    }
    Rdr r(AdvNetReader::Create('A', c.clip.c_str()));
    ASSERT_TRUE(r) << AllMessages();
    EXPECT_EQ(r->Link()->Area(), nullptr);
    EXPECT_EQ(r->FrameCount(), 3);
    FrameReadParams p;
    for (int f = 0; f < 3; ++f) {
      Buf b(r->ReadFrame(f, &p));
      EXPECT_TRUE(c.holdsFrame(b.get(), f)) << f << AllMessages();
    }
    EXPECT_FALSE(r->Link()->HasFailed());
    EXPECT_TRUE(InLogFile(c.logged)) << AllMessages() << LogText();
    EXPECT_EQ(AllMessages(), "");
    unsetenv("QM_ADVTEST_FAULT");
    r.reset();
    AdvNetLink::ResetTable();
    if (&c == &cases[0]) umount2("/dev/shm", MNT_DETACH);  // the real one again
  }
  AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
}

TEST_F(AdvLinkTest, BrawHelperServesTheContainersPixels) {
  AdvNetLink::SetHelperProgram(QM_BRAW_HOST);
  EXPECT_FALSE(AdvNetReader::Create('B', "/clips/a.braw"));
  AdvNetLink::SetHelperProgram(QM_TEST_BUNDLE_BRAW_HOST);
  constexpr int kThreads = 6, kFrames = 24;
  constexpr uint32_t w = 37, h = 23;
  fakebraw::ClipFile c{w, h, kFrames, 24, {}, {}};
  for (uint32_t i = 0; i < 3; ++i) c.frames.push_back({"", {}, fakebraw::Pattern(w, h, i)});
  const std::string path = TestFolder() + "/a.braw";
  ASSERT_TRUE(fakebraw::WriteClip(path, c));
  readertest::SetPref(kPrefBmdInFlight, kThreads);
  readertest::SetPref(kPrefBmdGPU, -1);
  readertest::SetPref(kPrefBmdNBuffers, 2);
  for (const char* pipes : {"c", "m"}) {
    SCOPED_TRACE(pipes);
    AdvNetLink::ResetTable();
    setenv("QM_FAKEBRAW_PIPES", pipes, 1);
    Rdr r(AdvNetReader::Create('B', path.c_str()));
    ASSERT_TRUE(r) << AllMessages();
    EXPECT_EQ(r->ClipId(), 2);
    EXPECT_EQ(r->Width(), static_cast<int>(w));
    EXPECT_EQ(r->FrameCount(), kFrames);
    const FramesRead got =
        ReadFramesAtOnce(r.get(), kThreads, kFrames, 2, [&](int f) -> const std::vector<uint16_t>& {
          return c.frames[static_cast<size_t>(f) % 3].rgb;
        });
    EXPECT_EQ(got.read, kFrames) << AllMessages();
    EXPECT_EQ(got.wrong, 0);
  }
  unsetenv("QM_FAKEBRAW_PIPES");
  AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
}

// The RED helper's text: nine numbers from the preferences, then the
// folder it gives the SDK, "RedCache" in the caches folder, made when
// missing and sent empty when its own path holds a double quote (the
// helper reads it up to the next one).
TEST_F(AdvLinkTest, RedConfigTextSendsTheCacheFolderItMade) {
  char* oldCaches = CachesFolder;
  char* oldUser = UserFolder;
  const std::string root = TestFolder();
  struct Case {
    std::string caches, user;
    bool sent;
  } cases[] = {
      {root + "/caches", root + "/user", true},
      {root + "/ca\"ches", root + "/user", false},
      {root + "/caches", root + "/us\"er", true},  // only the folder sent counts
  };
  readertest::SetPref(kPrefRedInFlight, 6);
  readertest::SetPref(kPrefRedNWorkers, 4);
  readertest::SetPref(kPrefRedGPU, 19);
  readertest::SetPref(kPrefRedDevice, 3);
  readertest::SetPref(kPrefRedTCselect, 2);
  for (const Case& c : cases) {
    mkdir(c.caches.c_str(), 0700);
    CachesFolder = const_cast<char*>(c.caches.c_str());
    UserFolder = const_cast<char*>(c.user.c_str());
    int slots = 0;
    Str text;
    AdvNetLink::ConfigFor('R', &slots, &text);
    const std::string folder = c.caches + "/RedCache";
    EXPECT_EQ(slots, 6);
    EXPECT_EQ(std::string(text.Text()),
              "4,19,3,0,0,3,4096,4096,2,\"" + (c.sent ? folder : std::string()) + "\"")
        << c.caches;
    struct stat st;
    EXPECT_EQ(stat(folder.c_str(), &st), 0) << "made: " << folder;
  }
  CachesFolder = oldCaches;
  UserFolder = oldUser;
}

// The RED helper of a test bundle over the test library: four workers and
// six readers at once get the container's pixels at 8 and 16 bits and in
// half floats.
TEST_F(AdvLinkTest, RedHelperServesTheContainersPixels) {
  AdvNetLink::SetHelperProgram(QM_TEST_BUNDLE_RED_HOST);
  constexpr int kThreads = 6, kFrames = 24;
  constexpr uint32_t w = 37, h = 23;
  faker3d::ClipFile c;
  c.width = w;
  c.height = h;
  c.frameCount = kFrames;
  c.frameRate = 24;
  for (uint32_t i = 0; i < 3; ++i) {
    faker3d::StoredFrame f;
    f.rgb[0] = faker3d::Pattern(w, h, i);
    c.frames.push_back(std::move(f));
  }
  const std::string path = TestFolder() + "/a.r3d";
  ASSERT_TRUE(faker3d::WriteClip(path, c));
  readertest::SetPref(kPrefRedInFlight, kThreads);
  readertest::SetPref(kPrefRedNWorkers, 4);
  readertest::SetPref(kPrefRedGPU, 19);
  Rdr r(AdvNetReader::Create('R', path.c_str()));
  ASSERT_TRUE(r) << AllMessages();
  EXPECT_EQ(r->ClipId(), 2);
  EXPECT_EQ(r->Width(), static_cast<int>(w));
  EXPECT_EQ(r->Height(), static_cast<int>(h));
  EXPECT_EQ(r->FrameCount(), kFrames);
  const FramesRead got =
      ReadFramesAtOnce(r.get(), kThreads, kFrames, 3, [&](int f) -> const std::vector<uint16_t>& {
        return c.frames[static_cast<size_t>(f) % 3].rgb[0];
      });
  EXPECT_EQ(got.read, kFrames) << AllMessages();
  EXPECT_EQ(got.wrong, 0);
  AdvNetLink::SetHelperProgram(QM_ADV_TEST_HOST);
}

// Two failures of one link: two log lines, one statistics record.
TEST_F(AdvLinkTest, OneStatisticsRecordPerLink) {
  Fault("die");
  Rdr r(AdvNetReader::Create('A', ClipName(8, 8, ADVPIX_BGR8, 0, 4).c_str()));
  ASSERT_TRUE(r);
  FrameReadParams p;
  EXPECT_FALSE(Buf(r->ReadFrame(0, &p)));
  // The link notices the helper's death on its own thread: on a loaded
  // machine that can take a while.
  for (int i = 0; i < 1000 && !r->Link()->HasFailed(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(r->Link()->HasFailed());
  EXPECT_FALSE(Buf(r->ReadFrame(1, &p)));
  EXPECT_GE(r->Link()->ReportCount(), 2);
  // The first report claims the record before it writes it, perhaps on the
  // link's thread: wait for it, then there can be no second one.
  for (int i = 0; i < 1000 && StatsCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(StatsCount(), 1);
}

}  // namespace
