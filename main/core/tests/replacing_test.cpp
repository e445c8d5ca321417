// What a file was, across a save by each of the replacing path's writers:
// its mode, group, ACL, user attributes, names and owner; and what the file
// systems and folders it is saved to hold or refuse.
#include "core/base/replacing.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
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

const uid_t kNobody = 65534;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Everything in a copies folder, as paths relative to it: what its top
// holds, and what each of its index folders holds ("i-DEV-INO/NAME", the
// markers "p-KEY/NAME"), an index folder itself only where empty.
std::vector<std::string> AllIn(const std::string& copies) {
  std::vector<std::string> all;
  if (!PathExists(copies)) return all;
  for (const std::string& name : FolderNames(copies)) {
    const std::vector<std::string> inside = IsFolder(copies + "/" + name) ? FolderNames(copies + "/" + name)
                                                                          : std::vector<std::string>{};
    if (inside.empty()) all.push_back(name);
    for (const std::string& entry : inside) all.push_back(name + "/" + entry);
  }
  return all;
}

// The copies in a copies folder: those at its top (told ones) and in its
// identity index ("i-DEV-INO/NAME"), not the markers of its path index.
std::vector<std::string> CopiesIn(const std::string& copies) {
  std::vector<std::string> found;
  for (const std::string& name : AllIn(copies))
    if (name.rfind("p-", 0) != 0 && !IsFolder(copies + "/" + name)) found.push_back(name);
  return found;
}

void EmptyCopiesFolder(const std::string& copies) {
  for (const std::string& name : AllIn(copies)) {
    unlink((copies + "/" + name).c_str());
    rmdir((copies + "/" + name).c_str());
    const size_t slash = name.find('/');
    if (slash != std::string::npos) rmdir((copies + "/" + name.substr(0, slash)).c_str());
  }
}

// Where the saver of AsSaverIn keeps its copies aside (the user folder's
// "save copies"), and the copies there.
std::string SaversCopies() {
  return (geteuid() == 0 ? NobodysUserFolder() : UsePrivateUserFolder()) + "/save copies";
}
std::vector<std::string> SaversCopyNames() { return CopiesIn(SaversCopies()); }

// Where this process's own saves keep their copies aside.
std::string MyCopies() { return UsePrivateUserFolder() + "/save copies"; }
std::vector<std::string> MyCopyNames() { return CopiesIn(MyCopies()); }
void EmptyMyCopies() { EmptyCopiesFolder(MyCopies()); }

// Makes this (forked) process the user nobody, with the supplementary group
// `group` where not -1 and a user folder of its own, where root's powers
// would pass the permissions under test; run by anyone else it keeps its
// user. False when it cannot.
bool BecomeSaver(gid_t group = static_cast<gid_t>(-1)) {
  if (geteuid() != 0) return true;
  setenv("QUILLMERE_USER_FOLDER", NobodysUserFolder().c_str(), 1);
  return setgroups(group == static_cast<gid_t>(-1) ? 0 : 1, &group) == 0 && setgid(kNobody) == 0 &&
         setuid(kNobody) == 0;
}

