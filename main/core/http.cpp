#include "core/http.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/replacing.h"
#include "core/base/globals.h"
#include "core/base/localefree.h"
#include "core/base/str.h"

namespace {

const char kUserAgent[] = "QuillmereUpdate/1.0";
const char kFormContentType[] = "application/x-www-form-urlencoded";
constexpr int kHttpPort = 80;

std::atomic<int> portForTests{0};

// A CR or LF would end the line early and let the rest of the text become
// further header lines (or a second request), so such texts are refused.
bool IsOneLine(const char* text) { return !text || std::strpbrk(text, "\r\n") == nullptr; }

bool IsTimeout(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == ETIMEDOUT; }

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The value of a header line "Name: value" when its name is `name` (either
// case), else null.
const char* HeaderValue(const char* line, const char* name) {
  size_t n = std::strlen(name);
  if (AsciiCaseCompareN(line, name, n) != 0 || line[n] != ':') return nullptr;
  const char* v = line + n + 1;
  while (*v == ' ' || *v == '\t') v++;
  return v;
}

// Decimal digits up to optional blanks and CR; -1 for anything else or a
// value past 2^62.
int64_t ParseLength(const char* v) {
  int64_t value = 0;
  const char* p = v;
  for (; std::isdigit(static_cast<unsigned char>(*p)); p++) {
    if (value > (int64_t(1) << 62) / 10) return -1;
    value = value * 10 + (*p - '0');
  }
  if (p == v) return -1;
  while (*p == ' ' || *p == '\t' || *p == '\r') p++;
  return *p ? -1 : value;
}

void SetTimeoutOption(int sock, int option, int ms) {
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  setsockopt(sock, SOL_SOCKET, option, &tv, sizeof tv);
}

// Bytes still to read of the body, given `got` so far: the rest of the
// announced length, or any amount up to `max` when none was announced.
int BodyWant(int64_t contentLength, int64_t got, int max) {
  if (contentLength < 0) return max;
  int64_t left = contentLength - got;
  return left < max ? static_cast<int>(left) : max;
}

bool SetBlocking(int sock, bool blocking) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(sock, F_SETFL, flags) == 0;
}

}  // namespace

// Buffered reading of one response. The status and header lines are taken
// from the buffer; the body reads serve what is left in it first.
class HttpClient::Reader {
public:
  explicit Reader(HttpClient& client) : client(client) {}

  // Up to max bytes into out: > 0 bytes read, 0 at the end of the connection,
  // -1 on a receive error or time-out (the client's error is set).
  int Read(char* out, int max) {
    if (pos < end) {
      int n = end - pos < max ? end - pos : max;
      std::memcpy(out, buf + pos, n);
      pos += n;
      return n;
    }
    return Receive(out, max);
  }

