// The process folders, MakeDirs, the file queries and the code-page
// conversion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/cp1252.h"
#include "core/base/fileutil.h"
#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "core/base/replacing.h"
#include "core/base/str.h"
#include "core/base/userfolderenv.h"
#include "testing/latewriter.h"
#include "testing/loglines.h"
#include "testing/testutil.h"

namespace {

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets environment variables for one test and puts the old values back.
class EnvOverride {
public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.push_back({name, old ? old : "", old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvOverride() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->had)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
  }

private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  std::vector<Saved> saved;
};

std::string OwnExecutableFolder() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

TEST(FoldersTest, UserFolderVariableGivesAllThreeFolders) {
  std::string own = MakeTempDir("folders") + "/nested/user";
  EnvOverride env;
  env.Set("QUILLMERE_USER_FOLDER", own.c_str());
  ASSERT_EQ(InitFolders(nullptr), 1);
  EXPECT_STREQ(UserFolder, own.c_str());
  EXPECT_STREQ(LogsFolder, own.c_str());
  EXPECT_STREQ(CachesFolder, own.c_str());
  EXPECT_TRUE(IsDir(own));
  // A test binary is not inside a bundle: the folder is the one holding it.
  EXPECT_EQ(std::string(AppFolder), OwnExecutableFolder());
  EXPECT_EQ(std::string(SupportFolder), OwnExecutableFolder() + "/support");
}

// A user folder that cannot hold files is named with the reason; the
// folders are still set, so the program can go on with what works.
TEST(FoldersTest, UnusableUserFolderIsDescribed) {
  std::string base = MakeTempDir("folders");
  WriteTextFile(base + "/plain", "a file");
  struct Case {
    std::string folder;
    const char* reason;  // null: usable
  } cases[] = {
      {base + "/fine", nullptr},
      {base + "/plain", "it is a file, not a folder"},
      {base + "/plain/below", "it cannot be created"},
      {"/proc", "it cannot be written"},  // refused even to root
  };
  for (const Case& c : cases) {
    EnvOverride env;
    env.Set("QUILLMERE_USER_FOLDER", c.folder.c_str());
    ASSERT_EQ(InitFolders(nullptr), 1) << c.folder;
    EXPECT_STREQ(UserFolder, c.folder.c_str());
    std::string problem = FolderProblem();
    if (!c.reason) {
      EXPECT_EQ(problem, "") << c.folder;
      continue;
    }
    std::string named = "The user folder \"" + c.folder + "\" cannot be used: " + c.reason;
    EXPECT_EQ(problem.find(named), 0u) << problem;
    EXPECT_EQ(problem.find("user folder", named.size()), std::string::npos)
        << "said once: " << problem;
  }
}

// A user folder another user may change (others may write it, or a
// folder above it) is used, and the user is told what is not believed there.
TEST(FoldersTest, AUserFolderOthersMayWriteIsSaid) {
  const std::string base = MakeTempDir("folders");
  for (const std::string& loose : {base + "/user", base}) {
    EnvOverride env;
    env.Set("QUILLMERE_USER_FOLDER", (base + "/user").c_str());
    mkdir((base + "/user").c_str(), 0700);
    chmod(loose.c_str(), 0777);
    ASSERT_EQ(InitFolders(nullptr), 1);
    chmod(loose.c_str(), 0700);
    const std::string named = "The user folder \"" + base + "/user\" is not yours alone: others may write " +
                              (loose == base ? "the folder " + base + " above it" : std::string("it")) + ".";
    EXPECT_EQ(std::string(FolderProblem()).find(named), 0u) << FolderProblem();
    ASSERT_EQ(InitFolders(nullptr), 1);
    EXPECT_STREQ(FolderProblem(), "");
  }
}

TEST(FoldersTest, XdgBaseDirectories) {
  std::string root = MakeTempDir("xdg");
  EnvOverride env;
  env.Set("QUILLMERE_USER_FOLDER", nullptr);
  env.Set("XDG_DATA_HOME", (root + "/data").c_str());
  env.Set("XDG_STATE_HOME", (root + "/state").c_str());
  env.Set("XDG_CACHE_HOME", (root + "/cache").c_str());
  ASSERT_EQ(InitFolders(nullptr), 1);
  EXPECT_EQ(std::string(UserFolder), root + "/data/Kestrune/Quillmere 2025");
  EXPECT_EQ(std::string(LogsFolder), root + "/state/Kestrune/Quillmere 2025");
  EXPECT_EQ(std::string(CachesFolder), root + "/cache/Kestrune/Quillmere 2025");
  EXPECT_TRUE(IsDir(UserFolder));
  EXPECT_TRUE(IsDir(LogsFolder));
  EXPECT_TRUE(IsDir(CachesFolder));
}

TEST(FoldersTest, XdgDefaultsUnderHome) {
  std::string home = MakeTempDir("home");
  EnvOverride env;
  env.Set("QUILLMERE_USER_FOLDER", nullptr);
  env.Set("XDG_DATA_HOME", nullptr);
  env.Set("XDG_STATE_HOME", "relative/ignored");
  env.Set("XDG_CACHE_HOME", "");
  env.Set("HOME", home.c_str());
  ASSERT_EQ(InitFolders(nullptr), 1);
  EXPECT_EQ(std::string(UserFolder), home + "/.local/share/Kestrune/Quillmere 2025");
  EXPECT_EQ(std::string(LogsFolder), home + "/.local/state/Kestrune/Quillmere 2025");
  EXPECT_EQ(std::string(CachesFolder), home + "/.cache/Kestrune/Quillmere 2025");
  EXPECT_TRUE(IsDir(CachesFolder));
}

TEST(FoldersTest, OverlongFolderIsRefused) {
  std::string tooLong = "/tmp/" + std::string(5000, 'x');
  EnvOverride env;
  env.Set("QUILLMERE_USER_FOLDER", tooLong.c_str());
  EXPECT_EQ(InitFolders(nullptr), 0);
}

TEST(FoldersTest, MakeDirsCreatesNestedFolders) {
  std::string root = MakeTempDir("mkdirs");
  struct Case {
    std::string path;
    int result;
  } cases[] = {
      {root + "/a/b/c", 1},
      {root + "/a/b/c", 1},  // already there
      {root + "/d/e/", 1},   // trailing separator
      {root, 1},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDirs(c.path.c_str()), c.result) << c.path;
    if (c.result) {
      EXPECT_TRUE(IsDir(c.path)) << c.path;
    }
  }
  // Under a regular file nothing can be made.
  WriteTextFile(root + "/file", "x");
  EXPECT_EQ(MakeDirs((root + "/file/sub/dir").c_str()), 0);
}

