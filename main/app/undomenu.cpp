/*
 * Carries out picks from the undo and redo history menus and asks the one-time branching question.
 * The question takes two stages: it is queued as a posted message, then asked when the main window
 * handles that message. Both stages apply the same test, because the state can change in between.
 */
#include "app/undomenu.h"

#include "app/appentry.h"
#include "core/base/assert.h"
#include "core/base/crashtrail.h"
#include "core/base/globals.h"
#include "scene/undohistory.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "prefs/wfpstore.h"
#include "prefs/wfprefs.h"
#include "scene/qili.h"
#include "ui/uieventnotes.h"

void UndoRedoToMenuItem(QilI* scene, int menuId) {
  bool undo = menuId >= kFirstUndoMenuItem && menuId < kFirstRedoMenuItem;
  bool redo = menuId >= kFirstRedoMenuItem && menuId < kFirstRedoMenuItem + 50;
  if (!undo && !redo) {
    QM_ASSERT(0);
    return;
  }
  int index = menuId - (undo ? kFirstUndoMenuItem : kFirstRedoMenuItem);
  // Items past the end of undoMenuSteps use their own index as the step count: with 3 entries,
  // item 51405 gives index 5 and 5 steps.
  int steps = index < scene->undoMenuSteps.Count() ? scene->undoMenuSteps[index] : index;
  if (undo)
    scene->UndoSteps(steps);
  else
    scene->RedoSteps(steps);
  SyncActiveObject(scene);
  UpdateMainTitle(scene);
  SetCurrentFrame(scene, scene->currentFrame);
  UpdateAllViews(scene, 0);
}

namespace {
// An open hold in the scene or the preference store rules the question out, as the answer needs a
// transaction of its own.
bool CanAskAboutBranching(QilI* scene) {
  if (!TheWFPrefs || TheWFPrefs->GetInt(kPrefAskedBranching)) return false;
  if (scene->holding) return false;
  return !(TheWFPStore && TheWFPStore->holding);
}
}  // namespace

void QueueBranchingQuestion(QilI* scene) {
  if (!CanAskAboutBranching(scene)) return;
  AddBreadcrumb("Queueing ask about branching undo", 0);
  PostMessage(MainWindow, kMsgAskBranching, 0, 0);
}

void AskBranchingUndo(QilI* scene) {
  if (!CanAskAboutBranching(scene) || GetCapture()) return;
  AddBreadcrumb("Asking about branching undo", 0);
  int answer = MessageBox(GetDialogOwner(), kBranchingQuestion, "Quillmere",
                          MB_YESNO | MB_ICONQUESTION);
  // A transaction opened while the question was up is not ours to join.
  if (TheWFPStore && TheWFPStore->holding) return;
  TheWFPrefs->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(answer == IDYES ? 1 : 0, kPrefUndoBranching);
  // Set for either answer, so a No also stops the question from returning.
  TheWFPrefs->SetInt(1, kPrefAskedBranching);
  TheWFPStore->Accept("Undo branching setting");
}
