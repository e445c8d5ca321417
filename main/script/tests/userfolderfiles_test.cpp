// The readers of the user folder's own files at start-up (the analytics id,
// the key map, the scripts' catalogue of first lines and language files)
// meet a FIFO, a folder or a socket where a file should be: each goes on
// at once, leaves the thing as it is, and says which file it skipped.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/base/folders.h"
#include "script/tmscatalog.h"
#include "testing/loglines.h"
#include "testing/testutil.h"
#include "ui/analytics.h"
#include "ui/keymgr.h"

namespace {

enum class Kind { kFifo, kFolder, kSocket };

// Makes the thing at path; the socket's descriptor in *sock.
bool Make(Kind kind, const std::string& path, int* sock) {
  if (kind == Kind::kFifo) return mkfifo(path.c_str(), 0644) == 0;
  if (kind == Kind::kFolder) return mkdir(path.c_str(), 0755) == 0;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  *sock = socket(AF_UNIX, SOCK_STREAM, 0);
  return *sock >= 0 && bind(*sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

void ReadAnalyticsId(const std::string& user) {
  Analytics a;
  a.folder = user;
  Analytics::Start(&a);
  EXPECT_NE(a.userId, 0u);  // a new one, for this session only
}

void ReadKeyMap(const std::string& user) {
  KeyMgr km;
  km.BuildKeyContexts((user + "/keybd14.ini").c_str(), {}, {}, {});
  EXPECT_GT(km.bindings.Count(), 0);  // the factory map stays
}

void ScanScripts(const std::string& user) { ScanScriptFolder((user + "/scripts").c_str(), "", 0); }

TEST(UserFolderFiles, WhatIsNoFileIsSkippedAtOnceAndSaid) {
  struct Case {
    const char* file;  // in the user folder
    Kind kind;
    const char* what;  // as it is said
    std::function<void(const std::string&)> read;
  };
  const Case cases[] = {
      {"analytics_id.txt", Kind::kFifo, "a FIFO", ReadAnalyticsId},
      {"analytics_id.txt", Kind::kFolder, "a folder", ReadAnalyticsId},
      {"analytics_id.txt", Kind::kSocket, "no regular file", ReadAnalyticsId},
      {"keybd14.ini", Kind::kFifo, "a FIFO", ReadKeyMap},
      {"keybd14.ini", Kind::kFolder, "a folder", ReadKeyMap},
      {"keybd14.ini", Kind::kSocket, "no regular file", ReadKeyMap},
      {"scripts/tool.tms", Kind::kFifo, "a FIFO", ScanScripts},
      {"scripts/notes", Kind::kSocket, "no regular file", ScanScripts},
      {"scripts/language.xml", Kind::kFifo, "a FIFO", ScanScripts},
      {"scripts/language.xml", Kind::kSocket, "no regular file", ScanScripts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" as ") + c.what);
    const std::string user = MakeTempDir("user");
    ASSERT_EQ(mkdir((user + "/scripts").c_str(), 0755), 0);
    const std::string path = user + "/" + c.file;
    int sock = -1;
    ASSERT_TRUE(Make(c.kind, path, &sock));
    struct stat before;
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    LogLines log;
    // A reader that waits on the FIFO (or a writer on it after) ends the
    // test program instead of hanging it.
    Within(10, [&] { c.read(user); }, "a reader of the user folder's files");
    const std::string said = path + " is " + c.what + ": it was skipped.";
    EXPECT_NE(log.Text().find(said), std::string::npos) << log.Text();
    EXPECT_FALSE(log.Status().empty());
    struct stat after;
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the thing was replaced";
    if (sock >= 0) close(sock);
  }
}

}  // namespace
