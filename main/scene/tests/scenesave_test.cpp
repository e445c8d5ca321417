// Saving: the save question, the stamps that exist only in the file, the
// version names, pruning of old versions, backups, and saves that fail half
// way leaving the last good file.
#include "prefs/prefids.h"
#include "scene/scenesave.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstring>

#include "core/base/replacing.h"
#include "scene/scenefile.h"
#include "scene/sceneopen.h"
#include "scene/tests/scenefilesfixture.h"

namespace {

using scenefiles::gAnswers;
using scenefiles::gBoxes;

class SaveTest : public scenefiles::SceneFilesTest {
protected:
  void TearDown() override {
    SetSceneWriteFailAt(0);
    SetSceneTreeWriter(nullptr);
    SetSaveRetryPause(200);
    SceneFilesTest::TearDown();
  }
  void Touch(const std::string& name, const std::string& text = "x") { WriteTextFile(Path(name), text); }
};

const char kWriteFailure[] = "File could not be written(3x), please re-save!\rError: ";

TEST(VersionNames, NextNumberedName) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"/p/shot.qmf", "/p/shot1.qmf"},       {"/p/shot_v09.qmf", "/p/shot_v10.qmf"},
      {"/p/shot99.qmf", "/p/shot100.qmf"},   {"/p/s007.qmf", "/p/s008.qmf"},
      {"/p.v2/shot", "/p.v2/shot1"},         {"/p/take12_A1.qmf", "/p/take12_A2.qmf"},
  };
  for (const auto& c : kCases) {
    Str out;
    NextNumberedName(c.in, &out);
    EXPECT_STREQ(out.Text(), c.out) << c.in;
  }
}

TEST(VersionNames, SequenceCodes) {
  const std::pair<int, const char*> kCases[] = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "AB"}, {27, "BB"}, {676, "AAB"}};
  for (const auto& [k, code] : kCases) {
    Str out;
    SequenceCode(k, &out);
    EXPECT_STREQ(out.Text(), code) << k;
  }
}

TEST(VersionNames, NameFromShot) {
  const std::pair<const char*, const char*> kCases[] = {
      {"/f/clip.mov", "clip.qmf"}, {"C:shot.0001", "shot.0001.qmf"}, {"\\a\\b\\plate.dpx", "plate.qmf"}, {"", ""}};
  for (const auto& [shot, name] : kCases) {
    Str out;
    SceneNameFromShot(shot, &out);
    EXPECT_STREQ(out.Text(), name) << shot;
  }
}

TEST_F(SaveTest, TakenVersionsGetASuffix) {
  Str out;
  NextVersionName(Path("shot_v09.qmf").c_str(), &out);
  EXPECT_EQ(std::string(out.Text()), Path("shot_v10.qmf"));
  Touch("shot_v10.qmf");
  NextVersionName(Path("shot_v09.qmf").c_str(), &out);
  EXPECT_EQ(std::string(out.Text()), Path("shot_v09_A1.qmf"));
  Touch("shot_v09_A1.qmf");
  Touch("shot_v09_B1.qmf", "");  // an empty file is free
  NextVersionName(Path("shot_v09.qmf").c_str(), &out);
  EXPECT_EQ(std::string(out.Text()), Path("shot_v09_B1.qmf"));
}

