// Whether a file is still the one read or last written, against every way
// another writer changes it (a save renamed over it, a write in place, a
// touch, a removal), and a save through the write path that finds it
// changed during the write.
#include "core/base/fileseen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/base/replacing.h"
#include "testing/loglines.h"
#include "testing/testutil.h"

namespace {

// File times come from the kernel's coarse clock (a tick of some ms): a
// write in the tick of the record keeps its time. Another writer's write
// comes later, so it waits for the next tick (at most a second).
void AfterTheTickOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  for (int i = 0; i < 1000; ++i) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_mtim.tv_sec || (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec > st.st_mtim.tv_nsec))
      return;
    usleep(1000);
  }
}

// Another program's save: a new file renamed over the name.
void SavedOver(const std::string& path, const std::string& text) {
  AfterTheTickOf(path);
  WriteTextFile(path + ".other", text);
  ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
}

// Another program writing the same file (its inode kept).
void WrittenInPlace(const std::string& path, const std::string& text) {
  AfterTheTickOf(path);
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

const char kRead[] = "held: one tracker\n";

struct Case {
  const char* what;
  void (*other)(const std::string& path);
  SinceSeen unhashed;  // a record of the identity alone
  SinceSeen hashed;    // with the bytes read
};

const Case kCases[] = {
    {"left alone", [](const std::string&) {}, SinceSeen::kSame, SinceSeen::kSame},
    {"another save renamed over it", [](const std::string& p) { SavedOver(p, "held: no tracker\n"); },
     SinceSeen::kChanged, SinceSeen::kChanged},
    {"saved over with the same bytes", [](const std::string& p) { SavedOver(p, kRead); }, SinceSeen::kChanged,
     SinceSeen::kSame},
    {"written in place, same length", [](const std::string& p) { WrittenInPlace(p, "held: two trackers"); },
     SinceSeen::kChanged, SinceSeen::kChanged},
    {"written in place, shorter", [](const std::string& p) { WrittenInPlace(p, "held"); }, SinceSeen::kChanged,
     SinceSeen::kChanged},
    {"touched",
     [](const std::string& p) {
       AfterTheTickOf(p);
       ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0);
     },
     SinceSeen::kChanged, SinceSeen::kSame},
    {"a mode and a second name given", [](const std::string& p) {
       ASSERT_EQ(chmod(p.c_str(), 0640), 0);
       ASSERT_EQ(link(p.c_str(), (p + ".too").c_str()), 0);
     },
     SinceSeen::kSame, SinceSeen::kSame},
    {"removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, SinceSeen::kGone, SinceSeen::kGone},
    {"a link that loops in its place",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0);
     },
     SinceSeen::kGone, SinceSeen::kGone},
    {"made unreadable", [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0), 0); }, SinceSeen::kSame,
     SinceSeen::kSame},
    {"a FIFO in its place",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
     },
     SinceSeen::kGone, SinceSeen::kGone},
    {"a folder in its place",
     [](const std::string& p) {
       ASSERT_EQ(unlink(p.c_str()), 0);
       ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
     },
     SinceSeen::kGone, SinceSeen::kGone},
};

const char* Name(SinceSeen s) {
  return s == SinceSeen::kSame ? "same" : s == SinceSeen::kGone ? "gone" : "changed";
}

TEST(FileSeen, EveryWayAnotherWriterChangesTheFileIsTold) {
  for (const Case& c : kCases) {
    for (const bool hashed : {false, true}) {
      const std::string path = MakeTempDir("seen") + "/scene.qmf";
      WriteTextFile(path, kRead);
      const FileSeen seen = hashed ? SeeFileRead(path.c_str(), kRead, sizeof kRead - 1) : SeeFile(path.c_str());
      c.other(path);
      const SinceSeen expected = hashed ? c.hashed : c.unhashed;
      EXPECT_STREQ(Name(CompareWithSeen(path.c_str(), seen)), Name(expected))
          << c.what << (hashed ? ", bytes kept" : ", identity alone");
      EXPECT_EQ(StillAsSeen(path.c_str(), seen), expected != SinceSeen::kChanged) << c.what;
    }
  }
}

