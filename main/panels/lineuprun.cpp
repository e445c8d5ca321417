// The lens panel's "Align!": see the header.
#include "panels/lineuprun.h"

#include "core/base/globals.h"
#include "core/dialogs/mymessage.h"
#include "platform/dialog.h"
#include "scene/qili.h"
#include "solver/lineup.h"
#include "ui/actions.h"
#include "ui/viewrefresh.h"

namespace {

void RefreshViews(QilI* scene) {
  DoAction(scene, 30054, 0);
  UpdateAllViews(scene, 0);
}

// The parameters live on the stack, which works because DialogBoxParam returns only after the
// dialog has closed.
int AskSolution(HWND parent, const char* text) {
  MyMessageParams p{"Quillmere", text, MB_YESNOCANCEL | MB_ICONQUESTION};
  return static_cast<int>(
      DialogBoxParam(AppInstance, kMyMessageDialog, parent, MsgBoxDlgProc, reinterpret_cast<LPARAM>(&p)));
}

}  // namespace

int RunLineup(QilI* scene, const LineupRequest& request) {
  Lineup lu;
  lu.scene = scene;
  lu.object = request.object.row;
  lu.checkFrame = request.frame;
  // The casts cut the steps to whole degrees: 7.5 becomes 7, and 0.5 becomes 0.
  lu.elevationStep = static_cast<int>(request.tiltStep);
  lu.headingStep = static_cast<int>(request.panStep);
  lu.rollStep = static_cast<int>(request.rollStep);
  lu.refresh = RefreshViews;
  lu.ask = AskSolution;
  // Collecting comes after the fields are filled and before AlignScene, which works on the same
  // Lineup.
  LineupCollect(lu);
  return AlignScene(lu, scene->mainWindow, request.offerEach);
}