TEST(FileUtilTest, ModTimeSizeAndExistence) {
  std::string dir = MakeTempDir("files");
  std::string a = dir + "/a.txt", b = dir + "/b.txt";
  WriteTextFile(a, "12345");
  WriteTextFile(b, "x");
  timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), times, 0), 0);

  uint64_t ta = 1, tb = 2;
  EXPECT_EQ(GetFileModTime(a.c_str(), &ta), 1);
  EXPECT_EQ(GetFileModTime(b.c_str(), &tb), 1);
  EXPECT_EQ(ta, tb);
  // 100-ns units since 1601 with the halves exchanged.
  uint64_t t = 1700000000ull * 10000000ull + 1234567ull + 116444736000000000ull;
  EXPECT_EQ(ta, (t << 32) | (t >> 32));

  uint64_t missing = 7;
  EXPECT_EQ(GetFileModTime((dir + "/none").c_str(), &missing), 0);
  EXPECT_EQ(missing, 0u);

  EXPECT_EQ(GetFileSize(a.c_str()), 5);
  EXPECT_EQ(GetFileSize((dir + "/none").c_str()), 0);
  EXPECT_EQ(FileExists(a.c_str()), 1);
  EXPECT_EQ(FileExists((dir + "/none").c_str()), 0);
}

