// Opening: a file from a later version warns and opens; a missing, damaged
// or hostile file changes nothing and says why; placeholders move with the
// scene; cancelling the save question stops the open.
#include "scene/sceneopen.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/testutil.h"
#include "prefs/prefids.h"
#include "scene/scenefile.h"
#include "scene/scenesave.h"
#include "scene/tests/scenefilesfixture.h"
#include "testing/usagetest.h"
#include "testing/cutsave.h"

namespace {

using scenefiles::gAnswers;
using scenefiles::gBoxes;

class OpenTest : public scenefiles::SceneFilesTest {
protected:
  // The scene saved under `name` with table 0 field 13 set to `version`.
  std::string SaveWithVersion(const char* name, double version) {
    scene->mondoDepth++;
    scene->SetDouble(version, A_SCENE, ScnF::WriterVersion);
    scene->mondoDepth--;
    const std::string p = Path(name);
    EXPECT_EQ(WriteSceneTree(scene->root, p.c_str(), "wb0"), 1);
    return p;
  }
};

TEST_F(OpenTest, LaterVersionWarnsAndOpens) {
  const std::string p = SaveWithVersion("later.qmf", 2026.01);
  QilI other(0);
  EXPECT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0], "File is from a later version(2601) than your Quillmere 2502,  success questionable.");
  EXPECT_EQ(std::string(other.fileName.Text()), p);
  EXPECT_DOUBLE_EQ(TheLastOpenedScene.version, 2026.01);
}

TEST_F(OpenTest, CurrentVersionOpensQuietly) {
  const std::string p = SaveWithVersion("current.qmf", 2025.02);
  QilI other(0);
  EXPECT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_EQ(other.undoable.Count(), 0);
  EXPECT_EQ(other.unsavedChanges, 0);
}

TEST_F(OpenTest, UnreadableFileLeavesTheSceneAndSaysWhy) {
  const std::string good = SaveWithVersion("good.qmf", 2025.02);
  const auto gz = scenefixture::ReadRaw(good);
  std::vector<uint8_t> raw = scenefixture::Gunzip(gz);
  // A table that claims a billion slots in a few bytes.
  std::vector<uint8_t> hostile = {0, 0, 0, 0x40};
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool write;
  } kCases[] = {
      {"missing", {}, false},
      {"not gzip", {'h', 'e', 'l', 'l', 'o'}, true},
      {"truncated", std::vector<uint8_t>(gz.begin(), gz.begin() + gz.size() / 2), true},
      {"one byte more", scenefixture::Gzip([&] { auto r = raw; r.push_back(0); return r; }()), true},
      {"hostile count", scenefixture::Gzip(hostile), true},
  };
  Change(9);
  scene->fileName = "/kept/name.qmf";
  const int changes = scene->unsavedChanges;
  for (int secondary : {0, 1}) {
    for (const auto& c : kCases) {
      const std::string p = Path(std::string("bad") + std::to_string(&c - kCases) + ".qmf");
      if (c.write) scenefixture::WriteRaw(p, c.bytes);
      NodeHdr* before = scene->root->Clone();
      const int steps = scene->undoable.Count();
      gBoxes.clear();
      gAnswers = {IDNO};  // do not save the changed scene first
      scene->unsavedChanges = changes;
      EXPECT_EQ(OpenSceneFile(&*scene, p.c_str(), secondary), 0) << c.what;
      std::string why;
      EXPECT_TRUE(scenefixture::SameTree(before, scene->root, &why)) << c.what << ": " << why;
      EXPECT_EQ(scene->undoable.Count(), steps) << c.what;
      EXPECT_STREQ(scene->fileName.Text(), "/kept/name.qmf") << c.what;
      ASSERT_EQ(gBoxes.size(), 2u) << c.what;  // the save question, then why
      EXPECT_EQ(gBoxes[1].rfind("Couldn't open the scene file " + p + ":\r", 0), 0u) << gBoxes[1];
      EXPECT_NE(gBoxes[1].find("unchanged"), std::string::npos);
      delete before;
    }
  }
}

