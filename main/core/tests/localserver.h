// A one-connection HTTP server on 127.0.0.1 for the tests of the HTTP
// client and of what uses it: it records the request and sends a reply
// the test chooses. Every wait has a time-out.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/http.h"

namespace localhttp {

// Every wait of the test server ends after this, so a client that never
// comes or never closes cannot keep the server thread alive.
constexpr int kServerWaitMs = 10000;

inline const char kOk[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// A listening socket on 127.0.0.1 on a port the system chooses.
inline int ListenLocal(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 4) != 0) {
    ADD_FAILURE() << "cannot listen on 127.0.0.1";
    return -1;
  }
  socklen_t size = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  *port = ntohs(addr.sin_port);
  return fd;
}

inline bool WaitReadable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, kServerWaitMs) > 0;
}

// What the server answers: `head` and `body` as given, then `fillBytes`
// bytes of 'x' (with trickleMs, one byte every trickleMs milliseconds). With
// hangOpen it keeps the connection open until the client closes it.
struct Reply {
  std::string head;
  std::string body;
  int64_t fillBytes = 0;
  bool hangOpen = false;
  int trickleMs = 0;
};

// Serves one connection on its own thread and records the request.
class LocalServer {
public:
  explicit LocalServer(Reply reply) : reply(std::move(reply)) {
    listenFd = ListenLocal(&port);
    thread = std::thread([this] { Serve(); });
    HttpClient::SetPortForTests(port);
  }
  ~LocalServer() {
    Join();
    HttpClient::SetPortForTests(0);
  }
  void Join() {
    if (thread.joinable()) thread.join();
    if (listenFd >= 0) close(listenFd);
    listenFd = -1;
  }
  // Everything the client sent; call after Join.
  const std::string& Request() const { return request; }

private:
  void Serve() {
    if (listenFd < 0 || !WaitReadable(listenFd)) return;
    int fd = accept(listenFd, nullptr, nullptr);
    if (fd < 0) return;
    ReadRequest(fd);
    SendReply(fd);
    if (!reply.hangOpen) shutdown(fd, SHUT_WR);
    // Until the client hangs up, so nothing unread makes close reset the link.
    char buf[4096];
    while (WaitReadable(fd)) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, n);
    }
    close(fd);
  }

  void ReadRequest(int fd) {
    char buf[4096];
    size_t need = std::string::npos;
    while (request.size() < need && WaitReadable(fd)) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, n);
      size_t headEnd = request.find("\r\n\r\n");
      if (headEnd == std::string::npos) continue;
      need = headEnd + 4;
      size_t at = request.find("Content-Length: ");
      // A POST body is followed by two more bytes.
      if (at != std::string::npos && at < headEnd)
        need += std::strtoull(request.c_str() + at + 16, nullptr, 10) + 2;
    }
  }

  bool SendAll(int fd, const char* bytes, size_t n) {
    while (n > 0) {
      ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes += sent;
      n -= sent;
    }
    return true;
  }

  void SendReply(int fd) {
    std::string start = reply.head + reply.body;
    if (!SendAll(fd, start.data(), start.size())) return;
    std::string fill(65536, 'x');
    for (int64_t left = reply.fillBytes; left > 0;) {
      if (reply.trickleMs > 0) {
        if (poll(nullptr, 0, reply.trickleMs) < 0 || !SendAll(fd, "x", 1)) return;
        left--;
        continue;
      }
      size_t n = static_cast<size_t>(std::min<int64_t>(left, fill.size()));
      if (!SendAll(fd, fill.data(), n)) return;  // the client gave up
      left -= n;
    }
  }

  Reply reply;
  int listenFd = -1;
  int port = 0;
  std::string request;
  std::thread thread;
};

}  // namespace localhttp
