// The update check: the document served on 127.0.0.1, the address rule,
// the support bar's buttons, the attempt marker and the download, and the
// help links.
#include "app/fonehome.h"
#include "app/tests/apptest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/help.h"
#include "core/base/folders.h"
#include "core/base/globals.h"
#include "core/http.h"
#include "platform/dlghook.h"
#include "platform/tests/wintest.h"
#include "prefs/preftables.h"
#include "prefs/wfpreset.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"
#include "testing/testutil.h"
#include "testing/threadless.h"
#include "ui/panels/toolbar.h"

namespace {

// Answers every request with the current document until stopped; each wait
// ends after a short poll, so the thread never outlives the test.
class DocumentServer {
 public:
  DocumentServer() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    socklen_t size = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    HttpClient::SetPortForTests(ntohs(addr.sin_port));
    thread = std::thread([this] { Serve(); });
  }
  ~DocumentServer() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
    HttpClient::SetPortForTests(0);
  }
  void Set(const std::string& doc) {
    std::lock_guard<std::mutex> hold(mutex);
    document = doc;
  }
  // Sends the headers, then one byte of the document every 50 ms for as
  // long as the client listens.
  std::atomic<bool> trickle{false};
  std::vector<std::string> paths;  // the request lines

 private:
  void Serve() {
    while (!stop) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q = {c, POLLIN, 0};
        if (poll(&q, 1, 5000) <= 0) break;
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, n);
      }
      std::string body;
      {
        std::lock_guard<std::mutex> hold(mutex);
        body = document;
        paths.push_back(request.substr(0, request.find("\r\n")));
      }
      const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
      if (trickle) {
        send(c, head.data(), head.size(), MSG_NOSIGNAL);
        for (size_t i = 0; i < body.size() && !stop; ++i) {
          if (send(c, &body[i], 1, MSG_NOSIGNAL) != 1) break;
          poll(nullptr, 0, 50);
        }
      } else {
        const std::string reply = head + body;
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  int fd = -1;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::string document;
  std::thread thread;
};

std::vector<std::string> gOpened;
int RecordOpen(const char* target) {
  gOpened.push_back(target);
  return 1;
}

std::vector<std::string>& gBoxes = AnsweredBoxes();

class UpdateTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder = TestFolder();
    unsetenv("VRL_CONFIG_PAGE");
    store.Open(folder, IDOK);
    scene = std::make_unique<QilI>(1);
    TheSceneInterface = scene.get();
    sites = TheMakerSites();
    TheMakerSites().domain = "example.test";
    TheMakerSites().downloadServer = "127.0.0.1";
    TheMakerSites().ownBuild = 2000;
    fakeCurl = folder + "/curl";
    // Writes "installer" to the file after -o, like the real program, and
    // its arguments one a line to curl-args.txt.
    curlArgs = folder + "/curl-args.txt";
    WriteTextFile(fakeCurl, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + curlArgs +
                                "'\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then echo installer > \"$2\"; fi; shift; done\n");
    chmod(fakeCurl.c_str(), 0755);
    TheMakerSites().curl = fakeCurl.c_str();
    InstallDocumentOpener(RecordOpen);
    gOpened.clear();
    ResetHelpAddresses();
    info = std::make_unique<UpdateInfo>();
    bar = CreateWindowEx(0, "QmTest", "bar", WS_OVERLAPPED, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    RunUntil([&] { return info->downloadWindow == nullptr; }, 10000);
    DestroyWindow(bar);
    InstallDocumentOpener(nullptr);
    TheMakerSites() = sites;
    TheSceneInterface = nullptr;
    scene.reset();
    store.Close();
    WindowTest::TearDown();
  }
  // The last highlight colour the bar got for the control, 0 for cleared,
  // -1 when it got nothing.
  int LastColour(int control) {
    int colour = -1;
    for (const Recorded& r : Log()) {
      if (r.hwnd != bar || static_cast<int>(r.wParam) != control) continue;
      if (r.msg == WMU_TBHIGHLIGHT && r.lParam == 0) colour = 0;
      if (r.msg == WMU_TBCOLOR) colour = static_cast<int>(r.lParam);
    }
    return colour;
  }
  std::string Downloads() { return folder + "/Downloads"; }
  long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
  }
  void SetReadStamp(const char* stamp) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    WFPreset* mru = TheWFPStore->FindChild(TheWFPStore->Source(WFSRC_USER), "Most Recently Used", "MostRecentlyUsed");
    ASSERT_NE(nullptr, mru);
    mru->PutStr("Messages-read timestamp", stamp, nullptr);
    TheWFPStore->Accept("test");
  }

  DocumentServer server;
  std::unique_ptr<QilI> scene;
  std::unique_ptr<UpdateInfo> info;
  MakerSites sites;
  std::string folder, fakeCurl, curlArgs;
  HWND bar = nullptr;
  PrivateStore store;
};

