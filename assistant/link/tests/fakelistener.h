// A listener on 127.0.0.1 for the link's tests: it records every request
// line and answers each with what its script says, after the handshake
// that a real listener would ask for. Every wait has a time-out.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assistant/link/qilface.h"
#include "assistant/shell/options.h"
#include "script/listeneranswer.h"

class FakeListener {
 public:
  // The reply tokens of one request line (its text without the line feed);
  // the line's "\r\n" is added.
  using Script = std::function<std::string(const std::string& line)>;

  FakeListener() {
    server_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(server_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(server_, 16);
    socklen_t n = sizeof at;
    getsockname(server_, reinterpret_cast<sockaddr*>(&at), &n);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeListener() {
    stop_ = true;
    thread_.join();
    close(server_);
  }

  int port() const { return port_; }
  void SetScript(Script s) {
    std::lock_guard<std::mutex> hold(guard_);
    script_ = std::move(s);
  }
  // Never answers after the handshake (a main program that hangs).
  void GoMute() { mute_ = true; }
  // Sends each reply one byte at a time.
  void Trickle() { trickle_ = true; }
  // Closes the current connection.
  void Hang() { hang_ = true; }

  // Every byte received, PIN line and handshake included.
  std::string Bytes() {
    std::lock_guard<std::mutex> hold(guard_);
    return bytes_;
  }
  // The request lines after the handshake, each without its last blank.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(guard_);
    return lines_;
  }
  void ClearLines() {
    std::lock_guard<std::mutex> hold(guard_);
    lines_.clear();
  }
  int Connections() const { return connections_.load(); }
  bool ResponseWasRight() const { return responseRight_.load(); }

  // Connects the session to this listener with the PIN.
  bool Connect(QilFace* face, const char* pin = "secret") {
    TheParluneOptions.port = port_;
    TheParluneOptions.pin = pin;
    return face->Open();
  }

  std::string version = "3.1.4";
  std::string nonce = "8675309";
  std::string responseReply;  // what PLURESPONSE answers: nothing, as a listener does

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{server_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(server_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      Talk(fd);
      close(fd);
    }
  }

  void Talk(int fd) {
    std::string line;
    bool pinLine = true, handshaken = false;
    hang_ = false;
    char buf[4096];
    while (!stop_ && !hang_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      for (ssize_t k = 0; k < n; ++k) {
        {
          std::lock_guard<std::mutex> hold(guard_);
          bytes_ += buf[k];
        }
        if (buf[k] != '\n') {
          line += buf[k];
          continue;
        }
        std::string reply;
        bool answer = true;
        if (pinLine) {
          pinLine = false;
          answer = false;
        } else if (line.find("QLVERSION") != std::string::npos) {
          reply = "\"" + version + "\" ";
        } else if (line.find("PLUQUERY") != std::string::npos) {
          reply = "\"" + nonce + "\" ";
        } else if (line.find("PLURESPONSE") != std::string::npos) {
          responseRight_ = line.find("\"" + ListenerHandshakeAnswer(nonce) + "\"") != std::string::npos;
          handshaken = true;
          reply = responseReply;
        } else if (handshaken) {
          std::string trimmed = line;
          if (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
          Script s;
          {
            std::lock_guard<std::mutex> hold(guard_);
            lines_.push_back(trimmed);
            s = script_;
          }
          if (s) reply = s(trimmed);
          if (mute_) answer = false;
        }
        line.clear();
        if (answer) Send(fd, reply + "\r\n");
      }
    }
  }

  void Send(int fd, const std::string& text) {
    if (!trickle_) {
      send(fd, text.data(), text.size(), MSG_NOSIGNAL);
      return;
    }
    for (char c : text) {
      send(fd, &c, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

  int server_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, mute_{false}, trickle_{false}, hang_{false}, responseRight_{false};
  std::atomic<int> connections_{0};
  std::mutex guard_;
  Script script_;
  std::string bytes_;
  std::vector<std::string> lines_;
};
