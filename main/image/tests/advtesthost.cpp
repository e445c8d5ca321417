// A test-only camera-raw helper: speaks the helper protocol (advproto.h)
// with synthetic clips and scripted faults, so the client can be tested
// without a camera maker's decoder. The build places it beside the main
// executable.
//
// Clips are named "clip:W:H:FORMAT:ALPHA:FRAMES"; pixel bytes follow
// PatternByte (advtestpattern.h). Every frame reply carries the metadata
// "frame" (the index) and "free" (free blocks before this frame's).
//
// QM_ADVTEST_FAULT picks a fault: noconnect, reject (configure), noattach,
// garbage, wrongslot, badslot, wrongcmd, wrongframe, badblock, hugemeta, die (mid-frame),
// stall (never answers a frame). QM_ADVTEST_DELAY_MS delays every frame
// reply; QM_ADVTEST_REVERSE answers each two frame requests in reverse order;
// QM_ADVTEST_FAST leaves the pixels of shared-memory frames unwritten.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/advproto.h"
#include "image/tests/advtestpattern.h"

namespace {

// The serve loop alone reads from this socket, so reads need no lock; replies are written from
// several threads and go through SendAll.
int Sock = -1;
// Held for a whole message, so the bytes of two frame replies finished at the same time cannot
// interleave on the stream.
std::mutex SendLock;
// This and the three settings below are written in main before any frame thread exists and only
// read afterwards, so they need no lock.
std::string Fault;
int DelayMs = 0;
bool Reverse = false;
bool Fast = false;  // leave the pixels as they are (benchmarks measure the transport)

struct Clip {
  int w, h, format, alpha, frames;
};
// Keyed by the id given in the open reply. The serve loop adds and erases entries while frame
// threads look them up, hence ClipLock.
std::map<int, Clip> Clips;
std::mutex ClipLock;
std::atomic<int> NextClip{1};

// Stays null until an attach succeeds; while it is null, SendFrame puts the pixels in the reply
// itself.
uint8_t* Area = nullptr;
int32_t BlockSize = 0, BlockCount = 0;
// Used as a stack of block indices: SendFrame pops what a frame needs, and the blocks come back
// only through a release request.
std::vector<int32_t> FreeBlocks;
std::mutex BlockLock;

// Loops because recv may return fewer bytes than asked for. A closed connection and a socket error
// both give false, which ends the serve loop.
bool ReadAll(void* to, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(to);
  while (n) {
    ssize_t k = recv(Sock, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
// The length prefix counts the terminating zero: "frame" goes out as the value 6 in four bytes,
// then six bytes of text.
void PutText(std::vector<uint8_t>& out, const std::string& t) {
  int32_t n = static_cast<int32_t>(t.size() + 1);
  Put(out, &n, 4);
  Put(out, t.c_str(), t.size() + 1);
}

void SendAll(const std::vector<uint8_t>& msg) {
  std::lock_guard<std::mutex> hold(SendLock);
  const uint8_t* p = msg.data();
  size_t n = msg.size();
  while (n) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would kill the process.
    ssize_t k = send(Sock, p, n, MSG_NOSIGNAL);
    if (k <= 0) return;
    p += k;
    n -= static_cast<size_t>(k);
  }
}

// Zeroes every length and count, so a reply announces no payload unless the caller sets one.
AdvNetReply BaseReply(int cmd, int slot) {
  AdvNetReply r{};
  r.command = cmd;
  r.slot = slot;
  r.clip = -1;
  r.frame = -1;
  r.pixelFormat = -1;
  r.depthCode = -1;
  return r;
}

void SendStatus(int cmd, int slot, const std::string& error, int clip = -1) {
  AdvNetReply r = BaseReply(cmd, slot);
  r.clip = clip;
  // Zero means success with no text after the header; otherwise the terminator is counted, so "no
  // such clip" gives 13.
  r.errorLength = error.empty() ? 0 : static_cast<int32_t>(error.size() + 1);
  std::vector<uint8_t> m;
  Put(m, &r, sizeof r);
  if (!error.empty()) Put(m, error.c_str(), error.size() + 1);
  SendAll(m);
}

bool ReadText(std::string* out) {
  int32_t n;
  // The length is checked before the buffer is allocated, so a corrupt prefix cannot cause a huge
  // allocation.
  if (!ReadAll(&n, 4) || n <= 0 || n > kAdvMaxRequestText) return false;
  std::vector<char> b(static_cast<size_t>(n));
  // The last byte must be zero, or the string assignment below would read past the buffer.
  if (!ReadAll(b.data(), b.size()) || b.back() != 0) return false;
  *out = b.data();
  return true;
}

// A frame reply without an image.
void SendFrameError(int cmd, int slot, int clip, int frame, const std::string& e) {
  AdvNetReply r = BaseReply(cmd, slot);
  r.clip = clip;
  r.frame = frame;
  r.errorLength = static_cast<int32_t>(e.size() + 1);
  std::vector<uint8_t> m;
  Put(m, &r, sizeof r);
  Put(m, e.c_str(), e.size() + 1);
  SendAll(m);
}

// The colour row y of a frame in the wire format, then its alpha row.
void FillRow(const Clip& c, int frame, int y, uint8_t* row) {
  int bpp = AdvBytesPerPixel(c.format);
  for (int i = 0; i < c.w * bpp; ++i) row[i] = PatternByte(c.format, frame, i, y);
}
void FillAlpha(const Clip& c, int frame, int y, uint8_t* row) {
  for (int x = 0; x < c.w; ++x) row[x] = PatternAlpha(frame, x, y);
}

// Runs on its own thread for each request, or on the serve loop when Reverse is set. All checks
// come before any block is taken, so an error reply never uses up blocks.
void SendFrame(int cmd, int slot, int clipId, int frame, int depth) {
  if (DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
  // A copy, so that a close request may erase the map entry while this frame is still being built.
  Clip c;
  {
    std::lock_guard<std::mutex> hold(ClipLock);
    auto it = Clips.find(clipId);
    if (it == Clips.end()) return SendFrameError(cmd, slot, 0, frame, "no such clip");
    c = it->second;
  }
  if (frame < 0 || frame >= c.frames)
    return SendFrameError(cmd, slot, clipId, frame, "invalid frame number");
  if (Fault == "stall") {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return;
  }
  AdvNetReply r = BaseReply(cmd, slot);
  r.clip = clipId;
  r.frame = frame;
  r.pixelFormat = static_cast<int16_t>(c.format | (c.alpha ? ADVPIX_ALPHA : 0));
  r.depthCode = static_cast<int16_t>(depth);  // unchanged, as every helper does
  r.width = c.w;
  r.height = c.h;
  int bpp = AdvBytesPerPixel(c.format);
  AdvBlockPlan plan = AdvPlanBlocks(c.w, c.h, c.format, c.alpha != 0, BlockSize);
  std::vector<int32_t> blocks;
  int freeBefore;
  {
    // Counting and popping happen under one lock, so two frames cannot claim the same block. A
    // frame gets all its blocks or none; with too few free it falls back to inline pixels.
    std::lock_guard<std::mutex> hold(BlockLock);
    freeBefore = static_cast<int>(FreeBlocks.size());
    if (Area && plan.colourRows > 0 && plan.Total() <= static_cast<int64_t>(FreeBlocks.size())) {
      for (int64_t i = 0; i < plan.Total(); ++i) {
        blocks.push_back(FreeBlocks.back());
        FreeBlocks.pop_back();
      }
    }
  }
  std::vector<uint8_t> body;
  if (!blocks.empty()) {
    // Rows are packed into blocks: with colourRows 100, row 250 lands in blocks[2] as its row 50.
    for (int y = 0; !Fast && y < c.h; ++y)
      FillRow(c, frame, y,
              Area + int64_t{blocks[y / plan.colourRows]} * BlockSize +
                  (y % plan.colourRows) * int64_t{c.w} * bpp);
    // Alpha blocks follow the colour blocks in the list: with 3 colour blocks and alphaRows 400,
    // row 450 goes to blocks[4] as its row 50.
    for (int y = 0; !Fast && c.alpha && y < c.h; ++y)
      FillAlpha(c, frame, y,
                Area + int64_t{blocks[plan.colourBlocks + y / plan.alphaRows]} * BlockSize +
                    (y % plan.alphaRows) * int64_t{c.w});
    // Valid indices end at BlockCount - 1. The swap comes after the pixels are written, so only
    // the reply is wrong and nothing is written outside the area.
    if (Fault == "badblock") blocks[0] = BlockCount;
    Put(body, blocks.data(), 4 * blocks.size());
    r.blockCount = static_cast<int32_t>(blocks.size());
  } else {
    // Inline form: blockCount stays 0, and the body holds all colour rows, then all alpha rows at
    // one byte per pixel.
    std::vector<uint8_t> row(static_cast<size_t>(c.w) * bpp);
    for (int y = 0; y < c.h; ++y) {
      FillRow(c, frame, y, row.data());
      Put(body, row.data(), row.size());
    }
    for (int y = 0; c.alpha && y < c.h; ++y) {
      FillAlpha(c, frame, y, row.data());
      Put(body, row.data(), static_cast<size_t>(c.w));
    }
  }
  PutText(body, "frame");
  PutText(body, std::to_string(frame));
  PutText(body, "free");
  PutText(body, std::to_string(freeBefore));
  // Counts name and value pairs, not strings; the four texts above make two.
  r.metaCount = 2;
  // From here the faults alter only the header; the body stays that of a correct reply.
  if (Fault == "hugemeta") r.metaCount = 1000000000;
  if (Fault == "wrongslot") r.slot = slot + 1;
  if (Fault == "badslot") r.slot = 99;
  if (Fault == "wrongcmd") r.command = ADVCMD_CLOSE;
  if (Fault == "wrongframe") r.frame = frame + 1;
  std::vector<uint8_t> m;
  if (Fault == "garbage") {
    // As long as a real header, so the client can read a complete one and has to reject its
    // contents.
    m.assign(sizeof r, 0xEE);
    SendAll(m);
    return;
  }
  Put(m, &r, sizeof r);
  if (Fault == "die") {
    // Half the frame, then gone.
    m.insert(m.end(), body.begin(), body.begin() + static_cast<long>(body.size() / 2));
    SendAll(m);
    _exit(3);
  }
  m.insert(m.end(), body.begin(), body.end());
  SendAll(m);
}

// Two frame requests held back and answered in reverse order.
struct Held {
  int cmd, slot, clip, frame, depth;
};
// Touched only by the serve loop, so it needs no lock.
std::vector<Held> HeldFrames;

// With Reverse, requests for frames 5 and 6 are answered as 6, then 5; a lone request waits until
// a second arrives. Both are then sent on the serve loop, which reads nothing meanwhile.
void HandleFrame(int cmd, int slot, int clip, int frame, int depth) {
  if (Reverse) {
    HeldFrames.push_back({cmd, slot, clip, frame, depth});
    if (HeldFrames.size() < 2) return;
    for (auto it = HeldFrames.rbegin(); it != HeldFrames.rend(); ++it)
      SendFrame(it->cmd, it->slot, it->clip, it->frame, it->depth);
    HeldFrames.clear();
    return;
  }
  // A thread per frame lets the loop go on reading releases and closes during a delay or stall.
  // Replies may therefore arrive in any order, and the client has to match them by slot.
  std::thread(SendFrame, cmd, slot, clip, frame, depth).detach();
}

// Handles one request. Each case must read its whole payload, even for a request it refuses, or
// the next header would be read from the middle of the stream. False ends the connection.
bool Serve() {
  AdvNetRequest q;
  if (!ReadAll(&q, sizeof q)) return false;
  std::string text;
  switch (q.command) {
    case ADVCMD_CONFIGURE:
      if (!ReadText(&text)) return false;
      SendStatus(q.command, q.slot, Fault == "reject" ? "Indeterminate configuration error" : "");
      return true;
    case ADVCMD_ATTACH: {
      if (!ReadText(&text)) return false;
      int fd = Fault == "noattach" ? -1 : shm_open(text.c_str(), O_RDWR, 0);
      void* p = MAP_FAILED;
      // In an attach request, clip carries the block size and frame the block count. The product
      // is widened to 64 bits so that large areas do not overflow an int.
      if (fd >= 0 && q.clip > 0 && q.frame > 0)
        p = mmap(nullptr, static_cast<size_t>(int64_t{q.clip} * q.frame), PROT_READ | PROT_WRITE,
                 MAP_SHARED, fd, 0);
      // The mapping stays valid after its descriptor is closed.
      if (fd >= 0) close(fd);
      if (p == MAP_FAILED) {
        SendStatus(q.command, q.slot, "Couldn't open shared memory area");
        return true;
      }
      Area = static_cast<uint8_t*>(p);
      BlockSize = q.clip;
      BlockCount = q.frame;
      // Pushed in descending order so that pops start at block 0: with 4 blocks, a first frame
      // needing 2 gets 0 and 1 and reports 4 free.
      for (int32_t i = BlockCount - 1; i >= 0; --i) FreeBlocks.push_back(i);
      SendStatus(q.command, q.slot, "");
      return true;
    }
    case ADVCMD_OPEN: {
      if (!ReadText(&text)) return false;
      Clip c;
      AdvNetReply r = BaseReply(q.command, q.slot);
      // Sent after the header on failure too, so an open reply keeps one layout: header, info,
      // then any error text.
      AdvOpenInfo info = {0, 1.0f, 1.0f};
      std::string error;
      // All five numbers must parse; a name with only four gets the error reply.
      if (std::sscanf(text.c_str(), "clip:%d:%d:%d:%d:%d", &c.w, &c.h, &c.format, &c.alpha,
                      &c.frames) == 5) {
        // Increments first, so the first clip gets id 2.
        int id = ++NextClip;
        {
          std::lock_guard<std::mutex> hold(ClipLock);
          Clips[id] = c;
        }
        r.clip = id;
        r.width = c.w;
        r.height = c.h;
        info = {c.frames, static_cast<float>(c.w) / c.h, 24.0f};
      } else {
        error = "Arri file doesn't exist";
      }
      r.errorLength = error.empty() ? 0 : static_cast<int32_t>(error.size() + 1);
      std::vector<uint8_t> m;
      Put(m, &r, sizeof r);
      Put(m, &info, sizeof info);
      if (!error.empty()) Put(m, error.c_str(), error.size() + 1);
      SendAll(m);
      return true;
    }
    case ADVCMD_CLOSE: {
      bool had;
      {
        std::lock_guard<std::mutex> hold(ClipLock);
        // A second close of the same clip erases nothing and gets the error with clip -1.
        had = Clips.erase(q.clip) != 0;
      }
      SendStatus(q.command, q.slot, had ? "" : "no such clip", had ? q.clip : -1);
      return true;
    }
    case ADVCMD_GETFRAME: {
      FrameReadParams p;
      if (!ReadAll(&p, sizeof p)) return false;
      HandleFrame(q.command, q.slot, q.clip, q.frame, p.depthCode);
      return true;
    }
    case ADVCMD_READSTILL: {
      FrameReadParams p;
      if (!ReadAll(&p, sizeof p) || !ReadText(&text)) return false;
      SendStatus(q.command, q.slot, "Reading still images not supported");
      return true;
    }
    case ADVCMD_RELEASE: {
      // Here frame is the number of indices that follow. It is bounded before the vector is sized,
      // and the request gets no reply.
      if (q.frame < 1 || q.frame > BlockCount) return false;
      std::vector<int32_t> idx(static_cast<size_t>(q.frame));
      if (!ReadAll(idx.data(), 4 * idx.size())) return false;
      std::lock_guard<std::mutex> hold(BlockLock);
      for (int32_t i : idx) FreeBlocks.push_back(i);
      return true;
    }
    default:
      // The payload length of an unknown command is unknown too, so the stream cannot be followed
      // any further.
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* f = std::getenv("QM_ADVTEST_FAULT");
  Fault = f ? f : "";
  if (const char* d = std::getenv("QM_ADVTEST_DELAY_MS")) DelayMs = std::atoi(d);
  // Only the variable's presence counts: an empty value or "0" also switches it on, and the same
  // holds for the next one.
  Reverse = std::getenv("QM_ADVTEST_REVERSE") != nullptr;
  Fast = std::getenv("QM_ADVTEST_FAST") != nullptr;
  int port = kAdvDefaultPort;
  // Stops one short of the end so that "-l" always has a value after it; the last one given wins.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-l") == 0) port = std::atoi(argv[i + 1]);
  if (Fault == "noconnect") return 0;
  Sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  // The helper is the connecting side, so the client must already be listening on this loopback
  // port.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (Sock < 0 || connect(Sock, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 1;
  int one = 1;
  // Sends small status replies at once rather than holding them back to be merged with later data.
  setsockopt(Sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  while (Serve()) {
  }
  // The connection ended: leave at once, whatever is still decoding.
  _exit(0);
}