// Runs `fn` in a forked child that is the saver (BecomeSaver) within
// `folder`: its exit status (WaitForChild's) and what `fn` said.
struct Said {
  int status;
  std::string text;
};
Said AsSaverIn(const std::string& folder, const std::function<std::string()>& fn,
               gid_t group = static_cast<gid_t>(-1)) {
  int report[2];
  if (pipe(report) != 0) return {-1, "no pipe"};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return {-1, "no child"};
  if (child == 0) {
    close(report[0]);
    if (chdir(folder.c_str()) != 0 || !BecomeSaver(group)) _exit(2);
    const std::string said = fn();
    (void)!write(report[1], said.data(), said.size());
    _exit(0);
  }
  close(report[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(report[0]);
  return {WaitForChild(child, 60), said};
}

// Runs `fn` as the saver within `folder`; its answer, or false.
bool AsNobodyIn(const std::string& folder, const std::function<bool()>& fn,
                gid_t group = static_cast<gid_t>(-1)) {
  const Said said = AsSaverIn(folder, [&] { return std::string(fn() ? "yes" : "no"); }, group);
  return said.status == 0 && said.text == "yes";
}

struct ReplacingTest : testing::Test {
  void SetUp() override {
    // A folder of the user's own, outside the programs' folders: there a
    // new file is made 0600 whatever the umask (AFirstStartUnderUmask000...).
    dir = MakeScratchDir("replacing");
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
    if (acls) {
      ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    }
    const mode_t before = ModeOf(path);
    ASSERT_TRUE(w.save(path, "new")) << w.name;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, group) << w.name;
    EXPECT_EQ(st.st_mode & 07777, before) << w.name;  // the group bits are the mask's
    EXPECT_EQ(Attribute(path, "user.origin"), "shot 12") << w.name;
    if (acls) {
      EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl) << w.name;
    }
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
      if (chdir(dir.c_str()) != 0 || !BecomeSaver()) _exit(2);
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

// The child of the kill loop ends at its save's `gKillAt`th step.
int gKillAt = 0, gSteps = 0;
int KillAtStep(const char*) {
  if (++gSteps == gKillAt) raise(SIGKILL);
  return 0;
}

void EmptyFolder(const std::string& folder) {
  for (const std::string& name : FolderNames(folder)) unlink((folder + "/" + name).c_str());
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The look of the next open of `name` (relative to the saver's folder), as
// the saver: the paths it tells, one a line.
std::string LookAt(const char* name) {
  std::string said;
  for (const std::string& kept : CheckCutSaves(name)) said += kept + "\n";
  RemoveLeftoverTemps(name);
  return said;
}

// Removes what the saver keeps aside, between cases.
void EmptySaversCopies() { EmptyCopiesFolder(SaversCopies()); }

// The save killed at its first step, its second, and so on until it
// completes; after each kill and the next open's look at the file, the file
// holds the old contents or the new, whole, with both names where it has
// two, or its old contents are kept whole under the name the look tells.
// Nothing else is left beside it or among the saver's copies. A folder of
// the saver's own that takes no new file (0555) has its file written in
// place, as one with two names is.
TEST_F(ReplacingTest, AKillAtEveryStepLeavesTheOldOrTheNewContentsWhole) {
  const std::string oldText(150000, 'o'), newText(200001, 'n');  // several copy chunks each
  const struct {
    const char* name;
    bool twoNames, noNewFile;
  } cases[] = {{"one name", false, false}, {"two names", true, false}, {"a folder that takes no file", false, true}};
  for (const auto& c : cases) {
    const std::string folder = MakeTempDir("kill"), path = folder + "/scene.qmf", other = folder + "/other.qmf";
    EmptySaversCopies();
    bool completed = false;
    int kills = 0, tellings = 0;
    for (int n = 1; !completed && n < 200; ++n) {
      chmod(folder.c_str(), 0755);
      EmptyFolder(folder);
      WriteTextFile(path, oldText);
      if (c.twoNames) {
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
      }
      if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
      }
      if (c.noNewFile) {
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
      }
      std::vector<std::string> expected = FolderNames(folder);
      const Said save = AsSaverIn(folder, [&] {
        gKillAt = n;
        SetReplacingStepHook(KillAtStep);
        return std::string(ReplaceFileWith("scene.qmf", newText.data(), newText.size()) ? "saved" : "failed");
      });
      ASSERT_TRUE((save.status == 0 && save.text == "saved") || save.status == 128 + SIGKILL)
          << c.name << ", step " << n << ": " << save.status << " " << save.text;
      completed = save.status == 0;
      kills += !completed;
      const Said look = AsSaverIn(folder, [] { return LookAt("scene.qmf"); });
      ASSERT_EQ(look.status, 0) << c.name << ", step " << n;
      const std::vector<std::string> told = Lines(look.text);
      const std::string now = ReadTextFile(path);
      if (completed) {
        EXPECT_EQ(now, newText) << c.name;
      }
      if (told.empty()) {
        EXPECT_TRUE(now == oldText || now == newText)
            << c.name << ", step " << n << ": " << now.size() << " bytes";
      } else {
        ASSERT_EQ(told.size(), 1u) << c.name << ", step " << n;
        tellings++;
        EXPECT_EQ(told[0].rfind(SaversCopies() + "/scene.qmf.before-cut-save-", 0), 0u) << told[0];
        EXPECT_EQ(ReadTextFile(told[0]), oldText) << c.name << ", step " << n;
        unlink(told[0].c_str());
      }
      EXPECT_EQ(Sorted(FolderNames(folder)), Sorted(expected)) << c.name << ", step " << n;
      EXPECT_EQ(AllIn(SaversCopies()), std::vector<std::string>{}) << c.name << ", step " << n;
      if (c.twoNames) {
        struct stat a {}, b{};
        ASSERT_EQ(stat(path.c_str(), &a), 0);
        ASSERT_EQ(stat(other.c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << "step " << n;
      }
    }
    chmod(folder.c_str(), 0755);
    EXPECT_TRUE(completed) << c.name;
    EXPECT_GT(kills, 3) << c.name;
    // Killed while writing in place, the file is cut short: told, not put back.
    if (c.twoNames || c.noNewFile) {
      EXPECT_GT(tellings, 0) << c.name;
    }
  }
}

int gFailAt = 0;
int FailAtStep(const char*) { return ++gSteps == gFailAt ? EIO : 0; }

// Each step of a save fails in turn, the first to the last: a save that
// answers failure leaves the old file whole, with its names, and after the
// next save's look nothing beside it, unless it says the file is saved but
// not confirmed on the disk (the folder's flush after the rename); one that
// answers success (the removal of the copy aside is not the file's) has the
// new contents.
TEST_F(ReplacingTest, AFailureAtEveryStepKeepsTheOldFile) {
  const std::string oldText(150000, 'o'), newText(100001, 'n');
  EmptyMyCopies();
  SetReplacingStepHook(FailAtStep);
  for (const bool twoNames : {false, true}) {
    const std::string folder = MakeTempDir(twoNames ? "fail-linked" : "fail"), path = folder + "/scene.qmf";
    WriteTextFile(path, oldText);
    if (twoNames) {
      ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
    }
    const std::vector<std::string> names = Sorted(FolderNames(folder));
    gSteps = 0;
    gFailAt = 0;
    ASSERT_TRUE(ReplaceFileWith(path.c_str(), newText.data(), newText.size()));
    const int steps = gSteps;
    int failed = 0;
    for (int n = 1; n <= steps; ++n) {
      WriteTextFile(path, oldText);
      gSteps = 0;
      gFailAt = n;
      const bool saved = ReplaceFileWith(path.c_str(), newText.data(), newText.size());
      const bool landed = saved || SaveUnconfirmed(errno);
      failed += !saved;
      EXPECT_EQ(ReadTextFile(path), landed ? newText : oldText) << "step " << n;
      gFailAt = 0;
      EXPECT_TRUE(CheckCutSaves(path.c_str()).empty()) << "step " << n;
      EXPECT_EQ(Sorted(FolderNames(folder)), names) << "step " << n;
      EXPECT_EQ(AllIn(MyCopies()), std::vector<std::string>{}) << "step " << n;
    }
    EXPECT_GT(failed, 3) << steps << " steps";
  }
  SetReplacingStepHook(nullptr);
}

// A save in place killed once its file is whole on the disk, as it was to
// remove its copy aside: the copy stays for the next look.
int KillRemovingTheCopyAside(const char* step) {
  if (!std::strcmp(step, "remove copy aside")) raise(SIGKILL);
  return 0;
}

// Saves `text` over the file at `path` in a forked child, killed where the
// copy aside was to go: true when it died there.
bool KilledKeepingItsCopy(const std::string& path, const char* text) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    SetReplacingStepHook(KillRemovingTheCopyAside);
    _exit(ReplaceFileWith(path.c_str(), text, std::strlen(text)) ? 0 : 1);
  }
  return child > 0 && WaitForChild(child, 60) == 128 + SIGKILL;
}

// The same as the saver of AsSaverIn, `path` relative to `folder`.
bool SaveKilledKeepingItsCopy(const std::string& folder, const char* path, const char* text,
                              gid_t group = static_cast<gid_t>(-1)) {
  const Said said = AsSaverIn(
      folder,
      [&] {
        SetReplacingStepHook(KillRemovingTheCopyAside);
        return std::string(ReplaceFileWith(path, text, std::strlen(text)) ? "saved" : "failed");
      },
      group);
  return said.status == 128 + SIGKILL;
}

// A copy aside left among the saver's copies, then changed (emptied, cut
// short, made a link, a FIFO or a folder), or the file edited since. The
// next look never puts it over the file: where the file holds the contents
// the copy names, the copy goes; where it holds other contents, the copy
// is kept under a name of its own and told; one that is no regular file is
// left as it is.
TEST_F(ReplacingTest, ALeftoverCopyAsideNeverReplacesTheFile) {
  const std::string path = dir + "/scene.qmf", other = dir + "/other.qmf", elsewhere = dir + "/elsewhere";
  const auto none = [](const std::string&) {};
  const auto empty = [](const std::string& copy) { WriteTextFile(copy, ""); };
  const auto cut = [](const std::string& copy) { WriteTextFile(copy, "o"); };
  const auto linked = [&](const std::string& copy) {
    unlink(copy.c_str());
    ASSERT_EQ(symlink(elsewhere.c_str(), copy.c_str()), 0);
  };
  const auto fifo = [](const std::string& copy) {
    unlink(copy.c_str());
    ASSERT_EQ(mkfifo(copy.c_str(), 0644), 0);
  };
  const auto folder = [](const std::string& copy) {
    unlink(copy.c_str());
    ASSERT_EQ(mkdir(copy.c_str(), 0755), 0);
  };
  enum Outcome { kGone, kTold, kLeft };
  const struct {
    const char* name;
    std::function<void(const std::string& copy)> change;
    const char* edited;  // the file's contents since, if edited
    Outcome outcome;
  } cases[] = {
      {"as left", none, nullptr, kGone},         {"emptied", empty, nullptr, kGone},
      {"edited since", none, "edited", kTold},   {"emptied, edited since", empty, "edited", kTold},
      {"cut short, edited since", cut, "edited", kTold}, {"a link, edited since", linked, "edited", kLeft},
      {"a FIFO", fifo, "edited", kLeft},         {"a folder", folder, "edited", kLeft},
  };
  for (const auto& c : cases) {
    EmptyFolder(dir);
    EmptyMyCopies();
    WriteTextFile(path, "old");
    WriteTextFile(elsewhere, "elsewhere");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(KilledKeepingItsCopy(path, "new")) << c.name;
    ASSERT_EQ(MyCopyNames().size(), 1u) << c.name;
    const std::string copy = MyCopies() + "/" + MyCopyNames()[0];
    const std::string held = ReadTextFile(copy);
    c.change(copy);
    const std::string changed = c.outcome == kTold ? ReadTextFile(copy) : "";  // a FIFO would hold the read
    if (c.edited) WriteTextFile(path, c.edited);
    const std::vector<std::string> told = CheckCutSaves(path.c_str());
    EXPECT_EQ(ReadTextFile(path), c.edited ? c.edited : "new") << c.name;
    EXPECT_EQ(ReadTextFile(elsewhere), "elsewhere") << c.name;
    EXPECT_EQ(held, "old") << c.name;
    struct stat st {};
    EXPECT_EQ(lstat(copy.c_str(), &st) == 0, c.outcome == kLeft) << c.name;
    ASSERT_EQ(told.size(), c.outcome == kTold ? 1u : 0u) << c.name;
    if (c.outcome == kTold) {
      EXPECT_EQ(ReadTextFile(told[0]), changed) << c.name;
    }
  }
  EmptyMyCopies();
}

// A save that cannot be written leaves the old file as it was, whatever way
// it would have gone, and nothing beside it: a full disk (a file-size limit)
// while renaming or while writing in place, a folder that takes no new file,
// a folder, a FIFO or a link loop in the file's place.
TEST_F(ReplacingTest, ASaveThatCannotWriteKeepsTheOldFile) {
  const std::string oldText(150000, 'o'), newText(300000, 'n');
  const uid_t nobody = 65534;
  const struct Case {
    const char* name;
    bool twoNames;
    bool readOnlyFolder;  // the saver is nobody, in a folder of nobody's it may not write
    size_t limit;         // on file sizes; 0 for none
  } cases[] = {
      {"full disk, one name", false, false, 200000},
      {"full disk, two names", true, false, 200000},
      {"full disk, folder takes no file", false, true, 200000},
  };
  for (const Case& c : cases) {
    if (c.readOnlyFolder && geteuid() != 0) continue;  // needs root to make nobody's folder
    const std::string folder = MakeTempDir("cannot"), path = folder + "/scene.qmf";
    WriteTextFile(path, oldText);
    if (c.twoNames) {
      ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
    }
    const std::vector<std::string> before = Sorted(FolderNames(folder));
    if (c.readOnlyFolder) {
      ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
      ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    }
    const int saved = WriteUnderFileSizeLimit(c.limit, [&] {
      if (c.readOnlyFolder && (chdir(folder.c_str()) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
        return true;
      return ReplaceFileWith(c.readOnlyFolder ? "scene.qmf" : path.c_str(), newText.data(), newText.size());
    });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(saved, 0) << c.name;
    EXPECT_EQ(ReadTextFile(path), oldText) << c.name;
    EXPECT_EQ(Sorted(FolderNames(folder)), before) << c.name;
  }
  // What is no file: refused with the reason, and left as it was.
  const std::string folder = MakeTempDir("notafile");
  const std::string asFolder = folder + "/folder", fifo = folder + "/fifo", loop = folder + "/loop",
                    dangling = folder + "/dangling";
  ASSERT_EQ(mkdir(asFolder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  ASSERT_EQ(symlink("nowhere/file", dangling.c_str()), 0);
  const struct {
    const std::string& path;
    int error;
  } refused[] = {{asFolder, EISDIR}, {fifo, EINVAL}, {loop, ELOOP}, {dangling, ENOENT}};
  for (const auto& r : refused) {
    errno = 0;
    EXPECT_FALSE(ReplaceFileWith(r.path.c_str(), "x", 1)) << r.path;
    EXPECT_EQ(errno, r.error) << r.path;
  }
  EXPECT_EQ(FolderNames(folder).size(), 4u);
  EXPECT_EQ(FolderNames(asFolder).size(), 0u);
}

// Two processes saving one file at once, by rename or (a file with two
// names) in place: both saves succeed, the file is one of them whole, never
// a mix, and nothing is left beside it.
TEST_F(ReplacingTest, TwoProcessesSavingOneFileAtOnceDoNotMix) {
  const std::string texts[2] = {std::string(6 << 20, 'a'), std::string(4 << 20, 'b')};
  for (const bool twoNames : {false, true}) {
    const std::string folder = MakeTempDir("two"), path = folder + "/scene.qmf", other = folder + "/other.qmf";
    WriteTextFile(path, "old");
    if (twoNames) {
      ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    }
    const std::vector<std::string> names = Sorted(FolderNames(folder));
    for (int round = 0; round < 4; ++round) {
      int go[2];
      ASSERT_EQ(pipe(go), 0);
      pid_t children[2];
      std::fflush(nullptr);
      for (int who = 0; who < 2; ++who) {
        children[who] = fork();
        ASSERT_GE(children[who], 0);
        if (children[who] == 0) {
          close(go[1]);
          char c;
          if (read(go[0], &c, 1) != 0) _exit(3);  // both start when the pipe closes
          ReplacingFile file;
          const std::string& text = texts[who];
          _exit(file.Open(path.c_str()) && WriteAllTo(file.Fd(), text.data(), text.size()) && file.Commit(false)
                    ? 0
                    : 1);
        }
      }
      close(go[0]);
      close(go[1]);
      for (pid_t child : children) EXPECT_EQ(WaitForChild(child, 60), 0) << twoNames << " round " << round;
      const std::string now = ReadTextFile(path);
      EXPECT_TRUE(now == texts[0] || now == texts[1]) << twoNames << " round " << round << ": a mix of "
                                                      << now.size() << " bytes";
      if (twoNames) {
        EXPECT_EQ(ReadTextFile(other), now);
      }
      EXPECT_EQ(Sorted(FolderNames(folder)), names) << twoNames << " round " << round;
    }
  }
}

// What an earlier save left under the backup's name: replaced by the file as
// it is now where it is a file or a link to one elsewhere, refused where it
// is no file or leads back to the file itself (nothing would be kept). The
// file stays whole either way.
TEST_F(ReplacingTest, ABackupOverAnEarlierLeftover) {
  const std::string path = dir + "/scene.qmf", bak = path + ".bac", elsewhere = dir + "/elsewhere";
  const struct {
    const char* name;
    std::function<void()> make;
    bool kept;
  } cases[] = {
      {"older file", [&] { WriteTextFile(bak, "older, and longer than the file"); }, true},
      {"empty file", [&] { WriteTextFile(bak, ""); }, true},
      {"link elsewhere", [&] { ASSERT_EQ(symlink("elsewhere", bak.c_str()), 0); }, true},
      {"link to the file", [&] { ASSERT_EQ(symlink("scene.qmf", bak.c_str()), 0); }, false},
      {"hard link to the file", [&] { ASSERT_EQ(link(path.c_str(), bak.c_str()), 0); }, false},
      {"folder", [&] { ASSERT_EQ(mkdir(bak.c_str(), 0755), 0); }, false},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(bak.c_str(), 0644), 0); }, false},
  };
  for (const auto& c : cases) {
    EmptyFolder(dir);
    rmdir(bak.c_str());
    WriteTextFile(path, "now");
    c.make();
    EXPECT_EQ(KeepBackup(path.c_str(), bak.c_str()), c.kept) << c.name;
    ASSERT_TRUE(ReplaceFileWith(path.c_str(), "next", 4)) << c.name;
    EXPECT_EQ(ReadTextFile(path), "next") << c.name;
    if (c.kept) {
      EXPECT_EQ(ReadTextFile(bak), "now") << c.name;
    }
    for (const std::string& name : FolderNames(dir)) EXPECT_NE(name[0], '.') << c.name << ": " << name;
  }
}

// A save in place (the saver may write the file, not make one in its
// folder) on a disk with room for the new contents but not for a copy of
// the old as well: refused before the file is touched, and said so, naming
// the folder that could not take the copy. The disk is a small tmpfs of
// the child's own, holding the folder and the saver's user folder.
TEST_F(ReplacingTest, AWriteInPlaceWithNoRoomForACopyOfTheOldIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
  const std::string disk = dir + "/disk", oldText(150000, 'o'), newText(300000, 'n');
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const std::string said = WithMountsOfItsOwn([&]() -> std::string {
    // 120 pages: the old file (37), the new contents (74), no copy (37).
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=480k,mode=0755") != 0) return "no tmpfs";
    const std::string tmp = disk + "/tmp", user = disk + "/user", path = disk + "/scene.qmf";
    WriteTextFile(path, oldText);
    if (mkdir(tmp.c_str(), 01777) != 0 || chmod(tmp.c_str(), 01777) != 0 || mkdir(user.c_str(), 0700) != 0 ||
        chown(user.c_str(), 65534, 65534) != 0 || chown(path.c_str(), 65534, 65534) != 0)
      return "set-up failed";
    setenv("TMPDIR", "tmp", 1);  // from the folder: those above are not nobody's to enter
    const std::vector<std::string> before = Sorted(FolderNames(disk));
    const bool refused = AsNobodyIn(disk, [&] {
      setenv("QUILLMERE_USER_FOLDER", "user", 1);
      ReplacingFile file;
      const bool ok = file.Open("scene.qmf") &&
                      WriteAllTo(file.Fd(), newText.data(), newText.size()) && file.Commit();
      return !ok && file.InPlace() && !file.Damaged() && errno == ENOSPC &&
             std::string(SaveErrorText(errno)) ==
                 "user/save copies cannot take a copy of the old contents: No space left on device";
    });
    std::string what = refused ? "refused for want of room" : "not refused as it should be";
    what += ReadTextFile(path) == oldText ? ", the old file whole" : ", the old file changed";
    what += Sorted(FolderNames(disk)) == before ? ", nothing beside" : ", something beside";
    return what;
  });
  if (said.rfind("no ", 0) == 0) GTEST_SKIP() << said;
  EXPECT_EQ(said, "refused for want of room, the old file whole, nothing beside");
}


// A file in a shared folder written in place (another user's that the
// saver may write, or one with two names), whatever its group, mode and
// ACL: the copy of its old contents (here left as a kill would leave it)
// is made nowhere beside it, only among the saver's copies, the saver's own
// file (0600) in a folder only the saver may enter (0700).
TEST_F(ReplacingTest, ACopyAsideIsKeptWhereOnlyTheSaverMayReadIt) {
  const gid_t shared = 100;
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // The owner rw-, the owning group ---, the mask rw-, others ---: the
  // mode's group bits (the mask) say rw- though the group may not read.
  std::string groupDenied;
  for (const uint32_t v : {2u, 0x01u | (6u << 16), ~0u, 0x04u, ~0u, 0x10u | (6u << 16), ~0u, 0x20u, ~0u})
    for (int i = 0; i < 4; ++i) groupDenied.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  const struct {
    const char* name;
    bool another;  // the file is root's and the saver nobody (only as root)
    mode_t mode;
    bool acl;
  } cases[] = {
      {"another's, the project's group", true, 0664, false},
      {"another's, open to all", true, 0666, false},
      {"two names, the group denied by the ACL", false, 0660, true},
  };
  for (const auto& c : cases) {
    if (c.another && geteuid() != 0) continue;  // needs root to make a file of another user
    EmptyFolder(dir);
    EmptySaversCopies();
    const std::string path = dir + "/scene.qmf";
    WriteTextFile(path, "old");
    if (!c.another) {
      ASSERT_EQ(link(path.c_str(), (dir + "/other.qmf").c_str()), 0);
    }
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), c.another ? 0 : kNobody, shared), 0);
    }
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.acl && setxattr(path.c_str(), "system.posix_acl_access", groupDenied.data(), groupDenied.size(), 0) != 0)
      continue;  // no ACLs here
    const std::vector<std::string> before = Sorted(FolderNames(dir));
    EXPECT_TRUE(SaveKilledKeepingItsCopy(dir, "scene.qmf", "new", shared)) << c.name;
    EXPECT_EQ(ReadTextFile(path), "new") << c.name;
    EXPECT_EQ(Sorted(FolderNames(dir)), before) << c.name;
    const std::vector<std::string> copies = SaversCopyNames();
    ASSERT_EQ(copies.size(), 1u) << c.name;
    struct stat st {}, folder{};
    const std::string copy = SaversCopies() + "/" + copies[0];
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    ASSERT_EQ(stat(SaversCopies().c_str(), &folder), 0);
    const uid_t saver = geteuid() == 0 ? kNobody : geteuid();
    EXPECT_EQ(st.st_uid, saver) << c.name;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.name;
    EXPECT_EQ(folder.st_uid, saver) << c.name;
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << c.name;
    ASSERT_EQ(stat((SaversCopies() + "/" + copies[0].substr(0, copies[0].find('/'))).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_uid, saver) << c.name;
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << c.name;
    EXPECT_EQ(ReadTextFile(copy), "old") << c.name;
  }
  EmptySaversCopies();
}

