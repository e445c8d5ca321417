/*
 * Checks the usage log from the text of one record to its delivery over HTTP. Records collect in
 * analytics.txt; Upload opens that file, first moving one that is too large or too old to
 * analytics_uploading.txt, and Shutdown closes it. The upload job then sends, keeps or deletes the
 * waiting file according to consent, host and the server's answer. A small server on the loopback
 * address takes the requests, and replaceable hooks supply the consent and the sleep, so the tests
 * need neither a real host nor the real delay.
 */
#include "ui/analytics.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/http.h"
#include "testing/testutil.h"
#include "testing/threadless.h"

namespace {

// A blank line inside the text gives an empty entry, but the final newline adds none: "a\n\n"
// becomes "a" and "". The blank line that ends a record can therefore be checked as the last
// entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}


TEST(AnalyticsRecord, LinesOfARecord) {
  AnalyticsFields menu;
  menu.AddText("Operation", "AddNote");
  // The session id is written in hexadecimal without a prefix, so 0x1a2b reads 1a2b.
  std::vector<std::string> l = Lines(Analytics::FormatRecord("Event", menu, "Menu", 0x1a2b, 0));
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].rfind("Event: ", 0), 0u);
  EXPECT_EQ(l[1], "Type: Menu");
  EXPECT_EQ(l[2], "SessionID: 1a2b");
  EXPECT_EQ(l[3], "Operation: AddNote");
  EXPECT_EQ(l[4], "");

  // A null type leaves out the Type line altogether, and with no fields only heading, session and
  // the closing blank line remain.
  std::vector<std::string> bare = Lines(Analytics::FormatRecord("Shutdown", AnalyticsFields(), nullptr, 7, 0));
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[1], "SessionID: 7");
  EXPECT_EQ(bare[2], "");
}

TEST(AnalyticsRecord, TicksCountFrom1601) {
  EXPECT_EQ(Analytics::Ticks(1601, 1, 1, 0, 0, 0), 0);
  // A tick is 100 ns: one day is 86400 s times 10000000, or 864000000000 ticks, and the extra
  // second adds 10000000.
  EXPECT_EQ(Analytics::Ticks(1601, 1, 2, 0, 0, 1), 864000000000LL + 10000000LL);
  // 1970-01-01 is 11644473600 s after 1601-01-01.
  EXPECT_EQ(Analytics::Ticks(1970, 1, 1, 0, 0, 0), 116444736000000000LL);
  // An impossible date counts as day 0.
  EXPECT_EQ(Analytics::Ticks(2025, 13, 1, 0, 0, 0), Analytics::Ticks(2025, 0, 40, 0, 0, 0));
}

// A recorder writing into a folder of its own, with its file open.
class AnalyticsFile : public ::testing::Test {
protected:
  void SetUp() override {
    dir = MakeTempDir("analytics");
    a.folder = dir;
    a.userId = 0xabc;
  }
  std::string dir;
  Analytics a;
};

