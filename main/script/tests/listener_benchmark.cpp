// Lines per second through the listener beside a plain line echo server in
// the same run: DEPTH (connection thread) and FRAME (main thread), one
// request at a time, pipelined, and from 32 clients at once. The main
// thread serves the window layer's loop while the benchmarks run on
// another thread, as the program's does. Lines of number tokens measure
// what reading and checking each number costs.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "script/listener.h"
#include "script/tests/listenerclient.h"
#include "script/tests/listenerhost.h"

namespace {

constexpr const char* kPin = "benchPIN.123";
int gListenerPort = 0, gEchoPort = 0;

// Answers every line with "0 \r\n", one send per line.
void EchoConnection(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buf[16384];
  bool pinSeen = false;
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    std::string out;
    for (ssize_t k = 0; k < n; ++k) {
      if (buf[k] != '\n') continue;
      if (pinSeen) out += "0 \r\n";
      pinSeen = true;
    }
    if (!out.empty() && send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
  }
  close(fd);
}

int StartEcho() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 128) != 0) return 0;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread([fd] {
    for (;;) {
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) break;
      std::thread(EchoConnection, c).detach();
    }
  }).detach();
  return ntohs(a.sin_port);
}

int PortOf(int which) { return which == 0 ? gListenerPort : gEchoPort; }
const char* NameOf(int which) { return which == 0 ? "listener" : "echo"; }

void PingPong(benchmark::State& state, const char* word) {
  TestListenerClient c;
  if (!c.Open(PortOf(static_cast<int>(state.range(0))), kPin)) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    if (c.Ask(word) == "<timeout>") state.SkipWithError("no reply");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(NameOf(static_cast<int>(state.range(0))));
}

void Pipelined(benchmark::State& state, const char* word) {
  constexpr int kLines = 1000;
  TestListenerClient c;
  if (!c.Open(PortOf(static_cast<int>(state.range(0))), kPin)) {
    state.SkipWithError("no connection");
    return;
  }
  std::string batch;
  for (int k = 0; k < kLines; ++k) batch += std::string(word) + "\n";
  for (auto _ : state) {
    c.Send(batch);
    for (int k = 0; k < kLines; ++k) c.ReadLine();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetLabel(NameOf(static_cast<int>(state.range(0))));
}

void ManyClients(benchmark::State& state, const char* word) {
  constexpr int kClients = 32, kEach = 100;
  std::vector<std::unique_ptr<TestListenerClient>> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.push_back(std::make_unique<TestListenerClient>());
    if (!clients.back()->Open(PortOf(static_cast<int>(state.range(0))), kPin)) {
      state.SkipWithError("no connection");
      return;
    }
  }
  for (auto _ : state) {
    std::vector<std::thread> threads;
    for (auto& c : clients) {
      threads.emplace_back([&c, word] {
        for (int k = 0; k < kEach; ++k) c->Ask(word);
      });
    }
    for (auto& t : threads) t.join();
  }
  state.SetItemsProcessed(state.iterations() * kClients * kEach);
  state.SetLabel(NameOf(static_cast<int>(state.range(0))));
}

void BM_DepthPingPong(benchmark::State& s) { PingPong(s, "DEPTH"); }
void BM_DepthPipelined(benchmark::State& s) { Pipelined(s, "DEPTH"); }
void BM_Depth32Clients(benchmark::State& s) { ManyClients(s, "DEPTH"); }
void BM_FramePingPong(benchmark::State& s) { PingPong(s, "FRAME"); }
void BM_FramePipelined(benchmark::State& s) { Pipelined(s, "FRAME"); }
void BM_Frame32Clients(benchmark::State& s) { ManyClients(s, "FRAME"); }
// Number tokens as a client sends a window's frame or a vector: each is
// read and checked before it goes on the stack.
void BM_NumbersPipelined(benchmark::State& s) { Pipelined(s, "12 2.5 -7 1.5e3 640 480 0.25 -1.0e-3 CLEARSTACK"); }

// The same tokens through one connection's tokenizer alone, without the
// sockets: what the reading costs a connection thread.
void BM_NumberTokens(benchmark::State& state) {
  std::string batch;
  for (int k = 0; k < 1000; ++k) batch += "12 2.5 -7 1.5e3 640 480 0.25 -1.0e-3 CLEARSTACK\n";
  ListenerClient c;
  ListenerTokenizer tok(&c);
  auto run = [&c](int code, int) { ListenerDispatchCommand(&c, nullptr, code); };
  for (auto _ : state) {
    tok.Feed(batch.data(), batch.size(), run, [] {});
    c.out.clear();
  }
  state.SetItemsProcessed(state.iterations() * 8000);
}

BENCHMARK(BM_DepthPingPong)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_DepthPipelined)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_Depth32Clients)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_FramePingPong)->Arg(0)->UseRealTime();
BENCHMARK(BM_FramePipelined)->Arg(0)->UseRealTime();
BENCHMARK(BM_Frame32Clients)->Arg(0)->UseRealTime();
BENCHMARK(BM_NumbersPipelined)->Arg(0)->UseRealTime();
BENCHMARK(BM_NumberTokens);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksBesideListener(argc, argv, kPin, [](int port) {
    gListenerPort = port;
    gEchoPort = StartEcho();
  });
}