// A colleague plants a name the save makes beside the saver's file, in a
// folder both may write: a link to the saver's private file in a folder the
// colleague cannot enter, or a file of the colleague's (with a second name
// of its own). Each maker of such a name replaces what is there with a new
// file of the saver's, never following the link or writing through the
// file: the private file and the colleague's keep their contents.
TEST_F(ReplacingTest, ANamePlantedWhereTheSaveMakesOneIsReplacedNeverFollowed) {
  const std::string privateFolder = MakeUniqueDir(ScratchFolder(), "private"),
                    notes = privateFolder + "/notes.txt";
  WriteTextFile(notes, "private notes");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(privateFolder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(notes.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(privateFolder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  const struct {
    const char* name;
    const char* made;
    bool twoNames;  // the file has a second name, so a backup is a copy
    std::function<bool()> make;
    const char* holds;
  } makers[] = {
      {"backup, a second name", "scene.qmf.bac", false,
       [] { return KeepBackup("scene.qmf", "scene.qmf.bac"); }, "old"},
      {"backup, a copy", "scene.qmf.bac", true, [] { return KeepBackup("scene.qmf", "scene.qmf.bac"); }, "old"},
      {"written beside", "scene.qmf.new", false,
       [] { return ReplaceMadeName("scene.qmf.new", "fresh", 5, "scene.qmf"); }, "fresh"},
  };
  const struct {
    const char* name;
    bool link;
  } planted[] = {{"a link to a private file", true}, {"a colleague's file", false}};
  for (const auto& m : makers)
    for (const auto& p : planted) {
      const std::string what = std::string(m.name) + ", " + p.name, made = dir + "/" + m.made,
                        path = dir + "/scene.qmf", theirs = dir + "/theirs";
      EmptyFolder(dir);
      WriteTextFile(path, "old");
      if (m.twoNames) {
        ASSERT_EQ(link(path.c_str(), (dir + "/other.qmf").c_str()), 0);
      }
      if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
      }
      if (p.link) {
        ASSERT_EQ(symlink(notes.c_str(), made.c_str()), 0);
      } else {
        WriteTextFile(made, "planted");
        ASSERT_EQ(chmod(made.c_str(), 0666), 0);
        ASSERT_EQ(link(made.c_str(), theirs.c_str()), 0);
      }
      EXPECT_TRUE(AsNobodyIn(dir, m.make)) << what;
      EXPECT_EQ(ReadTextFile(notes), "private notes") << what;
      EXPECT_EQ(ReadTextFile(path), "old") << what;
      struct stat st {};
      ASSERT_EQ(lstat(made.c_str(), &st), 0) << what;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
      EXPECT_EQ(st.st_uid, geteuid() == 0 ? kNobody : geteuid()) << what;
      EXPECT_EQ(ReadTextFile(made), m.holds) << what;
      if (!p.link) {
        EXPECT_EQ(ReadTextFile(theirs), "planted") << what;
      }
    }
}

// The name a copy aside of `base` had beside it in earlier versions, which
// anyone who sees the folder can form: "." NAME "." the FNV-1a hash of NAME
// ".old-" sixteen hex digits "-" six letters.
std::string OldStyleCopyName(const std::string& base) {
  uint32_t h = 2166136261u;
  for (const char c : base) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", h);
  return "." + base + "." + hash + ".old-0123456789abcdef-Ab12Cd";
}

// Another user plants what looks like a copy aside of the saver's file beside
// it: no open's look or save of the file offers it as the file's earlier
// contents, takes it over or removes it.
TEST_F(ReplacingTest, ACopyPlantedBesideTheFileIsNeverBelieved) {
  const std::string path = dir + "/scene.qmf", planted = dir + "/" + OldStyleCopyName("scene.qmf");
  EmptyMyCopies();
  WriteTextFile(path, "mine");
  ASSERT_EQ(link(path.c_str(), (dir + "/other.qmf").c_str()), 0);  // so that it is written in place
  WriteTextFile(planted, "planted");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(planted.c_str(), kNobody, kNobody), 0);
  }
  const std::vector<std::string> before = Sorted(FolderNames(dir));
  EXPECT_EQ(CheckCutSaves(path.c_str()), std::vector<std::string>{});
  ReplacingFile file;
  ASSERT_TRUE(file.Open(path.c_str()));
  ASSERT_TRUE(WriteAllTo(file.Fd(), "saved", 5) && file.Commit());
  EXPECT_EQ(ReadTextFile(path), "saved");
  EXPECT_EQ(ReadTextFile(planted), "planted");
  EXPECT_EQ(Sorted(FolderNames(dir)), before);
  EXPECT_EQ(MyCopyNames(), std::vector<std::string>{});
}