TEST_F(SaveTest, PruningKeepsTheNewestVersions) {
  const struct {
    const char* what;
    std::vector<const char*> files;
    const char* saved;
    int keep;
    const char* gone;  // null: nothing deleted
  } kCases[] = {
      {"the third back goes", {"s3.qmf", "s4.qmf", "s5.qmf", "s6.qmf"}, "s6.qmf", 3, "s3.qmf"},
      {"a gap stops the walk", {"s3.qmf", "s5.qmf", "s6.qmf"}, "s6.qmf", 3, nullptr},
      {"zero-padded series", {"s004.qmf", "s005.qmf", "s006.qmf", "s007.qmf"}, "s007.qmf", 3, "s004.qmf"},
      {"other extensions are not versions", {"s4.txt", "s5.qmf", "s6.qmf"}, "s6.qmf", 3, nullptr},
  };
  for (const auto& c : kCases) {
    const std::string sub = Path(std::to_string(&c - kCases));
    MakeDirs(sub.c_str());
    for (const char* f : c.files) WriteTextFile(sub + "/" + f, "x");
    EXPECT_EQ(PruneSceneVersions((sub + "/" + c.saved).c_str(), c.keep), c.gone ? 1 : 0) << c.what;
    for (const char* f : c.files) EXPECT_EQ(Exists(sub + "/" + f), !c.gone || std::string(f) != c.gone) << c.what << " " << f;
  }
  // A link or folder where the oldest version would be is never deleted.
  const std::string sub = Path("links");
  MakeDirs((sub + "/s1.qmf").c_str());
  WriteTextFile(sub + "/s2.qmf", "x");
  WriteTextFile(sub + "/s3.qmf", "x");
  EXPECT_EQ(PruneSceneVersions((sub + "/s3.qmf").c_str(), 3), 0);
  EXPECT_TRUE(Exists(sub + "/s1.qmf"));
}

TEST_F(SaveTest, StampsExistOnlyInTheFile) {
  scene->fileName = Path("a.qmf").c_str();
  scene->currentFrame = 7;
  scene->layoutName = "Persp";
  scene->roomIndex = 11;   // the 3-D room
  scene->currentPanel = 5;  // with its 3-D panel open
  Change(5);
  NodeHdr* before = scene->root->Clone();
  const int steps = scene->undoable.Count();
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  std::string why;
  EXPECT_TRUE(scenefixture::SameTree(before, scene->root, &why)) << why;
  EXPECT_EQ(scene->undoable.Count(), steps);
  EXPECT_EQ(scene->unsavedChanges, 0);
  EXPECT_TRUE(gBoxes.empty());

  QilI other(1);
  ASSERT_EQ(OpenSceneFile(&other, Path("a.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::FrameAtSave), 7);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::RoomAtSave), 11);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::ViewState), 5) << "the panel open at the save";
  Str s;
  other.GetString(&s, A_SCENE, ScnF::LayoutName);
  EXPECT_STREQ(s.Text(), "Persp");
  other.GetString(&s, A_SCENE, ScnF::LastSavedFileName);
  EXPECT_EQ(std::string(s.Text()), Path("a.qmf"));
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::NextTrackerNumber), 5);
  // Apart from the stamps, the file holds the scene as it is in memory.
  auto* settings = static_cast<NodeTab*>(other.GetNode(A_SCENE));
  for (int f : {ScnF::SaveDate, ScnF::LayoutName, ScnF::RoomAtSave, ScnF::ViewState, ScnF::PlayStartAtSave,
                ScnF::PlayEndAtSave, ScnF::FrameAtSave, ScnF::WriterId, ScnF::SaveStamp, ScnF::LastSavedFileName,
                ScnF::JsonPresets}) {
    settings->EnsureSlot(f);
    delete settings->Slot(f);
    NodeHdr* live = scene->GetSafeType(A_SCENE, f) == DT_NUL ? nullptr : scene->GetNode(A_SCENE, f);
    settings->Slot(f) = live ? live->Clone() : nullptr;
  }
  EXPECT_TRUE(scenefixture::SameTree(before, other.root, &why)) << why;
  delete before;
}

// A change left open at the save (a form's preview, a drag) is given up:
// the file holds the scene as it was taken, and the save answers success.
TEST_F(SaveTest, AChangeLeftOpenIsGivenUpAndTheSceneSaved) {
  scene->fileName = Path("open.qmf").c_str();
  Change(5);
  scene->Begin(QM_BEGIN_TAG);
  scene->SetInt(9, A_SCENE, ScnF::NextTrackerNumber);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  EXPECT_EQ(scene->holding, 0);
  EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::NextTrackerNumber), 5);
  QilI other(1);
  ASSERT_EQ(OpenSceneFile(&other, Path("open.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::NextTrackerNumber), 5) << "the open change was saved";
}

TEST_F(SaveTest, BatchModesKeepTheChangeCount) {
  scene->fileName = Path("b.qmf").c_str();
  Change(3);
  const int count = scene->unsavedChanges;
  ASSERT_GT(count, 0);
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveBatchQueued), 1);
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveBatchResult), 1);
  EXPECT_EQ(scene->unsavedChanges, count);
}

