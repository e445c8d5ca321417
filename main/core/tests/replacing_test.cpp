// What a file was, across a save by each of the replacing path's writers:
// its mode, group, ACL, user attributes, names and owner.
#include "core/base/replacing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/str.h"
#include "testing/testutil.h"

namespace {

using SaveFn = bool (*)(const std::string& path, const std::string& text);

bool BySaveFileReplacing(const std::string& path, const std::string& text) {
  Str error;
  return SaveFileReplacing(path.c_str(), text.data(), text.size(), &error) == 1;
}

bool ByReplaceFileWith(const std::string& path, const std::string& text) {
  return ReplaceFileWith(path.c_str(), text.data(), text.size());
}

bool ByStream(const std::string& path, const std::string& text) {
  FILE* f = OpenReplacing(path.c_str());
  return f && std::fputs(text.c_str(), f) >= 0 ? CloseReplacing(f)
                                               : (f && CloseReplacing(f, false), false);
}

// The scene's save: a read-only file of the saver's own is refused too.
bool BySceneSave(const std::string& path, const std::string& text) {
  ReplacingFile file;
  return file.Open(path.c_str(), true) && WriteAllTo(file.Fd(), text.data(), text.size()) &&
         file.Commit();
}

// An exporter run: the run's own stream is held back while a library (the
// FBX or Alembic writer) writes the run's temporary by name.
bool ByExporterRun(const std::string& path, const std::string& text) {
  FILE* run = OpenReplacing(path.c_str());
  if (!run) return false;
  std::fputs("the script's own text", run);
  const char* pending = ReplacingTempName(run);
  FILE* library = pending ? OpenReplacing(pending) : nullptr;
  const bool written = library && std::fputs(text.c_str(), library) >= 0 && CloseReplacing(library);
  return CloseReplacing(run, written) && written;
}

const struct Writer {
  const char* name;
  SaveFn save;
} kWriters[] = {{"SaveFileReplacing", BySaveFileReplacing},
                {"ReplaceFileWith", ByReplaceFileWith},
                {"OpenReplacing", ByStream},
                {"scene save", BySceneSave},
                {"exporter run", ByExporterRun}};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Attribute(const std::string& path, const char* name) {
  char buf[256];
  const ssize_t n = getxattr(path.c_str(), name, buf, sizeof buf);
  return n < 0 ? std::string("(none)") : std::string(buf, static_cast<size_t>(n));
}

// An access ACL in the kernel's form: the owner rw-, user `uid` rw-, the
// owning group r--, the mask rw-, others r--.
std::string NamedUserAcl(uint32_t uid) {
  std::string acl;
  auto put = [&acl](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(2, 4);  // version
  const struct {
    uint16_t tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, ~0u}, {0x02, 6, uid}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return acl;
}

struct ReplacingTest : testing::Test {
  void SetUp() override {
    dir = MakeTempDir("replacing");
    mask = umask(022);
  }
  void TearDown() override { umask(mask); }
  std::string dir;
  mode_t mask = 022;
};

TEST_F(ReplacingTest, ANewFileTakesTheUmasksModeAndAReplacedOneKeepsItsOwn) {
  for (const Writer& w : kWriters) {
    const std::string fresh = dir + "/new-" + w.name, old = dir + "/old-" + w.name;
    ASSERT_TRUE(w.save(fresh, "new")) << w.name;
    EXPECT_EQ(ModeOf(fresh), 0644u) << w.name;
    EXPECT_EQ(ReadTextFile(fresh), "new") << w.name;
    WriteTextFile(old, "old");
    ASSERT_EQ(chmod(old.c_str(), 0664), 0);
    ASSERT_TRUE(w.save(old, "replaced")) << w.name;
    EXPECT_EQ(ModeOf(old), 0664u) << w.name;
    EXPECT_EQ(ReadTextFile(old), "replaced") << w.name;
  }
}

TEST_F(ReplacingTest, AReplacedFileKeepsItsGroupAclAndUserAttributes) {
  const std::string probe = dir + "/probe";
  WriteTextFile(probe, "");
  if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "no user attributes here";
  const std::string acl = NamedUserAcl(65534);
  const bool acls =
      setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // A group of the saver's other than its own where it has one to give.
  gid_t groups[64];
  const int n = getgroups(64, groups);
  const gid_t group = geteuid() == 0 ? 65534 : n > 0 ? groups[n - 1] : getegid();
  for (const Writer& w : kWriters) {
    const std::string path = dir + "/" + w.name;
    WriteTextFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0) << w.name;
    ASSERT_EQ(setxattr(path.c_str(), "user.origin", "shot 12", 7, 0), 0);
    if (acls)
      ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    const mode_t before = ModeOf(path);
    ASSERT_TRUE(w.save(path, "new")) << w.name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, group) << w.name;
    EXPECT_EQ(st.st_mode & 07777, before) << w.name;  // the group bits are the mask's
    EXPECT_EQ(Attribute(path, "user.origin"), "shot 12") << w.name;
    if (acls) EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl) << w.name;
    EXPECT_EQ(ReadTextFile(path), "new") << w.name;
  }
}