  // One line up to LF; its first size-1 bytes (LF excluded) go into line,
  // the rest of a longer line is skipped so it cannot pass for a line of its
  // own. false on failure, and when the connection ends before the LF: a
  // head cut short must not pass for a complete answer.
  bool ReadLine(char* line, int size) {
    int kept = 0;
    for (;;) {
      if (pos == end) {
        int n = Receive(buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return client.Fail(HttpError::kReceive);
        pos = 0;
        end = n;
      }
      char c = buf[pos++];
      if (++headBytes > kMaxHeaderBytes) return client.Fail(HttpError::kTooLarge);
      if (c == '\n') break;
      if (kept < size - 1) line[kept++] = c;
    }
    line[kept] = 0;
    return true;
  }

private:
  int Receive(char* out, int max) {
    for (;;) {
      if (!client.WaitFor(POLLIN)) return -1;
      ssize_t n = recv(client.sock, out, max, 0);
      if (n >= 0) return static_cast<int>(n);
      if (errno == EINTR) continue;
      client.Fail(IsTimeout(errno) ? HttpError::kTimeout : HttpError::kReceive);
      return -1;
    }
  }

  HttpClient& client;
  char buf[4096];
  int pos = 0;
  int end = 0;
  int headBytes = 0;
};

HttpClient::~HttpClient() {
  std::free(auth);
  std::free(data);
  Disconnect();
}

void HttpClient::SetPortForTests(int port) { portForTests.store(port); }

void HttpClient::StartClock() {
  deadlineAt = MonotonicMs() + (deadline > 0 ? deadline : kDefaultDeadlineMs);
  contentLength = -1;
}

// The wait allowed for one call: its own time-out, cut to what is left of
// the request's deadline (0 when that has passed).
int HttpClient::WaitMs(int callTimeoutMs) {
  int64_t left = deadlineAt - MonotonicMs();
  if (left <= 0) return 0;
  return left < callTimeoutMs ? static_cast<int>(left) : callTimeoutMs;
}

// Waits until the socket is ready for `events` within the call's time-out
// and the deadline; a server that trickles bytes still meets the deadline
// here, before every receive and send.
bool HttpClient::WaitFor(short events) {
  for (;;) {
    int ms = WaitMs(ioTimeout > 0 ? ioTimeout : kDefaultIoTimeoutMs);
    if (ms <= 0) return Fail(HttpError::kTimeout);
    pollfd p = {sock, events, 0};
    int ready = poll(&p, 1, ms);
    if (ready > 0) return true;
    if (ready == 0) return Fail(HttpError::kTimeout);
    if (errno != EINTR) return Fail(events == POLLIN ? HttpError::kReceive : HttpError::kSend);
  }
}

bool HttpClient::Fail(HttpError why) {
  error = why;
  return false;
}

bool HttpClient::Connect(const char* host) {
  int port = portForTests.load();
  if (port <= 0) port = kHttpPort;
  char service[16];
  std::snprintf(service, sizeof service, "%d", port);

  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, service, &hints, &found) != 0 || !found) return Fail(HttpError::kLookup);

  sock = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (sock < 0) {
    freeaddrinfo(found);
    return Fail(HttpError::kSocket);
  }

  int timeoutMs = WaitMs(connectTimeout > 0 ? connectTimeout : kDefaultConnectTimeoutMs);
  bool connected = false;
  if (SetBlocking(sock, false)) {
    int rc = connect(sock, found->ai_addr, found->ai_addrlen);
    if (rc == 0) {
      connected = true;
    } else if (errno == EINPROGRESS) {
      pollfd p = {sock, POLLOUT, 0};
      int ready;
      do {
        ready = poll(&p, 1, timeoutMs);
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        error = HttpError::kTimeout;
      } else if (ready > 0) {
        // Writable also means "failed"; the socket's pending error tells which.
        int soError = 0;
        socklen_t soLen = sizeof soError;
        connected = getsockopt(sock, SOL_SOCKET, SO_ERROR, &soError, &soLen) == 0 && soError == 0;
      }
    }
  }
  freeaddrinfo(found);
  if (!connected || !SetBlocking(sock, true)) {
    if (error != HttpError::kTimeout) error = HttpError::kConnect;
    close(sock);
    sock = -1;
    return false;
  }
  SetTimeoutOption(sock, SO_RCVTIMEO, ioTimeout);
  SetTimeoutOption(sock, SO_SNDTIMEO, ioTimeout);
  return true;
}

void HttpClient::Disconnect() {
  if (sock < 0) return;
  shutdown(sock, SHUT_RDWR);
  close(sock);
  sock = -1;
}

bool HttpClient::SendAll(const char* bytes, int64_t n) {
  int64_t chunk = sendChunk > 0 ? sendChunk : 1024;
  while (n > 0) {
    size_t piece = static_cast<size_t>(n < chunk ? n : chunk);
    if (!WaitFor(POLLOUT)) return false;
    // MSG_NOSIGNAL: a server that hangs up must fail the request, not raise
    // SIGPIPE and end the process.
    ssize_t sent = send(sock, bytes, piece, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return Fail(IsTimeout(errno) ? HttpError::kTimeout : HttpError::kSend);
    }
    bytes += sent;
    n -= sent;
  }
  return true;
}

