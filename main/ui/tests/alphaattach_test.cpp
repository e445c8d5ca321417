// Attaching a shot's separate alpha: the chosen image's name is the shot's
// alpha name in one undo step; a cancelled chooser changes nothing.
#include "ui/alphaattach.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/tests/dlgdrive.h"
#include "prefs/wfpstore.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/shots/shotimages.h"
#include "scene/types/fields.h"
#include "testing/testutil.h"

namespace {

class AlphaAttach : public DialogDriveTest {
 protected:
  void SetUp() override {
    DialogDriveTest::SetUp();
    UsePrivateUserFolder();
    if (!TheWFPStore) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    scene = std::make_unique<QilI>(0);
    NewScene(scene.get());
    scene->FlushUndo();
  }
  std::string AlphaName() {
    if (scene->GetSafeType(A_SHOT, 0, ShotF::AlphaName) != DT_STR) return "";
    Str name;
    scene->GetString(&name, A_SHOT, 0, ShotF::AlphaName);
    return name.Text() ? name.Text() : "";
  }
  std::unique_ptr<QilI> scene;
};

TEST_F(AlphaAttach, TheChosenImageNamesTheAlphaInOneUndoStep) {
  const std::string chosen = TestFolder() + "/matte_0001.png";
  WriteTextFile(chosen, "not read here");
  Driver() = [&](int) {
    const char* c = chosen.c_str();
    AcceptFileDialog(&c, 1);
  };
  ASSERT_TRUE(AttachAlphaSequence(scene.get(), nullptr, 0));
  EXPECT_EQ(AlphaName(), chosen);
  ASSERT_EQ(scene->undoable.Count(), 1);
  scene->Undo(0);
  EXPECT_EQ(AlphaName(), "");

  Driver() = [](int) { CancelCommonDialog(); };
  EXPECT_FALSE(AttachAlphaSequence(scene.get(), nullptr, 0));
  EXPECT_EQ(scene->undoable.Count(), 0);
  EXPECT_FALSE(AttachAlphaSequence(scene.get(), nullptr, 7)) << "no such shot";
}

}  // namespace