const char kNewerBuild[] =
    R"({"version": 2026, "build": 2100, "marketing": "2026 is here", "messageStamp": "2025-03-01 10:00:00",
        "macos": {"download": "https://dl.example.test/q/Quillmere-2100.dmg"}})";

TEST(AddressRule, OnlyHttpsSubDomainsOfTheMakersDomainPass) {
  const struct {
    const char* address;
    bool passes;
  } kCases[] = {
      {"https://www.kestrune.com/release-notes/", true},
      {"https://a.b.kestrune.com", true},
      {"https://kestrune.com/release-notes/", false},
      {"HTTPS://www.kestrune.com/", false},
      {"http://www.kestrune.com/", false},
      {"https://evilkestrune.com/", false},
      {"https://www.kestrune.com.evil.org/", false},
      {"https://www.KESTRUNE.com/", false},
      {"https://www.kestrune.com?tags=x", true},
      {"https://www.kestrune.com#top", true},
      {"https://127.0.0.1:18443?.kestrune.com/dl/a.dmg", false},
      {"https://evil.example#.kestrune.com", false},
      {"https://evil.example\\.kestrune.com/", false},
      {"https://evil.example/.kestrune.com", false},
      {"https://user@www.kestrune.com/", false},
      {"https://evil.example@www.kestrune.com/", false},
      {"https://www.kestrune.com:8443/", false},
      {"https://www..kestrune.com/", false},
      {"https://.kestrune.com/", false},
      {"https://www.kestrune.com./", false},
      {"https://www.kestrune.com/a b", false},
      {"https://www.kestrune.com/a\nb", false},
      {"https://www.kestrune.com/caf\xc3\xa9", false},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.passes, IsMakerUrl(c.address)) << c.address;
}

TEST_F(UpdateTest, TheDocumentFillsTheRecordAndSaysWhetherTheDownloadIsComplete) {
  const struct {
    const char* download;  // the platform section's, or null for none
    int complete;
    const char* host;
    const char* name;  // of the download path in the Downloads folder; "" none
  } kCases[] = {
      {nullptr, 0, "", ""},
      {"https://dl.example.test", 0, "", ""},
      {"HTTP://dl.example.test/q/a.dmg", 1, "dl.example.test", "a.dmg"},
      {"/q/b.dmg", 1, "127.0.0.1", "b.dmg"},
      {"https://dl.example.test/q/..", 0, "dl.example.test", ""},
      {"https://dl.example.test/q/", 0, "dl.example.test", ""},
  };
  for (const auto& c : kCases) {
    info = std::make_unique<UpdateInfo>();
    std::string doc = R"({"version": 2026.4, "build": 2100.6, "marketing": "New!", "messageStamp": "s1",
      "support_url": "https://help.example.test/x", "tutorials_url": "https://example.test/bare")";
    if (c.download) doc += std::string(R"(, "macos": {"download": ")") + c.download + "\"}";
    server.Set(doc + "}");
    EXPECT_EQ(c.complete, FetchUpdateInfo(info.get())) << (c.download ? c.download : "none");
    EXPECT_EQ(2026, info->version);
    EXPECT_EQ(2101, info->build);
    EXPECT_STREQ("New!", info->marketing.Text());
    EXPECT_STREQ("s1", info->messageStamp.Text());
    EXPECT_STREQ("https://help.example.test/x", HelpAddress(2));
    EXPECT_STREQ("https://www.kestrune.com/videos/?tags=product:Quillmere&search=", HelpAddress(3));
    EXPECT_STREQ(c.host, info->downloadHost.Text());
    EXPECT_EQ(*c.name ? Downloads() + "/" + c.name : "", info->downloadPath.Text());
  }
}

