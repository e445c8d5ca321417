// A loopback client of the command listener for tests and benchmarks: the
// PIN line, the version exchange and the assistant's handshake, lines of
// tokens and their reply lines. Every wait has a time-out.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "script/listenerhandshake.h"

class TestListenerClient {
public:
  TestListenerClient() = default;
  TestListenerClient(const TestListenerClient&) = delete;
  TestListenerClient& operator=(const TestListenerClient&) = delete;
  ~TestListenerClient() { Close(); }

  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  bool Open(int port, const std::string& pin) { return Connect(port) && Send(pin + "\n"); }

  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The next reply line without its "\r\n"; "<closed>" or "<timeout>" when
  // none came.
  std::string ReadLine(int timeoutMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      int r = Receive(deadline);
      if (r == 0) return "<closed>";
      if (r < 0) return "<timeout>";
    }
  }

  // A line sent and its reply read.
  std::string Ask(const std::string& line, int timeoutMs = 5000) {
    if (!Send(line + "\n")) return "<closed>";
    return ReadLine(timeoutMs);
  }

  // Every byte that arrives until the peer closes or the time passes; true
  // when the peer closed.
  bool Drain(std::string* got, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int r = Receive(deadline);
      if (r <= 0) {
        *got = buffer_;
        return r == 0;
      }
    }
  }

  // The assistant's handshake: PLUQUERY with the pairing number, then the
  // answer; true when the listener said nothing to the answer.
  bool Handshake(const std::string& pairing, bool answerRight = true) {
    std::string reply = Ask("\"" + pairing + "\" PLUQUERY");
    if (reply.size() < 3 || reply.front() != '"') return false;
    std::string nonce = reply.substr(1, reply.find('"', 1) - 1);
    std::string answer = answerRight ? ListenerHandshakeAnswer(nonce) : "0000000000000000";
    return Ask("\"" + answer + "\" PLURESPONSE").empty();
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }

private:
  // 1 data, 0 closed, -1 time-out or error.
  int Receive(std::chrono::steady_clock::time_point deadline) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return -1;
    char buf[16384];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n == 0) return 0;
    if (n < 0) return errno == ECONNRESET ? 0 : -1;
    buffer_.append(buf, static_cast<size_t>(n));
    return 1;
  }

  int fd_ = -1;
  std::string buffer_;
};
