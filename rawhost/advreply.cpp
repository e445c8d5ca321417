// The four replies and the send buffer. Small pieces (headers, lengths,
// texts, block lists) gather in the buffer and leave in one send per reply
// (the socket has TCP_NODELAY); pixels never pass through it.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "image/imgmeta.h"
#include "rawhost/advconv.h"
#include "rawhost/advfault.h"
#include "rawhost/advnet.h"
#include "rawhost/advshm.h"

namespace {

// Room the buffer must have before a header, an open reply's body, and a
// metadata length; below it the buffer is flushed first.
constexpr int32_t kHeaderRoom = kAdvSendBufSize - static_cast<int32_t>(sizeof(AdvNetReply)) + 1;
// Compared with `>`, while the two limits around it carry a + 1 and are compared with `>=`; each
// form flushes exactly when the next piece would not fit.
constexpr int32_t kOpenInfoRoom = kAdvSendBufSize - static_cast<int32_t>(sizeof(AdvOpenInfo));
// With a 4096-byte buffer this is 4093: at 4092 pending bytes a 4-byte length still fits, at 4093
// it does not.
constexpr int32_t kLengthRoom = kAdvSendBufSize - 4 + 1;

// The refusal of a frame whose blocks the client's area no longer holds.
constexpr char kAreaShrunk[] = "The shared memory area was made smaller after it was shared";

// The length on the wire counts the terminating zero, so "abc" is 4, while an empty text is 0 and
// sends no bytes at all.
int32_t TextLength(const Str& text) { return text.IsEmpty() ? 0 : text.Len() + 1; }

// Division rounded up for a >= 0 and b > 0: 1080 rows at 173 rows a block need 7 blocks, the last
// one partly filled.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Holds the send lock for one whole reply.
class SendHold {
 public:
  explicit SendHold(CRITICAL_SECTION* lock) : lock(lock) { EnterCriticalSection(lock); }
  ~SendHold() { LeaveCriticalSection(lock); }

 private:
  CRITICAL_SECTION* lock;
};

}  // namespace

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed connection into
// an error return; without it the signal would by default end the process. On failure the
// remaining bytes are dropped and no caller is told. The caller holds sendLock.
void AdvNetServer::SendRaw(const void* bytes, int64_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    ssize_t k = send(sock, p, static_cast<size_t>(n < (1 << 30) ? n : (1 << 30)), MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;  // the loop learns of it at its next read
    p += k;
    n -= k;
  }
}

void AdvNetServer::Flush() {
  int32_t n = sendLen;
  sendLen = 0;
  SendRaw(sendBuf, n);
}

// Order on the wire is the order of calls, whichever path a piece takes. With 4000 bytes pending,
// a piece of 100 flushes first and is then stored at offset 0; a piece of 5000 flushes and goes
// out directly. A piece of exactly 4096 is still buffered.
void AdvNetServer::SendBytes(const void* bytes, int64_t n) {
  if (n > kAdvSendBufSize) {
    Flush();
    SendRaw(bytes, n);
    return;
  }
  if (sendLen + n > kAdvSendBufSize) Flush();
  std::memcpy(sendBuf + sendLen, bytes, static_cast<size_t>(n));
  sendLen += static_cast<int32_t>(n);
}

// Echoes the command and slot of the slot's last request and marks clip, frame, format and depth
// as absent, so a reply fills in just what it has. The slot indexes slotReq unchecked: callers
// test its range first.
AdvNetReply AdvNetServer::ReplyHeader(int32_t slot) const {
  const AdvNetRequest& q = slotReq[slot];
  AdvNetReply r{};
  r.command = q.command;
  r.slot = q.slot;
  r.clip = INVALID_CLIP_ID;
  r.frame = -1;
  r.pixelFormat = -1;
  r.depthCode = -1;
  return r;
}

void AdvNetServer::AppendHeader(const AdvNetReply& header) {
  if (sendLen >= kHeaderRoom) Flush();
  SendBytes(&header, sizeof header);
}

void AdvNetServer::SendText(const char* text, int32_t length) {
  if (length) SendBytes(text, length);
}

// The caller has already set errorLength from this same text; the two must agree, or the reader
// would lose its place in the stream.
void AdvNetServer::SendTextReply(const AdvNetReply& header, const Str& text) {
  SendHold hold(&sendLock);
  AppendHeader(header);
  SendText(text.Text(), header.errorLength);
  Flush();
}

void AdvNetServer::SendStatusReply(int32_t slot, const char* text) {
  // The unsigned cast makes one comparison cover both ends: slot -1 becomes 4294967295 and is
  // refused like 32. Nothing is sent then.
  if (static_cast<uint32_t>(slot) >= kAdvSlots) return;
  Str copy(text);
  AdvNetReply r = ReplyHeader(slot);
  r.errorLength = TextLength(copy);
  SendTextReply(r, copy);
}

