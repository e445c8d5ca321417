// The test helper: the helper framework over a synthetic decoder, so the
// client and the framework are tested together without a camera maker's
// library. The build places it beside the main executable.
//
// Clips are named "clip:W:H:SOURCE:ALPHA:FRAMES", SOURCE a wire format
// (0-3) or a source format of the framework (8, 9, 10, 12, 13). Frames are
// made so that their wire bytes follow PatternByte of the wire format
// (testpattern.h), with the spare bytes of source formats set to junk that
// must not arrive. Every frame reply carries the metadata "frame" (the
// index) and "free" (free blocks before this frame's).
//
// QM_ADVTEST_FAULT picks a fault: noconnect (decoder unavailable), reject
// (configure), noattach (the area cannot be opened), garbage, wrongslot,
// badslot, wrongcmd, wrongframe, badblock, hugemeta, die (half a frame,
// then gone), vanish (killed while a frame is decoding), stall (never
// answers a frame). QM_ADVTEST_DELAY_MS delays every frame reply;
// QM_ADVTEST_REVERSE answers each two frame requests in reverse order;
// QM_ADVTEST_FAST sends unwritten pixels (benchmarks measure the
// transport). QM_ADVTEST_REPORT names a file that gets, when the helper
// ends, "exit=0 free=N blocks=M" (the area's free and total blocks at the
// end of the session).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/taskqueue.h"
#include "image/imgmeta.h"
#include "rawhost/advconv.h"
#include "rawhost/advnet.h"
#include "rawhost/advshm.h"
#include "rawhost/rawmain.h"
#include "rawhost/tests/testpattern.h"

namespace {

std::string Fault;
int DelayMs = 0;
bool Reverse = false;
bool Fast = false;
std::atomic<int> NextClipId{2};
int EndFree = -1, EndBlocks = -1;

constexpr uint8_t kJunk = 0xA5;

// Row y of a frame in the source format: wire bytes by the pattern, put
// where the framework's conversion takes them from.
void MakeSourceRow(int source, int frame, int y, int w, uint8_t* row) {
  const int wire = AdvWireFormat(source);
  const int bpp = AdvBytesPerPixel(wire), sbpp = AdvSourceBytes(source);
  std::memset(row, kJunk, static_cast<size_t>(w) * sbpp);
  for (int x = 0; x < w; ++x) {
    uint8_t b[12];
    for (int i = 0; i < bpp; ++i) b[i] = PatternByte(wire, frame, x * bpp + i, y);
    uint8_t* s = row + x * sbpp;
    switch (source) {
      case ADVSRC_BGRX8:
        std::memcpy(s, b, 3);
        break;
      case ADVSRC_RGBX8:
        s[0] = b[2], s[1] = b[1], s[2] = b[0];
        break;
      case ADVSRC_RGB16TO8:  // high bytes R, G, B; the low ones are junk
        s[1] = b[2], s[3] = b[1], s[5] = b[0];
        break;
      case ADVSRC_RGB16:  // words R, G, B from the wire's B, G, R
        std::memcpy(s, b + 4, 2), std::memcpy(s + 2, b + 2, 2), std::memcpy(s + 4, b, 2);
        break;
      default:  // the wire formats, and halves with a spare fourth
        std::memcpy(s, b, static_cast<size_t>(bpp));
    }
  }
}

// A reply written by hand where a fault needs one the framework never
// sends. Replies are whole under the send lock, and the buffer is empty
// between them.
void SendForged(AdvNetServer* server, const void* bytes, size_t n) {
  EnterCriticalSection(&server->sendLock);
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (n) {
    ssize_t k = send(server->sock, p, n, MSG_NOSIGNAL);
    if (k <= 0) break;
    p += k;
    n -= static_cast<size_t>(k);
  }
  LeaveCriticalSection(&server->sendLock);
}

// The server with the wire faults: header fields are bent through the
// slot's record the reply is built from; broken bodies are forged.
class FaultyServer : public AdvNetServer {
 public:
  void SendFrameReply(int32_t slot, int32_t clipId, int32_t width, int32_t height, int16_t depth,
                      const void* pixels, int32_t stride, int32_t source, const void* alpha,
                      int32_t alphaStride, const ImgMetadata* meta, const char* text) override {
    if (!pixels || static_cast<uint32_t>(slot) >= kAdvSlots || !Forge(slot, clipId, width, height, source, alpha != nullptr))
      AdvNetServer::SendFrameReply(slot, clipId, width, height, depth, pixels, stride, source,
                                   alpha, alphaStride, meta, text);
  }

