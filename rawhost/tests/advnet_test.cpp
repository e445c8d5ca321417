// The command loop and the replies, driven from the client's end of a
// socket pair: requests assembled from pieces, malformed ones ending the
// session, the clip table, the share request's checks, and frames placed
// in blocks or sent inline with their conversions.
#include "rawhost/advnet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "rawhost/advconv.h"
#include "rawhost/tests/netfixture.h"

namespace {

using rawtest::Area;
using rawtest::BoxAnswer;
using rawtest::Loop;
using rawtest::Record;
using rawtest::Reply;

constexpr const char* kAreaText = "Couldn't open shared memory area";

// Attaches an area through the loop; the reply's text.
std::string Share(Loop& loop, const Area& area, int32_t blockSize, int32_t count) {
  loop.Request(ADVCMD_ATTACH, 1, blockSize, count);
  loop.Text(area.name);
  Reply r;
  EXPECT_TRUE(loop.ReadReply(ADVCMD_ATTACH, &r));
  return r.text;
}

TEST(AdvNetLoop, HeaderInPiecesIsAssembled) {
  Record rec;
  Loop loop(&rec);
  AdvNetRequest q = {ADVCMD_CONFIGURE, 4, -2, -1};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&q);
  // Pieces of 1, 2, 3, 4 and 6 bytes, each sent on its own.
  for (int at = 0, n = 1; at < 16; at += n, n = n < 4 ? n + 1 : 6) {
    loop.Send(p + at, static_cast<size_t>(std::min(n, 16 - at)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  loop.Text("0,4,0");
  Reply r;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_CONFIGURE, &r));
  EXPECT_EQ(r.h.command, ADVCMD_CONFIGURE);
  EXPECT_EQ(r.h.slot, 4);
  EXPECT_EQ(r.h.clip, -1);
  EXPECT_EQ(r.h.errorLength, 0);
  EXPECT_EQ(rec.lastText, "0,4,0");
}

// Unknown commands are recorded for their slot and otherwise ignored; a
// release (slot -1) is not recorded.
TEST(AdvNetLoop, SlotRecordsAndIgnoredCommands) {
  Record rec;
  Loop loop(&rec);
  loop.Request(42, 3, 17, 99);
  loop.Request(-5, 6, 0, 0);
  loop.Request(ADVCMD_RELEASE, -1, -2, 1);
  int32_t index = 0;
  loop.Send(&index, 4);  // no area: dropped
  loop.Request(ADVCMD_CONFIGURE, 5);
  loop.Text("x");
  Reply r;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_CONFIGURE, &r));
  EXPECT_EQ(r.h.slot, 5);
  const AdvNetRequest& s3 = loop.server->slotReq[3];
  EXPECT_EQ(s3.command, 42);
  EXPECT_EQ(s3.clip, 17);
  EXPECT_EQ(s3.frame, 99);
  EXPECT_EQ(loop.server->slotReq[6].command, -5);
  EXPECT_EQ(loop.server->slotReq[0].slot, -1);  // untouched
}

TEST(AdvNetLoop, TextLengthsAndTerminator) {
  struct Case {
    int32_t length;
    bool nul, served;
  } cases[] = {
      {10000, true, true}, {1, true, true}, {10001, true, false},
      {0, true, false},    {-1, true, false}, {20, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " nul " << c.nul);
    Record rec;
    Loop loop(&rec);
    loop.Request(ADVCMD_CONFIGURE, 0);
    // The length and its text go in one send: a refused length may end the
    // session before a second send could be made.
    std::string message(reinterpret_cast<const char*>(&c.length), 4);
    if (c.length > 0 && c.length <= 10001) {
      std::string body(static_cast<size_t>(c.length), 'a');
      if (c.nul) body.back() = 0;
      message += body;
    }
    loop.Send(message.data(), message.size());
    if (c.served) {
      Reply r;
      ASSERT_TRUE(loop.ReadReply(ADVCMD_CONFIGURE, &r));
      EXPECT_EQ(rec.lastText.size(), static_cast<size_t>(c.length - 1));
    } else {
      EXPECT_TRUE(loop.Ended());
      EXPECT_TRUE(rec.decoderDeleted);
      EXPECT_EQ(rec.configures, 0);
    }
  }
}

