// The scene information report.
#include "app/sceneinfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"

namespace {

std::map<int, std::string> gFrameZero;
// An unset shot yields an empty name, and the count check comes first because operator[] would
// insert an entry.
void FrameZero(QilI*, int shot, Str* out) { out->Set(gFrameZero.count(shot) ? gFrameZero[shot].c_str() : ""); }
void Nothing(QilI*, int, Str* out) { out->Empty(); }

class FileReport : public ::testing::Test {
 protected:
  // The final Begin leaves a hold open for the whole test, so tests write scene fields directly
  // without opening their own.
  void SetUp() override {
    NewScene(&scene);
    scene.FlushUndo();
    gFrameZero.clear();
    FileReportSources s;
    s.frameZeroName = FrameZero;
    s.diskCachePath = Nothing;
    s.alphaFrameName = Nothing;
    InstallFileReportSources(s);
    scene.Begin(QM_BEGIN_TAG);
  }
  // Cancel ends the hold from SetUp and drops the test's edits. The empty sources then replace
  // this fixture's functions, so a later test doesn't get them.
  void TearDown() override {
    scene.Cancel();
    InstallFileReportSources({});
  }
  std::string Report() {
    Str out;
    BuildFileReport(&scene, &out);
    return out.Text();
  }
  QilI scene{1};
};

// The cases share one scene, so each must set all three inputs again. "Zeiss 25mm" has no folder
// part and gives no map line, while both slash and backslash paths do. An empty frame-zero name
// also gives no ACTUAL IMAGES line.
TEST_F(FileReport, ActualImagesOnlyWhenFrameZeroDiffersAndMapsOnlyWithAFolder) {
  const struct {
    const char* image;
    const char* frameZero;
    const char* lensMap;
    const char* expected;
  } kCases[] = {
      {"/m/clip.mov", "/m/clip.mov", "Zeiss 25mm", "/m/clip.mov  [SHOT IMAGERY]\r\n"},
      {"/s/plate.0001.dpx", "/s/plate.0007.dpx", "/maps/lens.exr",
       "/s/plate.0001.dpx  [SHOT IMAGERY]\r\n/s/plate.0007.dpx  [ACTUAL IMAGES]\r\n/maps/lens.exr  [LENS MAP]\r\n"},
      {"/s/plate.0001.dpx", "", "C:\\maps\\lens.exr",
       "/s/plate.0001.dpx  [SHOT IMAGERY]\r\nC:\\maps\\lens.exr  [LENS MAP]\r\n"},
  };
  for (const auto& c : kCases) {
    scene.SetString(c.image, A_SHOT, 0, ShotF::Name);
    scene.SetString(c.lensMap, A_SHOT, 0, ShotF::LensPresetName);
    gFrameZero[0] = c.frameZero;
    EXPECT_EQ(c.expected, Report()) << c.image;
  }
}

TEST_F(FileReport, OutputsExportsAndMeshesInOrder) {
  // The exporter line is the only one here that carries a second value, the export type, between
  // the path and the tag.
  scene.SetString("/s/a.png", A_SHOT, 0, ShotF::Name);
  scene.SetString("/out/render.####.png", A_SHOT, 0, ShotF::RenderFile);
  scene.SetString("/out/uv.exr", A_SHOT, 0, ShotF::UvMapFileName);
  scene.SetString("/exports/shot.ma", A_SCENE, ScnF::ExportFile);
  scene.SetString("Maya ASCII", A_SCENE, ScnF::ExportType);
  EXPECT_EQ(
      "/s/a.png  [SHOT IMAGERY]\r\n/out/render.####.png  [SHOT RENDER OUTPUT]\r\n/out/uv.exr  [UVMAP IMAGES OUTPUT]\r\n"
      "/exports/shot.ma : Maya ASCII  [EXPORTER OUTPUT]\r\n",
      Report());
}

TEST_F(FileReport, ASceneWithoutShotsHasNoShotLines) {
  // Deletes the full row count starting at row 0.
  scene.Delete(scene.GetCount(A_SHOT), A_SHOT, 0);
  scene.Delete(scene.GetCount(A_OBJ), A_OBJ, 0);
  EXPECT_EQ("", Report());
}

}  // namespace