TEST_F(SaveTest, FailedWriteKeepsTheLastGoodFileAndSaysWhy) {
  SetPref(kPrefSaveBackup, 1);  // the backup step must not take the file away either
  scene->fileName = Path("c.qmf").c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  const std::string good = Bytes(Path("c.qmf"));
  Change(2);
  for (int n : {1, 2, 5}) {
    SetSceneWriteFailAt(n);
    gBoxes.clear();
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0) << n;
    EXPECT_EQ(Bytes(Path("c.qmf")), good) << n;
    ASSERT_EQ(gBoxes.size(), 1u) << n;
    EXPECT_EQ(gBoxes[0].rfind(kWriteFailure, 0), 0u) << gBoxes[0];
    EXPECT_GT(gBoxes[0].size(), sizeof kWriteFailure - 1) << "the error text follows";
    EXPECT_GT(scene->unsavedChanges, 0);
  }
  SetSceneWriteFailAt(0);
  QilI other(1);
  EXPECT_EQ(OpenSceneFile(&other, Path("c.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::NextTrackerNumber), 1);
}

TEST_F(SaveTest, ReadOnlyFolderWritesInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root (the file layer's test covers it)";
  const std::string sub = Path("ro");
  MakeDirs(sub.c_str());
  scene->fileName = (sub + "/d.qmf").c_str();
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  chmod(sub.c_str(), 0555);
  Change(4);
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  chmod(sub.c_str(), 0755);
  QilI other(1);
  ASSERT_EQ(OpenSceneFile(&other, (sub + "/d.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::NextTrackerNumber), 4);
  EXPECT_TRUE(gBoxes.empty());
}

// A scene with two names is written in place. A save that fails there says
// whether it touched the file: refused for want of room for a copy of the
// old contents, it is as it was; a write that failed and could not be
// undone may have damaged it, and the copy aside is named.
int gCopies = 0;
int NoRoomForTheCopy(const char* step) {
  return std::strcmp(step, "create temporary") ? 0 : ENOSPC;
}
int EveryCopyButTheAsideFails(const char* step) {
  if (!std::strcmp(step, "create temporary")) gCopies = 0;  // each attempt's copy aside starts
  return std::strcmp(step, "copy") || ++gCopies == 1 ? 0 : EIO;
}

TEST_F(SaveTest, AFailedSaveInPlaceSaysWhetherTheFileIsDamaged) {
  const std::string path = Path("linked.qmf");
  scene->fileName = path.c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  ASSERT_EQ(link(path.c_str(), Path("linked-too.qmf").c_str()), 0);
  const std::string good = Bytes(path);
  SetSaveRetryPause(0);
  const struct {
    int (*hook)(const char*);
    std::string said;  // how the box's text starts
  } kCases[] = {
      {NoRoomForTheCopy,
       "couldn't write " + path + " in place: " + Path("save copies") +
           " cannot take a copy of the old contents: No space left on device; the file is as it was"},
      {EveryCopyButTheAsideFails,
       "couldn't write " + path +
           " in place: Input/output error; the file may be damaged, its old contents "
           "are kept as " +
           Path("save copies/")},
  };
  for (const auto& c : kCases) {
    gBoxes.clear();
    Change(2);
    SetReplacingStepHook(c.hook);
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0) << c.said;
    SetReplacingStepHook(nullptr);
    ASSERT_EQ(gBoxes.size(), 1u) << c.said;
    EXPECT_EQ(gBoxes[0].rfind(kWriteFailure + c.said, 0), 0u) << gBoxes[0];
    EXPECT_EQ(Bytes(path), good) << c.said;
  }
}

// A scene that another program holds locked while it writes it: the save
// waits for it once, then says so; a second or third attempt would only
// wait as long again.
int gWrites = 0;
int CountedWrite(NodeTab* root, const char* path, const char* mode) {
  gWrites++;
  return WriteSceneTree(root, path, mode);
}

TEST_F(SaveTest, AFileAnotherProgramHoldsIsSaidAndNotTriedAgain) {
  const std::string path = Path("held.qmf");
  scene->fileName = path.c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  ASSERT_EQ(link(path.c_str(), Path("held-too.qmf").c_str()), 0);  // written in place
  const std::string good = Bytes(path);
  SetSaveRetryPause(0);
  SetSceneTreeWriter(CountedWrite);
  gWrites = 0;
  gBoxes.clear();
  Change(2);
  {
    LockHolder another(path);
    ASSERT_TRUE(another.Held());
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0);
  }
  EXPECT_EQ(gWrites, 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].rfind("File could not be written, please re-save!\rError: " +
                                ("couldn't write " + path + " in place: another program is writing "
                                             "the file (it holds a lock on it); try again once it is done; the "
                                             "file is as it was")),
            0u)
      << gBoxes[0];
  EXPECT_EQ(Bytes(path), good);
}

// A disk that fills while the scene is written (a file size limit stands
// in): each attempt's bytes went to its own temporary, so the box says the
// file is as it was, and it is.
TEST_F(SaveTest, AFullDiskSaysTheFileIsAsItWas) {
  const std::string path = Path("full.qmf");
  scene->fileName = path.c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  const std::string good = Bytes(path);
  Change(2);
  SetSaveRetryPause(0);
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = good.size() / 2;  // less than the scene needs
  auto oldXfsz = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  gBoxes.clear();
  const int saved = SaveSceneFile(&*scene, kSaveNormal);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, oldXfsz);
  EXPECT_EQ(saved, 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  const std::string tail = "File too large; the file is as it was";
  EXPECT_EQ(gBoxes[0].rfind(std::string(kWriteFailure) + "couldn't ", 0), 0u) << gBoxes[0];
  ASSERT_GE(gBoxes[0].size(), tail.size());
  EXPECT_EQ(gBoxes[0].substr(gBoxes[0].size() - tail.size()), tail) << gBoxes[0];
  EXPECT_EQ(Bytes(path), good);
}

// What cannot be saved is refused with the system's reason and the path,
// the file left as it was; the hints only where they may apply.
TEST_F(SaveTest, RefusedSavesSayWhyAndKeepTheFile) {
  const std::string ro = Path("ro.qmf");
  scene->fileName = ro.c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  const std::string good = Bytes(ro);
  ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
  const std::string loop = Path("loop.qmf"), loop2 = Path("loop2.qmf");
  ASSERT_EQ(symlink(loop2.c_str(), loop.c_str()), 0);
  ASSERT_EQ(symlink(loop.c_str(), loop2.c_str()), 0);
  const std::string accented = Path("caf\xc3\xa9/s.qmf");
  const struct {
    std::string path;
    std::string text;
  } kCases[] = {
      {ro, ro + " is read-only: it is not replaced (make it writable, or save under another name)"},
      {loop, "couldn't open " + loop + " for writing: Too many levels of symbolic links"},
      {accented, "couldn't open " + accented +
                     " for writing: No such file or directory\rFile name or path may have non-ASCII characters."},
  };
  for (const auto& c : kCases) {
    scene->fileName = c.path.c_str();
    Change(2);
    gBoxes.clear();
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0) << c.path;
    ASSERT_EQ(gBoxes.size(), 1u) << c.path;
    EXPECT_EQ(gBoxes[0], kWriteFailure + c.text);
  }
  EXPECT_EQ(Bytes(ro), good);
  struct stat st;
  ASSERT_EQ(stat(ro.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_EQ(lstat(loop.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
}

TEST_F(SaveTest, BackupHoldsThePreviousVersion) {
  SetPref(kPrefSaveBackup, 1);
  scene->fileName = Path("e.qmf").c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  const std::string first = Bytes(Path("e.qmf"));
  Change(2);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  EXPECT_EQ(Bytes(Path("e.qmf.bac")), first);
  EXPECT_NE(Bytes(Path("e.qmf")), first);
}

// A backup that cannot be made (a FIFO at its name): the scene is saved,
// and a box says the backup is not there, once a run for the same reason.
TEST_F(SaveTest, ABackupThatCannotBeMadeIsSaid) {
  SetPref(kPrefSaveBackup, 1);
  const std::string path = Path("f.qmf");
  scene->fileName = path.c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  ASSERT_EQ(mkfifo((path + ".bac").c_str(), 0644), 0);
  for (int save = 0; save < 2; ++save) {
    gBoxes.clear();
    Change(2 + save);
    const std::string before = Bytes(path);
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
    EXPECT_NE(Bytes(path), before) << "saved";
    ASSERT_EQ(gBoxes.size(), save == 0 ? 1u : 0u) << save;
    if (save == 0) {
      EXPECT_EQ(gBoxes[0], "The backup " + path +
                               ".bac could not be made: what is there is no file (a folder, FIFO, socket or device), "
                               "and is left as it is: Invalid argument. The scene is saved without it.");
    }
  }
}

// The system cannot confirm the save on the disk after the file took the
// new scene (the close or the folder's flush after the rename, the close
// of a file written in place): the box says the file is the new one, not
// as it was, and the scene stays unsaved.
const char* gRefused = "";
int RefuseNamedSync(const char* what) { return std::strcmp(what, gRefused) ? 0 : EIO; }

TEST_F(SaveTest, ASaveNotConfirmedOnTheDiskSaysTheFileIsTheNewOne) {
  SetPref(kPrefSaveBackup, 0);
  SetSaveRetryPause(0);
  const struct {
    const char* what;
    bool twoNames;
  } kCases[] = {{"close", false}, {"sync folder", false}, {"close in place", true}};
  for (const auto& c : kCases) {
    const std::string path = Path(std::string(c.what) + ".qmf");
    scene->fileName = path.c_str();
    Change(1);
    ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
    if (c.twoNames) {
      ASSERT_EQ(link(path.c_str(), (path + " too").c_str()), 0);
    }
    const std::string good = Bytes(path);
    Change(2);
    gBoxes.clear();
    gRefused = c.what;
    SetReplacingSyncHook(RefuseNamedSync);
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0) << c.what;
    SetReplacingSyncHook(nullptr);
    ASSERT_EQ(gBoxes.size(), 1u) << c.what;
    EXPECT_EQ(gBoxes[0], "File could not be confirmed on the disk(3x), please re-save!\rError: " + path +
                             " is saved, but the system could not confirm that it reached the disk: "
                             "Input/output error")
        << c.what;
    EXPECT_NE(Bytes(path), good) << c.what;
    EXPECT_NE(scene->unsavedChanges, 0) << c.what;
    // The file holds this scene's own new contents: the save again asks
    // nothing about another writer.
    gBoxes.clear();
    EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1) << c.what;
    EXPECT_TRUE(gBoxes.empty()) << c.what << ": " << (gBoxes.empty() ? "" : gBoxes[0]);
  }
}

TEST_F(SaveTest, VersionsArePrunedOnlyAfterTheNewOneIsWritten) {
  SetPref(kPrefAutoinc, 1);
  SetPref(kPrefLimitEna, 1);
  SetPref(kPrefLimitCnt, 3);
  for (const char* f : {"s3.qmf", "s4.qmf"}) Touch(f);
  scene->fileName = Path("s5.qmf").c_str();
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveBatchQueued), 1);  // s5 under its own name
  Change(1);
  SetSceneWriteFailAt(1);
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 0);
  EXPECT_EQ(std::string(scene->fileName.Text()), Path("s6.qmf"));
  EXPECT_TRUE(Exists(Path("s3.qmf"))) << "nothing is pruned for a version never written";
  EXPECT_FALSE(Exists(Path("s6.qmf")));
  SetSceneWriteFailAt(0);
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveBatchQueued), 1);  // s6 written at last
  EXPECT_FALSE(Exists(Path("s3.qmf")));
  for (const char* f : {"s4.qmf", "s5.qmf", "s6.qmf"}) EXPECT_TRUE(Exists(Path(f))) << f;
}