TEST(AdvNetLoop, ConfigureResultsAndTheirTexts) {
  struct Case {
    bool ok;
    const char* left;
    const char* reply;
  } cases[] = {
      {true, "left over", ""},
      {false, "", "Indeterminate configuration error"},
      {false, "GPU not found", "GPU not found"},
  };
  for (const Case& c : cases) {
    Record rec;
    rec.configureOk = c.ok;
    rec.configureText = c.left;
    Loop loop(&rec);
    loop.Request(ADVCMD_CONFIGURE, 2);
    loop.Text("1,2,3");
    Reply r;
    ASSERT_TRUE(loop.ReadReply(ADVCMD_CONFIGURE, &r));
    EXPECT_EQ(r.text, c.reply);
    EXPECT_EQ(r.h.errorLength, c.reply[0] ? static_cast<int32_t>(std::strlen(c.reply) + 1) : 0);
  }
}

TEST(AdvNetLoop, ClipsOpenServeAndClose) {
  Record rec;
  Loop loop(&rec);
  loop.Request(ADVCMD_OPEN, 0);
  loop.Text("/clips/a.mxf");
  Reply open;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_OPEN, &open));
  EXPECT_EQ(open.h.clip, 1);
  EXPECT_EQ(open.h.width, 4);
  EXPECT_EQ(open.h.height, 3);
  EXPECT_EQ(open.open.frameCount, 10);
  EXPECT_FLOAT_EQ(open.open.aspect, 4.0f / 3);
  EXPECT_FLOAT_EQ(open.open.frameRate, 24.0f);

  // A clip nobody opened: the 16 parameter bytes are eaten, clip 0 and the
  // request's frame come back, and the connection goes on.
  loop.Request(ADVCMD_GETFRAME, 1, 7, 12);
  loop.Params();
  Reply none;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &none));
  EXPECT_EQ(none.text, "no such clip");
  EXPECT_EQ(none.h.clip, 0);
  EXPECT_EQ(none.h.frame, 12);
  EXPECT_EQ(none.h.pixelFormat, -1);
  EXPECT_EQ(none.h.width, 0);

  loop.Request(ADVCMD_GETFRAME, 2, 1, 5);
  loop.Params(2);
  Reply frame;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &frame));
  EXPECT_EQ(frame.h.frame, 5);
  EXPECT_EQ(frame.h.clip, 1);
  EXPECT_EQ(frame.h.depthCode, 2);  // the request's, passed back
  EXPECT_EQ(frame.pixels, (std::vector<uint8_t>{1, 2, 3}));

  for (const char* want : {"", "no such clip"}) {
    loop.Request(ADVCMD_CLOSE, 3, 1);
    Reply closed;
    ASSERT_TRUE(loop.ReadReply(ADVCMD_CLOSE, &closed));
    EXPECT_EQ(closed.text, want);
    EXPECT_EQ(closed.h.clip, want[0] ? -1 : 1);
  }
  EXPECT_EQ(rec.liveClips, 0);

  loop.Request(ADVCMD_READSTILL, 4);
  loop.Params();
  loop.Text("/stills/a.ari");
  Reply still;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_READSTILL, &still));
  EXPECT_EQ(still.text, "Reading still images not supported");
  EXPECT_EQ(rec.lastText, "/stills/a.ari");
}

