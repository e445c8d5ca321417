// Relocating missing files: a moved project, forward slashes, the tree
// search (bounded, never through links), answers reused within one opening,
// and the preferences for missing input and output files.
#include "prefs/prefids.h"
#include "scene/relocate.h"

#include <unistd.h>

#include "scene/tests/scenefilesfixture.h"

namespace {

// Points shot fields at files that are gone, moved or badly spelled, runs RelocateMissingFile on
// them, and compares the stored path with the replaced and missing counters. SetShot writes the
// path of shot 0, Relocate hands a field to the search, and Shot reads back what it left there.
// Scene writes are bracketed by mondoDepth because they run outside a hold. Answers outlive a
// single call, so TearDown clears them before the next test can meet them.
class RelocateTest : public scenefiles::SceneFilesTest {
protected:
  void TearDown() override {
    ClearRelocationState();
    SceneFilesTest::TearDown();
  }
  void SetShot(const std::string& path) {
    scene->mondoDepth++;
    scene->SetString(path.c_str(), A_SHOT, 0, ShotF::Name);
    scene->mondoDepth--;
  }
  std::string Shot() {
    Str s;
    scene->GetString(&s, A_SHOT, 0, ShotF::Name);
    return s.Text();
  }
  // The counters add up over the calls of one test, and a new fixture starts both at 0.
  void Relocate(int output, int field = ShotF::Name) {
    scene->mondoDepth++;
    RelocateMissingFile(&*scene, output, &replaced, &missing, "Image sequence/movie", A_SHOT, 0, field);
    scene->mondoDepth--;
  }
  void Touch(const std::string& p) {
    // The path must hold a slash: without one, rfind gives npos and the whole name would be made
    // as a folder.
    MakeDirs(p.substr(0, p.rfind('/')).c_str());
    WriteTextFile(p, "x");
  }
  int replaced = 0, missing = 0;
};

TEST_F(RelocateTest, MovedProject) {
  scene->mondoDepth++;
  scene->SetString("/old/proj/scenes/a.qmf", A_SCENE, ScnF::LastSavedFileName);
  scene->mondoDepth--;
  // Both scene names end in scenes/a.qmf, so /old/proj corresponds to new/place and the footage
  // path follows by swapping that prefix.
  scene->fileName = Path("new/place/scenes/a.qmf").c_str();
  Touch(Path("new/place/footage/x.dpx"));
  SetShot("/old/proj/footage/x.dpx");
  Relocate(0);
  EXPECT_EQ(Shot(), Path("new/place/footage/x.dpx"));
  EXPECT_EQ(replaced, 1);
}

TEST_F(RelocateTest, BackslashesBecomeSlashesEvenWhenTheFileIsThere) {
  scene->fileName = Path("s.qmf").c_str();
  Touch(Path("f/x.dpx"));
  std::string back = Path("f/x.dpx");
  back[back.rfind('/')] = '\\';
  SetShot(back);
  Relocate(0);
  EXPECT_EQ(Shot(), Path("f/x.dpx"));
  // Repairing the slashes counts neither as a replacement nor as a missing file.
  EXPECT_EQ(replaced + missing, 0);
}

TEST_F(RelocateTest, TreeSearchIsBoundedAndSkipsLinks) {
  scene->fileName = Path("proj/s.qmf").c_str();
  Touch(Path("proj/a/b/x.dpx"));
  SetShot("/gone/x.dpx");
  Relocate(0);
  EXPECT_EQ(Shot(), Path("proj/a/b/x.dpx"));
  // A link back up the tree is not followed (the search ends), nor is a
  // link to a folder holding the file.
  ASSERT_EQ(symlink(Path("proj").c_str(), Path("proj/a/loop").c_str()), 0);
  Touch(Path("outside/y.dpx"));
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("proj/link").c_str()), 0);
  Str found;
  EXPECT_FALSE(FindFileInTree(Path("proj").c_str(), "y.dpx", &found));
  EXPECT_FALSE(FindFileInTree(Path("proj").c_str(), "none.dpx", &found));
  std::string deep = Path("proj");
  // The loop runs kMaxTreeDepth + 1 times, which puts z.dpx one folder deeper than the limit's own
  // number.
  for (int i = 0; i <= kMaxTreeDepth; i++) deep += "/d";
  Touch(deep + "/z.dpx");
  EXPECT_FALSE(FindFileInTree(Path("proj").c_str(), "z.dpx", &found));
}

TEST_F(RelocateTest, OneAnswerServesEveryReference) {
  SetPref(kPrefAskMissingFiles, 0);
  scene->fileName = Path("s.qmf").c_str();
  for (int i = 0; i < 3; i++) {
    SetShot("/gone/clip.mov");
    // The first pass adds 1 to missing; the second and third each add 1 to replaced, although the
    // path they take over is the same one.
    Relocate(0);
    EXPECT_EQ(Shot(), "/gone/clip.mov");
  }
  EXPECT_EQ(missing, 1) << "asked (and counted missing) once";
  EXPECT_EQ(replaced, 2) << "the others take the first answer";
  EXPECT_TRUE(scenefiles::gBoxes.empty());
}

TEST_F(RelocateTest, MissingOutputFiles) {
  scene->fileName = Path("scenes/s.qmf").c_str();
  const std::pair<int, std::string> kCases[] = {{1, Path("scenes/render.mov")}, {0, ""}};
  for (const auto& [pref, expected] : kCases) {
    SetPref(kPrefAskMissingSaveFiles, pref);
    // Both passes use the same lost path, so an answer kept from the first would hide the effect
    // of the second preference.
    ClearRelocationState();
    scene->mondoDepth++;
    scene->SetString("/gone/out/render.mov", A_SHOT, 0, ShotF::RenderFile);
    scene->mondoDepth--;
    Relocate(1, ShotF::RenderFile);
    Str s;
    scene->GetString(&s, A_SHOT, 0, ShotF::RenderFile);
    EXPECT_EQ(std::string(s.Text()), expected) << pref;
  }
  // Output files are left alone while a batch job opens the scene.
  scene->batchJob = 1;
  scene->mondoDepth++;
  scene->SetString("/gone/out/render.mov", A_SHOT, 0, ShotF::RenderFile);
  scene->mondoDepth--;
  Relocate(1, ShotF::RenderFile);
  Str s;
  scene->GetString(&s, A_SHOT, 0, ShotF::RenderFile);
  EXPECT_STREQ(s.Text(), "/gone/out/render.mov");
}

}  // namespace
