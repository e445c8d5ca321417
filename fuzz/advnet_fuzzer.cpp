// The requests a camera-raw helper reads are outside input: the command
// loop runs over one end of a socket pair fed with the fuzz bytes, with a
// decoder that opens any clip and answers frames of every source format.
// Every share request maps the fuzzer's own area, whatever name it gives,
// so the announced sizes are checked against a real object.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "image/imgmeta.h"
#include "rawhost/advnet.h"
#include "rawhost/rawassert.h"

namespace {

constexpr int32_t kAreaBytes = 1 << 16;
const int32_t kSources[] = {0, 1, 2, 3, 8, 9, 10, 12, 13, 5};

std::string AreaName() { return "/qmfuzzadv" + std::to_string(getpid()); }

class FuzzClip : public AdvNetClip {
 public:
  using AdvNetClip::AdvNetClip;
  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& p) override {
    const int32_t source = kSources[static_cast<uint32_t>(frame) % 10];
    const int w = 1 + static_cast<uint32_t>(frame) % 37, h = 1 + static_cast<uint32_t>(frame) % 23;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 12, 0x5A), alpha(static_cast<size_t>(w) * h, 1);
    ImgMetadata meta;
    meta.Set("frame", std::to_string(frame).c_str());
    meta.Set("empty", "");
    server->SendFrameReply(slot, clipid, w, h, static_cast<int16_t>(p.depthCode), px.data(), w * 12,
                           source, p.alphaRequest ? alpha.data() : nullptr, w, &meta, "");
  }
  void Close(int32_t slot) override { server->SendCloseReply(slot, this, ""); }
};

class FuzzImp : public AdvNetImpBase {
 public:
  using AdvNetImpBase::AdvNetImpBase;
  bool IsAvailable() override { return true; }
  bool Configure(Str& text) override { return text.Len() % 2 == 0; }
  void OpenClip(int32_t slot, const char* path) override {
    if (!*path) return server->SendOpenReply(slot, nullptr, "no such file");
    FuzzClip* c = new FuzzClip(server);
    c->clipid = nextId++;
    c->width = 8;
    c->height = 8;
    c->frameCount = 100;
    c->aspect = c->frameRate = 1;
    server->SendOpenReply(slot, c, "");
  }
  void ReadStill(int32_t slot, const char*, const AdvNetDecodeParams&) override {
    server->SendFrameReply(slot, -1, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr,
                           "Reading still images not supported");
  }
  int32_t nextId = 1;
};

int Cancel(const char*, const char*, uint32_t) { return 2; }

}  // namespace

extern "C" int shm_open(const char*, int flags, mode_t mode) {
  using ShmOpen = int (*)(const char*, int, mode_t);
  static ShmOpen real = reinterpret_cast<ShmOpen>(dlsym(RTLD_NEXT, "shm_open"));
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  return real(AreaName().c_str(), flags, mode);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetHelperBoxHook(Cancel);  // an assertion goes on rather than halting the run
  int fd = shm_open(nullptr, O_RDWR | O_CREAT, 0600);
  if (fd >= 0) {
    if (ftruncate(fd, kAreaBytes) != 0) std::abort();
    close(fd);
  }
  std::atexit([] { shm_unlink(AreaName().c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  // Replies are read while the input goes out: a loop whose replies nobody
  // reads stops reading requests once the socket's buffers fill.
  std::thread drain([&] {
    char sink[65536];
    while (recv(sv[0], sink, sizeof sink, 0) > 0) {
    }
  });
  std::thread feed([&] {
    for (size_t at = 0; at < size;) {
      ssize_t k = send(sv[0], data + at, size - at, MSG_NOSIGNAL);
      if (k <= 0) break;
      at += static_cast<size_t>(k);
    }
    shutdown(sv[0], SHUT_WR);
  });
  AdvNetServer* server = new AdvNetServer;
  server->sock = sv[1];
  server->imp = new FuzzImp(server);
  AdvNetServer::CommandLoop(server);  // ends with the input; closes sv[1]
  feed.join();
  drain.join();  // the loop closed its end: the drain has read it all
  close(sv[0]);
  return 0;
}