TEST_F(UpdateTest, TheMessagesButtonLightsForNewerMessagesOnly) {
  const struct {
    const char* read;
    int colour;
  } kCases[] = {{nullptr, 99}, {"2025-02-28 23:59:59", 99}, {"2025-03-01 10:00:00", 0}};
  for (const auto& c : kCases) {
    if (c.read) SetReadStamp(c.read);
    server.Set(R"({"version": 1, "build": 1999, "messageStamp": "2025-03-01 10:00:00"})");
    Log().clear();
    EXPECT_EQ(0, CheckMessagesTimestamp(info.get(), bar, 0));
    EXPECT_EQ(c.colour, LastColour(IDC_TB_MESSAGE)) << (c.read ? c.read : "no stamp read");
    EXPECT_EQ(0, LastColour(IDC_TB_CODE));
  }
}

// A document that is not JSON, or nests deeper than the reader goes, is
// reported as a script run-time error and leaves the status unknown.
TEST_F(UpdateTest, NoAnswerLeavesTheStatusUnknown) {
  const struct {
    std::string body;
    const char* report;
  } kCases[] = {{"not json", "Bad identifier in JSON"}, {std::string(60000, '['), "JSON nested too deeply"}};
  for (const auto& c : kCases) {
    server.Set(c.body.c_str());
    AnsweredBoxes().clear();
    EXPECT_EQ(-1, CheckMessagesTimestamp(info.get(), bar, 1));
    EXPECT_EQ(101, LastColour(IDC_TB_MESSAGE));
    EXPECT_EQ(101, LastColour(IDC_TB_CODE));
    ASSERT_EQ(1u, AnsweredBoxes().size());
    EXPECT_NE(std::string::npos, AnsweredBoxes()[0].find(c.report)) << AnsweredBoxes()[0];
  }
}

TEST_F(UpdateTest, TheSixthAutomaticAttemptIsSkippedButAForcedOneRuns) {
  server.Set(kNewerBuild);
  mkdir(Downloads().c_str(), 0777);
  const std::string marker = Downloads() + "/triedB2100.txt";
  WriteTextFile(marker, "+++++");
  EXPECT_EQ(1, CheckMessagesTimestamp(info.get(), bar, 0));
  EXPECT_EQ(nullptr, info->downloadWindow.load());
  EXPECT_EQ(5, FileSize(marker));
  EXPECT_EQ(-1, LastColour(IDC_TB_CODE));

  EXPECT_EQ(1, CheckMessagesTimestamp(info.get(), bar, 1));
  EXPECT_EQ(6, FileSize(marker));
  ASSERT_TRUE(RunUntil([&] { return info->downloadWindow == nullptr; }, 10000));
  Pump();
  EXPECT_EQ(99, LastColour(IDC_TB_CODE));
  EXPECT_EQ("installer\n", ReadTextFile(Downloads() + "/Quillmere-2100.dmg"));
  EXPECT_EQ(2, CheckMessagesTimestamp(info.get(), bar, 0));
}

// Documents built to make the download fetch from another host or write
// outside the Downloads folder: none starts curl or names a file to write.
TEST_F(UpdateTest, HostileDownloadAddressesStartNoDownload) {
  const char* const kDownloads[] = {
      "https://127.0.0.1:18443?.example.test/dl/Quillmere-2100.dmg",
      "https://evil.example#.example.test/dl/Quillmere-2100.dmg",
      "https://evil.example\\\\.example.test/dl/Quillmere-2100.dmg",
      "https://user@dl.example.test/dl/Quillmere-2100.dmg",
      "https://dl.example.test:8443/dl/Quillmere-2100.dmg",
      "https://dl.example.test/dl/{/../../../../../pwned.sh}/#1",
      "https://dl.example.test/dl/.bashrc",
      "https://dl.example.test/dl/a%2f..%2fpwned.sh",
      "https://dl.example.test/dl/Quillmere 2100.dmg",
      "https://dl.example.test/d l/Quillmere-2100.dmg",
  };
  for (const char* download : kDownloads) {
    info = std::make_unique<UpdateInfo>();
    server.Set(std::string(R"({"version": 2026, "build": 2100, "macos": {"download": ")") + download + "\"}}");
    CheckMessagesTimestamp(info.get(), bar, 1);
    ASSERT_TRUE(RunUntil([&] { return info->downloadWindow == nullptr; }, 10000));
    EXPECT_FALSE(PathExists(curlArgs)) << download;
    const std::string path = info->downloadPath.Text();
    EXPECT_TRUE(path.empty() || path == Downloads() + "/Quillmere-2100.dmg") << download << " -> " << path;
    std::remove(curlArgs.c_str());
  }
}

