// What the assistant's web server answers is outside input: status line,
// header lines and body arrive here over a real connection on 127.0.0.1,
// read by the assistant's profile of the HTTP client. The first byte picks
// the request (a GET, a POST or a download); the rest is the answer, sent
// in full and then closed. No answer may crash the reader, make it hang,
// or give back more than the length it announced.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "assistant/shell/connexus.h"
#include "testing/scratch.h"

namespace {

std::mutex gLock;
std::string gReply;

void Serve(int listener) {
  for (;;) {
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, -1) <= 0) continue;
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::string reply;
    {
      std::lock_guard<std::mutex> hold(gLock);
      reply = gReply;
    }
    for (size_t at = 0; at < reply.size();) {
      const ssize_t n = send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    // Until the client hangs up, so the request never meets a reset.
    char buf[4096];
    pollfd q = {fd, POLLIN, 0};
    while (poll(&q, 1, 2000) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {
    }
    close(fd);
  }
}

const char* LocalFile() {
  // Goes with the scratch folder when the run ends.
  static const std::string path = ScratchPath("connexus-download");
  return path.c_str();
}

void StartServer() {
  static const bool started = [] {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      std::abort();
    HttpClient::SetPortForTests(ntohs(addr.sin_port));
    setenv("QUILLMERE_PARLUNE_SERVER", "updates.parlune.invalid", 1);
    std::thread(Serve, fd).detach();
    return true;
  }();
  (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  StartServer();
  {
    std::lock_guard<std::mutex> hold(gLock);
    gReply.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  Connexus client;
  client.ioTimeout = 2000;
  client.deadline = 5000;
  switch (data[0] % 3) {
    case 0:
    case 1: {
      char* body = data[0] % 3 ? client.HTTP_POST("upload", "a=b", "127.0.0.1") : client.HTTP_GET_DATA("get", "127.0.0.1");
      // The body is exactly as long as announced, and never past the reply.
      if (body && (static_cast<int64_t>(std::strlen(body)) > client.len || client.len > static_cast<int64_t>(size)))
        std::abort();
      std::free(body);
      break;
    }
    default:
      if (client.HTTP_GET_FILE("file", LocalFile(), "127.0.0.1") && client.len > static_cast<int64_t>(size))
        std::abort();
      break;
  }
  return 0;
}