// A file of the current version whose tracker rows end early gets them
// filled, but hears of no version update: its version did not change.
TEST_F(OpenTest, FilledRowsOfACurrentFileAreNoVersionUpdate) {
  SetPref(178, 1);  // notifyUpd: the notice would be a message box
  scene->mondoDepth++;
  scene->CreateTracker(0);
  const int fields = scene->GetCount(A_TRACKER, 0);
  scene->Delete(fields - 16, A_TRACKER, 0, 16);
  scene->mondoDepth--;
  const std::string p = SaveWithVersion("short.qmf", 2025.02);
  QilI other(0);
  ASSERT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
  EXPECT_GT(other.GetCount(A_TRACKER, 0), 16) << "the rows are filled";
  for (const std::string& box : gBoxes) EXPECT_EQ(box.find("File version updated"), std::string::npos) << box;
  const std::string old = SaveWithVersion("old.qmf", 2024.01);
  ASSERT_EQ(OpenSceneFile(&other, old.c_str(), 0), 1);
  ASSERT_FALSE(gBoxes.empty());
  EXPECT_EQ(gBoxes.back().rfind("File version updated from Quillmere 2401 to current (2502), please re-save.", 0), 0u)
      << gBoxes.back();
}

TEST_F(OpenTest, CancelAtTheSaveQuestionStops) {
  const std::string p = SaveWithVersion("any.qmf", 2025.02);
  Change(4);
  gAnswers = {IDCANCEL};
  EXPECT_EQ(OpenSceneFile(&*scene, p.c_str(), 0), 0);
  EXPECT_TRUE(scene->fileName.IsEmpty());
  EXPECT_EQ(scene->GetInt(A_SCENE, ScnF::NextTrackerNumber), 4);
}

TEST_F(OpenTest, PlaceholderShotMovesWithTheScene) {
  scene->mondoDepth++;
  scene->SetString("/elsewhere/old/empty_shot_0001.png", A_SHOT, 0, ShotF::Name);
  scene->mondoDepth--;
  const std::string sub = Path("a/b");
  MakeDirs(sub.c_str());
  const std::string p = sub + "/scene.qmf";
  ASSERT_EQ(WriteSceneTree(scene->root, p.c_str(), "wb0"), 1);
  QilI other(0);
  ASSERT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
  Str shot;
  other.GetString(&shot, A_SHOT, 0, ShotF::Name);
  EXPECT_EQ(std::string(shot.Text()), sub + "/empty_shot_0001.png");
}

// Each open tells how many file references it replaced and how many stay
// missing, and whether a batch job opened it.
TEST_F(OpenTest, OpeningRecordsTheReferencesItRemapped) {
  SetPref(kPrefAskMissingFiles, 0);
  scene->mondoDepth++;
  scene->SetString("/old/proj/scenes/a.qmf", A_SCENE, ScnF::LastSavedFileName);
  scene->SetString("/old/proj/footage/x.dpx", A_SHOT, 0, ShotF::Name);
  scene->mondoDepth--;
  const std::string p = Path("new/place/scenes/a.qmf");
  MakeDirs(Path("new/place/scenes").c_str());
  MakeDirs(Path("new/place/footage").c_str());
  ASSERT_EQ(WriteSceneTree(scene->root, p.c_str(), "wb0"), 1);
  const struct {
    bool footage;
    int batch;
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {true, 0, {{"Updated", "1"}, {"Bad", "0"}, {"Batch", "no"}}},
      {false, 1, {{"Updated", "0"}, {"Bad", "1"}, {"Batch", "yes"}}},
  };
  for (const auto& c : cases) {
    if (c.footage) WriteTextFile(Path("new/place/footage/x.dpx"), "x");
    else std::remove(Path("new/place/footage/x.dpx").c_str());
    UsageCapture usage;
    QilI other(0);
    other.batchJob = c.batch;
    ASSERT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
    const auto records = usage.Named("RemapFiles");
    ASSERT_EQ(records.size(), 1u) << c.footage;
    EXPECT_EQ(records[0].fields.fields, c.fields) << c.footage;
  }
}