TEST_F(AnalyticsFile, SessionAppendsPrivateRecords) {
  Analytics::Start(&a);
  Analytics::Upload(&a);
  // The descriptor is valid only between Upload and Shutdown, which sets it back to -1.
  ASSERT_GE(a.file, 0);
  Analytics::Event(&a, "Menu", "Operation", "AddNote");
  // A null value still writes its key, with nothing after the colon and space.
  Analytics::Event(&a, "Room", "Name", nullptr);
  Analytics::Shutdown(&a);
  EXPECT_EQ(a.file, -1);
  Analytics::Event(&a, "Dropped", nullptr, nullptr);  // closed: not in the file

  const std::string live = dir + "/analytics.txt";
  struct stat st {};
  ASSERT_EQ(stat(live.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::vector<std::string> l = Lines(ReadTextFile(live));
  std::vector<std::string> heads;
  // A heading is the first line or one that follows a blank line; its text up to the colon is the
  // record's name.
  for (size_t i = 0; i < l.size(); ++i)
    if (i == 0 || l[i - 1].empty()) heads.push_back(l[i].substr(0, l[i].find(':')));
  EXPECT_EQ(heads, (std::vector<std::string>{"MachineInfo", "Event", "Event", "Shutdown"}));
  const std::string text = ReadTextFile(live);
  EXPECT_NE(text.find("Type: Menu\nSessionID: "), std::string::npos);
  EXPECT_NE(text.find("\nOperation: AddNote\n\n"), std::string::npos);
  EXPECT_NE(text.find("\nName: \n\n"), std::string::npos);
  EXPECT_NE(text.find("\nID: abc\n"), std::string::npos);
  EXPECT_NE(text.find("\nOSVersion: "), std::string::npos);
  EXPECT_NE(text.find(" Linux\n"), std::string::npos);
  EXPECT_NE(text.find("\nSolves: 0\n"), std::string::npos);
  EXPECT_EQ(text.find("Dropped"), std::string::npos);
}

// Size and age decide whether the live file is handed over.
TEST_F(AnalyticsFile, RotationBySizeAndAge) {
  const std::string head = "MachineInfo: 2025-04-15T12:14:35+0200\nSessionID: 1\n\n";
  // The +0200 in the text is not applied. Subtracting it would make the record two hours older,
  // and the case of exactly 7 days would then be due.
  const int64_t written = Analytics::Ticks(2025, 4, 15, 12, 14, 35);
  const int64_t day = 864000000000LL;
  struct Case {
    const char* what;
    std::string text;
    int64_t now;
    bool due;
  };
  // Both limits are exclusive: 1048576 bytes or exactly 7 days is not yet due, one byte more or a
  // later day is. The filler is shortened by the heading's length to hit the size exactly. Without
  // a readable time the age counts for nothing, however late it is.
  const Case cases[] = {
      {"exactly 1 MiB, 3 days", head + std::string(1048576 - head.size(), 'x'), written + 3 * day, false},
      {"one byte more", head + std::string(1048577 - head.size(), 'x'), written + 3 * day, true},
      {"8 days old", head, written + 8 * day, true},
      {"7 days to the tick", head, written + 7 * day, false},
      {"a leading empty line", "\n" + head, written + 8 * day, true},
      {"no readable time", "MachineInfo: sometime\n\n", written + 800 * day, false},
      {"empty", "", written + 800 * day, false},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/analytics.txt";
    WriteTextFile(path, c.text);
    EXPECT_EQ(Analytics::RotationDue(path.c_str(), c.now), c.due) << c.what;
  }
  std::remove((dir + "/analytics.txt").c_str());
  // A file that does not exist is not due, and its first record's time reads as 0.
  EXPECT_FALSE(Analytics::RotationDue((dir + "/none.txt").c_str(), written));
  EXPECT_EQ(Analytics::ReadFirstRecordTime((dir + "/none.txt").c_str()), 0);
}

TEST_F(AnalyticsFile, DueFileWaitsPrivately) {
  const std::string live = dir + "/analytics.txt", waiting = dir + "/analytics_uploading.txt";
  WriteTextFile(live, "MachineInfo: 2001-01-01T00:00:00+0000\nSessionID: 1\n\n");
  // Starts with wider permissions, so the 0600 found below must come from the handover and not
  // from how the file was made.
  chmod(live.c_str(), 0664);
  a.uploadHost.clear();
  Analytics::Upload(&a);
  Analytics::Shutdown(&a);
  ASSERT_TRUE(PathExists(waiting));
  EXPECT_EQ(ReadTextFile(waiting).rfind("MachineInfo: 2001", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat(waiting.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadTextFile(live).find("2001-01-01"), std::string::npos);
}

// With no thread to send it (an address-space limit) the due log waits for
// the next upload and the session's new log is begun; before, the upload's
// start ended the program.
TEST_F(AnalyticsFile, ADueLogWaitsWhenNoThreadCanSendIt) {
  const std::string live = dir + "/analytics.txt", waiting = dir + "/analytics_uploading.txt";
  WriteTextFile(live, "MachineInfo: 2001-01-01T00:00:00+0000\nSessionID: 1\n\n");
  // A host is set here, unlike in the test before, so the log does not wait for lack of an
  // address.
  a.uploadHost = "127.0.0.1";
  EXPECT_EQ(RunWithoutThreads([&] {
              Analytics::Upload(&a);
              Analytics::Shutdown(&a);
              return PathExists(waiting) && ReadTextFile(waiting).rfind("MachineInfo: 2001", 0) == 0 &&
                     PathExists(live) && ReadTextFile(live).find("2001-01-01") == std::string::npos;
            }),
            "refused and said");
}

TEST(AnalyticsRepeatTest, RunsOfEqualBatchesAreWrittenOnceWithTheirCount) {
  Analytics a;
  AnalyticsRepeat r;
  auto batch = [&](int frames) {
    AnalyticsFields f;
    f.AddInt("NFrames", frames);
    f.Add("Seconds", "%.2f", 1.5);
    r.Add(f);
  };
  // Equal batches only raise the count. Nothing is written yet, because the run may still go on.
  for (int i = 0; i < 3; ++i) {
    batch(10);
    r.Flush(&a, "TrackPlanar");
  }
  EXPECT_TRUE(a.records.empty());
  // A different batch ends the run: the three batches of 10 become one record with Repeated 3,
  // while the batch of 11 is held back as the first of a new run, hence repeat is 1.
  batch(11);
  r.Flush(&a, "TrackPlanar");
  ASSERT_EQ(a.records.size(), 1u);
  const Analytics::Record& rec = a.records[0];
  EXPECT_EQ(rec.name, "TrackPlanar");
  ASSERT_EQ(rec.fields.Count(), 3);
  EXPECT_STREQ(rec.fields.Value(0), "10");
  EXPECT_STREQ(rec.fields.Value(1), "1.50");
  EXPECT_STREQ(rec.fields.Key(2), "Repeated");
  EXPECT_STREQ(rec.fields.Value(2), "3");
  EXPECT_EQ(r.repeat, 1);
}

TEST(AnalyticsUploadBodyTest, FormEncoded) {
  // A space becomes a plus sign, the ampersand and the newline become percent codes, and the
  // letters, hyphen, dot and underscore stay as they are.
  EXPECT_EQ(AnalyticsUploadBody("a b&c-._\n"), "user_data=a+b%26c-._%0A");
}

// A listening socket on 127.0.0.1 that answers at most one request.
class OneShotServer {
public:
  explicit OneShotServer(std::string answer) : answer(std::move(answer)) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    // The port is left at 0 in the address, so the system picks a free one; getsockname reads it
    // back for the HTTP client to use.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    HttpClient::SetPortForTests(ntohs(addr.sin_port));
  }
  ~OneShotServer() {
    // The thread uses the listening socket, so it must have ended before the socket is closed.
    if (thread.joinable()) thread.join();
    HttpClient::SetPortForTests(0);
    if (fd >= 0) close(fd);
  }
  void Serve() {
    thread = std::thread([this] {
      pollfd p{fd, POLLIN, 0};
      // Each wait ends after 10 s, so a client that never connects or stops sending cannot hang
      // the join.
      if (poll(&p, 1, 10000) <= 0) return;
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      // The request's length is unknown until its headers are in. Then it is the header end, plus
      // 4 for the blank line's bytes, plus Content-Length: headers ending at 100 with a length of
      // 20 give 124.
      size_t need = std::string::npos;
      while (request.size() < need) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 10000) <= 0) break;
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, n);
        size_t end = request.find("\r\n\r\n"), at = request.find("Content-Length: ");
        if (end != std::string::npos && at != std::string::npos)
          need = end + 4 + std::stoul(request.substr(at + 16));
      }
      // With MSG_NOSIGNAL a client that has already gone gives an error here instead of a SIGPIPE
      // that would end the test program.
      if (send(c, answer.data(), answer.size(), MSG_NOSIGNAL) < 0) {
      }
      close(c);
    });
  }
  // Whether a client is waiting to be accepted (for the cases that must not connect).
  bool Knocked() {
    // A pending connection makes a listening socket readable before anything accepts it, so a zero
    // timeout is enough to see one.
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  std::string Request() {
    // Joining first makes sure that the thread has finished writing the request before it is read.
    if (thread.joinable()) thread.join();
    return request;
  }

private:
  int fd = -1;
  std::string answer, request;
  std::thread thread;
};

