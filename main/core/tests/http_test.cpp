/*
 * Runs HttpClient against a small server on the loopback address that plays back a prepared reply,
 * and compares the returned body or stored file, the error code and, in some tests, the exact
 * request bytes. A reply is a head, a body and optional settings for filler bytes, holding the
 * connection open and trickling, which is how time-outs, limits and cut-off answers are staged.
 * Tests that inspect the request call Join() on the server before Request(). The test port and the
 * error log are global state, so a test that changes either puts it back before it ends.
 */
#include "core/http.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/tests/localserver.h"
#include "testing/testutil.h"

namespace {

using namespace localhttp;

// Takes over the malloc'd body and frees it. A null body turns into "(null)", so a failed request
// shows up as a text mismatch and stays distinct from an empty body. The copy stops at the first
// zero byte, so it does not suit binary bodies.
std::string Taken(char* body) {
  std::string text = body ? body : "(null)";
  std::free(body);
  return text;
}

TEST(HttpClient, GetSendsItsRequestAndReturnsTheBody) {
  // The request has to arrive byte for byte the same however small the pieces it is sent in.
  for (int chunk : {1, 7, 1024}) {
    LocalServer server({std::string(kOk), "hello"});
    HttpClient client;
    client.sendChunk = chunk;
    std::string body = Taken(client.Get("v/check?x=1", "127.0.0.1", "X-Extra: 1"));
    server.Join();
    EXPECT_EQ(body, "hello") << chunk;
    EXPECT_EQ(client.len, 5);
    EXPECT_EQ(client.error, HttpError::kNone);
    // The client must let go of the pointer, because the caller frees the body.
    EXPECT_EQ(client.data, nullptr);  // handed out
    EXPECT_EQ(server.Request(),
              "GET /v/check?x=1 HTTP/1.0\r\n"
              "Host: 127.0.0.1\r\n"
              "User-Agent: QuillmereUpdate/1.0\r\n"
              "X-Extra: 1\r\n"
              "\r\n")
        << chunk;
  }
}

TEST(HttpClient, PostSendsHeadersBodyAndTrailingLineEnd) {
  struct Case {
    const char* body;
    const char* contentType;
    const char* auth;
    // The whole expected request. Content-Length counts the body alone, 7 for "a=1&b=2", and not
    // the CR LF sent after it; a null body gives length 0 and still that line end. A null content
    // type falls back to the form type.
    std::string request;
  } cases[] = {
      {"a=1&b=2", nullptr, nullptr,
       "POST /stats HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: QuillmereUpdate/1.0\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\n"
       "a=1&b=2\r\n"},
      {"{}", "application/json", "dXNlcjpwYXNz",
       "POST /stats HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: QuillmereUpdate/1.0\r\n"
       "Authorization: Basic dXNlcjpwYXNz\r\nContent-Type: application/json\r\n"
       "Content-Length: 2\r\n\r\n{}\r\n"},
      {nullptr, nullptr, nullptr,
       "POST /stats HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: QuillmereUpdate/1.0\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    LocalServer server({std::string(kOk), "done"});
    HttpClient client;
    // The client gets a heap copy rather than the literal, and the test does not free it itself.
    if (c.auth) client.auth = strdup(c.auth);
    EXPECT_EQ(Taken(client.Post("stats", c.body, "127.0.0.1", c.contentType)), "done");
    server.Join();
    EXPECT_EQ(server.Request(), c.request);
  }
}

TEST(HttpClient, OnlyTwoHundredsCount) {
  // The rows sit on both sides of the accepted range: 199 and 300 fail, 204 and 299 pass. An
  // answer without a readable status line is a receive error, not a status error.
  struct Case {
    const char* head;
    HttpError error;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n", HttpError::kNone},
      {"HTTP/1.1 204 No Content\r\n\r\n", HttpError::kNone},
      {"HTTP/1.0 299 Odd\n\n", HttpError::kNone},  // bare LF line ends
      {"HTTP/1.0 199 Early\r\n\r\n", HttpError::kStatus},
      {"HTTP/1.0 300 Moved\r\n\r\n", HttpError::kStatus},
      {"HTTP/1.0 404 Not Found\r\n\r\n", HttpError::kStatus},
      {"HTTP/1.0 500 Oops\r\n\r\n", HttpError::kStatus},
      {"garbage\r\n\r\n", HttpError::kReceive},
      {"", HttpError::kReceive},  // closed without a word
  };
  for (const Case& c : cases) {
    LocalServer server({c.head, "body"});
    HttpClient client;
    char* body = client.Get("x", "127.0.0.1", nullptr);
    EXPECT_EQ(client.error, c.error) << c.head;
    if (c.error == HttpError::kNone)
      EXPECT_EQ(Taken(body), "body") << c.head;
    else
      EXPECT_EQ(body, nullptr) << c.head;
  }
}

TEST(HttpClient, PostFailsOnNotFound) {
  LocalServer server({"HTTP/1.0 404 Not Found\r\n\r\n", "missing"});
  HttpClient client;
  EXPECT_EQ(client.Post("x", "a=1", "127.0.0.1", nullptr), nullptr);
  EXPECT_EQ(client.error, HttpError::kStatus);
}

TEST(HttpClient, LongHeaderLineDoesNotEndTheHeaders) {
  // A header line of exactly 255 bytes before its CR LF: read in 255-byte
  // pieces, its CR LF would pass for the empty line that ends the headers.
  std::string longLine = "X-Long: " + std::string(255 - 8, 'h');
  // The name part "X-Long: " has 8 characters, so 247 fillers make 255; the case tests nothing
  // special at any other length.
  ASSERT_EQ(longLine.size(), 255u);
  std::string longerLine = "X-Longer: " + std::string(1000, 'h');
  LocalServer server({"HTTP/1.0 200 OK\r\n" + longLine + "\r\n" + longerLine +
                          "\r\nX-After: 1\r\n\r\n",
                      "body"});
  HttpClient client;
  EXPECT_EQ(Taken(client.Get("x", "127.0.0.1", nullptr)), "body");
}

TEST(HttpClient, EndlessHeadersAreRefused) {
  // Filler lines are added until the head is just past the limit. It then ends with a proper empty
  // line, so its size is the only reason to refuse it.
  std::string head = "HTTP/1.0 200 OK\r\n";
  while (head.size() <= HttpClient::kMaxHeaderBytes) head += "X-Filler: 0123456789\r\n";
  LocalServer server({head + "\r\n", "body"});
  HttpClient client;
  EXPECT_EQ(client.Get("x", "127.0.0.1", nullptr), nullptr);
  EXPECT_EQ(client.error, HttpError::kTooLarge);
}

TEST(HttpClient, BinaryBodyKeepsItsLengthAndATerminator) {
  // The explicit length is needed: built from the literal alone, the string would stop at the
  // first zero byte and hold just "a".
  std::string bytes("a\0b\0\0c", 6);
  LocalServer server({std::string(kOk), bytes});
  HttpClient client;
  char* body = client.Get("x", "127.0.0.1", nullptr);
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(client.len, 6);
  EXPECT_EQ(std::string(body, 6), bytes);
  // The terminator lies beyond len, so the buffer has to be one byte larger than the body.
  EXPECT_EQ(body[6], 0);
  std::free(body);
}

TEST(HttpClient, BodyLimitIsOneHundredMebibytes) {
  const int64_t limit = HttpClient::kDefaultMaxBodyBytes;
  ASSERT_EQ(limit, 104857600);
  for (bool post : {false, true}) {
    // The third value of the reply is the number of 'x' bytes the server sends as filler, so the
    // body need not be built here. Exactly 104857600 bytes must pass and one more must fail.
    for (int64_t size : {limit, limit + 1}) {
      LocalServer server({std::string(kOk), "", size});
      HttpClient client;
      char* body = post ? client.Post("x", "a=1", "127.0.0.1", nullptr)
                        : client.Get("x", "127.0.0.1", nullptr);
      if (size == limit) {
        ASSERT_NE(body, nullptr) << post;
        EXPECT_EQ(client.len, limit);
        EXPECT_EQ(body[0], 'x');
        EXPECT_EQ(body[limit - 1], 'x');
        EXPECT_EQ(body[limit], 0);
      } else {
        EXPECT_EQ(body, nullptr) << post;
        EXPECT_EQ(client.error, HttpError::kTooLarge);
      }
      // After a refused body this frees null, which does nothing.
      std::free(body);
    }
  }
}

TEST(HttpClient, LongRequestTextIsSentWhole) {
  std::string path(10000, 'p');
  std::string header = "X-Token: " + std::string(6000, 't');
  LocalServer server({std::string(kOk), "ok"});
  HttpClient client;
  EXPECT_EQ(Taken(client.Get(path.c_str(), "127.0.0.1", header.c_str())), "ok");
  server.Join();
  EXPECT_NE(server.Request().find("GET /" + path + " HTTP/1.0\r\n"), std::string::npos);
  // The extra header is the last one, so the empty line that ends the head follows it directly.
  EXPECT_NE(server.Request().find(header + "\r\n\r\n"), std::string::npos);
}

TEST(HttpClient, ServerThatNeverClosesTimesOut) {
  // Without a Content-Length only the closing of the connection ends the body, and this server
  // holds it open. The part already received must not be returned as if it were complete.
  LocalServer server({std::string(kOk), "partial", 0, /*hangOpen=*/true});
  HttpClient client;
  client.ioTimeout = 200;
  EXPECT_EQ(client.Get("x", "127.0.0.1", nullptr), nullptr);
  EXPECT_EQ(client.error, HttpError::kTimeout);
}

// The announced length ends the body; a connection that closes before it,
// and a chunked answer (whose framing is no body), fail.
TEST(HttpClient, ContentLengthAndChunkedAnswers) {
  // Rows that hold the connection open show that the client acts on the announced length alone;
  // waiting for the close would end in a time-out. In "over the limit" 11 is announced against a
  // maximum of 10 and no body is sent, so the refusal has to come from the header. "cut short"
  // delivers 8 of 9 bytes.
  const struct {
    const char* name;
    Reply reply;
    const char* body;  // null: the request fails with `error`
    HttpError error;
  } cases[] = {
      {"exact",
       {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n", "hello"},
       "hello",
       HttpError::kNone},
      {"name in any case, kept open",
       {"HTTP/1.0 200 OK\r\ncontent-length:  5 \r\n\r\n", "hello", 0, true},
       "hello",
       HttpError::kNone},
      {"more than announced",
       {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", "hello"},
       "hel",
       HttpError::kNone},
      {"empty",
       {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", "", 0, true},
       "",
       HttpError::kNone},
      {"cut short",
       {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n", "fragment"},
       nullptr,
       HttpError::kTruncated},
      {"closed inside the head",
       {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Len", ""},
       nullptr,
       HttpError::kReceive},
      {"closed before the empty line",
       {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", ""},
       nullptr,
       HttpError::kReceive},
      {"chunked",
       {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "5\r\nhello\r\n0\r\n\r\n"},
       nullptr,
       HttpError::kUnsupported},
      {"not a number",
       {"HTTP/1.0 200 OK\r\nContent-Length: 5x\r\n\r\n", "hello"},
       nullptr,
       HttpError::kReceive},
      {"two lengths",
       {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 4\r\n\r\n", "hello"},
       nullptr,
       HttpError::kReceive},
      {"over the limit",
       {"HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n", "", 0, true},
       nullptr,
       HttpError::kTooLarge},
  };
  for (const auto& c : cases) {
    LocalServer server(c.reply);
    HttpClient client;
    client.ioTimeout = 2000;
    client.maxBodyBytes = 10;
    std::string body = Taken(client.Get("x", "127.0.0.1", nullptr));
    EXPECT_EQ(body, c.body ? c.body : "(null)") << c.name;
    EXPECT_EQ(client.error, c.error) << c.name;
  }
}

// A server that keeps sending one byte at a time, each well within the
// per-call time-out, still meets the request's deadline.
TEST(HttpClient, TricklingServerMeetsTheDeadline) {
  // 200 bytes at 20 ms apiece: no single wait comes near the 2000 ms of ioTimeout, so only the 300
  // ms deadline can stop the request.
  LocalServer server({std::string(kOk), "", /*fillBytes=*/200, false, /*trickleMs=*/20});
  HttpClient client;
  client.ioTimeout = 2000;
  client.deadline = 300;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Get("x", "127.0.0.1", nullptr), nullptr);
  EXPECT_EQ(client.error, HttpError::kTimeout);
  // The whole trickle would take 4 s; the bound is generous for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

TEST(HttpClient, RefusedConnectionFails) {
  int port = 0;
  // Listening first yields a port number that was free a moment ago; closing the socket makes a
  // connection to it be refused.
  int fd = ListenLocal(&port);
  ASSERT_GE(fd, 0);
  close(fd);  // nothing listens there now
  HttpClient::SetPortForTests(port);
  // A refusal has to be reported as a connect error, not a time-out, both with a connect time-out
  // of 0 and with a real one.
  for (int timeoutMs : {0, 500}) {
    HttpClient client;
    client.connectTimeout = timeoutMs;
    EXPECT_EQ(client.Get("x", "127.0.0.1", nullptr), nullptr);
    EXPECT_EQ(client.error, HttpError::kConnect) << timeoutMs;
    EXPECT_EQ(client.Download("x", "/nonexistent/never", "127.0.0.1", nullptr), 0);
  }
  // The port is static and outlives this test, so it is reset for the tests that follow.
  HttpClient::SetPortForTests(0);
}

// A listener nobody accepts on: a request that was sent would show up as a
// pending connection.
class UnsentRequest : public testing::Test {
protected:
  void SetUp() override {
    listenFd = ListenLocal(&port);
    ASSERT_GE(listenFd, 0);
    HttpClient::SetPortForTests(port);
  }
  // Runs even when the assertion in SetUp fails; listenFd is then still -1 and close merely
  // returns an error.
  void TearDown() override {
    HttpClient::SetPortForTests(0);
    close(listenFd);
  }
  // The kernel completes a loopback connection before anyone accepts it, which makes the listening
  // socket readable. The zero time-out only looks and does not wait.
  bool SomeoneConnected() {
    pollfd p = {listenFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  int listenFd = -1;
  int port = 0;
};

TEST_F(UnsentRequest, LineBreaksInRequestTextsAreRefused) {
  const char* kHost = "127.0.0.1";
  // Each row spoils one text, and the other fields stay valid or null, so a refusal can be traced
  // to that field.
  struct Case {
    const char* name;
    const char* path;
    const char* host;
    const char* header;
    const char* contentType;
    const char* auth;
  } cases[] = {
      {"path CR LF", "a\r\nX-Injected: 1", kHost, nullptr, nullptr, nullptr},
      {"path LF", "a\nb", kHost, nullptr, nullptr, nullptr},
      {"host CR", "a", "127.0.0.1\r", nullptr, nullptr, nullptr},
      {"header", "a", kHost, "X-One: 1\r\nX-Two: 2", nullptr, nullptr},
      {"content type", "a", kHost, nullptr, "text/plain\r\nX: 1", nullptr},
      {"auth", "a", kHost, nullptr, nullptr, "YWJj\nX: 1"},
      {"null path", nullptr, kHost, nullptr, nullptr, nullptr},
      {"null host", "a", nullptr, nullptr, nullptr, nullptr},
  };
  std::string folder = MakeTempDir("http");
  std::string target = folder + "/file.bin";
  WriteTextFile(target, "old");
  for (const Case& c : cases) {
    HttpClient client;
    // Nobody answers on this listener, so without a short time-out a request that did go out would
    // hold up the test.
    client.ioTimeout = 200;  // should something be sent after all
    if (c.auth) client.auth = strdup(c.auth);
    // Get and Download carry the extra header, Post the content type.
    if (!c.contentType) {
      EXPECT_EQ(client.Get(c.path, c.host, c.header), nullptr) << c.name;
      EXPECT_EQ(client.error, HttpError::kBadText) << c.name;
      EXPECT_EQ(client.Download(c.path, target.c_str(), c.host, c.header), 0) << c.name;
      EXPECT_EQ(client.error, HttpError::kBadText) << c.name;
    }
    if (!c.header) {
      EXPECT_EQ(client.Post(c.path, "a=1", c.host, c.contentType), nullptr) << c.name;
      EXPECT_EQ(client.error, HttpError::kBadText) << c.name;
    }
    // Nothing takes connections off the queue, so once one row has connected, the later rows
    // report it too; the first row named is the one to look at.
    EXPECT_FALSE(SomeoneConnected()) << c.name;
  }
  // A refused download must touch neither the target nor its temporary neighbour.
  EXPECT_EQ(ReadTextFile(target), "old");
  EXPECT_FALSE(PathExists(target + ".tmp"));
}

class HttpDownload : public testing::Test {
protected:
  void SetUp() override {
    folder = MakeTempDir("download");
    target = folder + "/update.bin";
  }
  std::string folder;
  std::string target;
};

TEST_F(HttpDownload, StoresTheBodyAndSendsTheGetRequest) {
  for (bool existing : {false, true}) {
    // On the second pass the target still holds "new contents" from the first, so it is
    // overwritten; otherwise a download that stored nothing would pass.
    if (existing) WriteTextFile(target, "old contents");
    LocalServer server({std::string(kOk), "new contents"});
    HttpClient client;
    EXPECT_EQ(client.Download("files/update.bin", target.c_str(), "127.0.0.1", "X-Key: 9"), 1);
    server.Join();
    EXPECT_EQ(ReadTextFile(target), "new contents") << existing;
    EXPECT_EQ(client.len, 12);
    EXPECT_FALSE(PathExists(target + ".tmp"));
    EXPECT_EQ(server.Request(),
              "GET /files/update.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n"
              "User-Agent: QuillmereUpdate/1.0\r\nX-Key: 9\r\n\r\n");
  }
}

TEST_F(HttpDownload, FailuresLeaveTheOldFileAlone) {
  // An empty body is a file error here, although Get returns one as a success. "over the limit"
  // announces no length, so its 11 bytes have to be counted as they arrive, while "announced over
  // the limit" must fail on the header alone. The trickling row has a maximum of 1000 so that its
  // 200 bytes cannot hit the limit before the deadline.
  struct Case {
    const char* name;
    Reply reply;
    int64_t maxBytes;
    HttpError error;
  } cases[] = {
      {"not found", {"HTTP/1.0 404 Not Found\r\n\r\n", "gone"}, 100, HttpError::kStatus},
      {"empty body", {std::string(kOk), ""}, 100, HttpError::kFile},
      {"over the limit", {std::string(kOk), "", 11}, 10, HttpError::kTooLarge},
      {"stalled", {std::string(kOk), "partial", 0, true}, 100, HttpError::kTimeout},
      {"cut short",
       {"HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n", "fragment"},
       100,
       HttpError::kTruncated},
      {"announced over the limit",
       {"HTTP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n", "", 0, true},
       100,
       HttpError::kTooLarge},
      {"chunked",
       {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "5\r\nhello\r\n0\r\n\r\n"},
       100,
       HttpError::kUnsupported},
      {"trickling past the deadline",
       {std::string(kOk), "", 200, false, 20},
       1000,
       HttpError::kTimeout},
  };
  for (const Case& c : cases) {
    // Written anew for each row, so damage done by one failure cannot carry over into the next.
    WriteTextFile(target, "old contents");
    LocalServer server(c.reply);
    HttpClient client;
    client.ioTimeout = 200;
    client.deadline = 300;
    client.maxDownloadBytes = c.maxBytes;
    EXPECT_EQ(client.Download("x", target.c_str(), "127.0.0.1", nullptr), 0) << c.name;
    EXPECT_EQ(client.error, c.error) << c.name;
    EXPECT_EQ(ReadTextFile(target), "old contents") << c.name;
    EXPECT_FALSE(PathExists(target + ".tmp")) << c.name;
  }
}

TEST_F(HttpDownload, BodyOfExactlyTheLimitIsStored) {
  LocalServer server({std::string(kOk), "", 10});
  HttpClient client;
  client.maxDownloadBytes = 10;
  EXPECT_EQ(client.Download("x", target.c_str(), "127.0.0.1", nullptr), 1);
  EXPECT_EQ(ReadTextFile(target), "xxxxxxxxxx");
}

TEST_F(HttpDownload, TemporaryFileThatCannotBeCreatedFails) {
  // The parent folders do not exist, so the ".tmp" file beside the target cannot be opened either.
  std::string missing = folder + "/no/such/folder/file.bin";
  LocalServer server({std::string(kOk), "data"});
  HttpClient client;
  EXPECT_EQ(client.Download("x", missing.c_str(), "127.0.0.1", nullptr), 0);
  EXPECT_EQ(client.error, HttpError::kFile);
}

TEST_F(HttpDownload, FailedRenameIsLoggedAndCleansUp) {
  // A folder in the target's place cannot be replaced by a file.
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  std::string logPath = folder + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, logPath.c_str(), false);
  ErrorLog* saved = TheErrorLog;
  // The global now points at a local object. No ASSERT may stand between here and the restore
  // below: it would return early and leave the pointer dangling.
  TheErrorLog = &log;
  {
    LocalServer server({std::string(kOk), "data"});
    HttpClient client;
    EXPECT_EQ(client.Download("x", target.c_str(), "127.0.0.1", nullptr), 0);
    EXPECT_EQ(client.error, HttpError::kFile);
  }
  // The log is flushed before its file is read back, so that the message is there to be found.
  ErrorLog::Flush(&log);
  TheErrorLog = saved;
  EXPECT_NE(ReadTextFile(logPath).find("Couldn't write " + target + "!, download failed."), std::string::npos);
  struct stat st;
  // The folder must survive the failed rename, and the finished temporary file must be removed
  // rather than left beside it.
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(PathExists(target + ".tmp"));
}

}  // namespace
