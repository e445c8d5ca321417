/*
 * Checks the reason ContentDistrust gives for refusing a path, and that the reason is empty for a
 * path it accepts. The first test builds a fresh folder tree for each case, sets its modes, lets
 * the case change it, then compares the text and the flag that tells a fault of the path itself
 * from one found elsewhere. Cases that hand files to another owner or group run as root and are
 * passed over otherwise. The second test covers the one group whose write permission is accepted.
 */
#include "core/base/distrust.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testing/testutil.h"

namespace {

namespace fs = std::filesystem;

// The expected texts name these ids as "nobody" and "daemon", so the system's user and group lists
// must call them that.
constexpr uid_t kNobody = 65534;
constexpr gid_t kDaemonGroup = 1;  // a group that is no user's own

// "top/in/rules.plu" and "top/in/scripts/", this user's alone (0755 folders,
// a 0644 file); each case spoils one thing, as another user or a loose
// umask would, and names what it checks.
TEST(ContentDistrust, WhatAnotherUserCouldHaveWrittenIsRefused) {
  const bool root = geteuid() == 0;  // only root gives a file to another user
  const struct {
    const char* name;
    bool needsRoot;
    std::function<void(const std::string&)> spoil;
    const char* path;  // below the top folder
    std::string why;   // the reason, "{t}" the top folder; "" trusted
    bool itself;       // the reason is the file's or folder's own
  } cases[] = {
      {"as made", false, [](const std::string&) {}, "in/rules.plu", "", false},
      {"nothing there", false, [](const std::string&) {}, "in/none.plu", "", false},
      {"others may write it", false,
       [](const std::string& t) { chmod((t + "/in/rules.plu").c_str(), 0666); }, "in/rules.plu",
       "others may write it", true},
      {"a group of others may write it", true,
       [](const std::string& t) {
         // An owner of -1 leaves the owner as it is. With mode 0664 others may not write, so the
         // group is the one thing left to refuse.
         ASSERT_EQ(chown((t + "/in/rules.plu").c_str(), static_cast<uid_t>(-1), kDaemonGroup), 0);
         chmod((t + "/in/rules.plu").c_str(), 0664);
       },
       "in/rules.plu", "the group daemon may write it", true},
      {"another user owns it", true,
       [](const std::string& t) {
         ASSERT_EQ(chown((t + "/in/rules.plu").c_str(), kNobody, kNobody), 0);
       },
       "in/rules.plu", "it is owned by nobody", true},
      {"others may write the folder it is in", false,
       [](const std::string& t) { chmod((t + "/in").c_str(), 0777); }, "in/rules.plu",
       "others may write the folder {t}/in above it", false},
      {"others may write a folder further up", false,
       [](const std::string& t) { chmod(t.c_str(), 0757); }, "in/rules.plu",
       "others may write the folder {t} above it", false},
      {"a sticky folder others may write", false,
       [](const std::string& t) { chmod((t + "/in").c_str(), 01777); }, "in/rules.plu", "", false},
      {"another user owns the sticky folder", true,
       [](const std::string& t) {
         // The sticky bit stops other users from replacing files that aren't theirs, which is why
         // 01777 alone passes. It does not stop the folder's owner, so a foreign owner is refused
         // all the same.
         chmod((t + "/in").c_str(), 01777);
         ASSERT_EQ(chown((t + "/in").c_str(), kNobody, kNobody), 0);
       },
       "in/rules.plu", "the folder {t}/in above it is owned by nobody", false},
      {"another user owns a folder above", true,
       [](const std::string& t) { ASSERT_EQ(chown(t.c_str(), kNobody, kNobody), 0); },
       "in/rules.plu", "the folder {t} above it is owned by nobody", false},
      {"a link here to a file others may write", false,
       [](const std::string& t) {
         // The link and its folder are in order; the fault is in the target, and it still counts
         // as the path's own. 0646 opens the file to others but not to the group, which fixes the
         // wording of the reason.
         std::ofstream(t + "/open.plu") << "say 1.";
         chmod((t + "/open.plu").c_str(), 0646);
         fs::create_symlink(t + "/open.plu", t + "/in/link.plu");
       },
       "in/link.plu", "others may write it", true},
      {"a link here through a folder others may write", false,
       [](const std::string& t) {
         fs::create_directory(t + "/open");
         // A separate chmod is needed because the umask would take bits off a mode given at
         // creation.
         chmod((t + "/open").c_str(), 0777);
         std::ofstream(t + "/open/mine.plu") << "say 1.";
         chmod((t + "/open/mine.plu").c_str(), 0644);
         fs::create_symlink(t + "/open/mine.plu", t + "/in/link.plu");
       },
       "in/link.plu", "others may write the folder {t}/open above it", false},
      {"a link here in a folder others may write", false,
       [](const std::string& t) {
         // The reverse of the case before: the target is well kept, but whoever can write the
         // link's folder could point the link elsewhere. Both ends of a link are therefore
         // checked.
         fs::create_directory(t + "/open");
         chmod((t + "/open").c_str(), 0777);
         fs::create_symlink(t + "/in/rules.plu", t + "/open/link.plu");
       },
       "open/link.plu", "others may write the folder {t}/open above it", false},
      {"a link of another user's to a file of ours", true,
       [](const std::string& t) {
         fs::create_symlink(t + "/in/rules.plu", t + "/in/link.plu");
         // lchown changes the link itself; chown would follow it and give away rules.plu instead.
         ASSERT_EQ(lchown((t + "/in/link.plu").c_str(), kNobody, kNobody), 0);
       },
       "in/link.plu", "it is a link of nobody's", true},
      {"a link that loops", false,
       [](const std::string& t) { fs::create_symlink(t + "/in/x", t + "/in/x"); }, "in/x",
       "it cannot be resolved (Too many levels of symbolic links)", false},
      {"a script folder others may write", false,
       [](const std::string& t) { chmod((t + "/in/scripts").c_str(), 0777); }, "in/scripts",
       "others may write it", true},
      {"a script folder of another user", true,
       [](const std::string& t) {
         ASSERT_EQ(chown((t + "/in/scripts").c_str(), kNobody, kNobody), 0);
       },
       "in/scripts", "it is owned by nobody", true},
  };
  for (const auto& c : cases) {
    if (c.needsRoot && !root) continue;
    const std::string top = MakeTempDir("distrust");
    fs::create_directories(top + "/in/scripts");
    // Set outright, so that the umask of the run can't add a fault or hide one.
    for (const char* dir : {"", "/in", "/in/scripts"}) chmod((top + dir).c_str(), 0755);
    std::ofstream(top + "/in/rules.plu") << "say 1.";
    chmod((top + "/in/rules.plu").c_str(), 0644);
    c.spoil(top);
    std::string want = c.why;
    // With a top folder /tmp/a, "the folder {t}/in above it" becomes "the folder /tmp/a/in above
    // it". One replacement is enough, as no reason holds the mark twice.
    if (const size_t at = want.find("{t}"); at != std::string::npos) want.replace(at, 3, top);
    // Starts as the opposite of the wanted value, so a call that leaves the flag unset fails, also
    // where the path is accepted or missing.
    bool itself = !c.itself;
    EXPECT_EQ(ContentDistrust((top + "/" + c.path).c_str(), &itself), want) << c.name;
    EXPECT_EQ(itself, c.itself) << c.name;
    chmod(top.c_str(), 0755);
  }
}

// Where umask 002 is the default, the user's own group is the user's alone:
// a file it may write is the user's own still. Root's group is root's own.
TEST(ContentDistrust, TheUsersPrivateGroupMayWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "this user has no private group here";
  const std::string top = MakeTempDir("distrust");
  std::ofstream(top + "/rules.plu") << "say 1.";
  // Owner and group are set outright rather than left to what the folder hands down. The mode is
  // the 0664 refused above for the daemon group; here the group is root's own, so the reason stays
  // empty.
  ASSERT_EQ(chown((top + "/rules.plu").c_str(), 0, 0), 0);
  chmod((top + "/rules.plu").c_str(), 0664);
  EXPECT_EQ(ContentDistrust((top + "/rules.plu").c_str()), "");
}

}  // namespace