// A write in place in the saver's own folder that takes no new file needs
// no TMPDIR: with none, it saves. Where the saver's user folder cannot hold
// the new contents or the copy of the old, it is refused, the file as it
// was, and the reason names that folder.
TEST_F(ReplacingTest, AWriteInPlaceNeedsOnlyTheUserFolder) {
  const std::string path = dir + "/scene.qmf", notAFolder = ScratchPath("not-a-folder");
  WriteTextFile(notAFolder, "");
  const struct {
    const char* name;
    const char* tmpdir;
    const char* userFolder;  // null: the saver's own
    const char* said;        // null: saved
  } cases[] = {
      {"TMPDIR missing", "/nowhere/at/all", nullptr, nullptr},
      {"the user folder a file", nullptr, "not-a-folder/user",
       "/not-a-folder/user/save copies cannot take the new contents: Not a directory"},
  };
  for (const auto& c : cases) {
    chmod(dir.c_str(), 0755);
    EmptyFolder(dir);
    WriteTextFile(path, "old");
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const Said said = AsSaverIn(dir, [&] {
      if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
      if (c.userFolder) setenv("QUILLMERE_USER_FOLDER", ScratchPath(c.userFolder).c_str(), 1);
      errno = 0;
      return ReplaceFileWith("scene.qmf", "new", 3) ? std::string("saved") : std::string(SaveErrorText(errno));
    });
    chmod(dir.c_str(), 0755);
    ASSERT_EQ(said.status, 0) << c.name;
    if (c.said) {
      EXPECT_EQ(said.text, ScratchFolder() + c.said) << c.name;
    } else {
      EXPECT_EQ(said.text, "saved") << c.name;
    }
    EXPECT_EQ(ReadTextFile(path), c.said ? "old" : "new") << c.name;
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"scene.qmf"}) << c.name;
  }
}

// A save written in place, killed at each of its steps, then saved again:
// the second save sweeps what the first left (a temporary of a copy aside
// cut short included), and the copies it kept, the file whole again.
TEST_F(ReplacingTest, ASaveAfterAKilledSaveInPlaceSweepsWhatItLeft) {
  const std::string oldText(150000, 'o'), newText(200001, 'n');
  const std::string path = dir + "/scene.qmf", other = dir + "/other.qmf";
  bool completed = false;
  EmptyMyCopies();
  for (int n = 1; !completed && n < 200; ++n) {
    EmptyFolder(dir);
    WriteTextFile(path, oldText);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      gKillAt = n;
      gSteps = 0;
      SetReplacingStepHook(KillAtStep);
      _exit(ReplaceFileWith(path.c_str(), newText.data(), newText.size()) ? 0 : 1);
    }
    const int status = WaitForChild(child, 60);
    ASSERT_TRUE(status == 0 || status == 128 + SIGKILL) << "step " << n << ": " << status;
    completed = status == 0;
    ReplacingFile again;
    ASSERT_TRUE(again.Open(path.c_str()) && WriteAllTo(again.Fd(), "again", 5)) << "step " << n;
    ASSERT_TRUE(again.Commit()) << "step " << n;
    EXPECT_EQ(ReadTextFile(other), "again") << "step " << n;
    EXPECT_EQ(Sorted(FolderNames(dir)), Sorted({"other.qmf", "scene.qmf"})) << "step " << n;
    // Saved whole again: nothing a killed save kept of it stays.
    EXPECT_EQ(AllIn(MyCopies()), std::vector<std::string>{}) << "step " << n;
    EmptyMyCopies();
  }
  EXPECT_TRUE(completed);
}

// The saver's own read-only file, with a user attribute (a browser's
// origin) and without: each writer that replaces a read-only file saves it
// and keeps its mode and attribute; the scene's save refuses it, as a
// read-only scene is the user's way of keeping it.
TEST_F(ReplacingTest, AReadOnlyFileWithAUserAttributeIsSavedAndKeepsBoth) {
  const std::string probe = dir + "/probe";
  WriteTextFile(probe, "");
  if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "no user attributes here";
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
  }
  static const char kOrigin[] = "user.xdg.origin.url", kUrl[] = "https://example.invalid/plate.exr";
  for (const Writer& w : kWriters) {
    for (const bool attribute : {true, false}) {
      const std::string name = std::string(attribute ? "marked-" : "plain-") + w.name,
                        path = dir + "/" + name;
      WriteTextFile(path, "old");
      if (attribute) {
        ASSERT_EQ(setxattr(path.c_str(), kOrigin, kUrl, std::strlen(kUrl), 0), 0);
      }
      if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
      }
      ASSERT_EQ(chmod(path.c_str(), 0444), 0);
      const bool refused = w.save == BySceneSave;
      EXPECT_EQ(
          AsNobodyIn(dir, [&] { return w.save(name, "new") || (refused && errno == EACCES); }),
          true)
          << name;
      EXPECT_EQ(ReadTextFile(path), refused ? "old" : "new") << name;
      EXPECT_EQ(ModeOf(path), 0444u) << name;
      EXPECT_EQ(Attribute(path, kOrigin), attribute ? kUrl : "(none)") << name;
    }
  }
}

// A default ACL in the form the kernel keeps: the owner rwx, user `uid`
// rwx, the owning group r-x, the mask rwx, others r-x.
std::string DefaultAcl(uint32_t uid) {
  std::string acl = NamedUserAcl(uid);
  for (size_t at = 4; at < acl.size(); at += 8)
    acl[at + 2] = static_cast<char>(acl[at + 2] | 1);  // x for all
  return acl;
}