// Each way a session ends; clips go before the decoder.
TEST(AdvNetLoop, SessionEnds) {
  struct Case {
    const char* what;
    int32_t cmd, slot, frame;
  } cases[] = {
      {"quit", ADVCMD_QUIT, -1, -1},
      {"configure from slot 32", ADVCMD_CONFIGURE, 32, -1},
      {"open from slot -1", ADVCMD_OPEN, -1, -1},
      {"release of 0 blocks", ADVCMD_RELEASE, -1, 0},
      {"client closed", -1, 0, 0},
      {"unknown command 1", 1, 0, -1},
      {"unknown command 20", 20, 0, -1},
      {"unknown command 21", 21, 5, -1},
      {"unknown command 22", 22, 0, -1},
      {"unknown command 23", 23, -1, -1},
  };
  // An assertion dialog would halt a helper, which has no one to answer it:
  // none may show (Cancel keeps a test that sees one going).
  BoxAnswer cancel(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record rec;
    Loop loop(&rec);
    loop.Request(ADVCMD_OPEN, 0);
    loop.Text("a");
    Reply open;
    ASSERT_TRUE(loop.ReadReply(ADVCMD_OPEN, &open));
    if (c.cmd < 0)
      shutdown(loop.client, SHUT_WR);
    else
      loop.Request(c.cmd, c.slot, -2, c.frame);
    ASSERT_TRUE(loop.Ended());
    EXPECT_TRUE(loop.Closed());
    EXPECT_EQ(rec.clipsDeleted, 1);
    EXPECT_TRUE(rec.decoderDeleted);
    EXPECT_TRUE(rec.clipsGoneFirst);
    EXPECT_EQ(BoxAnswer::Count, 0);
  }
}

// The helpers' assertion dialog, answered with Cancel: it goes on behind it.
TEST(AdvNetLoop, AssertionDialogTextAndCancelGoesOn) {
  BoxAnswer cancel(2);
  RawAssertFail("!reqlist.Count()", "Main/advshm", 42);
  EXPECT_EQ(BoxAnswer::Count, 1);
  EXPECT_EQ(BoxAnswer::Caption, "Quillmere: Imminent Crash");
  EXPECT_EQ(BoxAnswer::Type, 0x2011u);
  const std::string start = "Sorry, imminent crash detected: \r!reqlist.Count() \rFile Main/advshm Line 42";
  EXPECT_EQ(BoxAnswer::Text.compare(0, start.size(), start), 0) << BoxAnswer::Text;
  const std::string end = "\r \rOK to halt? CANCEL to continue.";
  ASSERT_GT(BoxAnswer::Text.size(), end.size());
  EXPECT_EQ(BoxAnswer::Text.substr(BoxAnswer::Text.size() - end.size()), end);
  EXPECT_NE(BoxAnswer::Text.find(" \rModified "), std::string::npos);
}