// curl reads no settings file, takes the address as written (no patterns,
// so nothing of it names the output), speaks only https and stops at a size
// and a deadline; the output is the named file in the Downloads folder.
TEST_F(UpdateTest, CurlGetsTheAddressAsWrittenAndOnlyOverHttps) {
  server.Set(kNewerBuild);
  EXPECT_EQ(1, CheckMessagesTimestamp(info.get(), bar, 1));
  ASSERT_TRUE(RunUntil([&] { return info->downloadWindow == nullptr; }, 10000));
  const std::string expected = "-q\n--globoff\n-L\n-s\n-f\n--proto\n=https\n--proto-redir\n=https\n--max-filesize\n" +
                               std::to_string(HttpClient::kDefaultMaxDownloadBytes) + "\n--max-time\n1800\n-o\n" +
                               Downloads() + "/Quillmere-2100.dmg\n--\nhttps://dl.example.test/q/Quillmere-2100.dmg\n";
  EXPECT_EQ(expected, ReadTextFile(curlArgs));
}

// The help links of a document pass the same rule; one that does not keeps
// the built-in address, which is what the menu opens.
TEST_F(UpdateTest, HelpLinksOfTheDocumentPassTheHostRule) {
  server.Set(R"({"version": 1, "build": 1999,
      "support_url": "https://evil.example#.example.test/x", "tutorials_url": "https://evil.example\\.example.test/",
      "messages_url": "https://127.0.0.1:18443?.example.test/", "suggestions_url": "https://ideas.example.test/q"})");
  FetchUpdateInfo(info.get());
  SuggestFeatures(info.get());
  OpenWebPage(info.get(), 2);
  OpenWebPage(info.get(), 5);
  ReadMessages(info.get(), nullptr);
  EXPECT_EQ((std::vector<std::string>{"https://ideas.example.test/q",
                                      "https://support.kestrune.com/hc/en-us/categories/18546606861581-Quillmere",
                                      "https://www.kestrune.com/videos/?tags=product:Quillmere&search=",
                                      "https://www.kestrune.com/release-notes/?tags=Quillmere"}),
            gOpened);
}

// The document is a few hundred bytes: a larger answer is not taken.
TEST_F(UpdateTest, AnOversizedDocumentIsRefused) {
  std::string doc(kNewerBuild);
  doc.insert(1, "\"padding\": \"" + std::string(70000, 'x') + "\", ");
  server.Set(doc);
  EXPECT_EQ(0, FetchUpdateInfo(info.get()));
  EXPECT_EQ(0, info->build);
}

// A server that keeps the document coming a byte at a time is given up at
// the document's deadline, and meanwhile the main thread serves its loop:
// what was posted to a window before the check is delivered during it.
// With no thread to ask the server on (an address-space limit) the check
// is refused, the record stays unknown and the user is told; before, the
// request's start ended the program.
TEST_F(UpdateTest, NoThreadToAskTheServerLeavesTheStatusUnknown) {
  server.Set(kNewerBuild);
  EXPECT_EQ(RunWithoutThreads([&] { return FetchUpdateInfo(info.get()) == 0 && info->marketing.IsEmpty(); }),
            "refused and said");
}

TEST_F(UpdateTest, ASlowServerIsGivenUpAndTheWindowsKeepWorkingMeanwhile) {
  TheMakerSites().documentSeconds = 1;
  server.trickle = true;
  server.Set(kNewerBuild);
  constexpr UINT kProbe = WM_USER + 77;
  PostMessage(bar, kProbe, 0, 0);
  Log().clear();
  EXPECT_EQ(0, FetchUpdateInfo(info.get()));
  bool delivered = false;
  for (const Recorded& r : Log()) delivered |= r.hwnd == bar && r.msg == kProbe;
  EXPECT_TRUE(delivered);
  server.trickle = false;
}