// A new file, by each writer, gets what open(O_CREAT, 0666) gives a file in
// its folder: the umask's mode, or in a folder with a default ACL (which
// the system applies instead of the umask) that ACL, a collaborator rw-.
TEST_F(ReplacingTest, ANewFileGetsWhatTheFolderGivesANewFile) {
  const struct {
    const char* name;
    mode_t umask;
    bool defaultAcl;
  } cases[] = {{"umask 022", 022, false}, {"umask 077", 077, false}, {"default ACL", 022, true}};
  for (const auto& c : cases) {
    const std::string folder = MakeScratchDir("newmode");
    if (c.defaultAcl) {
      const std::string acl = DefaultAcl(65534);
      if (setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0) {
        std::printf("no default ACLs here: %s skipped\n", c.name);
        continue;
      }
    }
    umask(c.umask);
    const std::string touched = folder + "/touched";
    const int made = open(touched.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(made, 0);
    close(made);
    for (const Writer& w : kWriters) {
      const std::string path = folder + "/" + w.name;
      ASSERT_TRUE(w.save(path, "new")) << c.name << ", " << w.name;
      EXPECT_EQ(ModeOf(path), ModeOf(touched)) << c.name << ", " << w.name;
      EXPECT_EQ(Attribute(path, "system.posix_acl_access"),
                Attribute(touched, "system.posix_acl_access"))
          << c.name << ", " << w.name;
    }
    umask(022);
  }
}

// How a file system that holds no modes answers fchmod: a FAT stick through
// FUSE with ENOSYS, the kernel's vfat with EPERM.
int gModeError = 0;
int FailTheMode(const char* step) { return std::strcmp(step, "mode") ? 0 : gModeError; }

// Such a file system fails no save for the mode it cannot hold, new file or
// old, by any writer; a mode that fails for another reason fails the save.
TEST_F(ReplacingTest, AFileSystemThatHoldsNoModesStillSaves) {
  const struct {
    const char* name;
    int error;
    bool exists;
    bool saved;
  } cases[] = {
      {"FUSE, new file", ENOSYS, false, true},   {"FUSE, old file", ENOSYS, true, true},
      {"vfat, new file", EPERM, false, true},    {"vfat, old file", EPERM, true, true},
      {"I/O error, old file", EIO, true, false},
  };
  SetReplacingStepHook(FailTheMode);
  for (const auto& c : cases) {
    gModeError = c.error;
    for (const Writer& w : kWriters) {
      const std::string folder = MakeTempDir("nomodes"), path = folder + "/" + w.name;
      if (c.exists) WriteTextFile(path, "old");
      EXPECT_EQ(w.save(path, "new"), c.saved) << c.name << ", " << w.name;
      EXPECT_EQ(ReadTextFile(path), c.saved    ? "new"
                                    : c.exists ? "old"
                                               : "")
          << c.name << ", " << w.name;
      EXPECT_EQ(FolderNames(folder).size(), c.saved || c.exists ? 1u : 0u)
          << c.name << ", " << w.name;
    }
  }
  SetReplacingStepHook(nullptr);
}

// The same with a FAT stick of its own, made and mounted at `at` (fusefat,
// as a user's stick is).
std::string OnAFatStick(const std::string& at, const std::function<std::string()>& fn) {
  const std::string image = at + ".img";
  if (system(("truncate -s 4M '" + image + "' && mkfs.vfat '" + image + "' >/dev/null 2>&1")
                 .c_str()) != 0)
    return "no mkfs.vfat";
  return OnFuseMount(at, {"fusefat", "-f", "-o", "rw+", image, at}, fn);
}

// A FAT stick through FUSE holds no modes: every writer saves a new file
// and an old one there, and the old keeps what the stick shows as its mode.
TEST_F(ReplacingTest, AFatStickThroughFuseTakesEverySave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a stick";
  const std::string stick = dir + "/stick";
  const std::string said = OnAFatStick(stick, [&] {
    std::string wrong;
    for (const Writer& w : kWriters) {
      const std::string fresh = stick + "/new " + w.name, old = stick + "/old " + w.name;
      WriteTextFile(old, "old");
      const mode_t before = ModeOf(old);
      if (!w.save(fresh, "new")) wrong += std::string(" new file by ") + w.name + ": " + std::strerror(errno);
      if (!w.save(old, "replaced")) wrong += std::string(" old file by ") + w.name + ": " + std::strerror(errno);
      if (ReadTextFile(fresh) != "new" || ReadTextFile(old) != "replaced" || ModeOf(old) != before)
        wrong += std::string(" contents or mode by ") + w.name;
    }
    if (FolderNames(stick).size() != 2 * std::size(kWriters)) wrong += " something left beside";
    return wrong;
  });
  if (said.rfind("no ", 0) == 0) GTEST_SKIP() << said;
  EXPECT_EQ(said, "saved");
}

// A folder mounted read-only (a bind mount of the child's own): every
// writer refuses an old file, one with two names and a new one, saying the
// file system is read-only (not that the file is), and leaves all as it was.
TEST_F(ReplacingTest, AReadOnlyMountRefusesEverySaveAndSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a folder";
  const std::string folder = dir + "/shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  WriteTextFile(folder + "/old", "old");
  WriteTextFile(folder + "/two", "old");
  ASSERT_EQ(link((folder + "/two").c_str(), (folder + "/two too").c_str()), 0);
  const std::vector<std::string> names = Sorted(FolderNames(folder));
  const std::string said = WithMountsOfItsOwn([&]() -> std::string {
    if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return "no read-only bind mount";
    std::string wrong;
    for (const Writer& w : kWriters)
      for (const char* name : {"old", "two", "new"}) {
        errno = 0;
        if (w.save(folder + "/" + name, "new") || errno != EROFS)
          wrong += std::string(" ") + w.name + " of " + name + ": " + std::strerror(errno) + ";";
      }
    return wrong.empty() ? "all refused" : wrong;
  });
  if (said.rfind("no ", 0) == 0) GTEST_SKIP() << said;
  EXPECT_EQ(said, "all refused");
  EXPECT_EQ(ReadTextFile(folder + "/old"), "old");
  EXPECT_EQ(ReadTextFile(folder + "/two"), "old");
  EXPECT_EQ(Sorted(FolderNames(folder)), names);
}

// A folder inside `base` whose path is `length` bytes long, made.
std::string FolderOfLength(const std::string& base, size_t length) {
  std::string folder = base;
  while (folder.size() < length) {
    const size_t left = length - folder.size();
    folder += "/" + std::string(left > 300 ? 200 : left - 1, 'd');
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0) << folder.size();
  }
  return folder;
}

// Paths up to PATH_MAX's last byte, though the temporary's would be longer:
// each writer saves a new file, an old one and one written in place.
TEST_F(ReplacingTest, APathNearPathMaxIsSaved) {
  const size_t kName = 230;
  for (const size_t length : {size_t{4075}, size_t{4085}, size_t{PATH_MAX - 1}}) {
    const std::string folder = FolderOfLength(MakeTempDir("long"), length - 1 - kName);
    for (const char* way : {"new", "old", "in place"}) {
      for (const Writer& w : kWriters) {
        EmptyFolder(folder);
        const std::string tag =
            std::string(way) + " " + w.name + ", " + std::to_string(length) + " bytes";
        const std::string path = folder + "/" + std::string(kName, 'f');
        ASSERT_EQ(path.size(), length);
        std::vector<std::string> names = {path.substr(folder.size() + 1)};
        if (std::strcmp(way, "new")) WriteTextFile(path, "old");
        if (!std::strcmp(way, "in place")) {
          ASSERT_EQ(link(path.c_str(), (folder + "/other").c_str()), 0);
          names.push_back("other");
        }
        EXPECT_TRUE(w.save(path, "new")) << tag << ": " << std::strerror(errno);
        EXPECT_EQ(ReadTextFile(path), "new") << tag;
        EXPECT_EQ(Sorted(FolderNames(folder)), Sorted(names)) << tag;
      }
    }
  }
}

// A file another program holds locked while it writes it: the save in
// place waits, then is refused without touching the file, and says why.
TEST_F(ReplacingTest, AFileAnotherProgramHoldsLockedIsRefusedAndSaid) {
  const std::string path = dir + "/scene.qmf", other = dir + "/other.qmf";
  WriteTextFile(path, "old");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  const std::vector<std::string> names = Sorted(FolderNames(dir));
  std::string said;
  bool damaged = true;
  {
    LockHolder another(path);
    ASSERT_TRUE(another.Held());
    ReplacingFile file;
    ASSERT_TRUE(file.Open(path.c_str()) && WriteAllTo(file.Fd(), "new", 3));
    EXPECT_FALSE(file.Commit());
    said = SaveErrorText(errno);
    damaged = file.Damaged();
  }
  EXPECT_FALSE(damaged);
  EXPECT_NE(said.find("another program is writing the file"), std::string::npos) << said;
  EXPECT_EQ(ReadTextFile(path), "old");
  EXPECT_EQ(Sorted(FolderNames(dir)), names);
}

// What `fn` says in the error log, read back once it is done.
std::string LoggedBy(const std::function<void()>& fn) {
  const std::string path = MakeTempDir("log") + "/log.txt";
  ErrorLog log;
  ErrorLog::InitAt(&log, path.c_str(), false);
  ErrorLog* saved = TheErrorLog;
  TheErrorLog = &log;
  fn();
  ErrorLog::Flush(&log);
  TheErrorLog = saved;
  return ReadTextFile(path);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A file system with no locks to give (an NFS mount without its lock
// service) answers every flock with `gLockError`.
int gLockError = 0;
int NoLocks(int) { return gLockError; }

// Fails the first step named `gFailStep` of each save.
const char* gFailStep = "";
bool gFailed = false;
int FailTheFirst(const char* step) {
  if (gFailed || std::strcmp(step, gFailStep)) return 0;
  gFailed = true;
  return EIO;
}

// Where flock answers ENOLCK, ENOSYS or EOPNOTSUPP, every writer saves a
// new file, an old one and one written in place (not refused as held by
// another program), and leaves nothing beside it, nor when a later step
// fails; that such saves go without the lock is said once. A lock that
// fails otherwise fails the save, the file as it was and nothing beside.
TEST_F(ReplacingTest, WhereNoLockCanBeHadEverySaveLandsAndLeavesNothing) {
  const struct {
    const char* way;
    const char* failStep;  // a step whose failure leaves the file as it was
  } kWays[] = {{"new", "rename"}, {"old", "rename"}, {"in place", "truncate"}};
  const struct {
    int error;
    bool lands;
  } kLocks[] = {{ENOLCK, true}, {ENOSYS, true}, {EOPNOTSUPP, true}, {ENOMEM, false}};
  const std::string said = LoggedBy([&] {
    SetReplacingLockHook(NoLocks);
    for (const auto& lock : kLocks) {
      gLockError = lock.error;
      for (const auto& way : kWays) {
        for (const Writer& w : kWriters) {
          const std::string tag = std::string(std::strerror(lock.error)) + ", " + way.way + ", " + w.name;
          const std::string folder = MakeTempDir("nolocks"), path = folder + "/scene.qmf";
          std::vector<std::string> names = {"scene.qmf"};
          const bool exists = std::strcmp(way.way, "new") != 0;
          if (exists) WriteTextFile(path, "old");
          if (!std::strcmp(way.way, "in place")) {
            ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
            names.push_back("other.qmf");
          }
          errno = 0;
          if (!lock.lands) {
            EXPECT_FALSE(w.save(path, "new")) << tag;
            EXPECT_EQ(ReadTextFile(path), exists ? "old" : "") << tag;
            EXPECT_EQ(Sorted(FolderNames(folder)), exists ? Sorted(names) : std::vector<std::string>{}) << tag;
            continue;
          }
          EXPECT_TRUE(w.save(path, "new")) << tag << ": " << std::strerror(errno);
          EXPECT_EQ(ReadTextFile(path), "new") << tag;
          EXPECT_EQ(Sorted(FolderNames(folder)), Sorted(names)) << tag;
          gFailStep = way.failStep;
          gFailed = false;
          SetReplacingStepHook(FailTheFirst);
          EXPECT_FALSE(w.save(path, "lost")) << tag;
          SetReplacingStepHook(nullptr);
          EXPECT_EQ(ReadTextFile(path), "new") << tag << ", failed";
          EXPECT_EQ(Sorted(FolderNames(folder)), Sorted(names)) << tag << ", failed";
        }
      }
    }
    SetReplacingLockHook(nullptr);
  });
  EXPECT_EQ(Occurrences(said, "saved without a lock"), 1u) << said;
}

// What a save killed before it gave its file the mode leaves beside
// `path`: its private temporary, whose lock went with the killed process.
int KillAtTheAttributes(const char* step) {
  if (!std::strcmp(step, "attributes")) raise(SIGKILL);
  return 0;
}
// The names beside `path` once a save of it is killed where `kill` kills it.
std::vector<std::string> LeaveAKilledSave(const std::string& folder, const std::string& path,
                                          int (*kill)(const char*) = KillAtTheAttributes) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    SetReplacingStepHook(kill);
    _exit(ReplaceFileWith(path.c_str(), "new", 3) ? 0 : 1);
  }
  EXPECT_EQ(WaitForChild(child, 60), 128 + SIGKILL);
  return Sorted(FolderNames(folder));
}