TEST(AdvNetLoop, ShareChecksTheClientsSizes) {
  struct Case {
    const char* what;
    int32_t blockSize, count;
    int64_t objectBytes;  // -1: blockSize x count
    bool attached;
  } cases[] = {
      {"fits", 4096, 4, -1, true},
      {"block size 0", 0, 4, 4096, false},
      {"negative count", 4096, -1, 4096, false},
      {"no blocks", 4096, 0, 4096, false},
      {"more than 2^23 blocks", 1, (1 << 23) + 1, (1 << 23) + 1, false},
      {"object smaller than announced", 4096, 4, 4096 * 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Area area(c.blockSize, c.count, c.objectBytes);
    Record rec;
    Loop loop(&rec);
    EXPECT_EQ(Share(loop, area, c.blockSize, c.count), c.attached ? "" : kAreaText);
    // The connection goes on either way.
    loop.Request(ADVCMD_CONFIGURE, 0);
    loop.Text("x");
    Reply r;
    ASSERT_TRUE(loop.ReadReply(ADVCMD_CONFIGURE, &r));
    EXPECT_EQ(loop.server->shm != nullptr, c.attached);
  }
}

TEST(AdvNetLoop, SecondShareIsRefusedAndTheFirstStays) {
  Area first(8192, 4), second(4096, 8);
  Record rec;
  Loop loop(&rec);
  EXPECT_EQ(Share(loop, first, 8192, 4), "");
  EXPECT_EQ(Share(loop, second, 4096, 8), kAreaText);
  ASSERT_TRUE(loop.server->shm);
  EXPECT_EQ(loop.server->shm->BlockCount(), 4);
  EXPECT_EQ(loop.server->blockSize, 8192);
}

// Returned blocks the client cannot hold end the session.
TEST(AdvNetLoop, BadReturnsEndTheSession) {
  struct Case {
    const char* what;
    std::vector<int32_t> indices;
    bool ends;
  } cases[] = {
      {"more than the area has", {0, 1, 2, 3, 4, 5, 6, 7, 0}, true},
      {"index past the end", {8}, true},
      {"negative index", {-1}, true},
      {"already free", {3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Area area(4096, 8);
    Record rec;
    Loop loop(&rec);
    ASSERT_EQ(Share(loop, area, 4096, 8), "");
    // One send: the server may end the session as soon as it has read the
    // request, and a second send would then find the socket closed.
    const AdvNetRequest q = {ADVCMD_RELEASE, -1, -2, static_cast<int32_t>(c.indices.size())};
    std::vector<uint8_t> bytes(sizeof q + 4 * c.indices.size());
    std::memcpy(bytes.data(), &q, sizeof q);
    std::memcpy(bytes.data() + sizeof q, c.indices.data(), 4 * c.indices.size());
    loop.Send(bytes.data(), bytes.size());
    EXPECT_TRUE(loop.Ended());
  }
}

// ---- replies ----

// Frames sent straight through a server's reply (from the test's thread,
// which may wait for blocks), read back from the client's end.
class FrameReply : public ::testing::Test {
 protected:
  Reply Send(int w, int h, int source, const std::vector<uint8_t>& px, int stride,
             const uint8_t* alpha = nullptr, const ImgMetadata* meta = nullptr,
             const char* text = "") {
    loop.server->SendFrameReply(0, 9, w, h, 3, px.empty() ? nullptr : px.data(), stride, source,
                                alpha, alpha ? w : 0, meta, text);
    Reply r;
    EXPECT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &r));
    return r;
  }
  Record rec;
  Loop loop{&rec};
};

TEST_F(FrameReply, ConversionsOfEachSource) {
  struct Case {
    int source;
    std::vector<uint8_t> pixel, wire;
  } cases[] = {
      {ADVPIX_BGR8, {1, 2, 3}, {1, 2, 3}},
      {ADVSRC_BGRX8, {1, 2, 3, 4}, {1, 2, 3}},
      {ADVSRC_RGBX8, {1, 2, 3, 4}, {3, 2, 1}},
      // Words 0x1234, 0x5678, 0x9ABC: their high bytes, blue first.
      {ADVSRC_RGB16TO8, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, {0x9A, 0x56, 0x12}},
      {ADVSRC_RGB16, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}, {0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}},
      {ADVSRC_RGBXHALF, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}},
      {ADVPIX_RGBFLOAT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Two pixels, rows with 5 bytes of padding: the stride is honoured.
    const int w = 2, h = 2, stride = 2 * static_cast<int>(c.pixel.size()) + 5;
    std::vector<uint8_t> px(static_cast<size_t>(stride) * h, 0xEE);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::memcpy(px.data() + y * stride + x * c.pixel.size(), c.pixel.data(), c.pixel.size());
    Reply r = Send(w, h, c.source, px, stride);
    EXPECT_EQ(r.h.pixelFormat, AdvWireFormat(c.source));
    std::vector<uint8_t> want;
    for (int i = 0; i < w * h; ++i) want.insert(want.end(), c.wire.begin(), c.wire.end());
    EXPECT_EQ(r.pixels, want);
  }
}