TEST(FileUtilTest, WholeFileReads) {
  std::string dir = MakeTempDir("reads");
  std::string empty = dir + "/empty", text = dir + "/text", bin = dir + "/bin";
  WriteTextFile(empty, "");
  WriteTextFile(text, "line one\nline two\n");
  WriteTextFile(bin, std::string("a\0b", 3));

  EXPECT_EQ(ReadFileBytes(empty.c_str()), nullptr);
  EXPECT_EQ(ReadFileText(empty.c_str()), nullptr);
  EXPECT_EQ(ReadFileText((dir + "/none").c_str()), nullptr);
  EXPECT_EQ(ReadFileBytes((dir + "/none").c_str()), nullptr);

  char* got = ReadFileText(text.c_str());
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "line one\nline two\n");
  std::free(got);

  int64_t size = 0;
  char* bytes = ReadFileBytes(bin.c_str(), &size);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::memcmp(bytes, "a\0b", 3), 0);
  std::free(bytes);
}

// A FIFO is neither waited on (an open for reading would wait for a
// writer) nor read: no query or read of it returns anything.
TEST(FileUtilTest, AFifoIsNeverWaitedOn) {
  const std::string fifo = MakeTempDir("fifo") + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  LateWriter writer({fifo});
  uint64_t ticks = 0;
  EXPECT_EQ(GetFileModTime(fifo.c_str(), &ticks), 1);
  EXPECT_EQ(GetFileSize(fifo.c_str()), 0);
  EXPECT_EQ(FileExists(fifo.c_str()), 1);
  struct stat st;
  EXPECT_FALSE(StatRegularFile(fifo.c_str(), &st));
  EXPECT_EQ(ReadFileBytes(fifo.c_str()), nullptr);
  EXPECT_EQ(ReadFileText(fifo.c_str()), nullptr);
  EXPECT_FALSE(writer.came) << "a call waited on the FIFO";
}

// A socket bound at path; -1 when none could be made.
int BindSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The one opener of the program's readers: a regular file opens; whatever
// else stands at the name is skipped at once (checked on the descriptor)
// and said by its path in the error log and the status line; an absent
// file is quiet. A writer's open of a FIFO is skipped the same way.
TEST(FileUtilTest, WhatIsNoRegularFileIsSkippedAndSaid) {
  const std::string dir = MakeTempDir("opener");
  WriteTextFile(dir + "/file", "text");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (dir + "/device").c_str()), 0);
  ASSERT_EQ(symlink("gone", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("nofolder/gone", (dir + "/nowhere").c_str()), 0);
  const int sock = BindSocket(dir + "/socket");
  ASSERT_GE(sock, 0);
  LateWriter writer({dir + "/fifo"});
  struct Case {
    const char* name;
    int flags;
    FileOpenResult how;
    const char* said;  // after the path; null: nothing said
  };
  const Case cases[] = {
      {"file", O_RDONLY, FileOpenResult::kOpened, nullptr},
      {"none", O_RDONLY, FileOpenResult::kAbsent, nullptr},
      {"file/under", O_RDONLY, FileOpenResult::kAbsent, nullptr},
      {"fifo", O_RDONLY, FileOpenResult::kSkipped, " is a FIFO: it was skipped."},
      {"folder", O_RDONLY, FileOpenResult::kSkipped, " is a folder: it was skipped."},
      {"device", O_RDONLY, FileOpenResult::kSkipped, " is a device: it was skipped."},
      {"socket", O_RDONLY, FileOpenResult::kSkipped, " is no regular file: it was skipped."},
      {"loop", O_RDONLY, FileOpenResult::kSkipped, " is not to be opened (Too many levels of symbolic links): it was skipped."},
      {"fifo", O_WRONLY | O_CREAT | O_TRUNC, FileOpenResult::kSkipped, " is no regular file: it was skipped."},
      {"made", O_WRONLY | O_CREAT | O_TRUNC, FileOpenResult::kOpened, nullptr},
      {"dangling", O_RDONLY, FileOpenResult::kSkipped, " is a symbolic link to a file that is not there: it was skipped."},
      {"nowhere", O_WRONLY | O_CREAT | O_TRUNC, FileOpenResult::kSkipped, " is a symbolic link to a file that is not there: it was skipped."},
      {"dangling", O_WRONLY | O_CREAT | O_TRUNC, FileOpenResult::kOpened, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    LogLines log;
    FileOpenResult how = FileOpenResult::kOpened;
    const int fd = OpenRegularFd(path.c_str(), &how, c.flags, 0600);
    EXPECT_EQ(how, c.how);
    EXPECT_EQ(fd >= 0, c.how == FileOpenResult::kOpened);
    if (fd >= 0) close(fd);
    const std::string said = c.said ? path + c.said : "";
    EXPECT_EQ(log.Text(), c.said ? said + "\n" : "");
    EXPECT_EQ(log.Status(), c.said ? std::vector<std::string>{said} : std::vector<std::string>{});
  }
  // The stream and the bounded read take the same way.
  LogLines log;
  FileOpenResult how;
  EXPECT_EQ(OpenRegularFile((dir + "/fifo").c_str(), &how), nullptr);
  EXPECT_EQ(how, FileOpenResult::kSkipped);
  std::string start;
  EXPECT_FALSE(ReadFileStart((dir + "/folder").c_str(), 16, &start, &how));
  EXPECT_EQ(how, FileOpenResult::kSkipped);
  EXPECT_TRUE(ReadFileStart((dir + "/file").c_str(), 2, &start, &how));
  EXPECT_EQ(start, "te");
  EXPECT_EQ(log.Status().size(), 2u);
  close(sock);
  EXPECT_FALSE(writer.came) << "an open waited on the FIFO";
}

// Without the permission to read, a file is skipped and said.
TEST(FileUtilTest, AnUnreadableFileIsSkippedAndSaid) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = MakeTempDir("unreadable") + "/locked";
  WriteTextFile(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  LogLines log;
  FileOpenResult how;
  EXPECT_EQ(OpenRegularFile(path.c_str(), &how), nullptr);
  EXPECT_EQ(how, FileOpenResult::kSkipped);
  EXPECT_EQ(log.Text(), path + " is not to be opened (Permission denied): it was skipped.\n");
}

TEST(Cp1252Test, ConvertsToUtf8) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x80", "\xE2\x82\xAC"},          // euro sign
      {"\xE9", "\xC3\xA9"},              // e acute
      {"\x81", "\xC2\x81"},              // undefined: same code point
      {"\x9F", "\xC5\xB8"},              // Y diaeresis
      {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char* got = Cp1252ToUtf8(c.in);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.out);
    std::free(got);
  }
}



