// Ground-rule downloads, the build check and log uploads against a server
// on 127.0.0.1.
#include "assistant/engine/updates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assistant/engine/tests/tempfolders.h"
#include "assistant/engine/worldxml.h"
#include "assistant/shell/connexus.h"
#include "assistant/shell/tests/chatcapture.h"
#include "core/base/folders.h"
#include "core/tests/localserver.h"

namespace fs = std::filesystem;

namespace {

// Answers one connection per reply, in order, and records each request's
// first line.
class Server {
 public:
  explicit Server(std::vector<std::string> replies) : replies(std::move(replies)) {
    fd = localhttp::ListenLocal(&port);
    HttpClient::SetPortForTests(port);
    thread = std::thread([this] { Serve(); });
  }
  ~Server() {
    thread.join();
    close(fd);
    HttpClient::SetPortForTests(0);
  }
  std::vector<std::string> lines;

 private:
  void Serve() {
    for (const std::string& reply : replies) {
      if (!localhttp::WaitReadable(fd)) return;
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos && localhttp::WaitReadable(c)) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // A POST's body follows its header; it is small here.
      const size_t length = request.find("Content-Length: ");
      if (length != std::string::npos) {
        const size_t want = request.find("\r\n\r\n") + 4 + std::stoul(request.substr(length + 16));
        while (request.size() < want && localhttp::WaitReadable(c)) {
          const ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          request.append(buf, static_cast<size_t>(n));
        }
      }
      lines.push_back(request.substr(0, request.find("\r\n")));
      // The assistant's client takes only answers that give their length.
      const std::string answer =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply;
      if (write(c, answer.data(), answer.size()) < 0) ADD_FAILURE() << "write";
      shutdown(c, SHUT_WR);
      close(c);
    }
  }
  std::vector<std::string> replies;
  int fd = -1, port = 0;
  std::thread thread;
};

class Updates : public testing::Test {
 protected:
  TempFolders folders{"updates_"};
  const std::string& app = folders.app;
  const std::string& user = folders.user;
  void SetUp() override {
    std::filesystem::create_directories(user + "/ParluneLogs");
    setenv("QUILLMERE_PARLUNE_SERVER", "127.0.0.1", 1);
    Put(app + "/parlune_ground_rules.xml", World("1072", "2"));
    ClearChatLines();
  }
  void TearDown() override { unsetenv("QUILLMERE_PARLUNE_SERVER"); }
  static std::string World(const char* build, const char* version) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RCLWorld parlune_build=\"") +
           build + "\" rules_version=\"" + version +
           "\" groundTime=\"0\">\n  <Rules/>\n</RCLWorld>\n";
  }
  static void Put(const std::string& path, const std::string& text) { TempFolders::Put(path, text); }
  static bool Said(const char* text) {
    for (const std::string& l : ConsoleLines())
      if (l == text) return true;
    return false;
  }
};

TEST_F(Updates, ADownloadedRuleWorldIsInstalledForTheNextStart) {
  Put(user + "/parlune_ground_rules.xml", World("1072", "1"));
  {
    Server server({World("1072", "3")});
    Connexus client;
    CheckForNewGroundRules("cgi-bin/groundrule.php", &client);
    ASSERT_EQ(server.lines.size(), 1u);
    EXPECT_EQ(server.lines[0], "GET /cgi-bin/groundrule.php?build=1072&version=2 HTTP/1.0");
  }
  int64_t g, s, u;
  EXPECT_EQ(ReadRulesFileHeader((user + "/parlune_ground_rules.xml").c_str(), &g, &s, &u), 3);
  EXPECT_EQ(ReadRulesFileHeader((user + "/parlune_ground_rules_previous.xml").c_str(), &g, &s, &u),
            1);
  EXPECT_TRUE(Said("New ground rules will be installed at the next Parlune startup."));
}

// The rules are replaced as every save replaces a file: the user's keep
// their mode and every name, and the rules before stay as the previous ones.
TEST_F(Updates, InstalledRulesKeepTheModeAndEveryNameOfTheUsers) {
  const std::string rules = user + "/parlune_ground_rules.xml", other = user + "/shared_rules.xml";
  Put(rules, World("1072", "1"));
  ASSERT_EQ(chmod(rules.c_str(), 0640), 0);
  ASSERT_EQ(link(rules.c_str(), other.c_str()), 0);
  const mode_t mask = umask(022);
  {
    Server server({World("1072", "3")});
    Connexus client;
    CheckForNewGroundRules("cgi-bin/groundrule.php", &client);
  }
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(rules.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_nlink, 2u);
  int64_t g, s, u;
  EXPECT_EQ(ReadRulesFileHeader(rules.c_str(), &g, &s, &u), 3);
  EXPECT_EQ(ReadRulesFileHeader(other.c_str(), &g, &s, &u), 3);
  EXPECT_EQ(ReadRulesFileHeader((user + "/parlune_ground_rules_previous.xml").c_str(), &g, &s, &u), 1);
  EXPECT_FALSE(fs::exists(user + "/parlune_ground_rules_download.xml"));
  EXPECT_TRUE(Said("New ground rules will be installed at the next Parlune startup."));
}

