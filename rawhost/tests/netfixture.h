// A command loop on a thread of its own, over one end of a socket pair,
// with a scripted decoder; the test is the client at the other end. Every
// read of the test has a time-out.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "image/imgmeta.h"
#include "rawhost/advnet.h"
#include "rawhost/advshm.h"
#include "rawhost/rawassert.h"

namespace rawtest {

constexpr int kWaitMs = 10000;

// What the scripted decoder saw and did.
struct Record {
  std::atomic<int> configures{0}, opens{0}, frames{0}, stills{0};
  std::atomic<int> clipsDeleted{0};
  std::atomic<bool> decoderDeleted{false};
  std::atomic<bool> clipsGoneFirst{false};  // every clip deleted before the decoder
  std::string lastText;
  int32_t lastFrame = -1;
  bool configureOk = true;
  std::string configureText;  // left in the text by Configure
  std::atomic<int> liveClips{0};
  bool framesOnWorker = false;  // frames answered by a worker the decoder joins
  std::vector<std::thread> workers;
};

class FakeClip : public AdvNetClip {
 public:
  FakeClip(AdvNetServer* s, Record* rec) : AdvNetClip(s), rec(rec) { ++rec->liveClips; }
  ~FakeClip() override {
    --rec->liveClips;
    ++rec->clipsDeleted;
  }
  void GetFrame(int32_t slot, int32_t frame, const AdvNetDecodeParams& p) override {
    ++rec->frames;
    rec->lastFrame = frame;
    AdvNetServer* s = server;
    int32_t id = clipid;
    int16_t depth = static_cast<int16_t>(p.depthCode);
    auto reply = [s, slot, id, depth] {
      uint8_t px[3] = {1, 2, 3};
      s->SendFrameReply(slot, id, 1, 1, depth, px, 3, ADVPIX_BGR8, nullptr, 0, nullptr, "");
    };
    if (rec->framesOnWorker)
      rec->workers.emplace_back(reply);
    else
      reply();
  }
  void Close(int32_t slot) override { server->SendCloseReply(slot, this, ""); }
  Record* rec;
};

class FakeImp : public AdvNetImpBase {
 public:
  FakeImp(AdvNetServer* s, Record* rec) : AdvNetImpBase(s), rec(rec) {}
  ~FakeImp() override {
    for (std::thread& t : rec->workers) t.join();
    rec->clipsGoneFirst = rec->liveClips == 0;
    rec->decoderDeleted = true;
  }
  bool IsAvailable() override { return true; }
  bool Configure(Str& text) override {
    ++rec->configures;
    rec->lastText = text.Text();
    text.Set(rec->configureText.c_str());
    return rec->configureOk;
  }
  void OpenClip(int32_t slot, const char* path) override {
    ++rec->opens;
    rec->lastText = path;
    FakeClip* c = new FakeClip(server, rec);
    c->clipid = nextId++;
    c->width = 4;
    c->height = 3;
    c->frameCount = 10;
    c->aspect = 4.0 / 3;
    c->frameRate = 24;
    server->SendOpenReply(slot, c, "");
  }
  void ReadStill(int32_t slot, const char* path, const AdvNetDecodeParams&) override {
    ++rec->stills;
    rec->lastText = path;
    server->SendFrameReply(slot, INVALID_CLIP_ID, 0, 0, -1, nullptr, 0, 0, nullptr, 0, nullptr,
                           "Reading still images not supported");
  }
  Record* rec;
  int32_t nextId = 1;
};

// One reply as the client reads it: header, body bytes by kind, text.
struct Reply {
  AdvNetReply h{};
  AdvOpenInfo open{};
  std::vector<int32_t> blocks;
  std::vector<uint8_t> pixels;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string text;
};

// The client's end of a helper connection: requests out, replies in, every
// read within kWaitMs.
class Client {
 public:
  explicit Client(int fd = -1) : client(fd) {}
  void Send(const void* p, size_t n) {
    ASSERT_EQ(send(client, p, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
  }
  void Request(int32_t cmd, int32_t slot, int32_t clip = -2, int32_t frame = -1) {
    AdvNetRequest q = {cmd, slot, clip, frame};
    Send(&q, sizeof q);
  }
  void Text(const std::string& t) {
    int32_t n = static_cast<int32_t>(t.size() + 1);
    Send(&n, 4);
    Send(t.c_str(), t.size() + 1);
  }
  void Params(int32_t depth = 3) {
    AdvNetDecodeParams p;
    p.depthCode = depth;
    Send(&p, sizeof p);
  }

  bool Read(void* to, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(to);
    while (n) {
      pollfd f = {client, POLLIN, 0};
      if (poll(&f, 1, kWaitMs) <= 0) return false;
      ssize_t k = recv(client, p, n, 0);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  // True when the server closed its end (nothing more arrives).
  bool Closed() {
    pollfd f = {client, POLLIN, 0};
    if (poll(&f, 1, kWaitMs) <= 0) return false;
    char c;
    return recv(client, &c, 1, MSG_DONTWAIT) == 0;
  }
  // A reply of the command `kind` (the header's command may be bent).
  bool ReadReply(int kind, Reply* r, int64_t blockBytesPerPixel = 0) {
    if (!Read(&r->h, sizeof r->h)) return false;
    if (kind == ADVCMD_OPEN && !Read(&r->open, sizeof r->open)) return false;
    if (kind == ADVCMD_GETFRAME || kind == ADVCMD_READSTILL) {
      if (r->h.blockCount > 0) {
        r->blocks.resize(static_cast<size_t>(r->h.blockCount));
        if (!Read(r->blocks.data(), 4 * r->blocks.size())) return false;
      } else if (r->h.width > 0) {
        int code = r->h.pixelFormat & kAdvPixelCodeMask;
        bool alpha = (r->h.pixelFormat & ADVPIX_ALPHA) != 0;
        r->pixels.resize(static_cast<size_t>(AdvInlineBytes(r->h.width, r->h.height, code, alpha)));
        if (!Read(r->pixels.data(), r->pixels.size())) return false;
      }
      for (int i = 0; i < r->h.metaCount; ++i) {
        std::string kv[2];
        for (std::string& s : kv) {
          int32_t n;
          if (!Read(&n, 4)) return false;
          std::vector<char> b(static_cast<size_t>(n));
          if (!Read(b.data(), b.size())) return false;
          s.assign(b.data(), b.size() - 1);
        }
        r->pairs.emplace_back(kv[0], kv[1]);
      }
    }
    if (r->h.errorLength > 0) {
      std::vector<char> b(static_cast<size_t>(r->h.errorLength));
      if (!Read(b.data(), b.size())) return false;
      r->text.assign(b.data(), b.size() - 1);
    }
    return true;
  }

  int client = -1;
};

class Loop : public Client {
 public:
  // The decoder is `make`'s when given, else the scripted one.
  using DecoderMaker = std::function<AdvNetImpBase*(AdvNetServer*)>;
  explicit Loop(Record* rec, const DecoderMaker& make = nullptr) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    client = sv[0];
    end = CreateSemaphore(nullptr, 0, 1, nullptr);
    server = new AdvNetServer;
    server->sock = sv[1];
    server->endSema = end;
    server->imp = make ? make(server) : new FakeImp(server, rec);
    _beginthread(AdvNetServer::CommandLoop, 0, server);
  }
  ~Loop() {
    if (!ended) {
      shutdown(client, SHUT_RDWR);
      Ended();
    }
    close(client);
    CloseHandle(end);
  }
  // Whether the session ended within the time-out (the server is gone then).
  bool Ended() {
    if (!ended) ended = WaitForSingleObject(end, kWaitMs) == WAIT_OBJECT_0;
    return ended;
  }

  HANDLE end = nullptr;
  AdvNetServer* server = nullptr;  // gone once the session ended
  bool ended = false;
};

// The value of `key` among a frame reply's pairs, or "<none>".
inline std::string PairValue(const Reply& r, const std::string& key) {
  for (const auto& [k, v] : r.pairs)
    if (k == key) return v;
  return "<none>";
}

// A configure request's status text.
inline std::string ConfigureReply(Loop& loop, const char* text) {
  loop.Request(ADVCMD_CONFIGURE, 0);
  loop.Text(text);
  Reply r;
  EXPECT_TRUE(loop.ReadReply(ADVCMD_CONFIGURE, &r));
  return r.text;
}

// The open reply for `path` on slot 1.
inline Reply OpenReply(Loop& loop, const std::string& path) {
  loop.Request(ADVCMD_OPEN, 1);
  loop.Text(path);
  Reply r;
  EXPECT_TRUE(loop.ReadReply(ADVCMD_OPEN, &r));
  return r;
}

// A shared-memory area the test creates (and removes) as the client does.
class Area {
 public:
  Area(int32_t blockSize, int32_t count, int64_t bytes = -1) {
    static std::atomic<int> serial{0};
    name = "/qmrawtest" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    size = bytes >= 0 ? bytes : int64_t{blockSize} * count;
    EXPECT_EQ(ftruncate(fd, size), 0);
    if (size > 0)
      base = static_cast<uint8_t*>(
          mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
  }
  ~Area() {
    if (base && base != MAP_FAILED) munmap(base, static_cast<size_t>(size));
    shm_unlink(name.c_str());
  }
  std::string name;
  int64_t size = 0;
  uint8_t* base = nullptr;
};

// Answers every message box with `answer`, and keeps the last text.
class BoxAnswer {
 public:
  explicit BoxAnswer(int answer) {
    Answer = answer;
    Count = 0;
    old = SetHelperBoxHook(Hook);
  }
  ~BoxAnswer() { SetHelperBoxHook(old); }
  static inline int Answer = 0;
  static inline std::string Caption, Text;
  static inline uint32_t Type = 0;
  static inline std::atomic<int> Count{0};

 private:
  static int Hook(const char* text, const char* caption, uint32_t type) {
    Caption = caption ? caption : "";
    Text = text ? text : "";
    Type = type;
    ++Count;
    return Answer;
  }
  HelperBoxHook old;
};

// A helper runs where there is no display: `ldd` lists nothing of the
// window system for it.
inline void ExpectNoWindowSystem(const char* program) {
  std::FILE* p = popen((std::string("ldd ") + program).c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char line[512];
  while (std::fgets(line, sizeof line, p)) out += line;
  EXPECT_EQ(pclose(p), 0);
  EXPECT_NE(out.find("libc.so"), std::string::npos) << out;
  for (const char* lib : {"libgtk", "libgdk", "libX11", "libcairo", "libpango", "libglib"})
    EXPECT_EQ(out.find(lib), std::string::npos) << lib << " in\n" << out;
}

}  // namespace rawtest
