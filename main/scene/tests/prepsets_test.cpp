// Prep sets: storing, applying by groups, export and import.
#include "scene/prepsets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "scene/binkey.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

// Stores a shot's live settings in prep sets and checks what comes back when a set is applied,
// exported or imported. Most tests write shot keys, copy them into a set, change the live keys and
// then look at which side holds which value. Edits go between Hold and Done, which open and accept
// one change, while exports run outside them. Files go to a scratch folder made for each test and
// removed after it.
class PrepSetTest : public ::testing::Test {
 protected:
  PrepSetTest() : scene(1) {}
  void SetUp() override {
    NewScene(&scene);
    // mkdtemp writes the final name into this array, so it can't be a string literal.
    char tmpl[] = "/tmp/prepsetXXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  void Hold() { scene.Begin(QM_BEGIN_TAG); }
  void Done() { scene.Accept("test"); }
  int64_t Uid(int set) {
    int64_t v = 0;
    scene.Get(DT_LONG, &v, 8, A_PREPSET, set, PrepSetF::UniqueId);
    return v;
  }
  std::string Path(const char* name) { return dir + "/" + name; }

  QilI scene;
  std::string dir;
};

TEST_F(PrepSetTest, NewPrepSetAppliesEveryGroupAndFlagsChooseGroups) {
  Hold();
  int set = scene.NewPrepSet(0, "Night");
  // -1 has every bit set, so a new set applies all groups until its flags are narrowed.
  EXPECT_EQ(scene.GetInt(A_PREPSET, set, PrepSetF::Flags), -1);
  EXPECT_EQ(scene.GetInt(A_PREPSET, set, PrepSetF::Shot), 0);
  const double night[4] = {0.2, 0.3, 0.5, 0.5};
  scene.SetShotROIKey(0, 0, night);
  scene.SetShotExposureKey(0, 0, 1.5);
  scene.StorePrepSet(0, set);
  // The shot moves on; applying only the region group brings the ROI back.
  const double whole[4] = {0, 0, 1, 1};
  scene.SetShotROIKey(0, 0, whole);
  scene.SetShotExposureKey(0, 0, -1);
  scene.SetPrepSetFlags(set, PSG_ROI);
  scene.ApplyPrepSet(0, set);
  Done();
  double roi[4];
  scene.GetShotROI(0, 0, roi);
  EXPECT_DOUBLE_EQ(roi[0], 0.2);
  EXPECT_DOUBLE_EQ(scene.GetShotExposure(0, 0), -1);
  Hold();
  // The partial apply left the stored values alone, so widening the flags brings back the exposure
  // of 1.5 as well.
  scene.SetPrepSetFlags(set, -1);
  scene.ApplyPrepSet(0, set);
  Done();
  EXPECT_DOUBLE_EQ(scene.GetShotExposure(0, 0), 1.5);
}

TEST_F(PrepSetTest, SelectFindAndActive) {
  Hold();
  int a = scene.NewPrepSet(0, "A"), b = scene.NewPrepSet(0, "B");
  scene.SelectPrepSet(0, a);
  scene.SelectPrepSet(0, b);
  Done();
  EXPECT_EQ(scene.GetActivePrepSet(0), b);
  EXPECT_EQ(scene.GetInt(A_PREPSET, a, PrepSetF::Active), 0);
  EXPECT_EQ(scene.FindPrepSetByName(0, "A", -1), a);
  // Shot -1 searches the sets of all shots, and the last argument is a row to pass over. With the
  // only "A" passed over, nothing is found.
  EXPECT_EQ(scene.FindPrepSetByName(-1, "A", a), -1);
  EXPECT_EQ(scene.FindPrepSetByName(1, "A", -1), -1);
}

TEST_F(PrepSetTest, ExportOfNothingSelectedWritesAnEmptyFile) {
  Hold();
  scene.NewPrepSet(0, "A");
  Done();
  std::string path = Path("none.prp");
  // -1 exports only selected sets and finds none here, while -2 takes sets whether selected or
  // not. Zero sets is still a success with a readable file; -1 as a result means failure.
  EXPECT_EQ(scene.ExportPrepSets(0, -1, path.c_str()), 0);
  Scene in;
  ASSERT_TRUE(in.ReadFile(path.c_str()));
  EXPECT_EQ(in.GetCount(A_PREPSET), 0);
  EXPECT_EQ(scene.ExportPrepSets(0, -2, "/nonexistent/dir/x.prp"), -1);
}

TEST_F(PrepSetTest, ExportOfAnActiveSetCarriesLiveSettingsAndLeavesTheScene) {
  Hold();
  int set = scene.NewPrepSet(0, "Live");
  scene.SetShotExposureKey(0, 0, 0.25);
  scene.StorePrepSet(0, set);
  scene.SelectPrepSet(0, set);
  scene.SetShotExposureKey(0, 0, 2.0);  // after the store
  Done();
  // The export has to put the live 2.0 into the file without editing the scene, so neither the
  // revision nor the hold count may move.
  int revision = scene.revision;
  std::string path = Path("live.prp");
  ASSERT_EQ(scene.ExportPrepSets(0, -2, path.c_str()), 1);
  EXPECT_EQ(scene.revision, revision);
  EXPECT_EQ(scene.holding, 0);
  GenKeyChan stored;
  stored.Attach(&scene, 1, A_PREPSET, set, ShotF::Exposure);
  EXPECT_DOUBLE_EQ(stored.Eval1(0), 0.25);  // the scene's prep set kept its older values
  // The file has the live value: importing it over the same name applies it.
  Hold();
  scene.SetShotExposureKey(0, 0, -3);
  int64_t uid = Uid(set);
  // The set of the same name is replaced in place, keeping its id and row. As it is the active
  // set, its 2.0 also replaces the live -3.
  EXPECT_EQ(scene.ImportPrepSets(0, 1, path.c_str()), 1);
  Done();
  EXPECT_EQ(Uid(set), uid);
  EXPECT_EQ(scene.GetInt(A_PREPSET, set, PrepSetF::Active), 1);
  EXPECT_EQ(scene.GetInt(A_PREPSET, set, PrepSetF::Kind), 1);
  EXPECT_DOUBLE_EQ(scene.GetShotExposure(0, 0), 2.0);
  EXPECT_EQ(scene.GetCount(A_PREPSET), 1);
}

TEST_F(PrepSetTest, ImportForAllShotsOnlyReplacesAndUnknownFilesFail) {
  Hold();
  scene.NewPrepSet(0, "A");
  Done();
  std::string path = Path("a.prp");
  ASSERT_EQ(scene.ExportPrepSets(0, -2, path.c_str()), 1);
  Hold();
  // With the name changed, the file's "A" matches no set. Shot -1 gives a new set no owner, so the
  // row is dropped although the call still returns 1.
  scene.SetPrepSetName(0, "Other");
  EXPECT_EQ(scene.ImportPrepSets(-1, 0, path.c_str()), 1);
  EXPECT_EQ(scene.GetCount(A_PREPSET), 1);  // nothing added
  EXPECT_EQ(scene.ImportPrepSets(0, 0, Path("missing.prp").c_str()), -1);
  Done();
}

// An imported row is upgraded from its own file's version: a file of
// 2019.02 stored the eccentricity squared, the current one does not.
TEST_F(PrepSetTest, ImportUpgradesFromTheFilesOwnVersion) {
  Hold();
  int set = scene.NewPrepSet(0, "Old");
  scene.SetShotEccentricityKey(0, 0, 4.0);
  scene.StorePrepSet(0, set);
  Done();
  std::string path = Path("old.prp");
  ASSERT_EQ(scene.ExportPrepSets(0, -2, path.c_str()), 1);
  {
    Scene file;
    file.mondoDepth = 1;
    ASSERT_TRUE(file.ReadFile(path.c_str()));
    // Only the version is changed, so the stored 4.0 now counts as a square and must arrive as
    // 2.0.
    file.SetDouble(2019.02, 0, 13);
    ASSERT_TRUE(file.WriteFile(path.c_str(), 0));
  }
  Hold();
  // Without the new name the import would replace this set instead of adding one.
  scene.SetPrepSetName(set, "Current");
  ASSERT_EQ(scene.ImportPrepSets(0, 1, path.c_str()), 1);
  Done();
  int added = scene.FindPrepSetByName(0, "Old", -1);
  ASSERT_GE(added, 0);
  GenKeyChan ecc;
  ecc.Attach(&scene, 1, A_PREPSET, added, ShotF::Eccentricity);
  EXPECT_DOUBLE_EQ(ecc.Eval1(0), 2.0);
  EXPECT_EQ(scene.GetInt(A_PREPSET, added, PrepSetF::Selected), 1);
}

}  // namespace