// What comes down is checked before it may become the next start's rules.
TEST_F(Updates, ADownloadThatIsNoRuleWorldOfThisBuildIsDropped) {
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"a later build's world", World("1073", "9")},
      {"not a world", "<html>busy</html>\n"},
      {"not XML", "garbage"},
      {"cut short", World("1072", "3").substr(0, World("1072", "3").rfind("</RCLWorld>"))},
  };
  for (const Case& c : cases) {
    Put(user + "/parlune_ground_rules.xml", World("1072", "1"));
    {
      Server server({c.body, "1072"});
      Connexus client;
      CheckForNewGroundRules("cgi-bin/groundrule.php", &client);
      EXPECT_EQ(server.lines.size(), 2u) << c.what << ": the build check follows";
    }
    int64_t g, s, u;
    EXPECT_EQ(ReadRulesFileHeader((user + "/parlune_ground_rules.xml").c_str(), &g, &s, &u), 1)
        << c.what;
    EXPECT_FALSE(fs::exists(user + "/parlune_ground_rules_download.xml")) << c.what;
  }
}

TEST_F(Updates, TheBuildCheckTellsOfALaterBuildOnly) {
  for (const char* build : {"1072", "1073"}) {
    ClearChatLines();
    Server server({"", build});
    Connexus client;
    CheckForNewGroundRules("cgi-bin/groundrule.php", &client);
    EXPECT_EQ(Said("A later Quillmere build is available, use the main toolbar's download button."),
              std::string(build) == "1073");
  }
}

TEST_F(Updates, NoServerAsksNothing) {
  unsetenv("QUILLMERE_PARLUNE_SERVER");
  Connexus client;
  CheckForNewGroundRules("cgi-bin/groundrule.php", &client);
  EXPECT_FALSE(fs::exists(user + "/parlune_ground_rules.xml"));
}

TEST_F(Updates, UploadsStopAtTheFirstRefusal) {
  for (const char* name : {"log1.xml", "log2.xml", "log3.xml"})
    Put(user + "/ParluneLogs/" + name, "<x/>\n");
  std::vector<std::string> lines;
  {
    // The ground-rules check (nothing new, build 1072), then two uploads.
    Server server({"", "1072", "1", "0"});
    UploadLogsThread(new Connexus);
    lines = server.lines;
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "POST /cgi-bin/uploadlog.php HTTP/1.0");
  int left = 0;
  for (const auto& e : fs::directory_iterator(user + "/ParluneLogs")) left += e.is_regular_file();
  EXPECT_EQ(left, 2) << "one uploaded and deleted, the refused one and the next kept";
}

// What cannot be read (a FIFO by a log's name) is kept, said and passed
// over; an empty log goes; the others are sent and removed.
TEST_F(Updates, ALogThatCannotBeReadIsKeptAndTheRestSent) {
  const std::string logs = user + "/ParluneLogs/";
  Put(logs + "log2.xml", "<x/>\n");
  Put(logs + "log3.xml", "");
  ASSERT_EQ(mkfifo((logs + "log1.xml").c_str(), 0600), 0);
  std::vector<std::string> lines;
  {
    Server server({"", "1072", "1"});
    UploadLogsThread(new Connexus);
    lines = server.lines;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "POST /cgi-bin/uploadlog.php HTTP/1.0");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(logs)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"log1.xml"});
}

// A sent log whose folder will not let it go is not sent again in the run.
TEST_F(Updates, ASentLogThatCannotBeRemovedIsSentOnce) {
  const std::string logs = user + "/ParluneLogs";
  Put(logs + "/log1.xml", "<x/>\n");
  const int dir = open(logs.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  int flags = 0;
  if (ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0 || (flags |= FS_IMMUTABLE_FL, ioctl(dir, FS_IOC_SETFLAGS, &flags)) != 0) {
    close(dir);
    GTEST_SKIP() << "no immutable folders here (needs root on ext4 or the like)";
  }
  std::vector<std::string> lines;
  {
    // A second upload would be refused; the server then waits out its
    // last reply's connection.
    Server server({"", "1072", "1", "0"});
    UploadLogsThread(new Connexus);
    lines = server.lines;
  }
  flags &= ~FS_IMMUTABLE_FL;
  ioctl(dir, FS_IOC_SETFLAGS, &flags);
  close(dir);
  EXPECT_EQ(lines.size(), 3u) << "the log was sent again: " << testing::PrintToString(lines);
  EXPECT_TRUE(fs::exists(logs + "/log1.xml"));
}

TEST(Connexus, URLEncodeKeepsLettersDigitsAndUnderscores) {
  Str out("x=");
  Connexus::URLEncode("a_b 1.5&\xC3\xA9", out);
  EXPECT_STREQ(out.Text(), "x=a_b+1%2E5%26%C3%A9");
}

}  // namespace
