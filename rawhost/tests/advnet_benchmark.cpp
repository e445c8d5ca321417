// 4K frames (4096 x 2160) of each source format through a frame reply into
// shared-memory blocks, beside a memcpy of the same wire bytes into the
// same area. The goal: a copied format within 1.5 times memcpy's time, a
// converted one within 3 times. Two source frames are used in turn so the
// cache does not hold the whole frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "rawhost/advconv.h"
#include "rawhost/advnet.h"
#include "rawhost/advshm.h"
#include "rawhost/rawassert.h"

namespace {

constexpr int kW = 4096, kH = 2160;
constexpr int32_t kBlockSize = 2 << 20, kBlocks = 64;  // 128 MiB: a float frame takes 51

bool ReadAll(int s, void* to, size_t n) {
  uint8_t* p = static_cast<uint8_t*>(to);
  while (n) {
    ssize_t k = recv(s, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// A command loop with an attached area; the benchmark is its client.
class Bench {
 public:
  Bench() {
    name = "/qmrawbench" + std::to_string(getpid());
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ok = fd >= 0 && ftruncate(fd, int64_t{kBlockSize} * kBlocks) == 0;
    if (fd >= 0) {
      base = static_cast<uint8_t*>(mmap(nullptr, size_t{kBlockSize} * kBlocks,
                                        PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
      close(fd);
    }
    int sv[2];
    ok = ok && base != MAP_FAILED && socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0;
    if (!ok) return;
    client = sv[0];
    end = CreateSemaphore(nullptr, 0, 1, nullptr);
    server = new AdvNetServer;
    server->sock = sv[1];
    server->endSema = end;
    _beginthread(AdvNetServer::CommandLoop, 0, server);
    AdvNetRequest q = {ADVCMD_ATTACH, 0, kBlockSize, kBlocks};
    int32_t n = static_cast<int32_t>(name.size() + 1);
    send(client, &q, sizeof q, 0);
    send(client, &n, 4, 0);
    send(client, name.c_str(), name.size() + 1, 0);
    AdvNetReply r;
    ok = ReadAll(client, &r, sizeof r) && r.errorLength == 0 && server->shm;
  }
  ~Bench() {
    if (client >= 0) {
      shutdown(client, SHUT_RDWR);
      WaitForSingleObject(end, 10000);
      close(client);
    }
    if (base && base != MAP_FAILED) munmap(base, size_t{kBlockSize} * kBlocks);
    shm_unlink(name.c_str());
  }
  // Reads the reply's header and block list and gives the blocks back.
  bool TakeReply() {
    AdvNetReply r;
    if (!ReadAll(client, &r, sizeof r) || r.blockCount <= 0) return false;
    Tab<int32_t> blocks;
    blocks.SetCount(r.blockCount);
    if (!ReadAll(client, blocks.Items(), 4 * size_t(r.blockCount))) return false;
    return server->shm->Release(&blocks);
  }

  bool ok = false;
  std::string name;
  uint8_t* base = nullptr;
  int client = -1;
  HANDLE end = nullptr;
  AdvNetServer* server = nullptr;
};

std::vector<uint8_t> SourceFrame(int source, uint8_t seed) {
  std::vector<uint8_t> px(size_t{kW} * kH * AdvSourceBytes(source));
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7 + seed);
  return px;
}

void BM_FrameInBlocks(benchmark::State& state, int source) {
  Bench bench;
  if (!bench.ok) {
    state.SkipWithError("no shared memory");
    return;
  }
  std::vector<uint8_t> frames[2] = {SourceFrame(source, 1), SourceFrame(source, 2)};
  const int32_t stride = kW * AdvSourceBytes(source);
  int i = 0;
  for (auto _ : state) {
    bench.server->SendFrameReply(0, 1, kW, kH, 3, frames[i++ & 1].data(), stride, source, nullptr,
                                 0, nullptr, "");
    if (!bench.TakeReply()) {
      state.SkipWithError("no reply in blocks");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH *
                          AdvBytesPerPixel(AdvWireFormat(source)));
}

// The peer: the frame's wire bytes copied into the same area.
void BM_Memcpy(benchmark::State& state, int source) {
  Bench bench;
  if (!bench.ok) {
    state.SkipWithError("no shared memory");
    return;
  }
  const size_t bytes = size_t{kW} * kH * AdvBytesPerPixel(AdvWireFormat(source));
  std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(bytes, 1), std::vector<uint8_t>(bytes, 2)};
  int i = 0;
  for (auto _ : state) {
    std::memcpy(bench.base, frames[i++ & 1].data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

#define QM_SOURCE_BENCH(name, code)                                           \
  BENCHMARK_CAPTURE(BM_FrameInBlocks, name, code)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_Memcpy, name, code)->Unit(benchmark::kMillisecond)

QM_SOURCE_BENCH(bgr8, ADVPIX_BGR8);
QM_SOURCE_BENCH(bgr16, ADVPIX_BGR16);
QM_SOURCE_BENCH(rgbhalf, ADVPIX_RGBHALF);
QM_SOURCE_BENCH(rgbfloat, ADVPIX_RGBFLOAT);
QM_SOURCE_BENCH(bgrx8, ADVSRC_BGRX8);
QM_SOURCE_BENCH(rgbx8, ADVSRC_RGBX8);
QM_SOURCE_BENCH(rgb16to8, ADVSRC_RGB16TO8);
QM_SOURCE_BENCH(rgb16, ADVSRC_RGB16);
QM_SOURCE_BENCH(rgbxhalf, ADVSRC_RGBXHALF);

}  // namespace