TEST_F(FrameReply, NoImageAndPairsAndTexts) {
  ImgMetadata meta;
  meta.Set("key", "");
  meta.Set("a", "1");
  std::vector<uint8_t> px(12, 1);
  // Pixels with height 0: no image, the pairs and the text still follow.
  Reply r = Send(4, 0, ADVPIX_BGR8, px, 12, nullptr, &meta, "x");
  EXPECT_EQ(r.h.pixelFormat, -1);
  EXPECT_EQ(r.h.depthCode, -1);
  EXPECT_EQ(r.h.width, 0);
  EXPECT_EQ(r.h.height, 0);
  EXPECT_EQ(r.h.metaCount, 2);
  ASSERT_EQ(r.pairs.size(), 2u);
  EXPECT_EQ(r.pairs[1], std::make_pair(std::string("key"), std::string("")));
  EXPECT_EQ(r.h.errorLength, 2);
  EXPECT_EQ(r.text, "x");
  // A text longer than the buffer goes out whole.
  std::string big(5000, 'q');
  Reply b = Send(0, 0, 0, {}, 0, nullptr, nullptr, big.c_str());
  EXPECT_EQ(b.text, big);
}

TEST_F(FrameReply, RowsInBlocksNeverStraddle) {
  Area area(65536, 4);
  ASSERT_EQ(Share(loop, area, 65536, 4), "");
  // 100 x 250 of source 9: 300-byte rows, 218 a block: rows 0-217, 218-249.
  const int w = 100, h = 250;
  std::vector<uint8_t> px(static_cast<size_t>(w) * 4 * h);
  for (int y = 0; y < h; ++y) px[static_cast<size_t>(y) * w * 4 + 2] = static_cast<uint8_t>(y);
  Reply r = Send(w, h, ADVSRC_RGBX8, px, w * 4);
  ASSERT_EQ(r.h.blockCount, 2);
  EXPECT_EQ(r.blocks, (std::vector<int32_t>{2, 3}));  // the end of the free list
  EXPECT_EQ(area.base[2 * 65536 + 217 * 300], 217);
  EXPECT_EQ(area.base[3 * 65536 + 0], 218);
  EXPECT_EQ(area.base[3 * 65536 + 31 * 300], 249);
  // With an alpha plane its rows start in a block of their own.
  std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 7);
  Tab<int32_t> back;
  back.Add(2), back.Add(3);
  ASSERT_TRUE(loop.server->shm->Release(&back));
  Reply a = Send(w, h, ADVSRC_RGBX8, px, w * 4, alpha.data());
  EXPECT_EQ(a.h.pixelFormat, ADVPIX_BGR8 | ADVPIX_ALPHA);
  ASSERT_EQ(a.h.blockCount, 3);
  EXPECT_EQ(area.base[int64_t{a.blocks[2]} * 65536 + w * h - 1], 7);
}

TEST_F(FrameReply, WhatDoesNotFitGoesInline) {
  Area area(8192, 4);
  ASSERT_EQ(Share(loop, area, 8192, 4), "");
  // 1000 floats wide: a 12000-byte row fits no 8 KiB block.
  std::vector<uint8_t> wide(12000 * 2, 5);
  Reply r = Send(1000, 2, ADVPIX_RGBFLOAT, wide, 12000);
  EXPECT_EQ(r.h.blockCount, 0);
  EXPECT_EQ(r.pixels.size(), 24000u);
  // More blocks than the area has.
  std::vector<uint8_t> tall(size_t{8190} * 15, 6);
  Reply t = Send(2730, 15, ADVPIX_BGR8, tall, 8190);  // one 8190-byte row a block
  EXPECT_EQ(t.h.blockCount, 0);
  EXPECT_EQ(loop.server->shm->FreeCount(), 4);
}

