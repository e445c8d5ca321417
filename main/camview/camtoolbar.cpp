/*
 * Builds a camera view's movable bars, keeps their checked states and captions in step with the
 * view, and copies bar layouts between preset folders. CreateCamViewToolbars drops the old bars
 * and drag modes, loads the definitions and hands the bars RefreshTexts, which leads back to
 * UpdateCamViewToolbarTexts. That function puts a short-lived CamViewOracle to the bars for the
 * checked states, then writes three captions. CamViewToolbarCommand edits the preset store and,
 * after a restore, rebuilds the bars from it. The view owns the bars and the drag modes; the
 * buttons only point at the modes.
 */
#include "camview/camtoolbar.h"

#include <cmath>
#include <cstdio>

#include "camview/cammenu.h"
#include "camview/cammode.h"
#include "camview/camview.h"
#include "core/base/localefree.h"
#include "platform/dialog.h"
#include "platform/view.h"
#include "prefs/wfpstore.h"
#include "scene/qili.h"

namespace {

void RefreshTexts(void* view) { UpdateCamViewToolbarTexts(static_cast<CamView*>(view)); }

}  // namespace

int CamViewOracle::GetCommandState(int id, int32_t* checked, int32_t*, float*) {
  QilI* scene = view->scene;
  // A negative result means the id is no display flag and the switch goes on; 0 is a real answer,
  // "handled, unchecked".
  if (const int flag = DisplayFlagState(scene, id); flag >= 0) {
    *checked = flag;
    return 1;
  }
  switch (id) {
    // panToFollow has two exclusive buttons: 1 checks 40144, 2 checks 40344, and 0 checks neither.
    case 40144: *checked = scene->ui.panToFollow == 1; return 1;
    case 40170: *checked = scene->ui.shouldLock != 0; return 1;
    case 40349: *checked = scene->ui.rectangularLasso == 0; return 1;
    case 40350: *checked = scene->ui.rectangularLasso != 0; return 1;
    case 40351: *checked = scene->ui.lassoMeshes == 0; return 1;
    case 40352: *checked = scene->ui.lassoMeshes != 0; return 1;
    case 40344: *checked = scene->ui.panToFollow == 2; return 1;
    case 40653: *checked = view->channel == 0; return 1;
    case 40654: *checked = view->channel == 2; return 1;
    case 40655: *checked = view->channel == 3; return 1;
    case 40656: *checked = view->channel == 4; return 1;
    case 40657: *checked = view->channel == 5; return 1;
    case IDM_CAM_VIEWROTO: *checked = view->rotoMode; return 1;
  }
  // Menu ids map to bar positions: kToolbarMenuBase + 2 reports whether barsInOrder[2] is visible.
  // A position past the last bar is answered as unhandled.
  if (id >= kToolbarMenuBase && id < kToolbarMenuBase + 100 && view->bars) {
    const int k = id - kToolbarMenuBase;
    if (k >= view->bars->barsInOrder.Count()) return 0;
    *checked = view->bars->barsInOrder[k]->visible ? 1 : 0;
    return 1;
  }
  return 0;
}

// The pointers are nulled, so a second call does nothing; both a rebuild and the view's destructor
// come through here. The bars go first, while the modes their buttons point at still exist.
void FreeCamViewToolbars(CamView* view) {
  delete view->bars;
  view->bars = nullptr;
  for (CamMode*& mode : view->displayModes) {
    delete mode;
    mode = nullptr;
  }
}

void CreateCamViewToolbars(CamView* view) {
  FreeCamViewToolbars(view);
  auto* bars = new OGLMovableBars;
  bars->window = view->hwnd;
  bars->nomwid = view->clientW;
  bars->nomhei = view->clientH;
  bars->view = view;
  bars->scene = view->scene;
  bars->refreshToolbar = RefreshTexts;
  // Set before the definitions load, because UpdateCamViewToolbarTexts returns at once while
  // view->bars is null.
  view->bars = bars;
  const WFPreset* current = TheWFPStore ? TheWFPStore->GetCurrent(WFSRC_SCENE) : nullptr;
  OGLMovableBars::LoadDefinitions(bars, current, "Camera View Toolbars", "camtool14.xml", nullptr,
                                  nullptr, "Cam");
  view->displayModes[0] = new CamGammaCMode(view);
  view->displayModes[1] = new CamExposeCMode(view);
  view->displayModes[2] = new CamRotoAlphaCMode(view);
  // Parallel to displayModes: ids[m] names the button that gets displayModes[m], so both orders
  // must change together.
  const int ids[3] = {IDM_CAM_GAMMA, IDM_CAM_EXPOSE, IDM_CAM_VIEWROTO};
  for (int b = 0; b < bars->barsInOrder.Count(); ++b) {
    OGLMovableBar* bar = bars->barsInOrder[b];
    for (int m = 0; m < 3; ++m) {
      for (int i = 0; i < bar->buttons.Count(); ++i) {
        OGLMovableButton* button = bar->buttons[i];
        if (button->id != ids[m]) continue;
        button->cameraMode = view->displayModes[m];
        button->pressed = 0;
        // Leaves the button loop only. The first match in each bar is bound, and a button present
        // in two bars is bound in both.
        break;
      }
    }
  }
}

