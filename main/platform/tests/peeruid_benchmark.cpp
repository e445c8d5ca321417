// What the checks of a refused call cost where they run: a client's owner
// read from the kernel's socket table (per connection, before its PIN),
// the process listening on a port (at the assistant's start and at each
// link), and the random bytes of a PIN or a nonce; each the plain way,
// then under a filter refusing netlink sockets and getrandom as a
// sandbox's does (the fallbacks: /proc/net/tcp, /dev/urandom). The
// refusing benchmarks run last: the filter lasts to the process's end.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/base/randombytes.h"
#include "platform/peeruid.h"
#include "testing/refusedcalls.h"

namespace {

// A loopback connection, both ends in this process, and its listener.
struct Loopback {
  Loopback() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &n) != 0)
      std::abort();
    port = ntohs(at.sin_port);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) std::abort();
    server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  ~Loopback() {
    close(server);
    close(client);
    close(listener);
  }
  int listener = -1, client = -1, server = -1, port = 0;
};

Loopback& Link() {
  static auto* link = new Loopback;
  return *link;
}

void Refused() {
  static const bool refused = RefuseCalls({{SYS_socket, EAFNOSUPPORT, AF_NETLINK}, {SYS_getrandom, ENOSYS}});
  if (!refused) std::abort();
}

void PeerUid(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ListenerPeerUid(Link().server));
}

void ListeningPid(benchmark::State& state) {
  // Another process would be found; this one's own listener is passed over
  // after the same walk of /proc.
  for (auto _ : state) benchmark::DoNotOptimize(ListeningProcess(Link().port));
}

void PinBytes(benchmark::State& state) {
  unsigned char bytes[12];
  for (auto _ : state) {
    if (!FillRandomBytes(bytes, sizeof bytes)) std::abort();
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_PeerUid(benchmark::State& state) { PeerUid(state); }
void BM_ListeningProcess(benchmark::State& state) { ListeningPid(state); }
void BM_PinBytes(benchmark::State& state) { PinBytes(state); }
void BM_PeerUidNetlinkRefused(benchmark::State& state) {
  Refused();
  PeerUid(state);
}
void BM_ListeningProcessNetlinkRefused(benchmark::State& state) {
  Refused();
  ListeningPid(state);
}
void BM_PinBytesGetrandomRefused(benchmark::State& state) {
  Refused();
  PinBytes(state);
}

}  // namespace

BENCHMARK(BM_PeerUid);
BENCHMARK(BM_ListeningProcess);
BENCHMARK(BM_PinBytes);
BENCHMARK(BM_PeerUidNetlinkRefused);
BENCHMARK(BM_ListeningProcessNetlinkRefused);
BENCHMARK(BM_PinBytesGetrandomRefused);