bool HttpClient::SendRequest(const char* method, const char* path, const char* host,
                             const char* extraHeader, const char* contentType,
                             const char* body) {
  // Each piece is built by appending, so long paths and headers are sent
  // whole (a formatted piece would be cut at the formatter's buffer size).
  Str piece;
  auto sendPiece = [&](const char* a, const char* b = nullptr, const char* c = nullptr,
                       const char* d = nullptr) {
    piece.Empty();
    piece.AppendMany(a, b, c, d);
    return SendAll(piece.Text(), piece.Len());
  };
  if (!sendPiece(method, " /", path, " HTTP/1.0\r\n")) return false;
  if (!sendPiece("Host: ", hostLine ? hostLine : host, "\r\n")) return false;
  if (!sendPiece("User-Agent: ", kUserAgent, "\r\n")) return false;
  if (auth && !sendPiece("Authorization: Basic ", auth, "\r\n")) return false;
  if (body) {
    if (!sendPiece("Content-Type: ", contentType ? contentType : kFormContentType, "\r\n"))
      return false;
    size_t bodyLen = std::strlen(body);
    char length[48];
    std::snprintf(length, sizeof length, "Content-Length: %zu\r\n", bodyLen);
    if (!sendPiece(length) || !sendPiece("\r\n")) return false;
    // The two bytes after the body are not counted in its length.
    return SendAll(body, static_cast<int64_t>(bodyLen)) && sendPiece("\r\n");
  }
  if (extraHeader && !sendPiece(extraHeader, "\r\n")) return false;
  return sendPiece("\r\n");
}

bool HttpClient::ReadHead(Reader& reader) {
  char line[256];
  if (!reader.ReadLine(line, sizeof line)) return false;
  char version[256];
  int status = 0;
  if (std::sscanf(line, "%255s%d", version, &status) != 2) return Fail(HttpError::kReceive);
  if (status < 200 || status > 299) return Fail(HttpError::kStatus);
  for (;;) {
    if (!reader.ReadLine(line, sizeof line)) return false;
    if (line[0] == 0 || line[0] == '\r') return contentLength >= 0 || !requireLength || Fail(HttpError::kNoLength);
    // Chunk framing would otherwise be taken for the body.
    if (HeaderValue(line, "Transfer-Encoding")) return Fail(HttpError::kUnsupported);
    if (const char* v = HeaderValue(line, "Content-Length")) {
      int64_t length = ParseLength(v);
      // Two lengths that disagree leave the body's end unknown.
      if (length < 0 || (contentLength >= 0 && length != contentLength))
        return Fail(HttpError::kReceive);
      contentLength = length;
    }
  }
}

int64_t HttpClient::ReadResponse(int64_t limit) {
  std::free(data);
  data = nullptr;
  len = 0;
  Reader reader(*this);
  if (!ReadHead(reader)) return -1;
  if (contentLength > limit) {
    Fail(HttpError::kTooLarge);
    return -1;
  }

  int64_t size = 1000000;
  char* buffer = static_cast<char*>(std::malloc(size));
  if (!buffer) {
    Fail(HttpError::kNoMemory);
    return -1;
  }
  int64_t used = 0;
  for (;;) {
    if (size - used <= 1001) {
      char* grown = static_cast<char*>(std::realloc(buffer, size * 2));
      if (!grown) {
        std::free(buffer);
        Fail(HttpError::kNoMemory);
        return -1;
      }
      buffer = grown;
      size *= 2;
    }
    int want = BodyWant(contentLength, used, 1000);
    if (want == 0) break;
    int n = reader.Read(buffer + used, want);
    if (n < 0) {
      std::free(buffer);
      return -1;
    }
    if (n == 0) {
      if (contentLength < 0) break;
      std::free(buffer);
      Fail(HttpError::kTruncated);
      return -1;
    }
    used += n;
    // Stop as soon as the limit is passed rather than buffering the rest.
    if (used > limit) {
      std::free(buffer);
      Fail(HttpError::kTooLarge);
      return -1;
    }
  }
  buffer[used] = 0;
  data = buffer;
  len = used;
  return used;
}

