/*
 * Holds one client conversation over a loopback TCP socket: tokens gather in a buffer, a newline
 * sends them as a request line, and the reply is parsed byte by byte into typed items. Open comes
 * first; it connects, checks who holds the port, then runs the handshake through the same buffer
 * and Sync that later requests use. One thread sends and receives; others may interrupt it or read
 * how long it has waited, so the descriptor changes under a mutex and the shared flags are atomic.
 * Parser state lives in the object, because a token may span two receives.
 */
#include "assistant/link/qltalker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "core/base/localefree.h"
#include "platform/peeruid.h"
#include "scene/types/uid.h"
#include "script/listeneranswer.h"

namespace {

// Drawn once per process, so the links of one assistant present the same
// challenge and the main program can tell them apart from other clients.
std::atomic<int64_t> gChallenge{0};
std::mutex gVersionGuard;
std::string gVersion;

int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The uid the listener at the other end runs as, or -1. A connection the
// listener has not accepted yet cannot be told, so the answer is awaited
// for up to a second; a table that cannot be read at all (*untold, its
// errno) is not asked again.
long PeerOwner(int fd, int* untold) {
  for (int k = 0; k < 200; ++k) {
    const long uid = ListenerPeerUid(fd, untold);
    if (uid >= 0 || *untold) return uid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

// The program listening on the port when it is another than Quillmere,
// as said ("/usr/bin/python3.11 (process 4242)"); empty when it is
// Quillmere or cannot be told. *pid: the process, or -1.
std::string OtherListeningProgram(int port, long* pid_) {
  const long pid = *pid_ = ListeningProcess(port);
  if (pid <= 0) return "";
  char exe[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  const char* slash = std::strrchr(exe, '/');
  if (std::strcmp(slash ? slash + 1 : exe, "quillmere") == 0) return "";
  return std::string(exe) + " (process " + std::to_string(pid) + ")";
}

// strtol stops at the range of long, then the value is held to 32 bits: 4294967296 gives
// 2147483647 instead of wrapping to 0. Text without digits gives 0.
int32_t ClampedInt(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string MainProgramVersion() {
  std::lock_guard<std::mutex> hold(gVersionGuard);
  return gVersion;
}

bool ListenerAtPort(int port) {
  if (port <= 0 || port > 65535) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return accepted;
}

QLTalker::~QLTalker() { Disconnect(); }

// May run more than once: the -1 keeps a later call, or the destructor, from closing a number the
// system has since given to another descriptor. The lock keeps Interrupt from using it in between.
void QLTalker::Disconnect() {
  std::lock_guard<std::mutex> hold(socketGuard_);
  connected.store(false);
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
}

void QLTalker::Interrupt() {
  std::lock_guard<std::mutex> hold(socketGuard_);
  // Set before the shutdown, because the receive it wakes returns 0 just as for a peer's close;
  // Lost tells the two apart by this flag.
  cut_.store(true);
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
  connected.store(false);  // dead at once; the owner's thread closes it
}

void QLTalker::Lost(bool byPeer) {
  if (byPeer && !cut_.load()) peerEnded_.store(true);
  Disconnect();
}

bool QLTalker::PeerEnded(int waitMs) {
  if (peerEnded_.load() || !connected.load() || cut_.load()) return peerEnded_.load();
  pollfd p{socket_, POLLIN | POLLRDHUP, 0};
  int r;
  while ((r = poll(&p, 1, waitMs)) < 0 && errno == EINTR) {
  }
  if (r <= 0) return false;
  char c;
  // poll also wakes for ordinary bytes. The peek leaves them for the next Sync; a result of 0 or a
  // hard error means the connection is over.
  const ssize_t n = recv(socket_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) return false;
  Lost(true);
  return peerEnded_.load();
}

double QLTalker::WaitingSeconds() const {
  // Loaded once: Sync may store 0 between a test and a second load, and the difference would then
  // be the whole clock value.
  const int64_t start = waitStart_.load();
  return start ? static_cast<double>(NowMicros() - start) * 1e-6 : 0.0;
}

bool QLTalker::AwaitBytes() {
  while (deadline_) {
    const int64_t left = deadline_ - NowMicros();
    if (left <= 0) return false;
    pollfd p{socket_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // the receive says what went wrong
  }
  return true;
}

const char* const kLinkFailedText = "The link to Quillmere failed: it did not answer.";
const char* const kPinRefusedText = "The link to Quillmere failed: it refused the PIN.";

std::string LinkFailureText(const LinkFailure& failure, int port) {
  const std::string at = "port " + std::to_string(port);
  switch (failure.kind) {
    case LinkFailure::kNone:
      return "";
    case LinkFailure::kNoListener:
      if (failure.error == ECONNREFUSED) return "The link to Quillmere failed: nothing listens on " + at + ".";
      return "The link to Quillmere failed: " + at + " could not be reached (" + std::strerror(failure.error) + ").";
    case LinkFailure::kOwnerUntold:
      return "The link to Quillmere failed: the program on " + at +
             " cannot be told to be your own, so it was not given the PIN: " + PeerTableRefusedText(failure.error) +
             ".";
    case LinkFailure::kNotOurs:
      return "The link to Quillmere failed: a program of another user listens on " + at +
             ", so it was not given the PIN.";
    case LinkFailure::kNotQuillmere:
      return "The link to Quillmere failed: " + failure.program + " listens on " + at +
             ", which is not Quillmere, so it was not given the PIN.";
    case LinkFailure::kRefused:
      return kPinRefusedText;
    case LinkFailure::kNoAnswer:
      break;
  }
  return kLinkFailedText;
}

bool QLTalker::Open(int port, const char* pin) {
  timedOut_ = false;
  refused_ = false;
  // Stands for each early return below that sets no reason of its own; only the end of the
  // handshake resets it to kNone.
  failure_ = LinkFailure{LinkFailure::kNoAnswer};
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    failure_ = LinkFailure{LinkFailure::kNoListener, errno};
    return false;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    failure_ = LinkFailure{LinkFailure::kNoListener, errno};
    std::printf("Connect failed with error: %d\n", errno);
    std::fflush(stdout);
    close(fd);
    return false;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    std::lock_guard<std::mutex> hold(socketGuard_);
    socket_ = fd;
  }
  // SendText drops its bytes while this is false, so it comes before the PIN line.
  connected.store(true);
  // One deadline from the connect: every byte of the handshake counts
  // against it, however the listener spreads them out.
  deadline_ = NowMicros() + static_cast<int64_t>(handshakeSeconds * 1e6);
  // The PIN goes only to a listener of our own user: another user's
  // program holding the port would learn it.
  int untold = 0;
  if (const long owner = PeerOwner(fd, &untold); owner != static_cast<long>(geteuid())) {
    // An errno means the table could not be read; an owner of 0 or above is another user; -1
    // without an errno means the tries ran out with the owner still unknown, which counts as no
    // answer.
    failure_ = untold ? LinkFailure{LinkFailure::kOwnerUntold, untold}
                      : LinkFailure{owner >= 0 ? LinkFailure::kNotOurs : LinkFailure::kNoAnswer};
    return false;
  }
  // Nor to another program of ours that took the port.
  if (std::string other = OtherListeningProgram(port, &listener_); !other.empty()) {
    failure_ = LinkFailure{LinkFailure::kNotQuillmere, 0, std::move(other)};
    return false;
  }
  if (pin) SendText(pin);
  // Ends the PIN line in the buffer only. It leaves together with the QLVERSION line in Sync's
  // write, and the first reply line read is the answer to the version request. A null pin sends an
  // empty line.
  SendText("\n");

  SendIdent("QLVERSION");
  ClearResults();
  const int versionItems = Sync();
  // The listener closes a connection whose PIN line is wrong, unanswered.
  refused_ = versionItems == 0 && peerEnded_.load() && !timedOut_;
  if (refused_) failure_ = LinkFailure{LinkFailure::kRefused};
  if (versionItems != 1 || items[0].kind != REPLY_STRING) return false;
  {
    std::lock_guard<std::mutex> hold(gVersionGuard);
    if (gVersion.empty()) gVersion = items[0].text;
  }
  ClearResults();

  int64_t expected = 0;
  // Only the first link swaps its time stamp in for the 0; a later or losing one leaves the value
  // alone, and the load below gives them the same number.
  gChallenge.compare_exchange_strong(expected, CurrentTimeStamp());
  char challenge[24];
  std::snprintf(challenge, sizeof challenge, "%lld", static_cast<long long>(gChallenge.load()));
  SendS(challenge);
  SendIdent("PLUQUERY");
  if (Sync() != 1 || items[0].kind != REPLY_STRING) return false;
  const std::string answer = items[0].text;
  ClearResults();
  SendS(ListenerHandshakeAnswer(answer).c_str());
  SendIdent("PLURESPONSE");
  // Sync also returns 0 items when the link died, so an accepted response is an empty reply on a
  // link that still stands.
  if (Sync() != 0 || !connected.load()) return false;
  // Linked: a later wait on a busy main program is ended by a halt instead.
  deadline_ = 0;
  failure_ = LinkFailure{};
  return true;
}

void QLTalker::SendText(const char* bytes, size_t n) {
  if (!connected.load()) return;
  pending_.append(bytes, n);
  // A long run of commands that read nothing still goes out in pieces.
  if (pending_.size() >= 65536) {
    Write(pending_.data(), pending_.size());
    pending_.clear();
  }
}

void QLTalker::Write(const char* bytes, size_t n) {
  while (n > 0 && connected.load()) {
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which by default ends the process.
    // send may take only part of the bytes; the loop goes on with the rest.
    ssize_t sent = send(socket_, bytes, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      Lost(sent < 0 && (errno == EPIPE || errno == ECONNRESET));
      return;
    }
    bytes += sent;
    n -= static_cast<size_t>(sent);
  }
}

void QLTalker::SendText(const char* text) { SendText(text, std::strlen(text ? text : "")); }

void QLTalker::SendIdent(const char* word) {
  std::string out(word ? word : "", 0, kMaxToken - 1);
  out += ' ';
  SendText(out.data(), out.size());
}

// A raw newline would end the request line inside the string, and a bare quote would end the
// string. The three characters a"b go out as "a\"b" and a blank.
void QLTalker::SendS(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '\b': out += "\\b"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += *p;
    }
  }
  out += "\" ";
  SendText(out.data(), out.size());
}

void QLTalker::AddItem(ReplyItem item) {
  items.push_back(std::move(item));
  // A listener that never ends its line would grow the list without end.
  if (static_cast<int>(items.size()) > kMaxItems) Disconnect();
}

// A leading letter makes a word, otherwise a dot makes a double, and the rest is an int: ACCEPT1,
// -2.0 and 42 give one of each. A token that backspaces emptied ends up as the int 0.
void QLTalker::EndBare() {
  token_[tokenLength_] = 0;
  ReplyItem item;
  if (IsLetter(token_[0])) {
    item.kind = REPLY_WORD;
    item.text.assign(token_, static_cast<size_t>(tokenLength_));
  } else if (std::strchr(token_, '.')) {
    item.kind = REPLY_DOUBLE;
    item.d = CStrtod(token_, nullptr);
  } else {
    item.kind = REPLY_INT;
    item.i = ClampedInt(token_);
  }
  mode_ = kNoToken;
  tokenLength_ = 0;
  AddItem(std::move(item));
}

bool QLTalker::Parse(unsigned char c) {
  const int previous = previous_;
  previous_ = c;
  switch (mode_) {
    case kNoToken:
      if (c == ' ' || c == '\t' || c == '\r' || c == '\b') return false;
      if (c == '\n') return true;
      // The opening quote is stored too, so a string's text starts at index 1 and its length is
      // one less than tokenLength_.
      token_[0] = static_cast<char>(c);
      tokenLength_ = 1;
      mode_ = c == '"' ? kStringToken : kBareToken;
      return false;
    case kStringToken: {
      // An escape is resolved in place: its backslash is stored as a plain character, and the byte
      // after it overwrites that one. For a, \, n the token holds a, then a and \, then a and a
      // newline. backslashStored covers a full token, which had no room for the backslash.
      const bool escaped = previous == '\\';
      const bool backslashStored = escaped && tokenLength_ > 1 && token_[tokenLength_ - 1] == '\\';
      if (c == '"' && escaped) {
        if (backslashStored) token_[tokenLength_ - 1] = '"';
      } else if (c == '"') {
        ReplyItem item;
        item.kind = REPLY_STRING;
        item.text.assign(token_ + 1, static_cast<size_t>(tokenLength_ - 1));
        mode_ = kNoToken;
        tokenLength_ = 0;
        AddItem(std::move(item));
      } else if (c == '\\' && escaped) {
        previous_ = 0;  // the pair is one backslash; the next byte is plain
      } else if ((c == 'b' || c == 'n') && backslashStored) {
        token_[tokenLength_ - 1] = c == 'b' ? '\b' : '\n';
      } else if (c == '\b') {
        if (tokenLength_ > 1) --tokenLength_;
      } else if (tokenLength_ <= kMaxString) {
        // A string takes at most the quote and 65536 bytes, one slot less than token_ has. Further
        // bytes are dropped until the closing quote. A raw newline is stored like other bytes and
        // does not end the reply line.
        token_[tokenLength_++] = static_cast<char>(c);
      }
      return false;
    }
    case kBareToken:
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        EndBare();
        return c == '\n';
      }
      if (c == '\b') {
        if (tokenLength_ > 0) --tokenLength_;
      } else if (tokenLength_ < kMaxToken) {
        token_[tokenLength_++] = static_cast<char>(c);
      }
      return false;
  }
  return false;
}

bool QLTalker::Feed(const char* bytes, size_t n) {
  bool done = false;
  for (size_t k = 0; k < n; ++k)
    if (Parse(static_cast<unsigned char>(bytes[k]))) done = true;
  return done;
}

int QLTalker::Sync() {
  // On a dead link the count covers what is already held, so a caller must look at connected to
  // tell this from a reply.
  if (!connected.load()) return static_cast<int>(items.size());
  pending_ += '\n';
  Write(pending_.data(), pending_.size());
  pending_.clear();
  char chunk[16384];
  bool done = false;
  waitStart_.store(NowMicros());
  while (!done && connected.load()) {
    if (!AwaitBytes()) {
      // Disconnect is called directly, not through Lost, so peerEnded_ stays false and Open does
      // not take a timeout for a refused PIN.
      timedOut_ = true;
      Disconnect();
      break;
    }
    ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Lost(n == 0 || errno == ECONNRESET);
      break;
    }
    done = Feed(chunk, static_cast<size_t>(n));
  }
  waitStart_.store(0);
  return static_cast<int>(items.size());
}