TEST_F(SaveTest, AskSaveScene) {
  EXPECT_EQ(AskSaveScene(&*scene), 1);
  EXPECT_TRUE(gBoxes.empty()) << "nothing to save: no question";

  Change(1);
  gAnswers = {IDCANCEL};
  EXPECT_EQ(AskSaveScene(&*scene), 0);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "Scene changed, save file?");
  EXPECT_GT(scene->unsavedChanges, 0);

  // No lets the caller go on; the changes count until a new scene or an
  // opened file replaces them, so a step cancelled after it loses nothing.
  gAnswers = {IDNO};
  const int before = scene->unsavedChanges;
  EXPECT_EQ(AskSaveScene(&*scene), 1);
  EXPECT_EQ(scene->unsavedChanges, before);
  NewScene(&*scene);
  EXPECT_EQ(scene->unsavedChanges, 0);

  Change(2);
  scene->fileName = Path("f.qmf").c_str();
  SetPref(kPrefAutosaveEnable, 1);
  SetPref(kPrefAutosaveMinutes, 5);
  gBoxes.clear();
  EXPECT_EQ(AskSaveScene(&*scene), 1);
  EXPECT_TRUE(gBoxes.empty()) << "auto-save on: saved without asking";
  EXPECT_TRUE(Exists(Path("f.qmf")));
  EXPECT_EQ(scene->unsavedChanges, 0);
}