// A check on the main thread refills the record while the download thread
// reads where to fetch from and where to write.
TEST_F(UpdateTest, ACheckWhileDownloadingLeavesTheDownloadWhole) {
  server.Set(kNewerBuild);
  EXPECT_EQ(1, CheckMessagesTimestamp(info.get(), bar, 0));
  EXPECT_EQ(1, FetchUpdateInfo(info.get()));
  ASSERT_TRUE(RunUntil([&] { return info->downloadWindow == nullptr; }, 10000));
  Pump();
  EXPECT_EQ(99, LastColour(IDC_TB_CODE));
  EXPECT_EQ("installer\n", ReadTextFile(Downloads() + "/Quillmere-2100.dmg"));
}

TEST_F(UpdateTest, WithoutCurlNothingIsDownloaded) {
  TheMakerSites().curl = "/nonexistent/curl";
  server.Set(kNewerBuild);
  EXPECT_EQ(1, CheckMessagesTimestamp(info.get(), bar, 0));
  ASSERT_TRUE(RunUntil([&] { return info->downloadWindow == nullptr; }, 10000));
  Pump();
  EXPECT_EQ(101, LastColour(IDC_TB_CODE));
  EXPECT_EQ(-1, FileSize(Downloads() + "/Quillmere-2100.dmg"));
}

// A curl that wrote its file and then failed leaves no download, whether
// the process reaps its children (SIGCHLD at its default) or the starter
// left SIGCHLD ignored, where waitpid answers ECHILD and no status.
TEST_F(UpdateTest, AFailedDownloadIsNoDownloadWhateverSigchldIs) {
  WriteTextFile(fakeCurl,
                "#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then echo half > \"$2\"; fi; shift; done\nexit 22\n");
  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    const std::string name = disposition == SIG_IGN ? "SIGCHLD ignored" : "SIGCHLD default";
    Log().clear();
    info = std::make_unique<UpdateInfo>();
    server.Set(kNewerBuild);
    const auto before = std::signal(SIGCHLD, disposition);
    EXPECT_EQ(1, CheckMessagesTimestamp(info.get(), bar, 1)) << name;
    const bool ended = RunUntil([&] { return info->downloadWindow == nullptr; }, 10000);
    std::signal(SIGCHLD, before);
    ASSERT_TRUE(ended) << name;
    Pump();
    EXPECT_EQ(101, LastColour(IDC_TB_CODE)) << name;
    EXPECT_EQ(-1, FileSize(Downloads() + "/Quillmere-2100.dmg")) << name;
  }
}

TEST_F(UpdateTest, AStaleDownloadWithoutItsMarkerIsDeleted) {
  server.Set(kNewerBuild);
  mkdir(Downloads().c_str(), 0777);
  WriteTextFile(Downloads() + "/Quillmere-2100.dmg", "left from before");
  EXPECT_EQ(1, FetchUpdateInfo(info.get()));
  EXPECT_EQ(-1, FileSize(Downloads() + "/Quillmere-2100.dmg"));
}

TEST_F(UpdateTest, InstallUpdatedOpensOnlyANewerDownloadedBuild) {
  server.Set(kNewerBuild);
  EXPECT_EQ(0, InstallUpdated(info.get(), 0));
  EXPECT_EQ((std::vector<std::string>{"QuillmereUpdate|Nothing available to install"}), gBoxes);

  WriteTextFile(Downloads() + "/triedB2100.txt", "+");
  WriteTextFile(Downloads() + "/Quillmere-2100.dmg", "installer");
  EXPECT_EQ(1, InstallUpdated(info.get(), 0));
  EXPECT_TRUE(gOpened.empty());
  EXPECT_EQ(1, InstallUpdated(info.get(), 1));
  EXPECT_EQ((std::vector<std::string>{"file:" + Downloads()}), gOpened);

  TheMakerSites().ownBuild = 2100;
  gBoxes.clear();
  EXPECT_EQ(0, InstallUpdated(info.get(), 1));
  EXPECT_EQ((std::vector<std::string>{
                "QuillmereUpdate|You already have build 2100, the download build is 2100 : No action taken"}),
            gBoxes);
}