TEST(FileSeen, AFileMadeWhereNoneWasIsAChangeAndNoRecordIsNone) {
  const std::string path = MakeTempDir("seen") + "/keys.txt";
  const FileSeen absent = SeeFile(path.c_str());
  EXPECT_TRUE(absent.taken);
  EXPECT_FALSE(absent.there);
  EXPECT_EQ(CompareWithSeen(path.c_str(), absent), SinceSeen::kSame);
  WriteTextFile(path, "another instance's key map\n");
  EXPECT_EQ(CompareWithSeen(path.c_str(), absent), SinceSeen::kChanged);
  EXPECT_EQ(CompareWithSeen(path.c_str(), FileSeen()), SinceSeen::kSame) << "no record: nothing to hold to";
}

TEST(FileSeen, ALinkIsJudgedByTheFileItNames) {
  const std::string dir = MakeTempDir("seen");
  WriteTextFile(dir + "/real.qmf", kRead);
  ASSERT_EQ(symlink((dir + "/real.qmf").c_str(), (dir + "/link.qmf").c_str()), 0);
  const FileSeen seen = SeeFile((dir + "/link.qmf").c_str());
  SavedOver(dir + "/real.qmf", "held: no tracker\n");
  EXPECT_EQ(CompareWithSeen((dir + "/link.qmf").c_str(), seen), SinceSeen::kChanged);
}

// The write path's check just before it replaces the file: another save
// landing during the write is kept, renamed over or written in place alike.
TEST(FileSeen, ASaveThatLandsDuringTheWriteIsNotWrittenOver) {
  UsePrivateUserFolder();  // a save in place keeps its copy aside there
  for (const bool inPlace : {false, true}) {
    const std::string path = MakeTempDir("guard") + "/scene.qmf";
    WriteTextFile(path, kRead);
    if (inPlace) ASSERT_EQ(link(path.c_str(), (path + ".too").c_str()), 0);
    ReplaceOnlyAsSeen guard(path.c_str());
    ReplacingFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    ASSERT_EQ(file.InPlace(), inPlace);
    ASSERT_TRUE(WriteAllTo(file.Fd(), "ours\n", 5));
    WrittenInPlace(path, "theirs\n");
    errno = 0;
    EXPECT_FALSE(file.Commit()) << (inPlace ? "in place" : "renamed");
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(guard.Changed());
    EXPECT_FALSE(guard.Written().taken);
    EXPECT_EQ(ReadTextFile(path), "theirs\n");
    if (inPlace) EXPECT_EQ(ReadTextFile(path + ".too"), "theirs\n");
  }
}

TEST(FileSeen, WhatTheSaveWroteIsTheNextSavesFile) {
  UsePrivateUserFolder();
  for (const bool inPlace : {false, true}) {
    const std::string path = MakeTempDir("guard") + "/scene.qmf";
    WriteTextFile(path, kRead);
    if (inPlace) ASSERT_EQ(link(path.c_str(), (path + ".too").c_str()), 0);
    FileSeen written;
    {
      ReplaceOnlyAsSeen guard(path.c_str());
      ASSERT_TRUE(ReplaceFileWith(path.c_str(), "ours\n", 5));
      EXPECT_FALSE(guard.Changed());
      written = guard.Written();
    }
    ASSERT_TRUE(written.taken && written.there);
    EXPECT_EQ(CompareWithSeen(path.c_str(), written), SinceSeen::kSame) << "the program's own last write";
    SavedOver(path, "theirs\n");
    EXPECT_EQ(CompareWithSeen(path.c_str(), written), SinceSeen::kChanged);
  }
}