 private:
  // True when the fault wrote the reply itself.
  bool Forge(int32_t slot, int32_t clipId, int32_t w, int32_t h, int32_t source, bool alpha) {
    AdvNetRequest& q = slotReq[slot];
    if (Fault == "wrongslot") q.slot = slot + 1;
    if (Fault == "badslot") q.slot = 99;
    if (Fault == "wrongcmd") q.command = ADVCMD_CLOSE;
    if (Fault == "wrongframe") q.frame += 1;
    AdvNetReply r{};
    r.command = q.command;
    r.slot = q.slot;
    r.clip = clipId;
    r.frame = q.frame;
    r.pixelFormat = static_cast<int16_t>(AdvWireFormat(source) | (alpha ? ADVPIX_ALPHA : 0));
    r.width = w;
    r.height = h;
    std::vector<uint8_t> m(sizeof r);
    if (Fault == "garbage") {
      std::fill(m.begin(), m.end(), 0xEE);
    } else if (Fault == "hugemeta") {
      r.metaCount = 1000000000;
      std::memcpy(m.data(), &r, sizeof r);
    } else if (Fault == "badblock" && shm) {
      AdvBlockPlan plan = AdvPlanBlocks(w, h, AdvWireFormat(source), alpha, blockSize);
      r.blockCount = static_cast<int32_t>(plan.Total());
      std::memcpy(m.data(), &r, sizeof r);
      for (int64_t i = 0; i < plan.Total(); ++i) {
        int32_t k = shm->BlockCount();  // one past the last
        m.insert(m.end(), reinterpret_cast<uint8_t*>(&k), reinterpret_cast<uint8_t*>(&k) + 4);
      }
    } else if (Fault == "die") {
      std::memcpy(m.data(), &r, sizeof r);
      m.resize(m.size() + static_cast<size_t>(AdvInlineBytes(w, h, AdvWireFormat(source), alpha) / 2));
      SendForged(this, m.data(), m.size());
      _exit(3);
    } else {
      return false;
    }
    SendForged(this, m.data(), m.size());
    return true;
  }
};

class TestImp;

struct FrameJob {
  int32_t slot, clipId, frame;
  int w, h, source, alpha;
  AdvNetDecodeParams params;
};

void ServeFrame(AdvNetServer* server, const FrameJob& job) {
  if (DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
  if (Fault == "vanish") kill(getpid(), SIGKILL);
  const int sbpp = AdvSourceBytes(job.source);
  const size_t stride = static_cast<size_t>(job.w) * sbpp;
  std::vector<uint8_t> pixels(stride * job.h), alpha;
  for (int y = 0; !Fast && y < job.h; ++y)
    MakeSourceRow(job.source, job.frame, y, job.w, pixels.data() + y * stride);
  if (job.alpha) {
    alpha.resize(static_cast<size_t>(job.w) * job.h);
    for (int y = 0; !Fast && y < job.h; ++y)
      for (int x = 0; x < job.w; ++x)
        alpha[static_cast<size_t>(y) * job.w + x] = PatternAlpha(job.frame, x, y);
  }
  ImgMetadata meta;
  meta.Set("frame", std::to_string(job.frame).c_str());
  meta.Set("free", std::to_string(server->shm ? server->shm->FreeCount() : 0).c_str());
  server->SendFrameReply(job.slot, job.clipId, job.w, job.h, static_cast<int16_t>(job.params.depthCode),
                         pixels.data(), static_cast<int32_t>(stride), job.source,
                         job.alpha ? alpha.data() : nullptr, job.alpha ? job.w : 0, &meta, "");
}

// One frame on a worker of the decoder's queue.
class FrameTask : public QueueTask {
 public:
  FrameTask(AdvNetServer* server, const FrameJob& job) : server(server), job(job) {}
  void Run(int) override { ServeFrame(server, job); }

 private:
  AdvNetServer* server;
  FrameJob job;
};

class TestClip : public AdvNetClip {
 public:
  TestClip(AdvNetServer* server, TaskQueue* work, int source, int alpha)
      : AdvNetClip(server), work(work), source(source), alpha(alpha) {}

  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& params) override {
    if (frame < 0 || frame >= frameCount) {
      server->SendFrameReply(slot, clipid, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr,
                             "invalid frame number");
      return;
    }
    if (Fault == "stall") return;
    FrameJob job = {slot, clipid, frame, width, height, source, alpha, params};
    if (Reverse) {
      // Held until a second comes, then both answered here, newest first.
      held.push_back(job);
      if (held.size() < 2) return;
      for (auto it = held.rbegin(); it != held.rend(); ++it) ServeFrame(server, *it);
      held.clear();
      return;
    }
    TaskQueue::Add(work, new FrameTask(server, job));
  }

  void Close(int32_t slot) override { server->SendCloseReply(slot, this, ""); }

 private:
  TaskQueue* work;
  int source, alpha;
  std::vector<FrameJob> held;
};

// Frames are decoded by a queue of workers, so several are in flight; the
// decoder's end lets them finish, so every reply has gone (or failed)
// before the clips' memory goes.
class TestImp : public AdvNetImpBase {
 public:
  explicit TestImp(AdvNetServer* server) : AdvNetImpBase(server) {
    TaskQueue::Init(&work, 0, kWorkers);
  }
  ~TestImp() override {
    TaskQueue::Shutdown(&work);
    if (server->shm) {
      EndFree = server->shm->FreeCount();
      EndBlocks = server->shm->BlockCount();
    }
  }
  bool IsAvailable() override { return Fault != "noconnect"; }
  // A refusal without a message: the framework names it.
  bool Configure(Str& text) override {
    text.Empty();
    return Fault != "reject";
  }