void UpdateCamViewToolbarTexts(CamView* view) {
  OGLMovableBars* bars = view->bars;
  if (!bars) return;
  CamViewOracle oracle(view);
  OGLMovableBars::UpdateStates(bars, &oracle);
  char text[64];
  // The neutral value shows the plain name, any other the number: gamma 1.2 reads "y=1.200".
  if (view->gamma != 1.0 || std::isnan(view->gamma))
    CFormat(text, sizeof text, "y=%.3lf", view->gamma);
  else
    snprintf(text, sizeof text, "Gamma");
  OGLMovableBars::SetButtonText(bars, IDM_CAM_GAMMA, text);
  if (view->exposure != 0.0)
    CFormat(text, sizeof text, "x=%.3lf", view->exposure);
  else
    snprintf(text, sizeof text, "Expose");
  OGLMovableBars::SetButtonText(bars, IDM_CAM_EXPOSE, text);
  // rotoAlpha is a fraction, so 0.5 reads "a=50.0%".
  if (view->rotoMode)
    CFormat(text, sizeof text, "a=%.1lf%%", view->rotoAlpha * 100);
  else
    snprintf(text, sizeof text, "RotoMask");
  OGLMovableBars::SetButtonText(bars, IDM_CAM_VIEWROTO, text);
}

namespace {

constexpr int kSaveBars = 40377, kRestoreFactory = 40658, kRestoreDefaults = 40660;
constexpr char kFactoryBars[] = "/Built-in/Current/Camera View Toolbars";
constexpr char kUserBars[] = "/User/Current/Camera View Toolbars";
constexpr char kSceneBars[] = "/Scene/Current/Camera View Toolbars";

void RebuildBars(CamView* view) {
  CreateCamViewToolbars(view);
  if (view->bars) OGLMovableBars::OnViewResize(view->bars, view->clientW, view->clientH);
  if (view->hwnd) RedrawWindow(view->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace

bool CamViewToolbarCommand(CamView* view, int id) {
  // Filtering first lets false mean "not a toolbar command". Past this point the id counts as
  // handled, even without a store or after Cancel.
  if (id != kSaveBars && id != kRestoreFactory && id != kRestoreDefaults) return false;
  if (!TheWFPStore) return true;
  switch (id) {
    case kSaveBars:
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      TheWFPStore->CopyChildrenByPath(kSceneBars, kUserBars);
      TheWFPStore->Accept("Save camera view toolbars to defaults");
      return true;
    case kRestoreDefaults:
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      TheWFPStore->CopyChildrenByPath(kUserBars, kSceneBars);
      TheWFPStore->Accept("Restore camera view toolbars to defaults");
      RebuildBars(view);
      return true;
    // Only kRestoreFactory gets here. The question comes before Begin, so Cancel leaves no change
    // open in the store.
    default:
      if (MessageBox(view->scene->mainWindow,
                     "Delete your personal camera toolbar preferences, and use the factory camera "
                     "toolbars instead (which you can then customize and save if you desire)?",
                     "Quillmere Camera View", MB_OKCANCEL) != IDOK)
        return true;
      TheWFPStore->Begin(WFP_BEGIN_TAG);
      TheWFPStore->CopyChildrenByPath(kFactoryBars, kUserBars);
      TheWFPStore->CopyChildrenByPath(kFactoryBars, kSceneBars);
      TheWFPStore->Accept("Restore camera view toolbars to factory");
      // Rebuilding after Accept makes the bars load from the copied presets. Saving needs no
      // rebuild, since the scene's own set is unchanged.
      RebuildBars(view);
      return true;
  }
}