char* HttpClient::Fetch(const char* method, const char* path, const char* host,
                        const char* extraHeader, const char* contentType, const char* body) {
  error = HttpError::kNone;
  if (!path || !host || !IsOneLine(path) || !IsOneLine(host) || !IsOneLine(hostLine) ||
      !IsOneLine(extraHeader) || !IsOneLine(contentType) || !IsOneLine(auth)) {
    Fail(HttpError::kBadText);
    return nullptr;
  }
  StartClock();
  if (!Connect(host)) return nullptr;
  char* result = nullptr;
  if (SendRequest(method, path, host, extraHeader, contentType, body) &&
      ReadResponse(maxBodyBytes) >= 0) {
    result = data;
    data = nullptr;
  }
  Disconnect();
  return result;
}

char* HttpClient::Post(const char* path, const char* body, const char* host,
                       const char* contentType) {
  return Fetch("POST", path, host, nullptr, contentType, body ? body : "");
}

char* HttpClient::Get(const char* path, const char* host, const char* extraHeader) {
  return Fetch("GET", path, host, extraHeader, nullptr, nullptr);
}

int HttpClient::Download(const char* path, const char* localFile, const char* host,
                         const char* extraHeader) {
  error = HttpError::kNone;
  len = 0;
  if (!localFile || !path || !host || !IsOneLine(path) || !IsOneLine(host) ||
      !IsOneLine(hostLine) || !IsOneLine(extraHeader) || !IsOneLine(auth)) {
    Fail(HttpError::kBadText);
    return 0;
  }
  StartClock();
  if (!Connect(host)) return 0;

  Reader reader(*this);
  if (!SendRequest("GET", path, host, extraHeader, nullptr, nullptr) || !ReadHead(reader)) {
    Disconnect();
    return 0;
  }
  if (contentLength > maxDownloadBytes) {
    Disconnect();
    Fail(HttpError::kTooLarge);
    return 0;
  }

  // The body goes straight to the temporary file, so a large download needs
  // no memory of its size, and the old file stays until the new one is whole.
  // A file that cannot be made or put in place is named in the log.
  auto cannotWrite = [&] {
    Str message;
    message.Printf("Couldn't write %s!, download failed.", localFile);
    if (TheErrorLog) ErrorLog::Message(TheErrorLog, message.Text());
    return Fail(HttpError::kFile);
  };
  FILE* file = OpenReplacing(localFile);
  if (!file) {
    Disconnect();
    cannotWrite();
    return 0;
  }
  static constexpr int kChunk = 65536;
  char* chunk = static_cast<char*>(std::malloc(kChunk));
  bool ok = true;
  if (!chunk) ok = Fail(HttpError::kNoMemory);
  int64_t total = 0;
  while (ok) {
    int want = BodyWant(contentLength, total, kChunk);
    if (want == 0) break;
    int n = reader.Read(chunk, want);
    if (n < 0) ok = false;
    // A fragment must not replace the old file.
    if (n == 0 && contentLength >= 0) ok = Fail(HttpError::kTruncated);
    if (n <= 0) break;
    total += n;
    if (total > maxDownloadBytes) {
      ok = Fail(HttpError::kTooLarge);
    } else if (std::fwrite(chunk, 1, n, file) != static_cast<size_t>(n)) {
      ok = Fail(HttpError::kFile);
    }
  }
  std::free(chunk);
  Disconnect();
  // An empty body is no download, unless the profile takes one.
  if (ok && total == 0 && !emptyDownloadOk) ok = Fail(HttpError::kFile);
  // Flushed to the disk before the rename, so a crash cannot leave a renamed
  // but empty file in place of the old one.
  if (!CloseReplacing(file, ok) && ok) ok = cannotWrite();
  if (!ok) return 0;
  len = total;
  return 1;
}