  void OpenClip(int32_t slot, const char* path) override {
    int w, h, source, alpha, frames;
    if (std::sscanf(path, "clip:%d:%d:%d:%d:%d", &w, &h, &source, &alpha, &frames) != 5 ||
        AdvWireFormat(source) < 0 || w <= 0 || h <= 0 || frames < 0) {
      server->SendOpenReply(slot, nullptr, "Arri file doesn't exist");
      return;
    }
    TestClip* clip = new TestClip(server, &work, source, alpha);
    clip->clipid = NextClipId++;
    clip->width = w;
    clip->height = h;
    clip->frameCount = frames;
    clip->aspect = static_cast<double>(w) / h;
    clip->frameRate = 24.0;
    server->SendOpenReply(slot, clip, "");
  }

  void ReadStill(int32_t slot, const char*, const AdvNetDecodeParams&) override {
    server->SendFrameReply(slot, INVALID_CLIP_ID, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr,
                           "Reading still images not supported");
  }

 private:
  static constexpr int kWorkers = 8;
  TaskQueue work;
};

AdvNetImpBase* MakeTestImp(AdvNetServer* server) { return new TestImp(server); }
AdvNetServer* MakeFaultyServer() { return new FaultyServer; }

}  // namespace

// The fault "noattach": the client's area cannot be opened, as when its
// name is gone or not this user's.
extern "C" int shm_open(const char* name, int flags, mode_t mode) {
  if (Fault == "noattach") {
    errno = EACCES;
    return -1;
  }
  using ShmOpen = int (*)(const char*, int, mode_t);
  static ShmOpen real = reinterpret_cast<ShmOpen>(dlsym(RTLD_NEXT, "shm_open"));
  return real ? real(name, flags, mode) : -1;
}

int main(int argc, char** argv) {
  const char* f = std::getenv("QM_ADVTEST_FAULT");
  Fault = f ? f : "";
  if (const char* d = std::getenv("QM_ADVTEST_DELAY_MS")) DelayMs = std::atoi(d);
  Reverse = std::getenv("QM_ADVTEST_REVERSE") != nullptr;
  Fast = std::getenv("QM_ADVTEST_FAST") != nullptr;
  int rc = RawHelperMain(argc, argv, MakeTestImp, MakeFaultyServer);
  if (const char* report = std::getenv("QM_ADVTEST_REPORT")) {
    if (std::FILE* out = std::fopen(report, "w")) {
      std::fprintf(out, "exit=%d free=%d blocks=%d\n", rc, EndFree, EndBlocks);
      std::fclose(out);
    }
  }
  return rc;
}