// The client owns the area and may shrink it after sharing it; a row
// written past its end would fault the helper. The frame is refused with a
// text, its blocks stay the helper's, and once the area is whole again
// frames use it.
TEST_F(FrameReply, AShrunkAreaRefusesTheFrameAndKeepsItsBlocks) {
  Area area(4096, 8);
  ASSERT_EQ(Share(loop, area, 4096, 8), "");
  const int w = 100, h = 40;  // 300-byte rows, 13 a block: 4 blocks
  std::vector<uint8_t> px(static_cast<size_t>(w) * 3 * h, 9);
  auto resize = [&](int64_t bytes) {
    int fd = shm_open(area.name.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, bytes), 0);
    close(fd);
  };
  for (int64_t bytes : {int64_t{0}, int64_t{4096}, int64_t{4096} * 7 + 4095}) {
    SCOPED_TRACE(bytes);
    resize(bytes);
    Reply r = Send(w, h, ADVPIX_BGR8, px, w * 3);
    EXPECT_EQ(r.text, "The shared memory area was made smaller after it was shared");
    EXPECT_EQ(r.h.blockCount, 0);
    EXPECT_EQ(r.h.width, 0);
    EXPECT_EQ(r.h.pixelFormat, -1);
    EXPECT_EQ(loop.server->shm->FreeCount(), 8);
  }
  resize(4096 * 8);
  Reply whole = Send(w, h, ADVPIX_BGR8, px, w * 3);
  EXPECT_EQ(whole.text, "");
  EXPECT_EQ(whole.h.blockCount, 4);
}

TEST_F(FrameReply, FloatsOf4000By2000In2MiBBlocksTake47) {
  Area area(2 << 20, 48);
  ASSERT_EQ(Share(loop, area, 2 << 20, 48), "");
  std::vector<uint8_t> px(size_t{4000} * 12 * 2000, 1);
  Reply r = Send(4000, 2000, ADVPIX_RGBFLOAT, px, 4000 * 12);
  EXPECT_EQ(r.h.blockCount, 47);
  EXPECT_EQ(loop.server->shm->FreeCount(), 1);
}

// On the command loop a reply must not wait for blocks: only that thread
// returns them.
TEST(AdvNetLoop, FrameOnTheLoopThreadGoesInlineWhenBlocksAreOut) {
  Area area(4096, 2);
  Record rec;
  Loop loop(&rec);
  ASSERT_EQ(Share(loop, area, 4096, 2), "");
  loop.Request(ADVCMD_OPEN, 0);
  loop.Text("a");
  Reply open;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_OPEN, &open));
  Tab<int32_t> taken;
  ASSERT_TRUE(loop.server->shm->Alloc(2, &taken, false));
  loop.Request(ADVCMD_GETFRAME, 1, open.h.clip, 0);
  loop.Params();
  Reply r;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_GETFRAME, &r));
  EXPECT_EQ(r.h.blockCount, 0);
  EXPECT_EQ(r.pixels.size(), 3u);
}

// A reply waiting for blocks when the session ends is let go (inline, to
// a closed connection), so the decoder's end, which waits for its work,
// comes.
TEST(AdvNetLoop, SessionEndReleasesAReplyWaitingForBlocks) {
  Area area(4096, 1);
  Record rec;
  rec.framesOnWorker = true;
  Loop loop(&rec);
  ASSERT_EQ(Share(loop, area, 4096, 1), "");
  loop.Request(ADVCMD_OPEN, 0);
  loop.Text("a");
  Reply open;
  ASSERT_TRUE(loop.ReadReply(ADVCMD_OPEN, &open));
  AdvShm* shm = loop.server->shm;
  Tab<int32_t> taken;
  ASSERT_TRUE(shm->Alloc(1, &taken, false));  // the client holds the only block
  loop.Request(ADVCMD_GETFRAME, 1, open.h.clip, 0);
  loop.Params();
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    waiting = shm->WaitingCount() == 1;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(waiting);
  shutdown(loop.client, SHUT_RDWR);
  EXPECT_TRUE(loop.Ended());
  EXPECT_TRUE(rec.decoderDeleted);
}

}  // namespace
