// The globals a script run starts with: the scene and its item lists, the
// preference lists and the Global store (full runs only), then always the
// variables frame, axisMode, rotOrder and null. And the program-start state
// of the remembered tool settings.
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/viewstate.h"
#include "script/globalthing.h"
#include "script/sceneitems.h"
#include "script/scenething.h"
#include "script/tamsel.h"
#include "script/tmsref.h"
#include "script/values.h"

namespace {

constexpr int kCompleteTables = 16;

// A variable holding the number (or nothing), defined under the name; the
// interpreter keeps a reference when asked.
TmsRef* DefineVariable(Tamsel* interp, const char* name, TmsRef* value) {
  TmsRef* variable = new ContainerObThing(interp, 0);
  if (value) variable->Assign(value);
  interp->Define(name, variable);
  return variable;
}

int SceneAxisMode(QilI* scene) {
  if (!scene || scene->GetSafeCount(-1) < kCompleteTables) return 0;
  return scene->GetSafeType(A_SCENE, ScnF::AxisMode) == DT_INT ? scene->GetInt(A_SCENE, ScnF::AxisMode) : 0;
}

}  // namespace

void RegisterSceneGlobals(Tamsel* interp, QilI* scene, int lightweight) {
  if (!lightweight) {
    interp->Define("Obj", new QilObjListThing(interp, 0));
    interp->Define("Cam", new QilCamListThing(interp, 0));
    interp->Define("Trk", new QilTrkListThing(interp, 0));
    interp->Define("Mesh", new QilMeshListThing(interp, 0));
    interp->Define("Lite", new QilLiteListThing(interp, 0));
    interp->Define("Shot", new QilShotListThing(interp, 0));
    interp->Define("Scene", new QilSceneThing(interp, 0));
    interp->Define("Extra", new QilExtraPtListThing(interp, 0));
    interp->Define("Flex", new QilFlexListThing(interp, 0));
    interp->Define("Curve", new QilCurveListThing(interp, 0));
    interp->Define("Global", new QilGlobalThing(interp, 0));
    interp->Define("Phase", new QilPhaseListThing(interp, 0));
    interp->Define("Pref", new QilPrefListThing(interp, 0));
    interp->Define("ColorPref", new QilColorPrefListThing(interp, 0));
    interp->Define("FolderPref", new QilFolderPrefListThing(interp, 0));
    interp->Define("Note", new QilNoteListThing(interp, 0));
  }
  const int frame = scene ? scene->currentFrame : 0;
  interp->frameVar = DefineVariable(interp, "frame", NewDoubleThing(interp, 0, frame))->AddRef();
  interp->axisModeVar =
      DefineVariable(interp, "axisMode", NewDoubleThing(interp, 0, SceneAxisMode(scene)))->AddRef();
  interp->rotOrderVar = DefineVariable(interp, "rotOrder", NewDoubleThing(interp, 0, PrefInt(kPrefMayaAxis)))->AddRef();
  DefineVariable(interp, "null", nullptr);
}

void SetToolSettingDefaults() {
  ToolSettings& t = TheToolSettings;
  t.spnSize = 0.02;
  t.spnDensity = -0.7;
  t.spnSharp = 0.75;
  t.fuzRad = 40;
  t.fuzStr = 100;
  t.fuzFlow = 1;
  t.relaxKernel = 1;
  t.airbrushThru = 0;
  t.airbrushUpdating = 0;
  t.smudgeSoftly = 0;
  t.lockRelaxBoundary = 0;
  t.softenRange = 10;
  t.meshAlignFlags = 1;
  t.showPlanarRgb = 1;
  t.jeoShow = 0;
  t.affectAllWsz = 1;
  t.gyroAffect = 2;
  t.maintainAspect = 1;
  t.dpxCompress = 1;
  t.sgiCompress = 1;
  t.tgaCompress = 1;
  t.tifCompress = 1;
  t.lidarRecenter = -1;
  t.lidarAxisMode = -1;
  t.lidarColorMode = 1;
}