// The program's variant hears of a file opened into the main scene with its
// version, of no read for File Merge and of no file that failed to open.
TEST_F(OpenTest, TheProgramVariantHearsOfEachMainOpenWithItsVersion) {
  static std::vector<int> heard;
  heard.clear();
  ProgramSceneOpenedHook = [](QilI*, int version) { heard.push_back(version); };
  const std::string older = SaveWithVersion("older.qmf", 2015.07);
  const std::string current = SaveWithVersion("now.qmf", 2025.02);
  QilI other(0);
  EXPECT_EQ(OpenSceneFile(&other, older.c_str(), 0), 1);
  EXPECT_EQ(OpenSceneFile(&other, current.c_str(), 1), 1);
  EXPECT_EQ(OpenSceneFile(&other, Path("none.qmf").c_str(), 0), 0);
  EXPECT_EQ(OpenSceneFile(&other, current.c_str(), 0), 1);
  ProgramSceneOpenedHook = nullptr;
  EXPECT_EQ(heard, (std::vector<int>{1507, 2502}));
}

int gImports = 0;

TEST_F(OpenTest, OldLayoutsGoOnlyOnceTakenOver) {
  scene->mondoDepth++;
  scene->NewNodeTab(A_SCENE, ScnF::OldLayouts40);
  scene->NewNodeTab(A_SCENE, ScnF::OldLayouts40, 0);
  scene->mondoDepth--;
  const std::string p = SaveWithVersion("layouts.qmf", 2025.02);
  for (bool hooked : {false, true}) {
    SceneOpenHook hook;
    if (hooked) hook.importOldViewSettings = [](QilI*) { gImports++; };
    InstallSceneOpenHook(hook);
    gImports = 0;
    QilI other(0);
    ASSERT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
    EXPECT_EQ(gImports, hooked ? 1 : 0);
    EXPECT_EQ(other.GetSafeCount(A_SCENE, ScnF::OldLayouts40), hooked ? 0 : 1)
        << "nothing takes the layouts over: they stay";
  }
  InstallSceneOpenHook({});
}

// An old file whose shot, spline and prep-set rows end early opens with
// them brought up to date and what they held kept.
TEST_F(OpenTest, AnOldFileOfShortRowsOpensKeepingWhatItHeld) {
  scene->mondoDepth++;
  scene->SetString("/plates/old_plate.png", A_SHOT, 0, ShotF::Name);
  scene->Delete(scene->GetCount(A_SHOT, 0) - 40, A_SHOT, 0, 40);
  scene->NewNodeTab(A_SPLINE, 0);
  const int flag = 1;
  scene->NewList(DT_INT, &flag, sizeof flag, A_SPLINE, 0, SplF::PointFlags);
  scene->Set(DT_INT, &flag, sizeof flag, A_SPLINE, 0, SplF::PointFlags, 2);
  scene->NewNodeTab(A_PREPSET, 0);
  scene->SetInt(0, A_PREPSET, 0, PrepF::Shot);
  scene->mondoDepth--;
  const std::string p = SaveWithVersion("short_rows.qmf", 2015.07);
  QilI other(0);
  gAnswers = {IDNO, IDNO, IDNO, IDNO};
  const int opened = OpenSceneFile(&other, p.c_str(), 0);
  ASSERT_EQ(opened, 1) << (gBoxes.empty() ? "" : gBoxes.back());
  Str name;
  other.GetString(&name, A_SHOT, 0, ShotF::Name);
  EXPECT_STREQ(name.Text(), "/plates/old_plate.png");
  EXPECT_GT(other.GetCount(A_SHOT, 0), ShotF::KurveCornersFirst + 4);
  ASSERT_EQ(other.GetSafeCount(A_SPLINE), 1);
  EXPECT_EQ(other.GetSafeCount(A_SPLINE, 0, SplF::PointFlags), 3);
  EXPECT_EQ(other.GetSafeCount(A_SPLINE, 0, SplF::SelectedPoints), 3);
  EXPECT_EQ(other.GetInt(A_PREPSET, 0, PrepF::Shot), 0);
  EXPECT_GT(other.GetCount(A_PREPSET, 0), ShotF::KurveCornersFirst + 4);
}