// Null pixels make SendFrameReply treat the reply as having no image, whatever the source value,
// so it takes no blocks. That also ends the recursion when SendFrameReply itself calls here.
void AdvNetServer::SendFrameError(int32_t slot, int32_t clipId, const char* text) {
  SendFrameReply(slot, clipId, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr, text);
}

void AdvNetServer::SendCloseReply(int32_t slot, AdvNetClip* clip, const char* text) {
  // Copied before the clip is deleted, since the text may live in the clip.
  Str copy(text);
  int32_t id = INVALID_CLIP_ID;
  if (clip) {
    EnterCriticalSection(&clipLock);
    for (int i = 0; i < clips.Count(); ++i)
      if (clips[i] == clip) {
        clips.RemoveAt(i);
        break;
      }
    // The lock is left before the delete because a clip's destructor may wait for its frame work,
    // and the table should not stay locked that long. Taking the clip out first means no lookup
    // can find it while it dies.
    LeaveCriticalSection(&clipLock);
    id = clip->clipid;
    // The caller's pointer is dead from here on, even when the slot is invalid and no reply goes
    // out; a clip passing itself must touch none of its members afterwards.
    delete clip;
  }
  if (static_cast<uint32_t>(slot) >= kAdvSlots) return;
  AdvNetReply r = ReplyHeader(slot);
  r.clip = id;
  r.errorLength = TextLength(copy);
  SendTextReply(r, copy);
}

void AdvNetServer::SendOpenReply(int32_t slot, AdvNetClip* clip, const char* text) {
  Str copy(text);
  // The open body is sent on failure too, with these values, so the reader can take a fixed-size
  // body before the text in either case.
  AdvOpenInfo info = {0, 1.0f, 1.0f};
  if (static_cast<uint32_t>(slot) >= kAdvSlots) {
    delete clip;  // never announced, so never the client's
    return;
  }
  AdvNetReply r = ReplyHeader(slot);
  if (clip) {
    r.clip = clip->clipid;
    r.width = clip->width;
    r.height = clip->height;
    info = {clip->frameCount, static_cast<float>(clip->aspect), static_cast<float>(clip->frameRate)};
    EnterCriticalSection(&clipLock);
    // The clip enters the table before the reply leaves, so a request the client sends as soon as
    // it learns the id finds the clip.
    clips.Add(clip);
    LeaveCriticalSection(&clipLock);
  }
  r.errorLength = TextLength(copy);
  SendHold hold(&sendLock);
  AppendHeader(r);
  if (sendLen > kOpenInfoRoom) Flush();
  SendBytes(&info, sizeof info);
  SendText(copy.Text(), r.errorLength);
  Flush();
}

namespace {

// What one frame's copy into its blocks needs, for the guarded copy.
struct FillPlan {
  AdvShm* shm;
  const Tab<int32_t>* blocks;
  int32_t width, height;
  const uint8_t* src;
  int32_t stride, source;
  const uint8_t* alphaSrc;
  int32_t alphaStride;  // 0: no alpha
  // Rows never span two blocks. `colourBlocks` is also the position in the block list where the
  // alpha blocks begin.
  int64_t rowBytes, perBlock, alphaPerBlock, colourBlocks;
};

// Row y goes to list entry y / perBlock, at row y % perBlock of it. With 1,000,000-byte blocks and
// rows of 5760 bytes, 173 rows fit, so row 200 is row 27 of the second block. It takes a void
// pointer because AdvCopyGuarded runs it as a plain function with a context.
void CopyRows(void* context) {
  const FillPlan& p = *static_cast<const FillPlan*>(context);
  const Tab<int32_t>& blocks = *p.blocks;
  for (int64_t y = 0; y < p.height; ++y) {
    uint8_t* to =
        p.shm->Block(blocks[static_cast<int>(y / p.perBlock)]) + (y % p.perBlock) * p.rowBytes;
    AdvConvertRow(p.source, p.src + y * p.stride, to, p.width);
  }
  for (int64_t y = 0; p.alphaStride != 0 && y < p.height; ++y) {
    uint8_t* to = p.shm->Block(blocks[static_cast<int>(p.colourBlocks + y / p.alphaPerBlock)]) +
                  (y % p.alphaPerBlock) * p.width;
    std::memcpy(to, p.alphaSrc + y * p.alphaStride, static_cast<size_t>(p.width));
  }
}

}  // namespace