int gWriterCalls = 0;

// The first attempt of every save fails the way a lost network share does.
int FailFirstAttempt(NodeTab* root, const char* path, const char* mode) {
  if (gWriterCalls++ % 3 == 0) {
    SetSceneWriteFailAt(1);
    const int r = WriteSceneTree(root, path, mode);
    SetSceneWriteFailAt(0);
    return r;
  }
  return WriteSceneTree(root, path, mode);
}

TEST_F(SaveTest, ASecondAttemptThatWorksIsASave) {
  scene->fileName = Path("retry.qmf").c_str();
  Change(6);
  SetSaveRetryPause(0);
  gWriterCalls = 0;
  SetSceneTreeWriter(FailFirstAttempt);
  EXPECT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  EXPECT_EQ(gWriterCalls, 2);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(scene->unsavedChanges, 0);
  SetSceneTreeWriter(nullptr);
  QilI other(1);
  ASSERT_EQ(OpenSceneFile(&other, Path("retry.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::NextTrackerNumber), 6);
}

// Every write of the save failing in turn, from the first on, until the save
// goes through: after each failure the last good file is whole and opens.
TEST_F(SaveTest, AFailureAtEveryWriteKeepsTheLastGoodFile) {
  SetPref(kPrefSaveBackup, 1);
  scene->fileName = Path("loop.qmf").c_str();
  Change(1);
  ASSERT_EQ(SaveSceneFile(&*scene, kSaveNormal), 1);
  const std::string good = Bytes(Path("loop.qmf"));
  Change(2);
  SetSaveRetryPause(0);
  int n = 1;
  for (; n < 100000; n++) {
    SetSceneWriteFailAt(n);
    gBoxes.clear();
    if (SaveSceneFile(&*scene, kSaveNormal) == 1) break;
    ASSERT_EQ(Bytes(Path("loop.qmf")), good) << n;
    ASSERT_EQ(gBoxes.size(), 1u) << n;
  }
  SetSceneWriteFailAt(0);
  EXPECT_GT(n, 1);
  QilI other(1);
  ASSERT_EQ(OpenSceneFile(&other, Path("loop.qmf").c_str(), 1), 1);
  EXPECT_EQ(other.GetInt(A_SCENE, ScnF::NextTrackerNumber), 2) << "the save that went through";
  QilI backup(1);
  ASSERT_EQ(OpenSceneFile(&backup, Path("loop.qmf.bac").c_str(), 1), 1);
  EXPECT_EQ(backup.GetInt(A_SCENE, ScnF::NextTrackerNumber), 1);
}

}  // namespace