long gFsType = 0;
long FsTypeIs(int) { return gFsType; }

// A killed save's temporary whose free lock proves nothing (a network file
// system or FUSE: another machine's save may hold it; or no locks at all)
// is left by every sweep; where locks are the machine's own, it goes.
TEST_F(ReplacingTest, ASweepLeavesATemporaryWhoseLockCannotProveItAbandoned) {
  const struct {
    const char* name;
    long type;
    int lockError;
    bool removed;
  } kCases[] = {
      {"ext4", 0xEF53, 0, true},          {"FUSE (sshfs)", 0x65735546, 0, false},
      {"NFS", 0x6969, 0, false},          {"SMB2", 0xFE534D42, 0, false},
      {"CIFS", 0xFF534D42, 0, false},     {"9p", 0x01021997, 0, false},
      {"ext4, ENOLCK", 0xEF53, ENOLCK, false}, {"ext4, ENOSYS", 0xEF53, ENOSYS, false},
      {"ext4, EOPNOTSUPP", 0xEF53, EOPNOTSUPP, false},
  };
  const struct {
    const char* name;
    std::function<void(const std::string& folder, const std::string& path)> sweep;
  } kSweeps[] = {
      {"an open's", [](const std::string&, const std::string& path) { ReplacingFile f; f.Open(path.c_str()); }},
      {"RemoveStaleTempsBeside", [](const std::string&, const std::string& path) { RemoveStaleTempsBeside(path.c_str()); }},
      {"RemoveStaleTempsIn", [](const std::string& folder, const std::string&) { RemoveStaleTempsIn(folder.c_str()); }},
      {"RemoveLeftoverTemps", [](const std::string&, const std::string& path) { RemoveLeftoverTemps(path.c_str()); }},
  };
  SetReplacingFsTypeHook(FsTypeIs);
  for (const auto& c : kCases) {
    for (const auto& sweep : kSweeps) {
      const std::string tag = std::string(c.name) + ", " + sweep.name;
      const std::string folder = MakeTempDir("sweep"), path = folder + "/scene.qmf";
      WriteTextFile(path, "old");
      const std::vector<std::string> left = LeaveAKilledSave(folder, path);
      ASSERT_EQ(left.size(), 2u) << tag;
      gFsType = c.type;
      gLockError = c.lockError;
      SetReplacingLockHook(NoLocks);
      sweep.sweep(folder, path);
      SetReplacingLockHook(nullptr);
      EXPECT_EQ(Sorted(FolderNames(folder)), c.removed ? std::vector<std::string>{"scene.qmf"} : left) << tag;
      EXPECT_EQ(ReadTextFile(path), "old") << tag;
    }
  }
  SetReplacingFsTypeHook(nullptr);
}

// A save in place killed right after its copy of the old contents is named:
// the copy is left in the user folder for the next look.
bool gCopyNamed = false;
int KillOnceTheCopyAsideIsNamed(const char* step) {
  if (gCopyNamed) raise(SIGKILL);
  gCopyNamed = !std::strcmp(step, "name copy aside");
  return 0;
}

// The look for cut saves leaves a copy aside whose free lock proves nothing
// (a user folder on a network file system or FUSE, or no locks at all) as
// it is; where locks are the machine's own, the copy of a file still whole
// goes.
TEST_F(ReplacingTest, TheLookForCutSavesLeavesACopyWhoseLockCannotProveItAbandoned) {
  const struct {
    const char* name;
    long type;
    int lockError;
    bool judged;
  } kCases[] = {
      {"ext4", 0xEF53, 0, true},
      {"FUSE (sshfs)", 0x65735546, 0, false},
      {"NFS", 0x6969, 0, false},
      {"ext4, ENOLCK", 0xEF53, ENOLCK, false},
  };
  SetReplacingFsTypeHook(FsTypeIs);
  for (const auto& c : kCases) {
    EmptyMyCopies();
    const std::string folder = MakeTempDir("look"), path = folder + "/scene.qmf";
    WriteTextFile(path, "old");
    ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
    LeaveAKilledSave(folder, path, KillOnceTheCopyAsideIsNamed);
    const std::vector<std::string> copies = MyCopyNames();
    ASSERT_EQ(copies.size(), 1u) << c.name;
    gFsType = c.type;
    gLockError = c.lockError;
    SetReplacingLockHook(NoLocks);
    EXPECT_TRUE(CheckCutSaves(path.c_str()).empty()) << c.name;
    SetReplacingLockHook(nullptr);
    EXPECT_EQ(MyCopyNames(), c.judged ? std::vector<std::string>{} : copies) << c.name;
    EXPECT_EQ(ReadTextFile(path), "old") << c.name;
  }
  SetReplacingFsTypeHook(nullptr);
}

