// A shot's separate alpha: the chosen image's name is the shot's alpha
// name, with keep-alpha on, in one undo step; a cancelled chooser offers to
// remove an existing one and otherwise changes nothing.
#include "ui/alphaattach.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dlghook.h"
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
    // The preference store is global and outlives a test, so only the first test that finds none
    // creates it.
    if (!TheWFPStore) WFPStore::Create();
    InstallShotImages(kShotImagesOfShots);
    scene = std::make_unique<QilI>(0);
    NewScene(scene.get());
    // Drops the undo steps of building the scene, so that the counts below cover only the call
    // under test.
    scene->FlushUndo();
  }
  std::string AlphaName() {
    // The name has no string type until one is set; that state reads as empty here.
    if (scene->GetSafeType(A_SHOT, 0, ShotF::AlphaName) != DT_STR) return "";
    Str name;
    scene->GetString(&name, A_SHOT, 0, ShotF::AlphaName);
    return name.Text() ? name.Text() : "";
  }
  std::unique_ptr<QilI> scene;
};

std::vector<std::string> gQuestions;
int gAnswer = IDYES;
// Stands in for the message box: keeps the question's text and answers with whatever the test put
// in gAnswer.
int Answer(int, const char*, const char* text) {
  gQuestions.push_back(text ? text : "");
  return gAnswer;
}

TEST_F(AlphaAttach, TheChosenImageNamesTheAlphaInOneUndoStep) {
  const std::string chosen = TestFolder() + "/matte_0001.png";
  // The content is no image at all, since only the file's name matters to the shot.
  WriteTextFile(chosen, "not read here");
  Driver() = [&](int) {
    const char* c = chosen.c_str();
    AcceptFileDialog(&c, 1);
  };
  ASSERT_TRUE(SetAlphaSequence(scene.get(), nullptr, 0));
  EXPECT_EQ(AlphaName(), chosen);
  EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::KeepAlpha), 1);
  // The name and the keep-alpha flag are two writes, yet a single undo entry must cover them.
  ASSERT_EQ(scene->undoable.Count(), 1);
  Str label;
  scene->undoable.Last()->GetName(&label);
  EXPECT_STREQ(label.Text(), "Set separate alpha sequence");
  scene->Undo(0);
  EXPECT_EQ(AlphaName(), "");

  // The undo has removed the alpha, so this cancel has nothing to offer for removal and must
  // return false without adding a step.
  Driver() = [](int) { CancelCommonDialog(); };
  EXPECT_FALSE(SetAlphaSequence(scene.get(), nullptr, 0));
  EXPECT_EQ(scene->undoable.Count(), 0);
  EXPECT_FALSE(SetAlphaSequence(scene.get(), nullptr, 7)) << "no such shot";
}

TEST_F(AlphaAttach, ACancelledChooserOffersToRemoveTheAlpha) {
  scene->Begin(QM_BEGIN_TAG);
  scene->SetString("/matte_0001.png", A_SHOT, 0, ShotF::AlphaName);
  scene->SetInt(1, A_SHOT, 0, ShotF::KeepAlpha);
  scene->Accept("alpha");
  // The existing alpha is accepted and then flushed from the undo list, so the one step counted at
  // the end is the removal.
  scene->FlushUndo();
  const DialogAnswerHook previous = SetDialogAnswerHook(Answer);
  Driver() = [](int) { CancelCommonDialog(); };
  // No has to come first: it leaves the alpha in place for the second pass, which would otherwise
  // have nothing to ask about.
  for (const int answer : {IDNO, IDYES}) {
    gQuestions.clear();
    gAnswer = answer;
    EXPECT_EQ(SetAlphaSequence(scene.get(), nullptr, 0), answer == IDYES);
    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(gQuestions[0], "Remove the existing separate alpha sequence?");
    EXPECT_EQ(AlphaName(), answer == IDYES ? "" : "/matte_0001.png");
    EXPECT_EQ(scene->GetInt(A_SHOT, 0, ShotF::KeepAlpha), answer == IDYES ? 0 : 1);
  }
  SetDialogAnswerHook(previous);
  // One step after both passes means that the declined removal recorded nothing.
  ASSERT_EQ(scene->undoable.Count(), 1);
  Str label;
  scene->undoable.Last()->GetName(&label);
  EXPECT_STREQ(label.Text(), "Clear separate alpha sequence");
  scene->Undo(0);
  EXPECT_EQ(AlphaName(), "/matte_0001.png");
}

}  // namespace
