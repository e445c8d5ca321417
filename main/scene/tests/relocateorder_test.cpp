// The order in which an opening asks for missing files: row by row, each
// row's references in turn, so a folder picked for a shot's images is where
// its alpha is looked for next.
#include <string>
#include <vector>

#include "platform/tests/dlgdrive.h"
#include "prefs/tests/storetest.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/scenefile.h"
#include "scene/sceneopen.h"
#include "scene/types/fields.h"

namespace {

class RelocateOrderTest : public DialogDriveTest, public PrivateStoreFolders {
protected:
  void SetUp() override {
    DialogDriveTest::SetUp();
    Enter();
    WFPStore::Create();
  }
  void TearDown() override {
    Leave();
    DialogDriveTest::TearDown();
  }
};

TEST_F(RelocateOrderTest, EachShotsFilesAreAskedForTogether) {
  const std::string path = user + "/two_shots.qmf";
  {
    QilI scene(1);
    NewScene(&scene);
    scene.mondoDepth++;
    if (scene.GetSafeCount(A_SHOT) < 2) scene.NewShot();
    ASSERT_EQ(scene.GetSafeCount(A_SHOT), 2);
    const char* kFiles[2][2] = {{"/gone/a.png", "/gone/a_alpha.png"}, {"/gone/b.png", "/gone/b_alpha.png"}};
    for (int shot = 0; shot < 2; shot++) {
      scene.SetString(kFiles[shot][0], A_SHOT, shot, ShotF::Name);
      scene.SetString(kFiles[shot][1], A_SHOT, shot, ShotF::AlphaName);
    }
    scene.mondoDepth--;
    ASSERT_EQ(WriteSceneTree(scene.root, path.c_str(), "wb0"), 1);
  }
  std::vector<std::string> asked;
  Driver() = [&](int id) {
    const FileDialogState* s = OpenFileDialogState();
    asked.push_back(s && id == kOpenFileDialogId ? s->title : "?");
    CancelCommonDialog();
  };
  QilI opened(1);
  ASSERT_EQ(OpenSceneFile(&opened, path.c_str(), 1), 1);
  EXPECT_EQ(asked, (std::vector<std::string>{"Find Image sequence/movie : a.png", "Find Alpha sequence : a_alpha.png",
                                             "Find Image sequence/movie : b.png", "Find Alpha sequence : b_alpha.png"}));
}

}  // namespace