// A FUSE mount that refuses chmod (EPERM) or answers it and keeps the mode
// it had, but takes a mode at a file's creation: a new file gets what
// `touch` gives there, an old one keeps its mode, and one that can only be
// had under the umask is saved and said.
TEST_F(ReplacingTest, WhereChmodIsRefusedOrIgnoredAFileKeepsItsModeOrItIsSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount through FUSE";
  for (const char* option : {"--chmod-deny", "--chmod-ignore"}) {
    const std::string source = dir + "/source" + option, at = dir + "/at" + option;
    const std::string said = OnBindfs(source, at, {option}, [&] {
      std::string wrong;
      const std::string logged = LoggedBy([&] {
        for (const Writer& w : kWriters) {
          const std::string fresh = at + "/new " + w.name, old = at + "/old " + w.name,
                            group = at + "/group " + w.name;
          WriteTextFile(old, "old");
          WriteTextFile(group, "old");
          if (chmod((source + "/group " + w.name).c_str(), 0664) != 0) wrong += " no chmod of the source;";
          const bool saved = w.save(fresh, "new") && w.save(old, "new") && w.save(group, "new");
          if (!saved) wrong += std::string(" ") + w.name + ": " + std::strerror(errno) + ";";
          char modes[64];
          std::snprintf(modes, sizeof modes, "%04o %04o %04o", ModeOf(fresh), ModeOf(old), ModeOf(group));
          if (std::strcmp(modes, "0644 0644 0644")) wrong += std::string(" ") + w.name + ": " + modes + ";";
          if (ReadTextFile(fresh) != "new" || ReadTextFile(old) != "new" || ReadTextFile(group) != "new")
            wrong += std::string(" ") + w.name + ": contents;";
        }
      });
      if (Occurrences(logged, "but with mode 0644, not 0664") != std::size(kWriters)) wrong += " said: " + logged;
      if (Occurrences(logged, "not 0644") != 0) wrong += " said of a kept mode: " + logged;
      if (FolderNames(at).size() != 3 * std::size(kWriters)) wrong += " something left beside";
      return wrong;
    });
    if (said.rfind("no ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "saved") << option;
  }
}

// A FUSE mount whose attributes cannot be written (bindfs --xattr-ro): the
// user's own file with a user attribute is saved by every writer, the note
// lost as on a file system that holds none; one with an ACL is saved
// without it, and said, its mode granting no one more than the ACL did
// (user nobody had rw-, the owning group r--: both r-- now, not the mask's
// rw-).
TEST_F(ReplacingTest, AnAttributeOrAclTheFileSystemWillNotWriteIsLeftOutAndSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount through FUSE";
  const std::string source = dir + "/source", at = dir + "/at";
  const std::string said = OnBindfs(source, at, {"--xattr-ro"}, [&]() -> std::string {
    const std::string probe = source + "/probe", acl = NamedUserAcl(65534);
    WriteTextFile(probe, "");
    if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0 ||
        setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      return "no attributes and ACLs in the source folder";
    unlink(probe.c_str());
    std::string wrong;
    const std::string logged = LoggedBy([&] {
      for (const Writer& w : kWriters) {
        const std::string noted = std::string("noted ") + w.name, guarded = std::string("guarded ") + w.name;
        WriteTextFile(source + "/" + noted, "old");
        WriteTextFile(source + "/" + guarded, "old");
        if (setxattr((source + "/" + noted).c_str(), "user.origin", "shot 12", 7, 0) != 0 ||
            setxattr((source + "/" + guarded).c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
          wrong += " set-up failed;";
          continue;
        }
        if (!w.save(at + "/" + noted, "new") || ReadTextFile(at + "/" + noted) != "new")
          wrong += std::string(" ") + noted + ": " + std::strerror(errno) + ";";
        if (!w.save(at + "/" + guarded, "new") || ReadTextFile(at + "/" + guarded) != "new")
          wrong += std::string(" ") + guarded + ": " + std::strerror(errno) + ";";
        if (ModeOf(source + "/" + guarded) != 0644)
          wrong += std::string(" ") + guarded + ": mode " + std::to_string(ModeOf(source + "/" + guarded)) + ";";
      }
    });
    if (Occurrences(logged, "is saved, but without its ACL") != std::size(kWriters) ||
        Occurrences(logged, "mode 0644 gives them") != std::size(kWriters))
      wrong += " said: " + logged;
    if (FolderNames(at).size() != 2 * std::size(kWriters)) wrong += " something left beside";
    return wrong;
  });
  if (said.rfind("no ", 0) == 0) GTEST_SKIP() << said;
  EXPECT_EQ(said, "saved");
}

// The seam refuses the first fsync or close of a save named `gSyncWhat`
// with `gSyncError`, as a disk that fails answers.
const char* gSyncWhat = "";
int gSyncError = 0, gSyncSeen = 0;
int RefuseSync(const char* what) { return std::strcmp(what, gSyncWhat) == 0 && gSyncSeen++ == 0 ? gSyncError : 0; }

// Every fsync and close that proves a save on the disk fails in turn, each
// with EIO, ENOSPC and EDQUOT, on each way a save goes: before the file
// takes the new contents it is as it was; after (the close or the folder's
// flush past the rename, the close of a file written in place, a batch's
// folders at its end, a rename of the caller's own) the save fails saying
// the file is saved but not confirmed on the disk. A copy aside that is not
// confirmed refuses the write in place. Nothing is left beside the file or
// among the copies.
TEST_F(ReplacingTest, EveryFailedSyncOrCloseIsSaidAndACopyNotOnTheDiskRefusesTheWrite) {
  const std::string unconfirmed = "saved, but the system could not confirm that it reached the disk: ";
  const std::string copies = MyCopies() + " cannot take a copy of the old contents: ";
  const struct {
    const char* way;
    const char* what;
    bool lands;          // the file has the new contents
    const std::string* said;  // how SaveErrorText starts (null: the system's words alone)
  } kCases[] = {
      {"rename", "sync", false, nullptr},
      {"rename", "close", true, &unconfirmed},
      {"rename", "sync folder", true, &unconfirmed},
      {"in place", "sync copy aside", false, &copies},
      {"in place", "sync folder", false, &copies},
      {"in place", "sync in place", false, nullptr},
      {"in place", "close in place", true, &unconfirmed},
      {"batch", "sync folder", true, &unconfirmed},
      {"its own rename", "sync folder", true, &unconfirmed},
  };
  SetReplacingSyncHook(RefuseSync);
  for (const auto& c : kCases)
    for (const int error : {EIO, ENOSPC, EDQUOT}) {
      const std::string name = std::string(c.way) + ", " + c.what + ", " + std::strerror(error);
      EmptyMyCopies();
      const std::string folder = MakeTempDir("sync"), path = folder + "/scene.qmf";
      WriteTextFile(path, "old");
      if (!std::strcmp(c.way, "in place")) {
        ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
      }
      const std::vector<std::string> names = Sorted(FolderNames(folder));
      gSyncWhat = c.what;
      gSyncError = error;
      gSyncSeen = 0;
      errno = 0;
      bool saved = false;
      if (!std::strcmp(c.way, "batch")) {
        ReplacingBatch batch;
        saved = ReplaceFileWith(path.c_str(), "new", 3);
        EXPECT_TRUE(saved) << name << ": within the batch, the file is not synced yet";
        saved = saved && batch.End();
      } else if (!std::strcmp(c.way, "its own rename")) {
        WriteTextFile(path + ".new", "new");
        saved = rename((path + ".new").c_str(), path.c_str()) == 0 && SyncFolderOf(path.c_str());
      } else {
        saved = ReplaceFileWith(path.c_str(), "new", 3);
      }
      const int why = errno;
      EXPECT_FALSE(saved) << name;
      EXPECT_EQ(gSyncSeen, 1) << name << ": the call is not made";
      EXPECT_EQ(why, error) << name;
      EXPECT_EQ(SaveUnconfirmed(why), c.lands) << name;
      EXPECT_EQ(std::string(SaveErrorText(why)), (c.said ? *c.said : std::string()) + std::strerror(error)) << name;
      EXPECT_EQ(ReadTextFile(path), c.lands ? "new" : "old") << name;
      EXPECT_EQ(Sorted(FolderNames(folder)), names) << name;
      EXPECT_EQ(AllIn(MyCopies()), std::vector<std::string>{}) << name;
    }
  gSyncWhat = "";
  SetReplacingSyncHook(nullptr);
}

// Sets or clears chattr's append-only attribute of the folder `dir`;
// false where the file system or the user cannot.
bool SetAppendOnly(const std::string& dir, bool on) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  bool ok = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// A folder made append-only (chattr +a: files can be made there, never
// renamed or removed) on the test's own disk: every writer's save of a new
// file and of an old one, and a backup, is refused saying the folder takes
// no rename, before anything is made there. A file written in place (two
// names) renames nothing and is saved.
TEST_F(ReplacingTest, AFolderThatTakesNoRenameRefusesTheSaveAndKeepsNothing) {
  const std::string folder = dir + "/append-only";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (const Writer& w : kWriters) WriteTextFile(folder + "/old " + w.name, "old");
  WriteTextFile(folder + "/linked", "old");
  ASSERT_EQ(link((folder + "/linked").c_str(), (folder + "/linked too").c_str()), 0);
  if (!SetAppendOnly(folder, true)) GTEST_SKIP() << "no append-only attribute here: " << std::strerror(errno);
  const std::vector<std::string> names = Sorted(FolderNames(folder));
  const std::string said = folder + " takes no rename (its attributes make it append-only or immutable): " +
                           std::strerror(EPERM);
  for (const Writer& w : kWriters)
    for (const char* which : {"new ", "old "}) {
      const std::string path = folder + "/" + which + w.name;
      errno = 0;
      EXPECT_FALSE(w.save(path, "new")) << which << w.name;
      EXPECT_EQ(std::string(SaveErrorText(errno)), said) << which << w.name;
    }
  errno = 0;
  EXPECT_FALSE(KeepBackup((folder + "/old scene save").c_str(), (folder + "/old scene save.bac").c_str()));
  EXPECT_EQ(std::string(SaveErrorText(errno)), said);
  EXPECT_TRUE(ReplaceFileWith((folder + "/linked").c_str(), "new", 3)) << std::strerror(errno);
  EXPECT_EQ(Sorted(FolderNames(folder)), names);
  ASSERT_TRUE(SetAppendOnly(folder, false));
  for (const Writer& w : kWriters) EXPECT_EQ(ReadTextFile(folder + "/old " + w.name), "old") << w.name;
  EXPECT_EQ(ReadTextFile(folder + "/linked too"), "new");
}

// A shared sticky folder (1777) where a colleague's file sits at the name
// of the saver's backup: the backup cannot be made, and the reason says
// whose file is there; the colleague's file and the folder stay as they were.
TEST_F(ReplacingTest, ABackupOverAColleaguesFileInAStickyFolderIsRefusedAndSaid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the colleague's file";
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  WriteTextFile(dir + "/s.qmf.bac", "the colleague's");
  WriteTextFile(dir + "/s.qmf", "mine");
  ASSERT_EQ(chown((dir + "/s.qmf").c_str(), kNobody, kNobody), 0);
  const std::vector<std::string> names = Sorted(FolderNames(dir));
  const Said said = AsSaverIn(dir, [&] {
    errno = 0;
    if (KeepBackup("s.qmf", "s.qmf.bac")) return std::string("made");
    return std::string(SaveErrorText(errno));
  });
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.text, std::string("another user's file is there, which the folder's sticky bit keeps from being "
                                   "replaced: ") + std::strerror(EPERM));
  EXPECT_EQ(ReadTextFile(dir + "/s.qmf.bac"), "the colleague's");
  EXPECT_EQ(ReadTextFile(dir + "/s.qmf"), "mine");
  EXPECT_EQ(Sorted(FolderNames(dir)), names);
}

// A save in place killed once the first piece of its new contents is
// written over the file: the file is cut, its copy aside in the index.
int gPiecesAfterTheCopy = -1;
int KillWithTheFileCut(const char* step) {
  if (!std::strcmp(step, "name copy aside")) gPiecesAfterTheCopy = 0;
  if (gPiecesAfterTheCopy >= 0 && !std::strcmp(step, "copy") && ++gPiecesAfterTheCopy == 2) raise(SIGKILL);
  return 0;
}
const std::string kOldScene(150000, 'o'), kNewScene(150000, 'n');  // three pieces each

// `path` (one of two names of one file, holding kOldScene) saved in place
// and killed with the file cut.
void CutASave(const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    SetReplacingStepHook(KillWithTheFileCut);
    _exit(ReplaceFileWith(path.c_str(), kNewScene.data(), kNewScene.size()) ? 0 : 1);
  }
  ASSERT_EQ(WaitForChild(child, 60), 128 + SIGKILL);
  const std::string now = ReadTextFile(path);
  ASSERT_TRUE(now != kOldScene && now != kNewScene) << "not cut";
}

// A cut save is found by what its copy records, the file's identity, as
// well as by its path: told through the name it was saved by, through its
// second name, after the file or its folder is renamed, and through a bind
// mount of its folder (the same file at another path). Each time the
// earlier contents are kept whole where the user sees them, and the index
// keeps nothing.
TEST_F(ReplacingTest, ACutSaveIsToldThroughAnyNameOfItsFile) {
  const struct {
    const char* name;
    // Where the file is looked at after the cut (moving it there), or "" where
    // none can be had here.
    std::function<std::string(const std::string& folder)> lookAt;
    bool mount = false;  // looked at through a bind mount of `folder`
  } kCases[] = {
      {"the name it was saved by", [](const std::string& folder) { return folder + "/scene.qmf"; }},
      {"its second name", [](const std::string& folder) { return folder + "/other.qmf"; }},
      {"the file renamed",
       [](const std::string& folder) {
         return rename((folder + "/scene.qmf").c_str(), (folder + "/renamed.qmf").c_str()) == 0
                    ? folder + "/renamed.qmf"
                    : "";
       }},
      {"its folder renamed",
       [](const std::string& folder) {
         return rename(folder.c_str(), (folder + "-moved").c_str()) == 0 ? folder + "-moved/scene.qmf" : "";
       }},
      {"a bind mount of its folder", [](const std::string& folder) { return folder + "-bound/scene.qmf"; }, true},
      // Another identity at the path now: found by the path alone.
      {"another file put in its place",
       [](const std::string& folder) {
         WriteTextFile(folder + "/put", "another program's");
         return rename((folder + "/put").c_str(), (folder + "/scene.qmf").c_str()) == 0 ? folder + "/scene.qmf" : "";
       }},
  };
  for (const auto& c : kCases) {
    EmptyMyCopies();
    const std::string folder = MakeTempDir("cut"), path = folder + "/scene.qmf";
    WriteTextFile(path, kOldScene);
    ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
    CutASave(path);
    ASSERT_EQ(MyCopyNames().size(), 1u) << c.name;
    const std::string at = c.lookAt(folder);
    ASSERT_FALSE(at.empty()) << c.name;
    std::string said;
    if (!c.mount) {
      for (const std::string& told : CheckCutSaves(at.c_str())) said += ReadTextFile(told) == kOldScene ? "kept;" : "not whole;";
    } else {
      ASSERT_EQ(mkdir((folder + "-bound").c_str(), 0755), 0);
      said = WithMountsOfItsOwn([&] {
        if (mount(folder.c_str(), (folder + "-bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
          return std::string("no bind mount: ") + std::strerror(errno);
        std::string kept;
        for (const std::string& told : CheckCutSaves(at.c_str()))
          kept += ReadTextFile(told) == kOldScene ? "kept;" : "not whole;";
        return kept;
      });
      if (said.rfind("no ", 0) == 0) {
        std::printf("%s: %s\n", c.name, said.c_str());
        continue;
      }
    }
    EXPECT_EQ(said, "kept;") << c.name;
    const std::vector<std::string> left = AllIn(MyCopies());
    ASSERT_EQ(left.size(), 1u) << c.name;
    EXPECT_NE(left[0].find(".before-cut-save-"), std::string::npos) << c.name << ": " << left[0];
  }
  EmptyMyCopies();
}

// A user folder where a copy's free lock proves nothing (a network file
// system, FUSE, no locks at all): the copy of a cut save is offered where
// it is, every look, and never moved or removed; where locks are the
// machine's own it is shown under a name of its own and leaves the index.
TEST_F(ReplacingTest, WhereALockProvesNothingACutSavesCopyIsOfferedAndKept) {
  const struct {
    const char* name;
    long type;
    int lockError;
    bool kept;  // left in the index
  } kCases[] = {
      {"ext4", 0xEF53, 0, false},
      {"FUSE (sshfs)", 0x65735546, 0, true},
      {"NFS", 0x6969, 0, true},
      {"ext4, ENOLCK", 0xEF53, ENOLCK, true},
  };
  SetReplacingFsTypeHook(FsTypeIs);
  for (const auto& c : kCases) {
    EmptyMyCopies();
    const std::string folder = MakeTempDir("offered"), path = folder + "/scene.qmf";
    WriteTextFile(path, kOldScene);
    ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
    gFsType = 0xEF53;
    CutASave(path);
    const std::vector<std::string> copies = MyCopyNames();
    ASSERT_EQ(copies.size(), 1u) << c.name;
    gFsType = c.type;
    gLockError = c.lockError;
    SetReplacingLockHook(NoLocks);
    for (int look = 0; look < (c.kept ? 2 : 1); ++look) {
      const std::vector<std::string> told = CheckCutSaves(path.c_str());
      ASSERT_EQ(told.size(), 1u) << c.name << ", look " << look;
      EXPECT_EQ(ReadTextFile(told[0]), kOldScene) << c.name;
      if (c.kept) {
        EXPECT_EQ(told[0], MyCopies() + "/" + copies[0]) << c.name << ": offered where it is";
      }
    }
    SetReplacingLockHook(nullptr);
    if (c.kept) {
      EXPECT_EQ(MyCopyNames(), copies) << c.name;
    } else {
      EXPECT_EQ(MyCopyNames().size(), 1u) << c.name;
      EXPECT_EQ(MyCopyNames()[0].find('/'), std::string::npos) << c.name << ": out of the index";
    }
  }
  gFsType = 0;
  gLockError = 0;
  SetReplacingFsTypeHook(nullptr);
  EmptyMyCopies();
}

// The copies of a cut save go once its file is saved whole again, in place
// (still two names) or by a rename (its second name gone meanwhile): the
// copies folder is left as empty as before the cut. Another file's copy,
// cut as well, stays for that file's own look.
TEST_F(ReplacingTest, ACutSavesCopyGoesOnceItsFileIsSavedWholeAgain) {
  for (const bool inPlace : {true, false}) {
    EmptyMyCopies();
    const std::string folder = MakeTempDir("again"), path = folder + "/scene.qmf", another = folder + "/another.qmf";
    for (const std::string& file : {path, another}) {
      WriteTextFile(file, kOldScene);
      ASSERT_EQ(link(file.c_str(), (file + " too").c_str()), 0);
      CutASave(file);
    }
    const std::vector<std::string> both = AllIn(MyCopies());
    if (!inPlace) {
      ASSERT_EQ(unlink((path + " too").c_str()), 0);
    }
    ASSERT_TRUE(ReplaceFileWith(path.c_str(), "whole", 5)) << inPlace;
    std::vector<std::string> left = AllIn(MyCopies());
    EXPECT_EQ(left.size(), both.size() / 2) << inPlace << ": only the other file's copy and its marker";
    EXPECT_EQ(CheckCutSaves(path.c_str()), std::vector<std::string>{}) << inPlace;
    const std::vector<std::string> told = CheckCutSaves(another.c_str());
    ASSERT_EQ(told.size(), 1u) << inPlace;
    EXPECT_EQ(ReadTextFile(told[0]), kOldScene) << inPlace;
  }
  EmptyMyCopies();
}

// A copy an earlier version kept flat in the copies folder (named by its
// record, no index) is still found at the look, once taken into the index.
TEST_F(ReplacingTest, ACopyKeptFlatByAnEarlierVersionIsStillTold) {
  const std::string folder = MakeTempDir("flat");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
  }
  const Said said = AsSaverIn(folder, [&] {
    // A user folder of its own: the flat copies are taken in once a run.
    const char* saverFolder = getenv("QUILLMERE_USER_FOLDER");
    const std::string user = std::string(saverFolder ? saverFolder : "") + "/flat-" + std::to_string(getpid());
    if (!saverFolder || mkdir(user.c_str(), 0700) != 0) return std::string("no user folder: ") + std::strerror(errno);
    setenv("QUILLMERE_USER_FOLDER", user.c_str(), 1);
    const std::string copies = user + "/save copies";
    WriteTextFile("scene.qmf", kOldScene);
    if (link("scene.qmf", "other.qmf") != 0) return std::string("no link");
    CutASave("scene.qmf");
    std::vector<std::string> names = CopiesIn(copies);
    if (names.size() != 1) return std::string("no copy");
    const std::string name = names[0].substr(names[0].find('/') + 1);
    // As the earlier version left it: the copy at the top, no index.
    if (rename((copies + "/" + names[0]).c_str(), (copies + "/" + name).c_str()) != 0) return std::string("no move");
    for (const std::string& entry : AllIn(copies))
      if (entry.find('/') != std::string::npos) unlink((copies + "/" + entry).c_str());
    for (const std::string& entry : AllIn(copies)) rmdir((copies + "/" + entry).c_str());
    std::string told;
    for (const std::string& kept : CheckCutSaves("scene.qmf"))
      told += ReadTextFile(kept) == kOldScene ? "kept;" : "not whole;";
    return told + std::to_string(AllIn(copies).size());
  });
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.text, "kept;1");
}

// The look's own flush fails (EIO) once it has shown a cut save's copy
// under a name of its own: that name is told, said not confirmed on the
// disk, and the copy stays in the index too, for the next look to tell.
TEST_F(ReplacingTest, ALookWhoseFolderFlushFailsKeepsTheCopyFoundAndSaysSo) {
  EmptyMyCopies();
  const std::string folder = MakeTempDir("look-sync"), path = folder + "/scene.qmf";
  WriteTextFile(path, kOldScene);
  ASSERT_EQ(link(path.c_str(), (folder + "/other.qmf").c_str()), 0);
  CutASave(path);
  const std::vector<std::string> copies = MyCopyNames();
  ASSERT_EQ(copies.size(), 1u);
  std::vector<std::string> told;
  const std::string logged = LoggedBy([&] {
    gSyncWhat = "sync folder";
    gSyncError = EIO;
    gSyncSeen = 0;
    SetReplacingSyncHook(RefuseSync);
    told = CheckCutSaves(path.c_str());
    SetReplacingSyncHook(nullptr);
  });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(ReadTextFile(told[0]), kOldScene);
  EXPECT_EQ(Occurrences(logged, "the system could not confirm its name on the disk: Input/output error"), 1u)
      << logged;
  EXPECT_TRUE(PathExists(MyCopies() + "/" + copies[0]));
  const std::vector<std::string> again = CheckCutSaves(path.c_str());
  EXPECT_EQ(again, told) << "the same name, told again";
  EXPECT_FALSE(PathExists(MyCopies() + "/" + copies[0]));
  EmptyMyCopies();
}

}  // namespace
