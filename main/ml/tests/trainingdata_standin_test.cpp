// The training-data upload from a script: consent and a named server
// first, one upload at a time, and only our own files sent and deleted.
#include "ml/trainingdata_standin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "core/tests/localserver.h"
#include "script/tests/scenescript.h"

namespace {

// Takes one request and answers it only once the test releases it, so the
// upload is still running while the test calls again.
class GatedServer {
public:
  GatedServer() {
    listenFd = localhttp::ListenLocal(&port);
    thread = std::thread([this] { Serve(); });
    HttpClient::SetPortForTests(port);
  }
  ~GatedServer() {
    Release("");
    if (thread.joinable()) thread.join();
    if (listenFd >= 0) close(listenFd);
    HttpClient::SetPortForTests(0);
  }
  // The body the server answers with (once; later calls do nothing).
  void Release(const std::string& body) {
    if (!released) {
      released = true;
      answer.set_value(body);
    }
  }
  // The whole request, once it has come (empty after 10 s without one).
  const std::string& Request() {
    if (received.wait_for(std::chrono::seconds(10)) != std::future_status::ready) request.clear();
    return request;
  }

private:
  void Serve() {
    int fd = listenFd >= 0 && localhttp::WaitReadable(listenFd) ? accept(listenFd, nullptr, nullptr) : -1;
    if (fd < 0) {
      got.set_value();
      return;
    }
    char buf[4096];
    while (request.find("--\r\n", request.find("name=\"content\"") + 1) == std::string::npos &&
           localhttp::WaitReadable(fd)) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, n);
    }
    got.set_value();
    auto reply = answer.get_future();
    if (reply.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
      const std::string text = std::string(localhttp::kOk) + reply.get();
      send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Until the client hangs up, so unread bytes (the two after a POST
    // body) do not make close reset the link before the answer is read.
    shutdown(fd, SHUT_WR);
    while (localhttp::WaitReadable(fd) && recv(fd, buf, sizeof buf, 0) > 0) {
    }
    close(fd);
  }
  int listenFd = -1, port = 0;
  bool released = false;
  std::promise<std::string> answer;
  std::promise<void> got;
  std::future<void> received = got.get_future();
  std::string request;
  std::thread thread;
};

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void WaitForTheUpload() {
  for (int i = 0; i < 1000 && TrainingUploadRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(TrainingUploadRunning());
}

class TrainingUploadTest : public SceneScriptTest {
protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    InstallTrainingDataStandIn();
    unsetenv("QUILLMERE_TRAINING_SERVER");
  }
  void TearDown() override {
    SetTrainingUploadSettings({});
    SceneScriptTest::TearDown();
  }
  std::string Upload() {
    return Text(*Run("r = Scene.StartANNUpload(\"" + folder.dir + "\")"), "r");
  }
  ScriptFolder folder;
};

TEST_F(TrainingUploadTest, OneUploadAtATimeOfOurOwnFiles) {
  const std::string ours = folder.Write("ann1f.ann", std::string(kTrainingDataMagic) + "data");
  const std::string foreign = folder.Write("ann2f.ann", "not training data");
  const std::string other = folder.Write("notes.txt", std::string(kTrainingDataMagic) + "x");
  SetTrainingUploadSettings({[] { return 1; }, "127.0.0.1"});
  GatedServer server;
  EXPECT_EQ(Upload(), "1");
  EXPECT_EQ(Upload(), "0");  // the first still waits for its answer
  // The server acknowledges with the CRC the request carried.
  const std::string& request = server.Request();
  const size_t at = request.find("name=\"crc\"\r\n\r\n");
  ASSERT_NE(at, std::string::npos) << request;
  const std::string sent = request.substr(at + 14, request.find("\r\n", at + 14) - at - 14);
  EXPECT_NE(request.find("name=\"fname\"\r\n\r\nann1f.ann\r\n"), std::string::npos);
  EXPECT_EQ(request.rfind("POST /training-data-upload.php HTTP/1.0\r\n", 0), 0u);
  server.Release(sent);
  WaitForTheUpload();
  EXPECT_FALSE(Exists(ours));
  EXPECT_TRUE(Exists(foreign));
  EXPECT_TRUE(Exists(other));
}

TEST_F(TrainingUploadTest, NothingLeavesWithoutConsentAndAServer) {
  const std::string ours = folder.Write("ann1f.ann", std::string(kTrainingDataMagic) + "data");
  const struct {
    int consent;
    const char* host;
  } cases[] = {{1, ""}, {0, "127.0.0.1"}, {-1, "127.0.0.1"}};
  for (const auto& c : cases) {
    static int consent;
    consent = c.consent;
    SetTrainingUploadSettings({[] { return consent; }, c.host});
    EXPECT_EQ(Upload(), "0") << c.consent << " " << c.host;
  }
  SetTrainingUploadSettings({[] { return 1; }, "127.0.0.1"});
  EXPECT_EQ(Text(*Run("r = Scene.StartANNUpload(\"" + folder.dir + "/missing\")"), "r"), "0");
  EXPECT_TRUE(Exists(ours));
}

// A wrong acknowledgement keeps the file for a later upload.
TEST_F(TrainingUploadTest, AFileIsKeptUnlessAcknowledged) {
  const std::string ours = folder.Write("ann3f.ann", std::string(kTrainingDataMagic) + "more");
  SetTrainingUploadSettings({[] { return 1; }, "127.0.0.1"});
  GatedServer server;
  EXPECT_EQ(Upload(), "1");
  server.Release("12345");
  WaitForTheUpload();
  EXPECT_TRUE(Exists(ours));
}

// A file of ours a month old goes unsent; one that is not ours stays
// whatever its age.
TEST_F(TrainingUploadTest, OldFilesOfOursAreDroppedUnsent) {
  const std::string old = folder.Write("ann4f.ann", std::string(kTrainingDataMagic) + "old");
  const std::string foreign = folder.Write("ann5f.ann", "old but not ours");
  const utimbuf monthAgo{time(nullptr) - 31L * 24 * 3600, time(nullptr) - 31L * 24 * 3600};
  ASSERT_EQ(utime(old.c_str(), &monthAgo), 0);
  ASSERT_EQ(utime(foreign.c_str(), &monthAgo), 0);
  // No server listens: a file that were sent would fail and stay.
  SetTrainingUploadSettings({[] { return 1; }, "127.0.0.1"});
  HttpClient::SetPortForTests(1);
  EXPECT_EQ(Upload(), "1");
  WaitForTheUpload();
  HttpClient::SetPortForTests(0);
  EXPECT_FALSE(Exists(old));
  EXPECT_TRUE(Exists(foreign));
}

}  // namespace
