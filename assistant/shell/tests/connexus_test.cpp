// The assistant's web requests against a server on 127.0.0.1: what the
// profile adds to the main program's client (the required length, the
// Host line, an empty download, the configured server) and the faults the
// client mends, seen through the profile.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assistant/shell/connexus.h"
#include "core/tests/localserver.h"

namespace {

using localhttp::LocalServer;
using localhttp::Reply;

// The configured server is a name that never resolves: every request goes
// to 127.0.0.1, and the Host line must still name the server.
class ConnexusTest : public testing::Test {
 protected:
  ConnexusTest() {
    setenv("QUILLMERE_PARLUNE_SERVER", "updates.parlune.invalid", 1);
    char dir[] = "/tmp/parlune-connexus-XXXXXX";
    folder = mkdtemp(dir);
    client.ioTimeout = 5000;
  }
  ~ConnexusTest() override {
    unsetenv("QUILLMERE_PARLUNE_SERVER");
    std::filesystem::remove_all(folder);
  }
  // The body of a GET, or "<null>".
  std::string Get(Reply reply) {
    LocalServer server(std::move(reply));
    char* body = client.HTTP_GET_DATA("rules/latest.xml", "127.0.0.1");
    server.Join();
    request = server.Request();
    std::string out = body ? body : "<null>";
    std::free(body);
    return out;
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Connexus client;
  std::string folder, request;
};

TEST_F(ConnexusTest, TheAnswerMustBeTwoHundredsAndAnnounceItsLength) {
  const struct {
    const char* head;
    const char* body;
    const char* got;
    HttpError error;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-length: 5\r\n\r\n", "hello", "hello", HttpError::kNone},
      {"HTTP/1.0 200 OK\r\nCONTENT-LENGTH: 2\r\n\r\n", "hi", "hi", HttpError::kNone},
      {"HTTP/1.0 204 OK\r\nContent-length: 0\r\n\r\n", "", "", HttpError::kNone},
      {"HTTP/1.0 302 Found\r\nContent-length: 5\r\nLocation: /x\r\n\r\n", "moved", "<null>", HttpError::kStatus},
      // A body ended by the close is the main program's, not the assistant's.
      {"HTTP/1.0 200 OK\r\n\r\n", "body then close", "<null>", HttpError::kNoLength},
      {"HTTP/1.0 200 OK\r\nContent-length: 10\r\n\r\n", "short", "<null>", HttpError::kTruncated},
      {"HTTP/1.0 200 OK\r\nContent-length: -5\r\n\r\n", "hello", "<null>", HttpError::kReceive},
      // The rest of a line past 255 characters is skipped, never read as a
      // header line of its own.
      {"HTTP/1.0 200 OK\r\nX-Pad: "
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaContent-length: 3\r\n\r\n",
       "abc", "<null>", HttpError::kNoLength},
  };
  for (const auto& c : cases) {
    Reply reply;
    reply.head = c.head;
    reply.body = c.body;
    EXPECT_EQ(Get(reply), c.got) << c.head;
    EXPECT_EQ(client.error, c.error) << c.head;
  }
}

TEST_F(ConnexusTest, ALengthPastTheLimitFailsBeforeAnyBodyByteIsRead) {
  for (const char* length : {"104857601", "-5"}) {
    Reply reply;
    reply.head = std::string("HTTP/1.0 200 OK\r\nContent-length: ") + length + "\r\n\r\n";
    // The body never comes: reading it would wait for the time-out.
    reply.hangOpen = true;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(reply), "<null>") << length;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << length;
    EXPECT_NE(client.error, HttpError::kTimeout) << length;
  }
}

TEST_F(ConnexusTest, ASilentServerFailsAfterTheTimeOut) {
  client.ioTimeout = 300;
  Reply reply;
  reply.hangOpen = true;
  EXPECT_EQ(Get(reply), "<null>");
  EXPECT_EQ(client.error, HttpError::kTimeout);
}

TEST_F(ConnexusTest, TheRequestNamesTheServerAndItsAgent) {
  Reply reply;
  reply.head = "HTTP/1.0 200 OK\r\nContent-length: 2\r\n\r\n";
  reply.body = "ok";
  EXPECT_EQ(Get(reply), "ok");
  EXPECT_EQ(request,
            "GET /rules/latest.xml HTTP/1.0\r\nHost: updates.parlune.invalid\r\nUser-Agent: QuillmereUpdate/1.0\r\n\r\n");
}

TEST_F(ConnexusTest, APostSendsTwoBytesAfterTheBodyThatItsLengthDoesNotCount) {
  Reply reply;
  reply.head = "HTTP/1.0 200 OK\r\nContent-length: 4\r\n\r\n";
  reply.body = "done";
  Str form("name=");
  Connexus::URLEncode("log-1.txt", form);
  LocalServer server(reply);
  char* body = client.HTTP_POST("upload/logs", form.Text(), "127.0.0.1");
  server.Join();
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(body, "done");
  std::free(body);
  EXPECT_EQ(server.Request(),
            "POST /upload/logs HTTP/1.0\r\nHost: updates.parlune.invalid\r\nUser-Agent: QuillmereUpdate/1.0\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 18\r\n\r\n"
            "name=log%2D1%2Etxt\r\n");
}

TEST_F(ConnexusTest, AnEmptyDownloadIsAnEmptyFileAndAFailedOneKeepsTheOld) {
  const std::string path = folder + "/rules.xml";
  Reply empty;
  empty.head = "HTTP/1.0 200 OK\r\nContent-length: 0\r\n\r\n";
  {
    LocalServer server(empty);
    EXPECT_EQ(client.HTTP_GET_FILE("rules/latest.xml", path.c_str(), "127.0.0.1"), 1);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  Reply whole;
  whole.head = "HTTP/1.0 200 OK\r\nContent-length: 6\r\n\r\n";
  whole.body = "<old/>";
  {
    LocalServer server(whole);
    EXPECT_EQ(client.HTTP_GET_FILE("rules/latest.xml", path.c_str(), "127.0.0.1"), 1);
  }
  EXPECT_EQ(ReadFile(path), "<old/>");
  EXPECT_EQ(client.downloadRate, 6.0) << "six bytes in less than a second";

  Reply cut;
  cut.head = "HTTP/1.0 200 OK\r\nContent-length: 100\r\n\r\n";
  cut.body = "<new";
  {
    LocalServer server(cut);
    EXPECT_EQ(client.HTTP_GET_FILE("rules/latest.xml", path.c_str(), "127.0.0.1"), 0);
  }
  EXPECT_EQ(ReadFile(path), "<old/>");
  EXPECT_EQ(client.downloadRate, 0.0);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// 25 bytes over 2.5 seconds or more (a loaded machine takes longer): the
// length over the whole seconds, two or more, never over 2.5.
TEST_F(ConnexusTest, TheDownloadRateCountsWholeSeconds) {
  Reply slow;
  slow.head = "HTTP/1.0 200 OK\r\nContent-length: 25\r\n\r\n";
  slow.fillBytes = 25;
  slow.trickleMs = 100;
  const std::string path = folder + "/slow.bin";
  {
    LocalServer server(slow);
    EXPECT_EQ(client.HTTP_GET_FILE("slow", path.c_str(), "127.0.0.1"), 1);
  }
  EXPECT_EQ(ReadFile(path), std::string(25, 'x'));
  ASSERT_GT(client.downloadRate, 0);
  const double seconds = 25 / client.downloadRate;
  EXPECT_GE(seconds, 2);
  EXPECT_NEAR(seconds, std::round(seconds), 1e-9);
}

// Without a configured server nothing is requested: the listening socket
// sees no connection at all.
TEST_F(ConnexusTest, WithNoServerSetNoSocketIsOpened) {
  unsetenv("QUILLMERE_PARLUNE_SERVER");
  int port = 0;
  const int listener = localhttp::ListenLocal(&port);
  ASSERT_GE(listener, 0);
  HttpClient::SetPortForTests(port);
  const std::string path = folder + "/none.xml";
  EXPECT_EQ(client.HTTP_GET_DATA("x", "127.0.0.1"), nullptr);
  EXPECT_EQ(client.HTTP_POST("x", "a=b", "127.0.0.1"), nullptr);
  EXPECT_EQ(client.HTTP_GET_FILE("x", path.c_str(), "127.0.0.1"), 0);
  HttpClient::SetPortForTests(0);
  pollfd p = {listener, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "a connection is waiting";
  close(listener);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ConnexusURLEncode, KeepsOnlyLettersDigitsAndUnderscore) {
  Str out;
  Connexus::URLEncode("a b-c.d_\xe9", out);
  EXPECT_STREQ(out.Text(), "a+b%2Dc%2Ed_%E9");
}

}  // namespace
