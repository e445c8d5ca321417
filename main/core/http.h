// A minimal blocking HTTP/1.0 client over plain TCP on port 80: one request
// per connection, no TLS, redirects, chunked transfer or keep-alive. Only a
// 2xx answer counts. The body is the Content-Length bytes the headers announce
// (a connection that closes before they all came, or before the end of the
// headers, fails the request), or without that header everything the server
// sends until it closes the connection (unless requireLength); a chunked
// answer is refused. Every request has one overall
// deadline besides the time-outs of each call. Everything runs on the calling
// thread; one client belongs to one thread at a time.
#pragma once

#include <cstdint>

// Why the last request failed; kNone after a success.
enum class HttpError {
  kNone,
  kBadText,   // null path or host, or CR/LF in path, host or a header value:
              // nothing was sent
  kLookup,    // the host name could not be resolved
  kSocket,    // no socket could be made
  kConnect,   // the connection was refused or failed
  kTimeout,   // connecting, sending or receiving took longer than allowed
  kSend,
  kReceive,   // a receive error or an answer that is not HTTP
  kStatus,    // the status was outside 200 to 299
  kTooLarge,  // the body (or the header section) passed its limit
  kNoMemory,
  kFile,      // the downloaded file could not be written or put in place
  kTruncated,    // the connection closed before the announced body was complete
  kUnsupported,  // a chunked (or otherwise encoded) transfer
  kNoLength,     // no Content-Length was announced where one is required
};

class HttpClient {
public:
  // The body limit of Post and Get (exactly this many bytes are accepted).
  static constexpr int64_t kDefaultMaxBodyBytes = 104857600;       // 100 MiB
  // The limit of Download, whose body goes straight to disk.
  static constexpr int64_t kDefaultMaxDownloadBytes = 2097152000;  // ~1.95 GiB
  static constexpr int kDefaultConnectTimeoutMs = 30000;
  static constexpr int kDefaultIoTimeoutMs = 60000;
  // The whole request, connection to last byte: long enough for the update
  // download on a slow line, short enough that no call hangs for good.
  static constexpr int kDefaultDeadlineMs = 1800000;
  // The status line and header lines together; a server that sends more is
  // refused rather than read forever.
  static constexpr int kMaxHeaderBytes = 65536;

  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();  // frees auth and data

  // POSTs body (null: empty) to "/" + path on host and returns a malloc'ed,
  // 0-terminated copy of the response body (free it; `len` holds its length),
  // or null on any failure (see `error`). A null content type means
  // "application/x-www-form-urlencoded".
  char* Post(const char* path, const char* body, const char* host, const char* contentType);
  // The same for a GET; extraHeader (null: none) is one more header line
  // without its CR LF, sent as given.
  char* Get(const char* path, const char* host, const char* extraHeader);
  // GETs the body into localFile: it is written to localFile + ".tmp" as it
  // arrives and renamed over localFile once complete, so on any failure an
  // existing localFile is left as it was and the temporary file is removed.
  // An empty body counts as a failure. Returns 1 on success, else 0.
  int Download(const char* path, const char* localFile, const char* host,
               const char* extraHeader);

  // Test seam, for tests only: connect to this port instead of 80 (0 restores
  // 80). Process-wide, so tests can reach a server on 127.0.0.1.
  static void SetPortForTests(int port);

  int sock = -1;        // the socket of the current request
  int sendChunk = 1024; // most bytes passed to one send call
  char* auth = nullptr; // malloc'ed Base64 of "user:password", or null; owned
  // Milliseconds to wait for the connection; 0 means kDefaultConnectTimeoutMs
  // (a plain blocking connect could hang for minutes on a silent host).
  int connectTimeout = 0;
  char* data = nullptr; // last response body, 0-terminated; owned until handed out
  int64_t len = 0;      // bytes in data (or in the last downloaded file)

  // Longest wait for any one send or receive, in milliseconds; a server that
  // stalls (or never closes the connection) fails the request after this.
  int ioTimeout = kDefaultIoTimeoutMs;
  // Longest time for one whole request in milliseconds, however steadily a
  // slow server keeps sending; past it the request fails with kTimeout.
  int deadline = kDefaultDeadlineMs;
  int64_t maxBodyBytes = kDefaultMaxBodyBytes;          // Post and Get
  int64_t maxDownloadBytes = kDefaultMaxDownloadBytes;  // Download
  HttpError error = HttpError::kNone;
  // A stricter profile: the answer must announce its length (a body ended
  // by a close then fails), and Download may take an empty body.
  bool requireLength = false;
  bool emptyDownloadOk = false;
  // The name the Host line gives, when not the host connected to (null).
  const char* hostLine = nullptr;

private:
  class Reader;

  void StartClock();  // a new request: its deadline, no length announced yet
  int WaitMs(int callTimeoutMs);
  bool WaitFor(short events);
  bool Connect(const char* host);
  void Disconnect();
  bool SendAll(const char* bytes, int64_t n);
  bool SendRequest(const char* method, const char* path, const char* host,
                   const char* extraHeader, const char* contentType, const char* body);
  bool ReadHead(Reader& reader);
  int64_t ReadResponse(int64_t limit);
  char* Fetch(const char* method, const char* path, const char* host,
              const char* extraHeader, const char* contentType, const char* body);
  bool Fail(HttpError why);

  int64_t deadlineAt = 0;      // monotonic milliseconds at which the request ends
  int64_t contentLength = -1;  // of the current answer; -1 when not announced
};