// The start leaves a scene's folder alone (it may not answer); the open,
// which reads there anyway, takes what killed saves of any file left.
TEST_F(OpenTest, OpeningASceneSweepsWhatKilledSavesLeftBesideIt) {
  const std::string p = SaveWithVersion("swept.qmf", 2025.02);
  const std::string left = SaveKilledAt(Path("shot.fbx"), "an export", "attributes");
  ASSERT_FALSE(left.empty());
  QilI other(0);
  EXPECT_EQ(OpenSceneFile(&other, p.c_str(), 0), 1);
  EXPECT_NE(access(Path(left).c_str(), F_OK), 0) << left;
}

}  // namespace

// A name with characters that turn the text round or show nothing is
// spelled out wherever a message names the file; the scene keeps the name's
// own bytes.
TEST_F(OpenTest, MessagesSpellOutHiddenCharactersOfFileNames) {
  const struct {
    const char* name;
    const char* shown;
  } names[] = {{"holiday\u202Egnp.qmf", "holiday<U+202E>gnp.qmf"},
               {"sc\u200Bene.qmf", "sc<U+200B>ene.qmf"}};
  for (const auto& n : names) {
    const std::string missing = Path("missing") + "/" + n.name;
    const struct {
      const char* where;
      std::function<std::string()> text;
    } messages[] = {
        {"open refused",
         [&] {
           gBoxes.clear();
           QilI other(0);
           EXPECT_EQ(OpenSceneFile(&other, missing.c_str(), 0), 0);
           return gBoxes.empty() ? std::string() : gBoxes[0];
         }},
        {"save refused",
         [&] {
           EXPECT_EQ(WriteSceneTree(scene->root, missing.c_str(), "wb0"), 0);
           return std::string(IoErrorText());
         }},
    };
    for (const auto& m : messages) {
      const std::string text = m.text();
      EXPECT_NE(text.find(n.shown), std::string::npos) << m.where << ": " << text;
      EXPECT_EQ(text.find(n.name), std::string::npos) << m.where << ": " << text;
    }
    const std::string good = SaveWithVersion(n.name, 2025.02);
    QilI other(0);
    ASSERT_EQ(OpenSceneFile(&other, good.c_str(), 0), 1);
    EXPECT_EQ(std::string(other.fileName.Text()), good);
  }
}

// A scene with two names whose save was killed while writing it in place:
// the open says where the earlier contents are kept (the user folder's
// "save copies"), before the file.
TEST_F(OpenTest, ASaveCutShortIsToldWhereItsEarlierContentsAre) {
  const std::string p = SaveWithVersion("cut.qmf", 2025.02);
  ASSERT_EQ(link(p.c_str(), Path("other.qmf").c_str()), 0);
  const std::string before = ReadTextFile(p), cut(300000, 'x');
  ASSERT_TRUE(SaveCutShortInPlace(p, cut));
  gBoxes.clear();
  QilI other(0);
  EXPECT_EQ(OpenSceneFile(&other, p.c_str(), 0), 0);  // cut short: refused
  ASSERT_FALSE(gBoxes.empty());
  const std::string& said = gBoxes[0];
  const size_t at = said.find("Its earlier contents are kept as ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::string kept = said.substr(at + 33, said.size() - at - 34);
  // Among the saver's own copies in the user folder, not beside the file.
  EXPECT_EQ(kept.rfind(Path("save copies/cut.qmf.before-cut-save-"), 0), 0u) << kept;
  EXPECT_EQ(ReadTextFile(kept), before) << kept;
  EXPECT_EQ(OpenSceneFile(&other, kept.c_str(), 0), 1);
}