TEST(FileSeen, ASettingsFileWrittenElsewhereIsKeptAsideAndSaid) {
  LogLines log;
  const std::string dir = MakeTempDir("aside");
  const std::string path = dir + "/keymap.txt";
  WriteTextFile(path, "ours\n");
  FileSeen seen = SeeFile(path.c_str());
  std::string kept;
  EXPECT_TRUE(KeepChangedAside(path.c_str(), seen, "keyboard map", &kept));
  EXPECT_TRUE(kept.empty()) << "unchanged: nothing kept";
  EXPECT_EQ(FolderNames(dir).size(), 1u);
  // Kept under one name, which holds the last file so kept.
  for (const char* theirs : {"theirs\n", "theirs again\n"}) {
    SavedOver(path, theirs);
    EXPECT_TRUE(KeepChangedAside(path.c_str(), seen, "keyboard map", &kept));
    EXPECT_EQ(kept, dir + "/keymap_edited.txt");
    EXPECT_EQ(ReadTextFile(kept), theirs);
    EXPECT_EQ(FolderNames(dir).size(), 2u);
    EXPECT_NE(log.Text().find("The keyboard map " + path + " was written by another program since it was read: "
                              "that file is kept as " + kept),
              std::string::npos)
        << log.Text();
  }
}

// A settings file noted as read: every save of it through the write path
// keeps another writer's file aside first; the program's own last write,
// and another's save of the very bytes it holds, are saved as ever.
TEST(FileSeen, ANotedSettingsFileKeepsAnotherWritersFileAsideAtEverySave) {
  LogLines log;
  const struct {
    const char* what;
    bool (*save)(const std::string& path, const std::string& text);
  } kSavers[] = {
      {"SaveFileReplacing",
       [](const std::string& p, const std::string& t) { return SaveFileReplacing(p.c_str(), t.data(), t.size(), nullptr) == 1; }},
      {"a stream", [](const std::string& p, const std::string& t) {
         FILE* f = OpenReplacing(p.c_str());
         return f && std::fputs(t.c_str(), f) >= 0 && CloseReplacing(f);
       }},
  };
  for (const auto& saver : kSavers) {
    const std::string dir = MakeTempDir("noted");
    const std::string path = dir + "/toolbar.txt";
    WriteTextFile(path, "ours 1\n");
    NoteFileSeen(path.c_str(), SeeFileRead(path.c_str(), "ours 1\n", 7), "script bar");
    SavedOver(path, "theirs\n");
    ASSERT_TRUE(saver.save(path, "ours 2\n")) << saver.what;
    EXPECT_EQ(ReadTextFile(path), "ours 2\n") << saver.what;
    EXPECT_EQ(ReadTextFile(dir + "/toolbar_edited.txt"), "theirs\n") << saver.what;
    EXPECT_NE(log.Text().find("The script bar " + path + " was written by another program since it was read: that "
                              "file is kept as " + dir + "/toolbar_edited.txt"),
              std::string::npos)
        << log.Text();
    ASSERT_TRUE(saver.save(path, "ours 3\n")) << saver.what;  // its own last write
    SavedOver(path, "ours 3\n");                             // another's save of the same bytes
    ASSERT_TRUE(saver.save(path, "ours 4\n")) << saver.what;
    EXPECT_EQ(FolderNames(dir).size(), 2u) << saver.what << ": one file kept aside, no more";
    ForgetFileSeen(path.c_str());
    SavedOver(path, "theirs again\n");
    ASSERT_TRUE(saver.save(path, "ours 5\n"));
    EXPECT_EQ(FolderNames(dir).size(), 2u) << saver.what << ": a file no longer noted is saved as ever";
  }
}

// Another program's file that cannot be kept aside whole (one past the
// bound, a sparse file of gigabytes standing in) is not written over, and
// the note says why.
TEST(FileSeen, ASettingsFileThatCannotBeKeptAsideIsNotWrittenOver) {
  LogLines log;
  const std::string dir = MakeTempDir("noted");
  const std::string path = dir + "/presets.json";
  WriteTextFile(path, "{}\n");
  NoteFileSeen(path.c_str(), SeeFile(path.c_str()), "preset file");
  AfterTheTickOf(path);
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{65} << 20), 0);
  close(fd);
  EXPECT_EQ(SaveFileReplacing(path.c_str(), "{}\n", 3, nullptr), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t{65} << 20) << "the other program's file stays";
  EXPECT_FALSE(PathExists(dir + "/presets_edited.json"));
  EXPECT_NE(log.Text().find("The preset file " + path +
                            " was written by another program since it was read, and could not be kept aside (File "
                            "too large): it is not written over."),
            std::string::npos)
      << log.Text();
  ForgetFileSeen(path.c_str());
}

}  // namespace