// Help > Install Updated never ends silently: a check that fetched nothing
// usable says there is nothing to install, as one that found no download.
TEST_F(UpdateTest, InstallUpdatedSaysNothingIsAvailableWhenNothingCouldBeFetched) {
  const struct {
    const char* what;
    const char* document;
  } kCases[] = {
      {"an answer that is no JSON", "<html>gone</html>"},
      {"a JSON value that is no object", "[2100]"},
      {"a document without a download", R"({"version": 2026, "build": 2100})"},
      {"an empty answer", ""},
  };
  for (const auto& c : kCases) {
    server.Set(c.document);
    gBoxes.clear();
    EXPECT_EQ(0, InstallUpdated(info.get(), 0)) << c.what;
    // What the reader of a broken document reports comes before.
    ASSERT_FALSE(gBoxes.empty()) << c.what;
    EXPECT_EQ(gBoxes.back(), "QuillmereUpdate|Nothing available to install") << c.what;
  }
  // Nobody answering at all.
  HttpClient::SetPortForTests(1);
  gBoxes.clear();
  EXPECT_EQ(0, InstallUpdated(info.get(), 1));
  EXPECT_EQ((std::vector<std::string>{"QuillmereUpdate|Nothing available to install"}), gBoxes);
  EXPECT_TRUE(gOpened.empty());
}

TEST_F(UpdateTest, ReadMessagesStoresTheStampClearsTheButtonAndOpensThePage) {
  SetReadStamp("2000-01-01 00:00:00");
  server.Set(kNewerBuild);
  FetchUpdateInfo(info.get());
  ReadMessages(info.get(), bar);
  Str read;
  MessagesReadStamp(&read);
  EXPECT_STREQ("2025-03-01 10:00:00", read.Text());
  EXPECT_EQ(0, LastColour(IDC_TB_MESSAGE));
  EXPECT_EQ((std::vector<std::string>{"https://www.kestrune.com/release-notes/?tags=Quillmere"}), gOpened);
}

TEST_F(UpdateTest, HelpDocumentsByIndex) {
  const struct {
    int index;
    const char* document;
  } kCases[] = {{0, "Documentation/QuillmereUM.pdf"}, {3, "Product License Agreement.rtf"},
                {7, "Documentation/ParluneManual.pdf"}, {10, "Documentation/AnamorphicsGuide.pdf"},
                {11, "Documentation/QuillmereUM.pdf"},  {-4, "Documentation/QuillmereUM.pdf"}};
  for (const auto& c : kCases) {
    gOpened.clear();
    OpenHelpDocument(c.index);
    ASSERT_EQ(1u, gOpened.size());
    const std::string tail = std::string("/Contents/Resources/") + c.document;
    EXPECT_EQ(0, gOpened[0].compare(0, 5, "file:"));
    EXPECT_EQ(tail, gOpened[0].substr(gOpened[0].size() - tail.size())) << c.index;
  }
}

}  // namespace

namespace {
std::vector<std::string> gCaptions;
}

// The first start's consent question: asked once a run while unanswered,
// under its caption, and the answer kept (No: no checks).
TEST_F(UpdateTest, TheConsentQuestionIsAskedOnceUnderItsCaption) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(-1, kPrefCheckUpdates);
  TheWFPStore->Accept("Test consent");
  TheUpdateInfo.consentAsked = false;
  gCaptions.clear();
  DialogAnswerHook old = SetDialogAnswerHook([](int, const char* caption, const char*) {
    gCaptions.push_back(caption ? caption : "");
    return IDNO;
  });
  AskUpdateConsent();
  AskUpdateConsent();
  SetDialogAnswerHook(old);
  EXPECT_EQ(gCaptions, std::vector<std::string>{"Quillmere Auto-update"});
  EXPECT_EQ(TheWFPrefs->GetInt(kPrefCheckUpdates), 0);
}

// Every value the preferences offer for the update check is one the check
// keeps: none is an older value that the next start rewrites.
TEST_F(UpdateTest, EveryOfferedUpdateChoiceIsKeptByTheConsentCheck) {
  const PrefTableRow* row = FindPrefRowByKey("checkUpdates");
  ASSERT_NE(row, nullptr);
  std::vector<int> offered;
  for (const char* p = row->range; *p;) {
    offered.push_back(std::atoi(p));
    p += std::strcspn(p, "|");
    if (*p) ++p;
  }
  EXPECT_EQ(offered, (std::vector<int>{-1, 0, 2}));
  DialogAnswerHook old = SetDialogAnswerHook([](int, const char*, const char*) { return IDCANCEL; });
  for (int value : offered) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(value, kPrefCheckUpdates);
    TheWFPStore->Accept("Test consent");
    TheUpdateInfo.consentAsked = false;
    AskUpdateConsent();
    EXPECT_EQ(TheWFPrefs->GetInt(kPrefCheckUpdates), value);
  }
  SetDialogAnswerHook(old);
}