// Every folder and file under `root`, with its mode, one "path mode" line
// each, sorted: what a start made there.
std::string ModesUnder(const std::string& root) {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const std::string& name : FolderNames(folder)) {
      const std::string path = folder + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
      lines.push_back(path.substr(root.size()) + " " + mode);
      if (S_ISDIR(st.st_mode)) walk(path);
    }
  };
  walk(root);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A first start under umask 000 (some desktops and shared workstations set
// it): the folders it makes, the user folder's parents that were not there
// among them, are 0700, and what the programs write there (the error log,
// a preset file, a cache written through a stream, a log begun anew) is
// 0600, whichever way the environment names the folders. A user's export
// elsewhere, and a folder made for it, keep what the umask gives.
TEST(FoldersTest, AFirstStartUnderUmask000MakesEveryFolderAndFileTheUsersAlone) {
  const struct {
    const char* name;
    std::function<void(EnvOverride&, const std::string& root)> set;
    const char* modes;  // every entry under the root, "{u}" the user folder's tail
  } cases[] = {
      {"QUILLMERE_USER_FOLDER",
       [](EnvOverride& env, const std::string& root) { env.Set("QUILLMERE_USER_FOLDER", (root + "/a/user").c_str()); },
       "/a 0700\n/a/user 0700\n/a/user/MeshDeDupe 0700\n/a/user/PrepSetLibrary 0700\n"
       "/a/user/PrepSetLibrary/Sets 0700\n/a/user/Quillmere_error_log.txt 0600\n/a/user/cache.bin 0600\n"
       "/a/user/debug.txt 0600\n/a/user/user_presets.json 0600\n"},
      {"the XDG folders",
       [](EnvOverride& env, const std::string& root) {
         env.Set("QUILLMERE_USER_FOLDER", nullptr);
         env.Set("XDG_DATA_HOME", (root + "/data").c_str());
         env.Set("XDG_STATE_HOME", (root + "/state").c_str());
         env.Set("XDG_CACHE_HOME", (root + "/cache").c_str());
       },
       "/cache 0700\n/cache/Kestrune 0700\n/cache/Kestrune/Quillmere 2025 0700\n"
       "/cache/Kestrune/Quillmere 2025/cache.bin 0600\n"
       "/data 0700\n/data/Kestrune 0700\n/data/Kestrune/Quillmere 2025 0700\n"
       "/data/Kestrune/Quillmere 2025/MeshDeDupe 0700\n/data/Kestrune/Quillmere 2025/PrepSetLibrary 0700\n"
       "/data/Kestrune/Quillmere 2025/PrepSetLibrary/Sets 0700\n"
       "/data/Kestrune/Quillmere 2025/user_presets.json 0600\n"
       "/state 0700\n/state/Kestrune 0700\n/state/Kestrune/Quillmere 2025 0700\n"
       "/state/Kestrune/Quillmere 2025/Quillmere_error_log.txt 0600\n"
       "/state/Kestrune/Quillmere 2025/debug.txt 0600\n"},
      {"the home folder's defaults",
       [](EnvOverride& env, const std::string& root) {
         env.Set("QUILLMERE_USER_FOLDER", nullptr);
         env.Set("XDG_DATA_HOME", nullptr);
         env.Set("XDG_STATE_HOME", nullptr);
         env.Set("XDG_CACHE_HOME", nullptr);
         env.Set("HOME", root.c_str());
       },
       "/.cache 0700\n/.cache/Kestrune 0700\n/.cache/Kestrune/Quillmere 2025 0700\n"
       "/.cache/Kestrune/Quillmere 2025/cache.bin 0600\n"
       "/.local 0700\n/.local/share 0700\n/.local/share/Kestrune 0700\n/.local/share/Kestrune/Quillmere 2025 0700\n"
       "/.local/share/Kestrune/Quillmere 2025/MeshDeDupe 0700\n"
       "/.local/share/Kestrune/Quillmere 2025/PrepSetLibrary 0700\n"
       "/.local/share/Kestrune/Quillmere 2025/PrepSetLibrary/Sets 0700\n"
       "/.local/share/Kestrune/Quillmere 2025/user_presets.json 0600\n"
       "/.local/state 0700\n/.local/state/Kestrune 0700\n/.local/state/Kestrune/Quillmere 2025 0700\n"
       "/.local/state/Kestrune/Quillmere 2025/Quillmere_error_log.txt 0600\n"
       "/.local/state/Kestrune/Quillmere 2025/debug.txt 0600\n"},
  };
  for (const auto& c : cases) {
    const std::string root = MakeTempDir("first");
    const std::string exports = MakeTempDir("exports");
    EnvOverride env;
    c.set(env, root);
    const mode_t was = umask(0);
    ASSERT_EQ(InitFolders(nullptr), 1) << c.name;
    ErrorLog log;
    ErrorLog::InitAt(&log, (std::string(LogsFolder) + "/Quillmere_error_log.txt").c_str(), /*startFlusher=*/false);
    ErrorLog::Log(&log, "a first start");
    ErrorLog::Flush(&log);
    FILE* debug = CreateRegularFile((std::string(LogsFolder) + "/debug.txt").c_str());
    if (debug) std::fclose(debug);
    Str error;
    const std::string presets = std::string(UserFolder) + "/user_presets.json";
    EXPECT_EQ(SaveFileReplacing(presets.c_str(), "{}", 2, &error), 1) << c.name;
    EXPECT_EQ(MakeFolder((std::string(UserFolder) + "/MeshDeDupe").c_str()), 0) << c.name;
    EXPECT_TRUE(MakeFolderPath(std::string(UserFolder) + "/PrepSetLibrary/Sets")) << c.name;
    ReplacingStream cache((std::string(CachesFolder) + "/cache.bin").c_str());
    ASSERT_TRUE(cache) << c.name;
    std::fputs("cached", cache.get());
    EXPECT_TRUE(cache.Close()) << c.name;
    // The user's own export elsewhere: what touch gives under this umask.
    EXPECT_EQ(SaveFileReplacing((exports + "/track.txt").c_str(), "1 2\n", 4, &error), 1) << c.name;
    EXPECT_EQ(MakeFolder((exports + "/shots").c_str()), 0) << c.name;
    umask(was);
    EXPECT_EQ(ModesUnder(root), c.modes) << c.name;
    EXPECT_EQ(ModesUnder(exports), "/shots 0777\n/track.txt 0666\n") << c.name;
  }
}

}  // namespace