TEST_F(ReplacingTest, AFileWithTwoNamesKeepsBothAndALinkStaysALink) {
  const std::string elsewhere = MakeTempDir("replacing-target");
  for (const Writer& w : kWriters) {
    const std::string a = dir + "/a-" + w.name, b = dir + "/b-" + w.name;
    WriteTextFile(a, "old contents, longer than the new");
    ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
    ASSERT_TRUE(w.save(a, "new")) << w.name;
    struct stat sa {
    }, sb{};
    ASSERT_EQ(stat(a.c_str(), &sa), 0);
    ASSERT_EQ(stat(b.c_str(), &sb), 0);
    EXPECT_EQ(sa.st_ino, sb.st_ino) << w.name;
    EXPECT_EQ(sa.st_nlink, 2u) << w.name;
    EXPECT_EQ(ReadTextFile(b), "new") << w.name;

    const std::string linked = dir + "/link-" + w.name, real = elsewhere + "/" + w.name;
    WriteTextFile(real, "old");
    ASSERT_EQ(symlink(real.c_str(), linked.c_str()), 0);
    ASSERT_TRUE(w.save(linked, "through the link")) << w.name;
    struct stat sl {};
    ASSERT_EQ(lstat(linked.c_str(), &sl), 0);
    EXPECT_TRUE(S_ISLNK(sl.st_mode)) << w.name;
    EXPECT_EQ(ReadTextFile(real), "through the link") << w.name;
  }
  // Nothing but the names made: no copy aside or temporary is left.
  EXPECT_EQ(FolderNames(dir).size(), 3 * std::size(kWriters));
  EXPECT_EQ(FolderNames(elsewhere).size(), std::size(kWriters));
}

// Another user's file in a folder the saver may write: one it may not write
// is refused and stays theirs; one it may write (a shared project folder) is
// written in place and stays theirs. The saver is a child without root's
// powers.
TEST_F(ReplacingTest, AnotherUsersFileIsNeverTakenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  const uid_t nobody = 65534;
  ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
  for (const Writer& w : kWriters) {
    const std::string theirs = dir + "/theirs-" + w.name, shared = dir + "/shared-" + w.name;
    WriteTextFile(theirs, "theirs");
    WriteTextFile(shared, "shared");
    ASSERT_EQ(chmod(theirs.c_str(), 0644), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Relative names: the folders above may not be open to the child.
      if (chdir(dir.c_str()) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
      const bool refused = !w.save(std::string("theirs-") + w.name, "taken") && errno == EACCES;
      _exit(refused && w.save(std::string("shared-") + w.name, "written") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.name;
    struct stat st {};
    ASSERT_EQ(stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << w.name;
    EXPECT_EQ(ReadTextFile(theirs), "theirs") << w.name;
    ASSERT_EQ(stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << w.name;
    EXPECT_EQ(st.st_mode & 07777, 0666u) << w.name;
    EXPECT_EQ(ReadTextFile(shared), "written") << w.name;
  }
}

TEST_F(ReplacingTest, TheFolderIsSyncedOnceASaveAndOnceABatch) {
  for (const Writer& w : kWriters) {
    const long before = ReplacingFolderSyncs();
    ASSERT_TRUE(w.save(dir + "/" + w.name, "x")) << w.name;
    EXPECT_EQ(ReplacingFolderSyncs() - before, 1) << w.name;
  }
  const long before = ReplacingFolderSyncs();
  {
    ReplacingBatch batch;
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(BySaveFileReplacing(dir + "/frame." + std::to_string(i), "f"));
    EXPECT_EQ(ReplacingFolderSyncs(), before);
  }
  EXPECT_EQ(ReplacingFolderSyncs() - before, 1);
}

// Each save's temporary is its own until its rename: a second save of the
// same file opening meanwhile takes none for a killed save's.
TEST_F(ReplacingTest, TwoSavesOfOneFileAtOnceBothSucceed) {
  const std::string path = dir + "/scene.qmf";
  WriteTextFile(path, "old");
  int failed[2] = {0, 0};
  auto saves = [&](int who) {
    // Unsynced, so that many saves meet.
    for (int i = 0; i < 4000; ++i) {
      ReplacingFile file;
      if (!file.Open(path.c_str()) ||
          !WriteAllTo(file.Fd(), who ? "second" : "first", who ? 6 : 5) || !file.Commit(false))
        failed[who]++;
    }
  };
  std::thread one(saves, 0), two(saves, 1);
  one.join();
  two.join();
  EXPECT_EQ(failed[0] + failed[1], 0);
  const std::string now = ReadTextFile(path);
  EXPECT_TRUE(now == "first" || now == "second") << now;
  EXPECT_EQ(FolderNames(dir).size(), 1u);
}

}  // namespace