// Needs a positive width and height and a convertible source, which SendFrameReply has checked;
// otherwise the divisions below could divide by zero. True with an empty list means "send inline",
// true with a filled list means the pixels are already in place.
bool AdvNetServer::FillBlocks(int32_t width, int32_t height, const void* pixels, int32_t stride,
                              int32_t source, const void* alpha, int32_t alphaStride,
                              Tab<int32_t>* blocks) {
  const bool withAlpha = alpha && alphaStride != 0;
  const int64_t rowBytes = static_cast<int64_t>(AdvBytesPerPixel(AdvWireFormat(source))) * width;
  const int64_t area = shm->BlockSize();
  const int64_t perBlock = area / rowBytes;
  if (perBlock < 1) return true;
  const int64_t alphaPerBlock = area / width;
  const int64_t colourBlocks = CeilDiv(height, perBlock);
  // For 1920 x 1080 at 5760 bytes a row and 1,000,000-byte blocks: 7 colour blocks, and alpha at
  // 520 rows a block takes 3 more, 10 in total.
  const int64_t total = colourBlocks + (withAlpha ? CeilDiv(height, alphaPerBlock) : 0);
  // Only the command loop returns blocks: there a reply must not wait.
  if (total > shm->BlockCount() || !shm->Alloc(static_cast<int>(total), blocks, !OnCommandLoop()))
    return true;
  // Checked first so a shrink before the copy refuses the frame without a
  // fault; one during the copy is caught by the guard.
  FillPlan plan = {.shm = shm,
                   .blocks = blocks,
                   .width = width,
                   .height = height,
                   .src = static_cast<const uint8_t*>(pixels),
                   .stride = stride,
                   .source = source,
                   .alphaSrc = static_cast<const uint8_t*>(alpha),
                   .alphaStride = withAlpha ? alphaStride : 0,
                   .rowBytes = rowBytes,
                   .perBlock = perBlock,
                   .alphaPerBlock = alphaPerBlock,
                   .colourBlocks = colourBlocks};
  if (!shm->Backs(*blocks) || !AdvCopyGuarded(CopyRows, &plan)) {
    // The client has not heard of these indices and so cannot return them; without this they would
    // be missing from the free list for the rest of the session. Release also empties the list.
    shm->Release(blocks);  // never the client's
    return false;
  }
  return true;
}

void AdvNetServer::SendFrameReply(int32_t slot, int32_t clipId, int32_t width, int32_t height,
                                  int16_t depth, const void* pixels, int32_t stride,
                                  int32_t source, const void* alpha, int32_t alphaStride,
                                  const ImgMetadata* meta, const char* text) {
  if (static_cast<uint32_t>(slot) >= kAdvSlots) return;
  Str copy(text);
  // One non-positive dimension clears both, so the checks below need to test the width alone.
  if (height <= 0 || width <= 0) width = height = 0;
  const int wire = AdvWireFormat(source);
  const bool image = pixels && width > 0 && wire >= 0;
  const bool withAlpha = image && alpha && alphaStride != 0;
  const int64_t rowBytes = static_cast<int64_t>(AdvBytesPerPixel(wire)) * width;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  const uint8_t* alphaSrc = static_cast<const uint8_t*>(alpha);

  // Blocks are taken and filled before the send lock, so a reply waiting
  // for blocks holds up no other reply.
  Tab<int32_t> blocks;
  if (image && shm && !FillBlocks(width, height, pixels, stride, source, alpha, alphaStride, &blocks))
    return SendFrameError(slot, clipId, kAreaShrunk);


  AdvNetReply r = ReplyHeader(slot);
  r.clip = clipId;
  r.frame = slotReq[slot].frame;
  if (image) {
    r.pixelFormat = static_cast<int16_t>(wire | (withAlpha ? ADVPIX_ALPHA : 0));
    r.depthCode = depth;
    r.width = width;
    r.height = height;
    // Zero with an image present means the pixels follow inline after the header.
    r.blockCount = blocks.Count();
  }
  r.metaCount = meta ? meta->Count() : 0;
  r.errorLength = TextLength(copy);

  SendHold hold(&sendLock);
  AppendHeader(r);
  if (image && blocks.Count()) {
    SendBytes(blocks.Items(), int64_t{4} * blocks.Count());
  } else if (image) {
    // The pixels bypass the buffer, so the pending header has to leave first.
    Flush();
    // Tightly packed rows that need no conversion go out in one piece. Otherwise each row is sent
    // alone, which drops padding: at a stride of 5888 and 5760 bytes of pixels, 128 bytes a row
    // stay behind.
    if (wire == source && rowBytes == stride) {
      SendRaw(src, rowBytes * height);
    } else {
      std::vector<uint8_t> row(wire == source ? 0 : static_cast<size_t>(rowBytes));
      for (int64_t y = 0; y < height; ++y) {
        const uint8_t* from = src + y * stride;
        if (wire != source) {
          AdvConvertRow(source, from, row.data(), width);
          from = row.data();
        }
        SendRaw(from, rowBytes);
      }
    }
    // The whole alpha plane follows the colour rows, one byte a pixel, without its padding.
    for (int64_t y = 0; withAlpha && y < height; ++y) SendRaw(alphaSrc + y * alphaStride, width);
  }
  for (int i = 0; meta && i < meta->Count(); ++i) {
    for (const char* t : {meta->Key(i), meta->Value(i)}) {
      // A null key or value is sent as an empty string of length 1, so pairs stay aligned with
      // metaCount.
      if (!t) t = "";
      int32_t length = static_cast<int32_t>(std::strlen(t)) + 1;
      if (sendLen >= kLengthRoom) Flush();
      SendBytes(&length, sizeof length);
      SendBytes(t, length);
    }
  }
  SendText(copy.Text(), r.errorLength);
  Flush();
}