int gSleptMs = 0;
int gConsent = 0;

TEST(AnalyticsUploadTest, ConsentServerAndAnswerDecide) {
  struct Case {
    const char* what;
    int consent;
    bool host;
    const char* answer;  // null: the server is not expected to be asked
    bool kept, sent;
  };
  // Refused consent deletes the file unsent, while an open question keeps it. With consent the
  // file goes only when the server accepts it; a missing host or an error answer keeps it for
  // another try.
  const Case cases[] = {
      {"no", 0, true, nullptr, false, false},
      {"(Ask)", -1, true, nullptr, true, false},
      {"yes without a server", 1, false, nullptr, true, false},
      {"yes, accepted", 1, true, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, true},
      {"yes, refused", 1, true, "HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n", true, false},
  };
  const std::string dir = MakeTempDir("analytics_upload");
  for (const Case& c : cases) {
    const std::string path = dir + "/analytics_uploading.txt";
    WriteTextFile(path, "Event: x\nSessionID: 1\nOperation: Add Note&\n\n");
    OneShotServer server(c.answer ? c.answer : "");
    // Without an expected answer nothing accepts, so a connection made by mistake stays pending
    // for Knocked to find.
    if (c.answer) server.Serve();
    AnalyticsUploadJob job;
    job.path = path;
    job.host = c.host ? "127.0.0.1" : "";
    gSleptMs = 0;
    gConsent = c.consent;
    job.sleepMs = [](int ms) { gSleptMs += ms; };
    job.consent = [] { return gConsent; };
    EXPECT_EQ(RunAnalyticsUpload(job), c.sent ? 1 : 0) << c.what;
    // The hook adds up the requested sleep without waiting; the total is the same even where
    // nothing is sent.
    EXPECT_EQ(gSleptMs, 42000) << c.what;
    EXPECT_EQ(PathExists(path), c.kept) << c.what;
    if (c.answer) {
      const std::string request = server.Request();
      EXPECT_EQ(request.rfind("POST /usage-data-collection.php HTTP/1.0\r\n", 0), 0u) << c.what;
      EXPECT_NE(request.find("\r\n\r\nuser_data=Event%3A+x%0A"), std::string::npos) << c.what;
      EXPECT_NE(request.find("Add+Note%26"), std::string::npos) << c.what;
    } else {
      EXPECT_FALSE(server.Knocked()) << c.what;
    }
  }
}

}  // namespace
