// The Shot menu's distortion map commands with their save chooser driven:
// both files written and the name remembered as one step, or the failure
// said and nothing remembered.
#include <gtest/gtest.h>

#include <string>

#include "duzeruzur/uvmapwrite.h"
#include "platform/dlghook.h"
#include "platform/tests/dlgdrive.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "testing/testutil.h"

namespace {

// The hook takes no context argument, so what it records has to be static and outlives a single
// test.
struct Boxes {
  static inline int count = 0;
  static inline std::string text, caption;
  static int Hook(int templateId, const char* c, const char* t) {
    // Only id -1 is recorded and answered with IDOK; other ids get kNoAnswer and leave the count
    // alone.
    if (templateId != -1) return kNoAnswer;
    ++count;
    text = t ? t : "";
    caption = c ? c : "";
    return IDOK;
  }
};

class UVMapCommandsTest : public DialogDriveTest {
protected:
  UVMapCommandsTest() : scene(1) {}
  void SetUp() override {
    DialogDriveTest::SetUp();
    if (!TheWFPrefs) WFPStore::Create();
    NewScene(&scene);
    // The count is static, so without this a test would start with the boxes of the one before.
    Boxes::count = 0;
    previous = SetDialogAnswerHook(Boxes::Hook);
  }
  void TearDown() override {
    SetDialogAnswerHook(previous);
    DialogDriveTest::TearDown();
  }
  void Choose(const std::string& path) {
    // The path is captured by copy because the driver runs after Choose has returned.
    Driver() = [path](int) {
      const char* c = path.c_str();
      AcceptFileDialog(&c, 1);
    };
  }
  std::string Stored(int field) {
    Str s;
    // A field that was never written does not hold DT_STR, so the string stays empty and the
    // failure checks can compare with "".
    if (scene.GetSafeType(A_SHOT, 0, field) == DT_STR) scene.GetString(&s, A_SHOT, 0, field);
    return s.Text();
  }
  QilI scene;
  DialogAnswerHook previous = nullptr;
};

TEST_F(UVMapCommandsTest, MapsAndTheirPartnerAreWrittenAndTheNameRemembered) {
  const std::string dir = MakeTempDir("uvcmd");
  const std::string path = dir + "/shot1.dpx";
  Choose(path);
  EXPECT_TRUE(WriteDistortionMaps(&scene));
  EXPECT_TRUE(PathExists(path));
  EXPECT_TRUE(PathExists(dir + "/shot1Redistort.dpx"));
  EXPECT_EQ(Stored(ShotF::UvMapFileName), path);
  EXPECT_EQ(Boxes::count, 0);
  Choose(path);
  EXPECT_FALSE(WriteDistortionMaps(&scene));  // written again, the name unchanged
  EXPECT_EQ(Boxes::count, 0);
}

TEST_F(UVMapCommandsTest, AFailedWriteSaysWhichFileAndRemembersNothing) {
  const std::string dir = MakeTempDir("uvcmdbad");
  // The directory "missing" is never created, so no file can be opened there.
  Choose(dir + "/missing/shot1.dpx");
  EXPECT_FALSE(WriteDistortionMaps(&scene));
  EXPECT_EQ(Boxes::count, 1);
  EXPECT_EQ(Boxes::text, "Couldn't write the undistortion file");
  EXPECT_EQ(Boxes::caption, "Write UVMap");
  EXPECT_EQ(Stored(ShotF::UvMapFileName), "");
  // A sequence whose files fail says so for its direction.
  scene.Begin(QM_BEGIN_TAG);
  // Start 0 and Stop 1 make two frames, both of which would fail to write.
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(1, A_SHOT, 0, ShotF::Stop);
  scene.Accept("two frames");
  Choose(dir + "/missing/seq_0001.dpx");
  EXPECT_FALSE(WriteDistortionSequence(&scene, nullptr, true));
  // The count runs on from the first failure: 1 + 1 = 2, so the sequence shows one box, not one
  // per frame.
  EXPECT_EQ(Boxes::count, 2);
  EXPECT_EQ(Boxes::text, "Couldn't write the redistortion file");
  EXPECT_EQ(Stored(ShotF::RedistortSequence), "");
}

}  // namespace
