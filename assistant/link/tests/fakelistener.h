// A listener on 127.0.0.1 for the link's tests: it records every request
// line and answers each with what its script says, after the handshake
// that a real listener would ask for. Connections are served at once, each
// on its own thread; one that begins with "STARTSNOOPING" is a snooping
// connection, whose lines are kept apart and whose "SNOOP" waits for a
// queued note. Every wait has a time-out.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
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

  // On the port given, else on one the system picks.
  explicit FakeListener(int port = 0) {
    server_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(server_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<uint16_t>(port));
    bind(server_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(server_, 16);
    socklen_t n = sizeof at;
    getsockname(server_, reinterpret_cast<sockaddr*>(&at), &n);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeListener() {
    stop_ = true;
    noteReady_.notify_all();
    thread_.join();
    std::vector<std::thread> talks;
    {
      std::lock_guard<std::mutex> hold(guard_);
      talks.swap(talks_);
    }
    for (std::thread& t : talks) t.join();
    close(server_);
  }

  int port() const { return port_; }
  void SetScript(Script s) {
    std::lock_guard<std::mutex> hold(guard_);
    script_ = std::move(s);
  }
  // Never answers after the handshake (a main program that hangs).
  void GoMute() { mute_ = true; }
  // Answers nothing at all, the handshake included (a main program that
  // accepted the connection and then hung).
  void GoMuteAtHandshake() { muteHandshake_ = true; }
  // Answers again, handshakes and commands (a main program that resumed).
  void Resume() { mute_ = muteHandshake_ = false; }
  // Sends each reply one byte at a time.
  void Trickle() { trickle_ = true; }
  // Closes the current connection: the first connection that is not
  // snooping to look next (each looks every 20 ms) takes it and closes.
  void Hang() { hang_ = true; }
  // Closes every connection at once, the snooping ones too, as the system
  // does for a main program that is killed: each is shut down here, in
  // connection order, before this returns. A flag that the connections'
  // threads poll would close them one by one, as late as the load lets
  // those threads run; new snooping connections end until Revive.
  void Die() {
    {
      std::lock_guard<std::mutex> hold(guard_);
      endSnoop_ = true;
      for (const auto& [index, fd] : open_) shutdown(fd, SHUT_RDWR);
    }
    noteReady_.notify_all();
  }
  // Serves new connections whole again after Die.
  void Revive() {
    hang_ = false;
    endSnoop_ = false;
  }
  // Answers the version request with `first` and then `each` every
  // everyMs, never ending the reply line (a main program that trickles).
  void TrickleHandshake(std::string first, std::string each, int everyMs) {
    std::lock_guard<std::mutex> hold(guard_);
    trickleFirst_ = std::move(first);
    trickleEach_ = std::move(each);
    trickleMs_ = everyMs;
  }

  // Every byte received on the connections that are not snooping, PIN
  // line and handshake included, in connection order.
  std::string Bytes() {
    std::lock_guard<std::mutex> hold(guard_);
    std::string all;
    for (size_t k = 0; k < bytes_.size(); ++k)
      if (!snooping_[k]) all += bytes_[k];
    return all;
  }

  // The snooping side. A queued note is the reply tokens of one "SNOOP"
  // (an empty text is the empty reply of a wake without a note); EndSnoop
  // closes the snooping connections, as a main program that ends does.
  void QueueSnoop(const std::string& reply) {
    {
      std::lock_guard<std::mutex> hold(guard_);
      notes_.push_back(reply);
    }
    noteReady_.notify_all();
  }
  void EndSnoop() {
    endSnoop_ = true;
    noteReady_.notify_all();
  }
  // Holds the reply to "STARTSNOOPING" back for that long, and the end of
  // the handshake of every connection after the first.
  std::atomic<int> startSnoopDelayMs{0};
  std::atomic<int> laterHandshakeDelayMs{0};
  std::vector<std::string> SnoopLines() {
    std::lock_guard<std::mutex> hold(guard_);
    return snoopLines_;
  }
  // Waits until the snooping side has received n lines and every queued
  // note has been taken; false after the time-out.
  bool WaitSnoopLines(size_t n, int timeoutMs = 3000) {
    std::unique_lock<std::mutex> hold(guard_);
    return lineSeen_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return snoopLines_.size() >= n && notes_.empty(); });
  }
  // Snooping connections open now.
  int SnoopConnections() const { return snoopOpen_.load(); }
  // Waits until no snooping connection is open; false after the time-out.
  bool WaitSnoopClosed(int timeoutMs = 3000) {
    for (int k = 0; k < timeoutMs / 5; ++k) {
      if (snoopOpen_.load() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return snoopOpen_.load() == 0;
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
  // Not empty: a PIN line of another text closes the connection unanswered,
  // as the listener does.
  std::string requiredPin;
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
      std::lock_guard<std::mutex> hold(guard_);
      const size_t index = bytes_.size();
      bytes_.emplace_back();
      snooping_.push_back(false);
      open_[index] = fd;
      talks_.emplace_back([this, fd, index] {
        Talk(fd, index);
        {
          std::lock_guard<std::mutex> hold(guard_);
          open_.erase(index);  // Die must not shut down a reused number
        }
        close(fd);
      });
    }
  }

  void Talk(int fd, size_t index) {
    std::string line;
    bool pinLine = true, handshaken = false, snoop = false, first = true;
    char buf[4096];
    // Only the connection that closes for a Hang clears it: one that ends
    // otherwise (an old connection its client dropped) must not take it
    // from the current one.
    while (!stop_ && !(snoop ? endSnoop_.load() : hang_.exchange(false))) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      for (ssize_t k = 0; k < n; ++k) {
        {
          std::lock_guard<std::mutex> hold(guard_);
          bytes_[index] += buf[k];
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
          if (!requiredPin.empty() && line != requiredPin) return;
        } else if (line.find("QLVERSION") != std::string::npos && trickleMs_ > 0) {
          TrickleUntilGone(fd);
          return;
        } else if (line.find("QLVERSION") != std::string::npos) {
          reply = "\"" + version + "\" ";
        } else if (line.find("PLUQUERY") != std::string::npos) {
          reply = "\"" + nonce + "\" ";
        } else if (line.find("PLURESPONSE") != std::string::npos) {
          responseRight_ = line.find("\"" + ListenerHandshakeAnswer(nonce) + "\"") != std::string::npos;
          handshaken = true;
          reply = responseReply;
          if (index > 0) std::this_thread::sleep_for(std::chrono::milliseconds(laterHandshakeDelayMs.load()));
        } else if (handshaken) {
          std::string trimmed = line;
          if (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
          if (first && trimmed == "STARTSNOOPING") {
            snoop = true;
            ++snoopOpen_;
            std::lock_guard<std::mutex> hold(guard_);
            snooping_[index] = true;
          }
          first = false;
          if (snoop) {
            answer = SnoopReply(fd, trimmed, &reply);
          } else {
            Script s;
            {
              std::lock_guard<std::mutex> hold(guard_);
              lines_.push_back(trimmed);
              s = script_;
            }
            if (s) reply = s(trimmed);
            if (mute_) answer = false;
          }
        }
        line.clear();
        if (muteHandshake_) answer = false;
        if (answer) Send(fd, reply + "\r\n");
      }
    }
    if (snoop) --snoopOpen_;
  }

  void TrickleUntilGone(int fd) {
    std::string first, each;
    {
      std::lock_guard<std::mutex> hold(guard_);
      first = trickleFirst_;
      each = trickleEach_;
    }
    Send(fd, first);
    while (!stop_ && !PeerGone(fd)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs_.load()));
      Send(fd, each);
    }
  }

  static bool PeerGone(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }

  // The snooping side's answer; false when the connection is to end
  // without one.
  bool SnoopReply(int fd, const std::string& line, std::string* reply) {
    {
      std::lock_guard<std::mutex> hold(guard_);
      snoopLines_.push_back(line);
    }
    lineSeen_.notify_all();
    if (line == "STARTSNOOPING") {
      std::this_thread::sleep_for(std::chrono::milliseconds(startSnoopDelayMs.load()));
      return true;
    }
    if (line != "SNOOP") return true;
    std::unique_lock<std::mutex> hold(guard_);
    while (notes_.empty()) {
      if (stop_ || endSnoop_ || PeerGone(fd)) return false;
      noteReady_.wait_for(hold, std::chrono::milliseconds(20));
    }
    *reply = notes_.front();
    notes_.pop_front();
    lineSeen_.notify_all();
    return true;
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
  std::vector<std::thread> talks_;
  std::atomic<bool> stop_{false}, mute_{false}, muteHandshake_{false}, trickle_{false}, hang_{false}, responseRight_{false};
  std::atomic<bool> endSnoop_{false};
  std::atomic<int> connections_{0}, snoopOpen_{0}, trickleMs_{0};
  std::string trickleFirst_, trickleEach_;
  std::mutex guard_;
  std::condition_variable noteReady_, lineSeen_;
  Script script_;
  std::vector<std::string> bytes_;  // by connection
  std::vector<bool> snooping_;      // by connection
  std::map<size_t, int> open_;      // the descriptor of each connection served now, by connection
  std::vector<std::string> lines_;
  std::vector<std::string> snoopLines_;
  std::deque<std::string> notes_;
};
